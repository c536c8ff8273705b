// Loading pictures, side by side with the decoder libraries alone on the same
// bytes: a 640 x 480 JPEG (libjpeg-turbo) and a 1024 x 480 PNG with alpha
// (libpng), each decoded to 32-bit BGRA.
//   - LoadImage: through the data-file operations from a plain file, decoding,
//     colour key and image record;
//   - FromMemory: the same without the file reading;
//   - Library: the library's own decode into a reused buffer.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "image/image_files.h"
#include "bench_support.h"
#include "media/file/file.h"
#include "media/image/image_internal.h"
#include "media/layer.h"
#include "media/media.h"
#include "platform/headless/headless.h"

namespace {

// Builds a w x h picture of 0xAARRGGBB pixels from a fixed seed, so every run encodes the same
// bytes. Red ramps across and green ramps down. Blue is x XOR y, and red is also XORed with 4 bits
// of noise. With alpha, a ramps from 0 at the top-left to just under 255 at the bottom-right;
// without it, every pixel is opaque.
imgtest::Pixels Picture(int w, int h, bool alpha) {
  std::mt19937 rng(7);
  imgtest::Pixels px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t r = uint32_t(x * 255 / w), g = uint32_t(y * 255 / h), b = uint32_t((x ^ y) & 255);
      uint32_t noise = rng() & 15;
      uint32_t a = alpha ? uint32_t((x + y) * 255 / (w + h)) : 255;
      px[size_t(y) * size_t(w) + size_t(x)] = a << 24 | (r ^ noise) << 16 | g << 8 | b;
    }
  return px;
}

// Encoded once, on first use, and shared by the library, memory and file benchmarks so all three
// decode identical bytes.
const imgtest::Bytes& JpegFile() {
  static imgtest::Bytes bytes = imgtest::Jpeg(640, 480, Picture(640, 480, false), 90);
  return bytes;
}
const imgtest::Bytes& PngFile() {
  static imgtest::Bytes bytes = imgtest::Png(1024, 480, Picture(1024, 480, true), true);
  return bytes;
}

// Overwrites any file of that name in the system temp directory. The stream is closed when the
// function returns, so the bytes are flushed before the caller hands the path to LoadImage.
std::string WriteTemp(const char* name, const imgtest::Bytes& bytes) {
  std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// A probe load runs before timing, so a build whose LoadImage cannot open plain paths is skipped
// rather than timing failures. Each iteration frees its handle, so image records do not pile up
// across iterations. Throughput counts the encoded file size, not the decoded pixels.
void LoadFromFile(benchmark::State& state, const char* name, const imgtest::Bytes& bytes) {
  if (!qmbench::StartMedia()) {
    state.SkipWithError("media layer did not start");
    return;
  }
  std::string path = WriteTemp(name, bytes);
  int probe = LoadImage(path.c_str(), ImageTextured);
  if (probe < 0) {
    state.SkipWithError("LoadImage cannot read plain files here");
    return;
  }
  FreeImage(probe, ImageFreeQuiet);
  for (auto _ : state) FreeImage(LoadImage(path.c_str(), ImageTextured), ImageFreeQuiet);
  std::filesystem::remove(path);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void LoadFromMemory(benchmark::State& state, const imgtest::Bytes& bytes) {
  if (!qmbench::StartMedia()) {
    state.SkipWithError("media layer did not start");
    return;
  }
  // The guard is built anew in each iteration and lives until after FreeImage, so its cost and the
  // free both fall inside the timed loop.
  for (auto _ : state) {
    media::FacadeGuard guard;
    int h = media::LoadImageFromMemory(bytes.data(), bytes.size(), "bench");
    if (h < 0) state.SkipWithError("decode failed");
    FreeImage(h, ImageFreeQuiet);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_JpegLoadImage(benchmark::State& state) { LoadFromFile(state, "qm-bench.jpg", JpegFile()); }
void BM_JpegFromMemory(benchmark::State& state) { LoadFromMemory(state, JpegFile()); }
void BM_PngLoadImage(benchmark::State& state) { LoadFromFile(state, "qm-bench.png", PngFile()); }
void BM_PngFromMemory(benchmark::State& state) { LoadFromMemory(state, PngFile()); }

// Decodes into one buffer allocated outside the loop, so only decoding is timed. The BGRA output
// space has to be set after jpeg_read_header and before jpeg_start_decompress. Each scanline is
// written at output_scanline * width * 4 bytes.
void BM_JpegLibrary(benchmark::State& state) {
  const imgtest::Bytes& file = JpegFile();
  std::vector<uint8_t> out(640 * 480 * 4);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 4;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// Read cursor over the in-memory PNG; libpng gets it back through png_get_io_ptr.
struct Reader {
  const uint8_t* data;
  size_t pos;
};
// Copies the n bytes libpng asks for from the cursor and moves the cursor past them.
void ReadPng(png_structp png, png_bytep dest, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  std::memcpy(dest, r->data + r->pos, n);
  r->pos += n;
}

// The 480 row pointers are set once, 1024 * 4 bytes apart, so each decoded row lands in place.
// png_set_bgr has to be called before png_read_update_info for the byte swap to take effect in
// png_read_image.
void BM_PngLibrary(benchmark::State& state) {
  const imgtest::Bytes& file = PngFile();
  std::vector<uint8_t> out(1024 * 480 * 4);
  std::vector<png_bytep> rows(480);
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = out.data() + y * 1024 * 4;
  for (auto _ : state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader{file.data(), 0};
    png_set_read_fn(png, &reader, ReadPng);
    png_read_info(png, info);
    png_set_bgr(png);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// Each benchmark runs five repetitions and reports only their aggregates. They are listed from
// library decode, through memory load, to file load, so each row adds one layer of work to the row
// before it.
BENCHMARK(BM_JpegLibrary)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_JpegFromMemory)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_JpegLoadImage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PngLibrary)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PngFromMemory)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PngLoadImage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
