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

#include "board/behaviours.h"
#include "board/solver_state.h"

namespace {

// A state just before a step start's frame, and the choices tried from it.
struct Node {
  StageSnapshot ready;
  int next = 0;
  int32_t press = -1;  // the direction pressed at the step start that led here
};

struct Search {
  SolveGoal goal;
  // In the relaxed world (see solver_state.h), to refute a stage.
  bool relaxed = false;
  int period = 20;
  uint32_t startScore = 0;
  std::vector<Node> stack;  // nodes are reused, so snapshots keep their buffers
  size_t depth = 0;         // nodes in use
  StateTable<bool> seen;
  BestMap best;  // instead of `seen` when items count toward the goal
  SolveResult result;

  // The stage ended on board frame `frame`; true on a clear, which ends the
  // search.
  bool Ended(uint32_t frame, int32_t lastPress) {
    const StageState& s = stageState;
    if (ClearsExit(goal)) {
      const uint32_t items = GetCurrentScore() - startScore;
      if (items < goal.minItems) return false;
      RecordClear(&result, items, frame, period);
      for (size_t i = 1; i < depth; ++i) AddPress(&result, i - 1, period, stack[i].press);
      AddPress(&result, depth - 1, period, lastPress);
      return true;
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
      const int dir = SolverOrder[top.next++];
      RestoreStageState(top.ready);
      const int press = dir != stageState.wantedDir ? dir : -1;
      const int leftX = stageState.playerX, leftY = stageState.playerY;
      const char leftCell = GetCell(board, leftX, leftY);
      BoardFrameWith(press);
      if (relaxed) PutBackTrailCell(leftX, leftY, leftCell);
      result.statesExplored += 1;
      if (SpendSolverState()) {
        result.gaveUp = true;
        return;
      }
      const uint32_t stepFrame = static_cast<uint32_t>(depth * period);
      if (WayEnded(goal)) {
        if (Ended(stepFrame, press)) return;
        continue;
      }
      const int from = RelevantFromColumn();
      // A way that has used its steps cannot clear within them.
      if (goal.maxSteps > 0 && depth >= goal.maxSteps) continue;
      if (goal.minItems > 0 || goal.maxSteps > 0) {
        // A state that cannot take enough items any more, or that an earlier
        // arrival at the same key matched (as many items, as soon), is dropped.
        const uint32_t items = GetCurrentScore() - startScore;
        if (items + ItemsInReach(from) < goal.minItems) continue;
        if (!best.Improves(StateKey(from, goal.minItems > 0), items, static_cast<uint32_t>(depth))) continue;
      } else {
        bool made;
        seen.Get(StateKey(from, false), &made);
        if (!made) continue;
      }
      // Between step starts nothing can end the stage; the frames run all the same.
      bool ended = false;
      for (int i = 1; i < period && !ended; ++i) {
        BoardFrameWith(-1);
        if (WayEnded(goal)) {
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
SolveResult RunSearch(const StageSnapshot& loaded, bool relaxed, const SolveGoal& goal) {
  RestoreStageState(loaded);
  if (relaxed) EnterRelaxedWorld();
  Search search;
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
  StartSolverBudget();
  StageSnapshot loaded;
  SaveStageState(&loaded);
  SolveResult result;
  bool decided = false;
  // No clear in the relaxed world proves that there is none, and its search
  // is small: without the trail, a state is the player's cell and heading,
  // the view and the objects.
  if (RelaxedWorldBoundsStage()) {
    result = RunSearch(loaded, true, goal);
    decided = !result.cleared || result.gaveUp;
    result.presses.clear();
  }
  if (!decided) {
    uint64_t before = result.statesExplored;
    if (mostItems) {
      result = SolveMostItems(loaded, goal);
      // Without a clear, the plain search says how far the attempts got.
      if (!result.cleared && !result.gaveUp) {
        before += result.statesExplored;
        result = RunSearch(loaded, false, goal);
      }
    } else {
      result = RunSearch(loaded, false, goal);
    }
    result.statesExplored += before;
  }
  // A clear found before the budget ran out still stands only when the
  // search was not cut short (a most-items clear may not be the best).
  if (SolverBudgetSpent()) {
    result.gaveUp = true;
    result.cleared = false;
    result.presses.clear();
  }
  RestoreStageState(loaded);
  return result;
}

SolveResult SolveShortest(const SolveGoal& goal) {
  SolveResult best = SolveLoadedStage(false, goal);
  uint64_t states = best.statesExplored;
  if (!best.cleared) return best;
  // A clear within n steps exists for every n from the fewest on: bisect.
  uint32_t low = 1, high = best.steps;  // no clear below `low`; one within `high`
  while (low < high) {
    SolveGoal within = goal;
    within.maxSteps = low + (high - low) / 2;
    SolveResult r = SolveLoadedStage(false, within);
    states += r.statesExplored;
    if (r.gaveUp) {
      best.shortestUnproven = true;
      break;
    }
    if (r.cleared) {
      high = r.steps;
      best = r;
    } else {
      low = within.maxSteps + 1;
    }
  }
  best.statesExplored = states;
  return best;
}
