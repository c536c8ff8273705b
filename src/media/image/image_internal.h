// Internals of the image area shared by its files, its tests, its benchmarks
// and its fuzzer: decoding from memory and the per-row pixel kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace media {

// Pixels are 0xAARRGGBB words (bytes B, G, R, A in memory).

// An allocator whose default construction leaves the value as it is: a pixel
// buffer's pages are first touched when pixels are written into them, so a
// picture that claims a huge size and is refused early costs little.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using PixelBuffer = std::vector<uint32_t, UninitializedAllocator<uint32_t>>;

// ---- decoding (decode.cpp) ----
struct DecodedImage {
  int width = 0, height = 0;
  bool hasAlpha = false;  // the file carried an alpha channel or a transparency chunk
  PixelBuffer pixels;     // width * height, rows top to bottom; alpha 255 without alpha
};
constexpr int MaxImageSide = 16384;
// Most scans a JPEG may have; real encoders write a few dozen at most, and
// each scan of a large picture costs a pass over all of it.
constexpr int MaxJpegScans = 300;

// Offers the bytes to the decoders in the fixed order (BMP, JPEG, PNG, raw
// BGRA, TGA, DDS) and fills `out` from the first that accepts them. False when
// none does: unknown, corrupt or truncated data (a JPEG whose decoder warns of
// missing or corrupt data included), a side above MaxImageSide, more than
// MaxJpegScans scans, or no memory. Never throws.
bool DecodeImage(const uint8_t* data, size_t size, DecodedImage* out);
// Caps width * height (0 = only the side limit); the fuzzer sets it to stay fast.
void SetDecodePixelLimit(uint64_t pixels);

// ---- images (image.cpp) ----
// LoadImage's decode-and-store step for bytes already in memory (the caller
// holds the layer lock); logs and returns -1 when no decoder accepts them.
int LoadImageFromMemory(const uint8_t* data, size_t size, const char* name);
bool ImageSize(int handle, int* width, int* height);  // false for an invalid handle
int ImageCount();                                     // slots in use
int ImageHighWater();                                 // one past the highest slot handed out and still relevant

// ---- pixel kernels (kernels.cpp) ----
// How source pixels meet the target. Every channel result is
// exact integer arithmetic (x / 255 truncated), identical on every code path.
struct BlendParams {
  uint16_t bright[3] = {255, 255, 255};  // B, G, R factors 0-255
  uint16_t param = 255;                  // blend parameter 0-255 (255 for mode 0)
  bool useAlpha = false;                 // multiply the parameter by the pixel's own alpha
  // With useAlpha and param 255: every alpha is 0 or 255 (a colour-keyed
  // picture), so each pixel is either written or skipped.
  bool keyOnly = false;
};
// Each kernel covers `rows` rows of n pixels; pitches count pixels.
// dst = src' * a + dst * (1 - a), src' = src * bright / 255, a = param (* alpha) / 255.
// The target keeps its own top byte.
using BlendFn = void (*)(const uint32_t* src, ptrdiff_t srcPitch, uint32_t* dst, ptrdiff_t dstPitch, int n, int rows,
                         const BlendParams& p);
// dst = color * a / 255 + dst * (255 - a) / 255 per channel, a = 0-255.
using FillFn = void (*)(uint32_t* dst, ptrdiff_t dstPitch, int n, int rows, uint32_t color, int alpha);
// dst = src with the target's top byte kept (copy), or with top byte 0
// (copyRgb, for targets whose top byte is always 0: the screens).
using CopyFn = void (*)(const uint32_t* src, ptrdiff_t srcPitch, uint32_t* dst, ptrdiff_t dstPitch, int n, int rows);

enum class KernelPath { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };
struct Kernels {
  BlendFn blend;
  FillFn fill;
  CopyFn copy;
  CopyFn copyRgb;
};
// The widest path this processor runs, picked once.
const Kernels& ActiveKernels();
// The kernels of one path; false when the processor cannot run it.
bool KernelsFor(KernelPath path, Kernels* out);
// Forces a path for ActiveKernels (tests, benchmarks); false when unsupported.
bool ForceKernelPath(KernelPath path);
KernelPath ActiveKernelPath();

inline uint32_t Div255(uint32_t x) { return (x * 0x8081u) >> 23; }  // exact for x <= 65535

}  // namespace media
