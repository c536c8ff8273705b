// Figures of the board, part two: the enemy sheet (one row of five images per
// enemy-table letter), and the jobs that draw every sheet of the board's
// figures (the runner's in pic_runner.cpp, the rings in pic_rings.cpp).
#include <cmath>
#include <cstdio>
#include <sstream>

#include "pictures.h"

namespace qmgen {
namespace {

using EnemyPainter = void (*)(cairo_t* cr, double cx, double feetY, int frame);

// Builds a closed star path of 2n points spaced pi/n apart from angle rot. The points alternate
// between the spike tips at r+len (even i) and the valleys just inside r at 0.92r (odd i). For
// n=10 that is 20 points 18 degrees apart. It only builds the path; the caller chooses the fill.
void Spikes(cairo_t* cr, double cx, double cy, double r, int n, double len, double rot) {
  cairo_new_path(cr);
  for (int i = 0; i < n * 2; ++i) {
    double a = rot + i * M_PI / n;
    double rr = (i % 2 == 0) ? r + len : r * 0.92;
    double x = cx + rr * cos(a), y = cy + rr * sin(a);
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

// 's': the thornball of the frozen mere, spikes breathing in and out.
void PaintThornball(cairo_t* cr, double cx, double feetY, int f) {
  // The body sits 20 units above the feet. Frame mod 3 gives spike lengths of 6, 7.5 and 9, and
  // the star turns 0.1 rad per frame.
  double cy = feetY - 20, pulse = (f % 3) * 1.5;
  GroundShadow(cr, cx, feetY - 2, 18, 5, 0.45);
  Spikes(cr, cx, cy, 14, 10, 6 + pulse, f * 0.1);
  InkFill(cr, Hex(0x5a4f9a));
  // The body circle is painted after the spikes, so it covers their bases and only the tips show.
  cairo_arc(cr, cx, cy, 13, 0, 2 * M_PI);
  InkFill(cr, Hex(0x6e62b8));
  HostileEyes(cr, cx, cy - 3, 11, 4);
  // A four-point zigzag stroked in ink forms the mouth below the eyes.
  cairo_move_to(cr, cx - 5, cy + 7);
  cairo_line_to(cr, cx - 2, cy + 5);
  cairo_line_to(cr, cx + 1, cy + 7);
  cairo_line_to(cr, cx + 4, cy + 5);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

// 'w': the snapping marsh plant, jaws opening and closing.
void PaintSnapper(cairo_t* cr, double cx, double feetY, int f) {
  // The jaw angle for frames mod 3 is 0.12, 0.34 and 0.56 rad.
  double open = (f % 3) * 0.22 + 0.12;
  GroundShadow(cr, cx, feetY - 2, 16, 5, 0.45);
  // Stem and leaves.
  cairo_move_to(cr, cx, feetY - 2);
  cairo_curve_to(cr, cx - 6, feetY - 16, cx + 6, feetY - 26, cx, feetY - 36);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 7);
  cairo_stroke(cr);
  cairo_move_to(cr, cx, feetY - 2);
  cairo_curve_to(cr, cx - 6, feetY - 16, cx + 6, feetY - 26, cx, feetY - 36);
  SetColor(cr, pal::Reed);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  // s = -1 and +1 mirror one leaf shape to the left and the right of the stem.
  for (int s = -1; s <= 1; s += 2) {
    cairo_move_to(cr, cx, feetY - 8);
    cairo_curve_to(cr, cx + s * 10, feetY - 18, cx + s * 18, feetY - 12, cx + s * 20, feetY - 4);
    cairo_curve_to(cr, cx + s * 12, feetY - 4, cx + s * 6, feetY - 4, cx, feetY - 8);
    InkFill(cr, pal::ReedLight, 1.5);
  }
  // Head with jaws.
  double hy = feetY - 46;
  // Each jaw is drawn in its own saved transform pivoting at the hinge (cx-12, hy). The upper jaw
  // turns by -open and the lower by +open, so in y-down coordinates they spread apart.
  for (int jaw = 0; jaw < 2; ++jaw) {
    double a = jaw == 0 ? -open : open;
    cairo_save(cr);
    cairo_translate(cr, cx - 12, hy);
    cairo_rotate(cr, a);
    cairo_new_path(cr);
    if (jaw == 0) {
      cairo_move_to(cr, 0, 0);
      cairo_curve_to(cr, 4, -18, 26, -18, 30, 0);
      cairo_close_path(cr);
    } else {
      cairo_move_to(cr, 0, 0);
      cairo_curve_to(cr, 4, 16, 26, 16, 30, 0);
      cairo_close_path(cr);
    }
    InkFill(cr, jaw == 0 ? pal::Danger : pal::DangerDark);
    // Teeth.
    for (int t = 0; t < 4; ++t) {
      // The teeth sit at x = 6, 12, 18 and 24 along the jaw and point 5 units into the mouth:
      // downward on the upper jaw, upward on the lower.
      double tx = 6 + t * 6;
      cairo_move_to(cr, tx - 2.5, 0);
      cairo_line_to(cr, tx, jaw == 0 ? 5 : -5);
      cairo_line_to(cr, tx + 2.5, 0);
      cairo_close_path(cr);
      SetColor(cr, Hex(0xfff4d6));
      cairo_fill_preserve(cr);
      SetColor(cr, pal::Ink);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
    if (jaw == 0) {
      for (int d = 0; d < 3; ++d) {
        cairo_arc(cr, 9 + d * 7, -8 + (d % 2) * 2, 1.6, 0, 2 * M_PI);
        SetColor(cr, Hex(0xffd0d0));
        cairo_fill(cr);
      }
    }
    // Restoring here drops the jaw's rotation before the next jaw and before the eyes, which are
    // placed in sheet coordinates.
    cairo_restore(cr);
  }
  // The eyes rise with the gape: open*10 lifts them from 1.2 to 5.6 units.
  HostileEyes(cr, cx + 4, hy - 14 - open * 10, 9, 3.2);
}

// '@': the wisp of the extra-enemies mode, a skull-faced flame.
void PaintWisp(cairo_t* cr, double cx, double feetY, int f) {
  // sway is -3, 0 and 3 for frames mod 3 and shifts only the flame tip.
  double cy = feetY - 30, sway = (f % 3 - 1) * 3;
  GroundShadow(cr, cx, feetY - 2, 14, 4, 0.35);
  // A radial glow fading from alpha 0.6 at the centre to 0 at radius 30 sits behind the flame. The
  // pattern can be destroyed after use because the fill has already consumed it.
  cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 2, cx, cy, 30);
  cairo_pattern_add_color_stop_rgba(g, 0, 0.9, 0.3, 1.0, 0.6);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.5, 0.1, 0.6, 0);
  cairo_set_source(cr, g);
  cairo_arc(cr, cx, cy, 30, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_new_path(cr);
  cairo_move_to(cr, cx - 15, cy + 6);
  // The flame's tip at cy-34 and its inner control point follow sway, while the base stays put.
  cairo_curve_to(cr, cx - 18, cy - 10, cx - 6 + sway, cy - 18, cx + sway, cy - 34);
  cairo_curve_to(cr, cx + 4 + sway, cy - 22, cx + 20, cy - 12, cx + 15, cy + 6);
  cairo_curve_to(cr, cx + 12, cy + 18, cx - 12, cy + 18, cx - 15, cy + 6);
  cairo_close_path(cr);
  InkFill(cr, Hex(0xa44fd1));
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy + 3, 9, 0, 2 * M_PI);
  SetColor(cr, Hex(0xf2e8ff));
  cairo_fill(cr);
  for (int s = -1; s <= 1; s += 2) {
    cairo_arc(cr, cx + s * 4, cy + 2, 2.6, 0, 2 * M_PI);
    SetColor(cr, pal::Danger);
    cairo_fill(cr);
  }
  cairo_rectangle(cr, cx - 4, cy + 8, 8, 2);
  SetColor(cr, pal::Ink);
  cairo_fill(cr);
}

// 'd': the mud golem; it sinks on soft ground.
void PaintGolem(cairo_t* cr, double cx, double feetY, int f) {
  // On frame mod 3 == 1, b = -2 raises the top and lengthens the body by 2 (height 38-b = 40), so
  // its bottom stays at feetY-2 and the golem stretches upward.
  double b = (f % 3 == 1) ? -2 : 0;
  GroundShadow(cr, cx, feetY - 2, 22, 6, 0.5);
  RoundRect(cr, cx - 22, feetY - 40 + b, 44, 38 - b, 10);
  InkFill(cr, pal::Mud);
  // Stone plates.
  for (int i = 0; i < 3; ++i) {
    RoundRect(cr, cx - 16 + i * 11, feetY - 16 + b, 9, 8, 2);
    SetColor(cr, pal::MudLight, 0.8);
    cairo_fill(cr);
  }
  RoundRect(cr, cx - 20, feetY - 50 + b, 40, 18, 7);
  InkFill(cr, Shade(pal::Mud, 1.1));
  HostileEyes(cr, cx, feetY - 46 + b, 16, 4.5);
  // Fists.
  for (int s = -1; s <= 1; s += 2) {
    // Because of the s factor, the two fists move in opposite directions: in frame 0 the left one
    // is 2 lower and the right one 2 higher.
    cairo_arc(cr, cx + s * 22, feetY - 14 + (s * (f % 3 - 1)) * 2, 6.5, 0, 2 * M_PI);
    InkFill(cr, Shade(pal::Mud, 0.85));
  }
}

// 'b': the lantern turret; it aims down its column.
void PaintTurret(cairo_t* cr, double cx, double feetY, int f) {
  GroundShadow(cr, cx, feetY - 2, 20, 6, 0.5);
  RoundRect(cr, cx - 18, feetY - 22, 36, 20, 5);
  InkFill(cr, Hex(0x4a4466));
  // The half circle from pi to 2*pi is the upper half in y-down coordinates; the two line_to calls
  // close it into a dome.
  cairo_arc(cr, cx, feetY - 30, 16, M_PI, 2 * M_PI);
  cairo_line_to(cr, cx + 16, feetY - 20);
  cairo_line_to(cr, cx - 16, feetY - 20);
  cairo_close_path(cr);
  InkFill(cr, Hex(0x5d577f));
  // Barrel pointing down toward the viewer.
  RoundRect(cr, cx - 7, feetY - 28, 14, 22, 4);
  InkFill(cr, Hex(0x2a2540));
  // Only the barrel glow changes between frames: alpha 0.5, 0.75 and 1.0 for frames mod 3.
  double glow = 0.5 + 0.25 * (f % 3);
  cairo_arc(cr, cx, feetY - 8, 5, 0, 2 * M_PI);
  SetColor(cr, pal::Danger, glow);
  cairo_fill(cr);
  HostileEyes(cr, cx, feetY - 40, 14, 4);
  // Spikes on the dome.
  for (int i = -1; i <= 1; ++i) {
    // The centre spike is tallest; the side spikes (i = ±1) start 5 units lower.
    cairo_move_to(cr, cx + i * 9 - 3, feetY - 44 + std::abs(i) * 5);
    cairo_line_to(cr, cx + i * 11, feetY - 54 + std::abs(i) * 5);
    cairo_line_to(cr, cx + i * 9 + 3, feetY - 44 + std::abs(i) * 5);
    cairo_close_path(cr);
    InkFill(cr, pal::Danger, 1.4);
  }
}

// 'h': the magnet, harmless: a round blue fellow with a horseshoe on its head.
void PaintMagnet(cairo_t* cr, double cx, double feetY, int f) {
  // The whole figure hops 3 units up on frame mod 3 == 1.
  double b = (f % 3 == 1) ? -3 : 0;
  GroundShadow(cr, cx, feetY - 2, 18, 5, 0.4);
  // Attraction waves.
  for (int i = 0; i < 2; ++i) {
    // The two rings are two frames apart in the 20/25/30 radius cycle, with the outer one fainter
    // (alpha 0.35 and 0.25).
    double r = 20 + ((f + i * 2) % 3) * 5;
    cairo_arc(cr, cx, feetY - 24 + b, r, 0, 2 * M_PI);
    SetColor(cr, pal::Magnet, 0.35 - i * 0.1);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  cairo_arc(cr, cx, feetY - 20 + b, 16, 0, 2 * M_PI);
  InkFill(cr, pal::Magnet);
  // Horseshoe.
  cairo_new_path(cr);
  // arc_negative from 0.05*pi backward to 0.95*pi sweeps through straight up, giving an arch with
  // its ends pointing down. The arch is stroked 10 wide in ink and then 6 wide in blue for an
  // outline.
  cairo_arc_negative(cr, cx, feetY - 44 + b, 12, M_PI * 0.05, M_PI * 0.95);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 10);
  cairo_stroke(cr);
  cairo_new_path(cr);
  cairo_arc_negative(cr, cx, feetY - 44 + b, 12, M_PI * 0.05, M_PI * 0.95);
  SetColor(cr, Hex(0x4f8be8));
  cairo_set_line_width(cr, 6);
  cairo_stroke(cr);
  for (int s = -1; s <= 1; s += 2) {
    // The squares sit at x = cx±12, where the arch ends, as the horseshoe's tips.
    cairo_rectangle(cr, cx + s * 12 - 3, feetY - 44 + b, 6, 6);
    SetColor(cr, Hex(0xf6ecd2));
    cairo_fill_preserve(cr);
    SetColor(cr, pal::Ink);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  }
  FriendlyEyes(cr, cx, feetY - 22 + b, 12, 4.5);
  // A positive arc from 0.2 to pi-0.2 is the lower half of a circle, so it reads as a smile.
  cairo_arc(cr, cx, feetY - 14 + b, 4, 0.2, M_PI - 0.2);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

// 'c': the marsh beetle walking left.
void PaintBeetle(cairo_t* cr, double cx, double feetY, int f) {
  GroundShadow(cr, cx, feetY - 2, 22, 6, 0.45);
  // step is -3, 0 and 3 for frames mod 3. Alternate legs take opposite offsets, so the legs
  // scissor as it walks.
  double step = (f % 3 - 1) * 3;
  for (int i = 0; i < 3; ++i) {
    double lx = cx - 10 + i * 10;
    double off = (i % 2 == 0 ? step : -step);
    cairo_move_to(cr, lx, feetY - 14);
    cairo_line_to(cr, lx - 4 + off, feetY - 3);
    SetColor(cr, pal::Ink);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  // The path is added while the scale is in effect and keeps its squashed half-ellipse shape after
  // restore, but the later fill and stroke widths are not scaled.
  cairo_save(cr);
  cairo_translate(cr, cx + 3, feetY - 20);
  cairo_scale(cr, 1.25, 0.85);
  cairo_arc(cr, 0, 0, 15, M_PI, 2 * M_PI);
  cairo_restore(cr);
  cairo_close_path(cr);
  InkFill(cr, Hex(0x9b2f4c));
  cairo_move_to(cr, cx + 3, feetY - 33);
  cairo_line_to(cr, cx + 3, feetY - 20);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  for (int i = 0; i < 3; ++i) {
    cairo_arc(cr, cx - 6 + i * 9 + 3, feetY - 27 + (i % 2) * 3, 2.2, 0, 2 * M_PI);
    SetColor(cr, Hex(0xf2a93b));
    cairo_fill(cr);
  }
  cairo_arc(cr, cx - 17, feetY - 20, 9, 0, 2 * M_PI);
  InkFill(cr, Hex(0x3a2a4a));
  // Horn and mandibles pointing left (its way).
  cairo_move_to(cr, cx - 22, feetY - 26);
  cairo_line_to(cr, cx - 32, feetY - 34);
  cairo_line_to(cr, cx - 25, feetY - 22);
  cairo_close_path(cr);
  InkFill(cr, pal::Danger, 1.4);
  cairo_arc(cr, cx - 20, feetY - 21, 2.5, 0, 2 * M_PI);
  SetColor(cr, pal::Danger);
  cairo_fill(cr);
}

// 'i': the bog slime, squashing and stretching as it bounces (4 frames).
void PaintSlime(cairo_t* cr, double cx, double feetY, int f) {
  const double sq[5] = {1.0, 1.25, 0.85, 1.1, 1.0};
  // The width is multiplied and the height divided by the same factor, so w*h stays at 660; e.g. s
  // = 1.25 gives w 27.5 and h 24, a squash. The shadow follows w.
  double s = sq[f % 5];
  double w = 22 * s, h = 30 / s;
  GroundShadow(cr, cx, feetY - 2, w, 5, 0.45);
  cairo_new_path(cr);
  cairo_move_to(cr, cx - w, feetY - 3);
  cairo_curve_to(cr, cx - w, feetY - h, cx - w * 0.5, feetY - h - 10, cx, feetY - h - 8);
  cairo_curve_to(cr, cx + w * 0.5, feetY - h - 10, cx + w, feetY - h, cx + w, feetY - 3);
  cairo_close_path(cr);
  InkFill(cr, Hex(0xd4485a));
  cairo_arc(cr, cx - w * 0.4, feetY - h - 2, 3, 0, 2 * M_PI);
  SetColor(cr, Hex(0xffffff), 0.7);
  cairo_fill(cr);
  HostileEyes(cr, cx, feetY - h * 0.6 - 6, 12, 4);
  cairo_move_to(cr, cx - 6, feetY - h * 0.35 - 2);
  cairo_line_to(cr, cx + 6, feetY - h * 0.35 - 2);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

// 'f': the bog bat flying left over the holes.
void PaintBat(cairo_t* cr, double cx, double feetY, int f) {
  // The wings are drawn 44 above the feet. flap is -9, 0 and 9, so the wing tips sit at cy+5, cy-4
  // and cy-13 over the three frames.
  double cy = feetY - 44, flap = (f % 3 - 1) * 9;
  GroundShadow(cr, cx, feetY - 2, 14, 4, 0.35);
  // One wing path is mirrored with s, giving both wings the same shape.
  for (int s = -1; s <= 1; s += 2) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx + s * 6, cy);
    cairo_curve_to(cr, cx + s * 16, cy - 12 - flap, cx + s * 26, cy - 10 - flap, cx + s * 30, cy - 4 - flap);
    cairo_curve_to(cr, cx + s * 24, cy - 2, cx + s * 22, cy + 4, cx + s * 18, cy + 4);
    cairo_curve_to(cr, cx + s * 14, cy + 2, cx + s * 10, cy + 6, cx + s * 6, cy + 6);
    cairo_close_path(cr);
    InkFill(cr, Hex(0x4b2a5e), 1.6);
  }
  cairo_arc(cr, cx, cy + 2, 11, 0, 2 * M_PI);
  InkFill(cr, Hex(0x5e3773));
  for (int s = -1; s <= 1; s += 2) {
    cairo_move_to(cr, cx + s * 4, cy - 7);
    cairo_line_to(cr, cx + s * 8, cy - 15);
    cairo_line_to(cr, cx + s * 9, cy - 5);
    cairo_close_path(cr);
    InkFill(cr, Hex(0x5e3773), 1.3);
  }
  HostileEyes(cr, cx - 2, cy - 1, 9, 3);
  cairo_move_to(cr, cx - 4, cy + 7);
  cairo_line_to(cr, cx - 2, cy + 10);
  cairo_line_to(cr, cx, cy + 7);
  SetColor(cr, Hex(0xffffff));
  cairo_fill(cr);
}

// '$': the golden quill, turning (4 frames).
void PaintItem(cairo_t* cr, double cx, double feetY, int f) {
  GroundShadow(cr, cx, feetY - 2, 12, 4, 0.35);
  // A narrow turn (never thinner than two thirds of its face) and a bob, so
  // the quill keeps its size in every frame.
  const double sq[5] = {1.0, 0.8, 0.67, 0.8, 1.0};
  const double bobs[5] = {0, -2, -4, -2, 0};
  double bob = bobs[f % 5];
  Quill(cr, cx, feetY - 34 + bob, 40, 0.35, sq[f % 5]);
  // Sparkle.
  double sx = cx + 12 - f * 3, sy = feetY - 52 + f * 2;
  cairo_move_to(cr, sx, sy - 5);
  cairo_line_to(cr, sx + 1.2, sy - 1.2);
  cairo_line_to(cr, sx + 5, sy);
  cairo_line_to(cr, sx + 1.2, sy + 1.2);
  cairo_line_to(cr, sx, sy + 5);
  cairo_line_to(cr, sx - 1.2, sy + 1.2);
  cairo_line_to(cr, sx - 5, sy);
  cairo_line_to(cr, sx - 1.2, sy - 1.2);
  cairo_close_path(cr);
  SetColor(cr, Hex(0xffffff), 0.9);
  cairo_fill(cr);
}

// 'L': the turret's beam: charge frames 0..3, then the shot (4). The charge
// gathers at the barrel and points down the column; the shot is a shaft the
// same all the way down, which the board stretches from the barrel to the
// foot of the board, where it kills.
void PaintBeam(cairo_t* cr, double cx, double feetY, int f) {
  // Frames 0 to 3 charge. The core radius grows 4, 6.5, 9, 11.5, and the glow reaches 1.8 times
  // that.
  if (f < 4) {
    const double by = feetY - 8;
    double r = 4 + f * 2.5;
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, by, 0, cx, by, r * 1.8);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 0.9, 1);
    cairo_pattern_add_color_stop_rgba(g, 0.35, pal::Danger.r, pal::Danger.g, pal::Danger.b, 0.9);
    cairo_pattern_add_color_stop_rgba(g, 1, pal::Danger.r, pal::Danger.g, pal::Danger.b, 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, cx, by, r * 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Sparks drawn in from above and the sides, toward the barrel.
    for (int i = 0; i < 5; ++i) {
      // The angles pi to 2*pi in quarter steps run left, upper left, up, upper right and right. d
      // shrinks 26, 21, 16, 11, so the sparks close in on the barrel.
      double a = M_PI + i * M_PI / 4, d = 26 - f * 5;
      cairo_arc(cr, cx + d * cos(a), by + d * sin(a), 1.6, 0, 2 * M_PI);
      SetColor(cr, pal::AmberLight);
      cairo_fill(cr);
    }
    // Chevrons pointing down the column, more of them lit as it charges.
    for (int k = 0; k <= f && k < 3; ++k) {
      double y = by + 2 + k * 3.5;
      cairo_move_to(cr, cx - 7, y);
      cairo_line_to(cr, cx, y + 4);
      cairo_line_to(cr, cx + 7, y);
      SetColor(cr, k == f ? Hex(0xffffff) : pal::Danger, 0.95);
      cairo_set_line_width(cr, 2.2);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(cr);
    }
    return;
  }
  // The shot: a bright core in a red sheath, from the top of the cell to
  // its foot, the same on every row, so it stretches without a seam.
  cairo_pattern_t* g = cairo_pattern_create_linear(cx - 16, 0, cx + 16, 0);
  cairo_pattern_add_color_stop_rgba(g, 0, pal::Danger.r, pal::Danger.g, pal::Danger.b, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.25, pal::Danger.r, pal::Danger.g, pal::Danger.b, 0.6);
  cairo_pattern_add_color_stop_rgba(g, 0.4, pal::Danger.r, pal::Danger.g, pal::Danger.b, 0.95);
  cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 0.9, 1);
  cairo_pattern_add_color_stop_rgba(g, 0.6, pal::Danger.r, pal::Danger.g, pal::Danger.b, 0.95);
  cairo_pattern_add_color_stop_rgba(g, 0.75, pal::Danger.r, pal::Danger.g, pal::Danger.b, 0.6);
  cairo_pattern_add_color_stop_rgba(g, 1, pal::Danger.r, pal::Danger.g, pal::Danger.b, 0);
  cairo_set_source(cr, g);
  cairo_rectangle(cr, cx - 16, 0, 32, 96);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

// 'l': the light bridge laid by the laser column over its bridge cells: a
// sheet of light lying flat on the cell's face, with a sheen gliding across
// it, so it reads as a floor and never as a fence of beams.
void PaintLightBridge(cairo_t* cr, double cx, double feetY, int f) {
  // The sheet covers feetY-26 to feetY+14 (height 40) across 58 units.
  double top = feetY - 26, bottom = feetY + 8;
  RoundRect(cr, cx - 29, top, 58, bottom - top + 6, 5);
  SetColor(cr, Hex(0xb8fff6), 0.28);
  cairo_fill(cr);
  cairo_save(cr);
  RoundRect(cr, cx - 29, top, 58, bottom - top + 6, 5);
  cairo_clip(cr);
  // The sheen slants left to right, moving 22 units a frame from cx-50 at frame 0 to cx+38 at
  // frame 4. The clip keeps it inside the rounded sheet.
  double x = cx - 50 + f * 22;
  cairo_move_to(cr, x, bottom);
  cairo_line_to(cr, x + 14, bottom);
  cairo_line_to(cr, x + 30, top);
  cairo_line_to(cr, x + 16, top);
  cairo_close_path(cr);
  SetColor(cr, Hex(0xffffff), 0.45);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_move_to(cr, cx - 27, top + 1);
  cairo_line_to(cr, cx + 27, top + 1);
  // The top edge brightens slightly with frame mod 3 (alpha 0.75, 0.83, 0.91).
  SetColor(cr, Hex(0xffffff), 0.75 + 0.08 * (f % 3));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

// 'e': particles by variant: 0 the runner's feathers, 1 its sparks, 2 an
// enemy's shards, 3 an enemy's smoke, 4 the item's golden stars.
void PaintParticle(cairo_t* cr, double cx, double feetY, int v) {
  // The frame argument selects the variant. Particles are centred at a fixed y of 48, the middle
  // of a 96-high cell, whatever feetY is.
  double cy = 48;
  (void)feetY;
  switch (v) {
    case 0: {
      // A small feather: a curved vane, pale with a warm tip, split by its
      // shaft, with a notch cut in one side.
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_rotate(cr, 0.6);
      cairo_new_path(cr);
      cairo_move_to(cr, 0, -12);
      cairo_curve_to(cr, 6, -8, 6, 4, 1.5, 10);
      cairo_line_to(cr, 0, 9);
      cairo_line_to(cr, -1.5, 10);
      cairo_curve_to(cr, -6, 3, -5.5, -2, -3.5, -3);
      cairo_line_to(cr, -1.2, -2);
      cairo_line_to(cr, -4.2, -5);
      cairo_curve_to(cr, -4, -8, -2, -11, 0, -12);
      cairo_close_path(cr);
      // The vertical gradient runs from the coat colour at the tip to cream by the middle, giving
      // the warm tip.
      cairo_pattern_t* g = cairo_pattern_create_linear(0, -12, 0, 10);
      cairo_pattern_add_color_stop_rgb(g, 0, PlayerOutfit.coat.r, PlayerOutfit.coat.g, PlayerOutfit.coat.b);
      cairo_pattern_add_color_stop_rgb(g, 0.45, pal::Cream.r, pal::Cream.g, pal::Cream.b);
      cairo_pattern_add_color_stop_rgb(g, 1, pal::Cream.r, pal::Cream.g, pal::Cream.b);
      cairo_set_source(cr, g);
      cairo_fill_preserve(cr);
      cairo_pattern_destroy(g);
      SetColor(cr, pal::Ink);
      cairo_set_line_width(cr, 1.1);
      cairo_stroke(cr);
      cairo_move_to(cr, 0, -10);
      cairo_curve_to(cr, 1, -3, 1, 5, 0, 14);
      SetColor(cr, pal::Ink, 0.85);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      cairo_restore(cr);
      break;
    }
    case 1: {
      cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 9);
      cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 0.9, 1);
      cairo_pattern_add_color_stop_rgba(g, 1, pal::Amber.r, pal::Amber.g, pal::Amber.b, 0);
      cairo_set_source(cr, g);
      cairo_arc(cr, cx, cy, 9, 0, 2 * M_PI);
      cairo_fill(cr);
      cairo_pattern_destroy(g);
      break;
    }
    case 2: {
      cairo_move_to(cr, cx - 6, cy - 5);
      cairo_line_to(cr, cx + 7, cy - 2);
      cairo_line_to(cr, cx - 1, cy + 7);
      cairo_close_path(cr);
      InkFill(cr, pal::Danger, 1.3);
      break;
    }
    case 3: {
      // The three overlapping puffs are filled into a group and painted once at 0.75 alpha, so
      // their overlaps don't darken. new_sub_path keeps the arcs from being joined by lines.
      cairo_push_group(cr);
      for (int i = 0; i < 3; ++i) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx - 5 + i * 5, cy + (i % 2) * -4, 6, 0, 2 * M_PI);
      }
      SetColor(cr, pal::StoneGrey);
      cairo_fill(cr);
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, 0.75);
      break;
    }
    // Variant 4, and any higher one, is a five-pointed star: 10 vertices alternating radius 10 and
    // 4.2, starting straight up.
    default: {
      cairo_new_path(cr);
      for (int i = 0; i < 10; ++i) {
        double a = -M_PI / 2 + i * M_PI / 5, r = (i % 2 == 0) ? 10 : 4.2;
        if (i == 0)
          cairo_move_to(cr, cx + r * cos(a), cy + r * sin(a));
        else
          cairo_line_to(cr, cx + r * cos(a), cy + r * sin(a));
      }
      cairo_close_path(cr);
      InkFill(cr, pal::AmberLight, 1.3);
      break;
    }
  }
}

struct EnemyKind {
  char letter;
  EnemyPainter paint;
};

// Maps each enemy-table letter to its painter, with each letter appearing once. Lookups scan this
// table linearly.
const EnemyKind EnemyKinds[] = {
    {'s', PaintThornball}, {'w', PaintSnapper},     {'@', PaintWisp},     {'d', PaintGolem}, {'b', PaintTurret},
    {'h', PaintMagnet},    {'c', PaintBeetle},      {'i', PaintSlime},    {'f', PaintBat},   {'$', PaintItem},
    {'L', PaintBeam},      {'l', PaintLightBridge}, {'e', PaintParticle},
};

// Enemy image list: records (char, frame, col, row).
struct EnemyCell {
  char c;
  int frame, col, row;
};
// The list format is a count, then count records of a one-character key, frame, column and row,
// separated by whitespace. Counts above 4096, frames outside 0-4 and cells outside 0-63 make it
// fail. Data after the counted records is ignored.
bool ReadEnemyList(const std::string& path, std::vector<EnemyCell>* out) {
  std::string bytes;
  if (!ReadFile(path, &bytes)) return false;
  std::istringstream in(bytes);
  int n = 0;
  if (!(in >> n) || n < 0 || n > 4096) return false;
  for (int i = 0; i < n; ++i) {
    std::string key;
    EnemyCell e{};
    // The key is read as a string so that any single non-space character, such as '@' or '$',
    // works; a longer token makes the list fail.
    if (!(in >> key >> e.frame >> e.col >> e.row) || key.size() != 1) return false;
    e.c = key[0];
    if (e.frame < 0 || e.frame > 4 || e.col < 0 || e.row < 0 || e.col > 63 || e.row > 63) return false;
    out->push_back(e);
  }
  return true;
}

bool DrawEnemySheet(const std::string& contentDir, const std::string& path) {
  std::vector<EnemyCell> cells;
  if (!ReadEnemyList(contentDir + "/data/game/grpenemy.txt", &cells)) {
    fprintf(stderr, "qmgen: bad enemy image list\n");
    return false;
  }
  // The sheet grows to the highest column and row used and is never smaller than one 64x96 cell;
  // e.g. a highest column of 4 and a highest row of 12 give 320x1248.
  int cols = 1, rows = 1;
  for (const EnemyCell& e : cells) {
    cols = std::max(cols, e.col + 1);
    rows = std::max(rows, e.row + 1);
  }
  Canvas c(64 * cols, 96 * rows);
  cairo_t* cr = c.cr();
  for (const EnemyCell& e : cells) {
    const EnemyKind* kind = nullptr;
    for (const EnemyKind& k : EnemyKinds)
      if (k.letter == e.c) kind = &k;
    // One unknown letter aborts the whole sheet, so nothing is saved and the job fails.
    if (!kind) {
      fprintf(stderr, "qmgen: enemy list names '%c', which has no picture\n", e.c);
      return false;
    }
    double x = 64 * e.col, y = 96 * e.row;
    // Each figure is clipped to its own cell and drawn in cell coordinates with centre x 32 and
    // feet at y 88, so overflowing art cannot bleed into neighbouring cells.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, 64, 96);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    kind->paint(cr, 32, 88, e.frame);
    cairo_restore(cr);
  }
  return SavePng(c, path);
}

Job MakeJob(const std::string& name, std::vector<std::string> outputs, std::vector<std::string> sources,
            std::function<bool(const std::string&)> run) {
  Job j;
  j.name = name;
  j.outputs = std::move(outputs);
  j.sources = std::move(sources);
  j.run = std::move(run);
  return j;
}

}  // namespace

// Draws a single figure by letter anywhere on a given context, without the cell clip. Returns
// false for a letter not in the table.
bool DrawEnemyFigure(cairo_t* cr, char letter, double cx, double feetY, int frame) {
  for (const EnemyKind& k : EnemyKinds)
    if (k.letter == letter) {
      k.paint(cr, cx, feetY, frame);
      return true;
    }
  return false;
}

// The output paths passed to MakeJob match the files each lambda writes under the output root,
// which RunJobs uses to check existence and create parent directories.
void AddSpriteJobs(const PictureContext& ctx, std::vector<Job>* jobs) {
  // The content directory is copied and captured by value, because the lambdas run later in
  // RunJobs, after ctx may be gone.
  std::string content = ctx.contentDir;
  jobs->push_back(MakeJob("pic-runner", {"game/zirid.png"}, {}, [](const std::string& out) {
    return DrawRunnerSheet(out + "/game/zirid.png", PlayerOutfit, true);
  }));
  jobs->push_back(MakeJob("pic-companion", {"game/kay.png"}, {}, [](const std::string& out) {
    return DrawRunnerSheet(out + "/game/kay.png", CompanionOutfit, false);
  }));
  // Only this job lists a source. The others have none, so they rerun only when the generator
  // changes, an output is missing, or the run is forced.
  jobs->push_back(
      MakeJob("pic-enemy", {"game/enemy.png"}, {"data/game/grpenemy.txt"},
              [content](const std::string& out) { return DrawEnemySheet(content, out + "/game/enemy.png"); }));
  jobs->push_back(MakeJob("pic-rings", {"game/circle.png"}, {},
                          [](const std::string& out) { return DrawRings(out + "/game/circle.png"); }));
  jobs->push_back(MakeJob("pic-status", {"game/status.png"}, {},
                          [](const std::string& out) { return DrawStatus(out + "/game/status.png"); }));
}

}  // namespace qmgen
