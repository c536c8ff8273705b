/*
 * Turns an output size and a picture size into a centred destination rectangle plus sampling
 * choices. FitPicture does the aspect-keeping fit and picks nearest, prescale-then-linear or plain
 * linear. FitPictureNearest and FitPictureFor start from its result and override scale and
 * sampling for the CPU way and for the player's scaling mode. WindowSizeFor reuses FitPicture to
 * shrink a window that would not fit the display.
 */
#include "platform/sdl/sdl_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sdlb {

PictureFit FitPicture(int outW, int outH, int picW, int picH) {
  PictureFit fit;
  if (outW <= 0 || outH <= 0 || picW <= 0 || picH <= 0) return fit;
  // Fill the limiting side exactly; the other side gets the bars.
  if (int64_t{outW} * picH <= int64_t{outH} * picW) {
    fit.w = outW;
    fit.h = static_cast<int>(int64_t{outW} * picH / picW);
  } else {
    fit.h = outH;
    fit.w = static_cast<int>(int64_t{outH} * picW / picH);
  }
  // A tiny output against a huge picture can truncate a side to 0; the whole fit is then emptied.
  if (fit.w <= 0 || fit.h <= 0) return PictureFit{};
  fit.x = (outW - fit.w) / 2;
  fit.y = (outH - fit.h) / 2;

  bool whole = fit.w % picW == 0 && fit.h % picH == 0 && fit.w / picW == fit.h / picH;
  if (whole) return fit;  // nearest, no prescale
  fit.linear = true;
  if (fit.w < picW || fit.h < picH) return fit;  // shrinking: plain linear
  // The factor rounds the larger ratio up: 1440x1080 from 640x480 is 2.25 both ways, so k = 3 and
  // the picture is blown up to 1920x1440, then filtered down.
  int k = (fit.w + picW - 1) / picW;
  int kh = (fit.h + picH - 1) / picH;
  if (kh > k) k = kh;
  // Past MaxPrescale, prescale stays 1, which leaves a single linear pass.
  if (k <= MaxPrescale) fit.prescale = k;
  return fit;
}

PictureFit FitPictureNearest(int outW, int outH, int picW, int picH) {
  PictureFit fit = FitPicture(outW, outH, picW, picH);
  if (fit.w <= 0) return fit;
  fit.linear = false;
  const int k = std::min(outW / picW, outH / picH);
  // On 1366x768 with 640x480 the fit is 1024 wide and k = 1; 640 is below 0.8*1024 = 819.2, so the
  // fitted size stands with prescale 0.
  if (k >= 1 && k * picW >= SurfaceWholeShare * fit.w) {
    fit.w = k * picW;
    fit.h = k * picH;
    fit.x = (outW - fit.w) / 2;
    fit.y = (outH - fit.h) / 2;
    fit.prescale = k;
  } else {
    fit.prescale = 0;
  }
  return fit;
}

PictureFit FitPictureFor(Scaling scaling, bool cpu, int outW, int outH, int picW, int picH) {
  PictureFit fit = cpu ? FitPictureNearest(outW, outH, picW, picH) : FitPicture(outW, outH, picW, picH);
  if (fit.w <= 0) return fit;
  switch (scaling) {
    case Scaling::Auto:
      return fit;
    case Scaling::Whole: {
      const int k = std::min(outW / picW, outH / picH);
      if (k < 1) return fit;
      fit.w = k * picW;
      fit.h = k * picH;
      fit.x = (outW - fit.w) / 2;
      fit.y = (outH - fit.h) / 2;
      fit.linear = false;
      // On the GPU the whole scale is drawn in one nearest pass, so no prescale is asked for.
      fit.prescale = cpu ? k : 1;
      return fit;
    }
    case Scaling::FitSharp:
    case Scaling::FitSmooth: {
      PictureFit full = FitPicture(outW, outH, picW, picH);
      if (cpu) {
        full.linear = false;
        const bool whole = full.w % picW == 0 && full.h % picH == 0 && full.w / picW == full.h / picH;
        full.prescale = whole ? full.w / picW : 0;
      } else if (scaling == Scaling::FitSmooth) {
        full.prescale = 1;
        // A single filtered pass, left nearest only when the picture is shown at its own size.
        full.linear = full.w != picW || full.h != picH;
      }
      return full;
    }
  }
  return fit;
}

Size WindowSizeFor(int picW, int picH, double scale, int boundsW, int boundsH) {
  Size size;
  if (picW <= 0 || picH <= 0) return size;
  // NaN fails scale > 0.0 as well, so it also becomes 1.
  if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
  if (scale > 64.0) scale = 64.0;  // far beyond any display; keeps the products in range
  size.w = static_cast<int>(std::lround(picW * scale));
  size.h = static_cast<int>(std::lround(picH * scale));
  if (size.w < 1) size.w = 1;
  if (size.h < 1) size.h = 1;
  if (boundsW > 0 && boundsH > 0 && (size.w > boundsW || size.h > boundsH)) {
    PictureFit fit = FitPicture(boundsW, boundsH, picW, picH);
    if (fit.w > 0 && fit.h > 0) {
      size.w = fit.w;
      size.h = fit.h;
    }
  }
  return size;
}

}  // namespace sdlb
