// The board: cells with their outside rule, the object list, the particle
// bursts, and the stage scan that turns a stage's letters into objects.
#include "board/board.h"

#include <algorithm>
#include <cstring>

#include "board/behaviours.h"
#include "media/media.h"
#include "shell/events.h"

BoardSounds boardSounds;
bool boardDrawing = true;

char GetCell(const Board& b, int x, int y) {
  if (!b.cells || b.width <= 0 || b.height <= 0) return b.outsideCell ? b.outsideCell : '.';
  if (!InsideBoard(b, x, y)) {
    if (b.outsideCell) return b.outsideCell;
    x = x < 0 ? 0 : (x >= b.width ? b.width - 1 : x);
    y = y < 0 ? 0 : (y >= b.height ? b.height - 1 : y);
  }
  return b.cells[y * b.width + x];
}

void SetCell(Board& b, int x, int y, char c) {
  if (b.cells && InsideBoard(b, x, y)) b.cells[y * b.width + x] = c;
}

int StepPeriod() { return stageRun.playMode == 2 ? 10 : 20; }

int LastPictureColumn() { return stageState.viewLeft + (board.theme == RivalStage ? ViewColumns - 1 : 10); }

void PlayBoardSound(int handle) { StartSound(handle, PlayBackground, PlayFromStart); }

void AppendObject(RecordList* list, const BoardObject& object) { RecordListAppend(list, &object, sizeof object); }

void RunObjectList(RecordList* list) {
  list->forward = true;
  RecordListRewind(list);
  while (list->cursor) {
    auto* object = static_cast<BoardObject*>(list->cursor->data);
    if (object->behaviour(*object))
      RecordListRemoveAtCursor(list);
    else
      RecordListAdvance(list);
  }
}

// ---- bursts and death ----

namespace {
void AppendParticle(int x, int y, int variant, int angle, float reach) {
  BoardObject p;
  p.behaviour = Particle;
  p.x = x;
  p.y = y;
  p.variant = variant;
  p.angle = angle;
  p.reach = reach;
  AppendObject(&objectList, p);
}
}  // namespace

void BurstEnemy(int x, int y) {
  for (int i = 0; i < 6; ++i) {
    const int angle = GetRandom(359);
    AppendParticle(x, y, 2, angle, static_cast<float>(GetRandom(140) + 10));
  }
  for (int i = 0; i < 3; ++i) {
    const int angle = GetRandom(359);
    AppendParticle(x, y, 3, angle, static_cast<float>(GetRandom(115) + 10));
  }
}

void BurstPlayer() {
  StageState& s = stageState;
  if (s.playerDead) return;
  // A runner lost off an edge bursts at that edge of the picture, where the
  // player sees it.
  const int x = std::max(s.viewLeft, std::min(s.playerX, LastPictureColumn()));
  const int y = std::max(0, std::min(s.playerY, 6));
  for (int i = 0; i < 18; ++i) {
    const int angle = GetRandom(359);
    AppendParticle(x, y, 0, angle, static_cast<float>(GetRandom(290) + 10));
  }
  for (int i = 0; i < 9; ++i) {
    const int angle = GetRandom(359);
    AppendParticle(x, y, 1, angle, static_cast<float>(GetRandom(240) + 10));
  }
  s.playerDead = 1;
  EmitEvent(GameEvent::Death);
}

void BurstItem(int x, int y) {
  for (int i = 0; i < 8; ++i) AppendParticle(x, y, 4, 45 * i, 100.0f);
}

void KillPlayer() {
  if (stageState.playerDead) return;
  BurstPlayer();
  PlayBoardSound(boardSounds.sePlayerDied);
}

int HubItemSlot(int x, int y) {
  if (x == 9) return 0;
  static const int HubSlots[][3] = {{12, 3, 1}, {15, 1, 2}, {19, 2, 3}, {19, 6, 4}, {20, 4, 5},
                                    {23, 0, 6}, {26, 0, 7}, {29, 0, 8}, {13, 3, 9}};
  for (const auto& slot : HubSlots)
    if (slot[0] == x && slot[1] == y) return slot[2];
  return 0;
}

// ---- the stage scan ----

namespace {
BoardObject MakeObject(Behaviour behaviour, int x, int y) {
  BoardObject o;
  o.behaviour = behaviour;
  o.x = x;
  o.y = y;
  return o;
}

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
  char& cell = board.cells[y * board.width + x];
  const char c = cell;
  auto add = [&](Behaviour behaviour) {
    BoardObject o = MakeObject(behaviour, x, y);
    AppendObject(&objectList, o);
  };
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
      if ((hub && !red) || (theme == RedRoute && !harder && x >= 66)) cell = 'o';
      break;
    case 'b':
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
        if (c >= '#' && c <= 'y') ScanCell(x, y, &result);
      }
  // A stage without a start cell starts at the left edge, mid-board.
  *startX = result.startX < 0 ? 0 : result.startX;
  *startY = result.startX < 0 ? 3 : result.startY;
}

void SetUpBoard(int startX, int startY) {
  StageState& s = stageState;
  const int32_t layerFrame = s.layerFrame;
  // A runner lost on the frame it took an exit stays lost: the run's death
  // countdown goes on over the load and ends the game.
  const uint8_t playerDead = s.playerDead;
  s = StageState();
  s.layerFrame = layerFrame;
  s.playerDead = playerDead;
  s.playerX = startX;
  s.playerY = startY;
  s.playerDrawX = static_cast<float>(startX);
  s.playerDrawY = static_cast<float>(startY);
  if (board.theme == RivalStage) {
    s.companionX = 10;
    s.companionY = 3;
    s.companionDir = DirLeft;
    s.companionActive = 1;
    s.scrollDivisor = 4096;
    for (int column = 4; column <= 8; column += 2) {
      const uint32_t next = NextGameRandom();
      if (column >= board.width || board.height <= 0) continue;
      SetCell(board, column, static_cast<int>((next >> 8) % static_cast<uint32_t>(board.height)), 'x');
    }
  }
}
