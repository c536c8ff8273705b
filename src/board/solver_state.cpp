// The solver's shared tools: state keys, the sets that merge states, the
// relaxed world, and the budget of states a solve may spend.
#include "board/solver_state.h"

#include <climits>
#include <cstring>

#include "board/behaviours.h"
#include "shell/input.h"

const int SolverButtonOfDir[4] = {ButtonLeft, ButtonUp, ButtonRight, ButtonDown};
const int SolverOrder[4] = {DirRight, DirUp, DirDown, DirLeft};

uint64_t solverMaxStates = 0;

namespace {
struct SolverBudget {
  uint64_t spent = 0;
  bool exhausted = false;
} solverBudget;
}  // namespace

void StartSolverBudget() { solverBudget = SolverBudget(); }

bool SpendSolverState() {
  if (solverMaxStates != 0 && ++solverBudget.spent > solverMaxStates) solverBudget.exhausted = true;
  return solverBudget.exhausted;
}

bool SolverBudgetSpent() { return solverBudget.exhausted; }

bool BestMap::Improves(uint64_t key, uint32_t items, uint32_t steps) {
  bool made;
  Arrival& kept = arrivals.Get(key, &made);
  if (made) {
    kept = {items, steps};
    return true;
  }
  if (items <= kept.items && steps >= kept.steps) return false;
  if (items >= kept.items && steps <= kept.steps) kept = {items, steps};
  return true;
}

namespace {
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

bool TurnsWalkerBack(char c) { return TraitsOf(c).arrow >= 0 && TraitsOf(c).arrow != DirLeft; }

bool IsEnemy(Behaviour b) {
  const ObjectKind* kind = KindOf(b);
  return kind && kind->enemy;
}

bool KillsOnly(Behaviour b) {
  const ObjectKind* kind = KindOf(b);
  return kind && kind->killsOnly;
}

bool TouchOnly(Behaviour b) {
  const ObjectKind* kind = KindOf(b);
  return kind && kind->touchOnly;
}

// Whether an object can still change the stage's future. Those that act only
// when the player stands on them can no longer once the view has left them
// behind. A speed panel that would set the divisor already set cannot either,
// as long as every panel that would change it lies twelve columns or more to
// its right: once the player stands on one of those, the view has left it.
bool StillActs(const BoardObject& o) {
  const StageState& s = stageState;
  const Behaviour b = o.behaviour;
  if (o.x < s.viewLeft && TouchOnly(b)) return false;
  if (b != SpeedPanel || o.divisor != s.scrollDivisor) return true;
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const auto& q = *static_cast<const BoardObject*>(node->data);
    if (q.behaviour == SpeedPanel && q.divisor != s.scrollDivisor && q.x >= s.viewLeft && q.x < o.x + 12) return true;
  }
  return false;
}
}  // namespace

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

namespace {
// The key's fields of each part (StageFields), gathered once.
struct KeyFields {
  std::vector<const StageField*> of[PartScore + 1];
  KeyFields() {
    for (int i = 0; i < StageFieldCount; ++i)
      if (StageFields[i].inKey) of[StageFields[i].part].push_back(&StageFields[i]);
  }
};

void MixPart(Mixer* m, StagePart part, const BoardObject* object = nullptr) {
  static const KeyFields fields;
  for (const StageField* f : fields.of[part])
    m->Bytes(reinterpret_cast<const char*>(StageFieldBytes(*f, object)), f->size);
}
}  // namespace

uint64_t StateKey(int from, bool itemsMatter) {
  Mixer m;
  MixPart(&m, PartBoard);
  if (board.cells) {
    const int first = from < 0 ? 0 : from;
    if (first < board.width)
      for (int y = 0; y < board.height; ++y)
        m.Bytes(board.cells + y * board.width + first, static_cast<size_t>(board.width - first));
  }
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const auto& o = *static_cast<const BoardObject*>(node->data);
    if (o.x < from || !StillActs(o)) continue;
    // An item only scores, except the hub's last one, which ends the stage.
    if (!itemsMatter && o.behaviour == Item && !(board.theme == Hub && o.x == 13 && o.y == 3)) continue;
    MixPart(&m, PartObject, &o);
  }
  m.Add(0xFFFFFFFFFFFFull);
  MixPart(&m, PartStage);
  MixPart(&m, PartRun);
  return m.h;
}

uint32_t ItemsInReach(int from) {
  uint32_t n = 0;
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const auto& o = *static_cast<const BoardObject*>(node->data);
    if ((o.behaviour == Item && o.x >= from) || o.behaviour == StarSwitch) ++n;
  }
  return n;
}

void BoardFrameWith(int dir) { BoardFrameWithButton(dir >= 0 ? SolverButtonOfDir[dir] : -1); }

void BoardFrameWithButton(int button) {
  InputRecord input;
  if (button >= 0) {
    input.mask = 1u << button;
    input.buttonCounter[button] = 1;
  }
  StepStage(input);
}

const char* DeathCause() {
  const StageState& s = stageState;
  const CellTraits& cell = TraitsOf(GetCell(board, s.playerX, s.playerY));
  if (cell.kills) return cell.cause;
  if (s.playerX < s.viewLeft || s.playerX >= s.viewLeft + 12) return "view";
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const auto& o = *static_cast<const BoardObject*>(node->data);
    if (IsEnemy(o.behaviour) && o.x == s.playerX && o.y == s.playerY) return "enemy";
  }
  return "beam";
}

void RecordClear(SolveResult* r, uint32_t items, uint32_t frames, int period) {
  r->cleared = true;
  r->exitCode = stageState.exitCode;
  r->items = items;
  r->frames = frames;
  r->steps = frames / static_cast<uint32_t>(period);
  r->hubTaken = 0;
  for (int i = 0; i < 10; ++i) r->hubTaken |= static_cast<uint32_t>(stageRun.hubItemTaken[i]) << i;
  r->presses.clear();
}

void AddPress(SolveResult* r, size_t step, int period, int32_t dir) {
  if (dir >= 0) r->presses.push_back({static_cast<uint32_t>((step + 1) * period - 1), SolverButtonOfDir[dir]});
}

bool PastPicture() { return stageState.playerX > LastPictureColumn(); }

bool WayEnded(const SolveGoal& goal) {
  return stageState.exitCode != 0 || stageState.playerDead || (goal.inPicture && PastPicture());
}

bool ClearsExit(const SolveGoal& goal) {
  const StageState& s = stageState;
  return s.exitCode != 0 && !s.playerDead && !(goal.inPicture && PastPicture()) &&
         (goal.exitCode == 0 || s.exitCode == goal.exitCode);
}

bool RelaxedWorldBoundsStage() { return !stageState.companionActive; }

bool BlocksPlayer(char c) { return TraitsOf(c).blocks; }

namespace {

// Whether the player can still cross every star cell: each needs a way in
// and a way out that are not holes (the one it stands on, a way out), and
// must not lie behind the view. A laser column may open its cells, so with
// one nothing is ruled out.
bool StarsMayAllBeCrossed() {
  const StageState& s = stageState;
  for (RecordNode* node = objectList.head; node; node = node->next)
    if (static_cast<const BoardObject*>(node->data)->behaviour == LaserColumn) return true;
  for (int y = 0; y < board.height; ++y)
    for (int x = 0; x < board.width; ++x) {
      if (GetCell(board, x, y) != '*') continue;
      if (x < s.viewLeft) return false;
      int open = 0;
      for (int d = 0; d < 4; ++d) {
        const int nx = x + DirDx[d], ny = y + DirDy[d];
        if (InsideBoard(board, nx, ny) && nx >= s.viewLeft && !BlocksPlayer(GetCell(board, nx, ny))) ++open;
      }
      const bool standing = x == s.playerX && y == s.playerY;
      if (open < (standing ? 1 : 2)) return false;
    }
  return true;
}
}  // namespace

void EnterRelaxedWorld() {
  bool starSwitch = false;
  objectList.forward = true;
  RecordListRewind(&objectList);
  while (objectList.cursor) {
    const Behaviour b = static_cast<const BoardObject*>(objectList.cursor->data)->behaviour;
    starSwitch = starSwitch || b == StarSwitch;
    if (KillsOnly(b))
      RecordListRemoveAtCursor(&objectList);
    else
      RecordListAdvance(&objectList);
  }
  if (starSwitch && StarsMayAllBeCrossed()) return;
  // No star switch can give its item any more: stars are floor like any other.
  RecordListRewind(&objectList);
  while (objectList.cursor) {
    if (static_cast<const BoardObject*>(objectList.cursor->data)->behaviour == StarSwitch)
      RecordListRemoveAtCursor(&objectList);
    else
      RecordListAdvance(&objectList);
  }
  const int total = board.width * board.height;
  for (int i = 0; i < total; ++i)
    if (board.cells[i] == '*') board.cells[i] = 'o';
}

void PutBackTrailCell(int x, int y, char left) {
  if (left != '*' && InsideBoard(board, x, y) && GetCell(board, x, y) == '%') SetCell(board, x, y, left);
}
