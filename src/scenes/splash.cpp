// The splash: a logo in four pieces flashed over changing backgrounds, timed
// to a jingle; 115 frames that no key but Escape shortens.
#include "media/media.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"

namespace {
struct SplashPhase {
  int frames;
  int r, g, b;     // background
  int piece;       // 0..3, or -1 for none
  int brightness;  // of the piece; 0 draws a black silhouette
  bool fadeOut;    // the piece's alpha falls from 255 over the phase
};

const SplashPhase SplashPhases[] = {
    {2, 0, 0, 0, -1, 0, false},       {5, 0, 0, 0, 0, 255, false},       {6, 255, 255, 255, 0, 0, false},
    {5, 255, 255, 255, -1, 0, false}, {6, 255, 255, 255, 1, 0, false},   {6, 255, 100, 100, 1, 255, false},
    {6, 255, 100, 100, -1, 0, false}, {5, 255, 100, 100, 2, 255, false}, {6, 255, 255, 255, 2, 0, false},
    {6, 255, 255, 255, -1, 0, false}, {5, 255, 255, 255, 3, 0, false},   {16, 0, 0, 0, 3, 255, false},
    {33, 0, 0, 0, 3, 255, true},      {8, 0, 0, 0, -1, 0, false},
};

struct SplashAssets {
  int sheet = -1;
  int pieces[4] = {-1, -1, -1, -1};
  int jingle = -1;
};

void DrawSplashFrame(const SplashAssets& assets, const SplashPhase& phase, int k) {
  FillScreenRect(0, 0, 640, 480, 255, phase.r, phase.g, phase.b);
  if (phase.piece < 0) return;
  SetDrawBrightness(phase.brightness, phase.brightness, phase.brightness);
  SetBlendMode(BlendAlpha, phase.fadeOut ? 255 - k * 255 / phase.frames : 255);
  // The last piece is twice as tall and sits higher so that all four centre alike.
  const float y = phase.piece == 3 ? 176.0f : 208.0f;
  DrawImage(64, y, assets.pieces[phase.piece], DrawTransparent);
}
}  // namespace

void SplashScene() {
  EmitEvent(GameEvent::Scene, "SplashScene");
  SplashAssets assets;
  SetTransparentColor(255, 0, 255);
  assets.sheet = LoadImage("data/res/circle/circle.png", ImageTextured);
  assets.pieces[0] = CreateSubImage(0, 0, 512, 64, assets.sheet);
  assets.pieces[1] = CreateSubImage(0, 64, 512, 64, assets.sheet);
  assets.pieces[2] = CreateSubImage(0, 128, 512, 64, assets.sheet);
  assets.pieces[3] = CreateSubImage(0, 192, 512, 128, assets.sheet);
  SetSoundLoadMode(SoundLoadDecoded);
  assets.jingle = LoadSound("data/res/circle/circle.ogg", SoundVoices, SoundUnusedArgument);
  StartSound(assets.jingle, PlayBackground, PlayFromStart);

  bool leave = false;
  for (const SplashPhase& phase : SplashPhases) {
    for (int k = 0; k < phase.frames && !leave; ++k) {
      leave = FrameStep();
      if (!leave) DrawSplashFrame(assets, phase, k);
    }
  }

  for (int piece : assets.pieces) FreeImage(piece, ImageFreeQuiet);
  FreeImage(assets.sheet, ImageFreeQuiet);
  FreeSound(assets.jingle, SoundFreeQuiet);  // stops it if it still plays
}
