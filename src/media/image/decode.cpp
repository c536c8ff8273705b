// Picture decoders: BMP, JPEG (libjpeg), PNG (libpng), raw BGRA, TGA and DDS,
// offered the bytes in that order and chosen by content only.
//
// Every input is untrusted: each reader checks the stated sizes against the
// bytes present before it allocates or reads, refuses sides above
// MaxImageSide, and the library decoders report their errors through
// setjmp/longjmp handlers of ours so that a corrupt file is a refusal, never an
// abort. A JPEG whose decoder warns of anything (data missing or corrupt) is
// refused as well, rather than shown with its missing part filled in.
//
// Pixel buffers are allocated without being written (PixelBuffer), and each
// decoder checks what the bytes can hold before it allocates, so a refused
// picture costs memory in proportion to its file, not to the size it claims.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>

#include "media/image/image_internal.h"

namespace media {
namespace {

uint64_t pixelLimit = 0;

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool SizeAllowed(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0 || w > MaxImageSide || h > MaxImageSide) return false;
  return pixelLimit == 0 || uint64_t(w) * uint64_t(h) <= pixelLimit;
}

// False when there is no memory for the picture.
bool Allocate(DecodedImage* out, int w, int h, bool alpha) {
  out->width = w;
  out->height = h;
  out->hasAlpha = alpha;
  try {
    out->pixels.resize(size_t(w) * size_t(h));  // every decoder writes every pixel
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }

// ---- BMP: uncompressed 24 and 32 bits, bottom-up or top-down ----
bool DecodeBmp(const uint8_t* d, size_t size, DecodedImage* out) {
  if (size < 54 || d[0] != 'B' || d[1] != 'M') return false;
  uint32_t offBits = Le32(d + 10);
  uint32_t headerSize = Le32(d + 14);
  if (headerSize < 40 || uint64_t(14) + headerSize > size) return false;
  int64_t w = int32_t(Le32(d + 18));
  int64_t h = int32_t(Le32(d + 22));
  uint32_t bits = Le16(d + 28);
  uint32_t compression = Le32(d + 30);
  bool topDown = h < 0;
  if (topDown) h = -h;
  if ((bits != 24 && bits != 32) || !SizeAllowed(w, h)) return false;
  // BI_RGB, or BI_BITFIELDS with the usual 8-bit masks of 32-bit pictures.
  if (compression == 3) {
    if (bits != 32 || size < 66 || Le32(d + 54) != 0x00FF0000u || Le32(d + 58) != 0x0000FF00u ||
        Le32(d + 62) != 0x000000FFu)
      return false;
  } else if (compression != 0) {
    return false;
  }
  uint64_t stride = (uint64_t(w) * bits + 31) / 32 * 4;
  // The pixels start after the headers (and the masks that follow a 40-byte header).
  uint64_t headersEnd = 14 + uint64_t(headerSize) + (compression == 3 && headerSize == 40 ? 12 : 0);
  if (offBits < headersEnd || offBits > size || stride * uint64_t(h) > size - offBits) return false;
  if (!Allocate(out, int(w), int(h), false)) return false;
  const uint32_t bpp = bits / 8;
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = d + offBits + stride * uint64_t(topDown ? y : h - 1 - y);
    uint32_t* o = &out->pixels[size_t(y) * size_t(w)];
    for (int64_t x = 0; x < w; ++x, row += bpp) o[x] = Bgra(row[0], row[1], row[2], 255);
  }
  return true;
}

// ---- JPEG through libjpeg ----
struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegErrorExit(j_common_ptr cinfo) { JpegFail(cinfo); }

// Every warning libjpeg gives says that data is missing or corrupt (cut
// short, a marker inside the entropy data, a bad code, an impossible
// progression), which it would cover with made-up pixels: refused, whatever
// its code. Trace messages (levels 0 and up) are ignored.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) JpegFail(cinfo);
}
void JpegOutputMessage(j_common_ptr) {}

// Called by libjpeg before each step of input: limits the number of scans and
// notes which components the scans have covered.
struct JpegProgress {
  jpeg_progress_mgr base;
  unsigned componentsSeen = 0;
};

void JpegMonitor(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->input_scan_number > MaxJpegScans) JpegFail(common);
  auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
  for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
    if (cinfo->cur_comp_info[i]) progress->componentsSeen |= 1u << (cinfo->cur_comp_info[i]->component_index & 31);
}

// Every block of every component costs at least one bit of Huffman-coded data
// (its DC code), so a file holds at most 8 blocks per byte; one that claims
// more cannot be whole.
bool JpegDataCanHold(const jpeg_decompress_struct& cinfo, size_t size) {
  uint64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c)
    blocks += uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
  return blocks <= uint64_t(size) * 8;
}

// The number of scans a JPEG file holds, counted from its markers before
// libjpeg is given the file: a progressive file with too many scans is refused
// before its coefficient buffer (as large as the picture) is filled.
// Counting stops once the limit is passed.
int CountJpegScans(const uint8_t* d, size_t size) {
  int scans = 0;
  size_t i = 2;  // after the start-of-image marker
  while (i + 4 <= size && scans <= MaxJpegScans) {
    if (d[i] != 0xFF) return scans;  // not a marker where one must stand: libjpeg judges the rest
    const uint8_t marker = d[i + 1];
    if (marker == 0xFF) {
      ++i;  // fill byte
      continue;
    }
    if (marker == 0xD9) return scans;  // end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    const size_t length = size_t(d[i + 2]) << 8 | d[i + 3];
    i += 2 + length;
    if (marker != 0xDA) continue;
    ++scans;
    // Entropy-coded data runs to the next marker that is not a stuffed zero
    // or a restart marker.
    while (i + 1 < size && !(d[i] == 0xFF && d[i + 1] != 0x00 && !(d[i + 1] >= 0xD0 && d[i + 1] <= 0xD7))) ++i;
  }
  return scans;
}

bool DecodeJpeg(const uint8_t* d, size_t size, DecodedImage* out) {
  if (size < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF) return false;
  if (CountJpegScans(d, size) > MaxJpegScans) return false;
  jpeg_decompress_struct cinfo;
  JpegError err;
  JpegProgress progress;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  err.base.emit_message = JpegEmitMessage;
  err.base.output_message = JpegOutputMessage;
  progress.base.progress_monitor = JpegMonitor;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress.base;
  jpeg_mem_src(&cinfo, d, static_cast<unsigned long>(size));
  // Arithmetic coding (which the library version the game was made for does
  // not read) passes over missing data without a warning: refused.
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !SizeAllowed(cinfo.image_width, cinfo.image_height) ||
      cinfo.arith_code || cinfo.num_components > 4 || !JpegDataCanHold(cinfo, size)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_EXT_BGRA;
  // A file of several scans is read whole here (each scan passing the monitor).
  jpeg_start_decompress(&cinfo);
  const unsigned allComponents = (1u << cinfo.num_components) - 1;
  if (cinfo.output_width != cinfo.image_width || cinfo.output_components != 4 ||
      (jpeg_has_multiple_scans(&cinfo) && (progress.componentsSeen & allComponents) != allComponents)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (!Allocate(out, int(cinfo.output_width), int(cinfo.output_height), false)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&out->pixels[size_t(cinfo.output_scanline) * cinfo.output_width]);
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// ---- PNG through libpng ----
struct PngSource {
  const uint8_t* data;
  size_t size, pos;
};

void PngRead(png_structp png, png_bytep dest, png_size_t count) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > src->size - src->pos) png_error(png, "truncated");
  std::memcpy(dest, src->data + src->pos, count);
  src->pos += count;
}
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// The row table lives with the caller so that nothing with a destructor sits
// in the frame that longjmp leaves.
bool DecodePngRows(const uint8_t* d, size_t size, DecodedImage* out, std::vector<png_bytep>* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource src{d, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, MaxImageSide, MaxImageSide);
  png_set_read_fn(png, &src, PngRead);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
  if (!SizeAllowed(w, h)) png_error(png, "size");
  bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    alpha = true;
  }
  if (depth == 16) png_set_strip_16(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "layout");
  bool allocated = Allocate(out, int(w), int(h), alpha);
  if (allocated) {
    try {
      rows->resize(h);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  if (!allocated) png_error(png, "memory");
  for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = reinterpret_cast<png_bytep>(&out->pixels[size_t(y) * w]);
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Deflate turns a byte into at most about 1032 bytes, so the image data
// chunks must be large enough for the pixels the header claims; one that is
// too small cannot be whole. (Damaged chunk layouts are left to libpng.)
bool PngDataCanHold(const uint8_t* d, size_t size) {
  if (size < 33 || std::memcmp(d + 12, "IHDR", 4) != 0) return true;
  uint64_t w = Be32(d + 16), h = Be32(d + 20);
  if (w > uint64_t(MaxImageSide) || h > uint64_t(MaxImageSide)) return true;  // refused by the size check
  uint32_t depth = d[24], colorType = d[25];
  uint32_t channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  uint64_t pixelBytes = w * h * channels * depth / 8;
  uint64_t data = 0;
  for (size_t at = 8; at + 12 <= size;) {
    uint64_t length = Be32(d + at);
    if (std::memcmp(d + at + 4, "IDAT", 4) == 0) data += length;
    if (std::memcmp(d + at + 4, "IEND", 4) == 0 || length > size - at - 12) break;
    at += 12 + size_t(length);
  }
  return data * 1032 + 1024 >= pixelBytes;
}

bool DecodePng(const uint8_t* d, size_t size, DecodedImage* out) {
  if (size < 8 || png_sig_cmp(d, 0, 8) != 0) return false;
  if (!PngDataCanHold(d, size)) return false;
  std::vector<png_bytep> rows;
  return DecodePngRows(d, size, out, &rows);
}

// ---- raw BGRA: "BGRA", format word, width, height, then B G R A rows ----
bool DecodeRaw(const uint8_t* d, size_t size, DecodedImage* out) {
  if (size < 16 || std::memcmp(d, "BGRA", 4) != 0) return false;
  uint32_t format = Le32(d + 4);
  uint32_t channelBytes = format == 0x08080808u ? 1 : format == 0x10101010u ? 2 : 0;
  if (!channelBytes) return false;
  int64_t w = int32_t(Le32(d + 8)), h = int32_t(Le32(d + 12));
  if (!SizeAllowed(w, h) || uint64_t(w) * uint64_t(h) * 4 * channelBytes > size - 16) return false;
  if (!Allocate(out, int(w), int(h), true)) return false;
  const uint8_t* p = d + 16;
  // Of a 16-bit channel (little-endian) only the high byte is kept.
  const size_t hi = channelBytes - 1;
  for (uint32_t& px : out->pixels) {
    px = Bgra(p[hi], p[channelBytes + hi], p[2 * channelBytes + hi], p[3 * channelBytes + hi]);
    p += 4 * channelBytes;
  }
  return true;
}

// ---- TGA: true colour, uncompressed (type 2) or run-length (type 10) ----
bool DecodeTga(const uint8_t* d, size_t size, DecodedImage* out) {
  constexpr size_t FooterSize = 26;
  if (size < 18 + FooterSize || std::memcmp(d + size - 18, "TRUEVISION-XFILE", 16) != 0) return false;
  const size_t end = size - FooterSize;
  uint32_t idLength = d[0], mapType = d[1], type = d[2];
  uint32_t mapLength = Le16(d + 5), mapEntryBits = d[7];
  int64_t w = Le16(d + 12), h = Le16(d + 14);
  uint32_t bits = d[16], descriptor = d[17];
  if ((type != 2 && type != 10) || mapType > 1 || (bits != 24 && bits != 32) || !SizeAllowed(w, h)) return false;
  uint64_t pos = 18 + uint64_t(idLength) + (mapType ? uint64_t(mapLength) * ((mapEntryBits + 7) / 8) : 0);
  if (pos > end) return false;
  const uint32_t bpp = bits / 8;
  const uint64_t count = uint64_t(w) * uint64_t(h);
  // A packet (1 header byte and at least one pixel) gives at most 128 pixels.
  if (type == 2 ? count * bpp > end - pos : count > (end - pos) / (1 + bpp) * 128) return false;
  const bool alpha = bits == 32 && (descriptor & 15) != 0;
  if (!Allocate(out, int(w), int(h), alpha)) return false;
  auto pixelAt = [&](const uint8_t* p) { return Bgra(p[0], p[1], p[2], alpha ? p[3] : 255); };
  PixelBuffer& px = out->pixels;
  if (type == 2) {
    for (uint64_t i = 0; i < count; ++i, pos += bpp) px[i] = pixelAt(d + pos);
  } else {
    uint64_t i = 0;
    while (i < count) {
      if (pos >= end) return false;
      uint32_t header = d[pos++];
      uint64_t run = (header & 127) + 1;
      if (run > count - i) return false;
      if (header & 128) {
        if (bpp > end - pos) return false;
        uint32_t v = pixelAt(d + pos);
        pos += bpp;
        for (uint64_t k = 0; k < run; ++k) px[i++] = v;
      } else {
        if (run * bpp > end - pos) return false;
        for (uint64_t k = 0; k < run; ++k, pos += bpp) px[i++] = pixelAt(d + pos);
      }
    }
  }
  // Rows are stored bottom-up unless descriptor bit 5 says top-down.
  if (!(descriptor & 0x20))
    for (int64_t y = 0; y < h / 2; ++y)
      std::swap_ranges(px.begin() + y * w, px.begin() + (y + 1) * w, px.begin() + (h - 1 - y) * w);
  return true;
}

// ---- DDS: uncompressed RGB(A), 24 or 32 bits, channels given by bit masks ----
uint32_t MaskChannel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t m = mask >> shift;
  uint32_t x = (v & mask) >> shift;
  return m == 255 ? x : uint32_t(uint64_t(x) * 255 / m);
}

bool DecodeDds(const uint8_t* d, size_t size, DecodedImage* out) {
  if (size < 128 || std::memcmp(d, "DDS ", 4) != 0 || Le32(d + 4) != 124 || Le32(d + 76) != 32) return false;
  int64_t h = Le32(d + 12), w = Le32(d + 16);
  uint32_t pfFlags = Le32(d + 80), bits = Le32(d + 88);
  uint32_t rMask = Le32(d + 92), gMask = Le32(d + 96), bMask = Le32(d + 100), aMask = Le32(d + 104);
  constexpr uint32_t AlphaPixels = 0x1, Rgb = 0x40;
  if (!(pfFlags & Rgb) || (bits != 24 && bits != 32) || !SizeAllowed(w, h)) return false;
  // Masks must fit the pixel and be contiguous runs of at most 8 bits.
  for (uint32_t m : {rMask, gMask, bMask, aMask}) {
    if (!m) continue;
    uint32_t run = m >> __builtin_ctz(m);
    if ((run & (run + 1)) != 0 || run > 255 || (bits == 24 && m > 0xFFFFFFu)) return false;
  }
  const uint32_t bpp = bits / 8;
  if (uint64_t(w) * uint64_t(h) * bpp > size - 128) return false;
  const bool alpha = (pfFlags & AlphaPixels) && aMask;
  if (!Allocate(out, int(w), int(h), alpha)) return false;
  const uint8_t* p = d + 128;
  for (uint32_t& px : out->pixels) {
    uint32_t v = bpp == 4 ? Le32(p) : Le16(p) | uint32_t(p[2]) << 16;
    p += bpp;
    px = Bgra(MaskChannel(v, bMask), MaskChannel(v, gMask), MaskChannel(v, rMask), alpha ? MaskChannel(v, aMask) : 255);
  }
  return true;
}

}  // namespace

void SetDecodePixelLimit(uint64_t pixels) { pixelLimit = pixels; }

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage* out) {
  using Decoder = bool (*)(const uint8_t*, size_t, DecodedImage*);
  static constexpr Decoder decoders[] = {DecodeBmp, DecodeJpeg, DecodePng, DecodeRaw, DecodeTga, DecodeDds};
  if (!data) return false;
  for (Decoder decode : decoders) {
    bool ok;
    try {
      ok = decode(data, size, out);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (ok) return true;
    *out = DecodedImage{};
  }
  return false;
}

}  // namespace media
