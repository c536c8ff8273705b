// Where the picture goes on the screen: pure arithmetic, no SDL, so that the
// rules can be checked without a display.
#pragma once

namespace sdlb {

// How a picture of picW x picH is shown on an output of outW x outH pixels.
struct PictureFit {
  int x = 0, y = 0, w = 0, h = 0;  // destination, centred; the rest is black bars
  // Pixel art stays crisp at whole-number scales with nearest sampling. At
  // other scales the picture is first blown up `prescale` times with nearest
  // sampling and then brought to its size with linear filtering, so every
  // source pixel keeps an even width and only its edges are softened.
  int prescale = 1;
  bool linear = false;  // final scaling is linear (false: nearest)
};
// An empty output (minimised window) or picture gives w = h = 0.
PictureFit FitPicture(int outW, int outH, int picW, int picH);

// Largest prescale factor used; larger outputs fall back to plain linear.
constexpr int MaxPrescale = 8;

// How the picture is shown when the CPU draws the window's pixels itself
// (no GPU): nearest sampling only, so that the copy stays a cheap run of
// repeated pixels. The largest whole-number scale that fits is taken while it
// keeps at least SurfaceWholeShare of the fitted width (2x of 640 x 480 on
// 1920 x 1080 fills 1280 x 960 of 1440 x 1080); below that (1.6x on
// 1366 x 768) the picture is fitted as FitPicture does, with some source
// pixels a screen pixel wider than others. `prescale` holds the whole-number
// factor, 0 when the scale is not a whole number; `linear` is always false.
PictureFit FitPictureNearest(int outW, int outH, int picW, int picH);
constexpr double SurfaceWholeShare = 0.8;

// How the player asked the picture to fill the output (the options' scaling).
enum class Scaling {
  Auto = 0,       // FitPicture drawn by the GPU, FitPictureNearest by the CPU
  Whole = 1,      // the largest whole-number scale that fits, nearest (fitted when none does)
  FitSharp = 2,   // as large as fits, pixels kept sharp (FitPicture; nearest on the CPU)
  FitSmooth = 3,  // as large as fits, filtered (the CPU way has no filter: nearest)
};
// Where the picture goes for `scaling`, on the way that draws with the GPU
// (`cpu` false) or on the window's own pixels (`cpu` true; `prescale` then
// holds the whole-number factor or 0, and `linear` is false).
PictureFit FitPictureFor(Scaling scaling, bool cpu, int outW, int outH, int picW, int picH);

struct Size {
  int w = 0, h = 0;
};
// Client size of the window for a picture of picW x picH at `scale`, shrunk
// (keeping the aspect) to fit within boundsW x boundsH when those are > 0.
// A scale that is not a positive finite number counts as 1.
Size WindowSizeFor(int picW, int picH, double scale, int boundsW, int boundsH);

}  // namespace sdlb
