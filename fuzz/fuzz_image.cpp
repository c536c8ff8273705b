// Image decoding on arbitrary bytes: the loader's decoder chain, from memory.
// A picture that decodes is then drawn under drawing states derived from the
// bytes (positions far off and fractional, stretched and mirrored, clipped,
// every blend mode, both filters, onto the screen and onto a drawing surface
// that shares storage with the source), so that clipping and sampling meet
// pictures of every size.
#include <cstddef>
#include <cstdint>

#include "media/image/image_internal.h"
#include "media/layer.h"
#include "media/media.h"
#include "platform/headless/headless.h"

namespace {

// A small generator seeded from the input, so that mutations of the picture
// also move the drawing parameters.
struct Params {
  uint64_t state;
  explicit Params(const uint8_t* data, size_t size) : state(1469598103934665603ull) {
    for (size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 1099511628211ull;
  }
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(state >> 33);
  }
  int Range(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }
  float Coord() { return float(Range(-1500, 2200)) + float(Range(0, 3)) * 0.25f; }
};

void Draw(int image, Params& p) {
  SetClipRect(p.Range(-50, 700), p.Range(-50, 530), p.Range(-50, 700), p.Range(-50, 530));
  SetBlendMode(p.Range(-1, 11), p.Range(-20, 300));
  SetDrawBrightness(p.Range(0, 255), p.Range(0, 255), p.Range(0, 255));
  SetDrawFilterMode(p.Range(0, 1));
  const int transparent = p.Range(0, 1);
  DrawImage(p.Coord(), p.Coord(), image, transparent);
  DrawImageStretched(p.Coord(), p.Coord(), p.Coord(), p.Coord(), image, transparent);
  int sub = CreateSubImage(p.Range(-2, 40), p.Range(-2, 40), p.Range(-5, 90), p.Range(-5, 90), image);
  if (sub >= 0) {
    DrawImage(p.Coord() / 4, p.Coord() / 4, sub, transparent);
    FreeImage(sub, ImageFreeQuiet);
  }
  DrawRectangle(p.Range(-700, 700), p.Range(-500, 500), p.Range(-700, 1400), p.Range(-500, 1000),
                PackColor(p.Range(0, 255), p.Range(0, 255), p.Range(0, 255)), p.Range(0, 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  headless::Reset(1000);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  SetScreenMode(640, 480, 32, 60);
  MediaInit();
  // Small inputs may declare huge pictures; keep each run quick.
  media::SetDecodePixelLimit(uint64_t(1) << 22);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  media::DecodedImage decoded;
  if (!media::DecodeImage(data, size, &decoded)) return 0;
  // A decoded picture is whole: every row present.
  if (decoded.pixels.size() != size_t(decoded.width) * size_t(decoded.height)) __builtin_trap();

  int image = -1;
  {
    media::FacadeGuard guard;
    image = media::LoadImageFromMemory(data, size, "fuzz");
  }
  if (image < 0) __builtin_trap();  // decoded once, must decode again
  Params p(data, size);
  SelectDrawTarget(DrawTargetBack);
  Draw(image, p);

  // Onto a drawing surface, including a picture that shares its storage.
  int surface = CreateDrawSurface(p.Range(1, 300), p.Range(1, 300));
  if (surface >= 0 && SelectDrawTarget(surface) == 0) {
    Draw(image, p);
    int part = CreateSubImage(p.Range(0, 20), p.Range(0, 20), p.Range(1, 200), p.Range(1, 200), surface);
    if (part >= 0) {
      Draw(part, p);
      FreeImage(part, ImageFreeQuiet);
    }
    SelectDrawTarget(DrawTargetBack);
    Draw(surface, p);
  }
  if (surface >= 0) FreeImage(surface, ImageFreeQuiet);
  FreeImage(image, ImageFreeQuiet);
  return 0;
}
