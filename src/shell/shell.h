// The game shell's kit: the process-wide shell state, the system resources
// shared by every scene and the one way out. Start-up and the scene dispatch
// are the program's (app/app.h).
#pragma once

#include <cstdint>

struct ShellState {
  int32_t language = 0;                 // 0 not chosen yet, 1 first language (Japanese), 2 second (English)
  bool returnToTitleRequested = false;  // pause menu's return to title: every FrameStep ends the scene
  bool replayAbortRequested = false;    // the viewer stopped a replay: likewise
  bool pauseMenuOpen = false;
  uint32_t frameCounter = 0;  // +1 per frame step; wraps
  int32_t fpsCount = 33;      // frames counted in the last full second
  int exitStatus = 0;         // the status Shutdown ends the process with
  // The game runs once per user and once per save folder; the stage tools
  // and the replay checker, which write nothing there, set this before
  // Startup so that several of them (a test suite, a solver per stage) run
  // side by side, even beside the game.
  bool allowOtherInstances = false;
};
extern ShellState shellState;

struct SystemResources {
  int systemBackImage = -1;  // full-screen menu background
  int seSelect = -1, seOk = -1, seCancel = -1, seBoo = -1;
};
extern SystemResources systemResources;

// What the player chose about the screen (kept by the save data's settings).
struct ScreenOptions {
  bool showFrameRate = true;  // the frame-rate readout in the upper right corner
  bool gentle = false;        // fast blinks held steady, for players sensitive to them
};
// The options the frame step and the scenes draw with; null goes back to the defaults.
void SetScreenOptions(const ScreenOptions* options);
const ScreenOptions& CurrentScreenOptions();

// The frame-rate overlay's pictures.
struct FpsImages {
  int sheet = -1;
  int digits[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int label = -1;
  int percent = -1;
};
extern FpsImages fpsImages;

// sin(i degrees), i = 0..359; built once at start-up.
extern float sineTable[360];

// Stops the music, releases everything in a fixed order (the program's part
// through the release hook), ends the media layer and the process with
// shellState.exitStatus. Safe from any point after Startup began, whatever
// was loaded.
[[noreturn]] void Shutdown();
// Shutdown with exit status 1 after one line on standard error, written by
// LogLine (the program's name in front).
[[noreturn]] void ShutdownWithError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// What the program above the scenes releases on the way out (the replay, the
// score table, the save folder's lock), between the shell's own pictures and
// its sounds. Set by Startup; null releases nothing more.
using ReleaseHook = void (*)();
void SetReleaseHook(ReleaseHook hook);

// Frees the picture (or sound) in `*handle` unless it is -1, then sets -1.
void FreeImageSlot(int* handle);
void FreeSoundSlot(int* handle);

void BuildSineTable();
void LoadSystemResources();
void FreeSystemResources();
void LoadFpsDigits();
void FreeFpsDigits();
// Plays a menu sound (select, ok, cancel, boo) in the background from the start.
void PlaySystemSound(int handle);
