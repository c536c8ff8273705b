// The pause menu: opened from FrameStep by Escape once a language is chosen;
// continue, return to the title or quit. One level deep: while it is open the
// running scene draws nothing and everything that tests pauseMenuOpen stands.
#include "media/media.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"

namespace {
enum PauseItem : int { PauseContinue = 0, PauseReturnToTitle = 1, PauseQuit = 2 };
constexpr int PauseItemCount = 3;

struct PauseAssets {
  int sheet = -1;
  int heading = -1, items = -1, cursor = -1;
  int plate = -1;  // opaque, under the heading, items and cursor
};

// The paused scene's last picture is still in the back buffer: the first
// frame dims it once, and every frame draws the menu on its plate over it.
constexpr int PauseVeilAlpha = 150;

void DrawPauseMenu(const PauseAssets& a, int cursor, bool firstFrame) {
  if (firstFrame) FillScreenRect(0, 0, 640, 480, PauseVeilAlpha, 0, 0, 0);
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, AlphaFull);
  DrawImage(110, 74, a.plate, DrawTransparent);
  DrawImage(125.5f, 90, a.heading, DrawTransparent);
  DrawImage(278, 245, a.items, DrawTransparent);
  DrawImage(232, static_cast<float>(58 * cursor + 249), a.cursor, DrawTransparent);
}

// The menu's frames; the item it closes with.
int RunPauseMenu(const PauseAssets& a) {
  int cursor = PauseContinue;
  for (bool first = true;; first = false) {
    // FrameStep cannot report a leave here: the flags are only set by this
    // menu (after it closes) and by replay viewing, which stands while paused.
    // Should one be set anyway, the menu closes as if continued.
    if (FrameStep()) return PauseContinue;
    if (menuInput.buttonCounter[ButtonUp] == 1) {
      cursor -= 1;
      PlaySystemSound(systemResources.seSelect);
    }
    if (menuInput.buttonCounter[ButtonDown] == 1) {
      cursor += 1;
      PlaySystemSound(systemResources.seSelect);
    }
    if (cursor < 0) cursor = PauseItemCount - 1;
    if (cursor >= PauseItemCount) cursor = 0;
    DrawPauseMenu(a, cursor, first);
    if (menuInput.buttonCounter[ButtonOk] == 1) {
      PlaySystemSound(systemResources.seOk);
      return cursor;
    }
    if (menuInput.buttonCounter[ButtonCancel] == 1) {
      PlaySystemSound(systemResources.seCancel);
      return PauseContinue;
    }
  }
}
}  // namespace

bool PauseMenu() {
  if (shellState.pauseMenuOpen) return false;
  EmitEvent(GameEvent::Scene, "PauseMenu");
  shellState.pauseMenuOpen = true;
  const char* path = shellState.language == 1 ? "data/res/pause/pausej.png" : "data/res/pause/pausee.png";
  PauseAssets assets;
  SetTransparentColor(255, 0, 255);
  assets.sheet = LoadImage(path, ImageTextured);
  assets.heading = CreateSubImage(0, 0, 389, 57, assets.sheet);
  assets.items = CreateSubImage(0, 60, 230, 160, assets.sheet);
  assets.cursor = CreateSubImage(0, 240, 30, 33, assets.sheet);
  assets.plate = CreateSubImage(0, 280, 420, 346, assets.sheet);
  PlaySystemSound(systemResources.seOk);

  const int item = RunPauseMenu(assets);

  FreeImage(assets.heading, ImageFreeQuiet);
  FreeImage(assets.items, ImageFreeQuiet);
  FreeImage(assets.cursor, ImageFreeQuiet);
  FreeImage(assets.plate, ImageFreeQuiet);
  FreeImage(assets.sheet, ImageFreeQuiet);
  shellState.pauseMenuOpen = false;
  if (item == PauseReturnToTitle) shellState.returnToTitleRequested = true;
  return item == PauseQuit;
}
