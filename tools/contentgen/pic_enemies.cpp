// Figures of the board: the runner and the companion, the enemy sheet (one
// row of five images per enemy-table letter), the danger rings and the score
// counter's digits.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "pictures.h"

namespace qmgen {

const Outfit kPlayerOutfit = {Hex(0xe07a2e), Hex(0xffe0c4), Hex(0xc8423a), Hex(0xf6ecd2),
                              Hex(0x3b3a78), Hex(0xf2a93b), true, false, Hex(0xf3dfb0), false};
// The companion's cloak is a deep, saturated teal with a cream hem and a
// bright scarf, so it reads on the warm floors of the race and on the night.
const Outfit kCompanionOutfit = {Hex(0xd8dbe8), Hex(0xf3d2b8), Hex(0x118f94), Hex(0xf6ecd2),
                                 Hex(0x23324f), Hex(0x8ff0e4), false, true, Hex(0xe4e2f2), true};

Rgb Mix(Rgb a, Rgb b, double t) { return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb Shade(Rgb c, double k) {
  if (k <= 1) return Rgb{c.r * k, c.g * k, c.b * k};
  double t = std::min(1.0, k - 1);
  return Mix(c, Rgb{1, 1, 1}, t);
}

void InkFill(cairo_t* cr, Rgb fill, double lineWidth) {
  double x0, y0, x1, y1;
  cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  cairo_pattern_t* g = cairo_pattern_create_linear(x0, y0, x1, y1);
  Rgb hi = Shade(fill, 1.18), lo = Shade(fill, 0.72);
  cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
  cairo_pattern_add_color_stop_rgb(g, 0.45, fill.r, fill.g, fill.b);
  cairo_pattern_add_color_stop_rgb(g, 1, lo.r, lo.g, lo.b);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  SetColor(cr, pal::kInk);
  cairo_set_line_width(cr, lineWidth);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

void HostileEyes(cairo_t* cr, double cx, double cy, double spacing, double r) {
  for (int s = -1; s <= 1; s += 2) {
    double ex = cx + s * spacing / 2;
    cairo_new_path(cr);
    // Eye: a half-moon cut by a slanted lid.
    cairo_move_to(cr, ex - r, cy + (s < 0 ? -r * 0.45 : r * 0.25));
    cairo_line_to(cr, ex + r, cy + (s < 0 ? r * 0.25 : -r * 0.45));
    cairo_curve_to(cr, ex + r, cy + r * 1.2, ex - r, cy + r * 1.2, ex - r, cy + (s < 0 ? -r * 0.45 : r * 0.25));
    cairo_close_path(cr);
    SetColor(cr, Hex(0xfff4d6));
    cairo_fill_preserve(cr);
    SetColor(cr, pal::kInk);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_arc(cr, ex + s * -r * 0.1, cy + r * 0.4, r * 0.45, 0, 2 * M_PI);
    SetColor(cr, pal::kDanger);
    cairo_fill(cr);
    cairo_arc(cr, ex + s * -r * 0.1, cy + r * 0.4, r * 0.2, 0, 2 * M_PI);
    SetColor(cr, pal::kInk);
    cairo_fill(cr);
  }
}

void FriendlyEyes(cairo_t* cr, double cx, double cy, double spacing, double r) {
  for (int s = -1; s <= 1; s += 2) {
    double ex = cx + s * spacing / 2;
    cairo_arc(cr, ex, cy, r, 0, 2 * M_PI);
    SetColor(cr, Hex(0xffffff));
    cairo_fill_preserve(cr);
    SetColor(cr, pal::kInk);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_arc(cr, ex, cy + r * 0.15, r * 0.55, 0, 2 * M_PI);
    SetColor(cr, pal::kInk);
    cairo_fill(cr);
    cairo_arc(cr, ex - r * 0.25, cy - r * 0.15, r * 0.22, 0, 2 * M_PI);
    SetColor(cr, Hex(0xffffff));
    cairo_fill(cr);
  }
}

void Quill(cairo_t* cr, double cx, double cy, double len, double angle, double squash) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  // A soft warm glow first, so the gold reads on dark water; its ink outline
  // keeps it apart from pale sand.
  cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, len * 0.62);
  cairo_pattern_add_color_stop_rgba(g, 0, 1.0, 0.97, 0.85, 0.55);
  cairo_pattern_add_color_stop_rgba(g, 0.55, pal::kAmberLight.r, pal::kAmberLight.g, pal::kAmberLight.b, 0.28);
  cairo_pattern_add_color_stop_rgba(g, 1, pal::kAmberLight.r, pal::kAmberLight.g, pal::kAmberLight.b, 0);
  cairo_set_source(cr, g);
  cairo_save(cr);
  cairo_scale(cr, 0.7 + 0.3 * std::max(0.15, squash), 1);
  cairo_arc(cr, 0, 0, len * 0.62, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_scale(cr, std::max(0.15, squash), 1);
  const double h = len / 2, wr = len * 0.2, wl = len * 0.13;
  // The vane: pointed at the top, wider on one side, split by two notches
  // as a real feather is; it ends above the bare quill.
  const double vaneEnd = h * 0.38;
  cairo_move_to(cr, 0, -h);
  cairo_curve_to(cr, wr * 0.6, -h * 0.85, wr, -h * 0.55, wr, -h * 0.3);
  cairo_line_to(cr, wr * 0.3, -h * 0.16);
  cairo_line_to(cr, wr * 0.95, -h * 0.1);
  cairo_curve_to(cr, wr * 0.95, h * 0.1, wr * 0.7, h * 0.28, 0.5, vaneEnd);
  cairo_curve_to(cr, -wl * 0.7, h * 0.25, -wl, h * 0.05, -wl, -h * 0.05);
  cairo_line_to(cr, -wl * 0.25, -h * 0.22);
  cairo_line_to(cr, -wl * 0.95, -h * 0.32);
  cairo_curve_to(cr, -wl * 0.9, -h * 0.6, -wl * 0.5, -h * 0.85, 0, -h);
  cairo_close_path(cr);
  cairo_pattern_t* v = cairo_pattern_create_linear(-wl, 0, wr, 0);
  cairo_pattern_add_color_stop_rgb(v, 0, pal::kAmberLight.r, pal::kAmberLight.g, pal::kAmberLight.b);
  cairo_pattern_add_color_stop_rgb(v, 1, pal::kAmber.r, pal::kAmber.g, pal::kAmber.b);
  cairo_set_source(cr, v);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(v);
  SetColor(cr, pal::kInk);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  // Barbs slanting up from the shaft.
  for (int i = 0; i < 4; ++i) {
    double y = -h * 0.62 + i * h * 0.26;
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, wr * 0.75, y - h * 0.14);
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, -wl * 0.7, y - h * 0.12);
  }
  SetColor(cr, Hex(0xb8741e), 0.8);
  cairo_set_line_width(cr, 0.9);
  cairo_stroke(cr);
  // The shaft, and below the vane the bare quill tip: pale, outlined, cut to
  // a point.
  cairo_move_to(cr, 0, -h * 0.9);
  cairo_line_to(cr, 0, vaneEnd);
  SetColor(cr, Hex(0xfff4d6));
  cairo_set_line_width(cr, 1.4);
  cairo_stroke(cr);
  cairo_move_to(cr, -1.6, vaneEnd - 1);
  cairo_line_to(cr, 1.6, vaneEnd - 1);
  cairo_line_to(cr, 0.6, h);
  cairo_line_to(cr, -0.6, h);
  cairo_close_path(cr);
  SetColor(cr, pal::kInk);
  cairo_set_line_width(cr, 2.2);
  cairo_stroke_preserve(cr);
  SetColor(cr, pal::kCream);
  cairo_fill(cr);
  cairo_restore(cr);
}

namespace {

void Limb(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Rgb color) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  SetColor(cr, pal::kInk);
  cairo_set_line_width(cr, width + 2 * style::kOutline);
  cairo_stroke(cr);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  SetColor(cr, color);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void Boot(cairo_t* cr, double x, double y, double dirX, Rgb color) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_new_path(cr);
  if (dirX == 0) {
    cairo_scale(cr, 1, 0.7);
    cairo_arc(cr, 0, 0, 6, 0, 2 * M_PI);
  } else {
    cairo_scale(cr, dirX, 1);
    RoundRect(cr, -5, -5, 13, 8, 3.5);
  }
  cairo_restore(cr);
  InkFill(cr, color, 1.6);
}

}  // namespace

void DrawRunner(cairo_t* cr, double cx, double feetY, int dir, int frame, const Outfit& o) {
  const double phase[3] = {-1, 0, 1};
  double p = phase[frame % 3];
  double bob = (frame == 1) ? -3 : 0;
  double hipY = feetY - 24 + bob, neckY = feetY - 52 + bob, headY = feetY - 70 + bob;
  bool side = (dir == 0 || dir == 2);
  double fx = dir == 0 ? -1 : dir == 2 ? 1 : 0;  // facing on x
  cairo_save(cr);
  if (side) {
    // Running figures lean into their way, pivoting on the feet.
    cairo_translate(cr, cx, feetY);
    cairo_rotate(cr, fx * 0.09);
    cairo_translate(cr, -cx, -feetY);
  }

  Rgb legDark = Shade(o.legs, 0.6), sleeveDark = Shade(o.sleeve, 0.78);
  // The runner's jacket ends at the hips; the companion's cloak falls to the
  // shins and flares, so the two differ in outline and not only in colour.
  const double hemY = o.cloak ? feetY - 14 + bob * 0.5 : hipY + 3;
  const double hemW = o.cloak ? 19 : 13, topW = o.cloak ? 8 : 9;
  // Scarf tail behind the figure.
  auto scarfTail = [&](double sx, double sy, double toX, double toY) {
    cairo_new_path(cr);
    cairo_move_to(cr, sx, sy - 3);
    cairo_curve_to(cr, (sx + toX) / 2, sy - 6 + p * 3, toX, toY - 4 - p * 3, toX, toY);
    cairo_line_to(cr, toX - 2 * (toX > sx ? 1 : -1), toY + 7);
    cairo_curve_to(cr, toX, toY + 3 + p * 2, (sx + toX) / 2, sy + 4 - p * 2, sx, sy + 4);
    cairo_close_path(cr);
    InkFill(cr, o.scarf, 1.6);
  };
  // The coat or cloak from the neck to the hem; `sway` shifts the hem
  // against the way of travel.
  auto body = [&](double top, double sway) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx - top, neckY);
    cairo_line_to(cr, cx + top, neckY);
    cairo_curve_to(cr, cx + top + 3, neckY + 12, cx + hemW + 1 + sway * 0.5, hemY - 5, cx + hemW + sway, hemY);
    if (o.cloak)
      cairo_curve_to(cr, cx + hemW * 0.4 + sway, hemY + 3, cx - hemW * 0.4 + sway, hemY + 3, cx - hemW + sway, hemY);
    else
      cairo_line_to(cr, cx - hemW + sway, hemY);
    cairo_curve_to(cr, cx - hemW - 1 + sway * 0.5, hemY - 5, cx - top - 3, neckY + 12, cx - top, neckY);
    cairo_close_path(cr);
    InkFill(cr, o.coat);
    // A trim band: the belt of the jacket, the border of the cloak's hem.
    double ty = o.cloak ? hemY - 3 : hipY;
    double tw = o.cloak ? hemW - 1 : hemW - 1;
    cairo_move_to(cr, cx - tw + sway, ty);
    cairo_line_to(cr, cx + tw + sway, ty);
    SetColor(cr, o.trim);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
  };
  // A bent limb: two strokes meeting at the knee or elbow, ink underneath.
  auto limb2 = [&](double x0, double y0, double x1, double y1, double x2, double y2, double w, Rgb c) {
    for (int pass = 0; pass < 2; ++pass) {
      cairo_move_to(cr, x0, y0);
      cairo_line_to(cr, x1, y1);
      cairo_line_to(cr, x2, y2);
      SetColor(cr, pass == 0 ? pal::kInk : c);
      cairo_set_line_width(cr, pass == 0 ? w + 2 * style::kOutline : w);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(cr);
    }
  };
  auto hand = [&](double x, double y) {
    cairo_new_path(cr);
    cairo_arc(cr, x, y, 3.3, 0, 2 * M_PI);
    InkFill(cr, o.skin, 1.4);
  };
  // The companion's little lantern, hanging from its hand whatever the swing.
  auto lantern = [&](double x, double y) {
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x, y + 4);
    SetColor(cr, pal::kInk);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    RoundRect(cr, x - 4, y + 4, 8, 10, 2);
    InkFill(cr, pal::kAmberLight, 1.5);
    cairo_rectangle(cr, x - 4.5, y + 3.5, 9, 2.2);
    SetColor(cr, pal::kInk);
    cairo_fill(cr);
  };
  const double sleeveW = o.cloak ? 7.5 : 6;

  if (side) {
    // Walking in profile: the legs scissor and the arms swing against them,
    // the far limbs a shade darker than the near ones. The middle frame is
    // the passing pose, the far foot lifted with its knee bent.
    double stride = 11 * p;
    auto leg = [&](bool near) {
      double hx = cx + (near ? 2 : -2) * fx, hy = hipY + (near ? 2 : 0);
      Rgb col = near ? o.legs : legDark;
      Rgb boot = near ? pal::kMud : Shade(pal::kMud, 0.7);
      if (p == 0 && !near) {
        double kx = cx + 6 * fx, ky = hipY + 11, footX = cx - 3 * fx, footY = feetY - 11;
        limb2(hx, hy, kx, ky, footX, footY, 7, col);
        Boot(cr, footX + 1 * fx, footY + 2, fx, boot);
      } else {
        double footX = cx + (near ? stride + 2 : -stride - 2) * fx;
        if (p == 0) footX = cx + 1 * fx;
        Limb(cr, hx, hy, footX, feetY - 5, 7, col);
        Boot(cr, footX + (near ? 1 : 0) * fx, feetY - 3, fx, boot);
      }
    };
    // An arm swinging by `swing` (positive toward the facing side), the
    // forearm bent a little forward.
    auto arm = [&](double swing, Rgb sleeve, bool carry) {
      double sx = cx - 1 * fx, sy = neckY + 5;
      double a = swing * 0.75, a2 = a + 0.55;
      double ex = sx + std::sin(a) * 10 * fx, ey = sy + std::cos(a) * 10;
      double hx = ex + std::sin(a2) * 9 * fx, hy = ey + std::cos(a2) * 9;
      limb2(sx, sy, ex, ey, hx, hy, sleeveW, sleeve);
      hand(hx, hy);
      if (carry) lantern(hx, hy + 2);
    };
    leg(false);
    if (o.cloak) leg(true);
    arm(p, sleeveDark, false);
    scarfTail(cx - 6 * fx, neckY + 1, cx - 27 * fx, neckY + 2 + p * 2);
    body(topW, -2 * fx);
    if (!o.cloak) leg(true);
    arm(-p, o.sleeve, o.cloak);
  } else {
    // Seen from the front or the back: the feet lift in turn and the arms
    // swing outside the body, the hand of the arm coming forward rising.
    double lift = 5 * p;
    Limb(cr, cx - 6, hipY, cx - 7, feetY - 5 - std::max(0.0, lift), 7, o.legs);
    Limb(cr, cx + 6, hipY, cx + 7, feetY - 5 - std::max(0.0, -lift), 7, o.legs);
    Boot(cr, cx - 7, feetY - 3 - std::max(0.0, lift), 0, pal::kMud);
    Boot(cr, cx + 7, feetY - 3 - std::max(0.0, -lift), 0, pal::kMud);
    body(topW + 1, 0);
    if (dir == 3) {
      // The opening and clasps seen from the front.
      cairo_move_to(cr, cx, neckY + 4);
      cairo_line_to(cr, cx, hemY - 1);
      SetColor(cr, pal::kInk, 0.6);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
      for (int i = 0; i < 2; ++i) {
        cairo_arc(cr, cx + 3, neckY + 9 + i * 7, 1.4, 0, 2 * M_PI);
        SetColor(cr, o.trim);
        cairo_fill(cr);
      }
    } else {
      // Seen from behind: the scarf's two ends down the back.
      cairo_new_path(cr);
      cairo_move_to(cr, cx - 2, neckY + 1);
      cairo_curve_to(cr, cx - 5 + p * 2, neckY + 10, cx - 3 - p * 2, neckY + 16, cx - 5, neckY + 22);
      cairo_line_to(cr, cx + 1, neckY + 22);
      cairo_curve_to(cr, cx + 2 - p, neckY + 14, cx + 4, neckY + 8, cx + 4, neckY + 1);
      cairo_close_path(cr);
      InkFill(cr, o.scarf, 1.5);
    }
    // The arm on the side of the lifted foot swings back, the other forward.
    for (int s = -1; s <= 1; s += 2) {
      double k = s * p;  // forward swing of this arm
      double sx = cx + s * 11, sy = neckY + 5;
      double ex = sx + s * 4, ey = sy + 9 - std::max(0.0, k) * 1.5;
      double hx = sx + s * (5 - 2 * k), hy = sy + 18 - 6 * k;
      limb2(sx, sy, ex, ey, hx, hy, sleeveW, o.sleeve);
      hand(hx, hy);
      if (o.cloak && s == (dir == 3 ? -1 : 1)) lantern(hx, hy + 2);
    }
  }
  // Scarf around the neck.
  RoundRect(cr, cx - 11, neckY - 4, 22, 8, 4);
  InkFill(cr, o.scarf, 1.6);

  // Head.
  double hr = 17;
  if (o.hood) {
    // Pointed hood with two ears, open toward the facing side.
    cairo_new_path(cr);
    cairo_move_to(cr, cx - hr - 1, headY + 6);
    cairo_curve_to(cr, cx - hr - 2, headY - 12, cx - 12, headY - 20, cx - 10, headY - 32);
    cairo_curve_to(cr, cx - 4, headY - 24, cx + 4, headY - 24, cx + 10, headY - 32);
    cairo_curve_to(cr, cx + 12, headY - 20, cx + hr + 2, headY - 12, cx + hr + 1, headY + 6);
    cairo_curve_to(cr, cx + hr, headY + 16, cx - hr, headY + 16, cx - hr - 1, headY + 6);
    cairo_close_path(cr);
    InkFill(cr, Shade(o.coat, 0.9));
    // Ear linings.
    for (int s = -1; s <= 1; s += 2) {
      cairo_move_to(cr, cx + s * 10, headY - 27);
      cairo_line_to(cr, cx + s * 7, headY - 19);
      cairo_line_to(cr, cx + s * 13, headY - 18);
      cairo_close_path(cr);
      SetColor(cr, o.scarf, 0.9);
      cairo_fill(cr);
    }
  }
  if (dir != 1) {
    // Face.
    double faceX = cx + fx * 3;
    cairo_arc(cr, faceX, headY + 2, hr * (o.hood ? 0.78 : 0.95), 0, 2 * M_PI);
    InkFill(cr, o.skin);
    // Hair: a cap over the top and back, with bangs.
    cairo_new_path(cr);
    if (side) {
      cairo_save(cr);
      cairo_translate(cr, cx, 0);
      cairo_scale(cr, fx, 1);
      double hx = 0;
      cairo_move_to(cr, hx - hr - 1, headY + 10);
      cairo_curve_to(cr, hx - hr - 4, headY - 12, hx - 4, headY - hr - 6, hx + 8, headY - hr + 1);
      cairo_curve_to(cr, hx + 16, headY - hr + 4, hx + hr + 4, headY - 6, hx + hr + 2, headY - 2);
      cairo_curve_to(cr, hx + 12, headY - 8, hx + 6, headY - 4, hx + 2, headY - 6);
      cairo_curve_to(cr, hx, headY, hx - 4, headY + 2, hx - 6, headY + 2);
      cairo_curve_to(cr, hx - 8, headY + 8, hx - 10, headY + 14, hx - hr - 1, headY + 10);
      cairo_close_path(cr);
      cairo_restore(cr);
    } else {
      cairo_move_to(cr, cx - hr - 1, headY + 8);
      cairo_curve_to(cr, cx - hr - 4, headY - 14, cx - 6, headY - hr - 5, cx, headY - hr - 3);
      cairo_curve_to(cr, cx + 6, headY - hr - 5, cx + hr + 4, headY - 14, cx + hr + 1, headY + 8);
      cairo_curve_to(cr, cx + 12, headY - 2, cx + 8, headY - 6, cx + 4, headY - 3);
      cairo_line_to(cr, cx, headY - 8);
      cairo_line_to(cr, cx - 4, headY - 3);
      cairo_curve_to(cr, cx - 8, headY - 6, cx - 12, headY - 2, cx - hr - 1, headY + 8);
      cairo_close_path(cr);
    }
    if (!o.hood) InkFill(cr, o.hair);
    else {
      SetColor(cr, o.hair);
      cairo_fill_preserve(cr);
      SetColor(cr, pal::kInk);
      cairo_set_line_width(cr, 1.4);
      cairo_stroke(cr);
    }
    // Eyes and mouth.
    if (side) {
      double ex = cx + fx * 10;
      RoundRect(cr, ex - 2.2, headY + 1, 4.4, 7, 2.2);
      SetColor(cr, pal::kInk);
      cairo_fill(cr);
      cairo_arc(cr, ex - 0.6 * fx, headY + 2.8, 1.1, 0, 2 * M_PI);
      SetColor(cr, Hex(0xffffff));
      cairo_fill(cr);
      cairo_arc(cr, cx + fx * 13, headY + 12, 2.2, fx > 0 ? 0.2 : 1.2, fx > 0 ? 1.9 : 2.9);
      SetColor(cr, pal::kInk);
      cairo_set_line_width(cr, 1.3);
      cairo_stroke(cr);
      cairo_arc(cr, cx + fx * 3, headY + 9, 2.6, 0, 2 * M_PI);
      SetColor(cr, Hex(0xff8f8f), 0.5);
      cairo_fill(cr);
    } else {
      for (int s = -1; s <= 1; s += 2) {
        RoundRect(cr, cx + s * 6 - 2.2, headY + 1, 4.4, 7, 2.2);
        SetColor(cr, pal::kInk);
        cairo_fill(cr);
        cairo_arc(cr, cx + s * 6 - 0.6, headY + 2.8, 1.1, 0, 2 * M_PI);
        SetColor(cr, Hex(0xffffff));
        cairo_fill(cr);
        cairo_arc(cr, cx + s * 10, headY + 9, 2.6, 0, 2 * M_PI);
        SetColor(cr, Hex(0xff8f8f), 0.5);
        cairo_fill(cr);
      }
      cairo_arc(cr, cx, headY + 11, 2.4, 0.3, M_PI - 0.3);
      SetColor(cr, pal::kInk);
      cairo_set_line_width(cr, 1.3);
      cairo_stroke(cr);
    }
  } else {
    // Back of the head: all hair.
    cairo_arc(cr, cx, headY + 1, hr, 0, 2 * M_PI);
    if (o.hood) {
      SetColor(cr, Shade(o.coat, 0.8));
      cairo_fill_preserve(cr);
      SetColor(cr, pal::kInk);
      cairo_set_line_width(cr, 1.4);
      cairo_stroke(cr);
    } else {
      InkFill(cr, o.hair);
      // A short ponytail.
      cairo_new_path(cr);
      cairo_move_to(cr, cx - 4, headY + 8);
      cairo_curve_to(cr, cx - 8 - p * 3, headY + 18, cx - 2 - p * 3, headY + 24, cx + 1, headY + 26);
      cairo_curve_to(cr, cx + 4, headY + 20, cx + 6, headY + 14, cx + 4, headY + 8);
      cairo_close_path(cr);
      InkFill(cr, Shade(o.hair, 0.85));
    }
  }
  if (o.quill) {
    // The quill feather tucked into the hair, on the side away from the viewer
    // when seen in profile, sticking up behind the head otherwise.
    double qx = side ? cx - fx * 10 : cx + 10, qy = headY - 18;
    double ang = side ? -fx * 0.6 : 0.45;
    Quill(cr, qx, qy, 26, ang);
  }
  cairo_restore(cr);
}

namespace {

// ---- Runner sheets ----------------------------------------------------------

bool DrawRunnerSheet(const std::string& path, const Outfit& o, bool withBase) {
  Canvas c(withBase ? 672 : 576, 256);
  cairo_t* cr = c.cr();
  for (int d = 0; d < 4; ++d)
    for (int f = 0; f < 3; ++f) {
      int i = 3 * d + f;
      double x = 96 * (i % 6), y = 128 * (i / 6);
      cairo_save(cr);
      cairo_rectangle(cr, x, y, 96, 128);
      cairo_clip(cr);
      DrawRunner(cr, x + 48, y + 120, d, f, o);
      cairo_restore(cr);
    }
  if (withBase) {
    // The base image: the ground shadow and a lantern-light ring under the
    // runner, drawn beneath every direction's figure.
    GroundShadow(cr, 576 + 48, 119, 24, 7, 0.55);
    cairo_save(cr);
    cairo_translate(cr, 576 + 48, 119);
    cairo_scale(cr, 27, 9);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    SetColor(cr, pal::kAmber, 0.55);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  return SavePng(c, path);
}

// ---- Enemy sheet --------------------------------------------------------------

using EnemyPainter = void (*)(cairo_t* cr, double cx, double feetY, int frame);

void Spikes(cairo_t* cr, double cx, double cy, double r, int n, double len, double rot) {
  cairo_new_path(cr);
  for (int i = 0; i < n * 2; ++i) {
    double a = rot + i * M_PI / n;
    double rr = (i % 2 == 0) ? r + len : r * 0.92;
    double x = cx + rr * cos(a), y = cy + rr * sin(a);
    if (i == 0) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

// 's': the thornball of the frozen mere, spikes breathing in and out.
void PaintThornball(cairo_t* cr, double cx, double feetY, int f) {
  double cy = feetY - 20, pulse = (f % 3) * 1.5;
  GroundShadow(cr, cx, feetY - 2, 18, 5, 0.45);
  Spikes(cr, cx, cy, 14, 10, 6 + pulse, f * 0.1);
  InkFill(cr, Hex(0x5a4f9a));
  cairo_arc(cr, cx, cy, 13, 0, 2 * M_PI);
  InkFill(cr, Hex(0x6e62b8));
  HostileEyes(cr, cx, cy - 3, 11, 4);
  cairo_move_to(cr, cx - 5, cy + 7);
  cairo_line_to(cr, cx - 2, cy + 5);
  cairo_line_to(cr, cx + 1, cy + 7);
  cairo_line_to(cr, cx + 4, cy + 5);
  SetColor(cr, pal::kInk);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

// 'w': the snapping marsh plant, jaws opening and closing.
void PaintSnapper(cairo_t* cr, double cx, double feetY, int f) {
  double open = (f % 3) * 0.22 + 0.12;
  GroundShadow(cr, cx, feetY - 2, 16, 5, 0.45);
  // Stem and leaves.
  cairo_move_to(cr, cx, feetY - 2);
  cairo_curve_to(cr, cx - 6, feetY - 16, cx + 6, feetY - 26, cx, feetY - 36);
  SetColor(cr, pal::kInk);
  cairo_set_line_width(cr, 7);
  cairo_stroke(cr);
  cairo_move_to(cr, cx, feetY - 2);
  cairo_curve_to(cr, cx - 6, feetY - 16, cx + 6, feetY - 26, cx, feetY - 36);
  SetColor(cr, pal::kReed);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  for (int s = -1; s <= 1; s += 2) {
    cairo_move_to(cr, cx, feetY - 8);
    cairo_curve_to(cr, cx + s * 10, feetY - 18, cx + s * 18, feetY - 12, cx + s * 20, feetY - 4);
    cairo_curve_to(cr, cx + s * 12, feetY - 4, cx + s * 6, feetY - 4, cx, feetY - 8);
    InkFill(cr, pal::kReedLight, 1.5);
  }
  // Head with jaws.
  double hy = feetY - 46;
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
    InkFill(cr, jaw == 0 ? pal::kDanger : pal::kDangerDark);
    // Teeth.
    for (int t = 0; t < 4; ++t) {
      double tx = 6 + t * 6;
      cairo_move_to(cr, tx - 2.5, 0);
      cairo_line_to(cr, tx, jaw == 0 ? 5 : -5);
      cairo_line_to(cr, tx + 2.5, 0);
      cairo_close_path(cr);
      SetColor(cr, Hex(0xfff4d6));
      cairo_fill_preserve(cr);
      SetColor(cr, pal::kInk);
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
    cairo_restore(cr);
  }
  HostileEyes(cr, cx + 4, hy - 14 - open * 10, 9, 3.2);
}

// '@': the wisp of the extra-enemies mode, a skull-faced flame.
void PaintWisp(cairo_t* cr, double cx, double feetY, int f) {
  double cy = feetY - 30, sway = (f % 3 - 1) * 3;
  GroundShadow(cr, cx, feetY - 2, 14, 4, 0.35);
  cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 2, cx, cy, 30);
  cairo_pattern_add_color_stop_rgba(g, 0, 0.9, 0.3, 1.0, 0.6);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.5, 0.1, 0.6, 0);
  cairo_set_source(cr, g);
  cairo_arc(cr, cx, cy, 30, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_new_path(cr);
  cairo_move_to(cr, cx - 15, cy + 6);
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
    SetColor(cr, pal::kDanger);
    cairo_fill(cr);
  }
  cairo_rectangle(cr, cx - 4, cy + 8, 8, 2);
  SetColor(cr, pal::kInk);
  cairo_fill(cr);
}

// 'd': the mud golem; it sinks on soft ground.
void PaintGolem(cairo_t* cr, double cx, double feetY, int f) {
  double b = (f % 3 == 1) ? -2 : 0;
  GroundShadow(cr, cx, feetY - 2, 22, 6, 0.5);
  RoundRect(cr, cx - 22, feetY - 40 + b, 44, 38 - b, 10);
  InkFill(cr, pal::kMud);
  // Stone plates.
  for (int i = 0; i < 3; ++i) {
    RoundRect(cr, cx - 16 + i * 11, feetY - 16 + b, 9, 8, 2);
    SetColor(cr, pal::kMudLight, 0.8);
    cairo_fill(cr);
  }
  RoundRect(cr, cx - 20, feetY - 50 + b, 40, 18, 7);
  InkFill(cr, Shade(pal::kMud, 1.1));
  HostileEyes(cr, cx, feetY - 46 + b, 16, 4.5);
  // Fists.
  for (int s = -1; s <= 1; s += 2) {
    cairo_arc(cr, cx + s * 22, feetY - 14 + (s * (f % 3 - 1)) * 2, 6.5, 0, 2 * M_PI);
    InkFill(cr, Shade(pal::kMud, 0.85));
  }
}

// 'b': the lantern turret; it aims down its column.
void PaintTurret(cairo_t* cr, double cx, double feetY, int f) {
  GroundShadow(cr, cx, feetY - 2, 20, 6, 0.5);
  RoundRect(cr, cx - 18, feetY - 22, 36, 20, 5);
  InkFill(cr, Hex(0x4a4466));
  cairo_arc(cr, cx, feetY - 30, 16, M_PI, 2 * M_PI);
  cairo_line_to(cr, cx + 16, feetY - 20);
  cairo_line_to(cr, cx - 16, feetY - 20);
  cairo_close_path(cr);
  InkFill(cr, Hex(0x5d577f));
  // Barrel pointing down toward the viewer.
  RoundRect(cr, cx - 7, feetY - 28, 14, 22, 4);
  InkFill(cr, Hex(0x2a2540));
  double glow = 0.5 + 0.25 * (f % 3);
  cairo_arc(cr, cx, feetY - 8, 5, 0, 2 * M_PI);
  SetColor(cr, pal::kDanger, glow);
  cairo_fill(cr);
  HostileEyes(cr, cx, feetY - 40, 14, 4);
  // Spikes on the dome.
  for (int i = -1; i <= 1; ++i) {
    cairo_move_to(cr, cx + i * 9 - 3, feetY - 44 + std::abs(i) * 5);
    cairo_line_to(cr, cx + i * 11, feetY - 54 + std::abs(i) * 5);
    cairo_line_to(cr, cx + i * 9 + 3, feetY - 44 + std::abs(i) * 5);
    cairo_close_path(cr);
    InkFill(cr, pal::kDanger, 1.4);
  }
}

// 'h': the magnet, harmless: a round blue fellow with a horseshoe on its head.
void PaintMagnet(cairo_t* cr, double cx, double feetY, int f) {
  double b = (f % 3 == 1) ? -3 : 0;
  GroundShadow(cr, cx, feetY - 2, 18, 5, 0.4);
  // Attraction waves.
  for (int i = 0; i < 2; ++i) {
    double r = 20 + ((f + i * 2) % 3) * 5;
    cairo_arc(cr, cx, feetY - 24 + b, r, 0, 2 * M_PI);
    SetColor(cr, pal::kMagnet, 0.35 - i * 0.1);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  cairo_arc(cr, cx, feetY - 20 + b, 16, 0, 2 * M_PI);
  InkFill(cr, pal::kMagnet);
  // Horseshoe.
  cairo_new_path(cr);
  cairo_arc_negative(cr, cx, feetY - 44 + b, 12, M_PI * 0.05, M_PI * 0.95);
  SetColor(cr, pal::kInk);
  cairo_set_line_width(cr, 10);
  cairo_stroke(cr);
  cairo_new_path(cr);
  cairo_arc_negative(cr, cx, feetY - 44 + b, 12, M_PI * 0.05, M_PI * 0.95);
  SetColor(cr, Hex(0x4f8be8));
  cairo_set_line_width(cr, 6);
  cairo_stroke(cr);
  for (int s = -1; s <= 1; s += 2) {
    cairo_rectangle(cr, cx + s * 12 - 3, feetY - 44 + b, 6, 6);
    SetColor(cr, Hex(0xf6ecd2));
    cairo_fill_preserve(cr);
    SetColor(cr, pal::kInk);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  }
  FriendlyEyes(cr, cx, feetY - 22 + b, 12, 4.5);
  cairo_arc(cr, cx, feetY - 14 + b, 4, 0.2, M_PI - 0.2);
  SetColor(cr, pal::kInk);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

// 'c': the marsh beetle walking left.
void PaintBeetle(cairo_t* cr, double cx, double feetY, int f) {
  GroundShadow(cr, cx, feetY - 2, 22, 6, 0.45);
  double step = (f % 3 - 1) * 3;
  for (int i = 0; i < 3; ++i) {
    double lx = cx - 10 + i * 10;
    double off = (i % 2 == 0 ? step : -step);
    cairo_move_to(cr, lx, feetY - 14);
    cairo_line_to(cr, lx - 4 + off, feetY - 3);
    SetColor(cr, pal::kInk);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  cairo_save(cr);
  cairo_translate(cr, cx + 3, feetY - 20);
  cairo_scale(cr, 1.25, 0.85);
  cairo_arc(cr, 0, 0, 15, M_PI, 2 * M_PI);
  cairo_restore(cr);
  cairo_close_path(cr);
  InkFill(cr, Hex(0x9b2f4c));
  cairo_move_to(cr, cx + 3, feetY - 33);
  cairo_line_to(cr, cx + 3, feetY - 20);
  SetColor(cr, pal::kInk);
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
  InkFill(cr, pal::kDanger, 1.4);
  cairo_arc(cr, cx - 20, feetY - 21, 2.5, 0, 2 * M_PI);
  SetColor(cr, pal::kDanger);
  cairo_fill(cr);
}

// 'i': the bog slime, squashing and stretching as it bounces (4 frames).
void PaintSlime(cairo_t* cr, double cx, double feetY, int f) {
  const double sq[5] = {1.0, 1.25, 0.85, 1.1, 1.0};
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
  SetColor(cr, pal::kInk);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

// 'f': the bog bat flying left over the holes.
void PaintBat(cairo_t* cr, double cx, double feetY, int f) {
  double cy = feetY - 44, flap = (f % 3 - 1) * 9;
  GroundShadow(cr, cx, feetY - 2, 14, 4, 0.35);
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
  if (f < 4) {
    const double by = feetY - 8;
    double r = 4 + f * 2.5;
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, by, 0, cx, by, r * 1.8);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 0.9, 1);
    cairo_pattern_add_color_stop_rgba(g, 0.35, pal::kDanger.r, pal::kDanger.g, pal::kDanger.b, 0.9);
    cairo_pattern_add_color_stop_rgba(g, 1, pal::kDanger.r, pal::kDanger.g, pal::kDanger.b, 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, cx, by, r * 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Sparks drawn in from above and the sides, toward the barrel.
    for (int i = 0; i < 5; ++i) {
      double a = M_PI + i * M_PI / 4, d = 26 - f * 5;
      cairo_arc(cr, cx + d * cos(a), by + d * sin(a), 1.6, 0, 2 * M_PI);
      SetColor(cr, pal::kAmberLight);
      cairo_fill(cr);
    }
    // Chevrons pointing down the column, more of them lit as it charges.
    for (int k = 0; k <= f && k < 3; ++k) {
      double y = by + 2 + k * 3.5;
      cairo_move_to(cr, cx - 7, y);
      cairo_line_to(cr, cx, y + 4);
      cairo_line_to(cr, cx + 7, y);
      SetColor(cr, k == f ? Hex(0xffffff) : pal::kDanger, 0.95);
      cairo_set_line_width(cr, 2.2);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(cr);
    }
    return;
  }
  // The shot: a bright core in a red sheath, from the top of the cell to
  // its foot, the same on every row, so it stretches without a seam.
  cairo_pattern_t* g = cairo_pattern_create_linear(cx - 16, 0, cx + 16, 0);
  cairo_pattern_add_color_stop_rgba(g, 0, pal::kDanger.r, pal::kDanger.g, pal::kDanger.b, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.25, pal::kDanger.r, pal::kDanger.g, pal::kDanger.b, 0.6);
  cairo_pattern_add_color_stop_rgba(g, 0.4, pal::kDanger.r, pal::kDanger.g, pal::kDanger.b, 0.95);
  cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 0.9, 1);
  cairo_pattern_add_color_stop_rgba(g, 0.6, pal::kDanger.r, pal::kDanger.g, pal::kDanger.b, 0.95);
  cairo_pattern_add_color_stop_rgba(g, 0.75, pal::kDanger.r, pal::kDanger.g, pal::kDanger.b, 0.6);
  cairo_pattern_add_color_stop_rgba(g, 1, pal::kDanger.r, pal::kDanger.g, pal::kDanger.b, 0);
  cairo_set_source(cr, g);
  cairo_rectangle(cr, cx - 16, 0, 32, 96);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

// 'l': the light bridge laid by the laser column over its bridge cells: a
// sheet of light lying flat on the cell's face, with a sheen gliding across
// it, so it reads as a floor and never as a fence of beams.
void PaintLightBridge(cairo_t* cr, double cx, double feetY, int f) {
  double top = feetY - 26, bottom = feetY + 8;
  RoundRect(cr, cx - 29, top, 58, bottom - top + 6, 5);
  SetColor(cr, Hex(0xb8fff6), 0.28);
  cairo_fill(cr);
  cairo_save(cr);
  RoundRect(cr, cx - 29, top, 58, bottom - top + 6, 5);
  cairo_clip(cr);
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
  SetColor(cr, Hex(0xffffff), 0.75 + 0.08 * (f % 3));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

// 'e': particles by variant: 0 the runner's feathers, 1 its sparks, 2 an
// enemy's shards, 3 an enemy's smoke, 4 the item's golden stars.
void PaintParticle(cairo_t* cr, double cx, double feetY, int v) {
  double cy = 48;
  (void)feetY;
  switch (v) {
    case 0: {
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_rotate(cr, 0.7);
      cairo_scale(cr, 0.45, 1);
      cairo_arc(cr, 0, 0, 9, 0, 2 * M_PI);
      cairo_restore(cr);
      InkFill(cr, kPlayerOutfit.coat, 1.3);
      break;
    }
    case 1: {
      cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 9);
      cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 0.9, 1);
      cairo_pattern_add_color_stop_rgba(g, 1, pal::kAmber.r, pal::kAmber.g, pal::kAmber.b, 0);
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
      InkFill(cr, pal::kDanger, 1.3);
      break;
    }
    case 3: {
      cairo_push_group(cr);
      for (int i = 0; i < 3; ++i) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx - 5 + i * 5, cy + (i % 2) * -4, 6, 0, 2 * M_PI);
      }
      SetColor(cr, pal::kStone);
      cairo_fill(cr);
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, 0.75);
      break;
    }
    default: {
      cairo_new_path(cr);
      for (int i = 0; i < 10; ++i) {
        double a = -M_PI / 2 + i * M_PI / 5, r = (i % 2 == 0) ? 10 : 4.2;
        if (i == 0) cairo_move_to(cr, cx + r * cos(a), cy + r * sin(a));
        else cairo_line_to(cr, cx + r * cos(a), cy + r * sin(a));
      }
      cairo_close_path(cr);
      InkFill(cr, pal::kAmberLight, 1.3);
      break;
    }
  }
}

struct EnemyKind {
  char letter;
  EnemyPainter paint;
};

const EnemyKind kEnemyKinds[] = {
    {'s', PaintThornball}, {'w', PaintSnapper}, {'@', PaintWisp},      {'d', PaintGolem},
    {'b', PaintTurret},    {'h', PaintMagnet},  {'c', PaintBeetle},    {'i', PaintSlime},
    {'f', PaintBat},       {'$', PaintItem},    {'L', PaintBeam},      {'l', PaintLightBridge},
    {'e', PaintParticle},
};

// Enemy image list: records (char, frame, col, row).
struct EnemyCell {
  char c;
  int frame, col, row;
};
bool ReadEnemyList(const std::string& path, std::vector<EnemyCell>* out) {
  std::string bytes;
  if (!ReadFile(path, &bytes)) return false;
  std::istringstream in(bytes);
  int n = 0;
  if (!(in >> n) || n < 0 || n > 4096) return false;
  for (int i = 0; i < n; ++i) {
    std::string key;
    EnemyCell e{};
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
  int cols = 1, rows = 1;
  for (const EnemyCell& e : cells) {
    cols = std::max(cols, e.col + 1);
    rows = std::max(rows, e.row + 1);
  }
  Canvas c(64 * cols, 96 * rows);
  cairo_t* cr = c.cr();
  for (const EnemyCell& e : cells) {
    const EnemyKind* kind = nullptr;
    for (const EnemyKind& k : kEnemyKinds)
      if (k.letter == e.c) kind = &k;
    if (!kind) {
      fprintf(stderr, "qmgen: enemy list names '%c', which has no picture\n", e.c);
      return false;
    }
    double x = 64 * e.col, y = 96 * e.row;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, 64, 96);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    kind->paint(cr, 32, 88, e.frame);
    cairo_restore(cr);
  }
  return SavePng(c, path);
}

// ---- Rings and status ------------------------------------------------------

bool DrawRings(const std::string& path) {
  Canvas c(288, 96);
  cairo_t* cr = c.cr();
  // The warning ring under every harmful thing. It carries its own outline,
  // a pale rim outside an ink band, so the red reads on red clay, pale stone,
  // dark water and sand alike; the teeth round its rim turn with the frame
  // and give it a shape that nothing safe on the board has.
  auto ellipse = [&](double cx, double cy, double r) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, 1, 0.36);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
    cairo_restore(cr);
  };
  for (int k = 0; k < 3; ++k) {
    double cx = 96 * k + 48, cy = 74;
    ellipse(cx, cy, 33);
    SetColor(cr, pal::kDanger, 0.22);
    cairo_fill(cr);
    // Teeth: outward triangles, drawn under the band.
    for (int t = 0; t < 12; ++t) {
      double a = t * M_PI / 6 + k * M_PI / 18;
      double a0 = a - 0.12, a1 = a + 0.12;
      cairo_move_to(cr, cx + 35 * cos(a0), cy + 35 * 0.36 * sin(a0));
      cairo_line_to(cr, cx + 44 * cos(a), cy + 44 * 0.36 * sin(a) - (sin(a) < 0 ? 1 : 0));
      cairo_line_to(cr, cx + 35 * cos(a1), cy + 35 * 0.36 * sin(a1));
      cairo_close_path(cr);
    }
    SetColor(cr, pal::kCream);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    SetColor(cr, pal::kInk);
    cairo_set_line_width(cr, 1.8);
    cairo_stroke_preserve(cr);
    SetColor(cr, pal::kDanger);
    cairo_fill(cr);
    // The band: pale rim, ink, then bright red.
    ellipse(cx, cy, 35);
    SetColor(cr, pal::kCream);
    cairo_set_line_width(cr, 9);
    cairo_stroke(cr);
    ellipse(cx, cy, 35);
    SetColor(cr, pal::kInk);
    cairo_set_line_width(cr, 6.5);
    cairo_stroke(cr);
    ellipse(cx, cy, 35);
    SetColor(cr, Shade(pal::kDanger, 1.1));
    cairo_set_line_width(cr, 3.5);
    cairo_stroke(cr);
  }
  return SavePng(c, path);
}

bool DrawStatus(const std::string& path) {
  Canvas c(250, 156);
  cairo_t* cr = c.cr();
  TextStyle st;
  st.face = style::kFaceEnDisplay;
  st.size = 44;
  st.weight = 800;
  st.fill = pal::kAmberLight;
  st.outlineWidth = 3;
  for (int d = 0; d < 10; ++d) {
    double x = 50 * (d % 5), y = 50 * (d / 5);
    DrawText(cr, std::to_string(d), x, y, 40, 50, st);
  }
  // The label, drawn after the digits: the quill, the thing being counted,
  // and its name in both languages, since one sheet serves both.
  UiPanel(cr, 0, 100, 93, 56);
  Quill(cr, 19, 127, 34, 0.5);
  TextStyle ja;
  ja.face = style::kFaceJa;
  ja.size = 15;
  ja.weight = 800;
  ja.fill = pal::kAmberLight;
  ja.outlineWidth = 1.5;
  ja.shadow = false;
  DrawText(cr, "羽ペン", 33, 104, 56, 22, ja);
  TextStyle en = ja;
  en.face = style::kFaceEn;
  en.size = 13;
  en.fill = pal::kCream;
  DrawText(cr, "QUILLS", 33, 126, 56, 22, en);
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

bool DrawEnemyFigure(cairo_t* cr, char letter, double cx, double feetY, int frame) {
  for (const EnemyKind& k : kEnemyKinds)
    if (k.letter == letter) {
      k.paint(cr, cx, feetY, frame);
      return true;
    }
  return false;
}

void AddSpriteJobs(const PictureContext& ctx, std::vector<Job>* jobs) {
  std::string content = ctx.contentDir;
  jobs->push_back(MakeJob("pic-runner", {"game/zirid.png"}, {},
                          [](const std::string& out) { return DrawRunnerSheet(out + "/game/zirid.png", kPlayerOutfit, true); }));
  jobs->push_back(MakeJob("pic-companion", {"game/kay.png"}, {}, [](const std::string& out) {
    return DrawRunnerSheet(out + "/game/kay.png", kCompanionOutfit, false);
  }));
  jobs->push_back(MakeJob("pic-enemy", {"game/enemy.png"}, {"data/game/grpenemy.txt"},
                          [content](const std::string& out) { return DrawEnemySheet(content, out + "/game/enemy.png"); }));
  jobs->push_back(MakeJob("pic-rings", {"game/circle.png"}, {},
                          [](const std::string& out) { return DrawRings(out + "/game/circle.png"); }));
  jobs->push_back(MakeJob("pic-status", {"game/status.png"}, {},
                          [](const std::string& out) { return DrawStatus(out + "/game/status.png"); }));
}

}  // namespace qmgen
