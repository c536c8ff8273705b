// The shell's kit every scene shares: the process-wide shell state, the menu
// sounds and background, the frame-rate overlay's pictures, the sine table,
// freeing a handle slot, and the one orderly way out of the program.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "media/media.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/shell.h"

ShellState shellState;
SystemResources systemResources;
FpsImages fpsImages;
float sineTable[360];

namespace {
ReleaseHook releaseHook = nullptr;
}  // namespace

void SetReleaseHook(ReleaseHook hook) { releaseHook = hook; }

void FreeImageSlot(int* handle) {
  if (*handle != -1) FreeImage(*handle, ImageFreeQuiet);
  *handle = -1;
}

void FreeSoundSlot(int* handle) {
  if (*handle != -1) FreeSound(*handle, SoundFreeQuiet);
  *handle = -1;
}

void BuildSineTable() {
  for (int i = 0; i < 360; ++i) sineTable[i] = static_cast<float>(std::sin(i * M_PI / 180.0));
}

void LoadFpsDigits() {
  SetTransparentColor(255, 0, 255);
  fpsImages.sheet = LoadImage("data/res/fps/fps.png", ImageTextured);
  for (int d = 0; d < 10; ++d) fpsImages.digits[d] = CreateSubImage(20 * d, 0, 20, 28, fpsImages.sheet);
  fpsImages.label = CreateSubImage(0, 32, 45, 28, fpsImages.sheet);
  fpsImages.percent = CreateSubImage(60, 32, 23, 28, fpsImages.sheet);
}

void FreeFpsDigits() {
  FreeImageSlot(&fpsImages.sheet);
  FreeImageSlot(&fpsImages.label);
  for (int& digit : fpsImages.digits) FreeImageSlot(&digit);
  FreeImageSlot(&fpsImages.percent);
}

void LoadSystemResources() {
  SetTransparentColor(255, 0, 255);
  systemResources.systemBackImage = LoadImage("data/res/system/back.jpg", ImageTextured);
  const char* paths[4] = {"data/res/system/seselect.ogg", "data/res/system/seok.ogg", "data/res/system/secancel.ogg",
                          "data/res/system/seboo.ogg"};
  int* slots[4] = {&systemResources.seSelect, &systemResources.seOk, &systemResources.seCancel, &systemResources.seBoo};
  for (int i = 0; i < 4; ++i) {
    SetSoundLoadMode(SoundLoadDecoded);
    *slots[i] = LoadSound(paths[i], SoundVoices, SoundUnusedArgument);
  }
  for (int* slot : slots) SetSoundVolume(9375, *slot);
}

void FreeSystemResources() {
  FreeImageSlot(&systemResources.systemBackImage);
  FreeSoundSlot(&systemResources.seSelect);
  FreeSoundSlot(&systemResources.seOk);
  FreeSoundSlot(&systemResources.seCancel);
  FreeSoundSlot(&systemResources.seBoo);
}

void PlaySystemSound(int handle) { StartSound(handle, PlayBackground, PlayFromStart); }

void Shutdown() {
  StopMusic();
  FreeFpsDigits();
  if (releaseHook) releaseHook();
  FreeSystemResources();
  // The process ends below: the player who closed the window does not wait
  // for the sound device to be closed.
  SetExitAfterEnd(1);
  MediaEnd();
  EmitEvent(GameEvent::End);
  const int status = shellState.exitStatus;
  if (ExitHook hook = GetExitHook()) hook(status);
  fflush(stdout);
  exit(status);
}

void ShutdownWithError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLineV(format, args);
  va_end(args);
  shellState.exitStatus = 1;
  Shutdown();
}
