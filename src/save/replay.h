// Replays: the seed and the changes of the six game buttons, recorded while a
// game is played and fed back through input sampling when one is played back.
#pragma once

#include <cstdint>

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
// holds events no recording makes ends the program through ShutdownWithError
// (checked before anything is allocated for the events).
void LoadReplayForPlayback(const char* path, uint32_t count, bool isDemo);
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
