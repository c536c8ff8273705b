/*
 * Builds complete image files in memory from 0xAARRGGBB pixel vectors, which are read row-major as
 * px[y × w + x] and must hold at least w × h entries. The BMP, TGA, raw BGRA and DDS writers lay
 * out their headers and pixels by hand using shared little-endian helpers. PNG and JPEG encoding
 * is handed to libpng and libjpeg, with output collected into a byte vector. Each writer is
 * independent and returns the whole file.
 */
#include "image/image_files.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace imgtest {
namespace {

// Little-endian, low byte first: Put32(b, 0x12345678) appends 78 56 34 12.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Writes the lowest `bytes` bytes of p, low byte first, so 0xAARRGGBB comes out as B, G, R and
// then A. A 24-bit pixel (3 bytes) drops the alpha.
void PutPixel(Bytes& b, uint32_t p, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(p >> (8 * i)));
}

}  // namespace

Bytes Bmp(int w, int h, int bits, const Pixels& px, bool topDown) {
  // Rows are padded to a multiple of 4 bytes. For example, w = 3 at 24 bits is 72 bits = 9 bytes,
  // and (72 + 31) / 32 × 4 gives 12.
  const int stride = (w * bits + 31) / 32 * 4;
  Bytes b = {'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header; pixel data starts right after
  // them.
  Put32(b, uint32_t(54 + stride * h));
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, uint32_t(w));
  // A negative height marks rows stored top-down.
  Put32(b, uint32_t(topDown ? -h : h));
  Put16(b, 1);
  Put16(b, uint32_t(bits));
  // Compression 0 means uncompressed.
  Put32(b, 0);
  Put32(b, uint32_t(stride * h));
  // Resolution and palette counts, all left at zero.
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  for (int row = 0; row < h; ++row) {
    // Rows go bottom-up unless topDown is set.
    int y = topDown ? row : h - 1 - row;
    size_t start = b.size();
    for (int x = 0; x < w; ++x) PutPixel(b, px[size_t(y * w + x)], bits / 8);
    // Pads the row out to the stride with zero bytes.
    b.resize(start + size_t(stride), 0);
  }
  return b;
}

Bytes Tga(int w, int h, int bits, const Pixels& px, bool rle, bool topDown) {
  // An 18-byte header: image type 10 is run-length-coded true colour, 2 is uncompressed.
  Bytes b = {0, 0, uint8_t(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, uint32_t(w));
  Put16(b, uint32_t(h));
  b.push_back(uint8_t(bits));
  // The descriptor records 8 alpha bits for 32-bit pixels, and 0x20 marks a top-left origin.
  b.push_back(uint8_t((bits == 32 ? 8 : 0) | (topDown ? 0x20 : 0)));
  const int bpp = bits / 8;
  // Pixels are put into file order first, so that run-length packets can cross row boundaries.
  Pixels ordered;
  for (int row = 0; row < h; ++row) {
    int y = topDown ? row : h - 1 - row;
    for (int x = 0; x < w; ++x) ordered.push_back(px[size_t(y * w + x)]);
  }
  if (!rle) {
    for (uint32_t p : ordered) PutPixel(b, p, bpp);
  } else {
    // Runs of equal pixels as repeat packets, everything else as literal packets.
    size_t i = 0;
    while (i < ordered.size()) {
      size_t run = 1;
      while (i + run < ordered.size() && run < 128 && ordered[i + run] == ordered[i]) ++run;
      if (run > 1) {
        b.push_back(uint8_t(0x80 | (run - 1)));
        PutPixel(b, ordered[i], bpp);
      } else {
        size_t lit = 1;
        // A literal packet grows until the next two pixels are equal, so it stops before a pair
        // that can start a run. For A B C C this gives literal header 0x01 with A and B, then
        // repeat header 0x81 with C.
        while (i + lit < ordered.size() && lit < 128 &&
               (i + lit + 1 >= ordered.size() || ordered[i + lit] != ordered[i + lit + 1]))
          ++lit;
        b.push_back(uint8_t(lit - 1));
        for (size_t k = 0; k < lit; ++k) PutPixel(b, ordered[i + k], bpp);
        // Sets run to the literal length so that i steps past the literal pixels.
        run = lit;
      }
      i += run;
    }
  }
  // The footer starts with zero extension and developer-area offsets, followed by the signature.
  Put32(b, 0);
  Put32(b, 0);
  const char sig[] = "TRUEVISION-XFILE.";
  b.insert(b.end(), sig, sig + sizeof sig);  // with its terminating zero
  return b;
}

Bytes RawBgra(int w, int h, int channelBytes, const Pixels& px) {
  Bytes b = {'B', 'G', 'R', 'A'};
  // The format word depends on channelBytes.
  Put32(b, channelBytes == 2 ? 0x10101010u : 0x08080808u);
  Put32(b, uint32_t(w));
  Put32(b, uint32_t(h));
  for (uint32_t p : px)
    for (int c = 0; c < 4; ++c) {
      // Bytes are taken from the low end, so each pixel is stored as B, G, R, A.
      uint8_t v = uint8_t(p >> (8 * c));
      if (channelBytes == 2) b.push_back(uint8_t(0x5A));  // low byte, dropped by the reader
      b.push_back(v);
    }
  return b;
}

Bytes Dds(int w, int h, const Pixels& px) {
  Bytes b = {'D', 'D', 'S', ' '};
  Put32(b, 124);
  Put32(b, 0x100F);  // caps, height, width, pitch, pixel format
  Put32(b, uint32_t(h));
  Put32(b, uint32_t(w));
  // The pitch field holds w × 4 bytes, one 32-bit word per pixel.
  Put32(b, uint32_t(w * 4));
  Put32(b, 0);
  // Depth 0, then a mipmap count of 1, followed by eleven reserved words.
  Put32(b, 1);
  for (int i = 0; i < 11; ++i) Put32(b, 0);
  Put32(b, 32);    // pixel format size
  Put32(b, 0x41);  // RGB with alpha
  Put32(b, 0);
  Put32(b, 32);
  // The channel masks match the 0xAARRGGBB layout, so each pixel word can be written unchanged
  // with Put32.
  Put32(b, 0x00FF0000u);
  Put32(b, 0x0000FF00u);
  Put32(b, 0x000000FFu);
  Put32(b, 0xFF000000u);
  // 0x1000 is the texture caps flag; the words that follow are the remaining caps fields and a
  // reserved word.
  Put32(b, 0x1000);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  for (uint32_t p : px) Put32(b, p);
  return b;
}

namespace {
// Appends libpng's output to the Bytes object registered as the I/O pointer. Flushing has nothing
// to do for memory output.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}
}  // namespace

Bytes Png(int w, int h, const Pixels& px, bool alpha, uint32_t transparent) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp to this point, where they become an exception.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write");
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, uint32_t(w), uint32_t(h), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The default 0xFFFFFFFF cannot be a 0x00RRGGBB colour, so it means "no tRNS chunk". A key is
  // written only for RGB images.
  if (!alpha && transparent != 0xFFFFFFFFu) {
    png_color_16 key{};
    key.red = png_uint_16((transparent >> 16) & 255);
    key.green = png_uint_16((transparent >> 8) & 255);
    key.blue = png_uint_16(transparent & 255);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  std::vector<uint8_t> row;
  for (int y = 0; y < h; ++y) {
    row.clear();
    for (int x = 0; x < w; ++x) {
      uint32_t p = px[size_t(y * w + x)];
      // Each row is written as R, G, B, plus A when alpha is on.
      row.push_back(uint8_t(p >> 16));
      row.push_back(uint8_t(p >> 8));
      row.push_back(uint8_t(p));
      if (alpha) row.push_back(uint8_t(p >> 24));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Writes RGB only, so any alpha in the pixels is dropped.
Bytes Jpeg(int w, int h, const Pixels& px, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows mem; size holds the final length once compression finishes.
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it must be set before jpeg_set_defaults.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < w; ++x) {
      // next_scanline serves as the index of the row being written.
      uint32_t p = px[size_t(cinfo.next_scanline) * size_t(w) + size_t(x)];
      row[size_t(x) * 3] = uint8_t(p >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(p);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(mem, mem + size);
  free(mem);
  return out;
}

Bytes GreyJpeg(int w, int h, const Pixels& px, const JpegCoding& coding) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  cinfo.arith_code = coding.arithmetic ? TRUE : FALSE;
  std::vector<jpeg_scan_info> scans;
  // For each of the 64 coefficients there is a first scan at point transform Al = r, followed by r
  // refinement scans that each lower Al by one. For example, r = 2 gives (Ah 0, Al 2), (2, 1), (1,
  // 0): 3 scans per coefficient, 192 in total.
  if (coding.refinements >= 0) {
    const int r = coding.refinements;
    for (int k = 0; k < 64; ++k) {
      jpeg_scan_info first{};
      first.comps_in_scan = 1;
      first.Ss = first.Se = k;
      first.Al = r;
      scans.push_back(first);
      for (int a = r; a > 0; --a) {
        jpeg_scan_info refine = first;
        refine.Ah = a;
        refine.Al = a - 1;
        scans.push_back(refine);
      }
    }
    // The scans vector stays alive until compression finishes within this function, which libjpeg
    // requires because it keeps this pointer.
    cinfo.scan_info = scans.data();
    cinfo.num_scans = int(scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w));
  while (cinfo.next_scanline < cinfo.image_height) {
    // The grey level is the pixel's green byte.
    for (int x = 0; x < w; ++x) row[size_t(x)] = uint8_t(px[size_t(cinfo.next_scanline) * size_t(w) + size_t(x)] >> 8);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(mem, mem + size);
  free(mem);
  return out;
}

}  // namespace imgtest
