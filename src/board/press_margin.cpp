// How much time a clear's presses leave the player: each press is moved
// earlier, frame by frame, for as long as the stage still comes to the same
// clear.
#include <cstdint>
#include <vector>

#include "board/board.h"
#include "board/solver.h"
#include "board/solver_state.h"

namespace {
struct Outcome {
  char exitCode = 0;
  bool dead = false;
  uint32_t score = 0, frames = 0;
  bool operator==(const Outcome& o) const {
    return exitCode == o.exitCode && dead == o.dead && score == o.score && frames == o.frames;
  }
};

// Plays on from the board as it stands, frame `from` next, with `press`
// standing in for the press at `moved` (-1: none moved), until the stage
// ends or `until` frames have run.
Outcome PlayOn(const SolveGoal& goal, const std::vector<SolverPress>& presses, uint32_t from, uint32_t until,
               size_t moved = SIZE_MAX, uint32_t movedTo = 0) {
  size_t next = 0;
  Outcome o;
  for (uint32_t frame = from; frame < until; ++frame) {
    while (next < presses.size() && presses[next].frame < frame) ++next;
    int button = -1;
    if (moved != SIZE_MAX && frame == movedTo) button = presses[moved].button;
    if (next < presses.size() && presses[next].frame == frame && next != moved) button = presses[next].button;
    BoardFrameWithButton(button);
    if (WayEnded(goal)) {
      o = {stageState.exitCode, !ClearsExit(goal), GetCurrentScore(), frame + 1};
      break;
    }
  }
  return o;
}
}  // namespace

uint32_t TightestPressMargin(const SolveResult& clear, const SolveGoal& goal) {
  const std::vector<SolverPress>& presses = clear.presses;
  if (!clear.cleared || presses.empty()) return 0;
  StageSnapshot loaded;
  SaveStageState(&loaded);
  const uint32_t end = clear.frames + 1;

  // The clear as found: the state where each press's window opens (the frame
  // after the press before it) and a hash of the state after the press.
  const size_t n = presses.size();
  std::vector<StageSnapshot> opens(n);
  std::vector<uint32_t> openFrame(n);
  std::vector<uint64_t> after(n);
  for (size_t i = 0; i < n; ++i) openFrame[i] = i == 0 ? 0 : presses[i - 1].frame + 1;
  size_t at = 0;
  for (uint32_t frame = 0; frame < end && at < n; ++frame) {
    if (frame == openFrame[at]) SaveStageState(&opens[at]);
    BoardFrameWithButton(frame == presses[at].frame ? presses[at].button : -1);
    if (frame == presses[at].frame) after[at++] = HashStageState();
  }
  RestoreStageState(loaded);
  const Outcome found = PlayOn(goal, presses, 0, end);

  uint32_t tightest = UINT32_MAX;
  for (size_t i = 0; i < n; ++i) {
    uint32_t margin = 1;
    for (uint32_t to = presses[i].frame; to-- > openFrame[i];) {
      RestoreStageState(opens[i]);
      const Outcome early = PlayOn(goal, presses, openFrame[i], presses[i].frame + 1, i, to);
      // The same state after the press's own frame has the same future.
      bool same;
      if (early.frames != 0)
        same = early == found;  // the stage ended on the press's own step
      else
        same = HashStageState() == after[i] || PlayOn(goal, presses, presses[i].frame + 1, end) == found;
      if (!same) break;
      ++margin;
    }
    if (margin < tightest) tightest = margin;
  }
  RestoreStageState(loaded);
  return tightest;
}
