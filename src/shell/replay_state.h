// The replay in memory: its events and the recording or playback in
// progress. The frame step records and plays it back through input sampling;
// the save layer (save/replay.h) reads, writes and checks replay files.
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
  uint32_t frame = 0;       // frames counted since recording or playback began
  uint32_t eventCount = 0;  // events recorded so far (the current game's count)
  bool overflowed = false;  // the game outgrew what a replay holds (or memory): it cannot be kept
  int labelSheet = -1;      // playback label picture and its language cut
  int labelImage = -1;
  bool viewerOkReleased = false;  // playback: the viewer's Ok was up at some frame
  bool restartRequested = false;  // the viewer unwinds the run to play it again
};
extern ReplayState replayState;

// What one game can record: 2^20 counted frames (over nine hours of play) and
// a change of the buttons on every fourth of them. Recording stops there (the
// game then cannot enter the table), and a file beyond either bound is
// refused before it is played or anything is allocated for its events.
constexpr uint32_t ReplayMaxFrames = 1u << 20;
constexpr uint32_t ReplayMaxEvents = ReplayMaxFrames / 4;
constexpr uint32_t ReplayMaskBits = 0x3F;  // the six game buttons
