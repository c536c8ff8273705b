// Full-screen pictures: the stage backgrounds and their front layers, the
// menu backdrops, the title picture, the ending pictures and the story
// backgrounds. All share one marsh-at-dusk landscape kit.
#include <cmath>
#include <cstdio>

#include "pictures.h"

namespace qmgen {
namespace {

// Horizontally periodic height profile (period = width), so that layers drawn
// side by side join without a seam.
double Ridge(double x, double width, uint32_t seed, double amp) {
  Rng rng(seed);
  double y = 0, a = amp;
  for (int k = 1; k <= 6; ++k) {
    double ph = rng.Uniform(0, 2 * M_PI);
    int freq = k * (1 + static_cast<int>(rng.Next() % 3));
    y += a * sin(2 * M_PI * freq * x / width + ph);
    a *= 0.55;
  }
  return y;
}

void Sky(cairo_t* cr, double w, double h, Rgb top, Rgb mid, Rgb bottom) {
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(g, 0.55, mid.r, mid.g, mid.b);
  cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

void Glow(cairo_t* cr, double x, double y, double r, Rgb c, double a) {
  cairo_pattern_t* g = cairo_pattern_create_radial(x, y, 0, x, y, r);
  cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, a);
  cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, g);
  cairo_arc(cr, x, y, r, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

void Stars(cairo_t* cr, double w, double h, uint32_t seed, int n) {
  Rng rng(seed);
  for (int i = 0; i < n; ++i) {
    double x = rng.Uniform(0, w), y = rng.Uniform(0, h), r = rng.Uniform(0.4, 1.4);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    SetColor(cr, pal::Cream, rng.Uniform(0.3, 0.9));
    cairo_fill(cr);
  }
}

void Hills(cairo_t* cr, double w, double h, double base, double amp, uint32_t seed, Rgb c, double a = 1) {
  cairo_new_path(cr);
  cairo_move_to(cr, 0, h);
  for (double x = 0; x <= w; x += 4) cairo_line_to(cr, x, base + Ridge(x, w, seed, amp));
  cairo_line_to(cr, w, h);
  cairo_close_path(cr);
  SetColor(cr, c, a);
  cairo_fill(cr);
}

void Reeds(cairo_t* cr, double w, double base, uint32_t seed, int n, Rgb c, double hmin, double hmax) {
  Rng rng(seed);
  for (int i = 0; i < n; ++i) {
    double x = rng.Uniform(0, w), hgt = rng.Uniform(hmin, hmax), lean = rng.Uniform(-8, 8);
    for (int copy = -1; copy <= 1; ++copy) {
      double xx = x + copy * w;
      if (xx < -20 || xx > w + 20) continue;
      cairo_move_to(cr, xx, base);
      cairo_curve_to(cr, xx, base - hgt * 0.5, xx + lean * 0.5, base - hgt * 0.8, xx + lean, base - hgt);
      SetColor(cr, c);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      if (i % 3 == 0) {
        cairo_save(cr);
        cairo_translate(cr, xx + lean, base - hgt);
        cairo_scale(cr, 1, 3);
        cairo_arc(cr, 0, 0, 2.4, 0, 2 * M_PI);
        cairo_restore(cr);
        SetColor(cr, Shade(c, 0.8));
        cairo_fill(cr);
      }
    }
  }
}

void Water(cairo_t* cr, double w, double y0, double y1, Rgb top, Rgb bottom, uint32_t seed) {
  cairo_rectangle(cr, 0, y0, w, y1 - y0);
  FillVertical(cr, y0, y1, top, bottom);
  Rng rng(seed);
  for (int i = 0; i < 70; ++i) {
    double y = rng.Uniform(y0 + 2, y1), x = rng.Uniform(0, w), len = rng.Uniform(10, 60);
    for (int copy = -1; copy <= 1; ++copy) {
      cairo_move_to(cr, x + copy * w, y);
      cairo_line_to(cr, x + copy * w + len, y);
    }
    SetColor(cr, pal::WaterLight, rng.Uniform(0.1, 0.35));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
}

void Lantern(cairo_t* cr, double x, double y, double s) {
  Glow(cr, x, y, 40 * s, pal::Amber, 0.45);
  cairo_move_to(cr, x, y - 14 * s);
  cairo_line_to(cr, x, y + 40 * s);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 2.5 * s);
  cairo_stroke(cr);
  RoundRect(cr, x - 6 * s, y - 8 * s, 12 * s, 16 * s, 3 * s);
  SetColor(cr, pal::AmberLight);
  cairo_fill_preserve(cr);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 1.5 * s);
  cairo_stroke(cr);
}

// A fine grain over the whole picture keeps large gradients from banding.
void Grain(Canvas& c, uint32_t seed, double amount) {
  cairo_surface_flush(c.surface());
  unsigned char* data = cairo_image_surface_get_data(c.surface());
  int stride = cairo_image_surface_get_stride(c.surface());
  Rng rng(seed);
  for (int y = 0; y < c.height(); ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < c.width(); ++x) {
      uint32_t p = row[x];
      int a = p >> 24;
      if (a != 255) continue;
      int d = static_cast<int>((rng.Next() % 1000) / 1000.0 * amount * 2 - amount);
      int r = std::clamp(static_cast<int>((p >> 16) & 255) + d, 0, 255);
      int g = std::clamp(static_cast<int>((p >> 8) & 255) + d, 0, 255);
      int b = std::clamp(static_cast<int>(p & 255) + d, 0, 255);
      row[x] =
          0xff000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
    }
  }
  cairo_surface_mark_dirty(c.surface());
}

// The crossroads' signpost: four boards in the four route colours.
void Signpost(cairo_t* cr, double x, double base, double s) {
  cairo_rectangle(cr, x - 4 * s, base - 120 * s, 8 * s, 120 * s);
  InkFill(cr, pal::Mud, 2 * s);
  const Rgb colors[4] = {pal::RouteColorRed, pal::RouteColorGreen, pal::RouteColorBlue, pal::RouteColorYellow};
  for (int k = 0; k < 4; ++k) {
    double y = base - (112 - k * 22) * s;
    double dir = (k % 2) ? -1 : 1;
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + dir * 46 * s, y);
    cairo_line_to(cr, x + dir * 56 * s, y + 8 * s);
    cairo_line_to(cr, x + dir * 46 * s, y + 16 * s);
    cairo_line_to(cr, x, y + 16 * s);
    cairo_close_path(cr);
    InkFill(cr, Shade(colors[k], 0.9), 2 * s);
  }
}

// ---- Stage backgrounds ------------------------------------------------------

// The crossroads at dusk without its props.
void HubLandscape(Canvas& c) {
  cairo_t* cr = c.cr();
  double w = c.width(), h = c.height();
  Sky(cr, w, h, Hex(0x1e1b40), Hex(0x5a3f78), Hex(0xd9826a));
  Stars(cr, w, 200, 3, 80);
  Glow(cr, 480, 260, 220, Hex(0xffb070), 0.35);
  Hills(cr, w, h, 250, 30, 5, Hex(0x3a2f5e));
  Hills(cr, w, h, 300, 20, 6, Hex(0x2a2548));
  Water(cr, w, 330, h, Hex(0x3b4f7a), Hex(0x1e2340), 7);
  Reeds(cr, w, 340, 8, 60, Hex(0x1b1730), 30, 90);
}

void BackHub(Canvas& c) {
  cairo_t* cr = c.cr();
  HubLandscape(c);
  // The signpost stands below the board (whose lowest row ends at y 396),
  // at the lower left clear of the score counter, so its coloured boards
  // never show through holes as if they were marks on the board.
  Signpost(cr, 150, 478, 0.62);
  Lantern(cr, 80, 300, 1.0);
  Lantern(cr, 560, 310, 0.9);
  Grain(c, 9, 3);
}

void BackRed(Canvas& c) {
  cairo_t* cr = c.cr();
  double w = c.width(), h = c.height();
  Sky(cr, w, h, Hex(0x1a0f1f), Hex(0x5a1f2a), Hex(0xc4502f));
  Glow(cr, 320, 480, 380, Hex(0xff7a2a), 0.45);
  Hills(cr, w, h, 230, 40, 21, Hex(0x2a1420));
  Hills(cr, w, h, 300, 25, 22, Hex(0x1c0e16));
  // A lava river along the bottom, glowing fissures and rising embers.
  cairo_new_path(cr);
  cairo_move_to(cr, 0, 430);
  for (double x = 0; x <= w; x += 8) cairo_line_to(cr, x, 420 + Ridge(x, w, 25, 10));
  cairo_line_to(cr, w, h);
  cairo_line_to(cr, 0, h);
  cairo_close_path(cr);
  cairo_pattern_t* lava = cairo_pattern_create_linear(0, 410, 0, h);
  cairo_pattern_add_color_stop_rgb(lava, 0, 1.0, 0.85, 0.4);
  cairo_pattern_add_color_stop_rgb(lava, 0.4, 1.0, 0.45, 0.1);
  cairo_pattern_add_color_stop_rgb(lava, 1, 0.6, 0.1, 0.05);
  cairo_set_source(cr, lava);
  cairo_fill(cr);
  cairo_pattern_destroy(lava);
  Rng rng(23);
  // The lava lights the haze above it.
  cairo_rectangle(cr, 0, 330, w, 100);
  cairo_pattern_t* haze = cairo_pattern_create_linear(0, 330, 0, 430);
  cairo_pattern_add_color_stop_rgba(haze, 0, 1, 0.45, 0.15, 0);
  cairo_pattern_add_color_stop_rgba(haze, 1, 1, 0.55, 0.2, 0.45);
  cairo_set_source(cr, haze);
  cairo_fill(cr);
  cairo_pattern_destroy(haze);
  for (int i = 0; i < 90; ++i) {
    double x = rng.Uniform(0, w), y = rng.Uniform(0, h);
    cairo_arc(cr, x, y, rng.Uniform(0.8, 2.2), 0, 2 * M_PI);
    SetColor(cr, pal::AmberLight, rng.Uniform(0.3, 0.8));
    cairo_fill(cr);
  }
  Grain(c, 24, 3);
}

void BackGreen(Canvas& c) {
  cairo_t* cr = c.cr();
  double w = c.width(), h = c.height();
  // A swamp wood: tapering trunks that flare into roots in the black water,
  // moss hanging from the canopy, reeds at the water's edge.
  Sky(cr, w, h, Hex(0x0b1714), Hex(0x17302a), Hex(0x2a4a30));
  for (int i = 0; i < 5; ++i) {  // pale light falling through the canopy
    double x = 60 + i * 130;
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x + 40, 0);
    cairo_line_to(cr, x + 160, h);
    cairo_line_to(cr, x + 90, h);
    cairo_close_path(cr);
    SetColor(cr, Hex(0xc8ffb0), 0.05);
    cairo_fill(cr);
  }
  Water(cr, w, 392, h, Hex(0x1f3a30), Hex(0x08120e), 33);
  Rng rng(31);
  const Rgb trunk[3] = {Hex(0x2a4434), Hex(0x1a3024), Hex(0x0c1a12)};
  const Rgb leaves[3] = {Hex(0x2c5a36), Hex(0x21472b), Hex(0x15321e)};
  for (int layer = 0; layer < 3; ++layer) {
    double base = 392 + layer * 26;
    for (int i = 0; i < 6; ++i) {
      double x = rng.Uniform(0, w), tw = rng.Uniform(10, 20) * (1 + layer * 0.45);
      double lean = rng.Uniform(-18, 18), flare = tw * rng.Uniform(1.1, 1.7);
      cairo_new_path(cr);
      cairo_move_to(cr, x - tw * 0.4 + lean, -10);
      cairo_line_to(cr, x + tw * 0.4 + lean, -10);
      cairo_curve_to(cr, x + tw * 0.5 + lean * 0.3, base * 0.6, x + tw * 0.5, base - 30, x + flare, base + 4);
      for (int r = 2; r >= -2; --r)  // roots reaching into the water
        cairo_line_to(cr, x + r * flare * 0.45, base + (r % 2 ? -6 : 6));
      cairo_line_to(cr, x - flare, base + 4);
      cairo_curve_to(cr, x - tw * 0.5, base - 30, x - tw * 0.5 + lean * 0.3, base * 0.6, x - tw * 0.4 + lean, -10);
      cairo_close_path(cr);
      cairo_pattern_t* g = cairo_pattern_create_linear(x - tw, 0, x + tw, 0);
      Rgb lit = Mix(trunk[layer], Hex(0x5a7a50), 0.4), dark = Shade(trunk[layer], 0.7);
      cairo_pattern_add_color_stop_rgb(g, 0, lit.r, lit.g, lit.b);
      cairo_pattern_add_color_stop_rgb(g, 1, dark.r, dark.g, dark.b);
      cairo_set_source(cr, g);
      cairo_fill(cr);
      cairo_pattern_destroy(g);
      // Bark: a few dark seams down the trunk.
      for (int k = 0; k < 3; ++k) {
        double y0 = rng.Uniform(40, base - 60), len = rng.Uniform(30, 80), dx = rng.Uniform(-0.25, 0.25) * tw;
        double t = y0 / base;
        double bx = x + dx + lean * (1 - t) * 0.8;
        cairo_move_to(cr, bx, y0);
        cairo_curve_to(cr, bx + 2, y0 + len * 0.3, bx - 2, y0 + len * 0.6, bx, y0 + len);
        SetColor(cr, Shade(trunk[layer], 0.55), 0.8);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
      }
    }
    for (int k = 0; k < 14; ++k) {
      double x = rng.Uniform(-40, w + 40), y = rng.Uniform(-30, 110 - layer * 20), r = rng.Uniform(40, 75);
      cairo_arc(cr, x, y, r, 0, 2 * M_PI);
      SetColor(cr, leaves[layer]);
      cairo_fill(cr);
      // Moss hanging from the canopy's edge.
      for (int m = 0; m < 3; ++m) {
        double mx = x + rng.Uniform(-r * 0.7, r * 0.7), my = y + r * 0.6, ml = rng.Uniform(20, 60);
        cairo_move_to(cr, mx, my);
        cairo_curve_to(cr, mx + 3, my + ml * 0.4, mx - 3, my + ml * 0.7, mx + 1, my + ml);
        SetColor(cr, Mix(leaves[layer], Hex(0x8aa860), 0.35));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
      }
    }
  }
  Reeds(cr, w, 482, 34, 70, Hex(0x0c1d14), 30, 80);
  for (int i = 0; i < 40; ++i) {  // fireflies
    double x = rng.Uniform(0, w), y = rng.Uniform(60, 460);
    Glow(cr, x, y, 6, Hex(0xd9ff8a), 0.8);
  }
  Grain(c, 32, 3);
}

void BackBlue(Canvas& c) {
  cairo_t* cr = c.cr();
  double w = c.width(), h = c.height();
  Sky(cr, w, h, Hex(0x0f1a3a), Hex(0x2a4a8a), Hex(0x8fb8e0));
  Stars(cr, w, 220, 41, 110);
  Glow(cr, 150, 90, 60, Hex(0xe6f2ff), 0.7);
  cairo_arc(cr, 150, 90, 26, 0, 2 * M_PI);
  SetColor(cr, Hex(0xf4f8ff));
  cairo_fill(cr);
  Hills(cr, w, h, 260, 50, 42, Hex(0x6f8fc0));
  // Snow on the peaks: the same ridge, clipped to its upper band.
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, 0, h);
  for (double x = 0; x <= w; x += 4) cairo_line_to(cr, x, 260 + Ridge(x, w, 42, 50));
  cairo_line_to(cr, w, h);
  cairo_close_path(cr);
  cairo_clip(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, 0, 0);
  for (double x = 0; x <= w; x += 4) cairo_line_to(cr, x, 262 + Ridge(x, w, 42, 50) * 0.6 - 8);
  cairo_line_to(cr, w, 0);
  cairo_close_path(cr);
  SetColor(cr, Hex(0xeef4ff), 0.9);
  cairo_fill(cr);
  cairo_restore(cr);
  Hills(cr, w, h, 310, 20, 43, Hex(0x3f5f9a));
  Water(cr, w, 340, h, Hex(0x9fc8ea), Hex(0x3a5a9a), 44);
  Grain(c, 45, 3);
}

void BackYellow(Canvas& c) {
  cairo_t* cr = c.cr();
  double w = c.width(), h = c.height();
  Sky(cr, w, h, Hex(0x5a3f78), Hex(0xe08a4a), Hex(0xffd98a));
  Glow(cr, 420, 300, 200, Hex(0xfff0b0), 0.8);
  cairo_arc(cr, 420, 300, 50, 0, 2 * M_PI);
  SetColor(cr, Hex(0xfff4d0));
  cairo_fill(cr);
  Hills(cr, w, h, 320, 18, 51, Hex(0xb8743a));
  Reeds(cr, w, 480, 52, 140, Hex(0x8a5a28), 80, 180);
  Reeds(cr, w, 480, 53, 80, Hex(0xc4883a), 60, 140);
  Grain(c, 54, 3);
}

void BackTrial(Canvas& c) {
  cairo_t* cr = c.cr();
  double w = c.width(), h = c.height();
  // The training ground: a still night marsh with a boardwalk of planks
  // running out to the horizon between rows of marker posts, lanterns on
  // some of them.
  Sky(cr, w, h, Hex(0x120f2a), Hex(0x2a2458), Hex(0x4a4690));
  Stars(cr, w, 280, 61, 120);
  Glow(cr, 320, 300, 260, Hex(0x8f7fe0), 0.3);
  Hills(cr, w, h, 292, 14, 63, Hex(0x2a2450));
  Water(cr, w, 312, h, Hex(0x4a4a8a), Hex(0x15122e), 64);
  const double horizon = 312;
  auto project = [&](double x, double z, double* sx, double* sy) {
    *sx = 320 + x * 120 / z;
    *sy = horizon + 170 / z;
  };
  // Planks, far to near, so the near ones cover the far.
  for (int j = 40; j >= 0; --j) {
    double z0 = 1 + j * 0.35, z1 = z0 + 0.25;
    double ax, ay, bx, by, cx, cy, dx, dy;
    project(-1, z0, &ax, &ay);
    project(1, z0, &bx, &by);
    project(1, z1, &cx, &cy);
    project(-1, z1, &dx, &dy);
    cairo_move_to(cr, ax, ay);
    cairo_line_to(cr, bx, by);
    cairo_line_to(cr, cx, cy);
    cairo_line_to(cr, dx, dy);
    cairo_close_path(cr);
    Rgb wood = Mix(Shade(pal::Mud, 0.75), Hex(0x3f3870), std::min(1.0, j / 30.0));
    SetColor(cr, (j % 3 == 0) ? Shade(wood, 1.12) : wood);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::Ink, 0.6);
    cairo_set_line_width(cr, std::max(0.5, 2 / z0));
    cairo_stroke(cr);
  }
  // Marker posts beside the walk.
  for (int j = 12; j >= 0; --j) {
    double z = 1.2 + j * 1.1;
    for (int s = -1; s <= 1; s += 2) {
      double px, py;
      project(s * 1.6, z, &px, &py);
      double pw = 10 / z, ph = 70 / z;
      cairo_rectangle(cr, px - pw / 2, py - ph, pw, ph);
      InkFill(cr, Mix(pal::Mud, Hex(0x3a3468), std::min(1.0, j / 10.0)), std::max(0.6, 2 / z));
      // Its reflection in the still water.
      cairo_rectangle(cr, px - pw / 2, py, pw, ph * 0.6);
      SetColor(cr, pal::Ink, 0.35);
      cairo_fill(cr);
      if (j % 3 == 1) {
        Glow(cr, px, py - ph, 30 / z + 6, pal::Amber, 0.5);
        cairo_arc(cr, px, py - ph - 4 / z, std::max(1.5, 6 / z), 0, 2 * M_PI);
        SetColor(cr, pal::AmberLight);
        cairo_fill(cr);
      }
    }
  }
  Reeds(cr, w, 482, 65, 40, Hex(0x100d24), 30, 90);
  Grain(c, 62, 3);
}

void BackRival(Canvas& c) {  // 1024 wide, joins seamlessly with itself
  cairo_t* cr = c.cr();
  double w = c.width(), h = c.height();
  Sky(cr, w, h, Hex(0x2a1f4f), Hex(0x8a4a6a), Hex(0xf2a06a));
  Glow(cr, 700, 300, 260, Hex(0xffc090), 0.35);
  // Long evening cloud banks, each of its own length and build, their
  // undersides lit by the low sun; drawn again one width over either side
  // so the picture joins with itself.
  Rng rng(75);
  for (int i = 0; i < 9; ++i) {
    double x = rng.Uniform(0, w), y = rng.Uniform(50, 230), len = rng.Uniform(80, 340);
    bool streak = i % 3 == 2;  // every third a thin streak rather than a heap
    int puffs = 3 + static_cast<int>(rng.Next() % 6);
    double px[8], py[8], pr[8];
    for (int k = 0; k < puffs; ++k) {
      px[k] = rng.Uniform(-0.45, 0.45) * len;
      pr[k] = rng.Uniform(7, 20) * (1 - std::fabs(px[k]) / len);
      py[k] = rng.Uniform(-5, 1) - pr[k] * 0.5;
    }
    double alpha = rng.Uniform(0.3, 0.55);
    for (int copy = -1; copy <= 1; ++copy) {
      double xx = x + copy * w;
      if (xx + len < 0 || xx - len > w) continue;
      cairo_push_group(cr);
      if (streak) {
        cairo_save(cr);
        cairo_translate(cr, xx, y);
        cairo_scale(cr, len / 2, 3);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
      } else {
        cairo_save(cr);
        cairo_rectangle(cr, xx - len, y - 60, 2 * len, 64);  // a flat underside
        cairo_clip(cr);
        for (int k = 0; k < puffs; ++k) {
          cairo_new_sub_path(cr);
          cairo_arc(cr, xx + px[k], y + py[k], pr[k], 0, 2 * M_PI);
        }
        cairo_save(cr);
        cairo_translate(cr, xx, y);
        cairo_scale(cr, len / 2, 6);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
      }
      FillVertical(cr, y - 26, y + 4, Hex(0x9a5a7a), Hex(0xffc8a0));
      if (!streak) cairo_restore(cr);
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, alpha);
    }
  }
  Hills(cr, w, h, 280, 40, 71, Hex(0x5a3058));
  Hills(cr, w, h, 330, 25, 72, Hex(0x3a1f40));
  Water(cr, w, 370, h, Hex(0x6a4a7a), Hex(0x2a1f40), 73);
  Reeds(cr, w, 378, 76, 60, Hex(0x1b1730), 20, 60);
  Reeds(cr, w, 482, 77, 50, Hex(0x1b1730), 40, 110);
  Grain(c, 74, 3);
}

void BackExtra(Canvas& c) {
  cairo_t* cr = c.cr();
  double w = c.width(), h = c.height();
  // The marsh at deep night when the wisps are out: violet and blue lights
  // hanging over black water, each with its trembling reflection, mist
  // lying along the far bank and dead trees against the sky.
  Sky(cr, w, h, Hex(0x07051a), Hex(0x1f1050), Hex(0x3a1f6a));
  Stars(cr, w, 240, 81, 140);
  Hills(cr, w, h, 290, 22, 83, Hex(0x180f38));
  // Dead trees on the far bank.
  Rng rng(84);
  for (int i = 0; i < 5; ++i) {
    double x = rng.Uniform(20, w - 20), base = 300 + rng.Uniform(0, 14), ht = rng.Uniform(60, 120);
    cairo_move_to(cr, x, base);
    cairo_curve_to(cr, x - 2, base - ht * 0.4, x + 3, base - ht * 0.7, x + rng.Uniform(-6, 6), base - ht);
    for (int b = 0; b < 3; ++b) {
      double by = base - ht * rng.Uniform(0.45, 0.9), dir = (b % 2) ? -1 : 1;
      cairo_move_to(cr, x, by);
      cairo_line_to(cr, x + dir * rng.Uniform(14, 30), by - rng.Uniform(8, 22));
    }
    SetColor(cr, Hex(0x0c0820));
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
  }
  Hills(cr, w, h, 318, 10, 85, Hex(0x120c2a));
  Water(cr, w, 330, h, Hex(0x2a1f5a), Hex(0x0a0720), 86);
  // Mist along the water line.
  for (int i = 0; i < 6; ++i) {
    double x = rng.Uniform(0, w), y = rng.Uniform(318, 350);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 4, 1);
    Glow(cr, 0, 0, 40, Hex(0x9a8ad8), 0.18);
    cairo_restore(cr);
  }
  // The wisps and their reflections.
  const Rgb tints[2] = {Hex(0xb06ae0), Hex(0x6aa0f0)};
  for (int i = 0; i < 9; ++i) {
    double x = rng.Uniform(30, w - 30), y = rng.Uniform(200, 310);
    Rgb t = tints[i % 2];
    Glow(cr, x, y, 26, t, 0.45);
    Glow(cr, x, y, 6, Hex(0xf0e8ff), 0.9);
    double ry = 330 + (330 - y) * 0.5 + 10;
    for (int k = 0; k < 4; ++k) {
      cairo_move_to(cr, x - 6 + k, ry + k * 6);
      cairo_line_to(cr, x + 6 - k, ry + k * 6);
    }
    SetColor(cr, t, 0.45);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }
  Reeds(cr, w, 482, 87, 50, Hex(0x07051a), 30, 100);
  Grain(c, 82, 3);
}

// ---- Front layers -------------------------------------------------------------

void FrontRed(Canvas& c) {  // the heat pulse: a red glow from the edges
  cairo_t* cr = c.cr();
  cairo_rectangle(cr, 0, 0, 640, 480);
  cairo_pattern_t* g = cairo_pattern_create_radial(320, 240, 150, 320, 240, 420);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.3, 0.1, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.6, 1, 0.3, 0.1, 0.18);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.9, 0.15, 0.1, 0.55);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  Rng rng(101);
  for (int i = 0; i < 60; ++i) {
    double x = rng.Uniform(0, 640), y = rng.Uniform(0, 480);
    double edge = std::min(std::min(x, 640 - x), std::min(y, 480 - y));
    if (edge > 110) continue;
    Glow(cr, x, y, rng.Uniform(3, 7), pal::AmberLight, 0.8);
  }
}

void FrontGreen(Canvas& c) {  // the spotlight around the runner, 454 x 454
  cairo_t* cr = c.cr();
  double r = 227;
  cairo_rectangle(cr, 0, 0, 454, 454);
  // A wide soft edge into the wood's deep green shade (the colour the board
  // fills the rest of the screen with, 8, 20, 15).
  cairo_pattern_t* g = cairo_pattern_create_radial(r, r, 80, r, r, r);
  cairo_pattern_add_color_stop_rgba(g, 0, 8 / 255.0, 20 / 255.0, 15 / 255.0, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.45, 8 / 255.0, 20 / 255.0, 15 / 255.0, 0.35);
  cairo_pattern_add_color_stop_rgba(g, 0.8, 8 / 255.0, 20 / 255.0, 15 / 255.0, 0.85);
  cairo_pattern_add_color_stop_rgba(g, 1, 8 / 255.0, 20 / 255.0, 15 / 255.0, 1);
  cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

void FrontBlue(Canvas& c) {  // one drifting snowflake
  cairo_t* cr = c.cr();
  double cx = 22.5, cy = 22.5;
  Glow(cr, cx, cy, 20, Hex(0xe6f4ff), 0.6);
  for (int i = 0; i < 6; ++i) {
    double a = i * M_PI / 3;
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + 13 * cos(a), cy + 13 * sin(a));
    for (int s = -1; s <= 1; s += 2) {
      cairo_move_to(cr, cx + 8 * cos(a), cy + 8 * sin(a));
      cairo_line_to(cr, cx + 8 * cos(a) + 4 * cos(a + s * 0.8), cy + 8 * sin(a) + 4 * sin(a + s * 0.8));
    }
  }
  SetColor(cr, Hex(0xffffff), 0.95);
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

void FrontYellow(Canvas& c) {  // reed seeds drifting in the wind, 1024 wide
  cairo_t* cr = c.cr();
  Rng rng(111);
  for (int i = 0; i < 70; ++i) {
    double x = rng.Uniform(0, 1024), y = rng.Uniform(0, 480), len = rng.Uniform(6, 16);
    for (int copy = -1; copy <= 1; ++copy) {
      double xx = x + copy * 1024;
      Glow(cr, xx, y, 5, Hex(0xfff0c0), 0.5);
      cairo_move_to(cr, xx, y);
      cairo_line_to(cr, xx + len, y - len * 0.3);
      SetColor(cr, Hex(0xfff4d6), 0.8);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
    }
  }
}

void FrontRival(Canvas& c) {  // wind streaks of the race, 1024 wide
  cairo_t* cr = c.cr();
  Rng rng(121);
  for (int i = 0; i < 40; ++i) {
    double x = rng.Uniform(0, 1024), y = rng.Uniform(20, 470), len = rng.Uniform(60, 200);
    for (int copy = -1; copy <= 1; ++copy) {
      double xx = x + copy * 1024;
      cairo_pattern_t* g = cairo_pattern_create_linear(xx, 0, xx + len, 0);
      cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0);
      cairo_pattern_add_color_stop_rgba(g, 0.7, 1, 0.95, 0.9, 0.45);
      cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
      cairo_set_source(cr, g);
      cairo_rectangle(cr, xx, y, len, 2);
      cairo_fill(cr);
      cairo_pattern_destroy(g);
    }
  }
}

// ---- Menu backdrops, title, endings, story ------------------------------------

}  // namespace

void PaintMenuBack(Canvas& c, Rgb accent, uint32_t seed) {
  cairo_t* cr = c.cr();
  // The marsh at nightfall, kept low and dark so the menu window over it
  // reads: a far bank, still water and reeds, and the screen's own accent
  // as the last light over the horizon and as fireflies.
  Sky(cr, 640, 480, Hex(0x15122e), Hex(0x272354), Hex(0x3b3a78));
  Stars(cr, 640, 260, seed + 3, 70);
  Glow(cr, 320, 330, 300, accent, 0.2);
  Hills(cr, 640, 480, 320, 18, seed + 4, Hex(0x221d48));
  Water(cr, 640, 338, 480, Hex(0x2f3568), Hex(0x15122e), seed + 5);
  Rng rng(seed);
  for (int i = 0; i < 16; ++i)
    Glow(cr, rng.Uniform(0, 640), rng.Uniform(200, 440), 5, Mix(accent, pal::Cream, 0.4), 0.6);
  Reeds(cr, 640, 482, seed + 1, 50, Hex(0x100d24), 30, 110);
  Grain(c, seed + 2, 3);
}

namespace {

void Title(Canvas& c) {
  cairo_t* cr = c.cr();
  // The crossroads without the signpost, which the menu box would cover;
  // two small lanterns far out on the water, clear of the box and of the
  // runners' heads.
  HubLandscape(c);
  Lantern(cr, 140, 262, 0.6);
  Lantern(cr, 505, 258, 0.6);
  Grain(c, 9, 3);
  cairo_rectangle(cr, 0, 0, 640, 480);
  SetColor(cr, pal::Night, 0.25);
  cairo_fill(cr);
  // The logo on a soft lantern glow at the top.
  Glow(cr, 320, 70, 260, pal::Amber, 0.35);
  TextStyle st;
  st.face = style::FaceEnDisplay;
  st.size = 70;
  st.weight = 800;
  st.fill = pal::AmberLight;
  st.outlineWidth = 4;
  DrawText(cr, "Quill Marsh", 90, 8, 460, 92, st);
  // One picture serves both languages: the logo alone, no subtitle in
  // either's script.
  Quill(cr, 62, 58, 58, -0.5);
  Quill(cr, 578, 58, 58, 0.5);
  // The two runners at the corners, out of the menu's way.
  cairo_save(cr);
  cairo_translate(cr, 70, 470);
  cairo_scale(cr, 1.6, 1.6);
  GroundShadow(cr, 0, -2, 24, 6, 0.5);
  DrawRunner(cr, 0, 0, 2, 0, PlayerOutfit);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, 575, 470);
  cairo_scale(cr, 1.6, 1.6);
  GroundShadow(cr, 0, -2, 24, 6, 0.5);
  DrawRunner(cr, 0, 0, 0, 2, CompanionOutfit);
  cairo_restore(cr);
  TextStyle copy;
  copy.size = 11;
  copy.weight = 400;
  copy.outlineWidth = 2;
  copy.fill = pal::StoneLight;
  DrawText(cr, "© The Quill Marsh team", 220, 452, 200, 22, copy);
  Grain(c, 131, 2);
}

// A paper sky lantern drifting up: no pole, a warm body and a glow.
void SkyLantern(cairo_t* cr, double x, double y, double s) {
  Glow(cr, x, y, 30 * s, pal::Amber, 0.5);
  cairo_new_path(cr);
  cairo_move_to(cr, x - 7 * s, y - 10 * s);
  cairo_line_to(cr, x + 7 * s, y - 10 * s);
  cairo_line_to(cr, x + 5 * s, y + 10 * s);
  cairo_line_to(cr, x - 5 * s, y + 10 * s);
  cairo_close_path(cr);
  SetColor(cr, pal::AmberLight);
  cairo_fill_preserve(cr);
  SetColor(cr, Shade(pal::Amber, 0.7));
  cairo_set_line_width(cr, 1.2 * s);
  cairo_stroke(cr);
  cairo_rectangle(cr, x - 3 * s, y + 6 * s, 6 * s, 3 * s);
  SetColor(cr, Hex(0xfff4d6));
  cairo_fill(cr);
}

// A paper sky lantern before it is lit: pale paper, no glow.
void PaperLantern(cairo_t* cr, double x, double y, double s) {
  cairo_new_path(cr);
  cairo_move_to(cr, x - 9 * s, y - 11 * s);
  cairo_line_to(cr, x + 9 * s, y - 11 * s);
  cairo_line_to(cr, x + 7 * s, y + 11 * s);
  cairo_line_to(cr, x - 7 * s, y + 11 * s);
  cairo_close_path(cr);
  InkFill(cr, Hex(0xe9dcc0), 1.4 * s);
  cairo_move_to(cr, x, y - 11 * s);
  cairo_line_to(cr, x, y + 11 * s);
  SetColor(cr, pal::MudLight, 0.6);
  cairo_set_line_width(cr, 1 * s);
  cairo_stroke(cr);
}

// The night marsh under the moon; each night scene has its own seed and moon
// so that no two of them show the same sky.
void NightMarsh(cairo_t* cr, uint32_t seed, double moonX = 520, double moonY = 90) {
  Sky(cr, 640, 480, Hex(0x0c0a20), Hex(0x231f45), Hex(0x3b3a78));
  Stars(cr, 640, 300, seed, 160);
  cairo_arc(cr, moonX, moonY, 30, 0, 2 * M_PI);
  SetColor(cr, Hex(0xf4f0e0));
  cairo_fill(cr);
  Hills(cr, 640, 480, 320, 20, seed + 1, Hex(0x1b1730));
  Water(cr, 640, 350, 480, Hex(0x2a3a6a), Hex(0x100d24), seed + 2);
}

void Runner(cairo_t* cr, double x, double feet, double scale, int dir, int frame, const Outfit& o) {
  cairo_save(cr);
  cairo_translate(cr, x, feet);
  cairo_scale(cr, scale, scale);
  GroundShadow(cr, 0, -2, 24, 6, 0.5);
  DrawRunner(cr, 0, 0, dir, frame, o);
  cairo_restore(cr);
}

// The best ending: dawn, and the two runners on the bank watching a sky
// full of released lanterns; the roll scrolls down the middle between them.
void EndingBest(Canvas& c) {
  cairo_t* cr = c.cr();
  Sky(cr, 640, 480, Hex(0x3b3a78), Hex(0xe08a6a), Hex(0xffe0a0));
  Glow(cr, 320, 330, 260, Hex(0xfff0c0), 0.7);
  Hills(cr, 640, 480, 330, 18, 141, Hex(0x6a4a6a));
  Water(cr, 640, 360, 480, Hex(0xe8b890), Hex(0x6a5a8a), 142);
  Rng rng(143);
  for (int i = 0; i < 30; ++i) {
    double x = rng.Uniform(20, 620), y = rng.Uniform(30, 250), sc = rng.Uniform(0.5, 1.0) * (1.1 - y / 400);
    SkyLantern(cr, x, y, sc);
  }
  Reeds(cr, 640, 482, 161, 70, pal::Ink, 30, 100);
  Runner(cr, 90, 462, 1.5, 1, 1, PlayerOutfit);
  Runner(cr, 555, 462, 1.5, 1, 1, CompanionOutfit);
  Grain(c, 171, 2);
}

// The other ending: late night on the hut's jetty. The two sit it out at the
// jetty's end, a lantern on the post between them below their heads, the
// moon ahead; the marsh waits for another run.
void EndingOther(Canvas& c) {
  cairo_t* cr = c.cr();
  NightMarsh(cr, 151);
  // The jetty running out from the lower left.
  for (int i = 0; i < 9; ++i) {
    double x = -20 + i * 74;
    cairo_rectangle(cr, x, 420, 70, 16);
    InkFill(cr, Shade(pal::Mud, 0.8 + 0.04 * (i % 3)), 1.5);
  }
  for (int i = 0; i < 5; ++i) {
    cairo_rectangle(cr, 30 + i * 150, 434, 10, 46);
    InkFill(cr, Shade(pal::Mud, 0.6), 1.5);
  }
  Reeds(cr, 640, 482, 160, 40, pal::Ink, 20, 70);
  Runner(cr, 90, 426, 1.5, 1, 1, PlayerOutfit);
  Runner(cr, 555, 426, 1.5, 1, 1, CompanionOutfit);
  // A short post with its lantern, well below the heads.
  cairo_rectangle(cr, 34, 380, 8, 42);
  InkFill(cr, pal::Mud, 1.5);
  Lantern(cr, 38, 372, 0.9);
  Grain(c, 170, 2);
}

// "Dusk falls": the sun just under the far bank, the sky still warm from
// it, the first stars only high up, and the marsh lanterns waking. Unlike
// the hub's later evening it is all orange and rose, with a long reflection.
void NovelDusk(Canvas& c) {
  cairo_t* cr = c.cr();
  Sky(cr, 640, 480, Hex(0x4a3a7a), Hex(0xe0806a), Hex(0xffc07a));
  Stars(cr, 640, 90, 31, 25);
  Glow(cr, 360, 300, 260, Hex(0xffd090), 0.7);
  cairo_arc(cr, 360, 306, 30, M_PI, 2 * M_PI);
  SetColor(cr, Hex(0xfff0c0));
  cairo_fill(cr);
  Hills(cr, 640, 480, 300, 22, 33, Hex(0x7a4a6a));
  Hills(cr, 640, 480, 322, 14, 34, Hex(0x4a2f50));
  Water(cr, 640, 340, 480, Hex(0xe09a7a), Hex(0x4a3060), 35);
  // The sun's path on the water.
  for (int i = 0; i < 9; ++i) {
    double y = 346 + i * 14, w = 60 - i * 4;
    cairo_rectangle(cr, 360 - w / 2, y, w, 3);
    SetColor(cr, Hex(0xfff0c0), 0.55 - i * 0.05);
    cairo_fill(cr);
  }
  // The near bank the two stand on.
  cairo_move_to(cr, 0, 480);
  cairo_line_to(cr, 0, 392);
  cairo_curve_to(cr, 160, 380, 480, 380, 640, 394);
  cairo_line_to(cr, 640, 480);
  cairo_close_path(cr);
  SetColor(cr, Hex(0x3a2438));
  cairo_fill(cr);
  Reeds(cr, 640, 482, 36, 55, Hex(0x2a1a30), 30, 100);
  Lantern(cr, 120, 300, 1.1);
  Lantern(cr, 540, 290, 1.0);
  // The two who talk here, on the near bank above the text band: Zirid
  // facing Kay.
  Runner(cr, 190, 396, 1.1, 2, 0, PlayerOutfit);
  Runner(cr, 470, 396, 1.1, 0, 0, CompanionOutfit);
  Grain(c, 37, 2);
}

void NovelHut(Canvas& c) {
  cairo_t* cr = c.cr();
  // Inside the reed hut: warm wood, a round window onto the marsh.
  Sky(cr, 640, 480, Hex(0x5a3a2a), Hex(0x7a5038), Hex(0x4a2f22));
  for (int i = 0; i < 12; ++i) {
    cairo_rectangle(cr, i * 56, 0, 54, 480);
    SetColor(cr, i % 2 ? Hex(0x6b4630) : Hex(0x744c34));
    cairo_fill(cr);
  }
  cairo_arc(cr, 430, 170, 110, 0, 2 * M_PI);
  SetColor(cr, pal::Ink);
  cairo_fill(cr);
  cairo_save(cr);
  cairo_arc(cr, 430, 170, 100, 0, 2 * M_PI);
  cairo_clip(cr);
  Sky(cr, 640, 480, Hex(0x1e1b40), Hex(0x5a3f78), Hex(0xd9826a));
  Hills(cr, 640, 480, 220, 20, 181, Hex(0x2a2548));
  Reeds(cr, 640, 280, 182, 40, pal::Ink, 20, 60);
  cairo_restore(cr);
  cairo_arc(cr, 430, 170, 100, 0, 2 * M_PI);
  SetColor(cr, pal::MudLight);
  cairo_set_line_width(cr, 8);
  cairo_stroke(cr);
  Lantern(cr, 140, 120, 1.4);
  cairo_rectangle(cr, 0, 380, 640, 100);
  SetColor(cr, Hex(0x3a2418));
  cairo_fill(cr);
  // Kay's work of the story: paper sky lanterns, still unlit and without
  // their wishes, hung on strings and stacked by the wall.
  Rng rng(184);
  for (int i = 0; i < 6; ++i) {
    double x = 230 + i * 30 + rng.Uniform(-4, 4), y = 262 + (i % 2) * 16;
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x, y - 12);
    SetColor(cr, pal::Ink, 0.6);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    PaperLantern(cr, x, y, 1.1);
  }
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 5 - row; ++i) PaperLantern(cr, 40 + i * 28 + row * 14, 368 - row * 24, 1.05);
  // Kay under his window, Zirid at the door on the right, facing him.
  Runner(cr, 420, 396, 1.25, 2, 0, CompanionOutfit);
  Runner(cr, 570, 396, 1.25, 0, 0, PlayerOutfit);
  Grain(c, 183, 3);
}

// The night scene of the story: past the Crossroads a path of stepping tiles
// winds over the water toward the far bank, and one lantern glows on it
// (Kay's, waiting). The moon stands on the left, unlike the jetty ending's.
void NovelNight(Canvas& c) {
  cairo_t* cr = c.cr();
  NightMarsh(cr, 193, 110, 80);
  // The path: tiles shrinking toward the horizon along a gentle S.
  for (int i = 11; i >= 0; --i) {
    double t = i / 11.0;
    double y = 470 - 130 * pow(t, 0.8), w = 92 - 70 * t, h = 26 - 18 * t;
    double x = 330 + 120 * sin(t * 2.6) - w / 2;
    RoundRect(cr, x, y - h, w, h, 3 + 3 * (1 - t));
    InkFill(cr, Mix(Hex(0x8d8aa6), Hex(0x3a3860), t), 1.5 - t);
  }
  Reeds(cr, 640, 482, 197, 60, pal::Ink, 30, 100);
  // The lantern on the path, at about two thirds of the way out.
  double lt = 0.62, ly = 470 - 130 * pow(lt, 0.8), lx = 330 + 120 * sin(lt * 2.6);
  Lantern(cr, lx, ly - 52, 0.8);
  // Kay waiting by it, small with the distance; Zirid in front, seen from
  // behind, looking out along the path.
  Runner(cr, lx + 22, ly - 2, 0.55, 3, 0, CompanionOutfit);
  Runner(cr, 170, 398, 1.2, 1, 0, PlayerOutfit);
  Grain(c, 172, 2);
}

bool Save(Canvas& c, const std::string& path, bool jpeg) { return jpeg ? SaveJpeg(c, path, 90) : SavePng(c, path); }

struct LayerPicture {
  const char* path;
  int w, h;
  bool jpeg;
  void (*paint)(Canvas&);
};

void MenuBackSystem(Canvas& c) { PaintMenuBack(c, pal::Amber, 201); }
void MenuBackConfig(Canvas& c) { PaintMenuBack(c, pal::WaterLight, 211); }

const LayerPicture LayerPictures[] = {
    {"game/backn.jpg", 640, 480, true, BackHub},          {"game/backr.jpg", 640, 480, true, BackRed},
    {"game/backg.jpg", 640, 480, true, BackGreen},        {"game/backb.jpg", 640, 480, true, BackBlue},
    {"game/backy.jpg", 640, 480, true, BackYellow},       {"game/backl.jpg", 640, 480, true, BackTrial},
    {"game/backl2.jpg", 1024, 480, true, BackRival},      {"game/backx.jpg", 640, 480, true, BackExtra},
    {"game/frontr.png", 640, 480, false, FrontRed},       {"game/frontg.png", 454, 454, false, FrontGreen},
    {"game/frontb.png", 45, 45, false, FrontBlue},        {"game/fronty.png", 1024, 480, false, FrontYellow},
    {"game/frontl2.png", 1024, 480, false, FrontRival},   {"game/ending_qoo.jpg", 640, 480, true, EndingBest},
    {"game/ending_key.jpg", 640, 480, true, EndingOther}, {"system/back.jpg", 640, 480, true, MenuBackSystem},
    {"config/back.jpg", 640, 480, true, MenuBackConfig},  {"title/title.jpg", 640, 480, true, Title},
    {"novel/nvdusk.jpg", 640, 480, true, NovelDusk},      {"novel/nvhut.jpg", 640, 480, true, NovelHut},
    {"novel/nvnight.jpg", 640, 480, true, NovelNight},
};

}  // namespace

void AddLayerJobs(const PictureContext& ctx, std::vector<Job>* jobs) {
  (void)ctx;
  for (const LayerPicture& layer : LayerPictures) {
    Job j;
    j.name = std::string("pic-") + layer.path;
    for (char& ch : j.name)
      if (ch == '/') ch = '_';
    j.outputs = {layer.path};
    const LayerPicture* s = &layer;
    j.run = [s](const std::string& out) {
      Canvas c(s->w, s->h);
      s->paint(c);
      return Save(c, out + "/" + s->path, s->jpeg);
    };
    jobs->push_back(std::move(j));
  }
}

}  // namespace qmgen
