// Recorded games replay to their scores through the real game run, and
// qmtool replay-verify tells a genuine table from a doctored or damaged one.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string DataSetPath = std::string(QM_RUN_DIR) + "/data.zq";

using Output = qmtest::CommandOutput;

// qmtool with `arguments`, standard input from the file `input` when given.
Output Tool(const std::string& arguments, const std::string& input = "") {
  std::string command = std::string(QMTOOL_PATH) + " " + arguments + " 2>/dev/null";
  if (!input.empty()) command += " <" + input;
  return qmtest::RunCommand(command);
}

// Two games: Ok tapped through the start, the pages and the opening scene,
// then the runner left to itself until it dies; the result screen is
// confirmed and the second game goes the same way.
void WriteTwoGames(const std::string& path) {
  std::ofstream keys(path);
  for (int frame = 121; frame < 1401; frame += 12) keys << frame << " Z\n" << frame + 1 << " none\n";
}

class ReplayVerify : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built";
    fs::create_directories(dir / "game/data/sd");
    fs::create_symlink(DataSetPath, dir / "game/data.zq");
    WriteTwoGames(dir / "keys.txt");
    const Output played =
        Tool("run " + (dir / "game") + " --keys " + (dir / "keys.txt") + " --frames 4000 --no-draw --trace");
    ASSERT_EQ(played.status, 0);
    recordedTrace = played.out;
  }
  std::string Game() const { return dir / "game"; }
  qmtest::ScratchDir dir;
  std::string recordedTrace;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(ReplayVerify, RecordedGamesReplayToTheirScoresWithAndWithoutDrawing) {
  const std::vector<std::string> table = Lines(Tool("scores " + Game()).out);
  ASSERT_EQ(table.size(), 5u);
  std::istringstream first(table[0]);
  int rank = 0;
  unsigned score = 0, events = 0;
  std::string stamp;
  first >> rank >> score >> stamp >> events;
  EXPECT_EQ(rank, 1);
  EXPECT_GT(score, 0u);
  EXPECT_GT(events, 0u);
  EXPECT_EQ(table[2], "3 0 - 0");

  for (const char* extra : {"", " --draw"}) {
    const Output verified = Tool("replay-verify " + Game() + extra);
    EXPECT_EQ(verified.status, 0) << verified.out;
    const std::vector<std::string> lines = Lines(verified.out);
    ASSERT_EQ(lines.size(), 2u) << verified.out;
    EXPECT_EQ(lines[0], "1 " + std::to_string(score) + " " + std::to_string(score) + " ok");
  }
}

// What each game of a trace did: its lines from "scene GameRun" on, up to
// the first scene outside the run or the end, with frames counted from the
// run's first frame.
std::vector<std::vector<std::string>> GamesIn(const std::string& trace) {
  std::vector<std::vector<std::string>> games;
  long start = -1;
  for (const std::string& line : Lines(trace)) {
    std::istringstream words(line);
    long frame = 0;
    std::string kind, detail;
    words >> frame >> kind;
    std::getline(words, detail);
    if (kind == "scene" && detail == " GameRun") {
      games.emplace_back();
      start = frame;
      continue;
    }
    if (start < 0 || detail == " PauseMenu") continue;
    const bool inRun = kind != "end" && (kind != "scene" || detail == " NovelScene" || detail == " ModeSelectScene" ||
                                         detail == " StaffRollScene");
    if (!inRun) {
      start = -1;
      continue;
    }
    games.back().push_back(std::to_string(frame - start) + " " + kind + detail);
  }
  return games;
}

// One game whose replay goes wrong when the replayed game sees a button it
// did not record: Ok tapped through the start as in WriteTwoGames up to the
// game run's first frame `run`, then a tap 5 frames into the opening scene
// (ending its first picture's fade) and one 8 frames later (too early for the
// first line, so ignored), then taps every 12 frames through the scene; in
// the stage the runner is steered up and down at fixed frames.
void WriteTimedGame(const std::string& path, long run) {
  std::map<long, std::string> keys;
  for (long frame = 120; frame < run; frame += 12) keys[frame] = "Z";
  for (long frame : {run + 5, run + 13}) keys[frame] = "Z";
  for (long frame = run + 25; frame < run + 420; frame += 12) keys[frame] = "Z";
  for (long k = 0; k < 24; ++k) {
    keys[run + 430 + 60 * k] = "Up";
    keys[run + 460 + 60 * k] = "Down";
  }
  std::ofstream out(path);
  for (const auto& [frame, key] : keys) out << frame << " " << key << "\n" << frame + 2 << " none\n";
}

TEST_F(ReplayVerify, AReplayStartedFromTheBrowserPlaysTheRecordedGameHoweverLongZIsHeld) {
  const size_t at = recordedTrace.find(" scene GameRun");
  ASSERT_NE(at, std::string::npos) << recordedTrace;
  const long run = std::stol(recordedTrace.substr(recordedTrace.rfind('\n', at) + 1));

  const std::string game = dir / "timed";
  fs::create_directories(game + "/data/sd");
  fs::create_symlink(DataSetPath, game + "/data.zq");
  WriteTimedGame(dir / "timed.txt", run);
  const Output played = Tool("run " + game + " --keys " + (dir / "timed.txt") + " --frames 4000 --no-draw --trace");
  ASSERT_EQ(played.status, 0);
  const std::vector<std::vector<std::string>> recorded = GamesIn(played.out);
  ASSERT_EQ(recorded.size(), 1u) << played.out;
  const std::vector<std::string>& wanted = recorded[0];
  ASSERT_EQ(Lines(Tool("scores " + game).out)[0].substr(0, 2), "1 ");

  // Language, title, menu item 1: the score browser.
  const std::string toBrowser = "120 Z\n121 none\n150 Z\n151 none\n180 Down\n181 none\n190 Z\n191 none\n";
  {
    std::ofstream keys(dir / "browser.txt");
    keys << toBrowser;
  }
  const Output browsing = Tool("run " + game + " --keys " + (dir / "browser.txt") + " --frames 300 --no-draw --trace");
  const size_t shown = browsing.out.find(" scene ScoreBrowserScene");
  ASSERT_NE(shown, std::string::npos) << browsing.out;
  const long browser = std::stol(browsing.out.substr(browsing.out.rfind('\n', shown) + 1));
  const long length = std::stol(wanted.back().substr(0, wanted.back().find(' ')));

  for (int held = 1; held <= 8; ++held) {
    SCOPED_TRACE("Z held " + std::to_string(held) + " frames");
    {
      std::ofstream keys(dir / "replay.txt");
      keys << toBrowser << browser + 10 << " Z\n" << browser + 10 + held << " none\n";
    }
    const Output replayed = Tool("run " + game + " --keys " + (dir / "replay.txt") + " --frames " +
                                 std::to_string(browser + length + 60) + " --no-draw --trace");
    ASSERT_EQ(replayed.status, 0);
    const std::vector<std::vector<std::string>> games = GamesIn(replayed.out);
    ASSERT_EQ(games.size(), 1u) << replayed.out;
    EXPECT_EQ(games[0], wanted);
  }
}

// The same game, but for the frames a player spent in the pause menu: the
// same events in the same order, each at the same frame or, once the
// recording was paused, all later by one and the same count.
void ExpectSameGame(const std::vector<std::string>& recorded, const std::vector<std::string>& replayed) {
  ASSERT_EQ(recorded.size(), replayed.size()) << ::testing::PrintToString(replayed);
  long shift = 0;
  for (size_t i = 0; i < recorded.size(); ++i) {
    const size_t a = recorded[i].find(' '), b = replayed[i].find(' ');
    EXPECT_EQ(recorded[i].substr(a), replayed[i].substr(b));
    const long late = std::stol(recorded[i].substr(0, a)) - std::stol(replayed[i].substr(0, b));
    if (shift == 0) shift = late;
    EXPECT_EQ(late, shift) << recorded[i] << " | " << replayed[i];
  }
}

// Games whose buttons were still held when the game stood still: the
// recording is the game the player saw, and it plays back so through
// replay-verify, from the score browser and as the title's idle demo.
TEST_F(ReplayVerify, AGamePausedOrBegunWithAButtonHeldReplaysTrueEveryWay) {
  const size_t at = recordedTrace.find(" scene GameRun");
  ASSERT_NE(at, std::string::npos) << recordedTrace;
  const long run = std::stol(recordedTrace.substr(recordedTrace.rfind('\n', at) + 1));
  // Ok tapped through the start and the opening scene, then the runner
  // steered up and down; `held` holds keys on (frame, keys, frames held).
  struct Hold {
    long from;
    const char* keys;
    long frames;
  };
  auto write = [&](const std::string& path, const std::vector<Hold>& holds, long pauseFrom, long pauseTo) {
    std::map<long, std::string> keys;
    auto press = [&](long from, const std::string& k, long frames) {
      for (long f = from; f < from + frames; ++f) keys[f] = keys[f].empty() ? k : keys[f] + " " + k;
    };
    for (long frame = 120; frame < run; frame += 12) press(frame, "Z", 2);
    for (long frame = run + 25; frame < run + 420; frame += 12)
      if (frame + 2 < pauseFrom || frame > pauseTo) press(frame, "Z", 2);
    for (long k = 0; k < 24; ++k) {
      press(run + 430 + 60 * k, "Up", 2);
      press(run + 460 + 60 * k, "Down", 2);
    }
    for (const Hold& h : holds) press(h.from, h.keys, h.frames);
    std::ofstream out(path);
    std::string last = "none";
    for (long f = 0; f <= keys.rbegin()->first + 1; ++f) {
      const auto found = keys.find(f);
      const std::string now = found == keys.end() ? "none" : found->second;
      if (now != last) out << f << " " << now << "\n";
      last = now;
    }
  };
  const struct {
    const char* name;
    std::vector<Hold> holds;
    long pauseFrom, pauseTo;  // the opening scene's taps left out around a pause
  } Cases[] = {
      {"Z held from the last page into the run", {{run - 4, "Z", 14}}, 0, 0},
      {"paused in the opening scene, Z held 6 frames after the menu closed",
       {{run + 200, "Escape", 1}, {run + 212, "Z", 7}},
       run + 195,
       run + 225},
      {"paused in the stage, Z and Up held after the menu closed",
       {{run + 700, "Escape", 2}, {run + 715, "Z", 5}, {run + 716, "Up", 8}},
       0,
       0},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.name);
    qmtest::ScratchDir caseDir;
    const std::string game = caseDir / "game";
    fs::create_directories(game + "/data/sd");
    fs::create_symlink(DataSetPath, game + "/data.zq");
    write(caseDir / "keys.txt", c.holds, c.pauseFrom, c.pauseTo);
    const Output played =
        Tool("run " + game + " --keys " + (caseDir / "keys.txt") + " --frames 4000 --no-draw --trace");
    ASSERT_EQ(played.status, 0);
    const std::vector<std::vector<std::string>> recorded = GamesIn(played.out);
    ASSERT_EQ(recorded.size(), 1u) << played.out;
    const std::vector<std::string>& wanted = recorded[0];
    const long length = std::stol(wanted.back().substr(0, wanted.back().find(' ')));
    std::istringstream best(Lines(Tool("scores " + game).out)[0]);
    int rank = 0;
    unsigned score = 0;
    best >> rank >> score;
    ASSERT_EQ(rank, 1);

    const Output verified = Tool("replay-verify " + game);
    EXPECT_EQ(verified.out, "1 " + std::to_string(score) + " " + std::to_string(score) + " ok\n");

    // From the score browser (Z held 3 frames to choose the line), and as
    // the idle demo once the title has waited.
    const std::string browse =
        "120 Z\n121 none\n150 Z\n151 none\n180 Down\n181 none\n190 Z\n191 none\n230 Z\n233 none\n";
    for (const std::string& keys : {browse, std::string("120 Z\n121 none\n")}) {
      std::ofstream(caseDir / "watch.txt") << keys;
      const Output watched = Tool("run " + game + " --keys " + (caseDir / "watch.txt") + " --frames " +
                                  std::to_string(1000 + length) + " --no-draw --trace");
      ASSERT_EQ(watched.status, 0);
      const std::vector<std::vector<std::string>> games = GamesIn(watched.out);
      ASSERT_GE(games.size(), 1u) << watched.out;
      ExpectSameGame(wanted, games[0]);
    }
  }
}

// Random games, with buttons held into the run and across the pause menu
// and the viewer's own presses during playback, each replay true.
TEST(ReplayFuzz, RandomGamesReplayTrue) {
  if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built";
  const Output fuzzed = Tool("replay-fuzz " + std::string(QM_RUN_DIR) + " --games 40 --seed 30 --quiet");
  EXPECT_EQ(fuzzed.status, 0) << fuzzed.out;
  std::istringstream summary(Lines(fuzzed.out).back());
  std::string games, checkedWord;
  unsigned total = 0, checked = 0;
  summary >> games >> total >> checkedWord >> checked;
  EXPECT_EQ(total, 40u) << fuzzed.out;
  EXPECT_GE(checked, 20u) << fuzzed.out;
}

TEST_F(ReplayVerify, ADoctoredScoreOrADamagedReplayIsCaught) {
  // The best record claims one point more than its replay reaches.
  const std::string table = Game() + "/data/sd/sd.zq";
  const Output payload = Tool("seal read " + table + " 140");
  ASSERT_EQ(payload.status, 0);
  ASSERT_EQ(payload.out.size(), 140u);
  std::string doctored = payload.out;
  doctored[0] = static_cast<char>(doctored[0] + 1);
  {
    std::ofstream out(dir / "doctored.bin", std::ios::binary);
    out << doctored;
  }
  ASSERT_EQ(Tool("seal write " + table, dir / "doctored.bin").status, 0);
  Output verified = Tool("replay-verify " + Game());
  EXPECT_EQ(verified.status, 1);
  EXPECT_NE(verified.out.find("MISMATCH"), std::string::npos) << verified.out;

  // Put the honest table back and cut the second record's replay short.
  {
    std::ofstream out(dir / "honest.bin", std::ios::binary);
    out << payload.out;
  }
  ASSERT_EQ(Tool("seal write " + table, dir / "honest.bin").status, 0);
  std::vector<fs::path> replays;
  for (const auto& entry : fs::directory_iterator(Game() + "/data/sd"))
    if (entry.path().filename().string()[0] == 'r') replays.push_back(entry.path());
  ASSERT_EQ(replays.size(), 2u);
  fs::resize_file(replays[0], fs::file_size(replays[0]) - 8);
  verified = Tool("replay-verify " + Game());
  EXPECT_EQ(verified.status, 1);
  const std::vector<std::string> lines = Lines(verified.out);
  ASSERT_EQ(lines.size(), 2u) << verified.out;
  int damaged = 0;
  for (const std::string& line : lines) damaged += line.find(" - MISMATCH") != std::string::npos;
  EXPECT_EQ(damaged, 1) << verified.out;
}

// A game playing on the folder while it is checked drops a record and takes
// its place, as EndScoredGame does: the new replay first, then the table by
// a rename, the dropped replay removed last. The check reads the table with
// the replays it names together, so it never reports a record dropped (or
// entered) in the middle of its reading as a mismatch.
TEST_F(ReplayVerify, ACheckBesideAGameThatDropsRecordsSeesNoHalfDoneWork) {
  const std::string sd = Game() + "/data/sd/";
  const Output payload = Tool("seal read " + sd + "sd.zq 140");
  ASSERT_EQ(payload.status, 0);
  ASSERT_EQ(payload.out.size(), 140u);
  // Table B: the second record under another stamp, its replay a copy of the first's.
  const std::string stampA = payload.out.substr(28 + 4, 19);
  std::string stampB = stampA;
  stampB[0] = '1';  // a year no other file has
  std::string other = payload.out;
  other.replace(28 + 4, 19, stampB);
  {
    std::ofstream out(dir / "b.bin", std::ios::binary);
    out << other;
  }
  ASSERT_EQ(Tool("seal write " + (dir / "tableB.zq"), dir / "b.bin").status, 0);
  fs::copy_file(sd + "sd.zq", dir / "tableA.zq");
  fs::copy_file(sd + "r" + stampA + ".zq", dir / "replay.zq");

  const pid_t game = fork();
  if (game == 0) {
    auto place = [&](const std::string& from, const std::string& to) {
      fs::copy_file(from, to + ".tmp", fs::copy_options::overwrite_existing);
      fs::rename(to + ".tmp", to);
    };
    try {
      for (bool toB = true;; toB = !toB) {
        const std::string& gone = toB ? stampA : stampB;
        const std::string& entered = toB ? stampB : stampA;
        place(dir / "replay.zq", sd + "r" + entered + ".zq");
        place(dir / (toB ? "tableB.zq" : "tableA.zq"), sd + "sd.zq");
        fs::remove(sd + "r" + gone + ".zq");
        usleep(3000);
      }
    } catch (...) {
      _exit(1);
    }
  }
  int mismatches = 0;
  for (int run = 0; run < 6; ++run) {
    const Output verified = Tool("replay-verify " + Game());
    const std::vector<std::string> lines = Lines(verified.out);
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_EQ(lines.size(), 2u) << verified.out;
    for (const std::string& line : lines) mismatches += line.find("MISMATCH") != std::string::npos;
  }
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  EXPECT_EQ(mismatches, 0);
}

// A second headless run on the same folder starts its games on the same
// virtual calendar: every game still gets a stamp and a replay file of its
// own, and every record replays to its score.
TEST_F(ReplayVerify, TwoRunsOnOneFolderKeepEveryReplay) {
  const Output again = Tool("run " + Game() + " --keys " + (dir / "keys.txt") + " --frames 4000 --no-draw");
  ASSERT_EQ(again.status, 0);
  std::set<std::string> stamps;
  for (const std::string& line : Lines(Tool("scores " + Game()).out)) {
    std::istringstream in(line);
    int rank = 0;
    unsigned score = 0;
    std::string stamp;
    in >> rank >> score >> stamp;
    if (stamp != "-") stamps.insert(stamp);
  }
  EXPECT_EQ(stamps.size(), 4u);
  size_t replays = 0;
  for (const auto& entry : fs::directory_iterator(Game() + "/data/sd"))
    replays += entry.path().filename().string()[0] == 'r';
  EXPECT_EQ(replays, 4u);
  const Output verified = Tool("replay-verify " + Game());
  EXPECT_EQ(verified.status, 0) << verified.out;
  EXPECT_EQ(Lines(verified.out).size(), 4u) << verified.out;
}

// A replay that no game could have recorded (an event far past the frames a
// game records, or more events than one records) is refused before it is
// played, with its check named: it never runs for hours.
TEST(ReplayBounds, AReplayNoGameCouldRecordIsRefusedBeforePlaying) {
  if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built";
  qmtest::ScratchDir dir;
  const std::string game = dir / "game";
  fs::create_directories(game + "/data/sd");
  fs::create_symlink(DataSetPath, game + "/data.zq");
  auto le32 = [](uint32_t v) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(v >> (8 * i));
    return bytes;
  };
  auto seal = [&](const std::string& path, const std::string& payload) {
    std::ofstream(dir / "payload.bin", std::ios::binary) << payload;
    ASSERT_EQ(Tool("seal write " + path, dir / "payload.bin").status, 0);
  };
  const std::string stamp = "2026_01_01_00_00_00";
  // 88 bytes: the seed and one event at frame 0xFFFF0000.
  seal(game + "/data/sd/r" + stamp + ".zq", le32(7) + le32(0xFFFF0000u) + le32(1));
  const struct {
    uint32_t count;
    const char* check;
  } DamagedCases[] = {{1, "event frame"}, {(1u << 18) + 1, "size"}};
  for (const auto& c : DamagedCases) {
    SCOPED_TRACE(c.check);
    std::string table = le32(5) + stamp + std::string(20 - stamp.size(), '\0') + le32(c.count);
    table += std::string(140 - table.size(), '\0');
    seal(game + "/data/sd/sd.zq", table);
    const Output verified = qmtest::RunCommand("timeout -s KILL 60 " + std::string(QMTOOL_PATH) + " replay-verify " +
                                               game + " 2>" + (dir / "err.txt"));
    const std::vector<uint8_t> err = qmtest::ReadFileBytes(dir / "err.txt");
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(verified.out, "1 5 - MISMATCH\n");
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "qmtool replay-verify: data/sd/r" + stamp + ".zq: check failed: " + c.check + "\n");
  }
}

}  // namespace
