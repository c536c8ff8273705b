// Replays: the seed and the changes of the six game buttons, recorded while a
// game is played and fed back through input sampling when one is played back.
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

// Starts recording to `path`: no events, frame 0, the seed drawn from the
// layer's generator seeded with the calendar time; the stage generator takes it.
void StartReplayRecording(const char* path);
// Writes the recording to its file and drops it. False when the file could
// not be written (the old one, if any, stays).
bool SaveReplayRecording();
void DiscardReplayRecording();
// Loads a replay of `count` events for playback, with its label. A file that
// is missing, not 4 + 8 * count payload bytes, fails the sealed checks or
// holds events no recording makes ends the program through ShutdownWithError
// (checked before anything is allocated for the events).
void LoadReplayForPlayback(const char* path, uint32_t count, bool isDemo);
// Ends a playback: frees the label pictures and the events, clears the flags.
// Buttons still down count as held, not pressed, in the scene that follows.
void EndReplayPlayback();
// Shutdown: drops a recording or a playback in progress.
void ReleaseReplayState();
