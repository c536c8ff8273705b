// The payloads inside sealed files: the score table and the replay events.
// Plain byte layouts with no game state, shared by the game, qmtool and the fuzzer.
// The replay payload's operations are declared in payloads.h.
#include "save/payloads.h"

#include <cstdio>
#include <cstring>

#include "save/little_endian.h"
#include "save/save.h"

namespace {

// Each score record is a 4-byte score, a 20-byte stamp and a 4-byte event count, so record k
// starts at byte 28 * k (record 2 at 56), and five records fill the 140-byte table.
constexpr uint32_t RecordBytes = 28;

}  // namespace

// The scan stops at the first NUL, so an empty stamp (NUL first) passes. Twenty allowed characters
// with no NUL fail, which keeps a stamp to 19 characters: "12_3" passes, "1a" fails at 'a'.
bool IsReplayStamp(const char stamp[20]) {
  for (int i = 0; i < 20; ++i) {
    char c = stamp[i];
    if (c == 0) return true;
    if (!((c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return false;
}

// The stamp's 20 bytes are copied raw, including whatever follows its NUL.
void PackScoreTable(const ScoreRecordView records[ScoreRecordCount], uint8_t out[ScoreTablePayloadSize]) {
  for (int k = 0; k < ScoreRecordCount; ++k) {
    uint8_t* p = out + RecordBytes * k;
    PutLe32(p, records[k].score);
    memcpy(p + 4, records[k].replayStamp, 20);
    PutLe32(p + 24, records[k].replayEventCount);
  }
}

// Every record is filled even after a bad one. A stamp whose first byte is 0 counts as an empty
// slot and is not checked.
bool UnpackScoreTable(const uint8_t in[ScoreTablePayloadSize], ScoreRecordView records[ScoreRecordCount]) {
  bool sound = true;
  for (int k = 0; k < ScoreRecordCount; ++k) {
    const uint8_t* p = in + RecordBytes * k;
    records[k].score = GetLe32(p);
    memcpy(records[k].replayStamp, p + 4, 20);
    records[k].replayEventCount = GetLe32(p + 24);
    if (records[k].replayStamp[0] != 0 && !IsReplayStamp(records[k].replayStamp)) sound = false;
  }
  return sound;
}

// The path is at most 8 + 1 + 20 + 3 = 32 characters, so it always fits in 64; stamp "123" gives
// "data/sd/r123.zq".
void ReplayPathOf(const char stamp[20], char path[64]) {
  // At most 20 stamp bytes, whether or not they end in a NUL.
  snprintf(path, 64, "%sr%.20s.zq", "data/sd/", stamp);
}

// The seed goes at byte 0 and the k-th node's event at 4 + 8 * k, walking from the head whatever
// the list's read position. One 8-byte slot is written per node.
void PackReplayPayload(uint32_t seed, const RecordList* events, uint8_t* out) {
  PutLe32(out, seed);
  uint8_t* p = out + 4;
  for (const RecordNode* node = events->head; node; node = node->next, p += 8) {
    ReplayEvent event;
    memcpy(&event, node->data, sizeof event);
    PutLe32(p, event.frame);
    PutLe32(p + 4, event.buttonMask);
  }
}

const char* ReplayCheckName(ReplayCheck check) {
  switch (check) {
    case ReplayCheck::Passed:
      return "passed";
    case ReplayCheck::Size:
      return "size";
    case ReplayCheck::EventOrder:
      return "event order";
    case ReplayCheck::EventMask:
      return "event mask";
    case ReplayCheck::EventFrame:
      return "event frame";
    case ReplayCheck::Memory:
      return "memory";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

ReplayCheck ParseReplayPayload(const uint8_t* payload, uint64_t size, uint32_t count, uint32_t* seed,
                               RecordList* events) {
  // With a count of 2 the payload must be exactly 20 bytes; the size is computed in 64 bits.
  if (count > ReplayMaxEvents || size != ReplayPayloadSize(count)) return ReplayCheck::Size;
  // Every event is checked before the first node is made.
  const uint8_t* p = payload + 4;
  for (uint32_t k = 0; k < count; ++k, p += 8) {
    // The first event breaking any rule decides the result, and order is tested before mask and
    // frame: frames 5 then 5 give EventOrder.
    if (k > 0 && GetLe32(p) <= GetLe32(p - 8)) return ReplayCheck::EventOrder;
    if (GetLe32(p + 4) & ~ReplayMaskBits) return ReplayCheck::EventMask;
    if (GetLe32(p) >= ReplayMaxFrames) return ReplayCheck::EventFrame;
  }
  *seed = GetLe32(payload);
  p = payload + 4;
  for (uint32_t k = 0; k < count; ++k, p += 8) {
    ReplayEvent event{GetLe32(p), GetLe32(p + 4)};
    // On a failed append the list is emptied, dropping the events already added.
    if (!RecordListAppend(events, &event, sizeof event)) {
      RecordListClear(events);
      return ReplayCheck::Memory;
    }
  }
  // Playback then reads from the first event.
  RecordListRewind(events);
  return ReplayCheck::Passed;
}
