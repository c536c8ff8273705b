// The step rules: the step clock, scrolling and crumbling, the player's
// controls and cell rules, the companion runner and its choice of way, and
// the rules step's order.
#include <vector>

#include "board/board.h"
#include "media/media.h"
#include "shell/input.h"

// Counts one frame. At StepPeriod the tick wraps to 0, which is a step start, and each live
// runner's cell becomes '%'. With a period of 20, the turn sound plays at tick 10 and stepProgress
// rises by 5 per tick.
void StepTicker() {
  StageState& s = stageState;
  const int period = StepPeriod();
  s.stepTick += 1;
  if (s.stepTick >= period) {
    s.stepTick = 0;
    if (!s.playerDead) {
      SetCell(board, s.playerX, s.playerY, '%');
      if (s.companionActive) SetCell(board, s.companionX, s.companionY, '%');
      PlayBoardSound(boardSounds.sePanel);
    }
  } else if (s.stepTick == period / 2 && !s.playerDead) {
    PlayBoardSound(boardSounds.seTurn);
  }
  s.stepProgress = (100.0f / static_cast<float>(period)) * static_cast<float>(s.stepTick);
}

// At each step start the view moves one column every scrollDivisor steps. The view is copied into
// the report before crumbling, so the picture still shows '%' on the frame it becomes 'x'.
void ScrollAndCrumbleCells() {
  StageState& s = stageState;
  if (IsStepStart()) {
    s.scrollCount += 1;
    if (s.scrollCount >= s.scrollDivisor) {
      s.viewLeft += 1;
      s.scrollCount = 0;
    }
  }
  // One frame before the turn sound: tick 9 for a period of 20.
  const bool crumbleNow = s.stepTick == StepPeriod() / 2 - 1;
  for (int y = 0; y < 7; ++y)
    for (int x = s.viewLeft; x < s.viewLeft + 12; ++x) {
      char& shown = stageReport.viewCells[y][x - s.viewLeft];
      if (!InsideBoard(board, x, y)) {
        shown = GetCell(board, x, y);
        continue;
      }
      char& cell = board.cells[y * board.width + x];
      shown = cell;
      if (cell == '%' && crumbleNow) cell = 'x';
    }
}

// A press counts only on its first frame, and of several at once the later check wins. At a step
// start the runner moves in playerDir, and then the new cell decides: it kills, an arrow sets both
// directions, a slide keeps playerDir, and any other cell takes the wanted direction.
void PlayerStep(const InputRecord& input) {
  StageState& s = stageState;
  if (s.playerDead) return;
  const uint8_t* pressed = input.buttonCounter;
  if (pressed[ButtonLeft] == 1) s.wantedDir = DirLeft;
  if (pressed[ButtonUp] == 1) s.wantedDir = DirUp;
  if (pressed[ButtonRight] == 1) s.wantedDir = DirRight;
  if (pressed[ButtonDown] == 1) s.wantedDir = DirDown;
  if (IsStepStart()) {
    s.playerX += DirDx[s.playerDir & 3];
    s.playerY += DirDy[s.playerDir & 3];
    const CellTraits& cell = TraitsOf(GetCell(board, s.playerX, s.playerY));
    if (cell.kills)
      KillPlayer();
    else if (cell.arrow >= 0)
      s.playerDir = s.wantedDir = cell.arrow;
    else if (!cell.slide)
      s.playerDir = s.wantedDir;
    if (!s.playerDead && (s.playerX < s.viewLeft || s.playerX >= s.viewLeft + 12)) KillPlayer();
  }
}

// ---- the companion runner ----

void CompanionFall() {
  // While the player lives, exitCode 'z' keeps StepStage from running PlayerStep on later frames.
  StageState& s = stageState;
  if (s.companionActive) {
    RequestBurst(BurstOfEnemy, s.companionX, s.companionY);
    PlayBoardSound(boardSounds.seEnemyDied);
    s.companionActive = 0;
  }
  if (!s.playerDead) {
    PlayBoardSound(boardSounds.seWarp);
    s.exitCode = 'z';
  }
}

void CompanionStep() {
  StageState& s = stageState;
  if (!s.companionActive) return;
  if (s.playerDead) {
    CompanionFall();
    return;
  }
  if (IsStepStart()) {
    s.companionDir = ChooseCompanionDir();
    s.companionX += DirDx[s.companionDir];
    s.companionY += DirDy[s.companionDir];
    if (TraitsOf(GetCell(board, s.companionX, s.companionY)).hole || s.companionX < s.viewLeft ||
        s.companionX >= s.viewLeft + 12) {
      CompanionFall();
      return;
    }
  }
}

namespace {
struct CompanionSearch {
  int counter[4];
  int tests;
  int deepest;
};

// Rejects a sequence whose end cell crumbles, is a hole or lies outside the view. Only accepted
// sequences are extended, so every prefix passed as well. With every cell open, depths 1 to 4 use
// tests 1..340, so the first length-5 sequence, at test 341, stops the search.
bool CompanionTest(const int8_t* sequence, int length, bool* stop, void* user) {
  auto* search = static_cast<CompanionSearch*>(user);
  const StageState& s = stageState;
  search->tests += 1;
  int x = s.companionX, y = s.companionY;
  for (int i = 0; i < length; ++i) {
    x += DirDx[sequence[i]];
    y += DirDy[sequence[i]];
  }
  const CellTraits& cell = TraitsOf(GetCell(board, x, y));
  if (cell.crumbles || cell.hole || x < s.viewLeft || x >= s.viewLeft + 12) return false;
  search->counter[sequence[0]] += 1;
  if (length > search->deepest) {
    search->deepest = length;
    if (search->tests >= 100) *stop = true;
  }
  return true;
}

// Sequences are kept as a tree: each queue entry is its parent and its last
// choice, so extending one copies nothing.
struct SearchNode {
  int32_t parent;
  int8_t choice;
  int16_t length;
};
struct PathSearchScratch {
  std::vector<SearchNode> nodes;
};
PathSearchScratch scratch;
constexpr int MaxSequence = 256;
}  // namespace

// The search is breadth first: nodes is both the tree and the queue, front walks it, and a node's
// sequence is rebuilt by following parents back. It ends when the test stops it or when nothing is
// left to extend.
void PathSearch(const int8_t* choices, int choiceCount, PathTest test, void* user) {
  std::vector<SearchNode>& nodes = scratch.nodes;
  nodes.clear();
  for (int i = 0; i < choiceCount; ++i) nodes.push_back({-1, choices[i], 1});
  int8_t sequence[MaxSequence];
  bool stop = false;
  for (size_t front = 0; front < nodes.size(); ++front) {
    const SearchNode node = nodes[front];
    int at = static_cast<int>(front);
    for (int k = node.length - 1; k >= 0; --k) {
      sequence[k] = nodes[at].choice;
      at = nodes[at].parent;
    }
    if (test(sequence, node.length, &stop, user) && node.length < MaxSequence)
      for (int i = 0; i < choiceCount; ++i)
        nodes.push_back({static_cast<int32_t>(front), choices[i], static_cast<int16_t>(node.length + 1)});
    if (stop) break;
  }
}

// The first direction with the most votes wins, and ties go to the lower index. With no vote at
// all, it returns DirLeft.
int ChooseCompanionDir() {
  static const int8_t CompanionChoices[4] = {DirLeft, DirUp, DirRight, DirDown};
  CompanionSearch search{{0, 0, 0, 0}, 0, 0};
  PathSearch(CompanionChoices, 4, CompanionTest, &search);
  int best = 0;
  for (int d = 1; d < 4; ++d)
    if (search.counter[d] > search.counter[best]) best = d;
  return best;
}

// ---- the rules step ----

void StepStage(const InputRecord& input) {
  // The report is emptied first. The companion steps last, after playerFirst reads the positions
  // as they stood and after playerShown is set, so a fall's 'z' hides the player only from the
  // next frame.
  StageFrameReport& report = stageReport;
  report.bursts.clear();
  report.appends = 0;
  report.walkDone = false;
  report.beamHit = false;
  StepTicker();
  ScrollAndCrumbleCells();
  if (stageState.exitCode == 0) PlayerStep(input);
  RunObjectList(&objectList);
  report.walkDone = true;
  // The runner lower on the board is drawn over the other, as they stood
  // before the companion's step.
  report.playerFirst = stageState.playerY < stageState.companionY;
  report.playerShown = stageState.exitCode == 0;
  CompanionStep();
}
