// Replays: the seed and the changes of the six game buttons, recorded while a
// game is played and fed back through input sampling when one is played back.
#pragma once

#include <cstdint>

#include "shell/record_list.h"

struct ReplayEvent {
  uint32_t frame;
  uint32_t buttonMask;
};

struct ReplayState {
  bool recording = false;
  bool playing = false;
  RecordList events;  // ReplayEvent records; during playback the cursor is the read position
  uint32_t seed = 0;
  char filePath[64] = {};
  uint32_t frame = 0;        // frames counted since recording or playback began
  uint32_t eventCount = 0;   // events recorded so far (the current game's count)
  int labelSheet = -1;       // playback label picture and its language cut
  int labelImage = -1;
};
extern ReplayState replayState;

void StartReplayRecording(const char* path);
void SaveReplayRecording();
void DiscardReplayRecording();
// Loads a replay of `count` events for playback; ends the program through
// Shutdown when the file fails its checks.
void LoadReplayForPlayback(const char* path, uint32_t count, bool isDemo);
// Ends a playback: frees the label pictures and the events, clears the flags.
void EndReplayPlayback();
// Shutdown: drops a recording or a playback in progress.
void ReleaseReplayState();
