// The settings screen: asks for the pad button to use as Ok, then for the one
// to use as Cancel, and stores the pair. Only pad buttons 4 to 15 can be
// assigned (0 to 3 are the directions); the keys Z and X stay Ok and Cancel.
#include "media/media.h"
#include "save/save.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"

namespace {
constexpr int FirstAssignablePadBit = 4;
constexpr int LastAssignablePadBit = 15;

struct SettingsAssets {
  int back = -1;
  int sheet = -1;
  int heading = -1;
  int rows[4] = {-1, -1, -1, -1};
};

enum class SettingsPhase { ReleaseForOk, AskOk, ReleaseForCancel, AskCancel };

// The sheet's rows shown at y 128, 156 and 214 for each question: the two
// languages phrase the questions with different pieces.
void DrawQuestionRows(const SettingsAssets& a, bool cancelQuestion) {
  static constexpr int QuestionRows[2][2][3] = {
      {{0, 2, 3}, {0, 1, 3}},  // Ok question: first language, other
      {{1, 2, 3}, {0, 2, 3}},  // Cancel question
  };
  static constexpr float QuestionRowY[3] = {128, 156, 214};
  const int* rows = QuestionRows[cancelQuestion ? 1 : 0][shellState.language == 1 ? 0 : 1];
  for (int i = 0; i < 3; ++i) DrawImage(74.5f, QuestionRowY[i], a.rows[rows[i]], DrawTransparent);
}

bool AnyAssignableDown(int pad) { return (pad & 0xFFF0) != 0; }

// The highest assignable pad button down (each one down plays the ok sound),
// or -1 when none is.
int TakePadButton(int pad) {
  int chosen = -1;
  for (int bit = FirstAssignablePadBit; bit <= LastAssignablePadBit; ++bit) {
    if (pad & (1 << bit)) {
      chosen = bit;
      PlaySystemSound(systemResources.seOk);
    }
  }
  return chosen;
}

// The questions' frames. True when both were answered, with the two answers.
bool AskButtons(const SettingsAssets& a, int* okBit, int* cancelBit) {
  SettingsPhase phase = SettingsPhase::ReleaseForOk;
  for (;;) {
    // Left through the pause menu's return to title: nothing is stored, so
    // that a half-answered question never changes the player's buttons.
    if (FrameStep()) return false;
    SetDrawBrightness(255, 255, 255);
    SetBlendMode(BlendAlpha, AlphaFull);
    DrawImage(0, 0, a.back, DrawTransparent);
    DrawImage(204, 40, a.heading, DrawTransparent);
    const int pad = ReadPadState(PadSourcePad1);
    // The Cancel key (X unless rebound) leaves the screen.
    const bool xDown = BindingDown(ButtonCancel, 0);
    if (phase == SettingsPhase::ReleaseForOk || phase == SettingsPhase::ReleaseForCancel) {
      if (AnyAssignableDown(pad) || xDown) continue;
      phase = phase == SettingsPhase::ReleaseForOk ? SettingsPhase::AskOk : SettingsPhase::AskCancel;
    }
    const bool cancelQuestion = phase == SettingsPhase::AskCancel;
    DrawQuestionRows(a, cancelQuestion);
    if (xDown) {
      PlaySystemSound(systemResources.seCancel);
      return false;
    }
    const int bit = TakePadButton(pad);
    if (bit < 0) continue;
    if (!cancelQuestion) {
      *okBit = bit;
      phase = SettingsPhase::ReleaseForCancel;
    } else {
      *cancelBit = bit;
      return true;
    }
  }
}
}  // namespace

void SettingsScene() {
  EmitEvent(GameEvent::Scene, "SettingsScene");
  SettingsAssets assets;
  SetTransparentColor(255, 0, 255);
  assets.back = LoadImage("data/res/config/back.jpg", ImageTextured);
  assets.sheet = LoadImage(shellState.language == 1 ? "data/res/config/configj.png" : "data/res/config/confige.png",
                           ImageTextured);
  assets.heading = CreateSubImage(0, 0, 232, 45, assets.sheet);
  for (int k = 0; k < 4; ++k) assets.rows[k] = CreateSubImage(0, 50 + 25 * k, 491, 23, assets.sheet);

  // The candidates start at the defaults on every entry.
  int okBit = 4, cancelBit = 5;
  if (AskButtons(assets, &okBit, &cancelBit)) {
    gameSettings.bindings.padBit[ButtonOk] = okBit;
    gameSettings.bindings.padBit[ButtonCancel] = cancelBit;
    SaveSettings();
  }

  FreeImage(assets.heading, ImageFreeQuiet);
  for (int row : assets.rows) FreeImage(row, ImageFreeQuiet);
  FreeImage(assets.sheet, ImageFreeQuiet);
  FreeImage(assets.back, ImageFreeQuiet);
}
