#include "platform/sdl/sdl_scale.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QM_SSE2 1
#else
#define QM_SSE2 0
#endif

namespace sdlb {
namespace {

// Each source pixel written k times in a row.
void Repeat(const uint32_t* src, int srcW, uint32_t* dst, int k) {
  int i = 0;
#if QM_SSE2
  switch (k) {
    case 2:
      for (; i + 4 <= srcW; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i* out = reinterpret_cast<__m128i*>(dst + 2 * i);
        _mm_storeu_si128(out, _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(v, v));
      }
      break;
    case 3:
      for (; i + 4 <= srcW; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i* out = reinterpret_cast<__m128i*>(dst + 3 * i);
        _mm_storeu_si128(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
        _mm_storeu_si128(out + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
        _mm_storeu_si128(out + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
      }
      break;
    case 4:
      for (; i + 4 <= srcW; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i* out = reinterpret_cast<__m128i*>(dst + 4 * i);
        _mm_storeu_si128(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
        _mm_storeu_si128(out + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_storeu_si128(out + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        _mm_storeu_si128(out + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
      }
      break;
    default:
      break;
  }
#endif
  for (; i < srcW; ++i) {
    const uint32_t p = src[i];
    uint32_t* out = dst + static_cast<size_t>(i) * k;
    for (int j = 0; j < k; ++j) out[j] = p;
  }
}

}  // namespace

void NearestScaler::Row(const uint32_t* src, int srcW, uint32_t* dst, int dstW) {
  if (dstW % srcW == 0) {
    Repeat(src, srcW, dst, dstW / srcW);
    return;
  }
  if (columnsSrcW_ != srcW || columnsDstW_ != dstW) {
    columns_.resize(static_cast<size_t>(dstW));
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
  const uint32_t* made = nullptr;  // the destination row made from source row `madeFrom`
  int madeFrom = -1;
  for (int y = 0; y < dstH; ++y) {
    const int from = static_cast<int>(int64_t{y} * srcH / dstH);
    uint32_t* out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
    if (from == madeFrom) {
      memcpy(out, made, static_cast<size_t>(dstW) * 4);
      continue;
    }
    Row(src + static_cast<ptrdiff_t>(from) * srcPitch, srcW, out, dstW);
    made = out;
    madeFrom = from;
  }
}

}  // namespace sdlb
