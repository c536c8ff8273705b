// Copy, restore and hash of the stage record.
#include <cstddef>
#include <cstring>

#include "board/behaviours.h"
#include "board/board.h"
#include "media/memory/memory.h"

// The record is copied whole, then the copy's cell pointer and object list are cleared so it does
// not point at the live buffer or nodes; cells and objects are kept in the snapshot's own vectors,
// and a board without cells saves none.
void SaveStageState(StageSnapshot* out) {
  out->record = stageRecord;
  out->record.board.cells = nullptr;
  out->record.objects = RecordList();
  const size_t cellCount = board.cells ? static_cast<size_t>(board.width) * board.height : 0;
  out->cells.assign(board.cells, board.cells + cellCount);
  out->objects.clear();
  for (RecordNode* node = objectList.head; node; node = node->next)
    out->objects.push_back(*static_cast<const BoardObject*>(node->data));
}

// The live cell buffer and object list survive the record assignment: they are held aside, the
// snapshot's record is copied in, and they are put back before the cells and objects are filled
// from the vectors.
void RestoreStageState(const StageSnapshot& in) {
  const size_t cellCount = in.cells.size();
  // The buffer is reallocated only when missing or of another size; an empty snapshot leaves the
  // board with no cells.
  if (!board.cells || static_cast<size_t>(board.width) * board.height != cellCount) {
    TrackedFree(board.cells);
    board.cells = cellCount ? static_cast<char*>(TrackedAlloc(static_cast<uint32_t>(cellCount), nullptr, -1)) : nullptr;
  }
  char* cells = board.cells;
  const RecordList objects = objectList;
  stageRecord = in.record;
  board.cells = cells;
  objectList = objects;
  if (cells) memcpy(cells, in.cells.data(), cellCount);
  // Reuse the list's nodes where the counts allow, so a search restoring the
  // same stage again and again does not allocate.
  RecordNode* node = objectList.head;
  size_t i = 0;
  // Existing nodes are overwritten in order; extra live nodes are removed from the first unused
  // one to the end, and missing ones appended. With 5 live nodes and 3 saved objects, 3 are
  // overwritten and 2 removed; with 3 live and 5 saved, 3 are overwritten and 2 appended.
  for (; node && i < in.objects.size(); node = node->next, ++i) memcpy(node->data, &in.objects[i], sizeof(BoardObject));
  if (node) {
    objectList.cursor = node;
    objectList.forward = true;
    while (objectList.cursor) RecordListRemoveAtCursor(&objectList);
  }
  for (; i < in.objects.size(); ++i) AppendObject(&objectList, in.objects[i]);
  // Whichever path ran, the list ends with no cursor and a forward direction.
  objectList.cursor = nullptr;
  objectList.forward = true;
}

// ---- the fields that decide a stage's future ----

#define QM_FIELD(part, type, field) part, static_cast<uint32_t>(offsetof(type, field)), sizeof(type::field)

// Each entry names a field, its part, its offset and size in that part's struct, two flags and,
// where a flag is off, the reason. HashPart hashes the entries with inHash set in table order, so
// reordering the table changes every hash. The cells and score entries have parts that
// HashStageState never passes to HashPart; it hashes the cell bytes and the score itself.
const StageField StageFields[] = {
    {"board.width", QM_FIELD(PartBoard, Board, width), true, true, nullptr},
    {"board.height", QM_FIELD(PartBoard, Board, height), true, true, nullptr},
    {"board.theme", QM_FIELD(PartBoard, Board, theme), true, true, nullptr},
    {"board.outsideCell", QM_FIELD(PartBoard, Board, outsideCell), true, true, nullptr},
    {"board.cells", QM_FIELD(PartCells, Board, cells), true, true, nullptr},
    {"object.behaviour", QM_FIELD(PartObject, BoardObject, behaviour), true, true, nullptr},
    {"object.x", QM_FIELD(PartObject, BoardObject, x), true, true, nullptr},
    {"object.y", QM_FIELD(PartObject, BoardObject, y), true, true, nullptr},
    {"object.direction", QM_FIELD(PartObject, BoardObject, direction), true, true, nullptr},
    {"object.frameCount", QM_FIELD(PartObject, BoardObject, frameCount), true, true, nullptr},
    {"object.phase", QM_FIELD(PartObject, BoardObject, phase), true, true, nullptr},
    {"object.which", QM_FIELD(PartObject, BoardObject, which), true, true, nullptr},
    {"object.divisor", QM_FIELD(PartObject, BoardObject, divisor), true, true, nullptr},
    {"object.code", QM_FIELD(PartObject, BoardObject, code), true, true, nullptr},
    {"object.letter", QM_FIELD(PartObject, BoardObject, letter), false, false, "only picks a stand enemy's picture"},
    {"object.started", QM_FIELD(PartObject, BoardObject, started), true, true, nullptr},
    {"object.fresh", QM_FIELD(PartObject, BoardObject, fresh), false, false,
     "set and read within one frame, by the draw pass only"},
    {"stage.stepTick", QM_FIELD(PartStage, StageState, stepTick), true, true, nullptr},
    {"stage.stepProgress", QM_FIELD(PartStage, StageState, stepProgress), false, false,
     "follows from stepTick and the mode"},
    {"stage.viewLeft", QM_FIELD(PartStage, StageState, viewLeft), true, true, nullptr},
    {"stage.scrollCount", QM_FIELD(PartStage, StageState, scrollCount), true, true, nullptr},
    {"stage.scrollDivisor", QM_FIELD(PartStage, StageState, scrollDivisor), true, true, nullptr},
    {"stage.playerX", QM_FIELD(PartStage, StageState, playerX), true, true, nullptr},
    {"stage.playerY", QM_FIELD(PartStage, StageState, playerY), true, true, nullptr},
    {"stage.playerDir", QM_FIELD(PartStage, StageState, playerDir), true, true, nullptr},
    {"stage.wantedDir", QM_FIELD(PartStage, StageState, wantedDir), true, false,
     "the key is taken where the next press sets it: each of the solver's four choices leaves one"},
    {"stage.playerDead", QM_FIELD(PartStage, StageState, playerDead), true, true, nullptr},
    {"stage.exitCode", QM_FIELD(PartStage, StageState, exitCode), true, true, nullptr},
    {"stage.companionX", QM_FIELD(PartStage, StageState, companionX), true, true, nullptr},
    {"stage.companionY", QM_FIELD(PartStage, StageState, companionY), true, true, nullptr},
    {"stage.companionDir", QM_FIELD(PartStage, StageState, companionDir), true, true, nullptr},
    {"stage.companionActive", QM_FIELD(PartStage, StageState, companionActive), true, true, nullptr},
    {"run.playMode", QM_FIELD(PartRun, StageRun, playMode), true, true, nullptr},
    {"run.routeVisited", QM_FIELD(PartRun, StageRun, routeVisited), true, false,
     "read by the stage scan only, before a search's first step"},
    {"run.hubItemTaken", QM_FIELD(PartRun, StageRun, hubItemTaken), true, false,
     "read by the next hub scan only; the items left are in the key"},
    {"run.gameRandomState", QM_FIELD(PartRun, StageRun, gameRandomState), true, true, nullptr},
    {"view", PartView, 0, sizeof(ViewState), false, false, "the camera: it moves the picture only"},
    {"score", PartScore, 0, 0, true, false, "items only score; the solver counts what a way takes"},
};
const int StageFieldCount = static_cast<int>(sizeof StageFields / sizeof StageFields[0]);

#undef QM_FIELD

// The field's address is its part's global (or the given object) plus the offset; a null object,
// or a part with no global here such as cells or score, gives null.
const uint8_t* StageFieldBytes(const StageField& field, const BoardObject* object) {
  const void* base = nullptr;
  switch (field.part) {
    case PartBoard:
      base = &board;
      break;
    case PartObject:
      base = object;
      break;
    case PartStage:
      base = &stageState;
      break;
    case PartRun:
      base = &stageRun;
      break;
    case PartView:
      base = &viewState;
      break;
    default:
      return nullptr;
  }
  return base ? static_cast<const uint8_t*>(base) + field.offset : nullptr;
}

namespace {
struct Hasher {
  // 64-bit FNV-1a: the offset basis here, and for each byte an xor followed by a multiply by the
  // FNV prime.
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  }
};

// The hash's fields of one part.
void HashPart(Hasher* hash, StagePart part, const BoardObject* object = nullptr) {
  for (int i = 0; i < StageFieldCount; ++i) {
    const StageField& f = StageFields[i];
    if (f.part == part && f.inHash) hash->Bytes(StageFieldBytes(f, object), f.size);
  }
}
}  // namespace

// The order is fixed: board fields, every cell byte, each object's fields in list order, stage,
// run, then the score. The same objects listed in another order therefore hash differently, and
// the view is left out, so camera moves alone never change the hash.
uint64_t HashStageState() {
  Hasher hash;
  HashPart(&hash, PartBoard);
  if (board.cells) hash.Bytes(board.cells, static_cast<size_t>(board.width) * board.height);
  for (RecordNode* node = objectList.head; node; node = node->next)
    HashPart(&hash, PartObject, static_cast<const BoardObject*>(node->data));
  HashPart(&hash, PartStage);
  HashPart(&hash, PartRun);
  // The score goes in by its bytes as a uint32_t, so two states that differ only in score hash
  // differently.
  const uint32_t score = GetCurrentScore();
  hash.Bytes(&score, sizeof score);
  return hash.h;
}
