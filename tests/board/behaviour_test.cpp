// The main rule of each behaviour and the step rules.
#include <gtest/gtest.h>

#include "board/solver_state.h"
#include "support/stage_fixture.h"

namespace {

class BoardTest : public qmtest::StageTest {
 protected:
  void CheckTimeline(int period);
};

constexpr uint32_t PressDown = 1u << ButtonDown, PressUp = 1u << ButtonUp;

TEST_F(BoardTest, WalkerAndPlayerSwapCellsWithoutAHit) {
  stageRun.playMode = 1;  // walkers everywhere
  std::vector<std::string> rows = qmtest::OpenRows(30, 2, 3);
  rows[3][3] = 'C';
  ASSERT_TRUE(Load(GreenRoute, rows));
  Step();
  EXPECT_FALSE(stageState.playerDead);
  EXPECT_EQ(stageState.playerX, 3);
  auto walkers = Objects(WalkerEnemy);
  ASSERT_EQ(walkers.size(), 1u);
  EXPECT_EQ(walkers[0]->x, 2);  // on the player's crumbling cell, which holds it
  EXPECT_EQ(Cell(2, 3), '%');
}

TEST_F(BoardTest, WalkerMeetingThePlayerOnOneCellIsAHit) {
  stageRun.playMode = 1;
  std::vector<std::string> rows = qmtest::OpenRows(30, 2, 3);
  rows[3][4] = 'C';
  ASSERT_TRUE(Load(GreenRoute, rows));
  Step();
  EXPECT_TRUE(stageState.playerDead);
  EXPECT_EQ(stageVisuals.particles.size(), 27u);
}

TEST_F(BoardTest, WalkerTurnsOnArrowsAndIgnoresBarriers) {
  stageRun.playMode = 1;
  stageRun.routeVisited[RouteRed] = true;  // the hub keeps its arrows
  std::vector<std::string> rows = qmtest::OpenRows(30, 0, 6);
  rows[1][8] = 'C';
  rows[1][7] = 'v';
  rows[2][7] = 'b';  // a closed barrier ('B' after the scan)
  ASSERT_TRUE(Load(Hub, rows));
  ASSERT_EQ(Cell(7, 2), 'B');
  Step();
  Step();
  auto walkers = Objects(WalkerEnemy);
  ASSERT_EQ(walkers.size(), 1u);
  EXPECT_EQ(walkers[0]->x, 7);
  EXPECT_EQ(walkers[0]->y, 2);
  EXPECT_EQ(walkers[0]->direction, DirDown);
}

TEST_F(BoardTest, BouncerStandsOnAHoleForOneStepAndWalksBack) {
  std::vector<std::string> rows = qmtest::OpenRows(40, 0, 6);
  rows[3][5] = 'I';
  rows[1][5] = '.';
  ASSERT_TRUE(Load(Hub, rows));
  const int expectY[] = {2, 1, 2, 3};
  const int expectDir[] = {DirUp, DirDown, DirDown, DirDown};
  for (int i = 0; i < 4; ++i) {
    Step();
    auto bouncers = Objects(BouncerEnemy);
    ASSERT_EQ(bouncers.size(), 1u) << "step " << i + 1;
    EXPECT_EQ(bouncers[0]->y, expectY[i]) << "step " << i + 1;
    EXPECT_EQ(bouncers[0]->direction, expectDir[i]) << "step " << i + 1;
  }
  EXPECT_FALSE(stageState.playerDead);
}

TEST_F(BoardTest, GunnerBeamHitsAPlayerStayingBelowAtTheNextStepStart) {
  stageRun.playMode = 1;
  std::vector<std::string> rows = qmtest::OpenRows(30, 4, 3);
  rows[1][5] = 'B';
  ASSERT_TRUE(Load(GreenRoute, rows));
  Frame(PressDown);  // asks for down before the first step
  Step();            // player to (5, 3), below the gunner: a beam
  EXPECT_EQ(stageState.playerX, 5);
  ASSERT_EQ(Objects(Beam).size(), 1u);
  EXPECT_FALSE(stageState.playerDead);
  Step();  // (5, 4): still below; the gunner fires again, then the first beam hits and is gone
  EXPECT_TRUE(stageState.playerDead);
  auto beams = Objects(Beam);
  ASSERT_EQ(beams.size(), 1u);
  EXPECT_EQ(beams[0]->frameCount, 0);
}

// The accent of a loss names what took the runner: told on the drawing side
// from the cell under her, the view and the beam the rules saw take her.
TEST_F(BoardTest, ALossIsToldByItsCause) {
  struct Case {
    const char* name;
    char cell;    // put at (4, 3), the runner's second cell ('C' a walker)
    bool gunner;  // a gunner over her path, and a press down before the first step
    int cause;
  } const cases[] = {
      {"a hole", '.', false, DeathHole},
      {"a closed gate", 'R', false, DeathGate},
      {"a foe", 'C', false, DeathFoe},
      {"a beam", 'o', true, DeathBeam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stageState.playerDead = 0;  // a run's start clears it; the stage loader does not
    stageRun.playMode = 1;
    std::vector<std::string> rows = c.gunner ? qmtest::OpenRows(30, 4, 3) : qmtest::OpenRows(30, 2, 3);
    if (c.gunner)
      rows[1][5] = 'B';
    else
      rows[3][4] = c.cell;
    ASSERT_TRUE(Load(GreenRoute, rows));
    if (c.gunner) Frame(PressDown);
    for (int step = 0; step < 3 && !stageState.playerDead; ++step) Step();
    ASSERT_TRUE(stageState.playerDead);
    EXPECT_EQ(LastDeathCause(), c.cause);
  }
}

TEST_F(BoardTest, GunnerDoesNotFireUpwardOrAfterTheDeath) {
  stageRun.playMode = 1;
  std::vector<std::string> rows = qmtest::OpenRows(30, 4, 2);
  rows[3][5] = 'B';
  ASSERT_TRUE(Load(GreenRoute, rows));
  Step();  // (5, 2): above the gunner
  EXPECT_EQ(stageState.playerX, 5);
  EXPECT_TRUE(Objects(Beam).empty());
  // A dead player below it is not fired at either.
  stageState.playerDead = 1;
  stageState.playerX = 5;
  stageState.playerY = 5;
  Step();
  EXPECT_TRUE(Objects(Beam).empty());
}

TEST_F(BoardTest, MagnetPullsOnlyTheNextMove) {
  stageRun.playMode = 1;
  std::vector<std::string> rows = qmtest::OpenRows(30, 4, 3);
  rows[2][6] = 'H';
  ASSERT_TRUE(Load(GreenRoute, rows));
  Step();  // (5, 3)
  Step();  // (6, 3): beside the magnet, below it
  EXPECT_EQ(stageState.playerDir, DirUp);
  EXPECT_EQ(stageState.wantedDir, DirRight);
  Step();  // pulled up onto the magnet: it falls, the player is unharmed
  EXPECT_EQ(stageState.playerX, 6);
  EXPECT_EQ(stageState.playerY, 2);
  EXPECT_FALSE(stageState.playerDead);
  EXPECT_TRUE(Objects(MagnetEnemy).empty());
  EXPECT_EQ(stageState.playerDir, DirRight);  // the wanted direction again
  Step();
  EXPECT_EQ(stageState.playerX, 7);
  EXPECT_EQ(stageState.playerY, 2);
}

TEST_F(BoardTest, MagnetPullDoesNotEraseAPressMadeAfterIt) {
  stageRun.playMode = 1;
  std::vector<std::string> rows = qmtest::OpenRows(30, 4, 3);
  rows[2][6] = 'H';
  ASSERT_TRUE(Load(GreenRoute, rows));
  Step();
  Step();  // pulled: next move up
  Frame(PressUp);
  EXPECT_EQ(stageState.wantedDir, DirUp);
  Step();  // up onto the magnet's cell; the press decides the move after
  EXPECT_EQ(stageState.playerDir, DirUp);
  Step();
  EXPECT_EQ(stageState.playerX, 6);
  EXPECT_EQ(stageState.playerY, 1);
}

TEST_F(BoardTest, StandEnemyFallsSilentlyWhenItsCellBecomesAHole) {
  std::vector<std::string> rows = qmtest::OpenRows(30, 2, 3);
  rows[5][4] = 'D';
  ASSERT_TRUE(Load(Hub, rows));
  SetCell(board, 4, 5, 'x');
  Step();
  EXPECT_TRUE(Objects(BlockedStandEnemy).empty());
  EXPECT_EQ(stageVisuals.particles.size(), 9u);
  Step();
  EXPECT_TRUE(stageVisuals.particles.empty());  // particles end at the next step start
}

TEST_F(BoardTest, StarSwitchWithAStarLeftDoesNothingAndStays) {
  Write("sx0.txt", "*oooo ooooo ooooo ooooo ooooo ooooo ooooo");
  std::vector<std::string> rows = qmtest::OpenRows(30, 2, 3);
  rows[3][13] = '#';
  ASSERT_TRUE(Load(TrialStage, rows));
  ASSERT_EQ(Cell(8, 0), '*');
  for (int i = 0; i < 11; ++i) Step();  // on the switch
  EXPECT_EQ(stageState.playerX, 13);
  EXPECT_EQ(Objects(StarSwitch).size(), 1u);
  EXPECT_TRUE(Objects(Item).empty());
}

TEST_F(BoardTest, StarSwitchWithoutStarsMakesTheItem) {
  std::vector<std::string> rows = qmtest::OpenRows(30, 2, 3);
  rows[3][13] = '#';
  ASSERT_TRUE(Load(TrialStage, rows));
  for (int i = 0; i < 11; ++i) Step();
  EXPECT_EQ(stageState.playerX, 13);
  EXPECT_TRUE(Objects(StarSwitch).empty());
  auto items = Objects(Item);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->x, 16);
  EXPECT_EQ(items[0]->y, 3);
  Step();
  Step();
  Step();  // (16, 3): taken
  EXPECT_EQ(GetCurrentScore(), 1u);
  EXPECT_TRUE(Objects(Item).empty());
}

TEST_F(BoardTest, HubItemAtThirteenThreeEndsTheStory) {
  std::vector<std::string> rows = qmtest::OpenRows(30, 12, 3);
  rows[3][13] = '$';
  ASSERT_TRUE(Load(Hub, rows));
  Step();
  EXPECT_EQ(stageState.exitCode, '.');
  EXPECT_TRUE(stageRun.hubItemTaken[9]);
}

TEST_F(BoardTest, ExitGateSetsItsCode) {
  std::vector<std::string> rows = qmtest::OpenRows(30, 3, 4);
  rows[4][4] = 'w';
  ASSERT_TRUE(Load(Hub, rows));
  Step();
  EXPECT_EQ(stageState.exitCode, 'r');
}

TEST_F(BoardTest, LaserColumnMovesItsBridgeDownAndWraps) {
  std::vector<std::string> rows = qmtest::OpenRows(30, 0, 0);
  rows[5][9] = 'L';
  ASSERT_TRUE(Load(GreenRoute, rows));
  Step();  // phase 6
  EXPECT_EQ(Cell(9, 6), '.');
  for (int y : {0, 1, 2, 3}) EXPECT_EQ(Cell(9, y), '_') << y;
  EXPECT_EQ(Cell(9, 5), '.');  // the letter's cell
  EXPECT_EQ(Cell(9, 4), 'o');  // untouched yet
  Step();                      // phase 0
  EXPECT_EQ(Cell(9, 0), '.');
  for (int y : {1, 2, 3, 4}) EXPECT_EQ(Cell(9, y), '_') << y;
}

// ---- the step clock ----

void BoardTest::CheckTimeline(int period) {
  std::vector<std::string> rows = qmtest::OpenRows(30, 2, 3);
  ASSERT_TRUE(Load(GreenRoute, rows));
  ASSERT_EQ(StepPeriod(), period);
  // The first move comes `period` frames in.
  for (int f = 1; f < period; ++f) {
    StepStage(gameInput);
    EXPECT_EQ(stageState.playerX, 2) << "frame " << f;
  }
  StepStage(gameInput);  // tick 0: the step start
  EXPECT_EQ(stageState.stepTick, 0);
  EXPECT_EQ(stageState.stepProgress, 0.0f);
  EXPECT_EQ(stageState.playerX, 3);
  EXPECT_EQ(GetCell(board, 2, 3), '%');
  for (int tick = 1; tick < period; ++tick) {
    StepStage(gameInput);
    EXPECT_EQ(stageState.stepTick, tick);
    EXPECT_FLOAT_EQ(stageState.stepProgress, 100.0f / period * tick);
    EXPECT_EQ(GetCell(board, 2, 3), tick < period / 2 - 1 ? '%' : 'x') << "tick " << tick;
    float drawX, drawY;
    PlayerDrawPosition(&drawX, &drawY);
    EXPECT_FLOAT_EQ(drawX, 3 + stageState.stepProgress / 100);
  }
}

TEST_F(BoardTest, StepTimelineAtPeriod20) { CheckTimeline(20); }

TEST_F(BoardTest, StepTimelineAtPeriod10) {
  stageRun.playMode = 2;
  CheckTimeline(10);
}

TEST_F(BoardTest, PressRememberedUntilTheStepAfterNextAndLaterPressWins) {
  ASSERT_TRUE(Load(Hub, qmtest::OpenRows(30, 2, 3)));
  Frame((1u << ButtonLeft) | (1u << ButtonDown));  // down wins over left
  EXPECT_EQ(stageState.wantedDir, DirDown);
  Frame(0);  // released
  Step();
  EXPECT_EQ(stageState.playerX, 3);  // this move was already decided
  EXPECT_EQ(stageState.playerDir, DirDown);
  Step();
  EXPECT_EQ(stageState.playerY, 4);
}

// The cell traits decide what entering a cell does to the runner: a killing
// cell loses it (and names the cause), an arrow turns it and the wanted
// direction, a slide keeps its heading, any other cell takes the press.
TEST_F(BoardTest, EnteringACellFollowsItsTraits) {
  // (A crumbling cell is a hole before the runner can reach it.)
  for (const char c : std::string(".xBGRY/<>^vo_#")) {
    SCOPED_TRACE(std::string(1, c));
    ResetStageRecord();
    ResetStageVisuals();
    ASSERT_TRUE(Load(Hub, qmtest::OpenRows(30, 2, 3)));
    SetCell(board, 3, 3, c);
    Frame(1u << ButtonUp);
    Step();
    const CellTraits& t = TraitsOf(c);
    EXPECT_EQ(stageState.playerX, 3);
    EXPECT_EQ(static_cast<bool>(stageState.playerDead), t.kills);
    if (t.kills) {
      EXPECT_STREQ(DeathCause(), t.cause);
    } else if (t.arrow >= 0) {
      EXPECT_EQ(stageState.playerDir, t.arrow);
    } else {
      EXPECT_EQ(stageState.playerDir, t.slide ? DirRight : DirUp);
    }
  }
}

TEST_F(BoardTest, SlideCellKeepsTheDirectionAndArrowsOverridePresses) {
  stageRun.routeVisited[RouteBlue] = stageRun.routeVisited[RouteRed] = true;
  std::vector<std::string> rows = qmtest::OpenRows(30, 2, 3);
  rows[3][3] = '/';
  rows[3][5] = '^';
  ASSERT_TRUE(Load(Hub, rows));
  Frame(PressDown);
  Step();  // onto '/': straight on despite the press
  EXPECT_EQ(stageState.playerDir, DirRight);
  Step();  // (4, 3): the press takes effect
  EXPECT_EQ(stageState.playerDir, DirDown);
  // An arrow overrides the press and becomes the wanted direction.
  stageState.playerDir = DirRight;
  Step();
  EXPECT_EQ(stageState.playerX, 5);
  EXPECT_EQ(stageState.playerDir, DirUp);
  EXPECT_EQ(stageState.wantedDir, DirUp);
}

TEST_F(BoardTest, ScrollDivisorOneScrollsAPlayerGoingDownOff) {
  std::vector<std::string> rows = qmtest::OpenRows(40, 1, 0);
  rows[0][2] = ']';
  ASSERT_TRUE(Load(Hub, rows));
  Step();  // onto the panel
  EXPECT_EQ(stageState.scrollDivisor, 1);
  Frame(PressDown);
  Step();  // (3, 0), then down; the view advances every step from now on
  EXPECT_EQ(stageState.viewLeft, 1);
  Step();
  Step();
  EXPECT_FALSE(stageState.playerDead);
  Step();  // (3, 3) lies left of the view
  EXPECT_EQ(stageState.viewLeft, 4);
  EXPECT_EQ(stageState.playerX, 3);
  EXPECT_EQ(stageState.playerY, 3);
  EXPECT_TRUE(stageState.playerDead);
  EXPECT_EQ(Cell(3, 3), 'o');  // not a fall
}

// ---- the companion ----

struct OpenGround {
  int tests = 0, deepest = 0, counter[4] = {};
  int lastLength = 0;
};

bool NeverPrune(const int8_t* sequence, int length, bool* stop, void* user) {
  auto* g = static_cast<OpenGround*>(user);
  g->tests += 1;
  g->lastLength = length;
  g->counter[sequence[0]] += 1;
  if (length > g->deepest) {
    g->deepest = length;
    if (g->tests >= 100) *stop = true;
  }
  return true;
}

TEST(PathSearchTest, OpenGroundStopsAtTest341) {
  const int8_t choices[4] = {0, 1, 2, 3};
  OpenGround g;
  PathSearch(choices, 4, NeverPrune, &g);
  EXPECT_EQ(g.tests, 341);  // 4 + 16 + 64 + 256 walks of one to four steps, then one of five
  EXPECT_EQ(g.lastLength, 5);
  EXPECT_EQ(g.counter[0], 86);
}

bool RecordOrder(const int8_t* sequence, int length, bool*, void* user) {
  auto* seen = static_cast<std::vector<std::vector<int>>*>(user);
  seen->push_back(std::vector<int>(sequence, sequence + length));
  return length < 2 && sequence[length - 1] != 1;  // prune every sequence ending in 1
}

TEST(PathSearchTest, BreadthFirstInChoiceOrder) {
  const int8_t choices[2] = {0, 1};
  std::vector<std::vector<int>> seen;
  PathSearch(choices, 2, RecordOrder, &seen);
  const std::vector<std::vector<int>> want = {{0}, {1}, {0, 0}, {0, 1}};
  EXPECT_EQ(seen, want);
}

class CompanionTest : public qmtest::StageTest {
 protected:
  void LoadRival() {
    stageRun.gameRandomState = 12345;  // holes at (4, 4), (6, 3), (8, 0)
    ASSERT_TRUE(Load(RivalStage, qmtest::OpenRows(20, 1, 6)));
  }
};

TEST_F(CompanionTest, RivalStageSetUpAndHolesForAFixedSeed) {
  LoadRival();
  EXPECT_TRUE(stageState.companionActive);
  EXPECT_EQ(stageState.companionX, 10);
  EXPECT_EQ(stageState.companionY, 3);
  EXPECT_EQ(stageState.scrollDivisor, 4096);
  EXPECT_EQ(stageRun.gameRandomState, 1834796681u);
  for (int x = 0; x < 12; ++x)
    for (int y = 0; y < 7; ++y) {
      const bool hole = (x == 4 && y == 4) || (x == 6 && y == 3) || (x == 8 && y == 0);
      EXPECT_EQ(Cell(x, y), hole ? 'x' : 'o') << x << "," << y;
    }
}

TEST_F(CompanionTest, NeverStepsIntoAHoleWhenAnotherWayLeadsOn) {
  LoadRival();
  SetCell(board, 9, 3, '%');
  SetCell(board, 10, 2, '.');
  SetCell(board, 10, 4, 'x');
  EXPECT_EQ(ChooseCompanionDir(), DirRight);
}

TEST_F(CompanionTest, BoxedInMovesLeftAndFalls) {
  LoadRival();
  for (auto [x, y] : {std::pair{9, 3}, {10, 2}, {10, 4}, {11, 3}}) SetCell(board, x, y, 'x');
  EXPECT_EQ(ChooseCompanionDir(), DirLeft);
  Step();
  EXPECT_FALSE(stageState.companionActive);
  EXPECT_EQ(stageState.exitCode, 'z');  // the rival fell: the stage is cleared
}

TEST_F(CompanionTest, PrefersTheWideSide) {
  LoadRival();
  SetCell(board, 10, 2, '.');
  SetCell(board, 10, 4, '.');
  // Left and right are open, but the view ends at column 11: left leads further.
  EXPECT_EQ(ChooseCompanionDir(), DirLeft);
  Step();
  EXPECT_EQ(stageState.companionX, 9);
  EXPECT_EQ(Cell(10, 3), '%');  // the companion's cell crumbles like the player's
}

TEST_F(CompanionTest, PlayerDeathTakesTheCompanionWithoutClearing) {
  LoadRival();
  stageState.playerDead = 1;
  Frame();
  EXPECT_FALSE(stageState.companionActive);
  EXPECT_EQ(stageState.exitCode, 0);
}

}  // namespace
