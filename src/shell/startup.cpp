// Start-up, the title dispatch and the one orderly way out of the program.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "media/media.h"
#include "save/replay.h"
#include "save/save.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "stage/game_run.h"

ShellState shellState;
SystemResources systemResources;
FpsImages fpsImages;
float sineTable[360];

namespace {
// The data set's marker: the save format's version plus a fixed offset.
constexpr uint32_t kDataMarkerOffset = 0x514D0000u;
constexpr const char* kMarkerPath = "data/res/zirid.als";

// Ends the program unless the marker file opens, yields four bytes and those bytes, read
// little-endian, equal dataVersion plus kDataMarkerOffset.
void CheckDataMarker() {
  DataFileHandle file = DataFileOpen(kMarkerPath, 0);
  if (file == 0) {
    char cwd[512];
    if (!getcwd(cwd, sizeof cwd)) snprintf(cwd, sizeof cwd, ".");
    ShutdownWithError("data set missing at %s (no data.zq and no data/res/)", cwd);
  }
  uint8_t bytes[4] = {};
  const size_t got = DataFileRead(bytes, 4, file);
  DataFileClose(file);
  // Byte 0 is the lowest; byte 3 is widened first so that shifting it by 24 never goes through a
  // signed int.
  const uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  if (got != 4 || value != dataVersion + kDataMarkerOffset)
    ShutdownWithError("the data set is of another version (marker %s)", kMarkerPath);
}

// Fills the screen black and presents it, then fills it black again unpresented, so the black
// picture is on screen and the next frame is drawn over black too.
void ClearScreenTwice() {
  for (int i = 0; i < 2; ++i) {
    SetDrawBrightness(0, 0, 0);
    SetBlendMode(BlendAlpha, AlphaFull);
    DrawRectangle(0, 0, 640, 480, PackColor(0, 0, 0), RectFilled);
    if (i == 0) PresentFrame();
  }
}

// QM_WINDOW=SCALE in the environment asks for a window of 640 x 480 times
// SCALE (shrunk to fit the desktop) instead of the full screen. 0 when not
// asked for or not a positive number.
double WindowedScale() {
  const char* text = getenv("QM_WINDOW");
  if (!text || !*text) return 0.0;
  char* end = nullptr;
  const double scale = strtod(text, &end);
  // Trailing text, infinity, NaN, zero and negatives all give 0: "2" gives 2.0, "1.5x" gives 0.
  if (*end != '\0' || !std::isfinite(scale) || scale <= 0.0) return 0.0;
  return scale;
}

void FreeImageSlot(int* handle) {
  if (*handle > 0) FreeImage(*handle, ImageFreeQuiet);
  *handle = -1;
}
void FreeSoundSlot(int* handle) {
  if (*handle != -1) FreeSound(*handle, SoundFreeQuiet);
  *handle = -1;
}
}  // namespace

void Startup(float windowScale) {
  // The frame pacing sleeps with millisecond accuracy on its own here: there
  // is no timer resolution to request.
  SetScreenMode(640, 480, 32, 60);
  // A valid QM_WINDOW scale both switches to a window and overrides windowScale; without it the
  // program runs full screen at windowScale.
  const double windowed = WindowedScale();
  ChangeWindowMode(windowed > 0.0 ? 1 : 0);
  SetWindowTitle("Quill Marsh");
  SetLogOutput(0);
  SetAllowMultipleInstances(shellState.allowOtherInstances ? 1 : 0);
  SetUseArchives(1);
  SetWindowScale(windowed > 0.0 ? windowed : windowScale);
  SetWaitVSync(0);
  SetWindowIcon(WindowIconGame);
  SetAlwaysRun(1);
  // One copy of the game per save folder, whatever the environment says (a
  // second one would write over the first one's table and replays); refused
  // before any window opens.
  if (!shellState.allowOtherInstances && LockSaveFolder() == SaveFolderLock::Busy)
    ShutdownWithError("another copy of the game is using %s/", SaveFolder);
  // A failed start ends the program with the media layer's own reason, or a fixed line when that
  // reason is empty.
  if (MediaInit() != 0) {
    const char* why = GetLastInitError();
    ShutdownWithError("%s", *why ? why : "cannot start: the media layer did not start");
  }
  SelectDrawTarget(DrawTargetBack);
  SetDrawFilterMode(FilterNearest);
  SetClipRect(0, 0, 640, 480);
  // The archive settings are in place before CheckDataMarker, the first read from the data set.
  SetArchiveExtension("zq");
  SetArchiveKey("r736fern");
  // The marker is checked before settings, pictures or the score table are read, so a data set of
  // another version stops the program first.
  CheckDataMarker();
  LoadSettings();
  LoadFpsDigits();
  BuildSineTable();
  LoadScoreTable();
  CleanSaveFolder();
  LoadSystemResources();
  ClearScreenTwice();
  // A quit message already waiting at this point ends the program through Shutdown.
  if (ProcessMessage() != 0) Shutdown();
}

void BuildSineTable() {
  // Entry i holds the sine of i degrees: sineTable[30] is 0.5, sineTable[90] is 1.
  for (int i = 0; i < 360; ++i) sineTable[i] = static_cast<float>(std::sin(i * M_PI / 180.0));
}

void LoadFpsDigits() {
  SetTransparentColor(255, 0, 255);
  fpsImages.sheet = LoadImage("data/res/fps/fps.png", ImageTextured);
  // Digit d is the 20x28 cell at x = 20*d on the sheet's top row (digit 3 at x = 60); the label
  // and percent sign are on the row at y = 32.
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
  const char* paths[4] = {"data/res/system/seselect.ogg", "data/res/system/seok.ogg",
                          "data/res/system/secancel.ogg", "data/res/system/seboo.ogg"};
  int* slots[4] = {&systemResources.seSelect, &systemResources.seOk, &systemResources.seCancel,
                   &systemResources.seBoo};
  for (int i = 0; i < 4; ++i) {
    // The load mode is set before every load; the menu sounds are loaded decoded, unlike the
    // streamed music.
    SetSoundLoadMode(SoundLoadDecoded);
    *slots[i] = LoadSound(paths[i], SoundVoices, SoundUnusedArgument);
  }
  // Each menu sound is set to 9375, a little under the 10000 the music plays at.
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
  // Music stops first; pictures, the replay, the score table, the menu resources and the save
  // folder's lock are then released before the media layer ends.
  StopMusic();
  FreeFpsDigits();
  ReleaseReplayState();
  FreeScoreTable();
  FreeSystemResources();
  UnlockSaveFolder();
  MediaEnd();
  EmitEvent(GameEvent::End);
  // The status is read only now, so the 1 set by ShutdownWithError reaches both the exit hook and
  // exit.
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

void GameMain() {
  Startup(1.0f);
  SplashScene();
  LanguageSelectScene();
  for (;;) {
    // Cleared before each title so that a return to title asked during one scene does not end the
    // next.
    shellState.returnToTitleRequested = false;
    switch (TitleScene()) {
      case TitleStart:
        PurposeAndHowToScene();
        GameRun();
        break;
      case TitleScores:
        ScoreBrowserScene();
        break;
      case TitleSettings:
        SettingsScene();
        break;
      case TitleMusicRoom:
        MusicRoomScene();
        break;
      // No break is needed: Shutdown never returns.
      case TitleExit:
        Shutdown();
      case TitleIdle:
        DemoReplayScene();
        break;
      default:
        break;
    }
  }
}
