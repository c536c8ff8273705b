// The stage scan: one table over letters, themes, modes and flags.
#include <gtest/gtest.h>

#include <cstring>

#include "support/stage_fixture.h"

namespace {

// Bit r stands for routeVisited[r] in the loop below: Red (1) sets entry 0, and Blue (4) sets
// entry 2.
enum Flag { None = 0, Red = 1, Green = 2, Blue = 4, Yellow = 8 };

// One load: a single letter on an open 70-column board under a theme, a mode and route flags. It
// also gives the cell and the one object, or none, that the scan should leave.
struct ScanCase {
  char letter;
  int theme;
  int playMode;
  int flags;              // routeVisited before the load
  int x, y;               // where the letter stands
  char cell;              // what the cell becomes
  const char* behaviour;  // the object made, or nullptr
  int field;              // divisor, direction, phase, which or code (-1: not checked)
  int takenSlot = -1;     // a hubItemTaken slot set before the load
};

// Pairs of rows pin the limits the scan keeps. On GreenRoute in mode 0, a 'C' at column 31 makes a
// walker and one at 33 makes nothing, while mode 1 makes it at 33. A 'B' on RedRoute is made at
// column 42 but not at 43.
const ScanCase ScanCases[] = {
    {'$', Hub, 0, None, 20, 1, 'o', "Item", -1},
    {'$', Hub, 0, None, 12, 3, 'o', nullptr, -1, 1},      // slot 1 taken earlier
    {'$', Hub, 0, None, 5, 5, 'o', nullptr, -1, 0},       // not a slot: shares slot 0
    {'$', RedRoute, 0, None, 12, 3, 'o', "Item", -1, 1},  // slots count in the hub only
    {'(', Hub, 0, None, 20, 1, 'o', "SpeedPanel", 3},
    {')', Hub, 0, None, 20, 1, 'o', "SpeedPanel", 2},
    {'[', Hub, 0, None, 20, 1, 'o', "SpeedPanel", 4},
    {']', Hub, 0, None, 20, 1, 'o', "SpeedPanel", 1},
    {'@', RedRoute, 0, None, 20, 1, 'o', nullptr, -1},
    {'@', RedRoute, 3, None, 20, 1, 'o', "StandEnemy", '@'},
    {'B', Hub, 0, None, 20, 1, 'o', nullptr, -1},
    {'B', Hub, 0, Red, 20, 1, 'o', "GunnerEnemy", -1},
    {'B', RedRoute, 0, None, 42, 1, 'o', "GunnerEnemy", -1},
    {'B', RedRoute, 0, None, 43, 1, 'o', nullptr, -1},
    {'B', GreenRoute, 1, None, 43, 1, 'o', "GunnerEnemy", -1},
    {'C', GreenRoute, 0, None, 31, 1, 'o', "WalkerEnemy", 0},
    {'C', GreenRoute, 0, None, 33, 1, 'o', nullptr, -1},
    {'C', GreenRoute, 1, None, 33, 1, 'o', "WalkerEnemy", 0},
    {'D', Hub, 0, None, 20, 1, 'o', "BlockedStandEnemy", -1},
    {'F', GreenRoute, 0, None, 20, 1, 'p', "FlyerEnemy", -1},
    {'F', GreenRoute, 1, None, 20, 1, '.', "FlyerEnemy", -1},
    {'F', GreenRoute, 0, None, 56, 1, 'p', nullptr, -1},
    {'F', GreenRoute, 1, None, 56, 1, '.', "FlyerEnemy", -1},
    {'F', ExtraStage, 0, None, 20, 1, '.', "FlyerEnemy", -1},  // theme 7: mode 1 before the scan
    {'H', YellowRoute, 0, None, 44, 1, 'o', "MagnetEnemy", -1},
    {'H', YellowRoute, 0, None, 45, 1, 'o', nullptr, -1},
    {'H', YellowRoute, 0, None, 59, 1, 'o', "MagnetEnemy", -1},
    {'H', Hub, 0, Yellow, 20, 1, 'o', "MagnetEnemy", -1},
    {'H', Hub, 0, Red, 20, 1, 'o', nullptr, -1},
    {'I', Hub, 0, None, 20, 1, 'o', "BouncerEnemy", 1},
    {'I', Hub, 0, None, 41, 1, 'o', nullptr, -1},
    {'I', Hub, 1, None, 64, 1, 'o', "BouncerEnemy", 1},
    {'L', GreenRoute, 0, None, 20, 2, '.', "LaserColumn", 2},
    {'S', BlueRoute, 0, None, 44, 1, 'o', "StandEnemy", 's'},
    {'S', BlueRoute, 0, None, 45, 1, 'o', nullptr, -1},
    {'S', Hub, 0, Blue, 20, 1, 'o', "StandEnemy", 's'},
    {'T', RedRoute, 0, None, 29, 1, 's', "TriggerSwitch", 0},
    {'T', RedRoute, 0, None, 60, 1, 's', "TriggerSwitch", 1},
    {'T', RedRoute, 0, None, 65, 1, 's', "TriggerSwitch", 2},
    {'W', RedRoute, 0, None, 20, 1, 'o', "StandEnemy", 'w'},
    {'W', Hub, 0, None, 20, 1, 'o', nullptr, -1},
    {'W', Hub, 0, Green, 20, 1, 'o', "StandEnemy", 'w'},
    {'w', Hub, 0, None, 20, 0, 'w', "ExitGate", 'g'},
    {'w', Hub, 0, None, 20, 2, 'w', "ExitGate", 'y'},
    {'w', Hub, 0, None, 13, 3, 'w', "ExitGate", '0'},
    {'w', Hub, 0, None, 20, 3, 'w', "ExitGate", 'l'},
    {'w', Hub, 0, None, 20, 4, 'w', "ExitGate", 'r'},
    {'w', Hub, 0, None, 20, 6, 'w', "ExitGate", 'b'},
    {'w', BlueRoute, 0, None, 20, 1, 'w', "ExitGate", 'x'},
    {'w', TrialStage, 0, None, 20, 1, 'w', "ExitGate", '0'},
    {'w', RivalStage, 0, None, 20, 1, 'w', "ExitGate", '0'},
    {'w', ExtraStage, 0, None, 20, 1, 'w', "ExitGate", 'l'},
    {'/', Hub, 0, None, 20, 1, 'o', nullptr, -1},
    {'/', Hub, 0, Blue, 20, 1, '/', nullptr, -1},
    {'/', RedRoute, 0, None, 20, 1, '/', nullptr, -1},
    {'>', Hub, 0, None, 20, 1, 'o', nullptr, -1},
    {'^', Hub, 0, Red, 20, 1, '^', nullptr, -1},
    {'v', RedRoute, 0, None, 66, 1, 'o', nullptr, -1},
    {'<', RedRoute, 0, None, 65, 1, '<', nullptr, -1},
    {'<', RedRoute, 1, None, 66, 1, '<', nullptr, -1},
    {'b', Hub, 0, None, 20, 1, 'B', nullptr, -1},
    {'b', Hub, 0, Blue, 20, 1, 'b', nullptr, -1},
    {'g', Hub, 0, Blue, 20, 1, 'G', nullptr, -1},
    {'r', Hub, 0, Red, 20, 1, 'r', nullptr, -1},
    {'y', Hub, 0, None, 20, 1, 'Y', nullptr, -1},
    {'#', Hub, 0, None, 20, 1, '#', nullptr, -1},
    {'#', Hub, 0, Green, 20, 1, '.', nullptr, -1},
    {'#', RedRoute, 1, None, 20, 1, '.', nullptr, -1},
    {'#', TrialStage, 0, None, 13, 1, '#', "StarSwitch", -1},
    {'#', TrialStage, 0, None, 14, 1, '#', nullptr, -1},
    {'#', TrialStage, 1, None, 13, 1, '.', nullptr, -1},
    {'s', Hub, 0, None, 20, 1, 'o', nullptr, -1},
    {'K', Hub, 0, None, 20, 1, 'K', nullptr, -1},  // not in the table
};

// Reads the one field that the table's last value is compared with, chosen by behaviour.
// StandEnemy gives its letter, so its cases compare against '@', 's' or 'w'. Any other behaviour
// gives -1.
int FieldOf(const BoardObject& o) {
  const char* name = BehaviourName(o.behaviour);
  const std::string n = name;
  if (n == "SpeedPanel") return o.divisor;
  if (n == "WalkerEnemy" || n == "BouncerEnemy") return o.direction;
  if (n == "LaserColumn") return o.phase;
  if (n == "TriggerSwitch") return o.which;
  if (n == "ExitGate") return o.code;
  if (n == "StandEnemy") return o.letter;
  return -1;
}

class ScanTest : public qmtest::StageTest {};

TEST_F(ScanTest, LettersThemesModesAndFlags) {
  for (const ScanCase& c : ScanCases) {
    SCOPED_TRACE(std::string("letter '") + c.letter + "' theme " + std::to_string(c.theme) + " mode " +
                 std::to_string(c.playMode) + " flags " + std::to_string(c.flags) + " at (" + std::to_string(c.x) +
                 ", " + std::to_string(c.y) + ")");
    // Both records are reset for each case because a route load marks its route visited after the
    // scan. Without the reset, that mark would change the flags of the cases that follow.
    runState = RunState();
    stageRun = StageRun();
    stageRun.playMode = c.playMode;
    // For example, Green (2) sets entry 1 only.
    for (int r = 0; r < 4; ++r) stageRun.routeVisited[r] = (c.flags >> r) & 1;
    if (c.takenSlot >= 0) stageRun.hubItemTaken[c.takenSlot] = true;
    // The start far from the letter; columns 4, 6, 8 of a rival stage get holes.
    std::vector<std::string> rows = qmtest::OpenRows(70, 1, 5);
    // rows is indexed by row, then column, so the letter lands at (x, y).
    rows[static_cast<size_t>(c.y)][static_cast<size_t>(c.x)] = c.letter;
    ASSERT_TRUE(Load(c.theme, rows));
    EXPECT_EQ(Cell(c.x, c.y), c.cell);
    std::vector<const BoardObject*> made = Objects();
    if (!c.behaviour) {
      // The conditional avoids reading made[0] when the list is empty. Otherwise, the message
      // names the first unexpected behaviour.
      EXPECT_TRUE(made.empty()) << BehaviourName(made.empty() ? nullptr : made[0]->behaviour);
      continue;
    }
    ASSERT_EQ(made.size(), 1u);
    const BoardObject& o = *made[0];
    EXPECT_STREQ(BehaviourName(o.behaviour), c.behaviour);
    EXPECT_EQ(o.x, c.x);
    EXPECT_EQ(o.y, c.y);
    // Each object this case makes must start with started at 0.
    EXPECT_EQ(o.started, 0);
    // A value of -1 skips the field check, as for GunnerEnemy, whose FieldOf value would be -1
    // anyway.
    if (c.field >= 0) {
      EXPECT_EQ(FieldOf(o), c.field);
    }
    // Route stages mark their route after the scan.
    if (c.theme >= RedRoute && c.theme <= YellowRoute) {
      // Route themes are mapped to routeVisited by theme - 1. Each route load must leave its own
      // entry set, whatever the flags were before.
      EXPECT_TRUE(stageRun.routeVisited[c.theme - 1]);
    }
  }
}

// With the start at (7, 2), objects come out row by row and left to right within a row: the '$' at
// (3, 0) comes before the 'D' at (9, 0), then the ']' at (1, 4), whatever order the letters were
// placed in.
TEST_F(ScanTest, ObjectsInRowMajorOrderAndStartCell) {
  std::vector<std::string> rows = qmtest::OpenRows(16, 7, 2);
  rows[0][9] = 'D';
  rows[0][3] = '$';
  rows[4][1] = ']';
  ASSERT_TRUE(Load(Hub, rows));
  std::vector<const BoardObject*> made = Objects();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_STREQ(BehaviourName(made[0]->behaviour), "Item");
  EXPECT_STREQ(BehaviourName(made[1]->behaviour), "BlockedStandEnemy");
  EXPECT_STREQ(BehaviourName(made[2]->behaviour), "SpeedPanel");
  EXPECT_EQ(stageState.playerX, 7);
  EXPECT_EQ(stageState.playerY, 2);
  EXPECT_EQ(stageState.playerDir, DirRight);
  EXPECT_EQ(stageState.wantedDir, DirRight);
  // After this hub load, the scroll divisor is 2 and the runner faces right with right wanted.
  EXPECT_EQ(stageState.scrollDivisor, 2);
  // Cells outside the board read as '.': column -1, and row 7, just below a 7-row stage.
  EXPECT_EQ(Cell(-1, 3), '.');
  EXPECT_EQ(Cell(3, 7), '.');
  EXPECT_EQ(transitionState.kind, TransitionKind::Uncover);
  // Here (16 + 5) * 64 is 1344 and 64 / 20 / 2 is 1.6. The 16 is the board width given to
  // OpenRows.
  EXPECT_FLOAT_EQ(viewState.cameraTargetX, (16 + 5) * 64.0f);
  EXPECT_FLOAT_EQ(viewState.cameraSpeed, 64.0f / 20 / 2);
}

// The kinds table names the letters the scan makes each kind from: every
// letter a case makes an object of is its kind's, and every kind's letter
// makes it in some case.
TEST(ObjectKinds, TheScanMakesEachKindFromItsLetters) {
  // First half: each letter that a case makes an object from must appear among the letters of the
  // kind with that behaviour's name, and that kind must exist.
  for (const ScanCase& c : ScanCases) {
    if (!c.behaviour) continue;
    const ObjectKind* kind = nullptr;
    for (int k = 0; k < ObjectKindCount; ++k)
      if (strcmp(ObjectKinds[k].name, c.behaviour) == 0) kind = &ObjectKinds[k];
    ASSERT_NE(kind, nullptr) << c.behaviour;
    EXPECT_NE(strchr(kind->letters, c.letter), nullptr) << c.letter << " makes " << c.behaviour;
  }
  // Second half: each letter a kind lists needs at least one case that makes that kind from it. A
  // letter added to the kinds table without a case fails here.
  for (int k = 0; k < ObjectKindCount; ++k)
    for (const char* letter = ObjectKinds[k].letters; *letter; ++letter) {
      bool made = false;
      for (const ScanCase& c : ScanCases)
        made = made || (c.letter == *letter && c.behaviour && strcmp(c.behaviour, ObjectKinds[k].name) == 0);
      EXPECT_TRUE(made) << ObjectKinds[k].name << " from '" << *letter << "'";
    }
}

}  // namespace
