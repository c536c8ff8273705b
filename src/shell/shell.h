// The game shell: the process-wide shell state, the system resources shared by
// every scene, start-up, the scene dispatch and the one way out.
#pragma once

#include <cstdint>

struct ShellState {
  int32_t language = 0;  // 0 not chosen yet, 1 first language (Japanese), 2 second (English)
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

// What the title menu returns to the dispatch.
enum TitleChoice : int {
  TitleStart = 0, TitleScores = 1, TitleSettings = 2, TitleMusicRoom = 3, TitleExit = 4,
  TitleLeft = 6, TitleIdle = 7,
};

[[noreturn]] void GameMain();
// Configures and starts the media layer and loads what every scene shares.
// Returns only on success.
void Startup(float windowScale);
// Stops the music, releases everything in a fixed order, ends the media layer
// and the process with shellState.exitStatus. Safe from any point after
// Startup began, whatever was loaded.
[[noreturn]] void Shutdown();
// Shutdown with exit status 1 after one line on standard error, written by
// LogLine (the program's name in front).
[[noreturn]] void ShutdownWithError(const char* format, ...) __attribute__((format(printf, 1, 2)));

void BuildSineTable();
void LoadSystemResources();
void FreeSystemResources();
void LoadFpsDigits();
void FreeFpsDigits();
// Plays a menu sound (select, ok, cancel, boo) in the background from the start.
void PlaySystemSound(int handle);
