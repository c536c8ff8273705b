// The title: the title picture with a blinking prompt, a five-item menu in a
// box that opens and closes, and the idle time-out to the demo.
#include "media/media.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "stage/resources.h"

namespace {
constexpr int PromptIdleFrames = 660;
// The open menu closes after this many frames without a press: each press of
// any button starts the count again, so a menu being read never closes.
constexpr int MenuIdleFrames = 330;

struct TitleAssets {
  int picture = -1;
  int sheet = -1;
  int prompt = -1, items = -1, cursor = -1;
};

void LoadTitleAssets(TitleAssets* a) {
  const bool first = shellState.language == 1;
  SetTransparentColor(255, 0, 255);
  a->picture = LoadImage("data/res/title/title.jpg", ImageTextured);
  a->sheet = LoadImage("data/res/title/menu.png", ImageTextured);
  a->prompt = CreateSubImage(0, first ? 0 : 40, 480, 40, a->sheet);
  a->items = CreateSubImage(first ? 0 : 220, 80, 220, 220, a->sheet);
  a->cursor = CreateSubImage(0, 480, 22, 25, a->sheet);
}

void FreeTitleAssets(TitleAssets* a) {
  FreeImage(a->prompt, ImageFreeQuiet);
  FreeImage(a->items, ImageFreeQuiet);
  FreeImage(a->cursor, ImageFreeQuiet);
  FreeImage(a->sheet, ImageFreeQuiet);
  FreeImage(a->picture, ImageFreeQuiet);
  *a = TitleAssets();
}

void DrawAt(float x, float y, int image) {
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, AlphaFull);
  DrawImage(x, y, image, DrawTransparent);
}

void DrawTitlePicture(const TitleAssets& a, int brightness) {
  SetDrawBrightness(brightness, brightness, brightness);
  SetBlendMode(BlendAlpha, AlphaFull);
  DrawImage(0, 0, a.picture, DrawTransparent);
}

// Frame `i` (0..9) of the box opening: a bar widening from the centre over
// frames 0..4, then growing to the menu's height over frames 5..9.
void DrawBoxFrame(int i) {
  if (i < 5)
    FillScreenRect(320 - 29 * i, 238, 320 + 29 * i, 242, 150, 0, 0, 0);
  else
    FillScreenRect(175, 238 - 22 * (i - 5), 465, 242 + 22 * (i - 5), 150, 0, 0, 0);
}

enum class Outcome { Done, Leave };

// The blinking prompt until Ok (Done) or the idle time-out (`*idled`).
Outcome RunPrompt(const TitleAssets& a, bool* idled) {
  for (int idle = 0;; ++idle) {
    if (idle >= PromptIdleFrames) {
      *idled = true;
      return Outcome::Done;
    }
    if (FrameStep()) return Outcome::Leave;
    DrawTitlePicture(a, 255);
    if ((shellState.frameCounter / 10) % 2 == 0) DrawAt(80, 400, a.prompt);
    if (gameInput.buttonCounter[ButtonOk] == 1) {
      PlaySystemSound(systemResources.seOk);
      return Outcome::Done;
    }
  }
}

// The box animation, frames `from` to `to` inclusive (either direction).
Outcome RunBox(const TitleAssets& a, int from, int to) {
  const int step = from <= to ? 1 : -1;
  for (int i = from;; i += step) {
    if (FrameStep()) return Outcome::Leave;
    DrawTitlePicture(a, 255);
    DrawBoxFrame(i);
    if (i == to) return Outcome::Done;
  }
}

bool AnyButtonPressed() {
  for (int button = 0; button < ButtonCount; ++button)
    if (gameInput.Pressed(button)) return true;
  return false;
}

// The open menu: the chosen item, or TitleLeft after Cancel or the time-out.
Outcome RunMenu(const TitleAssets& a, int* result) {
  menuState.menuCursor = 0;
  menuState.menuItemCount = 5;
  for (int idle = 0; idle < MenuIdleFrames; ++idle) {
    if (FrameStep()) return Outcome::Leave;
    if (AnyButtonPressed()) idle = 0;
    DrawTitlePicture(a, 255);
    FillScreenRect(175, 128, 465, 352, 150, 0, 0, 0);
    DrawAt(245, 130, a.items);
    const int chosen = MenuCursorStep();
    DrawAt(215, static_cast<float>(43 * menuState.menuCursor + 142), a.cursor);
    if (chosen == 1) {
      *result = menuState.menuCursor;
      return Outcome::Done;
    }
    if (chosen == 2) break;
  }
  *result = TitleLeft;
  return Outcome::Done;
}

Outcome RunFade(const TitleAssets& a, int from, int to) {
  const int step = from <= to ? 1 : -1;
  for (int k = from;; k += step) {
    if (FrameStep()) return Outcome::Leave;
    DrawTitlePicture(a, 17 * k);
    if (k == to) return Outcome::Done;
  }
}

// Everything after loading; the TitleChoice to return.
int RunTitle(const TitleAssets& a) {
  if (RunFade(a, 0, 14) == Outcome::Leave) return TitleLeft;
  for (;;) {
    bool idled = false;
    if (RunPrompt(a, &idled) == Outcome::Leave) return TitleLeft;
    if (idled) return TitleIdle;
    int result = TitleLeft;
    if (RunBox(a, 0, 9) == Outcome::Leave || RunMenu(a, &result) == Outcome::Leave || RunBox(a, 9, 0) == Outcome::Leave)
      return TitleLeft;
    if (result == TitleLeft) continue;  // back to the prompt with a fresh idle count
    FadeOutMusic();
    if (RunFade(a, 14, 0) == Outcome::Leave) return TitleLeft;
    return result;
  }
}
}  // namespace

int TitleScene() {
  EmitEvent(GameEvent::Scene, "TitleScene");
  TitleAssets assets;
  LoadTitleAssets(&assets);
  // Every way on from here into a game run (a new game, the score browser,
  // the idle demo) loads the run's pictures and sounds on its first frame:
  // they are decoded while the title shows.
  PrepareGameResources();
  // Left alone when it already plays, so it runs on across returns to the title.
  PlayMusic("data/res/title/title.ogg");
  const int result = RunTitle(assets);
  FreeTitleAssets(&assets);
  return result;
}
