/*
 * Renders pictures into a cairo ARGB32 canvas and writes them out. Canvas owns a surface and its
 * context, cleared to transparent; callers draw through cr() with the shape helpers and DrawText,
 * then hand the canvas to SavePng or SaveJpeg. Both writers flush the surface and read its
 * premultiplied pixels. The PNG path converts them to straight alpha with a magenta colour key,
 * while the JPEG path keeps the premultiplied colour, which is the picture composed over black.
 * DrawText builds a pango layout per call, places it against a reference line of the face and
 * counts overflows in a per-thread counter that TakeTextOverflows reads and resets.
 */
#include "canvas.h"

#include <jpeglib.h>
#include <pango/pangocairo.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files.h"

namespace qmgen {

// A new image surface's contents are painted with CLEAR and the operator is then set back to OVER,
// so the canvas starts fully transparent and later drawing composites normally. The canvas owns
// both handles, which is why copying is deleted.
Canvas::Canvas(int width, int height) : width_(width), height_(height) {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cr_ = cairo_create(surface_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

// The context is released first; it holds its own reference to the surface, so the pixels go away
// only once both are destroyed.
Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

namespace {

// Straight (not premultiplied) RGBA rows of the canvas; fully transparent
// pixels are magenta.
std::vector<unsigned char> StraightRgba(const Canvas& canvas) {
  // The flush makes sure all pending drawing has reached the pixel data before it is read
  // directly.
  cairo_surface_flush(canvas.surface());
  const unsigned char* data = cairo_image_surface_get_data(canvas.surface());
  int stride = cairo_image_surface_get_stride(canvas.surface());
  int w = canvas.width(), h = canvas.height();
  std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    // Rows are stride bytes apart, which can exceed w * 4. Each pixel is a native-endian 32-bit
    // word with alpha in the top byte and premultiplied red, green and blue below it.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    unsigned char* o = &out[static_cast<size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x, o += 4) {
      uint32_t p = row[x];
      unsigned a = p >> 24;
      // Colour cannot be recovered at zero alpha, and dividing by a would fail, so such pixels get
      // the key colour instead.
      if (a == 0) {
        o[0] = 255, o[1] = 0, o[2] = 255, o[3] = 0;
        continue;
      }
      unsigned r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      // Undoes the premultiplication with rounding: red 64 at alpha 128 gives (64 * 255 + 64) /
      // 128 = 128. The min keeps a channel that exceeds its alpha from going past 255.
      o[0] = static_cast<unsigned char>(std::min(255u, (r * 255 + a / 2) / a));
      o[1] = static_cast<unsigned char>(std::min(255u, (g * 255 + a / 2) / a));
      o[2] = static_cast<unsigned char>(std::min(255u, (b * 255 + a / 2) / a));
      o[3] = static_cast<unsigned char>(a);
      // A soft edge must never be read as the colour key.
      if (o[0] == 255 && o[1] == 0 && o[2] == 255) o[1] = 1;
    }
  }
  return out;
}

}  // namespace

bool SavePng(const Canvas& canvas, const std::string& path) {
  // The whole picture is converted before the file is opened, so the libpng row loop only copies
  // bytes.
  std::vector<unsigned char> rgba = StraightRgba(canvas);
  std::string tmp = TempNameFor(path);
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng long-jumps back to this setjmp on any later write error. That path closes the file,
  // deletes the temporary name and returns false.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    unlink(tmp.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, canvas.width(), canvas.height(), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  // The rgba buffer is packed at exactly w * 4 bytes per row with no stride padding, so row y
  // starts at y * w * 4.
  for (int y = 0; y < canvas.height(); ++y) png_write_row(png, &rgba[static_cast<size_t>(y) * canvas.width() * 4]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  bool ok = fclose(f) == 0;
  // The temporary file is handed to CommitTemp only when writing and closing both succeeded, so a
  // half-written file never takes the target name.
  return ok && CommitTemp(tmp, path);
}

bool SaveJpeg(const Canvas& canvas, const std::string& path, int quality) {
  // Unlike SavePng there is no unpremultiplication. Alpha is dropped and the premultiplied
  // channels are written as they are.
  cairo_surface_flush(canvas.surface());
  const unsigned char* data = cairo_image_surface_get_data(canvas.surface());
  int stride = cairo_image_surface_get_stride(canvas.surface());
  std::string tmp = TempNameFor(path);
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(canvas.width());
  cinfo.image_height = static_cast<JDIMENSION>(canvas.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE limits the quantisation tables to baseline JPEG values.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(canvas.width()) * 3);
  for (int y = 0; y < canvas.height(); ++y) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < canvas.width(); ++x) {
      // Premultiplied colour over black is the colour itself.
      row[x * 3 + 0] = static_cast<unsigned char>((src[x] >> 16) & 255);
      row[x * 3 + 1] = static_cast<unsigned char>((src[x] >> 8) & 255);
      row[x * 3 + 2] = static_cast<unsigned char>(src[x] & 255);
    }
    // libjpeg takes an array of row pointers. One reused row buffer is passed per call, in
    // top-to-bottom order.
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&cinfo, &rp, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  bool ok = fclose(f) == 0;
  return ok && CommitTemp(tmp, path);
}

void SetColor(cairo_t* cr, Rgb c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is clamped to half the shorter side, so a 20 x 8 box asked for radius 10 gets 4 and
  // its ends become half circles.
  r = std::min(r, std::min(w, h) / 2);
  // Starting a new sub-path avoids a straight line from any existing current point to the first
  // arc. The four arcs then run clockwise in cairo's y-down frame, from the top-right corner.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void GroundShadow(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // Scaling the unit circle by rx and ry turns the round radial gradient into an ellipse. save and
  // restore undo that transform for the caller.
  cairo_scale(cr, rx, ry);
  cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
  // Opacity is alpha at the centre, 0.7 * alpha at 60 % of the radius and 0 at the rim, so the
  // shadow has no hard edge.
  cairo_pattern_add_color_stop_rgba(g, 0, pal::Ink.r, pal::Ink.g, pal::Ink.b, alpha);
  cairo_pattern_add_color_stop_rgba(g, 0.6, pal::Ink.r, pal::Ink.g, pal::Ink.b, alpha * 0.7);
  cairo_pattern_add_color_stop_rgba(g, 1, pal::Ink.r, pal::Ink.g, pal::Ink.b, 0);
  cairo_set_source(cr, g);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_restore(cr);
}

void FillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double a) {
  // The gradient runs in user space from y0 to y1 regardless of the path's own bounds. cairo_fill
  // consumes the current path that the caller built.
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(g, 0, top.r, top.g, top.b, a);
  cairo_pattern_add_color_stop_rgba(g, 1, bottom.r, bottom.g, bottom.b, a);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

void UiPanel(cairo_t* cr, double x, double y, double w, double h) {
  // The shadow is the body's shape offset by (2, 3). Everything stays inside the box: the shadow
  // ends at x + w - 1 and y + h.
  RoundRect(cr, x + 3, y + 4, w - 4, h - 4, 10);
  SetColor(cr, pal::Ink, 0.45);
  cairo_fill(cr);
  // cairo_fill clears the path, so the same rounded rectangle is rebuilt for the body and again
  // for its rim.
  RoundRect(cr, x + 1, y + 1, w - 4, h - 4, 10);
  FillVertical(cr, y, y + h, pal::DuskIndigo, pal::Night, 0.92);
  RoundRect(cr, x + 1, y + 1, w - 4, h - 4, 10);
  SetColor(cr, pal::Cream, 0.85);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  // An amber hairline is inset 4 px inside the body, with a smaller radius so it follows the
  // corners.
  RoundRect(cr, x + 5, y + 5, w - 12, h - 12, 7);
  SetColor(cr, pal::Amber, 0.35);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void LanternCursor(cairo_t* cr, double x, double y, double w, double h) {
  // A pointing flame: an amber teardrop lying on its side with a bright core.
  double cx = x + w * 0.45, cy = y + h * 0.5, r = std::min(w, h) * 0.36;
  // The shadow is a little larger than the flame and offset down-right. For a 20 x 20 box: cx = x
  // + 9, r = 7.2, and the tip sits at x + 18.5.
  GroundShadow(cr, cx + 1, cy + 2, r * 1.4, r * 1.3, 0.35);
  cairo_new_path(cr);
  // The tip is 1.5 px inside the right edge, the stroke width, so the outline does not cross the
  // box.
  cairo_move_to(cr, x + w - 1.5, cy);
  cairo_curve_to(cr, x + w * 0.7, cy - r * 0.9, cx, cy - r * 1.25, cx - r, cy - r * 0.2);
  cairo_curve_to(cr, cx - r * 1.1, cy + r * 0.4, cx - r * 0.2, cy + r * 1.2, cx + r * 0.4, cy + r * 0.85);
  cairo_curve_to(cr, x + w * 0.7, cy + r * 0.6, x + w * 0.85, cy + r * 0.25, x + w - 1.5, cy);
  cairo_close_path(cr);
  cairo_pattern_t* g = cairo_pattern_create_radial(cx - r * 0.2, cy - r * 0.2, 0, cx, cy, r * 1.6);
  cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 0.9);
  cairo_pattern_add_color_stop_rgb(g, 0.35, pal::AmberLight.r, pal::AmberLight.g, pal::AmberLight.b);
  cairo_pattern_add_color_stop_rgb(g, 1, pal::Amber.r * 0.85, pal::Amber.g * 0.6, pal::Amber.b * 0.4);
  cairo_set_source(cr, g);
  // fill_preserve keeps the path so the ink outline is stroked around exactly the filled shape.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

namespace {

PangoLayout* MakeLayout(cairo_t* cr, const std::string& text, const TextStyle& st, double size) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* fo = cairo_font_options_create();
  // Grey antialiasing with hinting and hint metrics off keeps glyph outlines and extents from
  // snapping to the pixel grid. Measurements and reference lines then match what is drawn.
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
  cairo_font_options_destroy(fo);
  pango_layout_context_changed(layout);
  PangoFontDescription* fd = pango_font_description_new();
  pango_font_description_set_family(fd, st.face);
  pango_font_description_set_weight(fd, static_cast<PangoWeight>(st.weight));
  pango_font_description_set_style(fd, st.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // The size is absolute in pixels, scaled into pango units.
  pango_font_description_set_absolute_size(fd, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, fd);
  pango_font_description_free(fd);
  // The attribute is added only for non-zero spacing. Spacing is given in pixels and converted to
  // pango units.
  if (st.letterSpacing != 0) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(st.letterSpacing * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  // Any value other than Left or Right is treated as centred.
  pango_layout_set_alignment(layout, st.align == Align::Left    ? PANGO_ALIGN_LEFT
                                     : st.align == Align::Right ? PANGO_ALIGN_RIGHT
                                                                : PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout, text.c_str(), -1);
  // The caller owns the layout and must release it with g_object_unref.
  return layout;
}

}  // namespace

void MeasureText(cairo_t* cr, const std::string& text, const TextStyle& st, double* w, double* h) {
  PangoLayout* layout = MakeLayout(cr, text, st, st.size);
  PangoRectangle ink, logical;
  // This reports the logical rectangle, which includes line height and advance widths, not the
  // tighter ink box.
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  *w = logical.width;
  *h = logical.height;
  g_object_unref(layout);
}

namespace {

// Per thread, so parallel generators count only their own overflows.
thread_local int gTextOverflows = 0;

bool IsCjkFace(const char* face) { return strstr(face, "CJK") != nullptr; }

// The ink box of a reference line in this face and size: text is placed by
// it, not by its own ink, so every strip of a kind shares one baseline.
void ReferenceInk(cairo_t* cr, const TextStyle& st, PangoRectangle* ink, int* baseline) {
  // The reference text is chosen for the face: a CJK face gets CJK glyphs, any other gets letters
  // with tall caps and descenders. Either way the ink box spans the full usual height.
  PangoLayout* ref = MakeLayout(cr, IsCjkFace(st.face) ? "漢あ" : "Hgjy", st, st.size);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(ref, ink, &logical);
  *baseline = PANGO_PIXELS(pango_layout_get_baseline(ref));
  g_object_unref(ref);
}

// Only newlines are escaped, so each overflow message stays on one line.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

}  // namespace

// Reads and resets in one step, so each overflow is reported to exactly one caller.
int TakeTextOverflows() {
  int n = gTextOverflows;
  gTextOverflows = 0;
  return n;
}

bool DrawText(cairo_t* cr, const std::string& text, double x, double y, double w, double h, TextStyle st) {
  // Half of a stroke lies outside the glyph edge, so an outline of width W (stroked at 2W) reaches
  // W px past the ink. The shadow adds 2 px to the right and bottom only, where it is drawn.
  const double outline = st.outlineWidth > 0 ? st.outlineWidth : 0;
  const double shadow = st.shadow ? 2.0 : 0;
  const double padL = outline, padT = outline;
  const double padR = outline + shadow, padB = outline + shadow;
  PangoLayout* layout = MakeLayout(cr, text, st, st.size);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  PangoRectangle refInk;
  int refBaseline = 0;
  ReferenceInk(cr, st, &refInk, &refBaseline);
  // The reference line spans refAbove over and refBelow under its baseline;
  // a block of n lines spans from its first baseline's top to its last
  // baseline's bottom, and that span is centred in the box.
  const double refAbove = refBaseline - refInk.y, refBelow = refInk.y + refInk.height - refBaseline;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  // Baselines of the first and last lines bound a block of any number of lines. For one line they
  // are equal.
  const double firstBaseline = PANGO_PIXELS(pango_layout_iter_get_baseline(it));
  double lastBaseline = firstBaseline;
  while (pango_layout_iter_next_line(it)) lastBaseline = PANGO_PIXELS(pango_layout_iter_get_baseline(it));
  pango_layout_iter_free(it);
  const double spanTop = firstBaseline - refAbove, spanBottom = lastBaseline + refBelow;
  const double innerTop = y + padT, innerBottom = y + h - padB;
  // With the numbers above, a box at y 0, height 40, outline 2 and shadow on gives innerTop 2 and
  // innerBottom 36. The span is 2..21, so ty = round(19 - 11.5) = 8. centreInk instead centres
  // this text's own ink box.
  double ty = st.centreInk ? std::round((innerTop + innerBottom) / 2 - (ink.y + ink.height / 2.0))
                           : std::round((innerTop + innerBottom) / 2 - (spanTop + spanBottom) / 2);
  double tx;
  if (st.align == Align::Left)
    tx = x + padL - std::min(0, logical.x);
  else if (st.align == Align::Right)
    tx = x + w - padR - logical.width;
  else
    tx = x + (w - logical.width) / 2;
  tx = std::round(tx);
  // Keep the ink off the box's sides whatever the face's side bearings are,
  // as long as it fits at all.
  double inkLeft = tx + ink.x, inkRight = tx + ink.x + ink.width;
  // The ink is moved right only if the moved ink still ends inside the right padding, and moved
  // left only if it still starts inside the left one. Otherwise it is left where alignment put it
  // and shows up as overflow.
  if (inkLeft < x + padL && inkRight + (x + padL - inkLeft) <= x + w - padR)
    tx += x + padL - inkLeft;
  else if (inkRight > x + w - padR && inkLeft - (inkRight - (x + w - padR)) >= x + padL)
    tx -= inkRight - (x + w - padR);
  inkLeft = tx + ink.x;
  inkRight = tx + ink.x + ink.width;
  // In a cell lower than the reference line, ink that fits is moved inside
  // (caps-only text in a short cell, for example).
  if (ty + ink.y < innerTop && ty + ink.y + ink.height + (innerTop - ty - ink.y) <= innerBottom + 0.5)
    ty += std::ceil(innerTop - ty - ink.y);
  else if (ty + ink.y + ink.height > innerBottom &&
           ty + ink.y - (ty + ink.y + ink.height - innerBottom) >= innerTop - 0.5)
    ty -= std::ceil(ty + ink.y + ink.height - innerBottom);
  const double inkTop = ty + ink.y, inkBottom = ty + ink.y + ink.height;
  // Text is never shrunk to fit: a strip that does not fit its cell is a
  // content error, fixed by changing the words or the layout.
  const double overW = std::max(0.0, (inkRight - inkLeft) - (w - padL - padR));
  const double overH = std::max({0.0, innerTop - inkTop, inkBottom - innerBottom});
  if (overW > 0 || overH > 0) {
    // The text is still drawn after an overflow. Only the counter, the message and the false
    // result report it.
    ++gTextOverflows;
    fprintf(
        stderr,
        "qmgen: text does not fit its %gx%g cell at (%g, %g), %g px too wide and %g px too tall at size %g: \"%s\"\n",
        w, h, x, y, std::ceil(overW), std::ceil(overH), st.size, Escaped(text).c_str());
  }

  cairo_save(cr);
  // The shadow is the same glyph path drawn 1.5 px right and 2 px down in half-transparent ink.
  // With an outline it is stroked as well, so it matches the outlined text's silhouette.
  if (st.shadow) {
    cairo_move_to(cr, tx + 1.5, ty + 2);
    pango_cairo_layout_path(cr, layout);
    SetColor(cr, pal::Ink, 0.5);
    if (st.outlineWidth > 0) {
      cairo_set_line_width(cr, st.outlineWidth * 2);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke_preserve(cr);
    }
    cairo_fill(cr);
  }
  cairo_move_to(cr, tx, ty);
  pango_cairo_layout_path(cr, layout);
  // The outline is stroked before the fill. The fill then covers the inner half of the stroke,
  // leaving outlineWidth px of outline outside the glyphs.
  if (st.outlineWidth > 0) {
    SetColor(cr, st.outline);
    cairo_set_line_width(cr, st.outlineWidth * 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
  }
  SetColor(cr, st.fill);
  cairo_fill(cr);
  // restore returns the caller's source, line width, join and current point.
  cairo_restore(cr);
  g_object_unref(layout);
  return overW <= 0 && overH <= 0;
}

namespace {
uint32_t Hash3(int x, int y, uint32_t seed) {
  // Unsigned arithmetic wraps modulo 2^32. The xor-shift and multiply steps spread each input bit
  // across the result.
  uint32_t h = seed * 374761393u + static_cast<uint32_t>(x) * 668265263u + static_cast<uint32_t>(y) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
// Smoothstep: 3t² - 2t³ has zero slope at 0 and 1, so neighbouring cells join without creases;
// Smooth(0.5) = 0.5.
double Smooth(double t) { return t * t * (3 - 2 * t); }
}  // namespace

double Noise2(double x, double y, uint32_t seed) {
  // floor, not truncation, keeps negative coordinates in the right cell: x = -0.25 gives xi = -1
  // and a fraction of 0.75.
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  double fx = Smooth(x - xi), fy = Smooth(y - yi);
  // The low 24 bits divided by 2^24 give a lattice value in [0, 1). A bilinear blend of such
  // values stays in that range.
  auto v = [&](int dx, int dy) { return (Hash3(xi + dx, yi + dy, seed) & 0xffffff) / 16777216.0; };
  double a = v(0, 0) + (v(1, 0) - v(0, 0)) * fx;
  double b = v(0, 1) + (v(1, 1) - v(0, 1)) * fx;
  return a + (b - a) * fy;
}

double Fbm(double x, double y, uint32_t seed, int octaves) {
  // Each octave doubles in frequency (by 2.03) and halves in amplitude, and gets its own seed.
  // Dividing by the amplitude sum, e.g. 0.875 for three octaves, keeps the result in Noise2's
  // range.
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * Noise2(x, y, seed + i * 101u);
    norm += amp;
    x *= 2.03;
    y *= 2.03;
    amp *= 0.5;
  }
  return sum / norm;
}

}  // namespace qmgen
