// The general doubly linked list of owned record copies, walked with a cursor:
// the board's objects, the replay events and the novel's commands use it.
#pragma once

#include <cstdint>

struct RecordNode {
  void* data;  // an owned copy of the record (tracked memory)
  uint32_t size;
  RecordNode* next;
  RecordNode* prev;
};

struct RecordList {
  RecordNode* head = nullptr;
  RecordNode* tail = nullptr;
  RecordNode* cursor = nullptr;
  bool forward = true;  // walks go head -> tail along next
  int32_t count = 0;
};

// Copies `size` bytes of `record` into a new node at the tail. False (and the
// list unchanged) when memory is refused.
bool RecordListAppend(RecordList* list, const void* record, uint32_t size);
// Frees every node and its copy; the list is empty afterwards.
void RecordListClear(RecordList* list);
// Puts the cursor on the first node of the walk's direction.
void RecordListRewind(RecordList* list);
// Moves the cursor on in the walk's direction (null past the end).
void RecordListAdvance(RecordList* list);
// Removes the node under the cursor: the cursor first moves on in the walk's
// direction, then the node is unlinked and freed. Nothing when the cursor is null.
void RecordListRemoveAtCursor(RecordList* list);
