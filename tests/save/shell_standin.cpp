// TEST-ONLY STAND-IN for the game shell, the frame step and the game run,
// which are not on this branch yet. Remove this file when the real shell is
// merged. Defines: shellState, systemResources, inputState, runState,
// menuState, Shutdown, ShutdownWithError, PlaySystemSound, FrameStep,
// MenuCursorStep, FadeOutMusic, GameRun, replayState, FreeImageSlot, the
// replay viewer's passes (one pass, no controls), plus the test controls in
// shell_standin.h.
#include "save/shell_standin.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "media/media.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "app/app.h"
#include "shell/replay_state.h"
#include "shell/replay_viewer.h"
#include "stage/run.h"

ShellState shellState;
SystemResources systemResources;
InputState inputState;
InputRecord gameInput;
InputRecord menuInput;
RunState runState;
MenuState menuState;
ReplayState replayState;
Standin standin;

void Shutdown() {
  fflush(stdout);
  fflush(stderr);
  _exit(shellState.exitStatus);
}

void ShutdownWithError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLineV(format, args);
  va_end(args);
  shellState.exitStatus = 1;
  Shutdown();
}

void FreeImageSlot(int* handle) {
  if (*handle != -1) FreeImage(*handle, ImageFreeQuiet);
  *handle = -1;
}

void ResetGameInput() { gameInput = InputRecord(); }

void PlaySystemSound(int handle) { standin.soundsPlayed.push_back(handle); }

// Presents the previous picture, then takes the next scripted button mask
// (a press is a bit that was clear the frame before).
bool FrameStep() {
  if (shellState.returnToTitleRequested || shellState.replayAbortRequested) return true;
  PresentFrame();
  ++standin.frames;
  if (standin.frames > standin.frameLimit) return true;
  uint32_t mask = standin.script.empty() ? 0 : standin.script.front();
  if (!standin.script.empty()) standin.script.pop_front();
  for (int n = 0; n < ButtonCount; ++n) {
    if (mask & (1u << n))
      gameInput.buttonCounter[n] = gameInput.buttonCounter[n] < 2 ? gameInput.buttonCounter[n] + 1 : 2;
    else
      gameInput.buttonCounter[n] = 0;
  }
  shellState.frameCounter += 1;
  return false;
}

int MenuCursorStep() {
  if (gameInput.buttonCounter[ButtonUp] == 1) menuState.menuCursor -= 1;
  if (gameInput.buttonCounter[ButtonDown] == 1) menuState.menuCursor += 1;
  if (menuState.menuCursor == -1) menuState.menuCursor = menuState.menuItemCount - 1;
  if (menuState.menuCursor == menuState.menuItemCount) menuState.menuCursor = 0;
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

void FadeOutMusic() { ++standin.musicFades; }

void ViewerBegin() {}
bool ViewerRestart() { return false; }
void ViewerEnd() {}

void GameRun() {
  standin.gameRuns.push_back({stageRun.gameRandomState, menuState.menuCursor});
  menuState.menuCursor = 3;  // a scene of the run moving the shared cursor
  if (standin.gameRunHook) standin.gameRunHook();
}
