// The panel sheet: three frames for every index of the panel table, ten
// panels a column. Indexes 0 and 1 hold the six crumble frames; every other
// index draws the cell key that the table gives it.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "pictures.h"

namespace qmgen {
namespace {

// Tile geometry inside the 64 x 96 cell: rows are 48 pixels apart, so the
// top face spans 48 pixels and the next row's face hides the front edge
// unless a hole lies below. The upper part is headroom for standing things.
constexpr double FaceTop = 36, FaceH = 48, EdgeH = 12;

struct TileLook {
  Rgb face, edge;
};

void TileBody(cairo_t* cr, Rgb face, Rgb edge) {
  RoundRect(cr, 1, FaceTop + 8, 62, FaceH - 8 + EdgeH - 1, 5);
  FillVertical(cr, FaceTop + FaceH, FaceTop + FaceH + EdgeH, Shade(edge, 1.0), Shade(edge, 0.6));
  RoundRect(cr, 1, FaceTop + 8, 62, FaceH - 8 + EdgeH - 1, 5);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  RoundRect(cr, 1, FaceTop, 62, FaceH, 5);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, FaceTop, 40, FaceTop + FaceH);
  Rgb hi = Shade(face, 1.12), lo = Shade(face, 0.85);
  cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
  cairo_pattern_add_color_stop_rgb(g, 1, lo.r, lo.g, lo.b);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // Rim light on the upper-left edges.
  cairo_move_to(cr, 4, FaceTop + FaceH - 6);
  cairo_line_to(cr, 4, FaceTop + 4);
  cairo_line_to(cr, 58, FaceTop + 4);
  SetColor(cr, Shade(face, 1.5), 0.6);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

void FaceClip(cairo_t* cr) {
  RoundRect(cr, 2, FaceTop + 1, 60, FaceH - 2, 4);
  cairo_clip(cr);
}

// A glint that travels across the face with the frame: the board shimmers.
void Glint(cairo_t* cr, int frame, double strength) {
  cairo_save(cr);
  FaceClip(cr);
  double x = -10 + frame * 30;
  cairo_move_to(cr, x, FaceTop + FaceH);
  cairo_line_to(cr, x + 10, FaceTop + FaceH);
  cairo_line_to(cr, x + 30, FaceTop);
  cairo_line_to(cr, x + 20, FaceTop);
  cairo_close_path(cr);
  SetColor(cr, Hex(0xffffff), strength);
  cairo_fill(cr);
  cairo_restore(cr);
}

void Speckle(cairo_t* cr, uint32_t seed, Rgb c, double alpha, int n, double rmin, double rmax) {
  cairo_save(cr);
  FaceClip(cr);
  Rng rng(seed);
  for (int i = 0; i < n; ++i) {
    double x = rng.Uniform(3, 61), y = rng.Uniform(FaceTop + 3, FaceTop + FaceH - 3);
    cairo_arc(cr, x, y, rng.Uniform(rmin, rmax), 0, 2 * M_PI);
    SetColor(cr, c, alpha);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void Lines(cairo_t* cr, Rgb c, double alpha, bool horizontal, int n) {
  cairo_save(cr);
  FaceClip(cr);
  for (int i = 1; i < n; ++i) {
    if (horizontal) {
      double y = FaceTop + FaceH * i / n;
      cairo_move_to(cr, 0, y);
      cairo_line_to(cr, 64, y);
    } else {
      double x = 64.0 * i / n;
      cairo_move_to(cr, x, FaceTop);
      cairo_line_to(cr, x, FaceTop + FaceH);
    }
  }
  SetColor(cr, c, alpha);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Star(cairo_t* cr, double cx, double cy, double r1, double r2, int points) {
  cairo_new_path(cr);
  for (int i = 0; i < points * 2; ++i) {
    double a = -M_PI / 2 + i * M_PI / points, r = (i % 2 == 0) ? r1 : r2;
    if (i == 0)
      cairo_move_to(cr, cx + r * cos(a), cy + r * sin(a));
    else
      cairo_line_to(cr, cx + r * cos(a), cy + r * sin(a));
  }
  cairo_close_path(cr);
}

// Floors of the themes.
void Floor(cairo_t* cr, char key, int frame) {
  switch (key) {
    case '0':  // crossroads: pale flagstone with moss
      TileBody(cr, Hex(0xb9b2c9), Hex(0x6c6688));
      Speckle(cr, 11, pal::Reed, 0.55, 7, 1.5, 3.5);
      Lines(cr, pal::Ink, 0.25, false, 2);
      Glint(cr, frame, 0.10);
      break;
    case '1':  // crossroads: boardwalk planks
      TileBody(cr, pal::MudLight, pal::Mud);
      Lines(cr, pal::Ink, 0.35, true, 4);
      Speckle(cr, 12, pal::Ink, 0.25, 6, 0.8, 1.5);
      Glint(cr, frame, 0.08);
      break;
    case '2':  // ember bog: red clay brick
      TileBody(cr, Hex(0xc0614a), Hex(0x6e2a2a));
      Lines(cr, Hex(0x4a1a1a), 0.45, true, 2);
      Lines(cr, Hex(0x4a1a1a), 0.35, false, 2);
      Glint(cr, frame, 0.10);
      break;
    case '3':  // ember bog: basalt with glowing cracks
      TileBody(cr, Hex(0x4a3b4f), Hex(0x2a2030));
      cairo_save(cr);
      FaceClip(cr);
      cairo_move_to(cr, 6, FaceTop + 10);
      cairo_line_to(cr, 24, FaceTop + 22);
      cairo_line_to(cr, 20, FaceTop + 36);
      cairo_move_to(cr, 24, FaceTop + 22);
      cairo_line_to(cr, 50, FaceTop + 18);
      cairo_line_to(cr, 58, FaceTop + 40);
      SetColor(cr, pal::Amber, 0.55 + 0.2 * frame);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      cairo_restore(cr);
      break;
    case '4':  // gloomwood: moss
      TileBody(cr, Hex(0x6fa04a), Hex(0x3b5a2a));
      Speckle(cr, 41, pal::ReedLight, 0.6, 14, 1, 2.5);
      Glint(cr, frame, 0.08);
      break;
    case '5':  // gloomwood: fallen leaves
      TileBody(cr, Hex(0x587f3a), Hex(0x2f4522));
      Speckle(cr, 51 + frame, Hex(0xc98f3a), 0.7, 9, 2, 3.5);
      break;
    case '6':  // frost mere: pale ice, faceted by cracks
      TileBody(cr, Hex(0xcfeaf8), Hex(0x5a8fc0));
      cairo_save(cr);
      FaceClip(cr);
      cairo_move_to(cr, 0, FaceTop + 30);
      cairo_line_to(cr, 22, FaceTop + 20);
      cairo_line_to(cr, 30, FaceTop);
      cairo_move_to(cr, 22, FaceTop + 20);
      cairo_line_to(cr, 44, FaceTop + 32);
      cairo_line_to(cr, 64, FaceTop + 22);
      cairo_move_to(cr, 44, FaceTop + 32);
      cairo_line_to(cr, 40, FaceTop + FaceH);
      SetColor(cr, Hex(0x7fa8d0), 0.8);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
      cairo_restore(cr);
      Glint(cr, frame, 0.3);
      break;
    case '7':  // frost mere: snow crust
      TileBody(cr, Hex(0xe6eef8), Hex(0x7f94b8));
      Speckle(cr, 71, Hex(0xa9c4e6), 0.7, 10, 1, 2.5);
      Glint(cr, frame, 0.15);
      break;
    case '8':  // gold reeds: sand
      TileBody(cr, Hex(0xe6c36a), Hex(0x9a7534));
      Speckle(cr, 81, Hex(0xa47c30), 0.5, 16, 0.7, 1.4);
      Glint(cr, frame, 0.15);
      break;
    case '9':  // gold reeds: woven straw
      TileBody(cr, Hex(0xd9a94a), Hex(0x8a6228));
      Lines(cr, Hex(0x7a5420), 0.5, false, 6);
      Glint(cr, frame, 0.12);
      break;
    case '#':  // extra stage: starlit violet
      TileBody(cr, Hex(0x6a4fa8), Hex(0x34245e));
      cairo_save(cr);
      FaceClip(cr);
      for (int i = 0; i < 5; ++i) {
        double x = 8 + i * 12, y = FaceTop + 8 + ((i * 17 + frame * 5) % 32);
        Star(cr, x, y, 2.5 + (i % 2), 1, 4);
        SetColor(cr, pal::AmberLight, 0.8);
        cairo_fill(cr);
      }
      cairo_restore(cr);
      break;
    case 'n': {  // crossroads: a lily pad on open water
      TileBody(cr, Hex(0x3f7f86), Hex(0x24485a));
      cairo_save(cr);
      FaceClip(cr);
      // Ripples on the water around the pad.
      for (int i = 0; i < 2; ++i) {
        cairo_save(cr);
        cairo_translate(cr, 32, FaceTop + 25);
        cairo_scale(cr, 1, 0.5);
        cairo_arc(cr, 0, 0, 27 + i * 5 + frame * 1.5, 0, 2 * M_PI);
        cairo_restore(cr);
        SetColor(cr, pal::WaterLight, 0.35 - i * 0.12);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
      }
      cairo_restore(cr);
      // The pad: a broad disc with its notch toward the lower right and
      // veins running out from the notch's point; no spots that could read
      // as eyes.
      cairo_save(cr);
      cairo_translate(cr, 32, FaceTop + 24);
      cairo_scale(cr, 1, 0.62);
      cairo_move_to(cr, 0, 0);
      cairo_arc(cr, 0, 0, 25, 0.55, 2 * M_PI + 0.15);
      cairo_close_path(cr);
      cairo_restore(cr);
      InkFill(cr, pal::Reed, 1.4);
      cairo_save(cr);
      cairo_translate(cr, 32, FaceTop + 24);
      cairo_scale(cr, 1, 0.62);
      for (int i = 0; i < 7; ++i) {
        double a = 0.55 + (i + 0.5) * (2 * M_PI - 0.4) / 7;
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, 21 * cos(a), 21 * sin(a));
      }
      cairo_restore(cr);
      SetColor(cr, pal::ReedLight, 0.7);
      cairo_set_line_width(cr, 1.1);
      cairo_stroke(cr);
      Glint(cr, frame, 0.08);
      break;
    }
    case 'm':  // trial: checker
      TileBody(cr, Hex(0x8f8bb8), Hex(0x4a4670));
      cairo_save(cr);
      FaceClip(cr);
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
          if ((i + j) % 2 == 0) {
            cairo_rectangle(cr, i * 16, FaceTop + j * 16, 16, 16);
            SetColor(cr, pal::Night, 0.35);
            cairo_fill(cr);
          }
      cairo_restore(cr);
      Glint(cr, frame, 0.12);
      break;
    case 'k':  // rival: warm stone with moss, the crossroads' flagstone in a warmer light
      TileBody(cr, Hex(0xc9b39b), Hex(0x76604e));
      Speckle(cr, 13, pal::Reed, 0.6, 6, 1.5, 3.2);
      Speckle(cr, 14, Hex(0x8a6a48), 0.35, 8, 0.8, 1.6);
      Lines(cr, Hex(0x5a4030), 0.3, false, 2);
      Glint(cr, frame, 0.10);
      break;
    default:
      TileBody(cr, pal::StoneGrey, Shade(pal::StoneGrey, 0.5));
      break;
  }
}

Rgb BarrierColor(char c) {
  switch (c) {
    case 'B':
    case 'b':
      return pal::RouteColorBlue;
    case 'G':
    case 'g':
      return pal::RouteColorGreen;
    case 'R':
    case 'r':
      return pal::RouteColorRed;
    default:
      return pal::RouteColorYellow;
  }
}

void Arrow(cairo_t* cr, int dir, int frame) {
  TileBody(cr, Hex(0xb9b2c9), Hex(0x6c6688));
  cairo_save(cr);
  cairo_translate(cr, 32, FaceTop + 24);
  double rot = dir == 0 ? M_PI : dir == 1 ? -M_PI / 2 : dir == 2 ? 0 : M_PI / 2;
  cairo_scale(cr, 1, 0.75);
  cairo_rotate(cr, rot);
  double push = frame * 2 - 2;
  cairo_translate(cr, push, 0);
  cairo_move_to(cr, -16, -7);
  cairo_line_to(cr, 2, -7);
  cairo_line_to(cr, 2, -15);
  cairo_line_to(cr, 18, 0);
  cairo_line_to(cr, 2, 15);
  cairo_line_to(cr, 2, 7);
  cairo_line_to(cr, -16, 7);
  cairo_close_path(cr);
  cairo_restore(cr);
  InkFill(cr, frame == 1 ? pal::AmberLight : pal::Amber, 1.8);
}

// The slide: a dark, wet-glossy chute with bright streaks running along it,
// unlike the pale, faceted ice of the frost mere: it is darker, and its marks
// are long lanes, not cracks.
void Slide(cairo_t* cr, int frame) {
  TileBody(cr, Hex(0x1f5f6e), Hex(0x123845));
  cairo_save(cr);
  FaceClip(cr);
  // Two raised lane rails.
  for (int r = 0; r < 2; ++r) {
    double y = FaceTop + 13 + r * 22;
    RoundRect(cr, -4, y - 3, 72, 6, 3);
    SetColor(cr, Hex(0x0d2a33), 0.8);
    cairo_fill(cr);
    cairo_move_to(cr, -4, y - 3);
    cairo_line_to(cr, 68, y - 3);
    SetColor(cr, pal::WaterLight, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  // Streaks that travel with the frame.
  for (int i = 0; i < 3; ++i) {
    double x = ((i * 25 + frame * 9) % 75) - 10, y = FaceTop + 8 + i * 14;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 22, y);
    SetColor(cr, Hex(0xe8ffff), 0.85);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void BarrierClosed(cairo_t* cr, char key, int frame) {
  Rgb c = BarrierColor(key);
  TileBody(cr, Shade(c, 0.6), Shade(c, 0.35));
  // A crystal gate standing on the tile, glowing in its route's colour.
  cairo_new_path(cr);
  cairo_move_to(cr, 8, FaceTop + 34);
  cairo_line_to(cr, 8, 14);
  cairo_line_to(cr, 20, 4);
  cairo_line_to(cr, 32, 12);
  cairo_line_to(cr, 44, 4);
  cairo_line_to(cr, 56, 14);
  cairo_line_to(cr, 56, FaceTop + 34);
  cairo_close_path(cr);
  cairo_pattern_t* g = cairo_pattern_create_linear(8, 0, 56, 70);
  Rgb hi = Shade(c, 1.45), lo = Shade(c, 0.7);
  cairo_pattern_add_color_stop_rgba(g, 0, hi.r, hi.g, hi.b, 0.95);
  cairo_pattern_add_color_stop_rgba(g, 1, lo.r, lo.g, lo.b, 0.95);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  SetColor(cr, pal::Ink);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  // Bars and a shimmer.
  for (int i = 0; i < 3; ++i) {
    cairo_move_to(cr, 18 + i * 14, 16);
    cairo_line_to(cr, 18 + i * 14, FaceTop + 30);
  }
  SetColor(cr, pal::Ink, 0.5);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  cairo_move_to(cr, 12, 30 + frame * 10);
  cairo_line_to(cr, 26, 18 + frame * 10);
  SetColor(cr, Hex(0xffffff), 0.7);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
}

void BarrierOpen(cairo_t* cr, char key, int frame) {
  Rgb c = BarrierColor(key);
  // Open: the floor itself, lit in the route's colour, with the two crystal
  // leaves swung wide and lying flat at its sides and a clear, glowing way
  // between them. Nothing stands up across the tile.
  TileBody(cr, Mix(Hex(0xb9b2c9), c, 0.35), Mix(Hex(0x6c6688), c, 0.3));
  cairo_save(cr);
  FaceClip(cr);
  cairo_pattern_t* g = cairo_pattern_create_radial(32, FaceTop + 24, 2, 32, FaceTop + 24, 26);
  Rgb hi = Shade(c, 1.7);
  cairo_pattern_add_color_stop_rgba(g, 0, hi.r, hi.g, hi.b, 0.55 + 0.1 * frame);
  cairo_pattern_add_color_stop_rgba(g, 1, hi.r, hi.g, hi.b, 0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  cairo_restore(cr);
  for (int side = 0; side < 2; ++side) {
    double x0 = side ? 64 - 4 : 4, dir = side ? -1 : 1;
    cairo_new_path(cr);
    cairo_move_to(cr, x0, FaceTop + 6);
    cairo_line_to(cr, x0 + dir * 9, FaceTop + 10);
    cairo_line_to(cr, x0 + dir * 9, FaceTop + 44);
    cairo_line_to(cr, x0, FaceTop + 40);
    cairo_close_path(cr);
    InkFill(cr, Shade(c, 1.2), 1.3);
  }
  // Sparkles drifting through the open way.
  for (int i = 0; i < 3; ++i) {
    double x = 22 + i * 10, y = FaceTop + 12 + ((i * 13 + frame * 7) % 26);
    Star(cr, x, y, 3, 1.1, 4);
    SetColor(cr, Hex(0xffffff), 0.85);
    cairo_fill(cr);
  }
}

// The route tiles laid before each exit of the crossroads, so the exits are
// told apart at a glance: the route's colour, its emblem and chevrons toward
// the exit. Flat on the floor, walkable like any floor.
void RouteEmblem(cairo_t* cr, char key, double cx, double cy) {
  cairo_new_path(cr);
  switch (key) {
    case 'E':  // the ember bog: a flame
      cairo_move_to(cr, cx, cy - 10);
      cairo_curve_to(cr, cx + 9, cy - 2, cx + 8, cy + 8, cx, cy + 8);
      cairo_curve_to(cr, cx - 8, cy + 8, cx - 8, cy - 1, cx - 2, cy - 4);
      cairo_curve_to(cr, cx - 1, cy, cx + 1, cy - 5, cx, cy - 10);
      cairo_close_path(cr);
      InkFill(cr, pal::AmberLight, 1.4);
      break;
    case 'J':  // gloomwood: a leaf
      cairo_move_to(cr, cx - 8, cy + 8);
      cairo_curve_to(cr, cx - 8, cy - 4, cx, cy - 9, cx + 9, cy - 9);
      cairo_curve_to(cr, cx + 9, cy + 1, cx + 3, cy + 8, cx - 8, cy + 8);
      cairo_close_path(cr);
      InkFill(cr, pal::ReedLight, 1.4);
      cairo_move_to(cr, cx - 8, cy + 8);
      cairo_line_to(cr, cx + 5, cy - 5);
      SetColor(cr, pal::Ink, 0.7);
      cairo_set_line_width(cr, 1.1);
      cairo_stroke(cr);
      break;
    case 'U':  // the frost mere: a snowflake
      for (int i = 0; i < 3; ++i) {
        double a = i * M_PI / 3;
        cairo_move_to(cr, cx - 9 * cos(a), cy - 9 * sin(a));
        cairo_line_to(cr, cx + 9 * cos(a), cy + 9 * sin(a));
      }
      SetColor(cr, pal::Ink);
      cairo_set_line_width(cr, 4.2);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_stroke_preserve(cr);
      SetColor(cr, Hex(0xeef8ff));
      cairo_set_line_width(cr, 2.2);
      cairo_stroke(cr);
      break;
    case 'A':  // gold reeds: an ear of reed on its stalk
      cairo_move_to(cr, cx - 2, cy + 10);
      cairo_line_to(cr, cx + 1, cy - 2);
      SetColor(cr, pal::Ink);
      cairo_set_line_width(cr, 3);
      cairo_stroke(cr);
      cairo_save(cr);
      cairo_translate(cr, cx + 2, cy - 4);
      cairo_rotate(cr, 0.25);
      cairo_scale(cr, 0.45, 1);
      cairo_arc(cr, 0, 0, 8, 0, 2 * M_PI);
      cairo_restore(cr);
      InkFill(cr, Hex(0xfff0b0), 1.3);
      break;
    default:  // the night race: a crescent moon
      cairo_arc(cr, cx, cy, 9, 0, 2 * M_PI);
      cairo_arc_negative(cr, cx + 5, cy - 3, 7.5, 2 * M_PI, 0);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      InkFill(cr, pal::Cream, 1.4);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      break;
  }
}

Rgb RouteTileColor(char key) {
  switch (key) {
    case 'E':
      return pal::RouteColorRed;
    case 'J':
      return pal::RouteColorGreen;
    case 'U':
      return pal::RouteColorBlue;
    case 'A':
      return pal::RouteColorYellow;
    default:
      return Hex(0x8a5fc0);  // the night race: violet
  }
}

void RouteTile(cairo_t* cr, char key, int frame) {
  Rgb c = RouteTileColor(key);
  TileBody(cr, Shade(c, 0.95), Shade(c, 0.5));
  // A pale inset rim in the route's light colour.
  RoundRect(cr, 5, FaceTop + 4, 54, FaceH - 8, 4);
  SetColor(cr, Shade(c, 1.6), 0.8);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  RouteEmblem(cr, key, 19, FaceTop + 24);
  // Chevrons toward the exit, lit one after another.
  for (int k = 0; k < 2; ++k) {
    double x = 36 + k * 10;
    cairo_move_to(cr, x, FaceTop + 14);
    cairo_line_to(cr, x + 8, FaceTop + 24);
    cairo_line_to(cr, x, FaceTop + 34);
    SetColor(cr, pal::Ink);
    cairo_set_line_width(cr, 5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke_preserve(cr);
    SetColor(cr, (k == frame % 2) ? Hex(0xffffff) : Shade(c, 1.7));
    cairo_set_line_width(cr, 2.6);
    cairo_stroke(cr);
  }
}

void Switch(cairo_t* cr, int frame) {
  TileBody(cr, Hex(0xb9b2c9), Hex(0x6c6688));
  cairo_save(cr);
  cairo_translate(cr, 32, FaceTop + 26);
  cairo_scale(cr, 1, 0.6);
  cairo_arc(cr, 0, 0, 16, 0, 2 * M_PI);
  cairo_restore(cr);
  InkFill(cr, Hex(0x4a4466));
  cairo_save(cr);
  cairo_translate(cr, 32, FaceTop + 22);
  cairo_scale(cr, 1, 0.6);
  cairo_arc(cr, 0, 0, 11, 0, 2 * M_PI);
  cairo_restore(cr);
  InkFill(cr, frame == 1 ? pal::AmberLight : pal::Amber);
}

void Exit(cairo_t* cr, int frame) {
  TileBody(cr, Hex(0x3b3a78), Hex(0x231f45));
  // A lantern-lit archway with a swirling portal.
  double cx = 32, base = FaceTop + 30;
  cairo_new_path(cr);
  cairo_move_to(cr, cx - 24, base);
  cairo_line_to(cr, cx - 24, 22);
  cairo_arc(cr, cx, 22, 24, M_PI, 2 * M_PI);
  cairo_line_to(cr, cx + 24, base);
  cairo_line_to(cr, cx + 17, base);
  cairo_line_to(cr, cx + 17, 22);
  cairo_arc_negative(cr, cx, 22, 17, 2 * M_PI, M_PI);
  cairo_line_to(cr, cx - 17, base);
  cairo_close_path(cr);
  InkFill(cr, pal::MudLight);
  cairo_new_path(cr);
  cairo_move_to(cr, cx - 17, base);
  cairo_line_to(cr, cx - 17, 22);
  cairo_arc(cr, cx, 22, 17, M_PI, 2 * M_PI);
  cairo_line_to(cr, cx + 17, base);
  cairo_close_path(cr);
  cairo_pattern_t* g = cairo_pattern_create_radial(cx, 36, 2, cx, 36, 26);
  cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 0.85);
  cairo_pattern_add_color_stop_rgb(g, 0.5, pal::AmberLight.r, pal::AmberLight.g, pal::AmberLight.b);
  cairo_pattern_add_color_stop_rgb(g, 1, pal::Amber.r, pal::Amber.g * 0.8, pal::Amber.b * 0.6);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  for (int i = 0; i < 3; ++i) {
    double a = frame * 0.7 + i * 2.1;
    cairo_arc(cr, cx + 8 * cos(a), 36 + 10 * sin(a), 2, 0, 2 * M_PI);
    SetColor(cr, Hex(0xffffff), 0.9);
    cairo_fill(cr);
  }
}

// The light bridge's cell: a slab of pale light laid over the hole, tiled like
// a floor so it reads as something to stand on.
void Bridge(cairo_t* cr, int frame) {
  RoundRect(cr, 2, FaceTop + 2, 60, FaceH - 2, 5);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, FaceTop, 0, FaceTop + FaceH);
  cairo_pattern_add_color_stop_rgba(g, 0, 0.78, 1.0, 0.97, 0.85);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.35, 0.80, 0.85, 0.75);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  SetColor(cr, pal::Ink, 0.9);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // A thin front edge, then tile seams and a bright rim.
  cairo_rectangle(cr, 3, FaceTop + FaceH, 58, 4);
  SetColor(cr, Hex(0x2f8f9a), 0.8);
  cairo_fill(cr);
  cairo_move_to(cr, 32, FaceTop + 3);
  cairo_line_to(cr, 32, FaceTop + FaceH - 1);
  cairo_move_to(cr, 3, FaceTop + 24);
  cairo_line_to(cr, 61, FaceTop + 24);
  SetColor(cr, Hex(0x2f8f9a), 0.5);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  cairo_move_to(cr, 5, FaceTop + FaceH - 5);
  cairo_line_to(cr, 5, FaceTop + 5);
  cairo_line_to(cr, 59, FaceTop + 5);
  SetColor(cr, Hex(0xffffff), 0.8);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  Glint(cr, frame, 0.3);
}

void StarTile(cairo_t* cr, int frame) {
  TileBody(cr, Hex(0x4a3f8a), Hex(0x2a2350));
  Star(cr, 32, FaceTop + 23, 15 + frame, 6.5, 5);
  InkFill(cr, frame == 1 ? pal::AmberLight : pal::Amber, 1.8);
}

// A jagged crack from (x0, y0) to (x1, y1): an ink line with a pale lip on its
// lower-right side, so it reads as cut into the face on light and dark floors.
void Crack(cairo_t* cr, double x0, double y0, double x1, double y1, uint32_t seed, double width) {
  Rng rng(seed);
  double px[6], py[6];
  for (int k = 0; k < 6; ++k) {
    double t = k / 5.0;
    double j = (k == 0 || k == 5) ? 0 : rng.Uniform(-4, 4);
    px[k] = x0 + (x1 - x0) * t + j;
    py[k] = y0 + (y1 - y0) * t + j * 0.3;
  }
  for (int pass = 0; pass < 2; ++pass) {
    double o = pass == 0 ? 0.9 : 0;
    cairo_move_to(cr, px[0] + o, py[0] + o);
    for (int k = 1; k < 6; ++k) cairo_line_to(cr, px[k] + o, py[k] + o);
    if (pass == 0)
      SetColor(cr, pal::Cream, 0.45);
    else
      SetColor(cr, pal::Ink, 0.9);
    cairo_set_line_width(cr, pass == 0 ? width * 0.8 : width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
  }
}

// Crumble frames 0..5: the tile cracks, breaks apart and drops away. One
// picture serves every theme, so it is its own weathered clay: warm taupe,
// lighter than the dark floors and darker than the pale ones, with cut
// cracks whose ink and pale lips read on any of them.
void Crumble(cairo_t* cr, int n) {
  Rgb face = Hex(0xa68f7c), edge = Hex(0x5e4a4e);
  if (n == 0) {
    // Just left by a runner: whole, with fresh cracks.
    TileBody(cr, face, edge);
    cairo_save(cr);
    FaceClip(cr);
    Crack(cr, 17, FaceTop, 19, FaceTop + FaceH, 11, 1.6);
    Crack(cr, 33, FaceTop, 32, FaceTop + FaceH, 12, 1.6);
    Crack(cr, 48, FaceTop, 46, FaceTop + FaceH, 13, 1.6);
    Crack(cr, 4, FaceTop + 20, 17, FaceTop + 26, 14, 1.2);
    Crack(cr, 33, FaceTop + 30, 46, FaceTop + 16, 15, 1.2);
    cairo_restore(cr);
    return;
  }
  double fall = n <= 2 ? 0 : (n - 2) * 9.0;
  double alpha = n <= 3 ? 1.0 : 1.0 - (n - 3) * 0.3;
  const int PieceCount = 4;
  for (int i = 0; i < PieceCount; ++i) {
    double x = 1 + i * 15.5;
    double drop = fall * (1 + 0.35 * ((i * 3) % PieceCount));
    double tilt = n >= 2 ? ((i % 2) ? 0.08 : -0.08) * (n - 1) : 0;
    cairo_save(cr);
    cairo_push_group(cr);
    cairo_translate(cr, x + 7, FaceTop + 24 + drop);
    cairo_rotate(cr, tilt);
    cairo_translate(cr, -(x + 7), -(FaceTop + 24));
    double gap = n >= 1 ? 1.5 + n * 0.6 : 0;
    RoundRect(cr, x + gap / 2, FaceTop + 8, 15.5 - gap, FaceH - 8 + EdgeH - 1, 3);
    SetColor(cr, Shade(edge, 0.8));
    cairo_fill_preserve(cr);
    SetColor(cr, pal::Ink);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    RoundRect(cr, x + gap / 2, FaceTop, 15.5 - gap, FaceH, 3);
    SetColor(cr, Shade(face, 1.0 - 0.08 * n));
    cairo_fill_preserve(cr);
    SetColor(cr, pal::Ink);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    if (n >= 1) Crack(cr, x + 3, FaceTop + 6 + i * 5, x + 11, FaceTop + 38, 20 + i, 1.2);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
  }
  if (n >= 2) {
    Rng rng(90 + n);
    for (int i = 0; i < 6; ++i) {
      cairo_arc(cr, rng.Uniform(4, 60), FaceTop + FaceH + rng.Uniform(0, 10) + fall, 1.5, 0, 2 * M_PI);
      SetColor(cr, pal::StoneGrey, alpha * 0.8);
      cairo_fill(cr);
    }
  }
}

void DrawPanel(cairo_t* cr, char key, int frame) {
  switch (key) {
    case '_':
      Bridge(cr, frame);
      break;
    case '/':
      Slide(cr, frame);
      break;
    case '<':
      Arrow(cr, 0, frame);
      break;
    case '^':
      Arrow(cr, 1, frame);
      break;
    case '>':
      Arrow(cr, 2, frame);
      break;
    case 'v':
      Arrow(cr, 3, frame);
      break;
    case 'B':
    case 'G':
    case 'R':
    case 'Y':
      BarrierClosed(cr, key, frame);
      break;
    case 'b':
    case 'g':
    case 'r':
    case 'y':
      BarrierOpen(cr, key, frame);
      break;
    case 'E':
    case 'J':
    case 'U':
    case 'A':
    case 'N':
      RouteTile(cr, key, frame);
      break;
    case 's':
      Switch(cr, frame);
      break;
    case 'w':
      Exit(cr, frame);
      break;
    case '*':
      StarTile(cr, frame);
      break;
    default:
      Floor(cr, key, frame);
      break;
  }
}

// The starlit floor ('#') has looks of its own where it means more than
// floor; the board draws them in its place. They stand in one more column of
// the sheet, right of the table's panels: row 0 the trial's star switch, a
// gold star plate sunk in a socket; row 1 a route's floor that is gone in the
// harder layouts, the starlit tile with a crumbling rim.
void StarSwitchPlate(cairo_t* cr, int frame) {
  TileBody(cr, Hex(0x4a3f8a), Hex(0x2a2350));
  // The socket: a dark sunken rounded square.
  RoundRect(cr, 12, FaceTop + 6, 40, 34, 6);
  InkFill(cr, Hex(0x1e1838), 1.5);
  RoundRect(cr, 14, FaceTop + 8, 36, 4, 2);
  SetColor(cr, pal::Ink, 0.5);
  cairo_fill(cr);
  // The plate in it, its star lit in turn with the frames.
  RoundRect(cr, 16, FaceTop + 11, 32, 26, 4);
  InkFill(cr, Hex(0x8a6a2a), 1.2);
  Star(cr, 32, FaceTop + 24, 11 + 0.8 * frame, 4.8, 5);
  InkFill(cr, frame == 1 ? pal::AmberLight : pal::Amber, 1.4);
}

void FragileStarFloor(cairo_t* cr, int frame) {
  Floor(cr, '#', frame);
  cairo_save(cr);
  FaceClip(cr);
  // A broken rim: short dashes of a pale warning colour round the face,
  // with chips out of the corners.
  RoundRect(cr, 4, FaceTop + 3, 56, FaceH - 6, 3);
  const double dash[2] = {6, 4};
  cairo_set_dash(cr, dash, 2, frame * 3.0);
  SetColor(cr, Hex(0xffc8a0));
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  Crack(cr, 2, FaceTop + 2, 14, FaceTop + 12, 401, 1.3);
  Crack(cr, 62, FaceTop + FaceH - 2, 48, FaceTop + FaceH - 14, 402, 1.3);
  Crack(cr, 60, FaceTop + 3, 50, FaceTop + 10, 403, 1.1);
  cairo_restore(cr);
}

bool DrawPanelSheet(const std::string& contentDir, const std::string& path) {
  std::string bytes;
  if (!ReadFile(contentDir + "/data/game/tblpanel.txt", &bytes)) return false;
  std::istringstream in(bytes);
  int n = 0;
  if (!(in >> n) || n < 2 || n > 128) {
    fprintf(stderr, "qmgen: tblpanel.txt: bad entry count\n");
    return false;
  }
  std::vector<char> keyOf(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    std::string key;
    int v;
    if (!(in >> key >> v) || key.size() != 1 || v < 0 || v >= n) {
      fprintf(stderr, "qmgen: tblpanel.txt: bad entry %d\n", i + 1);
      return false;
    }
    if (v >= 2) keyOf[static_cast<size_t>(v)] = key[0];
  }
  int columns = (n + 9) / 10;
  Canvas c(192 * (columns + 1), 960);
  cairo_t* cr = c.cr();
  for (int p = 0; p < n; ++p)
    for (int f = 0; f < 3; ++f) {
      double x = 192 * (p / 10) + 64 * f, y = 96 * (p % 10);
      cairo_save(cr);
      cairo_rectangle(cr, x, y, 64, 96);
      cairo_clip(cr);
      cairo_translate(cr, x, y);
      if (p < 2)
        Crumble(cr, p * 3 + f);
      else
        DrawPanel(cr, keyOf[static_cast<size_t>(p)], f);
      cairo_restore(cr);
    }
  for (int row = 0; row < 2; ++row)
    for (int f = 0; f < 3; ++f) {
      cairo_save(cr);
      cairo_rectangle(cr, 192 * columns + 64 * f, 96 * row, 64, 96);
      cairo_clip(cr);
      cairo_translate(cr, 192 * columns + 64 * f, 96 * row);
      if (row == 0)
        StarSwitchPlate(cr, f);
      else
        FragileStarFloor(cr, f);
      cairo_restore(cr);
    }
  return SavePng(c, path);
}

}  // namespace

void DrawBoardTile(cairo_t* cr, char key, int frame) {
  if (key == '~')
    FragileStarFloor(cr, frame);
  else
    DrawPanel(cr, key, frame);
}

void AddPanelJobs(const PictureContext& ctx, std::vector<Job>* jobs) {
  Job j;
  j.name = "pic-panel";
  j.outputs = {"game/panel.png"};
  j.sources = {"data/game/tblpanel.txt"};
  std::string content = ctx.contentDir;
  j.run = [content](const std::string& out) { return DrawPanelSheet(content, out + "/game/panel.png"); };
  jobs->push_back(std::move(j));
}

}  // namespace qmgen
