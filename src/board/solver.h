// The stage solver: an exhaustive search of the player's choices on the real
// board, from a freshly loaded stage to a clear or to the proof that there is
// none.
#pragma once

#include <cstdint>
#include <vector>

// One press of a direction button: held on the frame step whose frame counter
// reads `frame` (counted from the stage's first frame) and released on the next.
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
  uint64_t statesExplored = 0;  // step starts simulated
  uint32_t hubTaken = 0;        // on a clear: the hub item slots taken by then, bit per slot
  bool gaveUp = false;          // the budget ran out before the answer: neither a clear nor none
};

// The budget of one SolveLoadedStage call: the step starts (relaxed ones
// included) its searches may simulate in all, 0 for no limit. When it is
// spent the searches stop and the result has `gaveUp` set.
extern uint64_t solverMaxStates;

// What counts as a clear: with `exitCode` nonzero only an exit with that code,
// and only with at least `minItems` items taken in the stage. A clear that
// misses the goal is searched past like a dead end.
struct SolveGoal {
  uint32_t minItems = 0;
  char exitCode = 0;
};

// Searches the stage loaded just now (LoadStage done, no frame run yet). With
// `mostItems` the clear with the most items (ties: the fewest frames) is
// found by branch and bound; otherwise the first clear found ends the search.
// Switches board drawing off and restores the stage as loaded before it
// returns.
SolveResult SolveLoadedStage(bool mostItems, const SolveGoal& goal = SolveGoal());

// The fewest frames, over the presses of the clear `clear` found on the stage
// loaded just now, on which that press can be made and the stage still comes
// to the same clear (exit, items and frame): each press can move earlier, as
// far as the frame after the press before it. 0 without presses. Restores
// the stage as loaded.
uint32_t TightestPressMargin(const SolveResult& clear);
