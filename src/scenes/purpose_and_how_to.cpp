// The how-to and purpose pages shown before a game: two full-screen pictures
// in the chosen language, each dismissed with Ok or Cancel.
#include "media/media.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"

namespace {
struct PageAssets {
  int howTo = -1;
  int purpose = -1;
};

void DrawPage(int image, int brightness, int alpha) {
  SetDrawBrightness(brightness, brightness, brightness);
  SetBlendMode(BlendAlpha, alpha);
  DrawImage(0, 0, image, DrawTransparent);
}

// Shows `image` until Ok or Cancel is pressed (both confirm). False when the
// scene must end.
bool ShowPageUntilPressed(int image) {
  for (;;) {
    if (FrameStep()) return false;
    DrawPage(image, 255, 255);
    if (gameInput.buttonCounter[ButtonOk] == 1 || gameInput.buttonCounter[ButtonCancel] == 1) {
      PlaySystemSound(systemResources.seOk);
      return true;
    }
  }
}

// The steps in order; false as soon as a FrameStep says the scene must end.
bool RunPages(const PageAssets& pages) {
  for (int k = 0; k < 10; ++k) {
    if (FrameStep()) return false;
    DrawPage(pages.howTo, static_cast<int>(25.5 * k), 255);
  }
  if (!ShowPageUntilPressed(pages.howTo)) return false;
  for (int k = 0; k < 10; ++k) {
    if (FrameStep()) return false;
    const int a = static_cast<int>(25.5 * k);
    DrawPage(pages.howTo, 255, 255 - a);
    DrawPage(pages.purpose, 255, a);
  }
  if (!ShowPageUntilPressed(pages.purpose)) return false;
  for (int k = 9; k >= 0; --k) {
    if (FrameStep()) return false;
    DrawPage(pages.purpose, static_cast<int>(25.5 * k), 255);
  }
  return true;
}
}  // namespace

void PurposeAndHowToScene() {
  EmitEvent(GameEvent::Scene, "PurposeAndHowToScene");
  const bool first = shellState.language == 1;
  PageAssets pages;
  SetTransparentColor(255, 0, 255);
  pages.howTo = LoadImage(first ? "data/res/title/howtoj.jpg" : "data/res/title/howtoe.jpg", ImageTextured);
  pages.purpose = LoadImage(first ? "data/res/title/purposej.jpg" : "data/res/title/purposee.jpg", ImageTextured);
  RunPages(pages);
  FreeImage(pages.howTo, ImageFreeQuiet);
  FreeImage(pages.purpose, ImageFreeQuiet);
}
