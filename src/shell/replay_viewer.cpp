// The replay viewer's controls, its pause, its speeds, its exact seeks and
// its bar.
#include "shell/replay_viewer.h"

#include <cstdio>
#include <cstring>

#include "media/media.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/replay_state.h"
#include "shell/shell.h"

ReplayViewer replayViewer;

namespace {

// Whether the music was last left muted.
bool musicMuted = false;

void FollowQuiet() {
  const bool quiet = ViewerQuiet();
  if (quiet == musicMuted) return;
  musicMuted = quiet;
  musicState.muted = quiet;
  SetEffectsSilenced(quiet ? 1 : 0);
  if (musicState.handle != -1 && musicState.phase == MusicPhase::Playing)
    SetSoundVolume(quiet ? 0 : 10000, musicState.handle);
}

// Keeps every animation on the phase the straight playback has on this
// frame, whatever frames were spent paused, in the pause menu or before a
// new pass.
void KeepPhase() {
  const uint32_t want = replayViewer.startCounter + replayViewer.frame;
  const uint32_t next = shellState.frameCounter + 1;
  // Both wrap: the distance modulo 2^32 is taken apart modulo the period.
  const uint32_t behind = next - want;  // how far ahead of the phase the counter is
  shellState.frameCounter += (ViewerCounterPeriod - behind % ViewerCounterPeriod) % ViewerCounterPeriod;
}

int StageOf(uint32_t frame) {
  int k = -1;
  for (int i = 0; i < replayViewer.stageCount; ++i)
    if (replayViewer.stageStarts[i] <= frame) k = i;
  return k;
}

void Controls() {
  ReplayViewer& v = replayViewer;
  const InputRecord& in = menuInput;
  bool touched = false;
  if (in.Pressed(ButtonCancel)) {
    v.paused = !v.paused;
    touched = true;
  }
  if (in.Pressed(ButtonUp) && v.speed + 1 < ViewerSpeedCount) v.speed += 1, touched = true;
  if (in.Pressed(ButtonDown) && v.speed > 0) v.speed -= 1, touched = true;
  if (in.Pressed(ButtonRight)) {
    touched = true;
    if (v.paused) {
      v.stepPending = true;
    } else {
      const int k = StageOf(v.frame);
      if (k + 1 < v.stageCount) ViewerSeek(v.stageStarts[k + 1]);
    }
  }
  if (in.Pressed(ButtonLeft)) {
    touched = true;
    const int k = StageOf(v.frame);
    uint32_t target = 0;
    // Within about a second of a stage's start, Left goes to the one before.
    if (k >= 0) target = v.frame - v.stageStarts[k] < 31 ? (k > 0 ? v.stageStarts[k - 1] : 0) : v.stageStarts[k];
    ViewerSeek(target);
  }
  if (touched) v.barFrames = ViewerBarFrames;
}

// Frames while paused: the last picture with the bar, the controls, until
// resumed, a step asked for or the playback left.
void PausedFrames() {
  ReplayViewer& v = replayViewer;
  while (v.paused && !v.stepPending && !replayState.restartRequested && !LeaveRequested()) {
    DrawViewerBar();
    PaceFrame();
    PresentFrame();
    if (ProcessMessage() != 0) Shutdown();
    RunFrameHook();
    SampleMenuInput();
    if (menuInput.Pressed(ButtonOk)) shellState.replayAbortRequested = true;
    Controls();
    shellState.frameCounter += 1;
  }
}

bool FilterEvent(GameEvent event) {
  if (event == GameEvent::Stage) ViewerNoteStage();
  // What the viewer plays undrawn is not shown, nor told.
  return !ViewerUnseen();
}

const FrameViewer Hooks = {ViewerRunning, ViewerUnseen, ViewerBeforeFrame, DrawViewerBar, ViewerAfterSample};

}  // namespace

void ViewerBegin() {
  replayViewer = ReplayViewer();
  replayViewer.active = true;
  replayViewer.scanning = true;
  replayViewer.drawAllowed = GetRasterizing() != 0;
  replayViewer.shown = false;
  replayViewer.startCounter = shellState.frameCounter;
  replayViewer.scanLimit = ViewerScanMargin;
  if (replayState.events.tail) {
    ReplayEvent last;
    memcpy(&last, replayState.events.tail->data, sizeof last);
    replayViewer.scanLimit += last.frame;
  }
  replayState.restartRequested = false;
  SetRasterizing(0);
  SeedRandom(replayState.seed);
  SetFrameViewer(&Hooks);
  SetEventFilter(FilterEvent);
  FollowQuiet();
}

bool ViewerRestart() {
  ReplayViewer& v = replayViewer;
  if (v.scanning && !shellState.replayAbortRequested) {
    v.scanning = false;
    v.length = v.frame;
    replayState.restartRequested = true;
    v.seeking = false;
    v.seekTo = 0;
  }
  if (!replayState.restartRequested || shellState.replayAbortRequested || shellState.returnToTitleRequested)
    return false;
  replayState.restartRequested = false;
  v.frame = 0;
  v.stepPending = false;
  v.shown = !v.seeking;
  SetRasterizing(v.shown && v.drawAllowed ? 1 : 0);
  EndTransition();
  StopMusic();
  SeedRandom(replayState.seed);
  FollowQuiet();
  return true;
}

void ViewerEnd() {
  SetFrameViewer(nullptr);
  SetEventFilter(nullptr);
  replayState.restartRequested = false;
  if (replayViewer.drawAllowed) SetRasterizing(1);
  replayViewer = ReplayViewer();
  FollowQuiet();
}

bool ViewerRunning() { return replayViewer.active && replayState.playing && !shellState.pauseMenuOpen; }

bool ViewerUnseen() {
  const ReplayViewer& v = replayViewer;
  return v.active && (v.scanning || v.seeking);
}

bool ViewerQuiet() {
  const ReplayViewer& v = replayViewer;
  return v.active && (v.scanning || v.seeking || v.speed > ViewerLastSoundSpeed);
}

void ViewerSeek(uint32_t frame) {
  ReplayViewer& v = replayViewer;
  v.paused = false;
  v.stepPending = false;
  if (frame > v.frame) {
    v.seeking = true;
    v.seekTo = frame;
  } else {
    replayState.restartRequested = true;
    v.seeking = frame > 1;
    v.seekTo = frame;
  }
}

void ViewerBeforeFrame(bool* present, int* slots) {
  const ReplayViewer& v = replayViewer;
  *present = v.shown;
  *slots = v.paused ? 1 : ViewerSpeeds[v.speed].slots;
}

void ViewerAfterSample() {
  ReplayViewer& v = replayViewer;
  v.frame += 1;
  if (!v.scanning && !v.seeking) {
    v.stepPending = false;
    Controls();
    PausedFrames();
  }
  if (v.seeking && v.frame >= v.seekTo) v.seeking = false;
  // A run that does not end on its own (its replay cut short) is scanned
  // only so far.
  if (v.scanning && v.frame >= v.scanLimit) replayState.restartRequested = true;
  const int every = ViewerSpeeds[v.speed].frames;
  v.shown = !v.scanning && !v.seeking && (every <= 1 || v.frame % every == 0 || v.paused);
  SetRasterizing(v.shown && v.drawAllowed ? 1 : 0);
  if (v.barFrames > 0 && v.shown) v.barFrames -= 1;
  FollowQuiet();
  // Undrawn frames leave the counter alone; the first one shown takes the phase.
  if (!ViewerUnseen()) KeepPhase();
}

void ViewerNoteStage() {
  ReplayViewer& v = replayViewer;
  if (v.active && v.scanning && v.stageCount < ViewerMaxStages) v.stageStarts[v.stageCount++] = v.frame;
}

void DrawViewerBar() {
  const ReplayViewer& v = replayViewer;
  if (!v.paused && v.barFrames <= 0) return;
  // A thin strip along the bottom, opaque so that drawing it again over the
  // same picture (paused) changes nothing.
  const int top = 452, bottom = 480, left = 150, right = 630;
  FillScreenRect(0, top, 640, bottom, 255, 16, 20, 28);
  const uint32_t length = v.length ? v.length : 1;
  const int span = right - left;
  const int filled = static_cast<int>(static_cast<uint64_t>(v.frame < length ? v.frame : length) * span / length);
  FillScreenRect(left, top + 12, right, top + 16, 255, 70, 76, 92);
  FillScreenRect(left, top + 12, left + filled, top + 16, 255, 120, 190, 240);
  for (int i = 0; i < v.stageCount; ++i) {
    const int x = left + static_cast<int>(static_cast<uint64_t>(v.stageStarts[i]) * span / length);
    FillScreenRect(x, top + 8, x + 2, top + 20, 255, 240, 200, 80);
  }
  FillScreenRect(left + filled - 1, top + 5, left + filled + 2, top + 23, 255, 255, 255, 255);
  // Paused: two bars; playing: one box per speed, the chosen one lit.
  if (v.paused) {
    FillScreenRect(10, top + 7, 15, top + 21, 255, 255, 255, 255);
    FillScreenRect(19, top + 7, 24, top + 21, 255, 255, 255, 255);
  } else {
    for (int s = 0; s < ViewerSpeedCount; ++s) {
      const int x = 8 + 6 * s, h = 4 + 2 * s;
      const int lit = s == v.speed ? 255 : s == ViewerNormalSpeed ? 130 : 80;
      FillScreenRect(x, top + 21 - h, x + 4, top + 21, 255, lit, lit, lit);
    }
  }
  // The time, minutes and seconds, in the frame-rate digits.
  const uint32_t seconds = static_cast<uint32_t>(static_cast<uint64_t>(v.frame) * 32 / 1000);
  const int digits[4] = {static_cast<int>(seconds / 600 % 10), static_cast<int>(seconds / 60 % 10),
                         static_cast<int>(seconds % 60 / 10), static_cast<int>(seconds % 10)};
  const float xs[4] = {56, 70, 90, 104};
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, 255);
  for (int i = 0; i < 4; ++i)
    if (fpsImages.digits[digits[i]] != -1)
      DrawImageStretched(xs[i], top + 2, xs[i] + 14, top + 22, fpsImages.digits[digits[i]], DrawTransparent);
  FillScreenRect(85, top + 7, 88, top + 10, 255, 255, 255, 255);
  FillScreenRect(85, top + 15, 88, top + 18, 255, 255, 255, 255);
}
