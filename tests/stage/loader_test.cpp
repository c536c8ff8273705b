// The stage loader: the reading rules, the bad-stage cases, the
// trial pattern, and the stage snapshot (copy, restore, hash).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/stage_fixture.h"

namespace {

// A fixture whose two loaders capture standard error, so tests can count the lines of an error
// message and search it for a file name or a word.
class LoaderTest : public qmtest::StageTest {
 protected:
  // LoadStage's result and what it printed on standard error.
  bool LoadCapturing(const std::string& text, std::string* err) {
    // Capture has to start before the load, or a message printed while loading would reach the
    // terminal and not the returned string.
    testing::internal::CaptureStderr();
    const bool ok = Load(text);
    *err = testing::internal::GetCapturedStderr();
    return ok;
  }
  // Loads a path as given, not text written by the fixture; the bad-header cases below expect
  // Load's messages to name data/res/game/t.txt instead.
  bool LoadPathCapturing(const char* path, std::string* err) {
    testing::internal::CaptureStderr();
    const bool ok = LoadStage(path);
    *err = testing::internal::GetCapturedStderr();
    return ok;
  }
};

// Counts newline characters, so a message without a final newline counts as zero; the tests use it
// to require exactly one error line.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// Header is theme, width, height; 3 by 7 takes 21 cells, 'a' to 'u', row by row, so (2, 6) is
// index 6 * 3 + 2 = 20, 'a' + 20 = 'u'.
TEST_F(LoaderTest, HeaderAndCellsWithTheRestUnread) {
  std::string text = "4 3 7\n";
  for (int i = 0; i < 22; ++i) text += static_cast<char>('a' + i);
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(board.theme, 4);
  EXPECT_EQ(board.width, 3);
  EXPECT_EQ(board.height, 7);
  EXPECT_EQ(Cell(0, 0), 'a');
  EXPECT_EQ(Cell(2, 6), 'u');  // the 21st; the 22nd is not read
  EXPECT_EQ(board.outsideCell, '.');
}

TEST_F(LoaderTest, SeparatorsBetweenCellsDoNotMatter) {
  // Commas and "\r\n" also separate the header's numbers; the 28 cells are 4 by 7.
  ASSERT_TRUE(Load("2,4,7\r\nopop\nopop\nopop\nopop\nopop\nopop\nopop\n"));
  const std::string plain(board.cells, 28);
  // Holds NUL bytes, so its length comes from sizeof minus the terminator; read as a C string it
  // would stop at the first NUL. Its cells count 4 + 4 + 4 + 4 + 12 = 28.
  static const char SpacedStage[] = "2 4 7\no, p, o, p\no p o p\no,p,o,p\n\0o\0p\0o\0p\nopop opop opop";
  ASSERT_TRUE(Load(std::string(SpacedStage, sizeof SpacedStage - 1)));
  EXPECT_EQ(std::string(board.cells, 28), plain);
}

TEST_F(LoaderTest, MissingStageFile) {
  std::string err;
  // On a failed load the board keeps no cells.
  EXPECT_FALSE(LoadPathCapturing("data/res/game/sq.txt", &err));
  EXPECT_EQ(Lines(err), 1);
  EXPECT_NE(err.find("data/res/game/sq.txt"), std::string::npos) << err;
  EXPECT_EQ(board.cells, nullptr);
}

TEST_F(LoaderTest, BadHeaders) {
  const struct {
    const char* header;
    const char* what;
  } BadHeaderCases[] = {
      {"0 0 7", "width"},   {"0 4097 7", "width"}, {"0 -3 7", "width"},   {"0 x 7", "width"},
      {"0 40 6", "height"}, {"0 40 8", "height"},  {"0 40 -7", "height"}, {"", "width"},
  };
  // Each header is paired with the word its message must contain: width 0, over 4096, negative or
  // not a number; a height other than 7; an empty header fails on width first.
  for (const auto& bad : BadHeaderCases) {
    SCOPED_TRACE(bad.header);
    std::string err;
    EXPECT_FALSE(LoadCapturing(std::string(bad.header) + "\noooo\n", &err));
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find("data/res/game/t.txt"), std::string::npos) << err;
    EXPECT_NE(err.find(bad.what), std::string::npos) << err;
    EXPECT_EQ(board.cells, nullptr);
  }
  // The limits themselves are fine.
  std::string wide = "0 4096 7\n";
  // 4096 * 7 = 28672 cells: the width limit itself loads.
  EXPECT_TRUE(Load(wide + std::string(4096 * 7, 'o')));
  EXPECT_TRUE(Load("0 1 7\nooooooo"));
}

TEST_F(LoaderTest, LongTokenIsCutAndTheRestSkipped) {
  // "12" followed by 18 more bytes: kept as "12abcdefghijklm" (15 bytes), which
  // reads 12; the rest of the token is not taken as cells.
  ASSERT_TRUE(Load("0 12abcdefghijklmnopqr 7\n" + std::string(84, 'p')));
  // 12 by 7 = 84 cells, exactly the 'p's given, so the first cell is 'p' and no byte of the long
  // token became a cell.
  EXPECT_EQ(board.width, 12);
  EXPECT_EQ(Cell(0, 0), 'p');
  std::string err;
  // Cut the same way, 5000 nines still read as a number above 4096, so the width is refused with
  // one message.
  EXPECT_FALSE(LoadCapturing("0 " + std::string(5000, '9') + " 7\nooo", &err));
  EXPECT_EQ(Lines(err), 1);
}

TEST_F(LoaderTest, StageShorterThanItsHeader) {
  // Only six cells follow a header asking for 21.
  ASSERT_TRUE(Load("0 3 7\nsoo\nooo\n"));
  EXPECT_EQ(Cell(2, 1), 'o');
  EXPECT_EQ(Cell(0, 2), '\n');  // the last separator read
  EXPECT_EQ(Cell(1, 2), 0);     // nothing left to read
  EXPECT_EQ(Cell(2, 6), 0);
  // A button (bit i % 4) is pressed every seventh frame; 200 frames over a short board must not
  // crash.
  for (int i = 0; i < 200; ++i) Frame(i % 7 == 0 ? 1u << (i % 4) : 0);  // plays on without harm
  EXPECT_TRUE(stageState.playerDead);
}

TEST_F(LoaderTest, TrialPatternFilesMissingOrEmpty) {
  const std::string stage = qmtest::StageText(TrialStage, qmtest::OpenRows(20, 1, 3));
  std::string err;
  // A count of zero, then a negative count, are refused with a message naming the count file.
  Write("sxnum.txt", "0");
  EXPECT_FALSE(LoadCapturing(stage, &err));
  EXPECT_EQ(Lines(err), 1);
  EXPECT_NE(err.find("sxnum.txt"), std::string::npos) << err;
  Write("sxnum.txt", "-4");
  EXPECT_FALSE(LoadCapturing(stage, &err));
  EXPECT_EQ(Lines(err), 1);
  // Seed 777 draws pattern 2 of five, and sx2.txt does not exist, so the message names the pattern
  // file.
  Write("sxnum.txt", "5");         // sx0 only exists
  stageRun.gameRandomState = 777;  // k = 2
  EXPECT_FALSE(LoadCapturing(stage, &err));
  EXPECT_EQ(Lines(err), 1);
  EXPECT_NE(err.find("sx"), std::string::npos) << err;
  // Without the count file at all, the load fails naming it.
  std::remove("data/res/game/sxnum.txt");
  EXPECT_FALSE(LoadCapturing(stage, &err));
  EXPECT_EQ(Lines(err), 1);
  EXPECT_NE(err.find("sxnum.txt"), std::string::npos) << err;
}

TEST_F(LoaderTest, TrialPatternTouchesOnlyColumnsEightToTwelve) {
  Write("sxnum.txt", "3");
  Write("sx0.txt", "*****************************************");
  Write("sx1.txt", "*****************************************");
  Write("sx2.txt", "*.#Ao\n.*.*.\nooooo\nB*W$*\n..... ***** *.*.* extra");
  stageRun.gameRandomState = 777;  // next 13058263: k = (next >> 8) mod 3 = 2
  std::vector<std::string> rows = qmtest::OpenRows(20, 1, 3);
  // 'p' in columns 8 to 12 and 'o' elsewhere show which cells the pattern touched; row 3, column 1
  // gets the start.
  for (auto& row : rows) row = "oooooooopppppooooooo";
  rows[3][1] = 's';
  ASSERT_TRUE(Load(TrialStage, rows));
  // The load draws from the game's random state once, moving it from 777 to 13058263.
  EXPECT_EQ(stageRun.gameRandomState, 13058263u);
  // Only the pattern's '*' and '.' overwrite cells; '#', 'A', 'o', 'B', 'W' and '$' leave the
  // row's 'p'. The fifth row's trailing tokens fill rows 5 and 6, and "extra" is never read.
  const char* want[7] = {"*.ppp", ".*.*.", "ppppp", "p*pp*", ".....", "*****", "*.*.*"};
  for (int y = 0; y < 7; ++y) {
    for (int x = 8; x <= 12; ++x) EXPECT_EQ(Cell(x, y), want[y][x - 8]) << x << "," << y;
    EXPECT_EQ(Cell(7, y), 'o');
    EXPECT_EQ(Cell(13, y), 'o');
  }
}

TEST_F(LoaderTest, ThemeSetsRouteFlagAndMusicGoesOn) {
  ASSERT_TRUE(Load(RedRoute, qmtest::OpenRows(20, 1, 3)));
  EXPECT_TRUE(stageRun.routeVisited[RouteRed]);
  EXPECT_STREQ(musicState.name, "data/res/game/bgsr.ogg");
  // The extra stage's theme sets play mode 1.
  ASSERT_TRUE(Load(ExtraStage, qmtest::OpenRows(20, 1, 3)));
  EXPECT_EQ(stageRun.playMode, 1);
}

// ---- snapshot ----

// A busy stage with a scripted course: enemies, items, a laser, panels.
std::vector<std::string> BusyRows() {
  return {
      "oooooooo$ooooCoooooo$ooooooooooooooooooo", "ooooDoooooooooooooIooooooooo$ooooooooooo",
      "oooooooBoooooooooooooooooooLoooooooooooo", "os$oooooooooooo$ooooooooFooooooooooooooo",
      "oooooooooHooooooooooo(ooooooooooooo$oooo", "ooooooooooooooooo$oooooooooooooooooooooo",
      "ooooooooooooooooooooooooooooooooooooooow",
  };
}

// Input repeats every 97 frames with one direction pressed four times a cycle; for example frame
// 102 is 102 % 97 = 5, a press of down.
uint32_t ScriptMask(int frame) {
  switch (frame % 97) {
    case 5:
      return 1u << ButtonDown;
    case 30:
      return 1u << ButtonRight;
    case 61:
      return 1u << ButtonUp;
    case 80:
      return 1u << ButtonRight;
    default:
      return 0;
  }
}

// Copies each object in list order, so later frames cannot change what was recorded.
std::vector<BoardObject> AllObjects() {
  std::vector<BoardObject> out;
  for (RecordNode* node = objectList.head; node; node = node->next)
    out.push_back(*static_cast<const BoardObject*>(node->data));
  return out;
}

// Compares the named fields in list order: the same objects in another order count as different.
bool SameObjects(const std::vector<BoardObject>& a, const std::vector<BoardObject>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const BoardObject &p = a[i], &q = b[i];
    if (p.behaviour != q.behaviour || p.x != q.x || p.y != q.y || p.direction != q.direction ||
        p.frameCount != q.frameCount || p.phase != q.phase || p.which != q.which || p.divisor != q.divisor ||
        p.code != q.code || p.letter != q.letter || p.started != q.started)
      return false;
  }
  return true;
}

TEST_F(LoaderTest, RestoredStageContinuesExactlyLikeTheUninterruptedOne) {
  stageRun.playMode = 1;
  ASSERT_TRUE(Load(GreenRoute, BusyRows()));
  for (int f = 0; f < 57; ++f) Frame(ScriptMask(f));
  StageSnapshot snap;
  SaveStageState(&snap);
  // The frame counter is set back by the test itself at the restore, together with the same seed,
  // so both replays start from equal inputs.
  const uint32_t frameAt = shellState.frameCounter;
  SeedRandom(99);
  std::vector<uint64_t> hashes;
  std::vector<std::vector<BoardObject>> objects;
  for (int f = 57; f < 400; ++f) {
    Frame(ScriptMask(f));
    hashes.push_back(HashStageState());
    objects.push_back(AllObjects());
  }
  // Scramble, then restore and replay the same input.
  for (int f = 0; f < 40; ++f) Frame(1u << (f % 4));
  RestoreStageState(snap);
  shellState.frameCounter = frameAt;
  SeedRandom(99);
  for (int f = 57; f < 400; ++f) {
    Frame(ScriptMask(f));
    // f - 57 indexes the hashes recorded from frame 57 onward.
    ASSERT_EQ(HashStageState(), hashes[static_cast<size_t>(f - 57)]) << "frame " << f;
    ASSERT_TRUE(SameObjects(AllObjects(), objects[static_cast<size_t>(f - 57)])) << "frame " << f;
  }
}

// What the hash leaves out (the camera) and the score come back with a
// restore too: a restored stage looks as it did. (The particles and the layer
// animation are the visuals', which no snapshot holds.)
TEST_F(LoaderTest, RestoreBringsBackTheCameraTheRunAndTheScore) {
  ASSERT_TRUE(Load(GreenRoute, BusyRows()));
  for (int f = 0; f < 25; ++f) Frame(ScriptMask(f));
  SetCurrentScore(7);
  StageSnapshot snap;
  SaveStageState(&snap);
  const ViewState view = viewState;
  const std::vector<BoardObject> objects = AllObjects();
  const char cell = GetCell(board, 2, 3);
  viewState.cameraX += 500;
  viewState.zoom = 2;
  stageRun.playMode = 3;
  stageRun.hubItemTaken[2] = !stageRun.hubItemTaken[2];
  SetCurrentScore(99);
  BurstEnemy(3, 3);
  SetCell(board, 2, 3, '#');
  RestoreStageState(snap);
  EXPECT_EQ(viewState.cameraX, view.cameraX);
  EXPECT_EQ(viewState.zoom, view.zoom);
  // Load left play mode at 0, so the restore has to undo the 3 set above.
  EXPECT_EQ(stageRun.playMode, 0);
  EXPECT_FALSE(stageRun.hubItemTaken[2]);
  EXPECT_EQ(GetCurrentScore(), 7u);
  EXPECT_TRUE(SameObjects(AllObjects(), objects));
  EXPECT_EQ(GetCell(board, 2, 3), cell);
}

TEST_F(LoaderTest, HashIgnoresParticlesAndCameraWhichDecideNothing) {
  stageRun.playMode = 1;
  ASSERT_TRUE(Load(GreenRoute, BusyRows()));
  for (int f = 0; f < 25; ++f) Frame(ScriptMask(f));
  StageSnapshot snap;
  SaveStageState(&snap);
  const uint64_t before = HashStageState();
  // Particles and the camera change: the hash does not.
  BurstEnemy(3, 3);
  BurstPlayer();
  // Clearing playerDead keeps the changes to particles and camera alone.
  stageState.playerDead = 0;
  viewState.cameraX += 500;
  viewState.zoom = 2;
  viewState.cameraTargetY = 77;
  EXPECT_EQ(HashStageState(), before);
  // And the stage's future is the same with them as without them.
  std::vector<uint64_t> with;
  for (int f = 25; f < 300; ++f) {
    Frame(ScriptMask(f));
    with.push_back(HashStageState());
  }
  RestoreStageState(snap);
  // The same script from the restored snapshot, which had no burst particles, must give the hashes
  // recorded with them.
  for (int f = 25; f < 300; ++f) {
    Frame(ScriptMask(f));
    ASSERT_EQ(HashStageState(), with[static_cast<size_t>(f - 25)]) << "frame " << f;
  }
  // What does decide the future changes it.
  RestoreStageState(snap);
  // A single cell differs from the snapshot, and the hash sees it.
  SetCell(board, 30, 3, 'x');
  EXPECT_NE(HashStageState(), before);
}

}  // namespace
