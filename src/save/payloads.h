// The replay file's payload as bytes: packing, checking and unpacking it,
// with no game state (payloads.cpp). The game, qmtool and the fuzzer use it;
// replay.h, which starts and plays recordings, includes it.
#pragma once

#include <cstdint>

#include "shell/record_list.h"
#include "shell/replay_state.h"

// The replay file's payload: the seed, then each event's frame and mask,
// little-endian; 4 + 8 * count bytes, the count kept by the score record.
inline uint64_t ReplayPayloadSize(uint32_t count) { return 4 + 8 * static_cast<uint64_t>(count); }
// Packs `seed` and every ReplayEvent of `events` into `out` (ReplayPayloadSize bytes).
void PackReplayPayload(uint32_t seed, const RecordList* events, uint8_t* out);
// What a replay payload can be refused for beyond the sealed file's checks.
enum class ReplayCheck { Passed, Size, EventOrder, EventMask, EventFrame, Memory };
// "passed", "size", "event order", "event mask", "event frame", "memory".
const char* ReplayCheckName(ReplayCheck check);
// Takes the seed and appends the `count` events of a payload of `size` bytes
// to the empty list `events`. At most ReplayMaxEvents events, frames rising
// strictly and below ReplayMaxFrames, masks holding only the six buttons; on
// any refusal the list is left empty.
ReplayCheck ParseReplayPayload(const uint8_t* payload, uint64_t size, uint32_t count, uint32_t* seed,
                               RecordList* events);
