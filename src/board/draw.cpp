// In-stage drawing through the board camera: layers per theme, cells shaded
// by row, object sprites with danger rings, runners, particles and the score.
#include "board/draw.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "board/behaviours.h"
#include "media/media.h"
#include "shell/shell.h"

KeyTable panelTable;
KeyTable enemyTable;
BoardImages boardImages;

int AnimFrame() { return static_cast<int>((shellState.frameCounter >> 2) % 3); }

namespace {
// A world rectangle through the camera, image scaled into it.
void DrawWorld(float wx, float wy, float w, float h, int image) {
  const ViewState& v = viewState;
  const float x = v.screenOffsetX + v.zoom * (wx - v.cameraX);
  const float y = v.screenOffsetY + v.zoom * (wy - v.cameraY);
  DrawImageStretched(x, y, x + v.zoom * w, y + v.zoom * h, image, DrawTransparent);
}

// The grey brightness and alpha last set by the board's drawing: a run of draws
// with the same settings sets them once (every media call takes the layer's
// lock, which made up most of a board frame). Forgotten at the start of each
// board frame and after any other drawing.
struct DrawSettings {
  int b = -1, alpha = -1;
};
DrawSettings lastSettings;

void Brightness(int b, int alpha) {
  if (b == lastSettings.b && alpha == lastSettings.alpha) return;
  SetDrawBrightness(b, b, b);
  SetBlendMode(BlendAlpha, alpha);
  lastSettings = {b, alpha};
}

int PanelImage(char key, int frame) {
  assert(frame >= 0 && frame < 3);
  const int index = panelTable.value[static_cast<unsigned char>(key) & 127];
  if (index <= 0 || index >= panelTable.count || !boardImages.panelImages) return -1;
  return boardImages.panelImages[index * 3 + frame];
}

int EnemyImage(char letter, int column) {
  assert(column >= 0 && column < 5);
  const int row = enemyTable.value[static_cast<unsigned char>(letter) & 127];
  const int entry = 5 * row + column;
  if (!boardImages.enemyImages || entry < 0 || entry >= boardImages.enemyImageCount) return -1;
  return boardImages.enemyImages[entry];
}

// Floor keys per theme for 'o' and 'p'.
char FloorKey(char cell) {
  static const char PlainFloorKeys[8] = {'0', '2', '4', '6', '8', '0', '0', '#'};
  static const char SecondFloorKeys[8] = {'1', '3', '5', '7', '9', '1', '1', '#'};
  const int theme = board.theme & 7;
  return cell == 'o' ? PlainFloorKeys[theme] : SecondFloorKeys[theme];
}
}  // namespace

void ForgetDrawSettings() { lastSettings = DrawSettings(); }

void DrawCell(int x, int y, char cell) {
  if (cell == '.') return;
  int image;
  if (cell == '%') {
    const int frame = static_cast<int>(stageState.stepProgress * 0.05882353f);
    if (!boardImages.panelImages || frame < 0 || frame >= boardImages.panelImageCount) return;
    image = boardImages.panelImages[frame];
  } else if (cell == '#' && board.theme == TrialStage && x == 13) {
    image = boardImages.starSwitchImages[AnimFrame()];
  } else if (cell == '#' && board.theme >= RedRoute && board.theme <= YellowRoute) {
    image = boardImages.fragileFloorImages[AnimFrame()];
  } else {
    const char key = (cell == 'o' || cell == 'p') ? FloorKey(cell) : cell;
    image = PanelImage(key, AnimFrame());
  }
  if (image < 0) return;
  Brightness(128 + static_cast<int>(21.166666f * y), 255);
  DrawWorld(64.0f * x - 32, 48.0f * y - 48, 64, 96, image);
}

void DrawObjectSprite(char letter, int column, float fx, float fy, bool ring, int alpha) {
  Brightness(255, alpha);
  DrawWorld(64 * fx - 32, 48 * fy - 72, 64, 96, EnemyImage(letter, column));
  if (ring) {
    Brightness(255, 255);
    DrawWorld(64 * fx - 48, 48 * fy - 60, 96, 96, boardImages.ringImages[AnimFrame()]);
  }
}

void DrawBeamShot(int x, int y) {
  // The shot kills anywhere in the column below the gunner, so it is drawn
  // there: the picture (a shaft, the same all the way down) stretched from
  // the gunner's barrel to the foot of the board.
  const float top = 48.0f * y + 4, bottom = 48.0f * static_cast<float>(board.height);
  if (bottom <= top) return;
  Brightness(255, 255);
  DrawWorld(64.0f * x - 32, top, 64, bottom - top, EnemyImage('L', 4));
}

void DrawLaserBridges(const BoardObject& o) {
  const int count = stageRun.playMode == 1 ? 2 : 4;
  float t = static_cast<float>(o.phase) + stageState.stepProgress / 100.0f;
  if (t > 7) t -= 7;
  for (int k = 0; k < count; ++k) {
    DrawObjectSprite('l', AnimFrame(), static_cast<float>(o.x), t, false);
    t += 1;
    if (t > 7) t -= 7;
  }
}

void DrawParticle(const ParticleRecord& o) {
  const float d = o.reach / 100.0f * stageState.stepProgress;
  const int a = ((o.angle % 360) + 360) % 360;
  const int c = (((90 - o.angle) % 360) + 360) % 360;
  Brightness(255, 255 - static_cast<int>(stageState.stepProgress * 2.55f));
  DrawWorld(64.0f * o.x - 16 + d * sineTable[c], 48.0f * o.y - 64 + d * sineTable[a], 64, 96,
            EnemyImage('e', o.variant));
}

void DrawPlayer() {
  const StageState& s = stageState;
  if (s.playerDead) return;
  Brightness(255, 255);
  float drawX, drawY;
  PlayerDrawPosition(&drawX, &drawY);
  const float wx = 64 * drawX - 48, wy = 48 * drawY - 104;
  DrawWorld(wx, wy, 96, 128, boardImages.playerBaseImage);
  DrawWorld(wx, wy, 96, 128, boardImages.playerImages[s.wantedDir & 3][AnimFrame()]);
}

void DrawCompanion() {
  const StageState& s = stageState;
  const int alpha = 255 - std::abs(static_cast<int>((s.stepProgress - 50) * 5.1f));
  Brightness(255, alpha);
  DrawWorld(64.0f * s.companionX - 48, 48.0f * s.companionY - 104, 96, 128,
            boardImages.companionImages[s.companionDir & 3][AnimFrame()]);
}

// ---- objects ----

namespace {
bool InView(const BoardObject& o) { return o.x < stageState.viewLeft + 12; }
float Slide() { return stageState.stepProgress / 100.0f; }
}  // namespace

void DrawObject(const BoardObject& o) {
  // Objects out of view, and those whose first run was this frame, are not
  // drawn yet.
  if (!o.started || o.fresh) return;
  const Behaviour b = o.behaviour;
  const ObjectKind* kind = KindOf(b);
  if (!kind) return;
  const char sprite = kind->sprite ? kind->sprite : o.letter;
  const float x = static_cast<float>(o.x), y = static_cast<float>(o.y);
  // An enemy wears the danger ring.
  if (b == StandEnemy || b == BlockedStandEnemy || b == GunnerEnemy || b == MagnetEnemy) {
    if (InView(o)) DrawObjectSprite(sprite, AnimFrame(), x, y, kind->enemy);
  } else if (b == WalkerEnemy) {
    const float d = Slide();
    if (InView(o))
      DrawObjectSprite(sprite, AnimFrame(), o.x + DirDx[o.direction & 3] * d, o.y + DirDy[o.direction & 3] * d,
                       kind->enemy);
  } else if (b == BouncerEnemy) {
    const float d = Slide();
    if (InView(o))
      DrawObjectSprite(sprite, static_cast<int>((shellState.frameCounter >> 2) % 4), x,
                       o.direction == DirDown ? o.y + d : o.y - d, true);
  } else if (b == FlyerEnemy) {
    if (InView(o)) DrawObjectSprite(sprite, AnimFrame(), o.x - Slide(), y, true);
  } else if (b == Beam) {
    // The rules have counted this frame already.
    const int frameCount = o.frameCount - 1;
    if (frameCount / 3 <= 3)
      DrawObjectSprite(sprite, frameCount / 3, x, y, false);
    else
      DrawBeamShot(o.x, o.y);
  } else if (b == LaserColumn) {
    if (InView(o)) DrawLaserBridges(o);
  } else if (b == Item) {
    DrawObjectSprite(sprite, static_cast<int>((shellState.frameCounter >> 2) % 4), x, y, false);
  }
}

namespace {
// The objects in list order, each burst's particles among them where the
// burst was made: after the objects there before it, before those appended
// after it on its frame.
void DrawObjectsAndParticles() {
  const std::vector<ParticleRecord>& particles = stageVisuals.particles;
  const bool particlesShow = !IsStepStart();  // a step start ends them
  const int total = objectList.count;
  size_t next = 0;
  auto drawParticlesBefore = [&](int index) {
    for (; next < particles.size() && total - particles[next].objectsAfter <= index; ++next)
      if (particlesShow && particles[next].started) DrawParticle(particles[next]);
  };
  int index = 0;
  for (RecordNode* node = objectList.head; node; node = node->next, ++index) {
    drawParticlesBefore(index);
    DrawObject(*static_cast<const BoardObject*>(node->data));
  }
  drawParticlesBefore(INT32_MAX);
}
}  // namespace

// ---- the draw pass ----

void DrawStage() {
  const StageFrameReport& report = stageReport;
  ForgetDrawSettings();
  DrawBackLayer();
  const int left = stageState.viewLeft;
  for (int y = 0; y < 7; ++y)
    for (int x = left; x < left + ViewColumns; ++x) DrawCell(x, y, report.viewCells[y][x - left]);
  DrawObjectsAndParticles();
  if (report.playerFirst && report.playerShown) DrawPlayer();
  if (stageState.companionActive) DrawCompanion();
  if (!report.playerFirst && report.playerShown) DrawPlayer();
  DrawFrontLayer();
  DrawEdgeMarker();
  DrawScoreCounter();
}

// ---- layers ----

namespace {
const char* const BackFiles[8] = {"data/res/game/backn.jpg",  "data/res/game/backr.jpg", "data/res/game/backg.jpg",
                                  "data/res/game/backb.jpg",  "data/res/game/backy.jpg", "data/res/game/backl.jpg",
                                  "data/res/game/backl2.jpg", "data/res/game/backx.jpg"};
const char* const FrontFiles[8] = {nullptr,
                                   "data/res/game/frontr.png",
                                   "data/res/game/frontg.png",
                                   "data/res/game/frontb.png",
                                   "data/res/game/fronty.png",
                                   nullptr,
                                   "data/res/game/frontl2.png",
                                   nullptr};

void DrawLayer(float x, float y, int image, int alpha) {
  Brightness(255, alpha);
  DrawImage(x, y, image, DrawTransparent);
}

// The accent of a loss over its place: steady for 24 frames, gone by 60.
void DrawDeathAccent() {
  const DeathAccent& deathAccent = stageVisuals.deathAccent;
  if (!stageState.playerDead || deathAccent.age >= 60) return;
  const int age = deathAccent.age;
  const int alpha = age < 24 ? 255 : 255 - (age - 24) * 255 / 36;
  Brightness(255, alpha);
  DrawWorld(64.0f * deathAccent.x - 48, 48.0f * deathAccent.y - 88, 96, 96,
            boardImages.deathAccentImages[deathAccent.cause]);
}

// The stage's name at the top of the screen as it opens: in over 10 frames,
// held, out over 15, gone at frame 75 of the stage.
void DrawStageName() {
  const int32_t f = stageVisuals.layerFrame;
  if (f >= 75) return;
  const int alpha = f < 10 ? f * 255 / 10 : f < 60 ? 255 : (75 - f) * 255 / 15;
  DrawLayer(160, 10, boardImages.stageNames[board.theme & 7], alpha);
}
}  // namespace

void FreeStageLayers() {
  if (boardImages.backLayer != -1) FreeImage(boardImages.backLayer, ImageFreeQuiet);
  if (boardImages.frontLayer != -1) FreeImage(boardImages.frontLayer, ImageFreeQuiet);
  boardImages.backLayer = boardImages.frontLayer = -1;
}

void LoadStageLayers() {
  FreeStageLayers();
  const int theme = board.theme & 7;
  SetTransparentColor(255, 0, 255);
  boardImages.backLayer = LoadImage(BackFiles[theme], ImageTextured);
  if (FrontFiles[theme]) {
    SetTransparentColor(255, 0, 255);
    boardImages.frontLayer = LoadImage(FrontFiles[theme], ImageTextured);
  }
  ResetStageVisuals();
  if (board.theme == BlueRoute) {
    for (int i = 0; i < 30; ++i) {
      stageVisuals.spriteX[i] = static_cast<float>(GetRandom(639));
      stageVisuals.spriteY[i] = static_cast<float>(GetRandom(479));
    }
    DriftSprites();
  }
}

void DrawBackLayer() {
  const int image = boardImages.backLayer;
  if (board.theme == RivalStage) {
    const float shift = static_cast<float>(stageVisuals.layerFrame % 30) * 34.133335f;
    DrawLayer(-shift, 0, image, 255);
    DrawLayer(1024 - shift, 0, image, 255);
  } else {
    DrawLayer(0, 0, image, 255);
  }
}

void DrawFrontLayer() {
  const StageState& s = stageState;
  const StageVisuals& visuals = stageVisuals;
  const int image = boardImages.frontLayer;
  switch (board.theme) {
    case RedRoute:
      DrawLayer(0, 0, image, 255 - std::abs(255 - static_cast<int>((visuals.layerFrame % 120) * 4.25f)));
      break;
    case GreenRoute: {
      // The dark is a deep green shade that leaves a hint of the board: at
      // most GloomShade of 255.
      constexpr int GloomShade = 240;
      const int full = (s.playerX > 40 || stageRun.playMode == 1) ? 255 : static_cast<int>(s.playerX * 6.375f);
      const int a = full * GloomShade / 255;
      const ViewState& v = viewState;
      float drawX, drawY;
      PlayerDrawPosition(&drawX, &drawY);
      int X = static_cast<int>(v.screenOffsetX + v.zoom * (64 * drawX - v.cameraX) - 227);
      int Y = static_cast<int>(v.screenOffsetY + v.zoom * (48 * drawY - 227 - v.cameraY));
      // The light's middle stays on the screen, even when the runner is at
      // or past an edge of the picture.
      X = std::max(64 - 227, std::min(X, 640 - 64 - 227));
      Y = std::max(48 - 227, std::min(Y, 480 - 48 - 227));
      DrawLayer(static_cast<float>(X), static_cast<float>(Y), image, a);
      FillScreenRect(0, 0, 640, Y, a, 8, 20, 15);
      FillScreenRect(0, Y, X, Y + 454, a, 8, 20, 15);
      FillScreenRect(X + 454, Y, 640, Y + 454, a, 8, 20, 15);
      FillScreenRect(0, Y + 454, 640, 480, a, 8, 20, 15);
      ForgetDrawSettings();
      break;
    }
    case BlueRoute:
      for (int i = 0; i < 30; ++i) {
        const float x = visuals.spriteX[i];
        const float y = visuals.spriteY[i];
        DrawLayer(x, y, image, 255 - std::abs(255 - static_cast<int>((static_cast<int>(y) % 120) * 4.25f)));
      }
      break;
    case YellowRoute: {
      const float shift = static_cast<float>(visuals.layerFrame % 60) * 17.066668f;
      DrawLayer(-shift, 0, image, 255);
      DrawLayer(1024 - shift, 0, image, 255);
      break;
    }
    case RivalStage: {
      const float d = static_cast<float>(30 - visuals.layerFrame % 30) * 34.133335f;
      DrawLayer(-d, 0, image, 255);
      DrawLayer(1024 - d, 0, image, 255);
      break;
    }
    default:
      break;
  }
  DrawDeathAccent();
  DrawStageName();
}

void DrawEdgeMarker() {
  const StageState& s = stageState;
  if (s.playerDead || s.exitCode != 0 || s.playerX < LastPictureColumn() || board.theme == RivalStage) return;
  // In the last column: steady, half transparent; out of sight: pulsing.
  const bool past = s.playerX > LastPictureColumn();
  int alpha = 150;
  if (past && !CurrentScreenOptions().gentle)
    alpha = 140 + std::abs(static_cast<int>(shellState.frameCounter % 16) - 8) * 12;
  // Against the right border, above the runner's head, or under the feet
  // when there is no room above: never over the figure.
  const ViewState& v = viewState;
  float drawX, drawY;
  PlayerDrawPosition(&drawX, &drawY);
  const float head = v.screenOffsetY + v.zoom * (48 * drawY - 104 - v.cameraY);
  const float feet = v.screenOffsetY + v.zoom * (48 * drawY + 24 - v.cameraY);
  const float y = head - 52 >= 4 ? head - 52 : feet + 4;
  Brightness(255, alpha);
  DrawImage(604, y, boardImages.edgeArrowImage, DrawTransparent);
}

void DrawScoreCounter() {
  // Three digits with leading zeros; a score of 1000 or more grows the counter
  // leftwards by one digit each, keeping the ones digit in place.
  uint32_t v = GetCurrentScore();
  int digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<int>(v % 10);
    v /= 10;
  } while (v > 0 && count < 10);
  while (count < 3) digits[count++] = 0;
  Brightness(255, 255);
  for (int i = 0; i < count; ++i)
    DrawImage(static_cast<float>(490 - 35 * i), 425, boardImages.statusDigitImages[digits[i]], DrawTransparent);
  DrawImage(525, 417, boardImages.statusLabelImage, DrawTransparent);
}
