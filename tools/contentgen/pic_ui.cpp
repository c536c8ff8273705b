// Menu sheets and text strips: every sheet the front-end scenes cut into
// cells, each text in the first language ("j" files) and the second ("e").
#include <cmath>
#include <cstdio>
#include <sstream>

#include "pictures.h"
#include "text_source.h"

namespace qmgen {
namespace {

TextStyle Body(char lang, double size) {
  TextStyle st;
  st.face = lang == 'j' ? style::FaceJa : style::FaceEn;
  st.size = size;
  st.weight = lang == 'j' ? 700 : 600;
  return st;
}

// Small strips: a thinner outline and no shadow, so the letters stay open.
TextStyle Small(char lang, double size) {
  TextStyle st = Body(lang, size);
  st.outlineWidth = 2;
  st.shadow = false;
  return st;
}

TextStyle Heading(char lang, double size) {
  TextStyle st = Body(lang, size);
  st.face = lang == 'j' ? style::FaceJa : style::FaceEnDisplay;
  st.weight = 800;
  st.fill = pal::AmberLight;
  return st;
}

// ---- Shared pieces ---------------------------------------------------------------

bool Fps(const std::string& path) {
  Canvas c(200, 60);
  cairo_t* cr = c.cr();
  TextStyle st;
  st.face = style::FaceMono;
  st.size = 22;
  st.weight = 700;
  st.fill = pal::Cream;
  st.outlineWidth = 2.5;
  st.shadow = false;
  for (int d = 0; d < 10; ++d) DrawText(cr, std::to_string(d), 20 * d, 0, 20, 28, st);
  TextStyle lab = st;
  lab.face = style::FaceEn;
  lab.size = 15;
  lab.fill = pal::AmberLight;
  DrawText(cr, "FPS", 0, 32, 45, 28, lab);
  TextStyle pct = st;
  pct.size = 18;
  DrawText(cr, "%", 60, 32, 23, 28, pct);
  return SavePng(c, path);
}

bool TitleMenu(const Strings& s, const std::string& path) {
  Canvas c(480, 505);
  cairo_t* cr = c.cr();
  const char langs[2] = {'j', 'e'};
  for (int li = 0; li < 2; ++li) {
    char L = langs[li];
    TextStyle p = Body(L, type::Prompt.For(L));
    p.fill = pal::Cream;
    DrawText(cr, s.Get("prompt", L), 0, 40.0 * li, 480, 40, p);
    // Five items 43 pixels apart; the cursor points at row centres 24 + 43k.
    for (int k = 0; k < 5; ++k) {
      TextStyle it = Body(L, type::MenuItem.For(L));
      it.align = Align::Left;
      DrawText(cr, s.Get("item" + std::to_string(k), L), 220.0 * li, 80 + 43.0 * k + 4, 220, 40, it);
    }
  }
  LanternCursor(cr, 0, 480, 22, 25);
  return SavePng(c, path);
}

bool LangSheet(const Strings& s, const std::string& path) {
  Canvas c(324, 185);
  cairo_t* cr = c.cr();
  TextStyle hj = Heading('j', type::ScreenHeading.ja);
  DrawText(cr, s.Get("heading", 'j'), 0, 0, 324, 40, hj);
  TextStyle he = Heading('e', type::MenuItem.en);
  he.fill = pal::Cream;
  DrawText(cr, s.Get("heading", 'e'), 0, 40, 324, 32, he);
  // The two choices, 44 pixels apart, beside the cursor at 304 + 44k.
  TextStyle j = Body('j', type::Prompt.ja);
  j.align = Align::Left;
  DrawText(cr, s.Get("choice0", 'j'), 0, 80, 264, 36, j);
  TextStyle e = Body('e', type::Prompt.en);
  e.align = Align::Left;
  DrawText(cr, s.Get("choice1", 'e'), 0, 80 + 44, 264, 35, e);
  // The keys, in both languages, in the free right part of the choices'
  // cell: the first screen that asks anything says how to answer.
  RoundRect(cr, 124, 83, 138, 72, 8);
  SetColor(cr, pal::Night, 0.7);
  cairo_fill_preserve(cr);
  SetColor(cr, pal::Cream, 0.45);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  TextStyle hintJ = Small('j', 12);
  hintJ.fill = pal::AmberLight;
  hintJ.outlineWidth = 1.5;
  DrawText(cr, s.Get("hint", 'j'), 128, 85, 130, 35, hintJ);
  TextStyle hintE = Small('e', 12);
  hintE.fill = pal::AmberLight;
  hintE.outlineWidth = 1.5;
  DrawText(cr, s.Get("hint", 'e'), 128, 119, 130, 35, hintE);
  LanternCursor(cr, 0, 160, 22, 25);
  return SavePng(c, path);
}

bool Pause(const Strings& s, char L, const std::string& path) {
  Canvas c(420, 626);
  cairo_t* cr = c.cr();
  // The plate under the menu (420 x 346 at y 280): the paused picture stays
  // in sight, dimmed, around it. The menu draws it every frame over the same
  // place, so its inside is opaque and its rim hard-edged: nothing builds up.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  RoundRect(cr, 0, 280, 420, 346, 12);
  FillVertical(cr, 280, 626, pal::DuskIndigo, pal::Night);
  RoundRect(cr, 2, 282, 416, 342, 11);
  SetColor(cr, pal::Cream);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  RoundRect(cr, 7, 287, 406, 332, 8);
  SetColor(cr, Shade(pal::Amber, 0.6));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  TextStyle h = Heading(L, type::ScreenHeading.For(L));
  DrawText(cr, s.Get("heading", L), 0, 0, 389, 57, h);
  // Three items 58 pixels apart, row centres at 20 + 58k.
  for (int k = 0; k < 3; ++k) {
    TextStyle it = Body(L, type::MenuItem.For(L));
    it.align = Align::Left;
    DrawText(cr, s.Get("item" + std::to_string(k), L), 0, 60 + 58.0 * k + 2, 230, 36, it);
  }
  LanternCursor(cr, 0, 240, 30, 33);
  return SavePng(c, path);
}

bool Config(const Strings& s, char L, const std::string& path) {
  Canvas c(491, 148);
  cairo_t* cr = c.cr();
  TextStyle h = Heading(L, type::ScreenHeading.For(L));
  DrawText(cr, s.Get("heading", L), 0, 0, 232, 45, h);
  for (int k = 0; k < 4; ++k) {
    TextStyle r = Small(L, type::MenuRow.For(L));
    if (k == 3) r.fill = pal::StoneLight;
    if (L == 'e' && (k == 1 || k == 2)) r.fill = pal::AmberLight;
    if (L == 'j' && (k == 0 || k == 1)) r.fill = pal::AmberLight;
    DrawText(cr, s.Get("row" + std::to_string(k), L), 0, 50 + 25.0 * k, 491, 23, r);
  }
  return SavePng(c, path);
}

bool Score(const Strings& s, const std::string& path) {
  Canvas c(498, 456);
  cairo_t* cr = c.cr();
  const char langs[2] = {'j', 'e'};
  for (int li = 0; li < 2; ++li) {
    char L = langs[li];
    DrawText(cr, s.Get("heading", L), 0, 40.0 * li, 375, 40, Heading(L, type::ScreenHeading.For(L)));
    TextStyle help = Small(L, type::MenuRow.For(L));
    DrawText(cr, s.Get("help", L), 0, li ? 170 : 140, 498, 26, help);
    TextStyle ne = Heading(L, type::Banner.For(L));
    ne.fill = pal::AmberLight;
    DrawText(cr, s.Get("newentry", L), 0, li ? 270 : 200, 379, 63, ne);
    TextStyle go = Small(L, type::MenuRow.For(L));
    DrawText(cr, s.Get("continue", L), 0, li ? 370 : 340, 498, 26, go);
    TextStyle refused = Small(L, type::MenuRow.For(L));
    refused.fill = pal::AmberLight;
    DrawText(cr, s.Get("unplayable", L), 0, li ? 430 : 400, 498, 26, refused);
  }
  // Places are numerals on plates, words of neither language, since one
  // sheet serves both. Every plate is dark; the first place's has a gold rim
  // and numeral, so it is never taken for the lantern cursor beside it.
  for (int k = 0; k < 5; ++k) {
    double x = 55.0 * k;
    RoundRect(cr, x + 8, 81, 39, 23, 6);
    FillVertical(cr, 81, 104, pal::DuskIndigo, pal::Night);
    RoundRect(cr, x + 8, 81, 39, 23, 6);
    SetColor(cr, k == 0 ? pal::AmberLight : pal::Cream, k == 0 ? 1.0 : 0.8);
    cairo_set_line_width(cr, k == 0 ? 2.5 : 1.5);
    cairo_stroke(cr);
    TextStyle p;
    p.face = style::FaceEnDisplay;
    p.size = 19;
    p.weight = 800;
    p.fill = k == 0 ? pal::AmberLight : pal::Cream;
    p.outline = pal::Ink;
    p.outlineWidth = 1.5;
    p.shadow = false;
    p.centreInk = true;
    DrawText(cr, std::to_string(k + 1), x + 8, 81, 39, 23, p);
  }
  LanternCursor(cr, 275, 80, 17, 25);
  // Digits fill their 17-pixel cells: they stand 20 pixels apart, so a wider
  // gap would split numbers into single figures. DejaVu Sans has the widest
  // figures of the faces at hand; Noto's left a gap half a digit wide.
  for (int d = 0; d < 10; ++d) {
    TextStyle dg;
    dg.face = "DejaVu Sans";
    dg.size = 23;
    dg.weight = 700;
    dg.outlineWidth = 1.5;
    dg.shadow = false;
    dg.centreInk = true;
    DrawText(cr, std::to_string(d), 20.0 * d, 110, 17, 23, dg);
  }
  // The date's marks beside the digits, in their cells' pitch: dash, colon,
  // and the first language's year, month and day.
  const char* const marks[5] = {"-", ":", "年", "月", "日"};
  for (int m = 0; m < 5; ++m) {
    TextStyle mk;
    mk.face = m < 2 ? "DejaVu Sans" : style::FaceJa;
    mk.size = m < 2 ? 23 : 14;
    mk.weight = 700;
    mk.outlineWidth = 1.5;
    mk.shadow = false;
    mk.centreInk = true;
    DrawText(cr, marks[m], 200 + 20.0 * m, 110, 17, 23, mk);
  }
  return SavePng(c, path);
}

bool ReplayLabel(const Strings& s, const std::string& key, const std::string& path) {
  // The shell draws the cell at (67.5, 153.5), over the board's middle: the
  // label is a compact badge in the cell's lower right corner (screen x 452
  // to 572, y 250 to 326), clear of the middle of the board and of the staff
  // roll's column (x 192 to 448).
  Canvas c(505, 373);
  cairo_t* cr = c.cr();
  const char langs[2] = {'j', 'e'};
  for (int li = 0; li < 2; ++li) {
    char L = langs[li];
    double y = 200.0 * li;
    const double bx = 384, by = y + 96, bw = 120, bh = 76;
    RoundRect(cr, bx + 1, by + 1, bw - 2, bh - 2, 9);
    SetColor(cr, pal::Night, 0.78);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::AmberLight, 0.9);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    TextStyle big = Heading(L, L == 'j' ? 20 : 17);
    big.outlineWidth = 2.5;
    big.shadow = false;
    DrawText(cr, s.Get(key, L), bx + 4, by + 8, bw - 8, 34, big);
    TextStyle sub = Small(L, type::ButtonLabel.For(L));
    sub.outlineWidth = 1.5;
    DrawText(cr, s.Get("stop", L), bx + 4, by + 42, bw - 8, 26, sub);
  }
  return SavePng(c, path);
}

bool ModeSel(const Strings& s, char L, const std::string& path) {
  struct Cell {
    int wj, hj, we, he;
  };
  const Cell cells[9] = {{255, 21, 322, 18}, {186, 20, 150, 20}, {162, 20, 126, 20},
                         {186, 20, 138, 22}, {138, 24, 222, 20}, {145, 28, 205, 24},
                         {117, 30, 160, 22}, {115, 27, 191, 22}, {292, 29, 117, 22}};
  const Rgb routeColor[4] = {pal::RouteColorRed, pal::RouteColorGreen, pal::RouteColorBlue, pal::RouteColorYellow};
  Canvas c(560, 416);
  cairo_t* cr = c.cr();
  // Under the nine name cells, one line per mode, 560 x 26 each.
  for (int m = 0; m < 4; ++m) {
    TextStyle d = Small(L, type::MenuRow.For(L));
    d.fill = pal::Cream;
    DrawText(cr, s.Get("desc" + std::to_string(m), L), 0, 288 + 32.0 * m, 560, 26, d);
  }
  for (int k = 0; k < 9; ++k) {
    int w = L == 'j' ? cells[k].wj : cells[k].we, h = L == 'j' ? cells[k].hj : cells[k].he;
    std::string key = k == 0 ? "heading" : k <= 4 ? "mode" + std::to_string(k - 1) : "route" + std::to_string(k - 5);
    const type::Size& size = k == 0 ? type::ModeHeading : k <= 4 ? type::ModeName : type::RouteName;
    TextStyle st = Small(L, size.For(L));
    st.outlineWidth = 1.5;
    if (k >= 5) st.fill = Shade(routeColor[k - 5], 1.25);
    if (k >= 1 && k <= 4) st.fill = pal::AmberLight;
    DrawText(cr, s.Get(key, L), 0, 32.0 * k, w, h, st);
  }
  return SavePng(c, path);
}

void ModeIcon(cairo_t* cr, int m, double cx, double cy, bool used) {
  Rgb c = used ? pal::StoneGrey : pal::Amber;
  switch (m) {
    case 0:  // one arrow: a plain run
      cairo_move_to(cr, cx - 8, cy - 7);
      cairo_line_to(cr, cx + 6, cy);
      cairo_line_to(cr, cx - 8, cy + 7);
      cairo_close_path(cr);
      InkFill(cr, c, 1.5);
      break;
    case 1:  // a spiked ball: harder layouts
      for (int i = 0; i < 16; ++i) {
        double a = i * M_PI / 8, r = (i % 2) ? 6 : 10;
        if (i == 0)
          cairo_move_to(cr, cx + r * cos(a), cy + r * sin(a));
        else
          cairo_line_to(cr, cx + r * cos(a), cy + r * sin(a));
      }
      cairo_close_path(cr);
      InkFill(cr, used ? pal::StoneGrey : pal::Danger, 1.5);
      break;
    case 2:  // double chevrons: double speed
      for (int k = 0; k < 2; ++k) {
        double x = cx - 9 + k * 9;
        cairo_move_to(cr, x, cy - 8);
        cairo_line_to(cr, x + 8, cy);
        cairo_line_to(cr, x, cy + 8);
        cairo_line_to(cr, x + 3, cy);
        cairo_close_path(cr);
        InkFill(cr, c, 1.3);
      }
      break;
    default:  // three eyes in the dark: more foes
      for (int k = 0; k < 3; ++k) {
        double x = cx - 8 + k * 8, y = cy + (k == 1 ? -4 : 3);
        cairo_arc(cr, x, y, 4, 0, 2 * M_PI);
        InkFill(cr, used ? pal::StoneGrey : pal::Danger, 1.2);
      }
      break;
  }
}

bool ModeItems(const Strings& s, const std::string& path) {
  Canvas c(360, 172);
  cairo_t* cr = c.cr();
  for (int m = 0; m < 4; ++m)
    for (int u = 0; u < 2; ++u) {
      double x = 180.0 * u, y = 36.0 * m;
      // A slim plate with an icon, the mode's name and its name in the first
      // language underneath: the sheet is shared by both languages.
      RoundRect(cr, x + 2, y + 2, 176, 32, 7);
      FillVertical(cr, y, y + 36, u ? Hex(0x3a3850) : pal::DuskIndigo, u ? Hex(0x26243a) : pal::Night, 0.95);
      RoundRect(cr, x + 2, y + 2, 176, 32, 7);
      SetColor(cr, u ? pal::StoneGrey : pal::Cream, u ? 0.6 : 0.9);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      ModeIcon(cr, m, x + 22, y + 18, u == 1);
      // One line, the name in the second language and in the first side by
      // side, with room to the plate's rim all round.
      TextStyle name = Small('e', type::ButtonLabel.en);
      name.weight = 800;
      name.align = Align::Left;
      name.fill = u ? pal::StoneGrey : pal::Cream;
      name.outlineWidth = 1.5;
      DrawText(cr, s.Raw("item" + std::to_string(m)), x + 38, y + 8, 96, 20, name);
      TextStyle sub = Small('j', type::ButtonLabel.ja - 1);
      sub.align = Align::Right;
      sub.fill = u ? pal::StoneGrey : pal::AmberLight;
      sub.outlineWidth = 1.5;
      DrawText(cr, s.Raw("item" + std::to_string(m) + ".sub"), x + 40, y + 8, 132, 20, sub);
      if (u) {
        cairo_move_to(cr, x + 10, y + 30);
        cairo_line_to(cr, x + 170, y + 6);
        SetColor(cr, pal::Danger, 0.7);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
      }
    }
  LanternCursor(cr, 0, 144, 31, 28);
  return SavePng(c, path);
}

// Reads listen.txt: the count and the music paths.
bool ReadMusicList(const std::string& contentDir, std::vector<std::string>* paths) {
  std::string bytes;
  if (!ReadFile(contentDir + "/data/listen/listen.txt", &bytes)) return false;
  std::istringstream in(bytes);
  int n = 0;
  if (!(in >> n) || n < 1 || n > 200) return false;
  for (int i = 0; i < n; ++i) {
    std::string p;
    if (!(in >> p)) return false;
    paths->push_back(p);
  }
  return true;
}

bool Listen(const std::string& contentDir, const Strings& s, const std::string& path) {
  std::vector<std::string> paths;
  if (!ReadMusicList(contentDir, &paths)) {
    fprintf(stderr, "qmgen: bad music list listen.txt\n");
    return false;
  }
  Canvas c(256, 30 * static_cast<int>(paths.size()));
  cairo_t* cr = c.cr();
  for (size_t k = 0; k < paths.size(); ++k) {
    std::string t = s.Raw(paths[k]);
    std::string en = t, ja;
    size_t bar = t.find('|');
    if (bar != std::string::npos) {
      en = t.substr(0, bar);
      ja = t.substr(bar + 1);
      while (!en.empty() && en.back() == ' ') en.pop_back();
      while (!ja.empty() && ja.front() == ' ') ja.erase(0, 1);
    }
    double y = 30.0 * k;
    RoundRect(cr, 1, y + 1, 254, 26, 6);
    SetColor(cr, pal::Night, 0.75);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::Cream, 0.5);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    char num[24];
    snprintf(num, sizeof num, "%02zu", k + 1);
    // The number, the title in the second language and in the first: the
    // music room's list is one picture for players of both.
    TextStyle n = Small('e', type::ButtonLabel.en);
    n.fill = pal::AmberLight;
    n.outlineWidth = 1.5;
    DrawText(cr, num, 3, y, 24, 28, n);
    TextStyle e = Small('e', type::ButtonLabel.en);
    e.align = Align::Left;
    e.outlineWidth = 1.5;
    DrawText(cr, en, 25, y, ja.empty() ? 222 : 110, 28, e);
    if (!ja.empty()) {
      // Right-aligned 7 pixels inside the frame.
      TextStyle j = Small('j', type::ButtonLabel.ja - 1);
      j.align = Align::Right;
      j.fill = pal::StoneLight;
      j.outlineWidth = 1.5;
      DrawText(cr, ja, 135, y, 113, 28, j);
    }
  }
  return SavePng(c, path);
}

// The music room's backdrop carries its heading and key hint, in both
// languages: the room has no picture per language. The title strips stand
// between y 168 and 316 in the middle.
bool ListenBack(const Strings& s, const std::string& path) {
  Canvas c(640, 480);
  PaintMenuBack(c, Hex(0xd58ad9), 221);
  cairo_t* cr = c.cr();
  TextStyle he = Heading('e', type::ScreenHeading.en);
  DrawText(cr, s.Raw("@heading.e"), 120, 70, 400, 40, he);
  TextStyle hj = Body('j', type::MenuRow.ja);
  hj.fill = pal::Cream;
  DrawText(cr, s.Raw("@heading.j"), 120, 110, 400, 28, hj);
  TextStyle ke = Small('e', type::PageHint.en);
  ke.fill = pal::AmberLight;
  DrawText(cr, s.Raw("@hint.e"), 120, 380, 400, 24, ke);
  TextStyle kj = Small('j', type::PageHint.ja);
  kj.fill = pal::AmberLight;
  DrawText(cr, s.Raw("@hint.j"), 120, 406, 400, 24, kj);
  return SaveJpeg(c, path, 90);
}

bool Novel(const Strings& s, char L, const std::string& path) {
  int count = 0;
  while (s.Has(std::to_string(count), 'j') || s.Has(std::to_string(count), 'e')) ++count;
  if (count == 0) return false;
  Canvas c(536, 30 * count);
  cairo_t* cr = c.cr();
  for (int k = 0; k < count; ++k) {
    TextStyle st = Body(L, type::Story.For(L));
    st.face = L == 'j' ? style::FaceJaStory : style::FaceEnStory;
    st.weight = 600;
    st.align = Align::Left;
    // The scene draws the strips on a dark box: a shadow is enough.
    st.outlineWidth = 0;
    DrawText(cr, s.Get(std::to_string(k), L), 0, 30.0 * k, 512, 30, st);
  }
  // The marker the scene shows once a line waits for Ok, right of strip 0:
  // a small amber triangle over a "Z".
  const double mx = 524, my = 15;
  cairo_move_to(cr, mx - 7, my - 11);
  cairo_line_to(cr, mx + 7, my - 11);
  cairo_line_to(cr, mx, my - 4);
  cairo_close_path(cr);
  InkFill(cr, pal::Amber, 1.2);
  TextStyle z = Small('e', 13);
  z.fill = pal::AmberLight;
  z.outlineWidth = 1.5;
  z.centreInk = true;
  DrawText(cr, "Z", mx - 10, my - 3, 20, 17, z);
  return SavePng(c, path);
}

bool Roll(const std::string& contentDir, const std::string& path) {
  std::string bytes;
  if (!ReadFile(contentDir + "/story/credits.txt", &bytes)) return false;
  // Lay the credits out on one 256 x 2000 strip, then cut it into the two
  // 256 x 1000 columns of the sheet.
  Canvas strip(256, 2000);
  cairo_t* cr = strip.cr();
  std::istringstream in(bytes);
  std::string line;
  std::vector<std::pair<char, std::string>> items;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    char kind = line[0];
    std::string text = line.size() > 2 ? line.substr(2) : "";
    items.push_back({kind, text});
  }
  // Each item is one line per language it has: "en | ja" sets the second
  // language's words over the first's.
  auto split = [](const std::string& t) {
    size_t bar = t.find(" | ");
    if (bar == std::string::npos) return std::vector<std::string>{t};
    return std::vector<std::string>{t.substr(0, bar), t.substr(bar + 3)};
  };
  auto lineHeight = [](char k) { return k == '*' ? 44.0 : k == '=' ? 26.0 : 22.0; };
  auto height = [&](const std::pair<char, std::string>& it) {
    return it.first == '~' ? 0.0 : lineHeight(it.first) * split(it.second).size() + (it.first == '-' ? 2 : 6);
  };
  // Spread the credits over the whole roll, so the scroll never runs empty:
  // lines keep their spacing, the blank gaps between groups take the rest.
  double fixed = 0;
  int gaps = 0;
  for (auto& it : items) {
    if (it.first == '~')
      ++gaps;
    else
      fixed += height(it);
  }
  double gap = gaps ? std::max(30.0, (1880.0 - fixed) / gaps) : 0;
  if (fixed + gaps * gap > 1940) {
    fprintf(stderr, "qmgen: the staff roll needs %g of its 1940 pixels\n", fixed + gaps * gap);
    return false;
  }
  double y = 60;
  for (auto& it : items) {
    if (it.first == '~') {
      y += gap;
      continue;
    }
    std::vector<std::string> parts = split(it.second);
    double lh = lineHeight(it.first);
    for (size_t i = 0; i < parts.size(); ++i) {
      char L = i == 0 ? 'e' : 'j';
      TextStyle st;
      if (it.first == '*') {
        st = Heading(L, type::RollTitle.For(L));
      } else if (it.first == '=') {
        st = Small(L, type::RollHeading.For(L));
        st.fill = pal::AmberLight;
      } else {
        st = Small(L, type::RollLine.For(L));
        st.weight = 500;
      }
      DrawText(cr, parts[i], 0, y + lh * i, 256, lh, st);
    }
    y += height(it);
  }
  Canvas sheet(512, 1000);
  cairo_set_source_surface(sheet.cr(), strip.surface(), 0, 0);
  cairo_rectangle(sheet.cr(), 0, 0, 256, 1000);
  cairo_fill(sheet.cr());
  cairo_set_source_surface(sheet.cr(), strip.surface(), 256, -1000);
  cairo_rectangle(sheet.cr(), 256, 0, 256, 1000);
  cairo_fill(sheet.cr());
  return SavePng(sheet, path);
}

bool Splash(const std::string& path) {
  Canvas c(512, 320);
  cairo_t* cr = c.cr();
  // Pieces 1 to 3 flash one word each; piece 4 is the whole mark. They are
  // also drawn as black silhouettes on white, so each is one clean shape.
  TextStyle st;
  st.face = style::FaceEnDisplay;
  st.size = 54;
  st.weight = 800;
  st.fill = pal::Cream;
  // An ink outline: the words flash over pink as well as black.
  st.outlineWidth = 3;
  st.shadow = false;
  st.letterSpacing = 8;
  DrawText(cr, "REED", 0, 0, 512, 64, st);
  DrawText(cr, "LIGHT", 0, 64, 512, 64, st);
  st.fill = pal::AmberLight;
  DrawText(cr, "WORKS", 0, 128, 512, 64, st);
  // The mark: a lantern among reeds, and the name beside it.
  double y0 = 192;
  for (int i = 0; i < 5; ++i) {
    double x = 40 + i * 9;
    cairo_move_to(cr, x, y0 + 118);
    cairo_curve_to(cr, x, y0 + 80, x + 4, y0 + 40, x + 10 - i * 2, y0 + 14 + i * 6);
    SetColor(cr, pal::ReedLight);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  // Lantern: handle, cap, glass body with two bars, base.
  cairo_new_path(cr);
  cairo_arc(cr, 107, y0 + 16, 8, M_PI, 2 * M_PI);
  SetColor(cr, pal::Amber);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  cairo_move_to(cr, 94, y0 + 30);
  cairo_line_to(cr, 100, y0 + 18);
  cairo_line_to(cr, 114, y0 + 18);
  cairo_line_to(cr, 120, y0 + 30);
  cairo_close_path(cr);
  SetColor(cr, pal::Amber);
  cairo_fill(cr);
  RoundRect(cr, 92, y0 + 30, 30, 46, 9);
  SetColor(cr, pal::AmberLight);
  cairo_fill(cr);
  for (int i = 0; i < 2; ++i) {
    cairo_rectangle(cr, 101 + i * 9, y0 + 33, 3, 40);
    SetColor(cr, pal::Amber);
    cairo_fill(cr);
  }
  cairo_rectangle(cr, 90, y0 + 76, 34, 7);
  SetColor(cr, pal::Amber);
  cairo_fill(cr);
  TextStyle name = st;
  name.size = 50;
  name.fill = pal::Cream;
  name.align = Align::Left;
  name.letterSpacing = 4;
  DrawText(cr, "REEDLIGHT", 140, y0 + 8, 370, 70, name);
  TextStyle works = name;
  works.size = 26;
  works.fill = pal::AmberLight;
  works.letterSpacing = 14;
  DrawText(cr, "WORKS", 144, y0 + 76, 366, 40, works);
  return SavePng(c, path);
}

// Full-screen pages (how to play, the goal): a backdrop, a framed panel and
// the text of one language.
void PageBack(Canvas& c) {
  cairo_t* cr = c.cr();
  cairo_rectangle(cr, 0, 0, 640, 480);
  FillVertical(cr, 0, 480, Hex(0x1e1b40), Hex(0x3b3a78));
  Rng rng(301);
  for (int i = 0; i < 60; ++i) {
    cairo_arc(cr, rng.Uniform(0, 640), rng.Uniform(0, 480), rng.Uniform(0.5, 1.5), 0, 2 * M_PI);
    SetColor(cr, pal::Cream, rng.Uniform(0.2, 0.6));
    cairo_fill(cr);
  }
  // The frame starts under the frame-rate readout at the top right.
  UiPanel(cr, 24, 40, 596, 430);
}

bool Page(const Strings& s, const std::string& which, char L, const std::string& path) {
  Canvas c(640, 480);
  cairo_t* cr = c.cr();
  PageBack(c);
  DrawText(cr, s.Get(which + ".title", L), 40, 46, 560, 50, Heading(L, type::ScreenHeading.For(L)));
  TextStyle body = Body(L, type::PageBody.For(L));
  body.align = Align::Left;
  body.weight = 500;
  body.outlineWidth = 0;
  // Seven lines of body text at most; the pictures below start under them.
  DrawText(cr, s.Get(which + ".body", L), 40, 96, 560, 192, body);
  if (which == "howto") {
    // A row of what the board holds beyond floor and foes, each drawn as on
    // the board with a caption: a gunner's beam, an arrow, a switch, the
    // moving bridge, the moon tile, a floor the harder layouts drop.
    const char tiles[6] = {'o', '>', 's', '.', 'N', '~'};
    for (int k = 0; k < 6; ++k) {
      const double cx = 88 + 93.0 * k, top = 276, sc = 0.62;
      cairo_save(cr);
      cairo_translate(cr, cx - 32 * sc, top);
      cairo_scale(cr, sc, sc);
      if (tiles[k] == '.') {
        // The bridge over a hole: dark water, the light bridge over it.
        RoundRect(cr, 1, 36, 62, 60, 5);
        SetColor(cr, pal::Ink, 0.85);
        cairo_fill(cr);
        DrawEnemyFigure(cr, 'l', 32, 84, 0);
        // Which way it goes: down the column.
        cairo_move_to(cr, 58, 18);
        cairo_line_to(cr, 58, 44);
        cairo_move_to(cr, 50, 36);
        cairo_line_to(cr, 58, 46);
        cairo_line_to(cr, 66, 36);
        SetColor(cr, pal::Cream);
        cairo_set_line_width(cr, 4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
      } else {
        DrawBoardTile(cr, tiles[k], 0);
      }
      if (k == 0) {
        // The gunner, and its shot down the column below it.
        cairo_rectangle(cr, 24, 60, 16, 36);
        SetColor(cr, Shade(pal::Danger, 1.2), 0.75);
        cairo_fill(cr);
        DrawEnemyFigure(cr, 'b', 32, 70, 0);
      }
      cairo_restore(cr);
      TextStyle cap = Small(L, 12.5);
      cap.outlineWidth = 1.5;
      cap.fill = k == 0 ? Shade(pal::Danger, 1.35) : pal::Cream;
      DrawText(cr, s.Get("howto.row" + std::to_string(k), L), cx - 46.5, 340, 93, 40, cap);
    }
    TextStyle keys = Small(L, type::MenuRow.For(L));
    keys.fill = pal::AmberLight;
    DrawText(cr, s.Get("howto.keys", L), 40, 396, 560, 30, keys);
    TextStyle next = Small(L, type::PageHint.For(L));
    next.fill = pal::StoneLight;
    DrawText(cr, s.Get("next", L), 40, 428, 560, 30, next);
  } else {
    // What the text names, each with a caption: the quill, a foe in its
    // ring, the magnet.
    const double xs[3] = {130, 290, 450};
    for (int k = 0; k < 3; ++k) {
      double cx = xs[k], feet = 372;
      cairo_save(cr);
      cairo_translate(cr, cx, feet);
      cairo_scale(cr, 1.4, 1.4);
      cairo_translate(cr, -cx, -feet);
      if (k == 0) {
        Quill(cr, cx, feet - 24, 34, 0.35);
      } else if (k == 1) {
        cairo_save(cr);
        cairo_translate(cr, cx, feet - 4);
        cairo_scale(cr, 1, 0.36);
        cairo_arc(cr, 0, 0, 34, 0, 2 * M_PI);
        cairo_restore(cr);
        SetColor(cr, pal::Danger, 0.3);
        cairo_fill_preserve(cr);
        SetColor(cr, pal::Danger);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        DrawEnemyFigure(cr, 's', cx, feet, 0);
      } else {
        DrawEnemyFigure(cr, 'h', cx, feet, 0);
      }
      cairo_restore(cr);
      TextStyle cap = Body(L, type::MenuRow.For(L));
      cap.fill = k == 1 ? Shade(pal::Danger, 1.3) : k == 2 ? Shade(pal::Magnet, 1.4) : pal::AmberLight;
      cap.outlineWidth = 2;
      DrawText(cr, s.Get("purpose.icon" + std::to_string(k), L), cx - 75, feet + 14, 150, 26, cap);
    }
    cairo_save(cr);
    cairo_translate(cr, 570, 428);
    cairo_scale(cr, 0.9, 0.9);
    GroundShadow(cr, 0, -2, 22, 6, 0.5);
    DrawRunner(cr, 0, 0, 3, 1, PlayerOutfit);
    cairo_restore(cr);
    TextStyle hint = Body(L, type::MenuItem.For(L));
    hint.fill = pal::AmberLight;
    DrawText(cr, s.Get("purpose.hint", L), 40, 418, 480, 44, hint);
  }
  return SaveJpeg(c, path, 92);
}

// The stage names, one 320 x 40 plate per theme, 40 apart: the board shows
// the plate of its theme at the top of the screen as a stage opens.
bool StageNames(const Strings& s, char L, const std::string& path) {
  Canvas c(320, 320);
  cairo_t* cr = c.cr();
  for (int k = 0; k < 8; ++k) {
    const double y = 40.0 * k;
    RoundRect(cr, 1.5, y + 1.5, 317, 37, 10);
    SetColor(cr, pal::Night, 0.7);
    cairo_fill_preserve(cr);
    SetColor(cr, pal::AmberLight, 0.6);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    TextStyle name = Heading(L, L == 'j' ? 21 : 22);
    name.outlineWidth = 2;
    name.shadow = false;
    DrawText(cr, s.Get("name" + std::to_string(k), L), 8, y + 3, 304, 34, name);
  }
  return SavePng(c, path);
}

// The words of an ending: a dark plate the staff roll draws over the top of
// the ending picture, the lines centred on it.
bool EndingWords(const Strings& s, const std::string& which, char L, const std::string& path) {
  Canvas c(600, 150);
  cairo_t* cr = c.cr();
  RoundRect(cr, 1.5, 1.5, 597, 147, 12);
  SetColor(cr, pal::Night, 0.66);
  cairo_fill_preserve(cr);
  SetColor(cr, pal::AmberLight, 0.55);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  TextStyle body = Body(L, L == 'j' ? 16.5 : 17.5);
  body.fill = pal::Cream;
  body.weight = 600;
  body.outlineWidth = 2;
  body.shadow = false;
  DrawText(cr, s.Get(which, L), 12, 8, 576, 134, body);
  return SavePng(c, path);
}

Job StringsJob(const std::string& name, const std::string& contentDir, const std::string& stringsFile,
               std::vector<std::string> outputs, std::vector<std::string> extraSources,
               std::function<bool(const Strings&, const std::string& out)> draw) {
  Job j;
  j.name = name;
  j.outputs = outputs;
  j.sources = {stringsFile};
  for (auto& e : extraSources) j.sources.push_back(e);
  j.run = [contentDir, stringsFile, draw](const std::string& out) {
    Strings s;
    if (!s.Load(contentDir, stringsFile)) return false;
    bool ok = draw(s, out);
    return ok && s.ok();
  };
  return j;
}

}  // namespace

void AddUiJobs(const PictureContext& ctx, std::vector<Job>* jobs) {
  const std::string cd = ctx.contentDir;
  {
    Job j;
    j.name = "pic-fps";
    j.outputs = {"fps/fps.png"};
    j.run = [](const std::string& out) { return Fps(out + "/fps/fps.png"); };
    jobs->push_back(std::move(j));
  }
  {
    Job j;
    j.name = "pic-splash";
    j.outputs = {"circle/circle.png"};
    j.run = [](const std::string& out) { return Splash(out + "/circle/circle.png"); };
    jobs->push_back(std::move(j));
  }
  {
    Job j;
    j.name = "pic-roll";
    j.outputs = {"roll/roll.png"};
    j.sources = {"story/credits.txt"};
    j.run = [cd](const std::string& out) { return Roll(cd, out + "/roll/roll.png"); };
    jobs->push_back(std::move(j));
  }
  jobs->push_back(
      StringsJob("pic-title-menu", cd, "strings/title.txt", {"title/menu.png"}, {},
                 [](const Strings& s, const std::string& out) { return TitleMenu(s, out + "/title/menu.png"); }));
  jobs->push_back(
      StringsJob("pic-lang", cd, "strings/lang.txt", {"lang/lang.png"}, {},
                 [](const Strings& s, const std::string& out) { return LangSheet(s, out + "/lang/lang.png"); }));
  jobs->push_back(
      StringsJob("pic-score", cd, "strings/score.txt", {"score/score.png"}, {},
                 [](const Strings& s, const std::string& out) { return Score(s, out + "/score/score.png"); }));
  jobs->push_back(StringsJob("pic-replay", cd, "strings/replay.txt", {"replay/replay.png", "replay/demo.png"}, {},
                             [](const Strings& s, const std::string& out) {
                               return ReplayLabel(s, "replay", out + "/replay/replay.png") &&
                                      ReplayLabel(s, "demo", out + "/replay/demo.png");
                             }));
  jobs->push_back(
      StringsJob("pic-mode", cd, "strings/mode.txt", {"game/mode.png"}, {},
                 [](const Strings& s, const std::string& out) { return ModeItems(s, out + "/game/mode.png"); }));
  jobs->push_back(
      StringsJob("pic-listen-back", cd, "strings/listen.txt", {"listen/back.jpg"}, {},
                 [](const Strings& s, const std::string& out) { return ListenBack(s, out + "/listen/back.jpg"); }));
  jobs->push_back(
      StringsJob("pic-listen", cd, "strings/listen.txt", {"listen/listen.png"}, {"data/listen/listen.txt"},
                 [cd](const Strings& s, const std::string& out) { return Listen(cd, s, out + "/listen/listen.png"); }));
  for (char L : {'j', 'e'}) {
    std::string l(1, L);
    jobs->push_back(StringsJob(
        "pic-pause-" + l, cd, "strings/pause.txt", {"pause/pause" + l + ".png"}, {},
        [L, l](const Strings& s, const std::string& out) { return Pause(s, L, out + "/pause/pause" + l + ".png"); }));
    jobs->push_back(StringsJob("pic-config-" + l, cd, "strings/config.txt", {"config/config" + l + ".png"}, {},
                               [L, l](const Strings& s, const std::string& out) {
                                 return Config(s, L, out + "/config/config" + l + ".png");
                               }));
    jobs->push_back(StringsJob("pic-modesel-" + l, cd, "strings/mode.txt", {"game/modesel" + l + ".png"}, {},
                               [L, l](const Strings& s, const std::string& out) {
                                 return ModeSel(s, L, out + "/game/modesel" + l + ".png");
                               }));
    jobs->push_back(StringsJob(
        "pic-novel-" + l, cd, "story/novel.txt", {"novel/novel" + l + ".png"}, {},
        [L, l](const Strings& s, const std::string& out) { return Novel(s, L, out + "/novel/novel" + l + ".png"); }));
    jobs->push_back(StringsJob("pic-stage-names-" + l, cd, "strings/stage.txt", {"game/stagename" + l + ".png"}, {},
                               [L, l](const Strings& s, const std::string& out) {
                                 return StageNames(s, L, out + "/game/stagename" + l + ".png");
                               }));
    jobs->push_back(StringsJob("pic-ending-words-" + l, cd, "strings/ending.txt",
                               {"game/ending_qoo" + l + ".png", "game/ending_key" + l + ".png"}, {},
                               [L, l](const Strings& s, const std::string& out) {
                                 return EndingWords(s, "best", L, out + "/game/ending_qoo" + l + ".png") &&
                                        EndingWords(s, "other", L, out + "/game/ending_key" + l + ".png");
                               }));
    jobs->push_back(StringsJob("pic-howto-" + l, cd, "strings/pages.txt", {"title/howto" + l + ".jpg"}, {},
                               [L, l](const Strings& s, const std::string& out) {
                                 return Page(s, "howto", L, out + "/title/howto" + l + ".jpg");
                               }));
    jobs->push_back(StringsJob("pic-purpose-" + l, cd, "strings/pages.txt", {"title/purpose" + l + ".jpg"}, {},
                               [L, l](const Strings& s, const std::string& out) {
                                 return Page(s, "purpose", L, out + "/title/purpose" + l + ".jpg");
                               }));
  }
}

}  // namespace qmgen
