// Figures of the board, part three: the danger rings and the score counter's
// digits.
#include <cmath>
#include <string>

#include "pictures.h"

namespace qmgen {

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
    SetColor(cr, pal::Danger, 0.22);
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
    SetColor(cr, pal::Cream);
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    SetColor(cr, pal::Ink);
    cairo_set_line_width(cr, 1.8);
    cairo_stroke_preserve(cr);
    SetColor(cr, pal::Danger);
    cairo_fill(cr);
    // The band: pale rim, ink, then bright red.
    ellipse(cx, cy, 35);
    SetColor(cr, pal::Cream);
    cairo_set_line_width(cr, 9);
    cairo_stroke(cr);
    ellipse(cx, cy, 35);
    SetColor(cr, pal::Ink);
    cairo_set_line_width(cr, 6.5);
    cairo_stroke(cr);
    ellipse(cx, cy, 35);
    SetColor(cr, Shade(pal::Danger, 1.1));
    cairo_set_line_width(cr, 3.5);
    cairo_stroke(cr);
  }
  return SavePng(c, path);
}

// The accents of a death, one 96 x 96 cell each at (96k, 156), drawn over the
// place of the fall for a moment: 0 a hole (rings closing in the dark water),
// 1 a foe (a red bite mark), 2 a beam (a scorched white shaft), 3 a gate (a
// bump star), 4 the edge (a chevron out of the picture).
void DeathAccent(cairo_t* cr, int k) {
  const double cx = 96 * k + 48, cy = 156 + 48;
  switch (k) {
    case 0:
      for (int i = 0; i < 3; ++i) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy + 18);
        cairo_scale(cr, 1, 0.38);
        cairo_arc(cr, 0, 0, 40 - 12 * i, 0, 2 * M_PI);
        cairo_restore(cr);
        SetColor(cr, i == 2 ? pal::Ink : pal::WaterLight, i == 2 ? 0.85 : 0.75 - 0.2 * i);
        if (i == 2) {
          cairo_fill(cr);
        } else {
          cairo_set_line_width(cr, 3);
          cairo_stroke(cr);
        }
      }
      break;
    case 1:
      for (int i = -1; i <= 1; ++i) {
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 22 + 12 * i, cy - 30);
        cairo_curve_to(cr, cx - 8 + 12 * i, cy - 8, cx + 2 + 12 * i, cy + 8, cx + 14 + 12 * i, cy + 30);
        SetColor(cr, pal::Ink, 0.8);
        cairo_set_line_width(cr, 8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke_preserve(cr);
        SetColor(cr, pal::Danger);
        cairo_set_line_width(cr, 4.5);
        cairo_stroke(cr);
      }
      break;
    case 2: {
      cairo_pattern_t* g = cairo_pattern_create_linear(cx - 30, 0, cx + 30, 0);
      cairo_pattern_add_color_stop_rgba(g, 0, 0.6, 0.85, 1, 0);
      cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 1, 0.95);
      cairo_pattern_add_color_stop_rgba(g, 1, 0.6, 0.85, 1, 0);
      cairo_rectangle(cr, cx - 30, cy - 48, 60, 96);
      cairo_set_source(cr, g);
      cairo_fill(cr);
      cairo_pattern_destroy(g);
      cairo_rectangle(cr, cx - 5, cy - 48, 10, 96);
      SetColor(cr, Hex(0xffffff));
      cairo_fill(cr);
      break;
    }
    case 3: {
      cairo_new_path(cr);
      for (int i = 0; i < 16; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 8, r = i % 2 == 0 ? 40 : 18;
        if (i == 0)
          cairo_move_to(cr, cx + r * cos(a), cy + r * sin(a));
        else
          cairo_line_to(cr, cx + r * cos(a), cy + r * sin(a));
      }
      cairo_close_path(cr);
      InkFill(cr, pal::AmberLight, 2.5);
      cairo_arc(cr, cx, cy, 9, 0, 2 * M_PI);
      SetColor(cr, Hex(0xffffff));
      cairo_fill(cr);
      break;
    }
    default: {
      // The picture's border, lit red where the runner was lost past it;
      // the same either way, so it serves both edges.
      cairo_pattern_t* g = cairo_pattern_create_linear(cx - 26, 0, cx + 26, 0);
      cairo_pattern_add_color_stop_rgba(g, 0, pal::Danger.r, pal::Danger.g, pal::Danger.b, 0);
      cairo_pattern_add_color_stop_rgba(g, 0.5, pal::Danger.r, pal::Danger.g, pal::Danger.b, 0.8);
      cairo_pattern_add_color_stop_rgba(g, 1, pal::Danger.r, pal::Danger.g, pal::Danger.b, 0);
      cairo_rectangle(cr, cx - 26, cy - 46, 52, 92);
      cairo_set_source(cr, g);
      cairo_fill(cr);
      cairo_pattern_destroy(g);
      RoundRect(cr, cx - 4, cy - 44, 8, 88, 4);
      InkFill(cr, pal::Cream, 2);
      break;
    }
  }
}

bool DrawStatus(const std::string& path) {
  Canvas c(480, 252);
  cairo_t* cr = c.cr();
  TextStyle st;
  st.face = style::FaceEnDisplay;
  st.size = 44;
  st.weight = 800;
  st.fill = pal::AmberLight;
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
  ja.face = style::FaceJa;
  ja.size = 15;
  ja.weight = 800;
  ja.fill = pal::AmberLight;
  ja.outlineWidth = 1.5;
  ja.shadow = false;
  DrawText(cr, "羽ペン", 33, 104, 56, 22, ja);
  TextStyle en = ja;
  en.face = style::FaceEn;
  en.size = 13;
  en.fill = pal::Cream;
  DrawText(cr, "QUILLS", 33, 126, 56, 22, en);
  // The edge arrow (32 x 48 at (100, 100)): the board draws it half
  // transparent against the right border, above or below the runner, when
  // the runner is about to leave the picture on the right.
  cairo_new_path(cr);
  cairo_move_to(cr, 103, 104);
  cairo_curve_to(cr, 112, 112, 122, 118, 129.5, 124);
  cairo_curve_to(cr, 122, 130, 112, 136, 103, 144);
  cairo_curve_to(cr, 106, 137, 107, 130, 107, 124);
  cairo_curve_to(cr, 107, 118, 106, 111, 103, 104);
  cairo_close_path(cr);
  cairo_pattern_t* g = cairo_pattern_create_linear(103, 0, 130, 0);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.75, 0.16, 0.12);
  cairo_pattern_add_color_stop_rgb(g, 1, 1.0, 0.55, 0.35);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  SetColor(cr, pal::Cream);
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  for (int k = 0; k < 5; ++k) {
    cairo_save(cr);
    DeathAccent(cr, k);
    cairo_restore(cr);
  }
  return SavePng(c, path);
}

}  // namespace qmgen
