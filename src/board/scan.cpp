// The stage scan: what each letter of a loaded stage becomes (a cell, an
// object with its behaviour, the start), and the stage state set up for
// the runner's start.
#include "board/behaviours.h"
#include "board/board.h"

namespace {
// Every other field keeps BoardObject's defaults; the callers set the fields a behaviour needs
// (divisor, letter, direction, phase, which, code) after this returns.
BoardObject MakeObject(Behaviour behaviour, int x, int y) {
  BoardObject o;
  o.behaviour = behaviour;
  o.x = x;
  o.y = y;
  return o;
}

// The extra, route, trial and rival themes give every gate one code; other themes choose it by the
// gate's row, and in row 3 by column too: a gate at (13, 3) gets '0', and any other gate in row 3
// gets 'l'.
char ExitCodeAt(int x, int y) {
  switch (board.theme) {
    case ExtraStage:
      return 'l';
    case RedRoute:
    case GreenRoute:
    case BlueRoute:
    case YellowRoute:
      return 'x';
    case TrialStage:
    case RivalStage:
      return '0';
    default:
      break;
  }
  switch (y) {
    case 0:
      return 'g';
    case 2:
      return 'y';
    case 3:
      return x == 13 ? '0' : 'l';
    case 4:
      return 'r';
    case 6:
      return 'b';
    default:
      return '0';  // rows 1 and 5 lead back to the hub
  }
}

// Only the first start cell met in scan order (top row first, left to right) is kept; -1 means
// none found yet.
struct ScanResult {
  int startX = -1, startY = -1;
};

// What one letter becomes; appends its object when it is created.
void ScanCell(int x, int y, ScanResult* result) {
  const StageRun& run = stageRun;
  const int theme = board.theme;
  const bool hub = theme == Hub;
  const bool harder = run.playMode == 1;
  const bool red = run.routeVisited[RouteRed], green = run.routeVisited[RouteGreen];
  const bool blue = run.routeVisited[RouteBlue], yellow = run.routeVisited[RouteYellow];
  // A reference into the board, so the replacements below rewrite the stage itself, while `c`
  // keeps the letter as loaded; only this one cell is ever written.
  char& cell = board.cells[y * board.width + x];
  const char c = cell;
  auto add = [&](Behaviour behaviour) {
    BoardObject o = MakeObject(behaviour, x, y);
    AppendObject(&objectList, o);
  };
  // Most letters that stand for an object leave an 'o' cell behind, whether or not the object is
  // created.
  switch (c) {
    case '$':
      cell = 'o';
      if (!(hub && run.hubItemTaken[HubItemSlot(x, y)])) add(Item);
      break;
    case '(':
    case ')':
    case '[':
    case ']': {
      cell = 'o';
      BoardObject o = MakeObject(SpeedPanel, x, y);
      // '(' gives 3, ')' gives 2, '[' gives 4 and ']' gives 1.
      o.divisor = c == '(' ? 3 : c == ')' ? 2 : c == '[' ? 4 : 1;
      AppendObject(&objectList, o);
      break;
    }
    case '@':
      cell = 'o';
      if (run.playMode == 3) {
        BoardObject o = MakeObject(StandEnemy, x, y);
        o.letter = '@';
        AppendObject(&objectList, o);
      }
      break;
    case 'B':
      cell = 'o';
      // Outside play mode 1 and the hub, only the red route's gunners in columns 42, 48, 50 and 55
      // appear.
      if (harder || (hub && red) || (theme == RedRoute && (x == 42 || x == 48 || x == 50 || x == 55))) add(GunnerEnemy);
      break;
    case 'C':
      cell = 'o';
      if (harder || x == 31 || x == 32) add(WalkerEnemy);
      break;
    case 'D':
      cell = 'o';
      add(BlockedStandEnemy);
      break;
    case 'F':
      cell = harder ? '.' : 'p';
      // Outside play mode 1 the cell becomes 'p' instead of '.', and the flyer in column 56 is
      // left out.
      if (!(x == 56 && !harder)) add(FlyerEnemy);
      break;
    case 'H':
      cell = 'o';
      if (harder || (hub && yellow) || (theme == YellowRoute && (x <= 44 || (x >= 54 && x <= 59)))) add(MagnetEnemy);
      break;
    case 'I':
      cell = 'o';
      if (!((x == 41 || x == 64) && !harder)) {
        BoardObject o = MakeObject(BouncerEnemy, x, y);
        o.direction = DirUp;
        AppendObject(&objectList, o);
      }
      break;
    case 'L': {
      cell = '.';
      BoardObject o = MakeObject(LaserColumn, x, y);
      o.phase = y;
      AppendObject(&objectList, o);
      break;
    }
    case 'S':
      cell = 'o';
      if (harder || (hub && blue) || (theme == BlueRoute && x <= 44)) {
        BoardObject o = MakeObject(StandEnemy, x, y);
        o.letter = 's';
        AppendObject(&objectList, o);
      }
      break;
    case 'T': {
      cell = 's';
      BoardObject o = MakeObject(TriggerSwitch, x, y);
      // Other columns keep the first switch's cells.
      o.which = x == 60 ? 1 : x == 65 ? 2 : 0;
      AppendObject(&objectList, o);
      break;
    }
    case 'W':
      cell = 'o';
      if (!hub || green) {
        BoardObject o = MakeObject(StandEnemy, x, y);
        o.letter = 'w';
        AppendObject(&objectList, o);
      }
      break;
    case 'w': {
      BoardObject o = MakeObject(ExitGate, x, y);
      o.code = ExitCodeAt(x, y);
      AppendObject(&objectList, o);
      break;
    }
    case 's':
      cell = 'o';
      // A second 's' still becomes 'o' but does not move the start.
      if (result->startX < 0) {
        result->startX = x;
        result->startY = y;
      }
      break;
    case '/':
      if (hub && !blue) cell = 'o';
      break;
    case '<':
    case '>':
    case '^':
    case 'v':
      // Direction cells become plain floor in the hub until red is visited, and in the red route
      // from column 66 on outside play mode 1.
      if ((hub && !red) || (theme == RedRoute && !harder && x >= 66)) cell = 'o';
      break;
    case 'b':
      // Each route's lowercase letter turns into its capital until that route is visited.
      if (!blue) cell = 'B';
      break;
    case 'g':
      if (!green) cell = 'G';
      break;
    case 'r':
      if (!red) cell = 'R';
      break;
    case 'y':
      if (!yellow) cell = 'Y';
      break;
    case '#':
      // Cleared to '.' in play mode 1 or in a hub with any route visited; the trial's column 13
      // keeps the cell and adds a star switch.
      if (harder || (hub && (red || green || blue || yellow)))
        cell = '.';
      else if (theme == TrialStage && x == 13)
        add(StarSwitch);
      break;
    default:
      break;
  }
}
}  // namespace

void StageScan(int* startX, int* startY) {
  ScanResult result;
  if (board.cells)
    for (int y = 0; y < board.height; ++y)
      for (int x = 0; x < board.width; ++x) {
        const char c = board.cells[y * board.width + x];
        // Letters outside '#'..'y' in character order are never passed on and keep their cell;
        // objects are appended in scan order.
        if (c >= '#' && c <= 'y') ScanCell(x, y, &result);
      }
  // A stage without a start cell starts at the left edge, mid-board.
  *startX = result.startX < 0 ? 0 : result.startX;
  *startY = result.startX < 0 ? 3 : result.startY;
}

// Resets the whole stage record to its defaults, keeping only playerDead, then places the runner.
void SetUpBoard(int startX, int startY) {
  StageState& s = stageState;
  // A runner lost on the frame it took an exit stays lost: the run's death
  // countdown goes on over the load and ends the game.
  const uint8_t playerDead = s.playerDead;
  s = StageState();
  s.playerDead = playerDead;
  s.playerX = startX;
  s.playerY = startY;
  if (board.theme == RivalStage) {
    s.companionX = 10;
    s.companionY = 3;
    s.companionDir = DirLeft;
    s.companionActive = 1;
    s.scrollDivisor = 4096;
    // Three random draws, for columns 4, 6 and 8, each put an 'x' in row (next >> 8) mod height;
    // the draw comes before the bounds check, so a narrow or empty board still advances the random
    // sequence by three.
    for (int column = 4; column <= 8; column += 2) {
      const uint32_t next = NextGameRandom();
      if (column >= board.width || board.height <= 0) continue;
      SetCell(board, column, static_cast<int>((next >> 8) % static_cast<uint32_t>(board.height)), 'x');
    }
  }
}
