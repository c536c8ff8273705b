// Figures of the board, part one: the pieces every figure shares (ink fills,
// eyes, the quill), the runner and the companion, and their sheets.
#include <cmath>
#include <string>

#include "pictures.h"

namespace qmgen {

const Outfit PlayerOutfit = {Hex(0xe07a2e), Hex(0xffe0c4), Hex(0xc8423a), Hex(0xf6ecd2), Hex(0x3b3a78),
                             Hex(0xf2a93b), true,          false,         Hex(0xf3dfb0), false};
// The companion's cloak is a deep, saturated teal with a cream hem and a
// bright scarf, so it reads on the warm floors of the race and on the night.
const Outfit CompanionOutfit = {Hex(0xd8dbe8), Hex(0xf3d2b8), Hex(0x118f94), Hex(0xf6ecd2), Hex(0x23324f),
                                Hex(0x8ff0e4), false,         true,          Hex(0xe4e2f2), true};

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
  SetColor(cr, pal::Ink);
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
    SetColor(cr, pal::Ink);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_arc(cr, ex + s * -r * 0.1, cy + r * 0.4, r * 0.45, 0, 2 * M_PI);
    SetColor(cr, pal::Danger);
    cairo_fill(cr);
    cairo_arc(cr, ex + s * -r * 0.1, cy + r * 0.4, r * 0.2, 0, 2 * M_PI);
    SetColor(cr, pal::Ink);
    cairo_fill(cr);
  }
}

void FriendlyEyes(cairo_t* cr, double cx, double cy, double spacing, double r) {
  for (int s = -1; s <= 1; s += 2) {
    double ex = cx + s * spacing / 2;
    cairo_arc(cr, ex, cy, r, 0, 2 * M_PI);
    SetColor(cr, Hex(0xffffff));
    cairo_fill_preserve(cr);
    SetColor(cr, pal::Ink);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_arc(cr, ex, cy + r * 0.15, r * 0.55, 0, 2 * M_PI);
    SetColor(cr, pal::Ink);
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
  cairo_pattern_add_color_stop_rgba(g, 0.55, pal::AmberLight.r, pal::AmberLight.g, pal::AmberLight.b, 0.28);
  cairo_pattern_add_color_stop_rgba(g, 1, pal::AmberLight.r, pal::AmberLight.g, pal::AmberLight.b, 0);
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
  cairo_pattern_add_color_stop_rgb(v, 0, pal::AmberLight.r, pal::AmberLight.g, pal::AmberLight.b);
  cairo_pattern_add_color_stop_rgb(v, 1, pal::Amber.r, pal::Amber.g, pal::Amber.b);
  cairo_set_source(cr, v);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(v);
  SetColor(cr, pal::Ink);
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
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 2.2);
  cairo_stroke_preserve(cr);
  SetColor(cr, pal::Cream);
  cairo_fill(cr);
  cairo_restore(cr);
}

namespace {

void Limb(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Rgb color) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, width + 2 * style::FigureOutline);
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
      SetColor(cr, pass == 0 ? pal::Ink : c);
      cairo_set_line_width(cr, pass == 0 ? w + 2 * style::FigureOutline : w);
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
    SetColor(cr, pal::Ink);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    RoundRect(cr, x - 4, y + 4, 8, 10, 2);
    InkFill(cr, pal::AmberLight, 1.5);
    cairo_rectangle(cr, x - 4.5, y + 3.5, 9, 2.2);
    SetColor(cr, pal::Ink);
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
      Rgb boot = near ? pal::Mud : Shade(pal::Mud, 0.7);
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
    Boot(cr, cx - 7, feetY - 3 - std::max(0.0, lift), 0, pal::Mud);
    Boot(cr, cx + 7, feetY - 3 - std::max(0.0, -lift), 0, pal::Mud);
    body(topW + 1, 0);
    if (dir == 3) {
      // The opening and clasps seen from the front.
      cairo_move_to(cr, cx, neckY + 4);
      cairo_line_to(cr, cx, hemY - 1);
      SetColor(cr, pal::Ink, 0.6);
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
    if (!o.hood)
      InkFill(cr, o.hair);
    else {
      SetColor(cr, o.hair);
      cairo_fill_preserve(cr);
      SetColor(cr, pal::Ink);
      cairo_set_line_width(cr, 1.4);
      cairo_stroke(cr);
    }
    // Eyes and mouth.
    if (side) {
      double ex = cx + fx * 10;
      RoundRect(cr, ex - 2.2, headY + 1, 4.4, 7, 2.2);
      SetColor(cr, pal::Ink);
      cairo_fill(cr);
      cairo_arc(cr, ex - 0.6 * fx, headY + 2.8, 1.1, 0, 2 * M_PI);
      SetColor(cr, Hex(0xffffff));
      cairo_fill(cr);
      cairo_arc(cr, cx + fx * 13, headY + 12, 2.2, fx > 0 ? 0.2 : 1.2, fx > 0 ? 1.9 : 2.9);
      SetColor(cr, pal::Ink);
      cairo_set_line_width(cr, 1.3);
      cairo_stroke(cr);
      cairo_arc(cr, cx + fx * 3, headY + 9, 2.6, 0, 2 * M_PI);
      SetColor(cr, Hex(0xff8f8f), 0.5);
      cairo_fill(cr);
    } else {
      for (int s = -1; s <= 1; s += 2) {
        RoundRect(cr, cx + s * 6 - 2.2, headY + 1, 4.4, 7, 2.2);
        SetColor(cr, pal::Ink);
        cairo_fill(cr);
        cairo_arc(cr, cx + s * 6 - 0.6, headY + 2.8, 1.1, 0, 2 * M_PI);
        SetColor(cr, Hex(0xffffff));
        cairo_fill(cr);
        cairo_arc(cr, cx + s * 10, headY + 9, 2.6, 0, 2 * M_PI);
        SetColor(cr, Hex(0xff8f8f), 0.5);
        cairo_fill(cr);
      }
      cairo_arc(cr, cx, headY + 11, 2.4, 0.3, M_PI - 0.3);
      SetColor(cr, pal::Ink);
      cairo_set_line_width(cr, 1.3);
      cairo_stroke(cr);
    }
  } else {
    // Back of the head: all hair.
    cairo_arc(cr, cx, headY + 1, hr, 0, 2 * M_PI);
    if (o.hood) {
      SetColor(cr, Shade(o.coat, 0.8));
      cairo_fill_preserve(cr);
      SetColor(cr, pal::Ink);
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
    SetColor(cr, pal::Amber, 0.55);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  return SavePng(c, path);
}

}  // namespace qmgen
