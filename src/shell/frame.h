// The frame step that begins every frame of every scene, and the small pieces
// the scenes share: the menu cursor, the music channel, the screen
// transition, the board camera and filled rectangles.
#pragma once

#include <cstdint>

// Runs one frame step: overlays, pacing, presenting, messages, music fade,
// input, camera. True when the calling scene must end now (return to title,
// replay stopped). May end the program. The game's records belong to the
// thread that runs the frame steps (asserted in debug builds).
bool FrameStep();
// The scenes are being left (return to title chosen, replay stopped): what
// FrameStep reports, for code that would start something new between frames.
bool LeaveRequested();
void PaceFrame();
void EaseView();
void DrawTransition();
void DrawReplayIndicator();
void DrawFpsOverlay();

// Opens the pause menu (Escape during a scene); true when the player chose
// to quit the program. The program registers the scene at start-up; without
// one, Escape opens no menu.
using PauseMenuHook = bool (*)();
void SetPauseMenuHook(PauseMenuHook hook);

// A replay viewer watching the playback (shell/replay_viewer.h), reached
// through these while it is set: whether it runs this frame, whether the
// frame is undrawn (not counted, no hook), whether the last picture is shown
// and for how many 32 ms slots, the bar over it, the controls after sampling.
struct FrameViewer {
  bool (*running)();
  bool (*unseen)();
  void (*beforeFrame)(bool* present, int* slots);
  void (*drawBar)();
  void (*afterSample)();
};
void SetFrameViewer(const FrameViewer* viewer);

// ---- pacing ----
// Times in microseconds of the media layer's monotonic clock.
struct PacingState {
  bool started = false;
  uint64_t lastFrameTime = 0;  // the reference the next frame's slot is counted from
  uint64_t secondStart = 0;
  int32_t tally = 0;
  int64_t lastCarry = 0;  // the last reference minus that frame's release (<= 0), kept for tests
};
// Between two releases when the work is quick.
constexpr uint64_t FrameGapUs = 31000;
// The most a late frame's reference is kept behind its release: short stalls
// are caught up, longer ones forgotten.
constexpr uint64_t CatchUpLimitUs = 32000;
extern PacingState pacingState;

// ---- vertical menus ----
struct MenuState {
  int32_t menuCursor = 0;
  int32_t menuItemCount = 0;
};
extern MenuState menuState;
// 0 nothing chosen, 1 Ok (choose menuCursor), 2 Cancel.
int MenuCursorStep();

// ---- music channel ----
enum class MusicPhase { Idle, Playing, FadingOut };
struct MusicState {
  int handle = -1;
  char name[32] = {};  // the path playing; empty when none or fading out
  MusicPhase phase = MusicPhase::Idle;
  int32_t fadeCounter = 0;
  bool muted = false;  // played at volume 0 (the replay viewer seeking or fast)
};
extern MusicState musicState;
void PlayMusic(const char* path);  // nothing when `path` is already playing
void StopMusic();
void FadeOutMusic();  // 66 frames, slow at first and steep at the end
void MusicFadeTick();

// ---- screen transition ----
enum class TransitionKind { None, Cover, Uncover };
struct TransitionState {
  TransitionKind kind = TransitionKind::None;
  int32_t step = 0;
  int32_t steps = 33;
  int32_t r = 0, g = 0, b = 0;
};
extern TransitionState transitionState;
// Starts a black transition of 33 steps.
void StartTransition(TransitionKind kind);
// Drops a running transition: its scene has ended, and its bands must not be
// drawn over the next one.
void EndTransition();

// ---- board camera ----
struct ViewState {
  float screenOffsetX = 320, screenOffsetY = 60;
  float cameraX = 320, cameraY = 0;
  float cameraTargetX = 0, cameraTargetY = 0;
  float cameraSpeed = 0;
  float zoom = 1, zoomTarget = 1, zoomSpeed = 0;
};
// The camera the frame step eases toward its targets (the running stage's,
// set when a stage loads); null eases nothing.
void SetFrameCamera(ViewState* view);

// Filled rectangle in the given colour and alpha.
void FillScreenRect(int x1, int y1, int x2, int y2, int alpha, int r, int g, int b);

// Resets every record of this header to its start value (tests).
void ResetFrameState();
