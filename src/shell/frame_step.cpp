// The frame step: overlays over the last picture, the 32 ms frame slot,
// presenting, messages, the music fade, the buttons and the camera.
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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
DisplayToggleHook displayToggleHook = nullptr;
const InputBindings* inputBindings = nullptr;
// Per scan code: 0 up, 1 down as a game key, 2 down but pressed with a
// modifier held (no game key until released).
uint8_t gameKeyState[256] = {};
bool displayToggleHeld = false;
const ScreenOptions* screenOptions = nullptr;
}  // namespace

void SetScreenOptions(const ScreenOptions* options) { screenOptions = options; }

const ScreenOptions& CurrentScreenOptions() {
  static const ScreenOptions defaults;
  return screenOptions ? *screenOptions : defaults;
}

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
void SetDisplayToggleHook(DisplayToggleHook hook) { displayToggleHook = hook; }

void ResetFrameState() {
  pacingState = PacingState();
  menuState = MenuState();
  transitionState = TransitionState();
  inputState = InputState();
  gameInput = InputRecord();
  menuInput = InputRecord();
  memset(gameKeyState, 0, sizeof gameKeyState);
  displayToggleHeld = false;
}

bool LeaveRequested() {
  return shellState.returnToTitleRequested || shellState.replayAbortRequested || replayState.restartRequested;
}

namespace {
bool ModifierDown() {
  for (int key : {KeyLeftAlt, KeyRightAlt, KeyLeftCtrl, KeyRightCtrl, KeyLeftSuper, KeyRightSuper})
    if (IsKeyDown(key)) return true;
  return false;
}

// Alt+Return (or the keypad's Enter) and F11, once per press.
void CheckDisplayToggle() {
  const bool alt = IsKeyDown(KeyLeftAlt) || IsKeyDown(KeyRightAlt);
  const bool down = IsKeyDown(KeyF11) || (alt && (IsKeyDown(KeyReturn) || IsKeyDown(KeyPadEnter)));
  if (down && !displayToggleHeld && displayToggleHook) displayToggleHook();
  displayToggleHeld = down;
}

// Escape, or the pad's Back.
bool EscapeDown(int pad) { return GameKeyDown(KeyEscape) || ((pad >> PadBitBack) & 1); }
}  // namespace

bool GameKeyDown(int scanCode) {
  if (scanCode <= 0 || scanCode > 255) return false;
  uint8_t& state = gameKeyState[scanCode];
  if (!IsKeyDown(scanCode)) {
    state = 0;
    return false;
  }
  if (state == 0) state = ModifierDown() ? 2 : 1;
  return state == 1;
}

bool FrameStep() {
  assert(OnGameThread());
  if (LeaveRequested()) return true;
  CheckDisplayToggle();
  const int pad = ReadPadState(PadSourcePad1);
  const bool escape = EscapeDown(pad);
  if (escape || BindingDown(BindingPause, pad)) {
    // Before a language is chosen there is no pause menu: Escape ends the
    // game there, the pause button alone (the pad's Start) does nothing.
    if (shellState.language == 0) {
      if (escape) Shutdown();
    } else if (!shellState.pauseMenuOpen && pauseMenuHook && pauseMenuHook()) {
      Shutdown();
    }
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

// The frame slot counts from an absolute deadline on the monotonic clock: a
// quick frame is released FrameGapUs after the previous frame's reference,
// and a wait that wakes late does not push the next deadline later. A frame
// released after its deadline (its work took longer, or the wait overslept)
// keeps its reference at the deadline, so the next frames catch up, but at
// most CatchUpLimitUs behind its release, so a long stall is forgotten.
void PaceFrame() {
  PacingState& p = pacingState;
  uint64_t now = GetMicroseconds();
  if (!p.started) {
    p.started = true;
    p.lastFrameTime = now;
    p.secondStart = now;
    p.tally = 0;
  }
  const uint64_t deadline = p.lastFrameTime + FrameGapUs;
  if (now < deadline) WaitUntilMicroseconds(deadline);
  now = GetMicroseconds();
  p.lastFrameTime = now > deadline && now - deadline > CatchUpLimitUs ? now - CatchUpLimitUs : deadline;
  p.lastCarry = static_cast<int64_t>(p.lastFrameTime - now);
  p.tally += 1;
  if (now - p.secondStart > 1000000) {
    shellState.fpsCount = p.tally;
    p.tally = 0;
    p.secondStart = now;
  }
}

// ---- buttons ----

namespace {
bool BitSet(int value, int bit) { return bit >= 0 && bit < 31 && (value >> bit) & 1; }
}  // namespace

void SetInputBindings(const InputBindings* bindings) { inputBindings = bindings; }

const InputBindings& CurrentInputBindings() {
  static const InputBindings defaults = DefaultInputBindings();
  return inputBindings ? *inputBindings : defaults;
}

bool BindingDown(int binding, int padState) {
  if (binding < 0 || binding >= BindingCount) return false;
  const InputBindings& b = CurrentInputBindings();
  if (BitSet(padState, b.padBit[binding])) return true;
  for (int key : b.key[binding]) {
    if (GameKeyDown(key)) return true;
    // The keypad's Enter is the same key as Return.
    if (key == KeyReturn && GameKeyDown(KeyPadEnter)) return true;
  }
  return false;
}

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
    if (BindingDown(n, pad)) mask |= 1u << n;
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
  if (!CurrentScreenOptions().showFrameRate) return;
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
