// The most-items search: a depth-first branch and bound over step starts on
// the real board. Each state is bounded by the best the relaxed world still
// allows from it, worked out once per relaxed state and kept; the choices are
// tried best bound first, and a state whose bound cannot beat the best clear
// found so far is dropped.
#include <algorithm>
#include <cstring>

#include "board/behaviours.h"
#include "board/solver_state.h"
#include "shell/input.h"

namespace {
// What can still come of a state: the most items a clear can take from here
// (-1: no clear) and the fewest frames to such a clear, counted from the
// state's next step start (0: cleared on that frame).
struct Outlook {
  int32_t items = -1;
  uint32_t frames = 0;
};

bool Better(const Outlook& a, const Outlook& b) {
  return a.items > b.items || (a.items == b.items && a.items >= 0 && a.frames < b.frames);
}

// The cell the player left at a step start and what it held.
struct TrailCell {
  int32_t x = 0, y = 0;
  char left = 0;
};

// Plays one step from a state just before a step start, choosing `dir`
// there. Returns the frame of the step (0: the step start) on which the
// stage ended, or -1 when it runs on to the next step start.
int PlayStep(const SolveGoal& goal, int dir, int period, bool relaxed, int32_t* press, TrailCell* left) {
  StageState& s = stageState;
  *press = dir != s.wantedDir ? dir : -1;
  *left = {s.playerX, s.playerY, GetCell(board, s.playerX, s.playerY)};
  BoardFrameWith(*press);
  if (relaxed) PutBackTrailCell(left->x, left->y, left->left);
  if (WayEnded(goal)) return 0;
  for (int i = 1; i < period; ++i) {
    BoardFrameWith(-1);
    if (WayEnded(goal)) return i;
  }
  return -1;
}

// The relaxed world's outlooks, searched depth first and kept by key. Its
// states never repeat along a way: every step moves the view's clock on.
struct RelaxedWorld {
  SolveGoal goal;
  int period = 20;
  StateTable<Outlook> known;  // outlooks of relaxed states
  uint64_t states = 0;

  struct Frame {
    StageSnapshot ready;
    uint64_t key = 0;
    uint32_t score = 0;
    int next = 0;
    Outlook best;
  };
  std::vector<Frame> stack;
  size_t depth = 0;

  // The outlook of the current stage state, a relaxed state just before a
  // step start. Leaves the stage state anywhere.
  Outlook Evaluate() {
    const uint64_t rootKey = StateKey(RelevantFromColumn(), true);
    if (const Outlook* seen = known.Find(rootKey)) return *seen;
    Push(rootKey);
    for (;;) {
      Frame& top = stack[depth - 1];
      if (top.next == 4) {
        const Outlook done = top.best;
        const uint32_t score = top.score;
        bool made;
        known.Get(top.key, &made) = done;
        if (--depth == 0) return done;
        if (done.items >= 0) Offer(stack[depth - 1], {done.items, done.frames + static_cast<uint32_t>(period)}, score);
        continue;
      }
      const int dir = SolverOrder[top.next++];
      RestoreStageState(top.ready);
      int32_t press;
      TrailCell left;
      const int ended = PlayStep(goal, dir, period, true, &press, &left);
      states += 1;
      // Out of budget: no outlook (the search that asked gives up too).
      if (SpendSolverState()) {
        depth = 0;
        return Outlook();
      }
      const uint32_t score = GetCurrentScore();
      Frame& from = stack[depth - 1];
      if (ended >= 0) {
        if (ClearsExit(goal)) Offer(from, {0, static_cast<uint32_t>(ended)}, score);
        continue;
      }
      const uint64_t key = StateKey(RelevantFromColumn(), true);
      if (const Outlook* seen = known.Find(key)) {
        if (seen->items >= 0) Offer(from, {seen->items, seen->frames + static_cast<uint32_t>(period)}, score);
        continue;
      }
      Push(key);
    }
  }

  // A way from `frame` with `outlook` after the step, on which the score
  // reached `score`.
  static void Offer(Frame& frame, Outlook outlook, uint32_t score) {
    outlook.items += static_cast<int32_t>(score - frame.score);
    if (Better(outlook, frame.best)) frame.best = outlook;
  }

  void Push(uint64_t key) {
    if (stack.size() <= depth) stack.emplace_back();
    Frame& frame = stack[depth++];
    SaveStageState(&frame.ready);
    frame.key = key;
    frame.score = GetCurrentScore();
    frame.next = 0;
    frame.best = Outlook();
  }
};

// A looser bound for a stage the relaxed world cannot stand in for: the
// items the player can still walk to, through cells that are not holes now
// or may stop being one, inside the view and right of its left edge; and
// the fewest frames to take all of them, from the step start after
// `firstFrames` (the stage can end on any step start, the companion's fall
// ends it).
Outlook WalkableOutlook(uint32_t period) {
  const StageState& s = stageState;
  const int w = board.width, h = board.height;
  std::vector<int> dist(static_cast<size_t>(w) * static_cast<size_t>(h), -1);
  std::vector<bool> laserColumn(static_cast<size_t>(w), false);
  bool triggers = false;
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const auto& o = *static_cast<const BoardObject*>(node->data);
    if (o.behaviour == LaserColumn && o.x >= 0 && o.x < w) laserColumn[static_cast<size_t>(o.x)] = true;
    if (o.behaviour == TriggerSwitch) triggers = true;
  }
  auto open = [&](int x, int y) {
    if (!InsideBoard(board, x, y) || x < s.viewLeft) return false;
    return !BlocksPlayer(GetCell(board, x, y)) || laserColumn[static_cast<size_t>(x)] || triggers;
  };
  std::vector<int> queue;
  if (InsideBoard(board, s.playerX, s.playerY)) {
    dist[static_cast<size_t>(s.playerY * w + s.playerX)] = 0;
    queue.push_back(s.playerY * w + s.playerX);
  }
  for (size_t at = 0; at < queue.size(); ++at) {
    const int x = queue[at] % w, y = queue[at] / w;
    for (int d = 0; d < 4; ++d) {
      const int nx = x + DirDx[d], ny = y + DirDy[d];
      if (!open(nx, ny) || dist[static_cast<size_t>(ny * w + nx)] >= 0) continue;
      dist[static_cast<size_t>(ny * w + nx)] = dist[static_cast<size_t>(y * w + x)] + 1;
      queue.push_back(ny * w + nx);
    }
  }
  Outlook outlook;
  outlook.items = 0;
  int farthest = 1;
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const auto& o = *static_cast<const BoardObject*>(node->data);
    if (o.behaviour != Item || !InsideBoard(board, o.x, o.y)) continue;
    const int d = dist[static_cast<size_t>(o.y * w + o.x)];
    if (d < 1) continue;
    outlook.items += 1;
    if (d > farthest) farthest = d;
  }
  outlook.frames = static_cast<uint32_t>(farthest - 1) * period;
  return outlook;
}

// One way on from a real state: the state at the next step start and what
// the relaxed world still allows from there.
struct Child {
  StageSnapshot ready;
  int32_t press = -1;
  TrailCell left;
  uint32_t items = 0;        // taken in the stage by then
  int32_t boundItems = 0;    // the most items any clear on from there can end with
  uint32_t boundFrames = 0;  // and the fewest frames it can take
};

struct Node {
  int32_t press = -1;  // the direction pressed at the step start that led here
  TrailCell left;      // the cell the player left there
  Child children[4];
  int order[4] = {0, 1, 2, 3};
  int count = 0, next = 0;
};

struct ItemSearch {
  SolveGoal goal;
  int period = 20;
  uint32_t startScore = 0;
  bool useRelaxed = true;  // else the walkable items bound the state
  RelaxedWorld relaxed;
  BestMap seen;
  std::vector<Node> stack;
  size_t depth = 0;
  SolveResult result;
  std::vector<TrailCell> trail;  // scratch: the cells left along the way

  // Board frames up to and including frame `offset` of the step that starts
  // from stack[index].
  uint32_t FramesAt(size_t index, uint32_t offset) const {
    return static_cast<uint32_t>((index + 1) * period) + offset;
  }

  bool Beats(int32_t items, uint32_t frames) const {
    if (items < static_cast<int32_t>(goal.minItems)) return false;
    const SolveResult& r = result;
    return !r.cleared || items > static_cast<int32_t>(r.items) ||
           (items == static_cast<int32_t>(r.items) && frames < r.frames);
  }

  void Record(uint32_t items, uint32_t frames, int32_t lastPress) {
    RecordClear(&result, items, frames, period);
    for (size_t i = 1; i < depth; ++i) AddPress(&result, i - 1, period, stack[i].press);
    AddPress(&result, depth - 1, period, lastPress);
  }

  // The relaxed outlook of the real state now on the board, reached through
  // the stack's trail and then `last`.
  Outlook RelaxedOutlook(const TrailCell& last) {
    trail.clear();
    for (size_t i = 1; i < depth; ++i) trail.push_back(stack[i].left);
    trail.push_back(last);
    for (const TrailCell& t : trail) {
      const char now = GetCell(board, t.x, t.y);
      if (t.left != '*' && InsideBoard(board, t.x, t.y) && (now == 'x' || now == '%')) SetCell(board, t.x, t.y, t.left);
    }
    EnterRelaxedWorld();
    return relaxed.Evaluate();
  }

  // Tries every choice at the step start of the node on top, keeping the
  // ways on that may still beat the best clear, best bound first.
  void Expand(const StageSnapshot& ready) {
    Node& node = stack[depth - 1];
    node.count = node.next = 0;
    for (int k = 0; k < 4; ++k) {
      RestoreStageState(ready);
      Child& child = node.children[node.count];
      const int ended = PlayStep(goal, SolverOrder[k], period, false, &child.press, &child.left);
      result.statesExplored += 1;
      if (SpendSolverState()) {
        result.gaveUp = true;
        node.count = 0;
        return;
      }
      const uint32_t items = GetCurrentScore() - startScore;
      if (ended >= 0) {
        const uint32_t frames = FramesAt(depth - 1, static_cast<uint32_t>(ended));
        if (ClearsExit(goal) && Beats(static_cast<int32_t>(items), frames)) Record(items, frames, child.press);
        continue;
      }
      if (!seen.Improves(StateKey(RelevantFromColumn(), true), items, static_cast<uint32_t>(depth))) continue;
      SaveStageState(&child.ready);
      child.items = items;
      const Outlook outlook = useRelaxed ? RelaxedOutlook(child.left) : WalkableOutlook(static_cast<uint32_t>(period));
      if (SolverBudgetSpent()) {
        result.gaveUp = true;
        node.count = 0;
        return;
      }
      if (outlook.items < 0) continue;
      child.boundItems = static_cast<int32_t>(items) + outlook.items;
      child.boundFrames = FramesAt(depth, outlook.frames);
      if (!Beats(child.boundItems, child.boundFrames)) continue;
      node.order[node.count] = node.count;
      ++node.count;
    }
    Child* kids = node.children;
    std::stable_sort(node.order, node.order + node.count, [kids](int a, int b) {
      return kids[a].boundItems > kids[b].boundItems ||
             (kids[a].boundItems == kids[b].boundItems && kids[a].boundFrames < kids[b].boundFrames);
    });
  }

  void Run(const StageSnapshot& root) {
    if (stack.empty()) stack.emplace_back();
    depth = 1;
    stack[0].press = -1;
    Expand(root);
    while (depth > 0 && !result.gaveUp) {
      Node& top = stack[depth - 1];
      if (top.next == top.count) {
        --depth;
        continue;
      }
      const int pick = top.order[top.next++];
      if (!Beats(top.children[pick].boundItems, top.children[pick].boundFrames)) continue;
      if (stack.size() <= depth) stack.emplace_back();  // may move the nodes: look them up again
      const Child& chosen = stack[depth - 1].children[pick];
      stack[depth].press = chosen.press;
      stack[depth].left = chosen.left;
      ++depth;
      Expand(chosen.ready);
    }
  }
};
}  // namespace

SolveResult SolveMostItems(const StageSnapshot& loaded, const SolveGoal& goal) {
  RestoreStageState(loaded);
  ItemSearch search;
  search.goal = goal;
  search.period = StepPeriod();
  search.startScore = GetCurrentScore();
  search.relaxed.goal = goal;
  search.relaxed.period = search.period;
  search.useRelaxed = RelaxedWorldBoundsStage();
  search.result.furthestColumn = stageState.playerX;
  for (int i = 1; i < search.period; ++i) BoardFrameWith(-1);
  StageSnapshot root;
  SaveStageState(&root);
  search.Run(root);
  search.result.statesExplored += search.relaxed.states;
  return search.result;
}
