// The language select: once per start, before the first title; sets the
// game-wide language and remembers the chosen line for the next start.
#include "media/media.h"
#include "save/save.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/shell.h"

namespace {
struct LanguageAssets {
  int sheet = -1;
  int heading = -1, choices = -1, cursor = -1;
};

void DrawLanguageScreen(const LanguageAssets& assets) {
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, AlphaFull);
  DrawImage(0, 0, systemResources.systemBackImage, DrawTransparent);
  DrawImage(158, 90, assets.heading, DrawTransparent);
  DrawImage(208, 302, assets.choices, DrawTransparent);
}
}  // namespace

void LanguageSelectScene() {
  EmitEvent(GameEvent::Scene, "LanguageSelectScene");
  LanguageAssets assets;
  SetTransparentColor(255, 0, 255);
  assets.sheet = LoadImage("data/res/lang/lang.png", ImageTextured);
  assets.heading = CreateSubImage(0, 0, 324, 72, assets.sheet);
  assets.choices = CreateSubImage(0, 80, 264, 79, assets.sheet);
  assets.cursor = CreateSubImage(0, 160, 22, 25, assets.sheet);

  menuState.menuItemCount = 2;
  menuState.menuCursor = 0;
  // The cursor starts on the line chosen last time; anything but a line of
  // this menu (no file yet, or a value from elsewhere) starts it on line 0.
  const int saved = LoadLanguageChoice();
  if (saved == 0 || saved == 1) menuState.menuCursor = saved;

  // No leave flag can be set yet (no language, so no pause menu; no replay),
  // and Escape ends the program inside FrameStep: the result needs no test.
  FrameStep();
  DrawLanguageScreen(assets);
  while (MenuCursorStep() != 1) {  // Cancel only plays its sound
    SetDrawBrightness(255, 255, 255);
    SetBlendMode(BlendAlpha, AlphaFull);
    DrawImage(157, static_cast<float>(44 * menuState.menuCursor + 304), assets.cursor, DrawTransparent);
    FrameStep();
    DrawLanguageScreen(assets);
  }

  shellState.language = menuState.menuCursor == 0 ? 1 : 2;
  SaveLanguageChoice(menuState.menuCursor);
  FreeImage(assets.heading, ImageFreeQuiet);
  FreeImage(assets.choices, ImageFreeQuiet);
  FreeImage(assets.cursor, ImageFreeQuiet);
  FreeImage(assets.sheet, ImageFreeQuiet);
}
