// The replay viewer: watching a recorded run from the score browser at any
// speed, paused, a frame at a time, and jumping to any stage of it. The
// frame step runs it while a viewed playback plays; its controls read the
// devices through menuInput, so nothing the viewer presses reaches the game.
//
// Keys and pad: X / Cancel pauses and resumes; Up and Down change the speed
// (1/4x to 16x); Right jumps to the next stage, or steps one frame while
// paused; Left jumps back to the start of this stage (of the one before
// within the first second of a stage; from the first stage, to the start).
// Ok stops the playback as before.
//
// Seeking is exact: the run is played again from its start (or on from where
// it is) without drawing or sound up to the frame sought, so the picture
// there is the one the straight playback draws.
#pragma once

#include <cstdint>

struct ViewerSpeed {
  int frames;  // counted frames per 32 ms slot (1 when slower)
  int slots;   // 32 ms slots per counted frame (1 when faster)
};
constexpr ViewerSpeed ViewerSpeeds[] = {{1, 4}, {1, 2}, {1, 1}, {2, 1}, {4, 1}, {8, 1}, {16, 1}};
constexpr int ViewerSpeedCount = 7;
constexpr int ViewerNormalSpeed = 2;
// Sound follows the playback up to this speed; beyond it, effects are left
// out and the music goes on muted.
constexpr int ViewerLastSoundSpeed = 3;
constexpr int ViewerMaxStages = 64;
// Frames the bar stays after the last control.
constexpr int ViewerBarFrames = 60;
// Every animation of the game repeats within this many frames: a run
// started again is started on the same phase of them.
constexpr uint32_t ViewerCounterPeriod = 240;
// The first pass ends this many frames after the replay's last change at
// the latest, whether or not the game has ended by then.
constexpr uint32_t ViewerScanMargin = 30000;

struct ReplayViewer {
  bool active = false;    // a viewed playback (the browser's, not the idle demo)
  bool scanning = false;  // the first pass: the whole run undrawn, for its length and stages
  bool paused = false;
  bool stepPending = false;
  bool seeking = false;           // playing undrawn and quiet up to seekTo
  bool shown = true;              // the picture of the last frame is shown (presented next)
  bool drawAllowed = true;        // rasterising was on when the viewer began (shown pictures are drawn)
  int speed = ViewerNormalSpeed;
  uint32_t frame = 0;  // counted frames of this pass of the run
  uint32_t seekTo = 0;
  uint32_t startCounter = 0;  // the frame counter when the playback began
  uint32_t length = 0;        // the run's counted frames (known after the scan)
  uint32_t scanLimit = 0;     // the first pass stops here
  uint32_t stageStarts[ViewerMaxStages] = {};
  int stageCount = 0;
  int barFrames = 0;
};
extern ReplayViewer replayViewer;

// The browser's playback begins: the first pass scans the run.
void ViewerBegin();
// After a pass of the run returned with restartRequested: readies the next
// pass (the caller has rewound the replay). True when a pass is to be run.
bool ViewerRestart();
void ViewerEnd();
// A viewed playback is running this frame (not in the pause menu).
bool ViewerRunning();
// The viewer plays undrawn (its first pass, a seek): these frames are not
// counted by the program, its hook does not see them and events are not told.
bool ViewerUnseen();
// Effects are left out and the music is muted (seeking, scanning, fast).
bool ViewerQuiet();
// Plays on to `frame` undrawn and quiet, from here or from the start.
void ViewerSeek(uint32_t frame);
// The frame step's parts: whether the last picture is shown and for how
// many slots; the controls after sampling; the bar over the picture.
void ViewerBeforeFrame(bool* present, int* slots);
void ViewerAfterSample();
void DrawViewerBar();
// A stage began (the event seam): its mark on the bar.
void ViewerNoteStage();
