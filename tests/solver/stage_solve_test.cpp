// `qmtool stage-solve` end to end on small fixture stages with known answers,
// both ways: every clear it prints is replayed through `qmtool run --stage`
// and must reach the same exit code on the same frame; every stage without a
// clear must be answered "no clear". The tools run as subprocesses in the
// built game folder (skipped when it has no data set).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct ToolRun {
  int status;
  std::string out, err;
};

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = qmtest::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

ToolRun Tool(const std::string& args, const qmtest::ScratchDir& dir) {
  const std::string errPath = dir / "stderr.txt";
  // A tool that does not end within the minute counts as failed (status 124).
  const std::string command = "timeout 60 " + std::string(QMTOOL_PATH) + " " + args + " 2>" + errPath;
  ToolRun r{};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {-1, "", "popen failed"};
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = ReadText(errPath);
  return r;
}

bool HasDataSet(const std::string& dir) {
  return std::filesystem::exists(dir + "/data.zq") || std::filesystem::exists(dir + "/data/res");
}

// A stage file: the header, then seven rows of cells.
std::string StageText(int theme, const std::vector<std::string>& rows) {
  std::string text = std::to_string(theme) + " " + std::to_string(rows[0].size()) + " 7\n";
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// Seven rows of `width` floor cells ending in an exit column, with the start
// at (1, 3) and column `wall` (if any) filled with `wallCell`.
std::vector<std::string> Field(int width, int wall = -1, char wallCell = '.') {
  std::vector<std::string> rows(7, std::string(width - 1, 'o') + "w");
  if (wall >= 0)
    for (std::string& row : rows) row[wall] = wallCell;
  rows[3][1] = 's';
  return rows;
}

// A one-row corridor in row 3 from the start at (1, 3) to an exit in the last
// column: the runner can only run right, one column a step, while the view
// follows one column every two steps.
std::vector<std::string> Corridor(int width) {
  std::vector<std::string> rows(7, std::string(width, '.'));
  rows[3] = ".s" + std::string(width - 3, 'o') + "w";
  return rows;
}

struct Case {
  const char* name;
  std::vector<std::string> rows;
  const char* flags;
  bool clear;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"open", Field(14), "", true});
  cases.push_back({"walled off", Field(14, 9), "", false});
  // A wall with one gap in the top row: a way up and back down is needed.
  auto detour = Field(16, 9);
  detour[0][9] = 'o';
  cases.push_back({"detour", detour, "", true});
  // A blue barrier across the board: closed unless the blue route was visited.
  cases.push_back({"barrier closed", Field(14, 8, 'b'), "", false});
  cases.push_back({"barrier opened", Field(14, 8, 'b'), "--visited gb", true});
  cases.push_back({"barrier, other routes", Field(14, 8, 'b'), "--visited rgy", false});
  // The only gap is held by an enemy that stands still.
  auto guarded = Field(14, 9);
  guarded[3][9] = 'W';
  cases.push_back({"guarded gap", guarded, "", false});
  // The gap is special floor, a hole in the harder layouts.
  auto special = Field(14, 9);
  special[5][9] = '#';
  cases.push_back({"special floor, normal", special, "--mode 0", true});
  cases.push_back({"special floor, harder", special, "--mode 1", false});
  cases.push_back({"special floor, double speed", special, "--mode 2", true});
  // Walkers (made in the harder layouts) read the trail: the relaxed board
  // cannot answer for these, the full search must.
  auto walkers = Field(14);
  walkers[3][10] = 'C';
  walkers[1][12] = 'C';
  cases.push_back({"walkers to dodge", walkers, "--mode 1", true});
  auto walkersWalled = Field(10, 6);
  walkersWalled[0][4] = 'C';
  cases.push_back({"walker, walled off", walkersWalled, "--mode 1", false});
  // Column 22 is reached on the step the view leaves it behind by twelve: the
  // exit is taken by a runner lost on that frame, which is no clear.
  cases.push_back({"exit only past the view", Corridor(23), "", false});
  cases.push_back({"exit in the view's last column", Corridor(22), "", true});
  // The view's last column is past what the picture shows; the one before is
  // its last.
  cases.push_back({"exit out of the picture", Corridor(22), "--in-picture", false});
  cases.push_back({"exit in the picture's last column", Corridor(20), "--in-picture", true});
  cases.push_back({"shortest clear", Field(14), "--shortest", true});
  return cases;
}

class StageSolve : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDataSet(game)) GTEST_SKIP() << "no data set in " << game;
  }
  std::string game = QM_RUN_DIR;
  qmtest::ScratchDir dir;
};

// Replays the clear's key script; the trace must show its exit on its frame.
void ExpectReplayClears(const std::string& solution, const std::string& stage, const std::string& flags,
                        const std::string& game, const qmtest::ScratchDir& dir) {
  std::istringstream lines(solution);
  std::string head;
  std::getline(lines, head);
  char code = 0;
  unsigned steps = 0, items = 0, frames = 0;
  ASSERT_EQ(sscanf(head.c_str(), "clear %c steps %u items %u frames %u", &code, &steps, &items, &frames), 4) << head;
  const std::string keys = dir / "keys.txt";
  dir.Write("keys.txt", solution.substr(head.size() + 1));
  std::string runFlags = flags;
  for (const char* solverOnly : {"--in-picture", "--shortest"}) {
    const size_t at = runFlags.find(solverOnly);
    if (at != std::string::npos) runFlags.erase(at, strlen(solverOnly));
  }
  const ToolRun run =
      Tool("run --stage " + stage + " --game " + game + " " + runFlags + " --keys " + keys + " --trace --no-draw", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string exitLine = std::to_string(frames) + " exit " + code + "\n";
  EXPECT_NE(run.out.find(exitLine), std::string::npos) << "want " << exitLine << "got\n" << run.out;
  EXPECT_EQ(run.out.find(" exit "), run.out.rfind(" exit ")) << "one exit only\n" << run.out;
  EXPECT_EQ(run.out.find(" death"), std::string::npos) << "the runner lives\n" << run.out;
  size_t taken = 0;
  for (size_t at = run.out.find(" item "); at != std::string::npos; at = run.out.find(" item ", at + 1)) ++taken;
  EXPECT_EQ(taken, items) << run.out;
}

TEST_F(StageSolve, FixturesAnsweredBothWays) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    dir.Write("stage.txt", StageText(1, c.rows));
    const std::string stage = dir / "stage.txt";
    const ToolRun solve = Tool("stage-solve " + stage + " --game " + game + " " + c.flags, dir);
    if (!c.clear) {
      EXPECT_EQ(solve.status, 1) << solve.out << solve.err;
      EXPECT_EQ(solve.out.rfind("no clear\nfurthest column ", 0), 0u) << solve.out;
      continue;
    }
    ASSERT_EQ(solve.status, 0) << solve.out << solve.err;
    EXPECT_EQ(solve.out.rfind("clear x steps ", 0), 0u) << solve.out;
    ExpectReplayClears(solve.out, stage, c.flags, game, dir);
    EXPECT_EQ(solve.out.find(" death"), std::string::npos) << solve.out;
  }
}

struct ItemCase {
  const char* name;
  int theme;
  std::vector<std::string> rows;
  const char* flags;
  unsigned items;  // the most a clear can take
};

struct Mark {
  int x, y;
  char cell;
};
std::vector<std::string> With(std::vector<std::string> rows, const std::vector<Mark>& marks) {
  for (const Mark& m : marks) rows[m.y][m.x] = m.cell;
  return rows;
}

std::vector<ItemCase> ItemCases() {
  return {
      // Items off the straight run right (which the plain search takes).
      {"off the way", 1, With(Field(9), {{4, 2, '$'}, {6, 4, '$'}}), "", 2},
      // An item at the end of a blind alley: taking it leaves only the own
      // trail to step back onto, so only the item in the open counts. (Where
      // the trail does not crumble it could be fetched: the bound must not
      // be taken for the answer.)
      {"blind alley", 1, With(Field(12), {{4, 1, '$'}, {3, 1, '.'}, {5, 1, '.'}, {4, 0, '.'}, {8, 5, '$'}}), "", 1},
      // A walker walks along the row of the item into the player's way.
      {"walker on the item's row", 1, With(Field(12), {{9, 5, '$'}, {11, 5, 'C'}}), "--mode 1", 1},
      // The trial's star switch: crossing every star of the pattern (row 3 of
      // pattern 0) before the switch at (13, 3) brings the item at (16, 3).
      {"star switch", 5, With(Field(20), {{13, 3, '#'}}), "--pattern 0", 1},
      // The rival stage: the companion digs as it runs and its fall ends it.
      {"rival", 6, With(Field(12), {{6, 2, '$'}, {6, 4, '$'}}), "--seed 7919", 2},
  };
}

// The most-items clear is a real clear with that many items, and the plain
// search finds none with one item more.
TEST_F(StageSolve, MostItemsIsTheMostAClearCanTake) {
  for (const ItemCase& c : ItemCases()) {
    SCOPED_TRACE(c.name);
    dir.Write("stage.txt", StageText(c.theme, c.rows));
    const std::string stage = dir / "stage.txt";
    const std::string args = "stage-solve " + stage + " --game " + game + " " + c.flags;
    const ToolRun solve = Tool(args + " --most-items", dir);
    ASSERT_EQ(solve.status, 0) << solve.out << solve.err;
    EXPECT_NE(solve.out.find(" items " + std::to_string(c.items) + " "), std::string::npos) << solve.out;
    ExpectReplayClears(solve.out, stage, c.flags, game, dir);
    const ToolRun more = Tool(args + " --min-items " + std::to_string(c.items + 1), dir);
    EXPECT_EQ(more.status, 1) << more.out << more.err;
  }
}

// A turn can be pressed anywhere in the step before it, and no earlier: the
// margin is one step, whose length the mode sets; also for the turn into the
// exit, on whose step the stage ends.
TEST_F(StageSolve, PressMarginIsOneStep) {
  auto detour = With(Field(16, 9), {{9, 0, 'o'}});
  // The exit at (12, 0) can only be entered by turning up from (12, 1).
  auto turnIn = With(Field(14, 13), {{12, 0, 'w'}, {11, 0, '.'}, {12, 2, '.'}});
  const struct {
    std::vector<std::string> rows;
    std::string flags;
    int frames;
  } SolveCases[] = {{detour, "--mode 0", 20}, {detour, "--mode 2", 10}, {turnIn, "--mode 0", 20}};
  for (const auto& c : SolveCases) {
    SCOPED_TRACE(c.flags);
    dir.Write("stage.txt", StageText(1, c.rows));
    const std::string stage = dir / "stage.txt";
    const ToolRun solve = Tool("stage-solve " + stage + " --game " + game + " " + c.flags + " --margin", dir);
    ASSERT_EQ(solve.status, 0) << solve.err;
    EXPECT_NE(solve.out.find("\n# tightest press margin: " + std::to_string(c.frames) + " frames\n"), std::string::npos)
        << solve.out;
    ExpectReplayClears(solve.out, stage, c.flags, game, dir);
  }
}

// A key line is down on the frame the trace gives that number: Up on frame 20,
// the first step start, turns the runner on that step, so that the step of
// frame 40 takes the item above its next cell. One frame later would be a
// step too late.
TEST_F(StageSolve, KeyLineIsDownOnTheFrameTheTraceNumbers) {
  dir.Write("stage.txt", StageText(1, With(Field(14), {{2, 2, '$'}})));
  for (const char* frame : {"20", "21"}) {
    SCOPED_TRACE(frame);
    dir.Write("keys.txt", std::string(frame) + " Up\n" + std::to_string(atoi(frame) + 1) + " none\n");
    const ToolRun run = Tool("run --stage " + (dir / "stage.txt") + " --game " + game + " --keys " +
                                 (dir / "keys.txt") + " --trace --no-draw --frames 80",
                             dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("40 item 1\n") != std::string::npos, std::string(frame) == "20") << run.out;
  }
}

// The state budget: spent before an answer, the search gives up with one
// line and status 3, whichever answer it was heading for; within it (or
// without one) the answers are the usual ones.
TEST_F(StageSolve, ABudgetSpentIsAnUnknownWithStatusThree) {
  const auto detour = With(Field(16, 9), {{9, 0, 'o'}});
  const auto walled = Field(14, 9);
  const struct {
    const char* name;
    std::vector<std::string> rows;
    const char* flags;
    int status;  // 0 clear, 1 no clear, 3 gave up
  } SolveCases[] = {
      {"a clear, budget of 3", detour, "--max-states 3", 3},
      {"no clear, budget of 3", walled, "--max-states 3", 3},
      {"most items, budget of 3", detour, "--most-items --max-states 3", 3},
      {"a clear, no limit", detour, "--max-states 0", 0},
      {"a clear within the budget", detour, "--max-states 100000", 0},
      {"no clear within the budget", walled, "--max-states 100000", 1},
      {"most items within the budget", detour, "--most-items --max-states 100000", 0},
  };
  for (const auto& c : SolveCases) {
    SCOPED_TRACE(c.name);
    dir.Write("stage.txt", StageText(1, c.rows));
    const ToolRun solve = Tool("stage-solve " + (dir / "stage.txt") + " --game " + game + " " + c.flags, dir);
    EXPECT_EQ(solve.status, c.status) << solve.out << solve.err;
    EXPECT_EQ(solve.err, "");
    unsigned long long states = 0;
    const bool gaveUp = sscanf(solve.out.c_str(), "unknown: gave up after %llu states\n", &states) == 1;
    EXPECT_EQ(gaveUp, c.status == 3) << solve.out;
    if (gaveUp) {
      EXPECT_GT(states, 3u);
      EXPECT_EQ(solve.out, "unknown: gave up after " + std::to_string(states) + " states\n");
    }
  }
}

TEST_F(StageSolve, BadInputIsOneLineAndStatusTwo) {
  dir.Write("stage.txt", StageText(1, Field(14)));
  dir.Write("short.txt", "1 14 6\noooo\n");
  const std::string stage = dir / "stage.txt";
  const char* const BadArgLines[] = {
      "stage-solve",
      "stage-solve /no/such/stage.txt",
      "stage-solve STAGE --mode 4",
      "stage-solve STAGE --visited rr",
      "stage-solve STAGE --taken 1,12",
      "stage-solve STAGE --seed",
      "stage-solve STAGE --frobnicate",
      "stage-solve STAGE --shortest --most-items",
      "stage-solve STAGE --max-states",
      "stage-solve STAGE --max-states -1",
      "stage-solve STAGE --max-states many",
      "stage-solve SHORT",
      "stage-solve STAGE --game /no/such/folder",
  };
  for (std::string args : BadArgLines) {
    SCOPED_TRACE(args);
    if (args.find("STAGE") != std::string::npos) args.replace(args.find("STAGE"), 5, stage);
    if (args.find("SHORT") != std::string::npos) args.replace(args.find("SHORT"), 5, dir / "short.txt");
    if (args.find("--game") == std::string::npos) args += " --game " + game;
    const ToolRun run = Tool(args, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

}  // namespace
