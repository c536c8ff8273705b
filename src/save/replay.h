// Replays: the seed and the changes of the six game buttons, recorded while a
// game is played and fed back through input sampling when one is played back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "save/payloads.h"
#include "shell/record_list.h"
#include "shell/replay_state.h"

// Starts recording to `path`: no events, frame 0, the seed drawn from the
// layer's generator seeded with the calendar time; the stage generator takes it.
void StartReplayRecording(const char* path);
// Writes the recording to its file and drops it. False when the file could
// not be written (the old one, if any, stays).
bool SaveReplayRecording();
void DiscardReplayRecording();
// Loads a replay of `count` events for playback, with its label. A file that
// is missing, not 4 + 8 * count payload bytes, fails the sealed checks or
// holds events no recording makes is not played: one line names the file and
// the check, nothing is left loaded and the result is false (the size is
// checked before anything is allocated for the events).
bool LoadReplayForPlayback(const char* path, uint32_t count, bool isDemo);
// The same from the replay file's bytes, read earlier (`why` gets the failed
// check, and no line is written).
bool LoadReplayImageForPlayback(const uint8_t* image, uint64_t imageSize, uint32_t count, bool isDemo,
                                std::string* why);
// The replay file at `path` for `count` events, whole, into `image`; false
// (with the failed check, "open" or "size") when it is not a regular file of
// exactly that size. Nothing is allocated before the size is known.
bool ReadReplayImage(const char* path, uint32_t count, std::vector<uint8_t>* image, std::string* why);
// Every check of a replay file's bytes without loading it: the events go to
// `events` (empty on a refusal).
bool CheckReplayImage(const uint8_t* image, uint64_t imageSize, uint32_t count, uint32_t* seed, RecordList* events,
                      std::string* why);
// Starts playing a payload of `count` events already in memory (a shared
// replay's), with its label; a payload that is refused starts nothing.
ReplayCheck StartReplayPlayback(const uint8_t* payload, uint32_t count, bool isDemo);
// Puts the playback back on its first frame, to play the run again.
void RewindReplayPlayback();
// Ends a playback: frees the label pictures and the events, clears the flags.
// Buttons still down count as held, not pressed, in the scene that follows.
void EndReplayPlayback();
// Shutdown: drops a recording or a playback in progress.
void ReleaseReplayState();
