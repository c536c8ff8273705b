// The frame step: overlays over the last picture, the 32 ms frame slot,
// presenting, messages, the music fade, the buttons and the camera.
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "media/media.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/replay_state.h"
#include "shell/shell.h"

PacingState pacingState;
MenuState menuState;
TransitionState transitionState;
InputState inputState;
InputRecord gameInput;
InputRecord menuInput;
ReplayState replayState;

namespace {
PauseMenuHook pauseMenuHook = nullptr;
const FrameViewer* frameViewer = nullptr;
ViewState* frameCamera = nullptr;
}  // namespace

#ifndef NDEBUG
namespace {
// The game's records are plain globals for one thread, the one that runs the
// frame steps; debug builds check it.
bool OnGameThread() {
  static const std::thread::id gameThread = std::this_thread::get_id();
  return std::this_thread::get_id() == gameThread;
}
}  // namespace
#endif

void SetPauseMenuHook(PauseMenuHook hook) { pauseMenuHook = hook; }
void SetFrameViewer(const FrameViewer* viewer) { frameViewer = viewer; }
void SetFrameCamera(ViewState* view) { frameCamera = view; }

void ResetFrameState() {
  pacingState = PacingState();
  menuState = MenuState();
  transitionState = TransitionState();
  const int32_t ok = inputState.padBitOk, cancel = inputState.padBitCancel;
  inputState = InputState();
  gameInput = InputRecord();
  menuInput = InputRecord();
  inputState.padBitOk = ok;
  inputState.padBitCancel = cancel;
}

bool LeaveRequested() {
  return shellState.returnToTitleRequested || shellState.replayAbortRequested || replayState.restartRequested;
}

bool FrameStep() {
  assert(OnGameThread());
  if (LeaveRequested()) return true;
  if (IsKeyDown(KeyEscape)) {
    if (shellState.language == 0) Shutdown();
    if (!shellState.pauseMenuOpen && pauseMenuHook && pauseMenuHook()) Shutdown();
  }
  // A viewed playback may show the last picture longer (slow), not at all
  // (fast, seeking) or stand still on it (paused).
  const FrameViewer* viewer = frameViewer && frameViewer->running() ? frameViewer : nullptr;
  bool present = true;
  int slots = 1;
  if (viewer) viewer->beforeFrame(&present, &slots);
  DrawTransition();
  if (present) {
    DrawReplayIndicator();
    if (viewer) viewer->drawBar();
    DrawFpsOverlay();
    for (int k = 0; k < slots; ++k) {
      PaceFrame();
      PresentFrame();
      if (ProcessMessage() != 0) Shutdown();
    }
  } else if ((shellState.frameCounter & 63) == 0) {
    if (ProcessMessage() != 0) Shutdown();
  }
  MusicFadeTick();
  // The viewer's undrawn frames (its first pass, a seek) are not the
  // program's frames: no hook sees them and the counter stands.
  const bool unseen = viewer && viewer->unseen();
  if (!unseen) RunFrameHook();
  SampleInput();
  if (viewer) viewer->afterSample();
  if (!shellState.pauseMenuOpen) EaseView();
  if (!unseen) shellState.frameCounter += 1;
  return false;
}

void PaceFrame() {
  PacingState& p = pacingState;
  uint32_t now = GetMilliseconds(0);
  if (!p.started) {
    p.started = true;
    p.lastFrameTime = now;
    p.secondStart = now;
    p.tally = 0;
  }
  const int32_t r = static_cast<int32_t>(p.lastFrameTime - now) + 32;
  int32_t carry = 0;
  if (r >= 2) {
    WaitMilliseconds(static_cast<uint32_t>(r - 1));
  } else {
    carry = r - 1;
    if (carry < -32) carry = -32;
  }
  now = GetMilliseconds(0);
  p.lastFrameTime = now + static_cast<uint32_t>(carry);
  p.lastCarry = carry;
  p.tally += 1;
  if (static_cast<int32_t>(now - p.secondStart) > 1000) {
    shellState.fpsCount = p.tally;
    p.tally = 0;
    p.secondStart = now;
  }
}

// ---- buttons ----

namespace {
const int ButtonKeys[ButtonCount] = {KeyDown, KeyLeft, KeyRight, KeyUp, KeyZ, KeyX};

// Return and the keypad's Enter confirm as well as Z: the first keys a new
// player tries. They are the same Ok button, in replays too.
bool KeyDownFor(int button) {
  if (IsKeyDown(ButtonKeys[button])) return true;
  return button == ButtonOk && (IsKeyDown(KeyReturn) || IsKeyDown(KeyPadEnter));
}

int PadBitOf(int button) {
  if (button == ButtonOk) return inputState.padBitOk;
  if (button == ButtonCancel) return inputState.padBitCancel;
  return button;
}

bool BitSet(int value, int bit) { return bit >= 0 && bit < 31 && (value >> bit) & 1; }
}  // namespace

InputRecord NextInputRecord(const InputRecord& previous, uint32_t mask) {
  InputRecord next;
  next.mask = mask & ButtonMaskAll;
  for (int n = 0; n < ButtonCount; ++n)
    next.buttonCounter[n] =
        (mask & (1u << n)) ? (previous.buttonCounter[n] < 2 ? previous.buttonCounter[n] + 1 : 2) : 0;
  const uint32_t upDown = (1u << ButtonUp) | (1u << ButtonDown);
  const uint32_t leftRight = (1u << ButtonLeft) | (1u << ButtonRight);
  if ((mask & upDown) == upDown) next.buttonCounter[ButtonUp] = next.buttonCounter[ButtonDown] = 0;
  if ((mask & leftRight) == leftRight) next.buttonCounter[ButtonLeft] = next.buttonCounter[ButtonRight] = 0;
  return next;
}

void ApplyButtonMask(uint32_t mask) { gameInput = NextInputRecord(gameInput, mask); }

void ResetGameInput() {
  gameInput = InputRecord();
  inputState.heldOver = 0;
  inputState.holdAtNextSample = true;
}

namespace {
uint32_t DeviceMask() {
  const int pad = ReadPadState(PadSourcePad1);
  uint32_t mask = 0;
  for (int n = 0; n < ButtonCount; ++n)
    if (BitSet(pad, PadBitOf(n)) || KeyDownFor(n)) mask |= 1u << n;
  return mask;
}

void RecordMask(uint32_t mask) {
  // A game longer than a replay holds, or one whose events memory refuses,
  // stops recording here: it can no longer be played back, so it is never kept.
  if (replayState.frame >= ReplayMaxFrames) {
    replayState.overflowed = true;
  } else if (mask != inputState.lastButtonMask) {
    const ReplayEvent event{replayState.frame, mask};
    if (replayState.eventCount >= ReplayMaxEvents || !RecordListAppend(&replayState.events, &event, sizeof event)) {
      replayState.overflowed = true;
    } else {
      replayState.eventCount += 1;
      inputState.lastButtonMask = mask;
    }
  }
  if (!replayState.overflowed) replayState.frame += 1;
}
}  // namespace

void SampleInput() {
  const uint32_t devices = DeviceMask();
  menuInput = NextInputRecord(menuInput, devices);
  if (shellState.pauseMenuOpen) {
    // The game stands still: its record, the replay and its frame count wait.
    inputState.pausedLastSample = true;
    return;
  }
  if (inputState.pausedLastSample) {
    // Buttons pressed in the pause menu and still down reach the game only
    // once released and pressed again, as in the recording.
    inputState.pausedLastSample = false;
    inputState.heldOver |= devices & ~gameInput.mask;
  }
  if (inputState.holdAtNextSample) {
    inputState.holdAtNextSample = false;
    inputState.heldOver = devices;
  }
  inputState.heldOver &= devices;

  const bool playing = replayState.playing;
  const uint32_t mask = playing ? NextReplayMask() & ReplayMaskBits : devices & ~inputState.heldOver;
  gameInput = NextInputRecord(gameInput, mask);
  if (playing) {
    // The viewer's Ok stops the playback from its 30th frame on. It never
    // reaches the replayed game, which sees only the recorded buttons, and
    // the press that started the playback counts only once it was released.
    if (!(devices & (1u << ButtonOk)))
      replayState.viewerOkReleased = true;
    else if (replayState.viewerOkReleased && replayState.frame >= 30)
      shellState.replayAbortRequested = true;
  }
  if (replayState.recording && !replayState.overflowed) RecordMask(mask);
}

void SampleMenuInput() { menuInput = NextInputRecord(menuInput, DeviceMask()); }

uint32_t NextReplayMask() {
  RecordNode* node = replayState.events.cursor;
  if (node) {
    ReplayEvent event;
    memcpy(&event, node->data, sizeof event);
    if (event.frame == replayState.frame) {
      inputState.lastButtonMask = event.buttonMask;
      RecordListAdvance(&replayState.events);
    }
    replayState.frame += 1;
  }
  return inputState.lastButtonMask;
}

// ---- camera ----

namespace {
void EaseToward(float* current, float target, float step) {
  if (*current < target) {
    *current += step;
    if (*current > target) *current = target;
  }
  if (*current > target) {
    *current -= step;
    if (*current < target) *current = target;
  }
}
}  // namespace

void EaseView() {
  if (!frameCamera) return;
  ViewState& view = *frameCamera;
  EaseToward(&view.cameraX, view.cameraTargetX, view.cameraSpeed);
  EaseToward(&view.cameraY, view.cameraTargetY, view.cameraSpeed);
  EaseToward(&view.zoom, view.zoomTarget, view.zoomSpeed);
}

// ---- overlays ----

void StartTransition(TransitionKind kind) {
  transitionState.kind = kind;
  transitionState.step = 0;
  transitionState.steps = 33;
  transitionState.r = transitionState.g = transitionState.b = 0;
}

void EndTransition() { transitionState.kind = TransitionKind::None; }

void DrawTransition() {
  TransitionState& t = transitionState;
  if (t.kind == TransitionKind::None || shellState.pauseMenuOpen) return;
  for (int i = 0; i < 16; ++i) {
    const int s = static_cast<int>((t.steps - 20) * 0.0625 * i);
    if (t.kind == TransitionKind::Cover) {
      const int right = 40 * (16 - i);
      if (t.step < s) continue;
      const int left = t.step > s + 20 ? right - 40 : right - 2 * (t.step - s);
      FillScreenRect(left, 0, right, 480, 255, t.r, t.g, t.b);
    } else {
      const int left = 40 * (15 - i);
      if (t.step > s + 20) continue;
      const int right = t.step < s ? left + 40 : left + 2 * (s + 20 - t.step);
      FillScreenRect(left, 0, right, 480, 255, t.r, t.g, t.b);
    }
  }
  t.step += 1;
  if (t.step >= t.steps + 1) t.kind = TransitionKind::None;
}

void DrawReplayIndicator() {
  if (!replayState.playing || shellState.pauseMenuOpen) return;
  const int t = static_cast<int>(shellState.frameCounter % 60);
  const int alpha = 255 - std::abs(static_cast<int>((30 - t) * 8.5));
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, alpha);
  DrawImage(67.5f, 153.5f, replayState.labelImage, DrawTransparent);
}

void DrawFpsOverlay() {
  float rate = static_cast<float>(shellState.fpsCount) * (1.0f / 33.0f);
  int value = static_cast<int>(rate * 100.0f + 0.5f);
  if (value > 999) value = 999;
  if (value < 0) value = 0;
  const int digits[3] = {value / 100, value / 10 % 10, value % 10};
  const float xs[3] = {563, 578, 593};
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, 200);
  DrawImage(520, 6, fpsImages.label, DrawTransparent);
  for (int i = 0; i < 3; ++i) DrawImage(xs[i], 6, fpsImages.digits[digits[i]], DrawTransparent);
  DrawImage(608, 7, fpsImages.percent, DrawTransparent);
}

// ---- shared helpers ----

int MenuCursorStep() {
  if (gameInput.buttonCounter[ButtonUp] == 1) {
    menuState.menuCursor -= 1;
    PlaySystemSound(systemResources.seSelect);
  }
  if (gameInput.buttonCounter[ButtonDown] == 1) {
    menuState.menuCursor += 1;
    PlaySystemSound(systemResources.seSelect);
  }
  if (menuState.menuCursor <= -1) menuState.menuCursor = menuState.menuItemCount - 1;
  if (menuState.menuCursor >= menuState.menuItemCount) menuState.menuCursor = 0;
  if (gameInput.buttonCounter[ButtonOk] == 1) {
    PlaySystemSound(systemResources.seOk);
    return 1;
  }
  if (gameInput.buttonCounter[ButtonCancel] == 1) {
    PlaySystemSound(systemResources.seCancel);
    return 2;
  }
  return 0;
}

void FillScreenRect(int x1, int y1, int x2, int y2, int alpha, int r, int g, int b) {
  SetDrawBrightness(r, g, b);
  SetBlendMode(BlendAlpha, alpha);
  DrawRectangle(x1, y1, x2, y2, PackColor(r, g, b), RectFilled);
}
