// The mode select at the start of a route: a menu of the four play modes, each
// usable once until all four have been used, then the route and the chosen
// mode announced on black.
#include <cassert>
#include <cstdio>

#include "media/media.h"
#include "save/save.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "stage/run.h"

namespace {
// The cells of the per-language sheet, all at x 0: the heading, the four mode
// names, the four route names.
constexpr int NameCells = 9;
constexpr int NameCellY[NameCells] = {0, 32, 64, 96, 128, 160, 192, 224, 256};
constexpr int NameCellSize[2][NameCells][2] = {
    {{255, 21}, {186, 20}, {162, 20}, {186, 20}, {138, 24}, {145, 28}, {117, 30}, {115, 27}, {292, 29}},
    {{322, 18}, {150, 20}, {126, 20}, {138, 22}, {222, 20}, {205, 24}, {160, 22}, {191, 22}, {117, 22}},
};
// Under them, one line per mode (560 x 26, 32 apart from y 288).
constexpr int ModeLineY = 288;
constexpr int ModeLineW = 560, ModeLineH = 26;
constexpr int HeadingCell = 0;
constexpr int FirstModeCell = 1;
constexpr int FirstRouteCell = 5;

struct ModeSelect {
  int language = 0;  // 0 first language's sheet, 1 second
  int nameSheet = -1;
  int names[NameCells] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int modeLines[4] = {-1, -1, -1, -1};
  int itemSheet = -1;
  int items[4][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};  // [mode][used]
  int cursorImage = -1;
  int cursor = 0;
};

void LoadModeSelect(ModeSelect* s) {
  s->language = shellState.language == 1 ? 0 : 1;
  SetTransparentColor(255, 0, 255);
  s->nameSheet =
      LoadImage(s->language == 0 ? "data/res/game/modeselj.png" : "data/res/game/modesele.png", ImageTextured);
  for (int c = 0; c < NameCells; ++c)
    s->names[c] =
        CreateSubImage(0, NameCellY[c], NameCellSize[s->language][c][0], NameCellSize[s->language][c][1], s->nameSheet);
  for (int m = 0; m < 4; ++m)
    s->modeLines[m] = CreateSubImage(0, ModeLineY + 32 * m, ModeLineW, ModeLineH, s->nameSheet);
  s->itemSheet = LoadImage("data/res/game/mode.png", ImageTextured);
  for (int m = 0; m < 4; ++m)
    for (int u = 0; u < 2; ++u) s->items[m][u] = CreateSubImage(180 * u, 36 * m, 180, 36, s->itemSheet);
  s->cursorImage = CreateSubImage(0, 144, 31, 28, s->itemSheet);
}

void FreeModeSelect(ModeSelect* s) {
  for (int& name : s->names) FreeImageSlot(&name);
  for (int& line : s->modeLines) FreeImageSlot(&line);
  FreeImageSlot(&s->nameSheet);
  for (auto& mode : s->items)
    for (int& item : mode) FreeImageSlot(&item);
  FreeImageSlot(&s->cursorImage);
  FreeImageSlot(&s->itemSheet);
}

// A name cell centred on x 320 at height y.
void DrawCentredName(const ModeSelect& s, int cell, float y, int alpha) {
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, alpha);
  DrawImage(320.0f - static_cast<float>(NameCellSize[s.language][cell][0]) / 2.0f, y, s.names[cell], DrawTransparent);
}

// The menu names the route it is for while the player chooses, under the
// heading, as the announcement names it after the choice.
void DrawMenu(const ModeSelect& s, int route) {
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, AlphaFull);
  DrawImage(0, 0, systemResources.systemBackImage, DrawTransparent);
  DrawCentredName(s, HeadingCell, 120, 255);
  DrawCentredName(s, FirstRouteCell + route, 150, 255);
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, AlphaFull);
  for (int m = 0; m < 4; ++m)
    DrawImage(250, static_cast<float>(210 + 40 * m), s.items[m][runState.modeUsed[m] ? 1 : 0], DrawTransparent);
  DrawImage(204, static_cast<float>(214 + 40 * s.cursor), s.cursorImage, DrawTransparent);
  DrawImage(320.0f - ModeLineW / 2.0f, 380, s.modeLines[s.cursor], DrawTransparent);
}

bool Pressed(int button) { return gameInput.buttonCounter[button] == 1; }

// Only mode 1 with no items yet; all four again once all have been used.
void PrepareModeFlags() {
  bool* used = runState.modeUsed;
  if (GetCurrentScore() == 0) {
    used[0] = true, used[1] = false, used[2] = true, used[3] = true;
  } else if (used[0] && used[1] && used[2] && used[3]) {
    used[0] = used[1] = used[2] = used[3] = false;
  }
}

// The menu until a free mode is chosen. False when the scene must end.
bool ChooseMode(ModeSelect* s, int route) {
  s->cursor = 0;
  for (;;) {
    if (FrameStep()) return false;
    DrawMenu(*s, route);
    if (Pressed(ButtonUp)) {
      s->cursor = s->cursor == 0 ? 3 : s->cursor - 1;
      PlaySystemSound(systemResources.seSelect);
    }
    if (Pressed(ButtonDown)) {
      s->cursor = s->cursor == 3 ? 0 : s->cursor + 1;
      PlaySystemSound(systemResources.seSelect);
    }
    if (!Pressed(ButtonOk)) continue;
    if (runState.modeUsed[s->cursor]) {
      PlaySystemSound(systemResources.seBoo);
      continue;
    }
    stageRun.playMode = s->cursor;
    runState.modeUsed[s->cursor] = true;
    const char detail[2] = {static_cast<char>('0' + s->cursor), 0};
    EmitEvent(GameEvent::Mode, detail);
    PlaySystemSound(systemResources.seOk);
    return true;
  }
}

void DrawAnnouncement(const ModeSelect& s, int route, int alpha) {
  FillScreenRect(0, 0, 640, 480, 255, 0, 0, 0);
  DrawCentredName(s, FirstRouteCell + route, 180, alpha);
  DrawCentredName(s, FirstModeCell + stageRun.playMode, 260, alpha);
}

// Route and mode on black: 15 frames in, up to 66 held (Ok or Cancel cut it
// short), 15 out.
void Announce(const ModeSelect& s, int route) {
  for (int k = 0; k < 15; ++k) {
    if (FrameStep()) return;
    DrawAnnouncement(s, route, 17 * k);
  }
  for (int f = 0; f < 66; ++f) {
    if (FrameStep()) return;
    DrawAnnouncement(s, route, 255);
    if (Pressed(ButtonOk) || Pressed(ButtonCancel)) {
      PlaySystemSound(systemResources.seOk);
      break;
    }
  }
  for (int k = 14; k >= 0; --k) {
    if (FrameStep()) return;
    DrawAnnouncement(s, route, 17 * k);
  }
}
}  // namespace

void ModeSelectScene(int route) {
  EmitEvent(GameEvent::Scene, "ModeSelectScene");
  assert(route >= RouteRed && route <= RouteYellow);
  if (route < 0 || route > 3) route = 0;
  ModeSelect s;
  LoadModeSelect(&s);
  PrepareModeFlags();
  const bool chosen = ChooseMode(&s, route);
  FadeOutMusic();
  if (chosen) Announce(s, route);
  FreeModeSelect(&s);
}
