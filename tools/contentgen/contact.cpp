// The "contact" subcommand, a maintainer's tool: lays every picture of a
// built tree out on contact sheets (transparency shown as a checkerboard)
// and composes a mock board per theme from the sheets, as the game draws it,
// so the art can be judged as a player sees it. Nothing of it ships.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "canvas.h"
#include "files.h"
#include "subcommands.h"

namespace fs = std::filesystem;

namespace qmgen {
namespace {

// Decodes a JPEG into an RGB24 surface owned by the caller. It returns null only when the file
// cannot be opened.
cairo_surface_t* LoadJpegSurface(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // Asking libjpeg for RGB output means greyscale files also arrive as three bytes per pixel.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW rp = row.data();
    jpeg_read_scanlines(&cinfo, &rp, 1);
    uint32_t* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    // RGB24 ignores the top byte. It is set to 0xff anyway, and each decoded row is repacked into
    // cairo's native 32-bit pixels.
    for (int x = 0; x < w; ++x) out[x] = 0xff000000u | (row[x * 3] << 16) | (row[x * 3 + 1] << 8) | row[x * 3 + 2];
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
  // The pixels were written directly into the surface's memory, so cairo must be told they changed
  // before it reads them.
  cairo_surface_mark_dirty(s);
  return s;
}

cairo_surface_t* LoadPicture(const std::string& path) {
  // The file type is chosen by the ".png" suffix alone. Every other name is decoded as JPEG.
  if (path.size() > 4 && path.substr(path.size() - 4) == ".png") {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // cairo returns an error surface rather than null for an unreadable PNG, so its status is
    // checked and it is released.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    return s;
  }
  return LoadJpegSurface(path);
}

void Checker(cairo_t* cr, double x, double y, double w, double h) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  // The clip cuts the last row and column of 8 px squares at the cell's edge. A width of 20 gives
  // squares at 0, 8 and 16, the last one cut to 4 px.
  cairo_clip(cr);
  for (int j = 0; j * 8 < h; ++j)
    for (int i = 0; i * 8 < w; ++i) {
      cairo_rectangle(cr, x + i * 8, y + j * 8, 8, 8);
      // Neighbouring squares alternate between two greys, each tinted slightly blue.
      double v = ((i + j) % 2) ? 0.32 : 0.26;
      cairo_set_source_rgb(cr, v, v, v + 0.04);
      cairo_fill(cr);
    }
  cairo_restore(cr);
}

// Draws the cell (sx, sy, w, h) of a sheet at (dx, dy) scaled to dw x dh,
// multiplied by a brightness like the game's SetDrawBrightness.
void DrawCell(cairo_t* cr, cairo_surface_t* sheet, double sx, double sy, double w, double h, double dx, double dy,
              double dw, double dh, double brightness = 1.0, double alpha = 1.0) {
  cairo_save(cr);
  // The clip confines drawing to the destination rectangle, so the neighbouring cells of the sheet
  // that the source pattern covers are cut off.
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dx, dy);
  // After this scale one source pixel spans dw / w destination pixels. Offsetting the source by
  // (-sx, -sy) puts the cell's corner at the origin.
  cairo_scale(cr, dw / w, dh / h);
  cairo_set_source_surface(cr, sheet, -sx, -sy);
  // Nearest filtering keeps scaled pixels hard-edged instead of blurred.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_push_group(cr);
  cairo_paint(cr);
  if (brightness < 1.0) {
    // ATOP paints black only where the cell already has coverage, so transparent pixels stay
    // transparent. Brightness 0.6 lays black at 0.4 over the cell and leaves 60 % of its colour.
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_set_source_rgba(cr, 0, 0, 0, 1 - brightness);
    cairo_paint(cr);
  }
  cairo_pop_group_to_source(cr);
  // The darkened group is composited once at the given alpha, so the darkening and the cell fade
  // together.
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

bool ContactSheets(const std::string& res, const std::string& outDir) {
  std::vector<std::string> files;
  // Every .png and .jpg under the tree is collected, and the list is sorted so pages come out in
  // the same order on every run.
  for (auto& e : fs::recursive_directory_iterator(res)) {
    std::string p = e.path().string();
    if (e.is_regular_file() && (p.size() > 4) && (p.substr(p.size() - 4) == ".png" || p.substr(p.size() - 4) == ".jpg"))
      files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  const double PageW = 1600, PageH = 1200, MaxCell = 520;
  int page = 0;
  size_t i = 0;
  while (i < files.size()) {
    Canvas c(static_cast<int>(PageW), static_cast<int>(PageH));
    cairo_t* cr = c.cr();
    // A dark grey page background replaces the canvas's transparency, so the checkerboard alone
    // marks transparent pixels.
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
    cairo_paint(cr);
    double x = 10, y = 10, rowH = 0;
    for (; i < files.size(); ++i) {
      cairo_surface_t* s = LoadPicture(files[i]);
      if (!s) continue;
      double w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
      // Pictures are scaled down to fit 520 px but never enlarged: 1040 x 600 gives k = 0.5 and a
      // 520 x 300 cell.
      double k = std::min(1.0, MaxCell / std::max(w, h));
      double dw = w * k, dh = h * k;
      // Wrapping is tested on the picture's width only. The next row starts below the tallest
      // picture plus 30 px for labels.
      if (x + dw > PageW - 10) {
        x = 10;
        y += rowH + 30;
        rowH = 0;
      }
      // On a page break the picture is released without advancing i, so it opens the next page.
      // Pictures that fail to load are skipped.
      if (y + dh + 20 > PageH) {
        cairo_surface_destroy(s);
        break;
      }
      Checker(cr, x, y, dw, dh);
      DrawCell(cr, s, 0, 0, w, h, x, y, dw, dh);
      TextStyle st;
      st.size = 12;
      st.weight = 400;
      st.outlineWidth = 0;
      st.shadow = false;
      st.align = Align::Left;
      char label[256];
      snprintf(label, sizeof label, "%s %dx%d", fs::relative(files[i], res).c_str(), static_cast<int>(w),
               static_cast<int>(h));
      // The label box is at least 160 px wide, and x advances by the same width plus a 14 px gap,
      // so short labels of narrow pictures do not collide.
      DrawText(cr, label, x, y + dh + 1, std::max(dw, 160.0), 18, st);
      x += std::max(dw, 160.0) + 14;
      rowH = std::max(rowH, dh);
      cairo_surface_destroy(s);
    }
    char name[64];
    // Pages are numbered from 00. A failed save stops the run and returns false.
    snprintf(name, sizeof name, "/contact-%02d.png", page++);
    if (!SavePng(c, outDir + name)) return false;
  }
  return true;
}

// A mock of one stage frame: back layer, rows of cells with the row
// brightness, a few objects with their rings, the runner and the counter.
bool BoardMock(const std::string& res, const std::string& outPath, int theme) {
  const char* backs[8] = {"backn", "backr", "backg", "backb", "backy", "backl", "backl2", "backx"};
  // Plain floor cells 'o' and 'p' map to the per-theme keys in these arrays. Every other character
  // in the rows is used as its own key.
  const char floorKey[8] = {'0', '2', '4', '6', '8', 'm', 'k', '#'};
  const char floorKey2[8] = {'1', '3', '5', '7', '9', '1', '1', '#'};
  cairo_surface_t* back = LoadPicture(res + "/game/" + backs[theme] + ".jpg");
  cairo_surface_t* panel = LoadPicture(res + "/game/panel.png");
  cairo_surface_t* enemy = LoadPicture(res + "/game/enemy.png");
  cairo_surface_t* player = LoadPicture(res + "/game/zirid.png");
  cairo_surface_t* kay = LoadPicture(res + "/game/kay.png");
  cairo_surface_t* ring = LoadPicture(res + "/game/circle.png");
  cairo_surface_t* status = LoadPicture(res + "/game/status.png");
  // A board needs all seven pictures; if any is missing no board is drawn.
  if (!back || !panel || !enemy || !player || !ring || !status || !kay) return false;
  std::string tbl;
  ReadFile(res + "/game/tblpanel.txt", &tbl);
  std::istringstream in(tbl);
  int n = 0;
  in >> n;
  int index[128] = {0};
  for (int k = 0; k < n; ++k) {
    std::string key;
    int v;
    in >> key >> v;
    if (key.size() == 1 && static_cast<unsigned char>(key[0]) < 128) index[static_cast<int>(key[0])] = v;
  }
  std::string etbl;
  ReadFile(res + "/game/tblenemy.txt", &etbl);
  std::istringstream ein(etbl);
  int en = 0;
  ein >> en;
  int eindex[128] = {0};
  for (int k = 0; k < en; ++k) {
    std::string key;
    int v;
    ein >> key >> v;
    if (key.size() == 1 && static_cast<unsigned char>(key[0]) < 128) eindex[static_cast<int>(key[0])] = v;
  }
  Canvas c(640, 480);
  cairo_t* cr = c.cr();
  DrawCell(cr, back, 0, 0, 640, 480, 0, 0, 640, 480);
  const char* rows[7] = {"oooo.oopoooBbo", "oo<o.oRrwooo^o", "ooopxx%o#ooo*o", "o_ooo.ooosoooo",
                         "oo>vooooGgo/oo", "ooooYyoooooooo", "ooo.EJUANpoooo"};
  auto panelDraw = [&](int p, int f, double wx, double wy, double b) {
    // A panel number p selects sheet column block p / 10, 192 px wide for three 64 px frames, and
    // row p % 10. p = 23 with frame 1 reads from (448, 288). The 320 terms cancel, so the panel's
    // x is wx.
    DrawCell(cr, panel, 192 * (p / 10) + 64 * f, 96 * (p % 10), 64, 96, 320 + wx - 320, 60 + wy, 64, 96, b);
  };
  for (int y = 0; y < 7; ++y) {
    // Lower rows are brighter: row 0 uses 128 / 255, and row 6 uses (128 + 126) / 255.
    double b = (128 + static_cast<int>(21.166666 * y)) / 255.0;
    for (int x = 0; x < 12; ++x) {
      char ch = rows[y][x];
      if (ch == '.') continue;
      // '%' draws panel 0 frame 1 directly, without the table lookup.
      if (ch == '%') {
        panelDraw(0, 1, 64 * x - 32, 48 * y - 48, b);
        continue;
      }
      char key = ch == 'o' ? floorKey[theme] : ch == 'p' ? floorKey2[theme] : ch;
      int p = index[static_cast<int>(key)];
      // An index of 0 means the key had no entry, so the cell is left empty.
      if (p == 0) continue;
      // x % 3 cycles the three frames across a row so neighbouring cells differ.
      panelDraw(p, x % 3, 64 * x - 32, 48 * y - 48, b);
    }
  }
  auto enemyAt = [&](char letter, int frame, double fx, double fy, bool ringToo) {
    int row = eindex[static_cast<int>(letter)];
    // The 96 px tall sprite is raised so it stands on its cell. The 96 x 96 ring, from one of
    // three frames along the sheet's top row, is placed 16 px further left to centre it on the 64
    // px cell.
    DrawCell(cr, enemy, 64 * frame, 96 * row, 64, 96, 64 * fx - 32, 60 + 48 * fy - 72, 64, 96);
    if (ringToo) DrawCell(cr, ring, 96 * (frame % 3), 0, 96, 96, 64 * fx - 48, 60 + 48 * fy - 60, 96, 96);
  };
  enemyAt('s', 0, 6, 1, true);
  enemyAt('h', 1, 9, 3, false);
  enemyAt('c', 2, 7, 5, true);
  enemyAt('$', 1, 3, 4, false);
  enemyAt('f', 0, 10, 2, true);
  enemyAt('w', 1, 2, 6, true);
  enemyAt('b', 0, 10, 6, true);
  // Two 128 px tall cells of the runner's sheet are drawn over each other at the same spot.
  DrawCell(cr, player, 576, 0, 96, 128, 64 * 4 - 48, 60 + 48 * 3 - 104, 96, 128);
  DrawCell(cr, player, 0, 128, 96, 128, 64 * 4 - 48, 60 + 48 * 3 - 104, 96, 128);
  DrawCell(cr, kay, 96 * 0, 0, 96, 128, 64 * 8 - 48, 60 + 48 * 4 - 104, 96, 128, 1.0, 0.8);
  for (int k = 0; k < 3; ++k) {
    // Each character of "042" becomes a digit d, read from a five-column grid of 50 px cells: 4
    // reads (200, 0) and 2 reads (100, 0).
    int d = "042"[k] - '0';
    DrawCell(cr, status, 50 * (d % 5), 50 * (d / 5), 50, 50, 420 + 35 * k, 425, 50, 50);
  }
  DrawCell(cr, status, 0, 100, 93, 56, 525, 417, 93, 56);
  for (cairo_surface_t* s : {back, panel, enemy, player, ring, status, kay}) cairo_surface_destroy(s);
  return SavePng(c, outPath);
}

// Takes two corners rather than a size and fills between them with translucent black.
void Box(cairo_t* cr, double x1, double y1, double x2, double y2, double alpha) {
  cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
  cairo_set_source_rgba(cr, 0, 0, 0, alpha);
  cairo_fill(cr);
}

// Front-end screens composed as their scenes draw them (positions from the
// scenes), in one language.
bool ScreenMocks(const std::string& res, const std::string& out, char L) {
  std::string l(1, L);
  // Any language other than 'j' uses index 1, which picks the other column or row of the bilingual
  // sheets.
  int li = L == 'j' ? 0 : 1;
  cairo_surface_t* sys = LoadPicture(res + "/system/back.jpg");
  cairo_surface_t* title = LoadPicture(res + "/title/title.jpg");
  cairo_surface_t* menu = LoadPicture(res + "/title/menu.png");
  cairo_surface_t* pause = LoadPicture(res + "/pause/pause" + l + ".png");
  cairo_surface_t* lang = LoadPicture(res + "/lang/lang.png");
  cairo_surface_t* cfgBack = LoadPicture(res + "/config/back.jpg");
  cairo_surface_t* cfg = LoadPicture(res + "/config/config" + l + ".png");
  cairo_surface_t* score = LoadPicture(res + "/score/score.png");
  cairo_surface_t* modesel = LoadPicture(res + "/game/modesel" + l + ".png");
  cairo_surface_t* mode = LoadPicture(res + "/game/mode.png");
  cairo_surface_t* lisBack = LoadPicture(res + "/listen/back.jpg");
  cairo_surface_t* lis = LoadPicture(res + "/listen/listen.png");
  cairo_surface_t* nvBack = LoadPicture(res + "/novel/nvdusk.jpg");
  cairo_surface_t* nv = LoadPicture(res + "/novel/novel" + l + ".png");
  cairo_surface_t* fps = LoadPicture(res + "/fps/fps.png");
  cairo_surface_t* replay = LoadPicture(res + "/replay/replay.png");
  cairo_surface_t* all[] = {sys,     title, menu,    pause, lang,   cfgBack, cfg, score,
                            modesel, mode,  lisBack, lis,   nvBack, nv,      fps, replay};
  // One missing picture stops the whole composition.
  for (cairo_surface_t* s : all)
    if (!s) return false;
  // The canvas holds eight 640 x 480 frames in two columns and four rows.
  Canvas c(1280, 1920);
  cairo_t* cr = c.cr();
  auto at = [&](int k) {
    // The matrix is reset before translating to frame k, e.g. k = 5 goes to (640, 960). Each frame
    // ends with cairo_reset_clip because clips intersect, and the next frame's clip would
    // otherwise leave nothing drawable.
    cairo_identity_matrix(cr);
    cairo_translate(cr, 640.0 * (k % 2), 480.0 * (k / 2));
    cairo_rectangle(cr, 0, 0, 640, 480);
    cairo_clip(cr);
  };
  // Title menu.
  at(0);
  DrawCell(cr, title, 0, 0, 640, 480, 0, 0, 640, 480);
  Box(cr, 175, 128, 465, 352, 150 / 255.0);
  DrawCell(cr, menu, 220 * li, 80, 220, 220, 245, 130, 220, 220);
  // The cursor is placed on the second menu item (43 * 1 + 142).
  DrawCell(cr, menu, 0, 480, 22, 25, 215, 43 * 1 + 142, 22, 25);
  DrawCell(cr, menu, 0, 40 * li, 480, 40, 80, 400, 480, 40);
  DrawCell(cr, fps, 0, 32, 45, 28, 520, 6, 45, 28, 1.0, 200 / 255.0);
  for (int k = 0; k < 3; ++k)
    DrawCell(cr, fps, 20 * (k == 0 ? 0 : 9), 0, 20, 28, 563 + 15 * k, 6, 20, 28, 1.0, 200 / 255.0);
  DrawCell(cr, fps, 60, 32, 23, 28, 608, 7, 23, 28, 1.0, 200 / 255.0);
  cairo_reset_clip(cr);
  // Pause menu.
  at(1);
  DrawCell(cr, sys, 0, 0, 640, 480, 0, 0, 640, 480);
  DrawCell(cr, pause, 0, 0, 389, 57, 125.5, 90, 389, 57);
  DrawCell(cr, pause, 0, 60, 230, 160, 278, 245, 230, 160);
  // The cursor sits beside the third item, at y = 58 * 2 + 249.
  DrawCell(cr, pause, 0, 240, 30, 33, 232, 58 * 2 + 249, 30, 33);
  cairo_reset_clip(cr);
  // Language select.
  at(2);
  DrawCell(cr, sys, 0, 0, 640, 480, 0, 0, 640, 480);
  DrawCell(cr, lang, 0, 0, 324, 72, 158, 90, 324, 72);
  DrawCell(cr, lang, 0, 80, 264, 79, 208, 302, 264, 79);
  // The cursor row follows the language, 44 px apart.
  DrawCell(cr, lang, 0, 160, 22, 25, 157, 44 * li + 304, 22, 25);
  cairo_reset_clip(cr);
  // Settings, Ok question.
  at(3);
  DrawCell(cr, cfgBack, 0, 0, 640, 480, 0, 0, 640, 480);
  DrawCell(cr, cfg, 0, 0, 232, 45, 204, 40, 232, 45);
  // The second settings row comes from sheet row 2 for 'j' and row 1 otherwise. Rows are 25 px
  // apart starting at 50.
  const int rows[3] = {0, L == 'j' ? 2 : 1, 3};
  const int ys[3] = {128, 156, 214};
  for (int k = 0; k < 3; ++k) DrawCell(cr, cfg, 0, 50 + 25 * rows[k], 491, 23, 74.5, ys[k], 491, 23);
  cairo_reset_clip(cr);
  // Score browser.
  at(4);
  DrawCell(cr, sys, 0, 0, 640, 480, 0, 0, 640, 480);
  DrawCell(cr, score, 0, 40 * li, 375, 40, 132.5, 50, 375, 40);
  DrawCell(cr, score, 0, li ? 170 : 140, 498, 26, 71, 400, 498, 26);
  // The cursor marks the first of the five ranking rows, which are 35 px apart.
  DrawCell(cr, score, 275, 80, 17, 25, 160, 35 * 0 + 140, 17, 25);
  for (int k = 0; k < 5; ++k) {
    DrawCell(cr, score, 55 * k, 80, 55, 25, 180, 35 * k + 140, 55, 25);
    const char* text = k == 0 ? "       42" : k == 1 ? "       17" : "        0";
    for (int j = 0; j < 9; ++j)
      if (text[j] != ' ') DrawCell(cr, score, 20 * (text[j] - '0'), 110, 17, 23, 280 + 20 * j, 35 * k + 140, 17, 23);
  }
  DrawCell(cr, score, 0, li ? 270 : 200, 379, 63, 130.5, 350, 379, 63);
  // The result screen's key hint, where the game draws it below the label.
  DrawCell(cr, score, 0, li ? 370 : 340, 498, 26, 71, 430, 498, 26, 1.0, 0.6);
  cairo_reset_clip(cr);
  // Mode select menu and its announcement.
  at(5);
  DrawCell(cr, sys, 0, 0, 640, 480, 0, 0, 640, 480);
  {
    // Headings differ in size by language and are centred on x 320 with integer halving: 255 / 2 =
    // 127 puts the 'j' heading at 193.
    int hw = L == 'j' ? 255 : 322, hh = L == 'j' ? 21 : 18;
    DrawCell(cr, modesel, 0, 0, hw, hh, 320 - hw / 2, 120, hw, hh);
    // The route's name under the heading (the red route's cell).
    int rw = L == 'j' ? 145 : 205, rh = L == 'j' ? 28 : 24;
    DrawCell(cr, modesel, 0, 160, rw, rh, 320 - rw / 2, 150, rw, rh);
  }
  // Only the third row is taken from the sheet's second 180 px column. The cursor beside it marks
  // row 1.
  for (int m = 0; m < 4; ++m) DrawCell(cr, mode, 180 * (m == 2 ? 1 : 0), 36 * m, 180, 36, 250, 210 + 40 * m, 180, 36);
  DrawCell(cr, mode, 0, 144, 31, 28, 204, 214 + 40 * 1, 31, 28);
  cairo_reset_clip(cr);
  // Music room.
  at(6);
  DrawCell(cr, lisBack, 0, 0, 640, 480, 0, 0, 640, 480);
  // The number of entries is the sheet height in 30 px rows.
  int n = cairo_image_surface_get_height(lis) / 30;
  for (int j = -2; j <= 2; ++j) {
    // Five entries around entry 3 are shown, wrapping modulo n. Adding n before the second modulo
    // keeps the index non-negative for small n.
    int k = ((3 + j) % n + n) % n;
    // Opacity falls with distance from the centre entry: full, then 170 / 255, then 85 / 255.
    double alpha = j == 0 ? 1.0 : std::abs(j) == 1 ? 170 / 255.0 : 85 / 255.0;
    DrawCell(cr, lis, 0, 30 * k, 256, 28, 192, 168 + 30 * (j + 2), 256, 28, 1.0, alpha);
  }
  cairo_reset_clip(cr);
  // Novel scene with its text box, and the replay label over it.
  at(7);
  DrawCell(cr, nvBack, 0, 0, 640, 480, 0, 0, 640, 480);
  Box(cr, 40, 400, 600, 460, 200 / 255.0);
  DrawCell(cr, nv, 0, 30 * 2, 512, 30, 60, 415, 512, 30);
  DrawCell(cr, nv, 512, 0, 24, 30, 574, 420, 24, 30);
  DrawCell(cr, replay, 0, 200 * li, 505, 173, 67.5, 153.5, 505, 173, 1.0, 0.5);
  cairo_reset_clip(cr);
  for (cairo_surface_t* s : all) cairo_surface_destroy(s);
  return SavePng(c, out);
}

}  // namespace

int ContactMain(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: qmgen contact RES_DIR OUT_DIR\n");
    return 2;
  }
  std::string res = argv[1], out = argv[2];
  std::error_code ec;
  // Directory errors are kept in ec rather than thrown. A directory that cannot be made shows up
  // later as failed saves.
  fs::create_directories(out, ec);
  bool ok = ContactSheets(res, out);
  // Each call stands left of &&, so every board and screen mock is attempted even after an earlier
  // failure. The exit code is 1 if any step failed.
  for (int t = 0; t < 8; ++t) ok = BoardMock(res, out + "/board-" + std::to_string(t) + ".png", t) && ok;
  ok = ScreenMocks(res, out + "/screens-j.png", 'j') && ok;
  ok = ScreenMocks(res, out + "/screens-e.png", 'e') && ok;
  return ok ? 0 : 1;
}

}  // namespace qmgen
