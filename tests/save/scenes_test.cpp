// The score screens on the headless machine, drawn from a score sheet whose
// pieces are plain white: what is lit, dim, drawn or left out shows in the
// presented picture.
#include <cstring>
#include <filesystem>

#include "image/image_files.h"
#include "media/media.h"
#include "save/save_fixture.h"
#include "app/app.h"
#include "scenes/scenes.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "platform/headless/headless.h"

namespace fs = std::filesystem;
using namespace savetest;

namespace {

constexpr uint32_t Ok = 1u << ButtonOk, Cancel = 1u << ButtonCancel, Up = 1u << ButtonUp, Down = 1u << ButtonDown;

class ScoreScreens : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    imgtest::Pixels sheet(500 * 340, 0xFFFF00FFu);
    auto fill = [&](int x, int y, int w, int h) {
      for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) sheet[j * 500 + i] = 0xFFFFFFFFu;
    };
    fill(0, 40, 375, 40);    // heading, second language
    fill(0, 170, 498, 26);   // help line
    fill(0, 270, 379, 63);   // new-entry label
    fill(0, 80, 292, 25);    // place labels and cursor
    fill(0, 110, 197, 23);   // digits
    fill(200, 110, 97, 23);  // the date's marks
    dir.Write("data/res/score/score.png", imgtest::Png(500, 340, sheet, false));
    // The game line's sheet: the labels and every stage's words plain white.
    imgtest::Pixels line(210 * 572, 0xFFFF00FFu);
    for (int j = 0; j < 572; ++j)
      for (int i = 0; i < (j < 52 ? 210 : 170); ++i) line[j * 210 + i] = 0xFFFFFFFFu;
    dir.Write("data/res/score/result.png", imgtest::Png(210, 572, line, false));
    dir.Write("data/res/back.png", imgtest::Png(640, 480, imgtest::Pixels(640 * 480, 0xFF000000u), false));
    systemResources.systemBackImage = LoadImage("data/res/back.png", ImageTextured);
    systemResources.seOk = 11;
    systemResources.seCancel = 12;
    standin.frameLimit = 1000;
  }
  static int Level(int x, int y) {
    int w = 0;
    return static_cast<int>(headless::Frame(&w)[y * w + x] & 0xFF);
  }
  static int PlaceLevel(int line) { return Level(190, 35 * line + 150); }
};

TEST_F(ScoreScreens, ResultLightsTheNewEntryOnly) {
  InstallTable({{50, "2025_01_01_00_00_01", 0}, {40, "2025_01_01_00_00_02", 0}, {30, "2025_01_01_00_00_03", 0}});
  for (int lit : {-1, 0, 2, 4}) {
    SCOPED_TRACE(lit);
    standin.frames = 0;
    standin.soundsPlayed.clear();
    standin.script = {0, Ok};
    ScoreResultScene(lit, PlayedGame{});
    EXPECT_EQ(standin.frames, 2);
    EXPECT_EQ(standin.soundsPlayed, std::vector<int>{11});
    // The picture drawn in the first frame, presented by the second.
    for (int k = 0; k < ScoreRecordCount; ++k) EXPECT_NEAR(PlaceLevel(k), k == lit ? 255 : 100, 2) << k;
    EXPECT_EQ(Level(200, 380) != 0, lit != -1) << "the new-entry label";
    EXPECT_EQ(Level(200, 60), 255) << "the heading";
    // "       50": the first seven characters are spaces, the last two digits.
    EXPECT_EQ(Level(285, 150), 0);
    EXPECT_NE(Level(425, 150), 0);
    EXPECT_NE(Level(445, 35 * 4 + 150), 0) << "an empty line shows a single 0";
    EXPECT_EQ(Level(425, 35 * 4 + 150), 0);
  }
  EXPECT_EQ(standin.musicFades, 4);
}

// Under the table the game just played shows, ranked or not: the label, its
// score in the table's score column, and the words of where it got to (none
// for a code the sheet has no words for).
TEST_F(ScoreScreens, ResultShowsTheGamesOwnScoreAndWhereItGot) {
  InstallTable({{50, "2025_01_01_00_00_01", 0},
                {40, "2025_01_01_00_00_02", 0},
                {30, "2025_01_01_00_00_03", 0},
                {20, "2025_01_01_00_00_04", 0},
                {10, "2025_01_01_00_00_05", 0}});
  struct Case {
    int lit;
    PlayedGame game;
    int firstDigit;  // column (0..8) of the score's first digit
    bool where;
  } cases[] = {
      {-1, {7, 'g'}, 8, true},   // not ranked: still shown
      {-1, {0, 0}, 8, false},    // lost before any stage: a single 0
      {0, {123, '.'}, 6, true},  // the ending
      {2, {35, '1'}, 7, true},   // the hub after every route
      {-1, {4, '?'}, 8, false},  // a stage the sheet has no words for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game.score);
    standin.script = {0, Ok};
    ScoreResultScene(c.lit, c.game);
    constexpr int y = 326;
    EXPECT_NE(Level(200, y), 0) << "the label";
    for (int j = 0; j < 9; ++j) EXPECT_EQ(Level(285 + 20 * j, y) != 0, j >= c.firstDigit) << "score column " << j;
    EXPECT_EQ(Level(520, y) != 0, c.where) << "where the game got to";
    // The table's lines and the new-entry label are as before.
    for (int k = 0; k < ScoreRecordCount; ++k) EXPECT_NEAR(PlaceLevel(k), k == c.lit ? 255 : 100, 2) << k;
    EXPECT_EQ(Level(200, 380) != 0, c.lit != -1) << "the new-entry label";
  }
}

// A real full disk, a small tmpfs on data/sd/ filled but for a few pages:
// a game that ranks is shown ranked only when its replay and the new table
// are both on the disk; otherwise no line is lit, no rank-in label shows,
// one line on standard error says why, and the folder holds what it held.
TEST_F(ScoreScreens, AFullDiskShowsTheGameUnrankedAndKeepsTheOldTable) {
  qmtest::TmpfsMount disk("data/sd", 96);
  if (!disk.ok()) GTEST_SKIP() << disk.why();
  struct Case {
    const char* name;
    long freeBytes;
    int lit;           // -1: unranked
    const char* said;  // on standard error, "" for nothing
  } cases[] = {
      {"no page free", 0, -1, "cannot write the replay"},
      {"a page for the replay, none for the table", 4096, -1, "cannot write the score table"},
      {"room for both", 4 * 4096, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator("data/sd")) fs::remove(entry.path());
    InstallTable({{50, "2025_01_01_00_00_01", 1},
                  {40, "2025_01_01_00_00_02", 2},
                  {30, "2025_01_01_00_00_03", 0},
                  {20, "2025_01_01_00_00_04", 3},
                  {10, "2025_01_01_00_00_05", 1}});
    disk.FillLeaving("filler", c.freeBytes);
    const auto before = Snapshot();
    standin.script = {0, Ok};
    testing::internal::CaptureStderr();
    PlayGame(1772600767, 35, 3);
    const std::string said = testing::internal::GetCapturedStderr();
    for (int k = 0; k < ScoreRecordCount; ++k) EXPECT_NEAR(PlaceLevel(k), k == c.lit ? 255 : 100, 2) << k;
    EXPECT_EQ(Level(200, 380) != 0, c.lit != -1) << "the rank-in label";
    if (c.lit == -1) {
      EXPECT_EQ(TableScores(), (std::vector<uint32_t>{50, 40, 30, 20, 10}));
      EXPECT_EQ(Snapshot(), before);
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    // What the next start reads is what was shown.
    const auto shown = TableScores();
    LoadScoreTable();
    EXPECT_EQ(TableScores(), shown);
  }
}

TEST_F(ScoreScreens, BrowserPlaysALineAndComesBackToIt) {
  InstallTable({{50, "2025_01_01_00_00_01", 2}, {40, "2025_01_01_00_00_02", 1}, {30, "2025_12_31_23_59_58", 3}});
  standin.script = {Down, 0, Down, 0, Ok, 0, Cancel};
  ScoreBrowserScene(GameRun);
  ASSERT_EQ(standin.gameRuns.size(), 1u);
  EXPECT_EQ(standin.gameRuns[0].gameRandomState, 1002u) << "line 2's replay seeds the run";
  EXPECT_EQ(standin.gameRuns[0].menuCursor, 2);
  EXPECT_FALSE(replayState.playing);
  EXPECT_EQ(replayState.events.count, 0);
  EXPECT_EQ(standin.musicFades, 1);
  EXPECT_EQ(standin.soundsPlayed, (std::vector<int>{11, 12}));
  // The last picture: the cursor still on line 2, its stamp as a date,
  // centred, each character in a 20-pixel cell and a gap for the space.
  EXPECT_EQ(Level(165, 35 * 2 + 150), 255);
  EXPECT_EQ(Level(165, 35 * 3 + 150), 0);
  const char* date = "2025-12-31 23:59";
  const int n = static_cast<int>(strlen(date));
  for (int j = 0; j < n; ++j) EXPECT_EQ(Level(320 - 10 * n + 20 * j + 8, 360) != 0, date[j] != ' ') << j;
  EXPECT_EQ(Level(320 - 10 * n - 12, 360), 0) << "nothing before the date";
  EXPECT_EQ(Level(320 + 10 * n + 8, 360), 0) << "nothing after it";
  for (int k = 0; k < ScoreRecordCount; ++k) EXPECT_EQ(PlaceLevel(k), 255) << k;
}

TEST_F(ScoreScreens, OkOnAnEmptyLineOnlySoundsAndShowsNoStamp) {
  InstallTable({{50, "2025_01_01_00_00_01", 2}});
  standin.script = {Up, 0, Ok, 0, Cancel};
  ScoreBrowserScene(GameRun);
  EXPECT_TRUE(standin.gameRuns.empty());
  EXPECT_EQ(standin.soundsPlayed, (std::vector<int>{11, 12}));
  EXPECT_EQ(Level(165, 35 * 4 + 150), 255) << "the cursor wrapped to line 4";
  for (int j = 0; j < 19; ++j) EXPECT_EQ(Level(130 + 20 * j + 8, 360), 0) << j;
}

TEST_F(ScoreScreens, DemoPlaysTheBestRecordOnly) {
  LoadScoreTable();
  DemoReplayScene();
  EXPECT_TRUE(standin.gameRuns.empty()) << "an empty table has no demo";
  InstallTable({{50, "2025_01_01_00_00_01", 2}, {40, "2025_01_01_00_00_02", 1}});
  DemoReplayScene();
  ASSERT_EQ(standin.gameRuns.size(), 1u);
  EXPECT_EQ(standin.gameRuns[0].gameRandomState, 1000u);
  EXPECT_FALSE(replayState.playing);
  EXPECT_EQ(standin.musicFades, 0);
}

}  // namespace
