// Replays: starting, saving and dropping a recording, and loading one for
// playback with its label. The per-frame recording and reading happen in the
// shell's input sampling.
#include "save/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "media/image/image.h"
#include "media/random/random.h"
#include "media/runtime/program_log.h"
#include "media/runtime/runtime.h"
#include "save/save.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "board/stage_record.h"

namespace {

// -1 marks no picture, and both are reset so a second call frees nothing.
void FreeLabel() {
  if (replayState.labelImage != -1) FreeImage(replayState.labelImage, ImageFreeQuiet);
  if (replayState.labelSheet != -1) FreeImage(replayState.labelSheet, ImageFreeQuiet);
  replayState.labelImage = replayState.labelSheet = -1;
}

}  // namespace

// The path is cut to fit filePath.
void StartReplayRecording(const char* path) {
  snprintf(replayState.filePath, sizeof replayState.filePath, "%s", path);
  RecordListClear(&replayState.events);
  replayState.events.forward = true;
  replayState.frame = 0;
  // Recording, BeginPlayback and RewindReplayPlayback all start from this same input state, with
  // no buttons and frame 0.
  inputState.lastButtonMask = 0;
  ResetGameInput();
  replayState.recording = true;
  replayState.overflowed = false;
  // The drawn seed is both the saved seed and the stage generator's state, so a playback that sets
  // the state from the saved seed starts the generator where the recording did.
  SeedRandom(static_cast<uint32_t>(GetCalendarSeconds()));
  replayState.seed = static_cast<uint32_t>(GetRandom(static_cast<int>(SealedMaxSeed)));
  stageRun.gameRandomState = replayState.seed;
}

// The recording is dropped whether or not the write succeeds.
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

bool CheckReplayImage(const uint8_t* image, uint64_t imageSize, uint32_t count, uint32_t* seed, RecordList* events,
                      std::string* why) {
  // Clearing first leaves the list empty on every refusal, including those before parsing.
  RecordListClear(events);
  events->forward = true;
  const uint64_t size = ReplayPayloadSize(count);
  // The whole image size is checked before anything is allocated: 3 events need 4 + 24 + 76 = 104
  // bytes.
  if (count > ReplayMaxEvents || imageSize != size + SealedOverhead) {
    if (why) *why = "size";
    return false;
  }
  std::vector<uint8_t> payload(size);
  const SealedCheck sealed = UnsealImage(image, imageSize, payload.data(), static_cast<uint32_t>(size));
  if (sealed != SealedCheck::Passed) {
    if (why) *why = SealedCheckName(sealed);
    return false;
  }
  const ReplayCheck parsed = ParseReplayPayload(payload.data(), size, count, seed, events);
  if (parsed != ReplayCheck::Passed) {
    if (why) *why = ReplayCheckName(parsed);
    return false;
  }
  return true;
}

namespace {
// The events are in place: the label, the frame count, the game's input
// record and the stage generator start the playback.
void BeginPlayback(uint32_t seed, bool isDemo) {
  // Only called once the events are in place; the earlier label, if any, is freed first.
  replayState.seed = seed;
  FreeLabel();
  // The transparent colour is set before the sheet is loaded.
  SetTransparentColor(255, 0, 255);
  replayState.labelSheet = LoadImage(isDemo ? "data/res/replay/demo.png" : "data/res/replay/replay.png", ImageTextured);
  replayState.labelImage = CreateSubImage(0, shellState.language == 1 ? 0 : 200, 505, 173, replayState.labelSheet);
  replayState.frame = 0;
  inputState.lastButtonMask = 0;
  ResetGameInput();
  replayState.viewerOkReleased = false;
  replayState.playing = true;
  // The stage generator restarts from the replay's seed, as it did when the recording began.
  stageRun.gameRandomState = replayState.seed;
}
}  // namespace

bool ReadReplayImage(const char* path, uint32_t count, std::vector<uint8_t>* image, std::string* why) {
  image->clear();
  // The count comes from the score table: the file must hold that many
  // events before anything is allocated for them.
  const uint64_t expected = ReplayPayloadSize(count) + SealedOverhead;
  // O_NONBLOCK keeps the open from waiting on a FIFO, which fstat then refuses as not regular.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    if (why) *why = "open";
    return false;
  }
  // The file's real size is compared with the expected one before the buffer grows: with no events
  // that is 80 bytes.
  if (count > ReplayMaxEvents || static_cast<uint64_t>(st.st_size) != expected) {
    close(fd);
    if (why) *why = "size";
    return false;
  }
  image->resize(expected);
  uint64_t got = 0;
  // Reads are retried after EINTR; an end of file or an error stops the loop, and a short read is
  // refused as "size".
  while (got < expected) {
    const ssize_t n = read(fd, image->data() + got, expected - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<uint64_t>(n);
  }
  close(fd);
  if (got != expected) {
    image->clear();
    if (why) *why = "size";
    return false;
  }
  return true;
}

bool LoadReplayImageForPlayback(const uint8_t* image, uint64_t imageSize, uint32_t count, bool isDemo,
                                std::string* why) {
  uint32_t seed = 0;
  // The checks write straight into replayState.events, and playback begins only when they all
  // pass.
  if (!CheckReplayImage(image, imageSize, count, &seed, &replayState.events, why)) return false;
  BeginPlayback(seed, isDemo);
  return true;
}

bool LoadReplayForPlayback(const char* path, uint32_t count, bool isDemo) {
  // The old events are dropped first. `why` names whichever step failed, and one log line reports
  // it.
  RecordListClear(&replayState.events);
  std::vector<uint8_t> image;
  std::string why;
  if (!ReadReplayImage(path, count, &image, &why) ||
      !LoadReplayImageForPlayback(image.data(), image.size(), count, isDemo, &why)) {
    LogLine("%s: check failed: %s; the replay cannot be played", path, why.c_str());
    return false;
  }
  return true;
}

ReplayCheck StartReplayPlayback(const uint8_t* payload, uint32_t count, bool isDemo) {
  RecordListClear(&replayState.events);
  replayState.events.forward = true;
  uint32_t seed = 0;
  // The size is derived from `count`, so only a count above ReplayMaxEvents fails the size check;
  // `payload` must hold ReplayPayloadSize(count) bytes.
  const ReplayCheck check = ParseReplayPayload(payload, ReplayPayloadSize(count), count, &seed, &replayState.events);
  if (check != ReplayCheck::Passed) return check;
  BeginPlayback(seed, isDemo);
  return ReplayCheck::Passed;
}

void RewindReplayPlayback() {
  // Events, frame, input, abort request and generator go back to their starting state; the label
  // and the playing flag stay.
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
  // A playback is ended only if one is running; any recording is always dropped.
  if (replayState.playing) EndReplayPlayback();
  DiscardReplayRecording();
}
