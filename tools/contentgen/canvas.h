// Drawing surfaces of the generator: a cairo ARGB canvas, the writers that turn
// it into the game's PNG and JPEG files, and text set with pango.
#pragma once

#include <cairo.h>

#include <string>

#include "style.h"

namespace qmgen {

// An ARGB32 cairo surface, cleared to fully transparent.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Writes an RGBA PNG. Fully transparent pixels become magenta (255, 0, 255)
// with alpha 0, so the picture is transparent through the colour key and the
// alpha channel alike; partly covered pixels keep their colour and alpha for
// soft edges. The file is written to a temporary name and renamed.
bool SavePng(const Canvas& canvas, const std::string& path);
// Writes a baseline JPEG of the canvas composed over black.
bool SaveJpeg(const Canvas& canvas, const std::string& path, int quality = 90);

// Text.
enum class Align { Left, Center, Right };

struct TextStyle {
  const char* face = style::FaceEn;
  double size = 20;  // pixels
  int weight = 700;  // pango weight
  Rgb fill = pal::Cream;
  Rgb outline = pal::Ink;
  double outlineWidth = style::UiOutline;   // 0: no outline
  bool shadow = true;                       // soft drop shadow toward the lower right
  Align align = Align::Center;
  bool italic = false;
  double letterSpacing = 0;  // pixels
  bool centreInk = false;    // centre the text's own ink (single glyphs such as digits)
};

// Sets `text` inside the box (x, y, w, h) at the style's size, aligned as the
// style says. Vertically the lines sit on the baselines of a reference line
// of the face centred in the box, so strips of one kind share a baseline
// whatever their letters. Text is never scaled: when its ink (with outline
// and shadow) does not fit the box, a message names the text and its
// overflow, the overflow is counted (see TakeTextOverflows) and false is
// returned.
bool DrawText(cairo_t* cr, const std::string& text, double x, double y, double w, double h, TextStyle st);
// The number of overflowing texts drawn by this thread since the last call.
int TakeTextOverflows();
// The size of `text` at the style's font size, ink extents in pixels.
void MeasureText(cairo_t* cr, const std::string& text, const TextStyle& st, double* w, double* h);

// Shapes used across sheets.
void SetColor(cairo_t* cr, Rgb c, double a = 1.0);
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r);
// A soft elliptical shadow on the ground.
void GroundShadow(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha);
// Fills the current path with a vertical gradient from `top` to `bottom`.
void FillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double a = 1.0);
// The menu window used by every screen: translucent indigo with a cream rim.
void UiPanel(cairo_t* cr, double x, double y, double w, double h);
// The lantern cursor used by every menu, drawn into the box.
void LanternCursor(cairo_t* cr, double x, double y, double w, double h);

// Deterministic value noise in [0, 1) for textures.
double Noise2(double x, double y, uint32_t seed);
double Fbm(double x, double y, uint32_t seed, int octaves);
// A small deterministic generator for scattering details.
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_((seed * 2654435761u + 12345u) | 1u) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * (Next() % 100000) / 100000.0; }

 private:
  uint32_t s_;
};

}  // namespace qmgen
