// The board: cells with their outside rule, the object list and the hub's
// item slots. The particle bursts are in bursts.cpp, the stage scan that
// turns a stage's letters into objects in scan.cpp; both stand on this file,
// which calls neither.
#include "board/board.h"

#include "media/media.h"

BoardSounds boardSounds;
StageVisuals stageVisuals;
StageFrameReport stageReport;

namespace {
// Fields follow CellTraits order; a hole and a barrier both kill and block, only a hole is a hole.
constexpr CellTraits Hole(char c) { return {c, true, true, true, false, -1, false, "hole"}; }
constexpr CellTraits Barrier(char c) { return {c, false, true, true, false, -1, false, "barrier"}; }
constexpr CellTraits Arrow(char c, Direction d) {
  return {c, false, false, false, false, static_cast<int8_t>(d), false, nullptr};
}
constexpr CellTraits CellTraitRows[] = {
    Hole('.'),  // also every cell outside the grid
    Hole('x'),  // a crumbled cell
    {'%', false, false, true, true, -1, false, nullptr},
    Barrier('B'),
    Barrier('G'),
    Barrier('R'),
    Barrier('Y'),
    {'/', false, false, false, false, -1, true, nullptr},
    Arrow('<', DirLeft),
    Arrow('>', DirRight),
    Arrow('^', DirUp),
    Arrow('v', DirDown),
};

struct CellTraitTable {
  // Indexed by the character's low seven bits; characters without a row keep the default traits,
  // cell 0 and arrow -1.
  CellTraits of[128] = {};
  constexpr CellTraitTable() {
    for (const CellTraits& row : CellTraitRows) of[static_cast<unsigned char>(row.cell) & 127] = row;
  }
};
constexpr CellTraitTable cellTraitTable;
const CellTraits PlainFloor;
}  // namespace

const CellTraits& TraitsOf(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Characters at 128 and above, negative as char, get PlainFloor. Example: '>' gives arrow
  // DirRight, 'o' the default row.
  return u < 128 ? cellTraitTable.of[u] : PlainFloor;
}

void ResetStageVisuals() {
  stageVisuals.layerFrame = 0;
  for (int i = 0; i < 30; ++i) stageVisuals.spriteX[i] = stageVisuals.spriteY[i] = 0;
  stageVisuals.particles.clear();
  stageVisuals.deathAccent = DeathAccent();
  stageReport.bursts.clear();
  stageReport.appends = 0;
  stageReport.walkDone = stageReport.playerShown = stageReport.playerFirst = stageReport.beamHit = false;
}

char GetCell(const Board& b, int x, int y) {
  // Outside the grid the outside cell answers if set, else the nearest edge cell: with width 10,
  // (12, -1) reads (9, 0).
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

void AppendObject(RecordList* list, const BoardObject& object) {
  RecordListAppend(list, &object, sizeof object);
  // RequestBurst reads this count to place a burst's particles before objects appended after it.
  stageReport.appends += 1;
}

void RunObjectList(RecordList* list) {
  list->forward = true;
  RecordListRewind(list);
  while (list->cursor) {
    auto* object = static_cast<BoardObject*>(list->cursor->data);
    // Cleared before each run, so only objects whose FirstRun happens on this walk stay fresh;
    // DrawObject skips them.
    object->fresh = 0;
    if (object->behaviour(*object))
      RecordListRemoveAtCursor(list);
    else
      RecordListAdvance(list);
  }
}

void PlayerDrawPosition(float* x, float* y) {
  // Example: stepProgress 50 in a direction with DirDx 1 puts the runner half a cell right of
  // playerX.
  const StageState& s = stageState;
  // Lost or through an exit, the runner stopped on a step start, on its cell.
  const float d = s.playerDead || s.exitCode != 0 ? 0.0f : s.stepProgress / 100.0f;
  *x = static_cast<float>(s.playerX) + DirDx[s.playerDir & 3] * d;
  *y = static_cast<float>(s.playerY) + DirDy[s.playerDir & 3] * d;
}

int HubItemSlot(int x, int y) {
  // Column 9 is slot 0 on any row, and a cell not in the table also gives 0. Example: (20, 4)
  // gives slot 5.
  if (x == 9) return 0;
  static const int HubSlots[][3] = {{12, 3, 1}, {15, 1, 2}, {19, 2, 3}, {19, 6, 4}, {20, 4, 5},
                                    {23, 0, 6}, {26, 0, 7}, {29, 0, 8}, {13, 3, 9}};
  for (const auto& slot : HubSlots)
    if (slot[0] == x && slot[1] == y) return slot[2];
  return 0;
}
