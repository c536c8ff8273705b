// The shipped stage set: every exit code a stage can produce names a stage
// file, every cell a stage keeps can be drawn, and every stage is cleared by
// `qmtool stage-solve` in every way the stage graph can enter it (mode, run
// flags, trial pattern, rival seed) with the runner alive and in the picture. The solver runs as a subprocess on the
// built data set (skipped when it was not built).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string GameDataDir = std::string(QM_SOURCE_DIR) + "/content/data/game";

struct Stage {
  std::string name;  // "ss", "sr", ...
  int theme = -1, width = 0, height = 0;
  std::vector<std::string> rows;
  char At(int x, int y) const { return rows[static_cast<size_t>(y)][static_cast<size_t>(x)]; }
};

bool IsSeparator(char c) { return c == 0 || c == '\r' || c == '\n' || c == ' ' || c == ','; }

// A stage file read the way the loader reads it: three number tokens, then
// width x height cell characters with separators skipped.
Stage ReadStage(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Stage s;
  s.name = path.stem().string();
  size_t at = 0;
  auto token = [&]() {
    while (at < text.size() && IsSeparator(text[at])) ++at;
    std::string t;
    while (at < text.size() && !IsSeparator(text[at])) t += text[at++];
    return t;
  };
  s.theme = std::atoi(token().c_str());
  s.width = std::atoi(token().c_str());
  s.height = std::atoi(token().c_str());
  for (int y = 0; y < s.height; ++y) {
    std::string row;
    while (static_cast<int>(row.size()) < s.width && at < text.size())
      if (!IsSeparator(text[at++])) row += text[at - 1];
    s.rows.push_back(row);
  }
  return s;
}

std::vector<Stage> ShippedStages() {
  std::vector<Stage> stages;
  for (const auto& entry : fs::directory_iterator(GameDataDir)) {
    const std::string name = entry.path().filename().string();
    // Stage files: "s" plus one code character; sxnum and the sxK patterns are not stages.
    if (name.size() == 6 && name[0] == 's' && entry.path().extension() == ".txt")
      stages.push_back(ReadStage(entry.path()));
  }
  return stages;
}

// Every exit code a stage can hand to the run: its exits by theme and row,
// the hub's last item, the rival's fall.
std::set<char> CodesOf(const Stage& s) {
  std::set<char> codes;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const char c = s.At(x, y);
      if (c == '$' && s.theme == 0 && x == 13 && y == 3) codes.insert('.');
      if (c != 'w') continue;
      switch (s.theme) {
        case 7:
          codes.insert('l');
          break;
        case 1:
        case 2:
        case 3:
        case 4:
          codes.insert('x');
          break;
        case 5:
        case 6:
          codes.insert('0');
          break;
        default: {
          static const char CodeByRow[7] = {'g', '0', 'y', 'l', 'r', '0', 'b'};
          codes.insert(y == 3 && x == 13 ? '0' : CodeByRow[y]);
        }
      }
    }
  if (s.theme == 6) codes.insert('z');
  return codes;
}

// The stage files a code can lead to: 'l' goes to se with no score yet, '0'
// to s1 once every route was visited; '.' ends the story.
std::vector<std::string> StagesOfCode(char code) {
  if (code == '.') return {};
  if (code == 'l') return {"se", "sl"};
  if (code == '0') return {"s0", "s1"};
  return {std::string("s") + code};
}

TEST(StageSet, EveryCodeAnyStageCanProduceNamesAStageFile) {
  const std::vector<Stage> stages = ShippedStages();
  ASSERT_GE(stages.size(), 11u);
  std::set<std::string> names;
  for (const Stage& s : stages) names.insert(s.name);
  std::set<std::string> reached = {"ss"};
  for (const Stage& s : stages) {
    EXPECT_EQ(s.height, 7) << s.name;
    ASSERT_EQ(s.rows.size(), 7u) << s.name;
    for (const std::string& row : s.rows) ASSERT_EQ(static_cast<int>(row.size()), s.width) << s.name << " is short";
    const std::set<char> codes = CodesOf(s);
    EXPECT_FALSE(codes.empty()) << s.name << " has no way out";
    for (char code : codes)
      for (const std::string& next : StagesOfCode(code)) {
        EXPECT_TRUE(names.count(next)) << s.name << " can produce '" << code << "' but " << next << ".txt is missing";
        reached.insert(next);
      }
  }
  // Route codes from the hubs lead through the mode select to the route stages.
  for (const char* route : {"sr", "sg", "sb", "sy"}) EXPECT_TRUE(reached.count(route)) << route;
  for (const std::string& name : names) EXPECT_TRUE(reached.count(name)) << name << " is never entered";
  // The last item stands only in the hubs, and one of them offers it.
  bool ending = false;
  for (const Stage& s : stages) ending = ending || CodesOf(s).count('.');
  EXPECT_TRUE(ending);
}

TEST(StageSet, TrialPatternsAreThereAndEveryKeptCellCanBeDrawn) {
  std::ifstream count(GameDataDir + "/sxnum.txt");
  int n = 0;
  count >> n;
  EXPECT_GE(n, 8);
  for (int k = 0; k < n; ++k) EXPECT_TRUE(fs::exists(GameDataDir + "/sx" + std::to_string(k) + ".txt")) << k;
  // Letters the stage scan turns into objects or other cells, and the floors
  // drawn by theme; every other character must have a panel.
  const std::string scanned = "$()[]@BCDFHILSTWws/<>^vbgry#*._%xop";
  std::ifstream table(GameDataDir + "/tblpanel.txt");
  int entries = 0;
  table >> entries;
  std::set<char> panels;
  for (int i = 0; i < entries; ++i) {
    std::string key;
    int value;
    table >> key >> value;
    panels.insert(key[0]);
  }
  for (const Stage& s : ShippedStages())
    for (const std::string& row : s.rows)
      for (char c : row)
        EXPECT_TRUE(scanned.find(c) != std::string::npos || panels.count(c)) << s.name << " keeps '" << c << "'";
}

using ToolRun = qmtest::CommandOutput;

ToolRun Solve(const std::string& args) {
  return qmtest::RunCommand(std::string(QMTOOL_PATH) + " stage-solve " + args + " 2>&1");
}

// The ways the stage graph enters each stage, and for the hubs each way out.
// Routes: any of the four modes (the extra stage always plays the harder
// one). Hubs: ss first; s0 after one to three routes; s1 after all four;
// each must reach its four route exits and the rival/extra exit, and s1 its
// last item. The trial and the stage after the rival's fall take a drawn
// pattern; the rival stage's holes follow the seed.
std::vector<std::string> Entries(const std::string& name, int patterns) {
  std::vector<std::string> flags;
  const auto hubExits = [&flags](const std::string& visited, const char* codes) {
    for (const char* code = codes; *code; ++code) flags.push_back(visited + " --exit " + *code);
  };
  if (name == "sr" || name == "sg" || name == "sb" || name == "sy") {
    for (int mode = 0; mode < 4; ++mode) flags.push_back("--mode " + std::to_string(mode));
  } else if (name == "ss") {
    hubExits("", "gyrbl");
  } else if (name == "s0") {
    for (const char* visited : {"r", "g", "b", "y", "rg", "rb", "ry", "gb", "gy", "by", "rgb", "rgy", "rby", "gby"})
      hubExits(std::string("--visited ") + visited, "gyrbl");
  } else if (name == "s1") {
    hubExits("--visited rgby", "gyrbl.");  // the story can end here
  } else if (name == "sx" || name == "sz") {
    for (int k = 0; k < patterns; ++k) flags.push_back("--pattern " + std::to_string(k));
  } else if (name == "sl") {
    for (int seed = 1; seed <= 24; ++seed) flags.push_back("--seed " + std::to_string(seed * 7919));
  } else {
    flags.push_back("");
  }
  return flags;
}

TEST(StageSet, EveryStageIsClearedInEveryWayTheGraphEntersIt) {
  const std::string zq = std::string(QM_RUN_DIR) + "/data.zq";
  if (!fs::exists(zq)) GTEST_SKIP() << "the data set was not built";
  std::ifstream count(GameDataDir + "/sxnum.txt");
  int patterns = 0;
  count >> patterns;
  int runs = 0;
  for (const Stage& s : ShippedStages())
    for (const std::string& flags : Entries(s.name, patterns)) {
      const ToolRun r = Solve(GameDataDir + "/" + s.name + ".txt --game " + QM_RUN_DIR + " --in-picture " + flags);
      ++runs;
      EXPECT_EQ(r.status, 0) << s.name << " " << flags << ":\n" << r.out;
      EXPECT_EQ(r.out.rfind("clear ", 0), 0u) << s.name << " " << flags << ":\n" << r.out;
    }
  EXPECT_GT(runs, 130);
}

}  // namespace
