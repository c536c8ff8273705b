// Start-up, the title dispatch and what the program releases on the way out.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/app.h"
#include "media/media.h"
#include "media/runtime/program_log.h"
#include "save/replay.h"
#include "save/save.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"

namespace {
// The data set's marker: the save format's version plus a fixed offset.
constexpr uint32_t DataMarkerOffset = 0x514D0000u;
constexpr const char* MarkerPath = "data/res/zirid.als";

void CheckDataMarker() {
  DataFileHandle file = DataFileOpen(MarkerPath, 0);
  if (file == 0) {
    char cwd[512];
    if (!getcwd(cwd, sizeof cwd)) snprintf(cwd, sizeof cwd, ".");
    ShutdownWithError("data set missing at %s (no data.zq and no data/res/)", cwd);
  }
  uint8_t bytes[4] = {};
  const size_t got = DataFileRead(bytes, 4, file);
  DataFileClose(file);
  const uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  if (got != 4 || value != dataVersion + DataMarkerOffset)
    ShutdownWithError("the data set is of another version (marker %s)", MarkerPath);
}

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
// asked for; a SCALE that is no number of at least 1 (a window smaller than
// the picture would show nothing of it) is said in one line and gives the
// full screen.
double WindowedScale() {
  const char* text = getenv("QM_WINDOW");
  if (!text || !*text) return 0.0;
  char* end = nullptr;
  const double scale = strtod(text, &end);
  if (*end != '\0' || !std::isfinite(scale) || scale < 1.0) {
    LogLine("QM_WINDOW=%.40s is not a scale of 1 or more; the game runs full screen", text);
    return 0.0;
  }
  return scale;
}

// Alt+Return and F11: full screen <-> window, kept in the options.
void ToggleDisplay() {
  gameSettings.fullscreen = !gameSettings.fullscreen;
  ChangeWindowMode(gameSettings.fullscreen ? 0 : 1);
  SaveOptions();
}

// One copy of the game per save folder, whatever the environment says (a
// second one would write over the first one's table and replays).
void LockTheSaveFolder() {
  if (shellState.allowOtherInstances) return;
  const SaveFolderLock lock = LockSaveFolder();
  if (lock == SaveFolderLock::Busy) ShutdownWithError("another copy of the game is using %s/", SaveFolder);
  if (lock == SaveFolderLock::NotAFile)
    ShutdownWithError("%s is not a file the game can lock; remove it and start again", SaveFolderLockPath);
}

// The program's part of the way out, between the shell's pictures and its
// sounds: a recording or playback in progress, the score table, the lock.
void ReleaseProgram() {
  ReleaseReplayState();
  FreeScoreTable();
  UnlockSaveFolder();
}

}  // namespace

void Startup(float windowScale) {
  SetReleaseHook(ReleaseProgram);
  SetPauseMenuHook(PauseMenu);
  // The frame pacing sleeps with millisecond accuracy on its own here: there
  // is no timer resolution to request.
  SetScreenMode(640, 480, 32, 60);
  // The options come before the window: they say how it opens. The tools
  // that check replays and stages, which must act alike on every machine,
  // leave the player's options alone.
  if (!shellState.allowOtherInstances) LoadOptions();
  SetInputBindings(&gameSettings.bindings);
  SetScreenOptions(&gameSettings.screen);
  SetDisplayToggleHook(ToggleDisplay);
  const double windowed = WindowedScale();
  if (windowed > 0.0) gameSettings.fullscreen = false;
  ChangeWindowMode(gameSettings.fullscreen ? 0 : 1);
  SetWindowTitle("Quill Marsh");
  SetLogOutput(0);
  SetAllowMultipleInstances(shellState.allowOtherInstances ? 1 : 0);
  SetUseArchives(1);
  // A window (asked for or switched to) is the options' size, or twice the
  // picture, shrunk to fit the desktop.
  const double optionScale = gameSettings.windowScale > 0.0 ? gameSettings.windowScale : 2.0 * windowScale;
  SetWindowScale(windowed > 0.0 ? windowed : optionScale);
  SetScalingMode(gameSettings.scaling);
  SetWaitVSync(0);
  SetWindowIcon(WindowIconGame);
  SetAlwaysRun(1);
  // Refused before any window opens.
  LockTheSaveFolder();
  if (MediaInit() != 0) {
    const char* why = GetLastInitError();
    ShutdownWithError("%s", *why ? why : "cannot start: the media layer did not start");
  }
  // Where the save folder comes with the media layer (the web page mounts
  // its stored saves as the layer starts), it is there to lock only now.
  if (!SaveFolderLocked()) LockTheSaveFolder();
  SelectDrawTarget(DrawTargetBack);
  SetDrawFilterMode(FilterNearest);
  SetClipRect(0, 0, 640, 480);
  SetArchiveExtension("zq");
  SetArchiveKey("r736fern");
  CheckDataMarker();
  LoadSettings();
  LoadFpsDigits();
  BuildSineTable();
  LoadScoreTable();
  CleanSaveFolder();
  LoadSystemResources();
  ClearScreenTwice();
  if (ProcessMessage() != 0) Shutdown();
}

void GameMain() {
  Startup(1.0f);
  SplashScene();
  LanguageSelectScene();
  for (;;) {
    shellState.returnToTitleRequested = false;
    switch (TitleScene()) {
      case TitleStart:
        PurposeAndHowToScene();
        GameRun();
        break;
      case TitleScores:
        ScoreBrowserScene(GameRun);
        break;
      case TitleSettings:
        SettingsScene();
        break;
      case TitleMusicRoom:
        MusicRoomScene();
        break;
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
