// Two whole games played through the real program from key scripts: one to the
// ending for fifty items or more, one to the ending for fewer; each lands in
// the score table and its recorded replay plays back to the same score.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string DataSetPath = std::string(QM_RUN_DIR) + "/data.zq";
const std::string KeyScriptDir = std::string(QM_SOURCE_DIR) + "/tests/stages/keys/";

using Output = qmtest::CommandOutput;

Output Tool(const std::string& arguments) {
  return qmtest::RunCommand(std::string(QMTOOL_PATH) + " " + arguments + " 2>/dev/null");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The frame of the script's last line: the run stops a little after it, once
// the result screen has been confirmed, rather than idling on the title.
long LastKeyFrame(const std::string& path) {
  std::ifstream in(path);
  long last = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    last = std::atol(line.c_str());
  }
  return last;
}

struct Played {
  std::string ending;  // the trace's ending picture, empty when none
  long score = 0;      // the last item line's score (none: no items)
  bool resultAfterEnding = false;
  int deaths = 0;
};

Played Trace(const std::string& out) {
  Played p;
  for (const std::string& line : Lines(out)) {
    std::istringstream in(line);
    long frame = 0;
    std::string kind, rest;
    in >> frame >> kind >> rest;
    if (kind == "ending") p.ending = rest;
    if (kind == "item") p.score = std::atol(rest.c_str());
    if (kind == "death") p.deaths += 1;
    if (kind == "scene" && rest == "ScoreResultScene" && !p.ending.empty()) p.resultAfterEnding = true;
  }
  return p;
}

// Plays the script in a fresh game folder and checks the ending, the score
// table and the replay; returns the run's score.
long PlayToEnding(const std::string& script, const std::string& ending) {
  qmtest::ScratchDir dir;
  fs::create_directories(dir / "game/data/sd");
  fs::create_symlink(DataSetPath, dir / "game/data.zq");
  const std::string keys = KeyScriptDir + script;
  const long last = LastKeyFrame(keys);
  EXPECT_GT(last, 0) << keys;
  const Output run =
      Tool("run " + (dir / "game") + " --keys " + keys + " --trace --no-draw --frames " + std::to_string(last + 60));
  EXPECT_EQ(run.status, 0);
  const Played played = Trace(run.out);
  EXPECT_EQ(played.ending, ending);
  EXPECT_TRUE(played.resultAfterEnding);
  EXPECT_EQ(played.deaths, 0) << "the runner is never lost on the way";

  const std::vector<std::string> table = Lines(Tool("scores " + (dir / "game")).out);
  EXPECT_EQ(table.size(), 5u);
  if (table.empty()) return -1;
  std::istringstream first(table[0]);
  int rank = 0;
  long score = -1;
  unsigned events = 0;
  std::string stamp;
  first >> rank >> score >> stamp >> events;
  EXPECT_EQ(rank, 1);
  EXPECT_EQ(score, played.score) << table[0];
  EXPECT_GT(events, 0u);

  const Output verified = Tool("replay-verify " + (dir / "game"));
  EXPECT_EQ(verified.status, 0) << verified.out;
  const std::vector<std::string> lines = Lines(verified.out);
  EXPECT_FALSE(lines.empty());
  if (!lines.empty()) {
    EXPECT_EQ(lines[0], "1 " + std::to_string(score) + " " + std::to_string(score) + " ok");
  }
  return score;
}

TEST(FullGame, FewerThanFiftyItemsEndWithTheKeyPicture) {
  if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built";
  const long score = PlayToEnding("ending_key.txt", "data/res/game/ending_key.jpg");
  EXPECT_GE(score, 0);
  EXPECT_LT(score, 50);
}

// Drawing and mixing decide nothing: the drawn and mixed game, the mixed
// one not drawn, and the one neither drawn nor mixed (its sounds measured
// from their files) give the same trace, staff roll (which waits for its
// music) included.
TEST(FullGame, TheTraceIsTheSameWithAndWithoutDrawingAndMixing) {
  if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built";
  const std::string keys = KeyScriptDir + "ending_key.txt";
  const char* ways[] = {"", " --no-draw --mix", " --no-draw"};
  std::string traces[3];
  for (int way = 0; way < 3; ++way) {
    qmtest::ScratchDir dir;
    fs::create_directories(dir / "game/data/sd");
    fs::create_symlink(DataSetPath, dir / "game/data.zq");
    traces[way] = Tool("run " + (dir / "game") + " --keys " + keys + " --trace --frames " +
                       std::to_string(LastKeyFrame(keys) + 60) + ways[way])
                      .out;
  }
  EXPECT_NE(traces[0].find(" ending "), std::string::npos);
  EXPECT_NE(traces[0].find(" scene StaffRollScene"), std::string::npos);
  EXPECT_EQ(traces[0], traces[1]) << "mixed, drawn and not";
  EXPECT_EQ(traces[0], traces[2]) << "drawn and mixed, and neither";
}

TEST(FullGame, FiftyItemsOrMoreEndWithTheQooPicture) {
  if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built";
  const long score = PlayToEnding("ending_qoo.txt", "data/res/game/ending_qoo.jpg");
  EXPECT_GE(score, 50);
}

}  // namespace
