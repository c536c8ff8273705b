// The stage solver. A depth-first search over step starts on the real board,
// with copies of the whole stage state to branch and a set of state keys to
// merge states that have one future.
//
// Why four choices per step are all there are: the player reaches the board
// only through the direction presses that PlayerStep reads into wantedDir, and
// wantedDir is read only at a step start, where it becomes the next move. So
// between two step starts only the last press counts, and what it leaves is
// one of the four directions (no press leaves the one already wanted). Each
// choice is made by a one-frame press on the step start's own frame (the
// buttons are read before the move there); a release frame always follows,
// so a button pressed at consecutive steps counts each time. Nothing but the
// step start frames can end a stage: exits, items and deaths all happen at a
// step start.
#include "board/solver.h"

#include <climits>
#include <cstring>

#include "board/behaviours.h"
#include "save/save.h"
#include "shell/input.h"
#include "stage/run.h"

namespace {
const int kButtonOfDir[4] = {ButtonLeft, ButtonUp, ButtonRight, ButtonDown};
// Right first: most stages are cleared by running right.
const int kOrder[4] = {DirRight, DirUp, DirDown, DirLeft};

// Keys seen, open addressing; 0 marks a free slot (a key of 0 is stored as 1).
struct KeySet {
  std::vector<uint64_t> slots = std::vector<uint64_t>(1u << 16, 0);
  size_t count = 0;
  bool Insert(uint64_t key) {
    if (key == 0) key = 1;
    if (2 * (count + 1) > slots.size()) Grow();
    const size_t mask = slots.size() - 1;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
      if (slots[i] == key) return false;
      if (slots[i] == 0) {
        slots[i] = key;
        ++count;
        return true;
      }
    }
  }
  void Grow() {
    std::vector<uint64_t> old(slots.size() * 2, 0);
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (uint64_t key : old)
      if (key)
        for (size_t i = key & mask;; i = (i + 1) & mask)
          if (slots[i] == 0) {
            slots[i] = key;
            break;
          }
  }
};

struct Mixer {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  void Add(uint64_t v) {
    h = (h ^ v) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  void Bytes(const char* p, size_t n) {
    while (n >= 8) {
      uint64_t v;
      memcpy(&v, p, 8);
      Add(v);
      p += 8;
      n -= 8;
    }
    uint64_t tail = n;
    for (size_t i = 0; i < n; ++i) tail = tail << 8 | static_cast<uint8_t>(p[i]);
    Add(tail);
  }
};

bool TurnsWalkerBack(char c) { return c == '>' || c == '^' || c == 'v'; }

// Everything left of column viewLeft - 1 is out of every runner's reach: an
// alive player stands at viewLeft or right of it, and even a step left out of
// the view lands on viewLeft - 1 at most. What lies there matters only to
// objects that read other cells or come back: the star switch reads every
// cell, and a walker comes back if it is not walking left toward the edge
// or may meet an arrow on the way. Without those, the cells and objects there
// cannot change the stage's future and are left out of the key.
int RelevantFromColumn() {
  const StageState& s = stageState;
  const int from = s.viewLeft - 1;
  bool arrowsMayAppear = false;
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const auto& o = *static_cast<const BoardObject*>(node->data);
    if (o.behaviour == StarSwitch) return INT_MIN;
    if (o.behaviour == TriggerSwitch && o.which == 0) arrowsMayAppear = true;
  }
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const auto& o = *static_cast<const BoardObject*>(node->data);
    if (o.behaviour != WalkerEnemy || o.x >= from) continue;
    if (o.direction != DirLeft || arrowsMayAppear) return INT_MIN;
    for (int x = 0; x < o.x && x < board.width; ++x)
      if (TurnsWalkerBack(GetCell(board, x, o.y))) return INT_MIN;
  }
  return from;
}

// The key of the state at a step start: what decides whether and where the
// stage can still be cleared. wantedDir is left out (the next press sets it,
// or leaves it as the choice of that direction), so are the particles, the
// camera and the layers, and the items unless `itemsMatter` (they only score).
// With `mostItems` the score and the step count are part of it too.
uint64_t StateKey(bool mostItems, bool itemsMatter, uint32_t steps) {
  const StageState& s = stageState;
  const int from = RelevantFromColumn();
  Mixer m;
  m.Add(static_cast<uint64_t>(board.width) << 32 | static_cast<uint32_t>(board.theme));
  if (board.cells) {
    const int first = from < 0 ? 0 : from;
    if (first < board.width)
      for (int y = 0; y < board.height; ++y)
        m.Bytes(board.cells + y * board.width + first, static_cast<size_t>(board.width - first));
  }
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const auto& o = *static_cast<const BoardObject*>(node->data);
    if (o.behaviour == Particle || o.x < from) continue;
    // An item only scores, except the hub's last one, which ends the stage.
    if (!itemsMatter && o.behaviour == Item && !(board.theme == Hub && o.x == 13 && o.y == 3)) continue;
    m.Add(reinterpret_cast<uintptr_t>(o.behaviour));
    m.Add(static_cast<uint64_t>(static_cast<uint32_t>(o.x)) << 32 | static_cast<uint32_t>(o.y));
    m.Add(static_cast<uint64_t>(static_cast<uint32_t>(o.direction)) << 32 | static_cast<uint32_t>(o.frameCount));
    m.Add(static_cast<uint64_t>(static_cast<uint32_t>(o.phase)) << 32 | static_cast<uint32_t>(o.which));
    m.Add(static_cast<uint64_t>(static_cast<uint32_t>(o.divisor)) << 16 | static_cast<uint8_t>(o.code) << 8 |
          o.started);
  }
  m.Add(0xFFFFFFFFFFFFull);
  m.Add(static_cast<uint64_t>(static_cast<uint32_t>(s.stepTick)) << 32 | static_cast<uint32_t>(s.viewLeft));
  m.Add(static_cast<uint64_t>(static_cast<uint32_t>(s.scrollCount)) << 32 | static_cast<uint32_t>(s.scrollDivisor));
  m.Add(static_cast<uint64_t>(static_cast<uint32_t>(s.playerX)) << 32 | static_cast<uint32_t>(s.playerY));
  m.Add(static_cast<uint64_t>(static_cast<uint32_t>(s.playerDir)) << 16 | s.playerDead << 8 |
        static_cast<uint8_t>(s.exitCode));
  m.Add(static_cast<uint64_t>(static_cast<uint32_t>(s.companionX)) << 32 | static_cast<uint32_t>(s.companionY));
  m.Add(static_cast<uint64_t>(static_cast<uint32_t>(s.companionDir)) << 8 | s.companionActive);
  m.Add(static_cast<uint64_t>(runState.gameRandomState) << 32 | static_cast<uint32_t>(runState.playMode));
  if (mostItems) {
    m.Add(static_cast<uint64_t>(GetCurrentScore()) << 32 | steps);
    uint64_t taken = 0;
    for (int i = 0; i < 10; ++i) taken |= static_cast<uint64_t>(runState.hubItemTaken[i]) << i;
    m.Add(taken);
  }
  return m.h;
}

// One board frame with one direction pressed on it (-1: none), the buttons
// as the frame step leaves them.
void BoardFrameWith(int dir) {
  memset(inputState.buttonCounter, 0, sizeof inputState.buttonCounter);
  if (dir >= 0) inputState.buttonCounter[kButtonOfDir[dir]] = 1;
  BoardFrame();
}

bool IsEnemy(Behaviour b) {
  return b == StandEnemy || b == BlockedStandEnemy || b == GunnerEnemy || b == WalkerEnemy || b == BouncerEnemy ||
         b == FlyerEnemy;
}

// What killed the player, read from the board right after the death.
const char* DeathCause() {
  const StageState& s = stageState;
  const char c = GetCell(board, s.playerX, s.playerY);
  if (c == '.' || c == 'x') return "hole";
  if (c == 'B' || c == 'G' || c == 'R' || c == 'Y') return "barrier";
  if (s.playerX < s.viewLeft || s.playerX >= s.viewLeft + 12) return "view";
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const auto& o = *static_cast<const BoardObject*>(node->data);
    if (IsEnemy(o.behaviour) && o.x == s.playerX && o.y == s.playerY) return "enemy";
  }
  return "beam";
}

// A state just before a step start's frame, and the choices tried from it.
struct Node {
  StageSnapshot ready;
  int next = 0;
  int32_t press = -1;  // the direction pressed at the step start that led here
};

struct Search {
  bool mostItems = false;
  SolveGoal goal;
  // The relaxed board: each cell the player leaves is put back as it was
  // instead of crumbling. See SolveLoadedStage.
  bool relaxed = false;
  int period = 20;
  uint32_t startScore = 0;
  std::vector<Node> stack;  // nodes are reused, so snapshots keep their buffers
  size_t depth = 0;         // nodes in use
  KeySet seen;
  SolveResult result;

  // The stage ended on board frame `frame`; true when the search is over.
  bool Ended(uint32_t frame, int32_t lastPress) {
    const StageState& s = stageState;
    if (s.exitCode != 0) {
      const uint32_t items = GetCurrentScore() - startScore;
      if ((goal.exitCode != 0 && s.exitCode != goal.exitCode) || items < goal.minItems) return false;
      SolveResult& r = result;
      if (r.cleared && (items < r.items || (items == r.items && frame >= r.frames))) return !mostItems;
      r.cleared = true;
      r.exitCode = s.exitCode;
      r.items = items;
      r.frames = frame;
      r.steps = frame / static_cast<uint32_t>(period);
      r.hubTaken = 0;
      for (int i = 0; i < 10; ++i) r.hubTaken |= static_cast<uint32_t>(runState.hubItemTaken[i]) << i;
      r.presses.clear();
      for (size_t i = 1; i < depth; ++i)
        if (stack[i].press >= 0)
          r.presses.push_back({static_cast<uint32_t>(i * period - 1), kButtonOfDir[stack[i].press]});
      if (lastPress >= 0)
        r.presses.push_back({static_cast<uint32_t>(depth * period - 1), kButtonOfDir[lastPress]});
      return !mostItems;
    }
    SolveResult& r = result;
    if (!r.cleared && (s.playerX > r.furthestColumn || (s.playerX == r.furthestColumn && frame >= r.furthestFrame))) {
      r.furthestColumn = s.playerX;
      r.furthestFrame = frame;
      r.furthestCause = DeathCause();
    }
    return false;
  }

  Node& Push(int32_t press) {
    if (stack.size() <= depth) stack.emplace_back();
    Node& node = stack[depth++];
    SaveStageState(&node.ready);
    node.next = 0;
    node.press = press;
    return node;
  }

  void Run() {
    for (int i = 1; i < period; ++i) BoardFrameWith(-1);
    Push(-1);
    while (depth > 0) {
      Node& top = stack[depth - 1];
      if (top.next == 4) {
        --depth;
        continue;
      }
      const int dir = kOrder[top.next++];
      RestoreStageState(top.ready);
      const int press = dir != stageState.wantedDir ? dir : -1;
      const int leftX = stageState.playerX, leftY = stageState.playerY;
      const char leftCell = GetCell(board, leftX, leftY);
      BoardFrameWith(press);
      if (relaxed && InsideBoard(board, leftX, leftY) && GetCell(board, leftX, leftY) == '%')
        SetCell(board, leftX, leftY, leftCell);
      result.statesExplored += 1;
      const uint32_t stepFrame = static_cast<uint32_t>(depth * period);
      if (stageState.exitCode != 0 || stageState.playerDead) {
        if (Ended(stepFrame, press)) return;
        continue;
      }
      if (!seen.Insert(StateKey(mostItems, mostItems || goal.minItems > 0, static_cast<uint32_t>(depth)))) continue;
      // Between step starts nothing can end the stage; the frames run all the same.
      bool ended = false;
      for (int i = 1; i < period && !ended; ++i) {
        BoardFrameWith(-1);
        if (stageState.exitCode != 0 || stageState.playerDead) {
          ended = true;
          // Recorded as a clear or death of the step that started it.
          ++depth;
          if (stack.size() < depth) stack.emplace_back();
          stack[depth - 1].press = press;
          if (Ended(stepFrame + static_cast<uint32_t>(i), -1)) {
            --depth;
            return;
          }
          --depth;
        }
      }
      if (!ended) Push(press);
    }
  }
};
}  // namespace

namespace {
// Whether the relaxed board can stand in for the real one when a stage has no
// clear. On it the player's own trail never crumbles, and nothing else
// changes: so every choice sequence that clears the real stage clears the
// relaxed one on the same frame, as long as nothing on the board reads the
// cells the player left. The player never enters them on a way to a clear
// (it would fall); the stand family, the gunner and the magnet read only their
// own cell, which the player cannot have left alive behind it; what reads
// them is the walker, the bouncer, the companion and the star switch. Without
// those, no clear on the relaxed board proves that there is none, and the
// relaxed search is small: without the trail, a state is the player's cell
// and heading, the view and the objects.
bool RelaxedBoardBoundsStage() {
  if (stageState.companionActive) return false;
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const Behaviour b = static_cast<const BoardObject*>(node->data)->behaviour;
    if (b == WalkerEnemy || b == BouncerEnemy || b == StarSwitch) return false;
  }
  return true;
}

SolveResult RunSearch(const StageSnapshot& loaded, bool mostItems, bool relaxed, const SolveGoal& goal) {
  RestoreStageState(loaded);
  Search search;
  search.mostItems = mostItems;
  search.goal = goal;
  search.relaxed = relaxed;
  search.period = StepPeriod();
  search.startScore = GetCurrentScore();
  search.result.furthestColumn = stageState.playerX;
  search.Run();
  return search.result;
}
}  // namespace

SolveResult SolveLoadedStage(bool mostItems, const SolveGoal& goal) {
  const bool drawing = boardDrawing;
  boardDrawing = false;
  StageSnapshot loaded;
  SaveStageState(&loaded);
  SolveResult result;
  bool decided = false;
  if (RelaxedBoardBoundsStage()) {
    result = RunSearch(loaded, false, true, goal);
    decided = !result.cleared;
    result.presses.clear();
  }
  if (!decided) {
    const uint64_t relaxedStates = result.statesExplored;
    result = RunSearch(loaded, mostItems, false, goal);
    result.statesExplored += relaxedStates;
  }
  RestoreStageState(loaded);
  memset(inputState.buttonCounter, 0, sizeof inputState.buttonCounter);
  boardDrawing = drawing;
  return result;
}
