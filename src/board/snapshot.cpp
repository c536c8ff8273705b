// Copy, restore and hash of the stage record.
#include <cstring>

#include "board/behaviours.h"
#include "board/board.h"
#include "media/memory/memory.h"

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

void RestoreStageState(const StageSnapshot& in) {
  const size_t cellCount = in.cells.size();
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
  for (; node && i < in.objects.size(); node = node->next, ++i) memcpy(node->data, &in.objects[i], sizeof(BoardObject));
  if (node) {
    objectList.cursor = node;
    objectList.forward = true;
    while (objectList.cursor) RecordListRemoveAtCursor(&objectList);
  }
  for (; i < in.objects.size(); ++i) AppendObject(&objectList, in.objects[i]);
  objectList.cursor = nullptr;
  objectList.forward = true;
}

namespace {
struct Hasher {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  }
  template <typename T>
  void Value(const T& value) {
    Bytes(&value, sizeof value);
  }
};
}  // namespace

uint64_t HashStageState() {
  Hasher hash;
  hash.Value(board.width);
  hash.Value(board.theme);
  if (board.cells) hash.Bytes(board.cells, static_cast<size_t>(board.width) * board.height);
  for (RecordNode* node = objectList.head; node; node = node->next) {
    const auto& o = *static_cast<const BoardObject*>(node->data);
    hash.Value(o.behaviour);
    hash.Value(o.x);
    hash.Value(o.y);
    hash.Value(o.direction);
    hash.Value(o.frameCount);
    hash.Value(o.phase);
    hash.Value(o.which);
    hash.Value(o.divisor);
    hash.Value(o.code);
    hash.Value(o.started);
  }
  const StageState& s = stageState;
  hash.Value(s.stepTick);
  hash.Value(s.viewLeft);
  hash.Value(s.scrollCount);
  hash.Value(s.scrollDivisor);
  hash.Value(s.playerX);
  hash.Value(s.playerY);
  hash.Value(s.playerDir);
  hash.Value(s.wantedDir);
  hash.Value(s.playerDead);
  hash.Value(s.exitCode);
  hash.Value(s.companionX);
  hash.Value(s.companionY);
  hash.Value(s.companionDir);
  hash.Value(s.companionActive);
  hash.Value(stageRun.gameRandomState);
  hash.Value(stageRun.playMode);
  hash.Bytes(stageRun.routeVisited, sizeof stageRun.routeVisited);
  hash.Bytes(stageRun.hubItemTaken, sizeof stageRun.hubItemTaken);
  hash.Value(GetCurrentScore());
  return hash.h;
}
