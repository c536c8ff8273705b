/*
 * Enlarges a 32-bit picture by nearest sampling into a destination buffer. Scale walks the
 * destination rows in runs that read the same source row. For whole-number widths, Repeat writes
 * each source pixel k times into up to 16 rows of the run at once, with an SSE2 path for k of 2, 3
 * and 4 and a scalar loop for the rest. Other widths build one row through Row's cached column
 * table and copy it into the run's other rows.
 */
#include "platform/sdl/sdl_scale.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
// The vector path exists only in builds whose compiler target defines __SSE2__.
#define QM_SSE2 1
#else
#define QM_SSE2 0
#endif

namespace sdlb {
namespace {

#if QM_SSE2
// The vectors of one source row go straight into every destination row that
// repeats it, so no row is read back to be copied. (Stores that bypass the
// cache measured slower: the window system reads the pixels right after.)
inline void Put(uint32_t* const* rows, int count, ptrdiff_t at, __m128i v) {
  for (int r = 0; r < count; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[r] + at), v);
}

// Covers whole groups of four source pixels and returns how many pixels it did, so Repeat's scalar
// loop finishes the remainder; any other k returns 0 and leaves everything to it.
int RepeatVector(const uint32_t* src, int srcW, uint32_t* const* rows, int count, int k) {
  int i = 0;
  switch (k) {
    case 2:
      for (; i + 4 <= srcW; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // unpacklo pairs each low lane with itself, so a b c d gives a a b b, and unpackhi gives c
        // c d d.
        Put(rows, count, 2 * i, _mm_unpacklo_epi32(v, v));
        Put(rows, count, 2 * i + 4, _mm_unpackhi_epi32(v, v));
      }
      break;
    case 3:
      for (; i + 4 <= srcW; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // _MM_SHUFFLE lists lanes from highest to lowest, so a b c d becomes a a a b, then b b c
        // c, then c d d d.
        Put(rows, count, 3 * i, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
        Put(rows, count, 3 * i + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
        Put(rows, count, 3 * i + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
      }
      break;
    case 4:
      for (; i + 4 <= srcW; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        Put(rows, count, 4 * i, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
        Put(rows, count, 4 * i + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        Put(rows, count, 4 * i + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        Put(rows, count, 4 * i + 12, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
      }
      break;
    default:
      break;
  }
  return i;
}
#endif

// Each source pixel written k times in a row, into each of `count` rows.
void Repeat(const uint32_t* src, int srcW, uint32_t* const* rows, int count, int k) {
  int i = 0;
#if QM_SSE2
  i = RepeatVector(src, srcW, rows, count, k);
#endif
  for (int r = 0; r < count; ++r)
    for (int j = i; j < srcW; ++j) {
      const uint32_t p = src[j];
      uint32_t* out = rows[r] + static_cast<ptrdiff_t>(j) * k;
      for (int n = 0; n < k; ++n) out[n] = p;
    }
}

// Bounds the rows array on the stack; a longer run is written in several batches.
constexpr int MaxRowsAtOnce = 16;

}  // namespace

void NearestScaler::Row(const uint32_t* src, int srcW, uint32_t* dst, int dstW) {
  if (columnsSrcW_ != srcW || columnsDstW_ != dstW) {
    columns_.resize(static_cast<size_t>(dstW));
    // Column x reads source x*srcW/dstW rounded down: 640 onto 1024 maps x = 3 to 1 and x = 4 to
    // 2. The table is rebuilt only when either width changes.
    for (int x = 0; x < dstW; ++x) columns_[x] = static_cast<int>(int64_t{x} * srcW / dstW);
    columnsSrcW_ = srcW;
    columnsDstW_ = dstW;
  }
  const int* columns = columns_.data();
  for (int x = 0; x < dstW; ++x) dst[x] = src[columns[x]];
}

void NearestScaler::Scale(const uint32_t* src, int srcW, int srcH, int srcPitch, uint32_t* dst, int dstW, int dstH,
                          int dstPitch) {
  if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;
  // The rows are grouped the same way on both paths, so only the width decides which path is
  // taken.
  const bool whole = dstW % srcW == 0;
  int y = 0;
  while (y < dstH) {
    // With 480 rows onto 1080, y = 0..2 read row 0 (2*480/1080 rounds to 0) and y = 3 reads row 1.
    const int from = static_cast<int>(int64_t{y} * srcH / dstH);
    // The destination rows that repeat source row `from`.
    int end = y + 1;
    while (end < dstH && static_cast<int>(int64_t{end} * srcH / dstH) == from) ++end;
    const uint32_t* in = src + static_cast<ptrdiff_t>(from) * srcPitch;
    if (whole) {
      uint32_t* rows[MaxRowsAtOnce];
      for (int first = y; first < end; first += MaxRowsAtOnce) {
        const int count = end - first < MaxRowsAtOnce ? end - first : MaxRowsAtOnce;
        for (int r = 0; r < count; ++r) rows[r] = dst + static_cast<ptrdiff_t>(first + r) * dstPitch;
        Repeat(in, srcW, rows, count, dstW / srcW);
      }
    } else {
      // Only the run's first row is sampled; the other rows are byte copies of it.
      uint32_t* made = dst + static_cast<ptrdiff_t>(y) * dstPitch;
      Row(in, srcW, made, dstW);
      for (int r = y + 1; r < end; ++r)
        memcpy(dst + static_cast<ptrdiff_t>(r) * dstPitch, made, static_cast<size_t>(dstW) * 4);
    }
    y = end;
  }
}

}  // namespace sdlb
