// qmtool icon: paints the game's window icon at a given size into an RGBA
// PNG, so that the installed desktop icons are the picture the window shows.
#include "qmtool/icon.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/runtime/icons.h"
#include "qmtool/tool_files.h"

namespace {

[[noreturn]] void SilentPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The PNG into the stream `out`; false when libpng gave up.
bool PutRgbaPng(FILE* out, const std::vector<uint32_t>& argb, int size) {
  // libpng's own report would be a second line: the caller says what failed.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentPngError, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint32_t p = argb[static_cast<size_t>(y) * size + x];
      row[x * 4 + 0] = static_cast<png_byte>(p >> 16);
      row[x * 4 + 1] = static_cast<png_byte>(p >> 8);
      row[x * 4 + 2] = static_cast<png_byte>(p);
      row[x * 4 + 3] = static_cast<png_byte>(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int IconMain(int argc, char** argv) {
  const char usage[] = "usage: qmtool icon SIZE OUT.png   (SIZE 1..1024 pixels)\n";
  if (AsksForHelp(argc, argv)) return PrintUsage(usage, true);
  if (argc != 3) return PrintUsage(usage);
  char* end = nullptr;
  long size = strtol(argv[1], &end, 10);
  std::vector<uint32_t> pixels =
      (*end == '\0') ? media::PaintGameIcon(static_cast<int>(size)) : std::vector<uint32_t>();
  if (pixels.empty()) {
    fprintf(stderr, "qmtool icon: bad size '%s'\n", argv[1]);
    return 2;
  }
  std::string why;
  if (!WriteWholeFile(
          argv[2], [&](FILE* out) { return PutRgbaPng(out, pixels, static_cast<int>(size)); }, &why)) {
    fprintf(stderr, "qmtool icon: cannot write %s (%s)\n", argv[2], why.c_str());
    return 1;
  }
  return 0;
}
