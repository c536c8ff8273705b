// Replays: starting, saving and dropping a recording, and loading one for
// playback with its label. The per-frame recording and reading happen in the
// shell's input sampling.
#include "save/replay.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "media/image/image.h"
#include "media/random/random.h"
#include "media/runtime/runtime.h"
#include "save/save.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "board/stage_record.h"

namespace {

void FreeLabel() {
  if (replayState.labelImage != -1) FreeImage(replayState.labelImage, ImageFreeQuiet);
  if (replayState.labelSheet != -1) FreeImage(replayState.labelSheet, ImageFreeQuiet);
  replayState.labelImage = replayState.labelSheet = -1;
}

}  // namespace

void StartReplayRecording(const char* path) {
  snprintf(replayState.filePath, sizeof replayState.filePath, "%s", path);
  RecordListClear(&replayState.events);
  replayState.events.forward = true;
  replayState.frame = 0;
  inputState.lastButtonMask = 0;
  ResetGameInput();
  replayState.recording = true;
  replayState.overflowed = false;
  SeedRandom(static_cast<uint32_t>(GetCalendarSeconds()));
  replayState.seed = static_cast<uint32_t>(GetRandom(static_cast<int>(SealedMaxSeed)));
  stageRun.gameRandomState = replayState.seed;
}

bool SaveReplayRecording() {
  std::vector<uint8_t> payload(ReplayPayloadSize(static_cast<uint32_t>(replayState.events.count)));
  PackReplayPayload(replayState.seed, &replayState.events, payload.data());
  bool written = WriteSealedFile(replayState.filePath, payload.data(), static_cast<uint32_t>(payload.size()));
  DiscardReplayRecording();
  return written;
}

void DiscardReplayRecording() {
  RecordListClear(&replayState.events);
  replayState.recording = false;
  replayState.overflowed = false;
}

void LoadReplayForPlayback(const char* path, uint32_t count, bool isDemo) {
  RecordListClear(&replayState.events);
  replayState.events.forward = true;
  // The count comes from the score table: the file must hold that many
  // events before anything is allocated for them.
  const uint64_t size = ReplayPayloadSize(count);
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) ShutdownWithError("%s: check failed: open", path);
  if (count > ReplayMaxEvents || static_cast<uint64_t>(st.st_size) != size + SealedOverhead)
    ShutdownWithError("%s: check failed: size", path);
  std::vector<uint8_t> payload(size);
  ReadSealedFile(path, payload.data(), static_cast<uint32_t>(size));
  const ReplayCheck check = StartReplayPlayback(payload.data(), count, isDemo);
  if (check != ReplayCheck::Passed) ShutdownWithError("%s: check failed: %s", path, ReplayCheckName(check));
}

ReplayCheck StartReplayPlayback(const uint8_t* payload, uint32_t count, bool isDemo) {
  RecordListClear(&replayState.events);
  replayState.events.forward = true;
  uint32_t seed = 0;
  const ReplayCheck check = ParseReplayPayload(payload, ReplayPayloadSize(count), count, &seed, &replayState.events);
  if (check != ReplayCheck::Passed) return check;
  replayState.seed = seed;

  FreeLabel();
  SetTransparentColor(255, 0, 255);
  replayState.labelSheet = LoadImage(isDemo ? "data/res/replay/demo.png" : "data/res/replay/replay.png", ImageTextured);
  replayState.labelImage = CreateSubImage(0, shellState.language == 1 ? 0 : 200, 505, 173, replayState.labelSheet);

  replayState.frame = 0;
  inputState.lastButtonMask = 0;
  ResetGameInput();
  replayState.viewerOkReleased = false;
  replayState.playing = true;
  stageRun.gameRandomState = replayState.seed;
  return ReplayCheck::Passed;
}

void RewindReplayPlayback() {
  RecordListRewind(&replayState.events);
  replayState.frame = 0;
  inputState.lastButtonMask = 0;
  ResetGameInput();
  shellState.replayAbortRequested = false;
  stageRun.gameRandomState = replayState.seed;
}

void EndReplayPlayback() {
  FreeLabel();
  RecordListClear(&replayState.events);
  replayState.playing = false;
  shellState.replayAbortRequested = false;
  // The record followed the replay; what the viewer holds now (the Ok that
  // stopped it) must not be a fresh press in the browser or the title.
  ResetGameInput();
}

void ReleaseReplayState() {
  if (replayState.playing) EndReplayPlayback();
  DiscardReplayRecording();
}
