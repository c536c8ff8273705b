// The solver's own tools, shared by its two searches: stepping the board with
// one press, the key of a state at a step start, the sets that merge states,
// and the relaxed world in which a stage's future can only be better.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/board.h"
#include "board/solver.h"

// The button of each direction, and the order in which the choices at a step
// start are tried (right first: most stages are cleared by running right).
extern const int SolverButtonOfDir[4];
extern const int SolverOrder[4];

// One rules step with one direction pressed on it (-1: none), the other
// buttons up; nothing is drawn.
void BoardFrameWith(int dir);
// The same with one button (-1: none).
void BoardFrameWithButton(int button);

// Whether the player cannot stand on or cross a cell holding `c` now: a
// hole, a crumbling cell (gone before anyone can reach it) or a barrier.
bool BlocksPlayer(char c);

// The first column whose cells and objects can still change the stage's
// future (INT_MIN: every column can).
int RelevantFromColumn();
// The key of the state at a step start: what decides whether and where the
// stage can still be cleared, from column `from` on: the fields StageFields
// marks for the key (stage_record.h; it says why wantedDir, the run's flags
// and the score are left out), of the objects that still act there, and the
// items only when `itemsMatter` (they only score).
uint64_t StateKey(int from, bool itemsMatter);
// The most items the stage can still give from column `from` on: those lying
// there and the one each star switch can bring.
uint32_t ItemsInReach(int from);

// What killed the player, read from the board right after the death.
const char* DeathCause();

// Writes a clear reached now, on board frame `frames` with `items` taken,
// into `r`, without its presses; AddPress adds them, each the press `dir`
// that chose the step starting on frame (step + 1) * period.
void RecordClear(SolveResult* r, uint32_t items, uint32_t frames, int period);
void AddPress(SolveResult* r, size_t step, int period, int32_t dir);

// Counts one simulated step start against solverMaxStates; true once the
// budget is spent (and from then on, until the next solve starts it again).
bool SpendSolverState();
bool SolverBudgetSpent();
void StartSolverBudget();

// Whether the runner stands past the last column the picture shows.
bool PastPicture();
// Whether the way being played has ended for `goal`: an exit, a lost
// runner, or (when the goal keeps the runner in the picture) a runner past it.
bool WayEnded(const SolveGoal& goal);
// Whether the way has ended in a clear for `goal`: an exit taken by a runner
// that lives (and stands in the picture when the goal asks for it). Items are
// weighed by the caller.
bool ClearsExit(const SolveGoal& goal);

// Values by state key, open addressing; key 0 marks a free slot (a key of 0
// is stored as 1).
template <typename Value>
struct StateTable {
  struct Slot {
    uint64_t key = 0;
    Value value{};
  };
  std::vector<Slot> slots = std::vector<Slot>(1u << 16);
  size_t count = 0;

  // The value kept for `key`, or null.
  Value* Find(uint64_t key) {
    Slot& slot = SlotOf(slots, Stored(key));
    return slot.key ? &slot.value : nullptr;
  }
  // The value kept for `key`, made anew when there was none (*made says so).
  Value& Get(uint64_t key, bool* made) {
    key = Stored(key);
    if (2 * (count + 1) > slots.size()) Grow();
    Slot& slot = SlotOf(slots, key);
    *made = slot.key == 0;
    if (*made) {
      slot = {key, Value{}};
      ++count;
    }
    return slot.value;
  }

 private:
  static uint64_t Stored(uint64_t key) { return key ? key : 1; }
  static Slot& SlotOf(std::vector<Slot>& in, uint64_t key) {
    const size_t mask = in.size() - 1;
    for (size_t i = key & mask;; i = (i + 1) & mask)
      if (in[i].key == key || in[i].key == 0) return in[i];
  }
  void Grow() {
    std::vector<Slot> old(slots.size() * 2);
    old.swap(slots);
    for (const Slot& slot : old)
      if (slot.key) SlotOf(slots, slot.key) = slot;
  }
};

// The best arrival seen at each state key when items count: the most items
// taken and, apart from that, the fewest steps.
struct BestMap {
  struct Arrival {
    uint32_t items = 0, steps = 0;
  };
  StateTable<Arrival> arrivals;
  // True when an arrival with `items` after `steps` may still do better than
  // every earlier arrival at `key`: it has more items or got there sooner.
  // The kept entry is replaced only by an arrival at least as good in both.
  bool Improves(uint64_t key, uint32_t items, uint32_t steps);
};

// The relaxed world. There the player's trail never crumbles (the cell the
// player leaves is put back, except a star cell, which the star switch
// counts), and the walkers, bouncers and flyers are gone. Every way through
// the real stage goes the same way there, with the same items on the same
// frames: the player never steps back onto its own trail, nothing but those
// three enemies and the star switch reads the trail, and those enemies can do
// nothing but kill the player. So the best the relaxed world allows bounds
// the best the real one allows. Once the stars can no longer all be crossed,
// the star switch is gone from it too and the stars are floor. Not with the
// companion, which reads the trail and digs its own.
bool RelaxedWorldBoundsStage();
// Turns the board as it stands into the relaxed world's.
void EnterRelaxedWorld();
// The step-start rule of the relaxed world: the cell (x, y) the player left
// on this frame, which held `left`, is put back.
void PutBackTrailCell(int x, int y, char left);

// The most-items search (see SolveLoadedStage) of the stage loaded as
// `loaded`.
SolveResult SolveMostItems(const StageSnapshot& loaded, const SolveGoal& goal);
