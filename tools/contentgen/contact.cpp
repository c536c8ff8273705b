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

cairo_surface_t* LoadJpegSurface(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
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
    for (int x = 0; x < w; ++x)
      out[x] = 0xff000000u | (row[x * 3] << 16) | (row[x * 3 + 1] << 8) | row[x * 3 + 2];
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
  cairo_surface_mark_dirty(s);
  return s;
}

cairo_surface_t* LoadPicture(const std::string& path) {
  if (path.size() > 4 && path.substr(path.size() - 4) == ".png") {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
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
  cairo_clip(cr);
  for (int j = 0; j * 8 < h; ++j)
    for (int i = 0; i * 8 < w; ++i) {
      cairo_rectangle(cr, x + i * 8, y + j * 8, 8, 8);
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
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, dw / w, dh / h);
  cairo_set_source_surface(cr, sheet, -sx, -sy);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_push_group(cr);
  cairo_paint(cr);
  if (brightness < 1.0) {
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_set_source_rgba(cr, 0, 0, 0, 1 - brightness);
    cairo_paint(cr);
  }
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

bool ContactSheets(const std::string& res, const std::string& outDir) {
  std::vector<std::string> files;
  for (auto& e : fs::recursive_directory_iterator(res)) {
    std::string p = e.path().string();
    if (e.is_regular_file() && (p.size() > 4) && (p.substr(p.size() - 4) == ".png" || p.substr(p.size() - 4) == ".jpg"))
      files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  const double kPageW = 1600, kPageH = 1200, kMaxCell = 520;
  int page = 0;
  size_t i = 0;
  while (i < files.size()) {
    Canvas c(static_cast<int>(kPageW), static_cast<int>(kPageH));
    cairo_t* cr = c.cr();
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
    cairo_paint(cr);
    double x = 10, y = 10, rowH = 0;
    for (; i < files.size(); ++i) {
      cairo_surface_t* s = LoadPicture(files[i]);
      if (!s) continue;
      double w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
      double k = std::min(1.0, kMaxCell / std::max(w, h));
      double dw = w * k, dh = h * k;
      if (x + dw > kPageW - 10) {
        x = 10;
        y += rowH + 30;
        rowH = 0;
      }
      if (y + dh + 20 > kPageH) {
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
      snprintf(label, sizeof label, "%s %dx%d", fs::relative(files[i], res).c_str(), static_cast<int>(w), static_cast<int>(h));
      DrawText(cr, label, x, y + dh + 1, std::max(dw, 160.0), 18, st);
      x += std::max(dw, 160.0) + 14;
      rowH = std::max(rowH, dh);
      cairo_surface_destroy(s);
    }
    char name[64];
    snprintf(name, sizeof name, "/contact-%02d.png", page++);
    if (!SavePng(c, outDir + name)) return false;
  }
  return true;
}

// A mock of one stage frame: back layer, rows of cells with the row
// brightness, a few objects with their rings, the runner and the counter.
bool BoardMock(const std::string& res, const std::string& outPath, int theme) {
  const char* backs[8] = {"backn", "backr", "backg", "backb", "backy", "backl", "backl2", "backx"};
  const char floorKey[8] = {'0', '2', '4', '6', '8', 'm', 'k', '#'};
  const char floorKey2[8] = {'1', '3', '5', '7', '9', '1', '1', '#'};
  cairo_surface_t* back = LoadPicture(res + "/game/" + backs[theme] + ".jpg");
  cairo_surface_t* panel = LoadPicture(res + "/game/panel.png");
  cairo_surface_t* enemy = LoadPicture(res + "/game/enemy.png");
  cairo_surface_t* player = LoadPicture(res + "/game/zirid.png");
  cairo_surface_t* kay = LoadPicture(res + "/game/kay.png");
  cairo_surface_t* ring = LoadPicture(res + "/game/circle.png");
  cairo_surface_t* status = LoadPicture(res + "/game/status.png");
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
  const char* rows[7] = {"oooo.oopoooBbo", "oo<o.oRrwooo^o", "ooopxx%o#ooo*o", "o_ooo.ooosoooo", "oo>vooooGgo/oo",
                         "ooooYyoooooooo", "ooo.oooopooooo"};
  auto panelDraw = [&](int p, int f, double wx, double wy, double b) {
    DrawCell(cr, panel, 192 * (p / 10) + 64 * f, 96 * (p % 10), 64, 96, 320 + wx - 320, 60 + wy, 64, 96, b);
  };
  for (int y = 0; y < 7; ++y) {
    double b = (128 + static_cast<int>(21.166666 * y)) / 255.0;
    for (int x = 0; x < 12; ++x) {
      char ch = rows[y][x];
      if (ch == '.') continue;
      if (ch == '%') {
        panelDraw(0, 1, 64 * x - 32, 48 * y - 48, b);
        continue;
      }
      char key = ch == 'o' ? floorKey[theme] : ch == 'p' ? floorKey2[theme] : ch;
      int p = index[static_cast<int>(key)];
      if (p == 0) continue;
      panelDraw(p, x % 3, 64 * x - 32, 48 * y - 48, b);
    }
  }
  auto enemyAt = [&](char letter, int frame, double fx, double fy, bool ringToo) {
    int row = eindex[static_cast<int>(letter)];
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
  DrawCell(cr, player, 576, 0, 96, 128, 64 * 4 - 48, 60 + 48 * 3 - 104, 96, 128);
  DrawCell(cr, player, 0, 128, 96, 128, 64 * 4 - 48, 60 + 48 * 3 - 104, 96, 128);
  DrawCell(cr, kay, 96 * 0, 0, 96, 128, 64 * 8 - 48, 60 + 48 * 4 - 104, 96, 128, 1.0, 0.8);
  for (int k = 0; k < 3; ++k) {
    int d = "042"[k] - '0';
    DrawCell(cr, status, 50 * (d % 5), 50 * (d / 5), 50, 50, 420 + 35 * k, 425, 50, 50);
  }
  DrawCell(cr, status, 0, 100, 93, 56, 525, 417, 93, 56);
  for (cairo_surface_t* s : {back, panel, enemy, player, ring, status, kay}) cairo_surface_destroy(s);
  return SavePng(c, outPath);
}

}  // namespace

int ContactMain(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: qmgen contact RES_DIR OUT_DIR\n");
    return 2;
  }
  std::string res = argv[1], out = argv[2];
  std::error_code ec;
  fs::create_directories(out, ec);
  bool ok = ContactSheets(res, out);
  for (int t = 0; t < 8; ++t) ok = BoardMock(res, out + "/board-" + std::to_string(t) + ".png", t) && ok;
  return ok ? 0 : 1;
}

}  // namespace qmgen
