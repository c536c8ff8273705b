// The stage solver: an exhaustive search of the player's choices on the real
// board, from a freshly loaded stage to a clear or to the proof that there is
// none.
#pragma once

#include <cstdint>
#include <vector>

// One press of a direction button: held on the stage's board frame `frame`
// (0 for its first frame) and released on the next. `qmtool run` numbers that
// frame `frame` + 1, as its trace does.
struct SolverPress {
  uint32_t frame;
  int32_t button;  // ButtonId: Down, Left, Right or Up
};

struct SolveResult {
  bool cleared = false;
  char exitCode = 0;
  uint32_t steps = 0;   // step starts the player moved on
  uint32_t items = 0;   // items taken in the stage
  uint32_t frames = 0;  // board frames up to and including the clearing one
  std::vector<SolverPress> presses;
  // Without a clear: the attempt that died furthest right (ties: the latest).
  int32_t furthestColumn = 0;
  uint32_t furthestFrame = 0;
  const char* furthestCause = "none";
  uint64_t statesExplored = 0;    // step starts simulated
  uint32_t hubTaken = 0;          // on a clear: the hub item slots taken by then, bit per slot
  bool gaveUp = false;            // the budget ran out before the answer: neither a clear nor none
  bool shortestUnproven = false;  // SolveShortest: a search within fewer steps gave up
};

// The budget of one SolveLoadedStage call: the step starts (relaxed ones
// included) its searches may simulate in all, 0 for no limit. When it is
// spent the searches stop and the result has `gaveUp` set.
extern uint64_t solverMaxStates;

// What counts as a clear: an exit taken with the runner alive at the end of
// that frame; with `exitCode` nonzero only an exit with that code, and only
// with at least `minItems` items taken in the stage. With `inPicture` the
// runner must also stay in the picture: a way on which it stands past the
// last column the screen shows is a dead end. A clear that misses the goal is
// searched past like a dead end.
struct SolveGoal {
  uint32_t minItems = 0;
  char exitCode = 0;
  bool inPicture = false;
  uint32_t maxSteps = 0;  // nonzero: only clears within that many steps count
};

// Searches the stage loaded just now (LoadStage done, no frame run yet). With
// `mostItems` the clear with the most items (ties: the fewest frames) is
// found by branch and bound; otherwise the first clear found ends the search.
// Runs the rules steps alone (nothing is drawn) and restores the stage as
// loaded before it returns.
SolveResult SolveLoadedStage(bool mostItems, const SolveGoal& goal = SolveGoal());

// The clear with the fewest steps (the first found among them), by searching
// for a clear within ever fewer steps; otherwise as SolveLoadedStage. When a
// search within fewer steps gives up, the clear found so far is the answer,
// marked `shortestUnproven`.
SolveResult SolveShortest(const SolveGoal& goal = SolveGoal());

// The fewest frames, over the presses of the clear `clear` found on the stage
// loaded just now, on which that press can be made and the stage still comes
// to the same clear (exit, items and frame): each press can move earlier, as
// far as the frame after the press before it; under `goal`, the one the
// clear was found for. 0 without presses. Restores the stage as loaded.
uint32_t TightestPressMargin(const SolveResult& clear, const SolveGoal& goal = SolveGoal());
