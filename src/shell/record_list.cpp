// The record list: nodes and copies come from tracked memory.
#include "shell/record_list.h"

#include <cstring>

#include "media/memory/memory.h"

bool RecordListAppend(RecordList* list, const void* record, uint32_t size) {
  auto* node = static_cast<RecordNode*>(TrackedAlloc(sizeof(RecordNode), nullptr, -1));
  if (!node) return false;
  // A zero-size record still gets a one-byte block, so a linked node's data is never null; nothing
  // is copied into it then.
  node->data = TrackedAlloc(size ? size : 1, nullptr, -1);
  if (!node->data) {
    // Freeing the bare node leaves the list exactly as it was when the copy is refused.
    TrackedFree(node);
    return false;
  }
  if (size) memcpy(node->data, record, size);
  node->size = size;
  node->next = nullptr;
  // Linked at the tail; with an empty list (null tail) the node becomes the head as well.
  node->prev = list->tail;
  if (list->tail)
    list->tail->next = node;
  else
    list->head = node;
  list->tail = node;
  list->count += 1;
  return true;
}

void RecordListClear(RecordList* list) {
  RecordNode* node = list->head;
  while (node) {
    RecordNode* next = node->next;
    TrackedFree(node->data);
    TrackedFree(node);
    node = next;
  }
  list->head = list->tail = list->cursor = nullptr;
  list->count = 0;
}

void RecordListRewind(RecordList* list) { list->cursor = list->forward ? list->head : list->tail; }

void RecordListAdvance(RecordList* list) {
  if (list->cursor) list->cursor = list->forward ? list->cursor->next : list->cursor->prev;
}

void RecordListRemoveAtCursor(RecordList* list) {
  RecordNode* node = list->cursor;
  if (!node) return;
  // Moving on first leaves the cursor on the neighbour in the walk's direction, which stays valid
  // once this node is freed, so a walk can remove nodes as it goes.
  RecordListAdvance(list);
  if (node->prev)
    node->prev->next = node->next;
  else
    list->head = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    list->tail = node->prev;
  TrackedFree(node->data);
  TrackedFree(node);
  list->count -= 1;
}
