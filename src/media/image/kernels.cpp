// Pixel kernels over rows of pixels: a scalar reference and SSE2, AVX2 and
// AVX-512 paths.
//
// The vector paths are compiled into the portable binary with per-function
// target attributes and picked at run time from what the processor reports,
// so the program still runs on any x86-64. Each path computes every channel
// with the same integer formulas as the scalar one (products of two bytes,
// division by 255 as multiply-and-shift, exact for every input), so all paths
// give the same pixels; the tests compare them.
#include "media/image/image_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Set to 1 on 32- and 64-bit x86, where the vector kernels below are compiled; elsewhere only the
// scalar kernels exist and Supported accepts only KernelPath::Scalar.
#define QM_X86 1
#else
#define QM_X86 0
#endif

namespace media {
namespace {

// ---- scalar reference ----

inline uint32_t BlendPixel(uint32_t s, uint32_t d, const BlendParams& p) {
  // Weight a is the parameter alone, or with useAlpha the pixel's alpha times the parameter over
  // 255, truncated: alpha 128 with param 255 gives Div255(32640) = 128, with param 128 gives
  // Div255(16384) = 64.
  uint32_t a = p.useAlpha ? Div255((s >> 24) * p.param) : p.param;
  uint32_t inv = 255 - a;
  // The target's top byte passes through unchanged; only the three colour channels are mixed.
  uint32_t out = d & 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    // Brightness scales the source before mixing: channel 200 with factor 128 gives Div255(25600)
    // = 100. The product is at most 255 * 255 = 65025, inside Div255's exact range.
    uint32_t sc = Div255(((s >> (8 * c)) & 255) * p.bright[c]);
    uint32_t dc = (d >> (8 * c)) & 255;
    // sc * a + dc * (255 - a) is at most 65025, so Div255 stays exact: source 100 over target 0 at
    // a = 128 gives Div255(12800) = 50.
    out |= Div255(sc * a + dc * inv) << (8 * c);
  }
  return out;
}

// Each pixel goes through BlendPixel, and both pointers advance by their own pitch after a row, so
// source and target can be sub-rectangles of pictures of different widths.
void BlendScalar(const uint32_t* src, ptrdiff_t srcPitch, uint32_t* dst, ptrdiff_t dstPitch, int n, int rows,
                 const BlendParams& p) {
  for (int y = 0; y < rows; ++y, src += srcPitch, dst += dstPitch)
    for (int i = 0; i < n; ++i) dst[i] = BlendPixel(src[i], dst[i], p);
}

// alpha is taken as 0-255; the colour's top byte is ignored and the target's kept. With alpha 255,
// inv is 0 and each channel becomes Div255(c * 255) = c, the colour itself.
void FillScalar(uint32_t* dst, ptrdiff_t dstPitch, int n, int rows, uint32_t color, int alpha) {
  uint32_t a = static_cast<uint32_t>(alpha), inv = 255 - a;
  for (int y = 0; y < rows; ++y, dst += dstPitch)
    for (int i = 0; i < n; ++i) {
      uint32_t d = dst[i];
      uint32_t out = d & 0xFF000000u;
      for (int c = 0; c < 3; ++c)
        out |= Div255(((color >> (8 * c)) & 255) * a + ((d >> (8 * c)) & 255) * inv) << (8 * c);
      dst[i] = out;
    }
}

// The vector copy kernels call this with one row and pitch 0 for the pixels left after their last
// full block.
void CopyScalar(const uint32_t* src, ptrdiff_t srcPitch, uint32_t* dst, ptrdiff_t dstPitch, int n, int rows) {
  for (int y = 0; y < rows; ++y, src += srcPitch, dst += dstPitch)
    for (int i = 0; i < n; ++i) dst[i] = (src[i] & 0x00FFFFFFu) | (dst[i] & 0xFF000000u);
}

// Like CopyScalar but clears the top byte instead of keeping it; also the tail of the vector
// copyRgb kernels.
void CopyRgbScalar(const uint32_t* src, ptrdiff_t srcPitch, uint32_t* dst, ptrdiff_t dstPitch, int n, int rows) {
  for (int y = 0; y < rows; ++y, src += srcPitch, dst += dstPitch)
    for (int i = 0; i < n; ++i) dst[i] = src[i] & 0x00FFFFFFu;
}

#if QM_X86

// Each Ops struct wraps one vector width with the same member names, so that
// the kernel bodies below (macros, expanded inside functions carrying the
// matching target attribute) read the same for every width.
//
// Channels are worked on in pairs, two 16-bit lanes per pixel: blue and red
// (the pixel AND 0x00FF00FF) and green and alpha (the pixel shifted right by 8
// within each 16-bit lane), so no unpacking or packing is needed.

struct Sse2Ops {
  using V = __m128i;
  // Pixels per vector; the kernel loops step by it and hand any shorter rest of a row to a tail.
  static constexpr int N = 4;
  // Unaligned loads and stores, so rows need no particular alignment and may start at any pixel of
  // a sub-image.
  static V Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static void Store(uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
  // Set32 repeats one 32-bit pattern in every pixel; Set16 repeats one value in every 16-bit lane,
  // both lanes of each pixel.
  static V Set32(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static V Set16(uint16_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
  // Mul, Add and Sub keep the low 16 bits of each lane; the blend formula relies on this
  // wrap-around.
  static V Mul(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V Add(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
  // mulhi keeps (x * 0x8081) >> 16 of each unsigned lane and the shift by 7 completes the >> 23 of
  // the scalar Div255, so each lane matches the scalar result.
  static V Div255(V x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }
  static V Shl8(V a) { return _mm_slli_epi16(a, 8); }
  // Shifting within 16-bit lanes moves green into the low byte of a pixel's lower lane and alpha
  // into the low byte of its upper lane, with zeros shifted in, so no mask is needed.
  static V Shr8(V a) { return _mm_srli_epi16(a, 8); }
  // Spreads each pixel's top bit, alpha's highest, over all 32 bits: all ones for alpha 128-255,
  // zero below. For a keyed picture, whose alphas are 0 or 255, that is exactly the write mask.
  static V Srai32(V a) { return _mm_srai_epi32(a, 31); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  // AndNot(a, b) is ~a & b, following the intrinsic's operand order.
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  // Each pixel's alpha in both of its 16-bit lanes.
  static V AlphaPair(V s) {
    // After the shift each pixel's alpha sits in 16-bit lane 1 or 3 of its half; control 0xF5
    // picks lanes 1, 1, 3, 3, copying alpha into both lanes of its pixel.
    V ga = _mm_srli_epi16(s, 8);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(ga, 0xF5), 0xF5);
  }
  // alpha * param / 255 in both lanes.
  static V ScaledAlphaPair(V s, V param) { return Div255(Mul(AlphaPair(s), param)); }
  // Div255 of each lane, moved up into the lane's high byte.
  static V Div255Hi(V x) {
    // Gives Div255(x) << 8 directly: (x * 0x8081) >> 16 shifted left by 1 with the low byte
    // cleared equals that value shifted right 7 and left 8. Exact while x <= 65025, whose quotient
    // fits 8 bits.
    return _mm_and_si128(_mm_slli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 1),
                         _mm_set1_epi16(static_cast<short>(0xFF00)));
  }
  // True when every pixel has alpha 0: each masked pixel compares equal to zero, so all 16 mask
  // bytes are set.
  static bool AllTopZero(V v) {
    V t = _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(t, _mm_setzero_si128())) == 0xFFFF;
  }
  // True when every pixel has alpha 255.
  static bool AllTopFull(V v) {
    V m = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, m), m)) == 0xFFFF;
  }
};

// Marks a function as allowed to use AVX2; such functions are reached only through MakeKernels for
// a path Supported has accepted.
#define QM_AVX2 __attribute__((target("avx2")))
struct Avx2Ops {
  using V = __m256i;
  static constexpr int N = 8;
  QM_AVX2 static V Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
  QM_AVX2 static void Store(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  QM_AVX2 static V Set32(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  QM_AVX2 static V Set16(uint16_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
  QM_AVX2 static V Mul(V a, V b) { return _mm256_mullo_epi16(a, b); }
  QM_AVX2 static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
  QM_AVX2 static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  QM_AVX2 static V Div255(V x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
  }
  QM_AVX2 static V Shl8(V a) { return _mm256_slli_epi16(a, 8); }
  QM_AVX2 static V Shr8(V a) { return _mm256_srli_epi16(a, 8); }
  QM_AVX2 static V Srai32(V a) { return _mm256_srai_epi32(a, 31); }
  QM_AVX2 static V And(V a, V b) { return _mm256_and_si256(a, b); }
  QM_AVX2 static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  QM_AVX2 static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  // Byte shuffle within each 128-bit half: control bytes 3, 7, 11, 15 pick each pixel's alpha byte
  // and 0xFF bytes, having the top bit set, give zero, so both 16-bit lanes of a pixel hold its
  // alpha. The table repeats because the shuffle never crosses halves.
  QM_AVX2 static V AlphaPair(V s) {
    const V spread = _mm256_setr_epi32(int(0xFF03FF03u), int(0xFF07FF07u), int(0xFF0BFF0Bu), int(0xFF0FFF0Fu),
                                       int(0xFF03FF03u), int(0xFF07FF07u), int(0xFF0BFF0Bu), int(0xFF0FFF0Fu));
    return _mm256_shuffle_epi8(s, spread);
  }
  QM_AVX2 static V ScaledAlphaPair(V s, V param) { return Div255(Mul(AlphaPair(s), param)); }
  QM_AVX2 static V Div255Hi(V x) {
    return _mm256_and_si256(_mm256_slli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 1),
                            _mm256_set1_epi16(static_cast<short>(0xFF00)));
  }
  QM_AVX2 static bool AllTopZero(V v) {
    // testz returns 1 when v AND the mask is all zero, that is when every alpha is 0.
    return _mm256_testz_si256(v, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  }
  QM_AVX2 static bool AllTopFull(V v) {
    // testc returns 1 when NOT v AND the mask is zero, that is when every alpha byte is all ones.
    return _mm256_testc_si256(v, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  }
};

// avx512bw supplies the 16-bit lane multiplies and shifts and the byte shuffle that the 512-bit
// path uses; avx512f alone lacks them.
#define QM_AVX512 __attribute__((target("avx512f,avx512bw")))
// (Some intrinsics are used in their zero-masked form with a full mask: GCC 12
// warns about the undefined pass-through of the plain forms.)
struct Avx512Ops {
  using V = __m512i;
  static constexpr int N = 16;
  QM_AVX512 static V Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
  QM_AVX512 static void Store(uint32_t* p, V v) { _mm512_storeu_si512(p, v); }
  QM_AVX512 static V Set32(uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  QM_AVX512 static V Set16(uint16_t x) { return _mm512_set1_epi16(static_cast<short>(x)); }
  QM_AVX512 static V Mul(V a, V b) { return _mm512_mullo_epi16(a, b); }
  QM_AVX512 static V Add(V a, V b) { return _mm512_add_epi16(a, b); }
  QM_AVX512 static V Sub(V a, V b) { return _mm512_sub_epi16(a, b); }
  QM_AVX512 static V Div255(V x) {
    return _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(static_cast<short>(0x8081))), 7);
  }
  QM_AVX512 static V Shl8(V a) { return _mm512_slli_epi16(a, 8); }
  QM_AVX512 static V Shr8(V a) { return _mm512_srli_epi16(a, 8); }
  // Mask 0xFFFF selects all 16 32-bit lanes, so the zero-masked form gives the plain result.
  QM_AVX512 static V Srai32(V a) { return _mm512_maskz_srai_epi32(0xFFFF, a, 31); }
  QM_AVX512 static V And(V a, V b) { return _mm512_and_si512(a, b); }
  QM_AVX512 static V AndNot(V a, V b) { return _mm512_maskz_andnot_epi32(0xFFFF, a, b); }
  QM_AVX512 static V Or(V a, V b) { return _mm512_or_si512(a, b); }
  QM_AVX512 static V AlphaPair(V s) {
    // set4 lists its values highest first, so element 0 is 0xFF03FF03: the same control as the
    // AVX2 table, repeated in all four 128-bit lanes.
    const V spread = _mm512_set4_epi32(int(0xFF0FFF0Fu), int(0xFF0BFF0Bu), int(0xFF07FF07u), int(0xFF03FF03u));
    return _mm512_shuffle_epi8(s, spread);
  }
  QM_AVX512 static V ScaledAlphaPair(V s, V param) { return Div255(Mul(AlphaPair(s), param)); }
  QM_AVX512 static V Div255Hi(V x) {
    return _mm512_and_si512(_mm512_slli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(static_cast<short>(0x8081))), 1),
                            _mm512_set1_epi16(static_cast<short>(0xFF00)));
  }
  QM_AVX512 static bool AllTopZero(V v) {
    // The test mask has a bit for each pixel whose alpha is nonzero; none set means all alphas are
    // 0.
    return _mm512_test_epi32_mask(v, _mm512_set1_epi32(static_cast<int>(0xFF000000u))) == 0;
  }
  QM_AVX512 static bool AllTopFull(V v) {
    V m = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    // One mask bit per pixel whose alpha equals 255; all 16 set means the whole vector is opaque.
    return _mm512_cmpeq_epi32_mask(_mm512_and_si512(v, m), m) == 0xFFFF;
  }
};

// Every kernel works on `rows` rows of n pixels (pitches in pixels), so that
// the per-call set-up is paid once per picture rather than once per row.
// Sprites are short rows far apart, too short for the hardware to see a
// stream in: the next row's first lines are fetched ahead.
#define QM_ROWS(...)                                                                                                   \
  for (int row = 0; row < rows; ++row) {                                                                               \
    const uint32_t* src = QM_SRC_ROW;                                                                                  \
    uint32_t* dst = dstRows + ptrdiff_t(row) * dstPitch;                                                               \
    (void)src;                                                                                                         \
    if (row + 1 < rows) {                                                                                              \
      for (int k = 0; k < n && k < 128; k += 16) {                                                                     \
        if (src) __builtin_prefetch(src + QM_SRC_PITCH + k);                                                           \
        __builtin_prefetch(dst + dstPitch + k, 1);                                                                     \
      }                                                                                                                \
    }                                                                                                                  \
    int i = 0;                                                                                                         \
    __VA_ARGS__                                                                                                        \
  }

// QM_ROWS reads these two macros where each body expands, so the copy and blend kernels defined
// before their #undef get source rows, while the fill kernels get nullptr and 0. Its prefetch
// covers the next row's first 128 pixels in steps of 16 pixels, 64 bytes.
#define QM_SRC_ROW srcRows + ptrdiff_t(row) * srcPitch
#define QM_SRC_PITCH srcPitch

// dst = src rgb, dst top byte.
#define QM_COPY_BODY(O)                                                                                                \
  const O::V rgbMask = O::Set32(0x00FFFFFFu);                                                                          \
  const O::V topMask = O::Set32(0xFF000000u);                                                                          \
  QM_ROWS(for (; i + O::N <= n; i += O::N)                                                                             \
              O::Store(dst + i, O::Or(O::And(O::Load(src + i), rgbMask), O::And(O::Load(dst + i), topMask)));          \
          CopyScalar(src + i, 0, dst + i, 0, n - i, 1);)

// Full blocks are ANDed with the mask, clearing the top byte; the fewer than N pixels left in a
// row go through CopyRgbScalar as one row with pitch 0.
#define QM_COPY_RGB_BODY(O)                                                                                            \
  const O::V rgbMask = O::Set32(0x00FFFFFFu);                                                                          \
  QM_ROWS(for (; i + O::N <= n; i += O::N) O::Store(dst + i, O::And(O::Load(src + i), rgbMask));                       \
          CopyRgbScalar(src + i, 0, dst + i, 0, n - i, 1);)

// Each channel pair is scaled by the brightness and mixed with the target by
// the weight a: s * a + d * (255 - a) = 255 d + (s - d) a, which fits 16
// bits, so the wrapping 16-bit products give it exactly. Keyed pictures
// (keyOnly) only choose per pixel between the scaled source and the target.
// The last pixels of a row, fewer than a block, go through one block of
// padded copies.
#define QM_BLEND_BODY(O, SELF)                                                                                         \
  const O::V rgbMask = O::Set32(0x00FFFFFFu);                                                                          \
  const O::V topMask = O::Set32(0xFF000000u);                                                                          \
  const O::V pairMask = O::Set32(0x00FF00FFu);                                                                         \
  const bool fullBright = p.bright[0] == 255 && p.bright[1] == 255 && p.bright[2] == 255;                              \
  const O::V brightBR = O::Set32(uint32_t(p.bright[0]) | uint32_t(p.bright[2]) << 16);                                 \
  const O::V brightGA = O::Set32(uint32_t(p.bright[1]) | uint32_t(255) << 16);                                         \
  const O::V param = O::Set16(p.param);                                                                                \
  const bool useAlpha = p.useAlpha, fullParam = p.param == 255;                                                        \
  const bool keyOnly = useAlpha && p.keyOnly && fullParam;                                                             \
  const bool opaqueCopy = fullBright && fullParam;                                                                     \
  QM_ROWS(                                                                                                             \
      for (; i + O::N <= n; i += O::N) {                                                                               \
        O::V s = O::Load(src + i);                                                                                     \
        if (useAlpha) {                                                                                                \
          if (O::AllTopZero(s)) continue;                                                                              \
          if (keyOnly) {                                                                                               \
            O::V d = O::Load(dst + i);                                                                                 \
            O::V sp = s;                                                                                               \
            if (!fullBright)                                                                                           \
              sp = O::Or(O::Div255(O::Mul(O::And(s, pairMask), brightBR)), O::Div255Hi(O::Mul(O::Shr8(s), brightGA))); \
            O::V m = O::And(O::Srai32(s), rgbMask);                                                                    \
            O::Store(dst + i, O::Or(O::And(m, sp), O::AndNot(m, d)));                                                  \
            continue;                                                                                                  \
          }                                                                                                            \
          if (opaqueCopy && O::AllTopFull(s)) {                                                                        \
            O::Store(dst + i, O::Or(O::And(s, rgbMask), O::And(O::Load(dst + i), topMask)));                           \
            continue;                                                                                                  \
          }                                                                                                            \
        }                                                                                                              \
        O::V d = O::Load(dst + i);                                                                                     \
        O::V a = !useAlpha ? param : fullParam ? O::AlphaPair(s) : O::ScaledAlphaPair(s, param);                       \
        O::V sbr = O::And(s, pairMask), sga = O::Shr8(s);                                                              \
        if (!fullBright) {                                                                                             \
          sbr = O::Div255(O::Mul(sbr, brightBR));                                                                      \
          sga = O::Div255(O::Mul(sga, brightGA));                                                                      \
        }                                                                                                              \
        O::V dbr = O::And(d, pairMask), dga = O::Shr8(d);                                                              \
        O::V obr = O::Div255(O::Add(O::Sub(O::Shl8(dbr), dbr), O::Mul(O::Sub(sbr, dbr), a)));                          \
        O::V oga = O::Div255Hi(O::Add(O::Sub(O::Shl8(dga), dga), O::Mul(O::Sub(sga, dga), a)));                        \
        O::Store(dst + i, O::Or(O::And(O::Or(obr, oga), rgbMask), O::And(d, topMask)));                                \
      } if (i < n) {                                                                                                   \
        uint32_t ts[O::N] = {}, td[O::N] = {};                                                                         \
        for (int k = 0; k < n - i; ++k) ts[k] = src[i + k], td[k] = dst[i + k];                                        \
        SELF(ts, 0, td, 0, O::N, 1, p);                                                                                \
        for (int k = 0; k < n - i; ++k) dst[i + k] = td[k];                                                            \
      })

// caBR holds blue * alpha in the low lane and red * alpha in the high lane, each at most 65025;
// caGA holds green * alpha and 0 for alpha's lane, so each lane needs only d * (255 - alpha) added
// before Div255, and the alpha lane's result is dropped by rgbMask. With alpha 255 the arithmetic
// is skipped and the colour is stored with the target's top byte, the same pixels since Div255(c *
// 255) = c. Row tails run through the same kernel in a zero-padded block.
#define QM_FILL_BODY(O, SELF)                                                                                          \
  const O::V rgbMask = O::Set32(0x00FFFFFFu);                                                                          \
  const O::V topMask = O::Set32(0xFF000000u);                                                                          \
  const O::V pairMask = O::Set32(0x00FF00FFu);                                                                         \
  const uint32_t a = static_cast<uint32_t>(alpha);                                                                     \
  const O::V c = O::Set32(color & 0x00FFFFFFu);                                                                        \
  const O::V caBR = O::Set32((color & 255) * a | ((color >> 16) & 255) * a << 16);                                     \
  const O::V caGA = O::Set32(((color >> 8) & 255) * a);                                                                \
  const O::V inv = O::Set16(static_cast<uint16_t>(255 - alpha));                                                       \
  QM_ROWS(                                                                                                             \
      if (alpha == 255) {                                                                                              \
        for (; i + O::N <= n; i += O::N) O::Store(dst + i, O::Or(c, O::And(O::Load(dst + i), topMask)));               \
      } else {                                                                                                         \
        for (; i + O::N <= n; i += O::N) {                                                                             \
          O::V d = O::Load(dst + i);                                                                                   \
          O::V obr = O::Div255(O::Add(caBR, O::Mul(O::And(d, pairMask), inv)));                                        \
          O::V oga = O::Div255Hi(O::Add(caGA, O::Mul(O::Shr8(d), inv)));                                               \
          O::Store(dst + i, O::Or(O::And(O::Or(obr, oga), rgbMask), O::And(d, topMask)));                              \
        }                                                                                                              \
      } if (i < n) {                                                                                                   \
        uint32_t td[O::N] = {};                                                                                        \
        for (int k = 0; k < n - i; ++k) td[k] = dst[i + k];                                                            \
        SELF(td, 0, O::N, 1, color, alpha);                                                                            \
        for (int k = 0; k < n - i; ++k) dst[i + k] = td[k];                                                            \
      })

// Shared parameter lists; the row arguments are named srcRows and dstRows because QM_ROWS declares
// src and dst as the current row.
#define QM_COPY_ARGS const uint32_t *srcRows, ptrdiff_t srcPitch, uint32_t *dstRows, ptrdiff_t dstPitch, int n, int rows
#define QM_BLEND_ARGS QM_COPY_ARGS, const BlendParams& p
#define QM_FILL_ARGS uint32_t *dstRows, ptrdiff_t dstPitch, int n, int rows, uint32_t color, int alpha

// The SSE2 kernels carry no target attribute; Supported reports SSE2 as runnable wherever QM_X86
// is set.
void CopySse2(QM_COPY_ARGS) { QM_COPY_BODY(Sse2Ops) }
void CopyRgbSse2(QM_COPY_ARGS) { QM_COPY_RGB_BODY(Sse2Ops) }
// brightBR holds the blue and red factors, brightGA green's and 255 for alpha. With useAlpha, an
// all-transparent block is skipped, matching the scalar Div255(d * 255) = d; a keyed block
// (keyOnly needs useAlpha and param 255) takes the scaled source where the alpha mask is set and
// the target elsewhere; an all-opaque block at full brightness and param is copied with the
// target's top byte.
void BlendSse2(QM_BLEND_ARGS){QM_BLEND_BODY(Sse2Ops, BlendSse2)}

// Each QM_AVX2 at the end of a line belongs to the function on the next line. In the blend body (s
// - d) may be negative, yet 255d + (s - d)a lands in 0-65025, so the wrapping 16-bit result is
// exact: s 0, d 200, a 128 gives 51000 - 25600 = 25400, and Div255 gives 99, as the scalar 200 *
// 127 = 25400 does.
QM_AVX2 void CopyAvx2(QM_COPY_ARGS){QM_COPY_BODY(Avx2Ops)} QM_AVX2
    void CopyRgbAvx2(QM_COPY_ARGS){QM_COPY_RGB_BODY(Avx2Ops)} QM_AVX2
    void BlendAvx2(QM_BLEND_ARGS){QM_BLEND_BODY(Avx2Ops, BlendAvx2)}

// Attributes trail onto the next function as above. For a row tail, the blend body copies the last
// fewer-than-N pixels into zeroed arrays, runs the kernel itself on one full block with n = N, so
// no tail arises again, and writes back only the real pixels; padding pixels have alpha 0 and are
// never stored.
QM_AVX512 void CopyAvx512(QM_COPY_ARGS){QM_COPY_BODY(Avx512Ops)} QM_AVX512
    void CopyRgbAvx512(QM_COPY_ARGS){QM_COPY_RGB_BODY(Avx512Ops)} QM_AVX512 void BlendAvx512(QM_BLEND_ARGS) {
  QM_BLEND_BODY(Avx512Ops, BlendAvx512)
}

// Fill has no source rows.
#undef QM_SRC_ROW
#undef QM_SRC_PITCH
// From here QM_ROWS gets a null source: the `if (src)` skips source prefetch and `(void)src` keeps
// the unused pointer from warning.
#define QM_SRC_ROW nullptr
#define QM_SRC_PITCH 0
// FillAvx2 and FillAvx512 take the QM_AVX2 and QM_AVX512 written at the end of the preceding line.
void FillSse2(QM_FILL_ARGS){QM_FILL_BODY(Sse2Ops, FillSse2)} QM_AVX2
    void FillAvx2(QM_FILL_ARGS){QM_FILL_BODY(Avx2Ops, FillAvx2)} QM_AVX512 void FillAvx512(QM_FILL_ARGS) {
  QM_FILL_BODY(Avx512Ops, FillAvx512)
}

#endif  // QM_X86

// Scalar and SSE2 are always reported runnable here; AVX-512 needs both F and BW because the
// 512-bit kernels use BW's 16-bit operations.
bool Supported(KernelPath path) {
#if QM_X86
  __builtin_cpu_init();  // may run from a static initialiser, before main
  switch (path) {
    case KernelPath::Scalar:
    case KernelPath::Sse2:
      return true;
    case KernelPath::Avx2:
      return __builtin_cpu_supports("avx2");
    case KernelPath::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }
  // Reached only for a value outside the four enumerators.
  return false;
#else
  return path == KernelPath::Scalar;
#endif
}

// Any path without its own case, Scalar included, and every path on non-x86 builds gets the scalar
// kernels; the field order blend, fill, copy, copyRgb follows Kernels.
Kernels MakeKernels(KernelPath path) {
  switch (path) {
#if QM_X86
    case KernelPath::Sse2:
      return {BlendSse2, FillSse2, CopySse2, CopyRgbSse2};
    case KernelPath::Avx2:
      return {BlendAvx2, FillAvx2, CopyAvx2, CopyRgbAvx2};
    case KernelPath::Avx512:
      return {BlendAvx512, FillAvx512, CopyAvx512, CopyRgbAvx512};
#endif
    default:
      return {BlendScalar, FillScalar, CopyScalar, CopyRgbScalar};
  }
}

// Tries the widest path first; on x86 it never reaches Scalar, since Supported always accepts SSE2
// there.
KernelPath BestPath() {
  for (KernelPath p : {KernelPath::Avx512, KernelPath::Avx2, KernelPath::Sse2})
    if (Supported(p)) return p;
  return KernelPath::Scalar;
}

// Both are set during static initialisation, the path first because active is built from it.
// ActiveKernels hands out a reference to active, so a later ForceKernelPath changes what holders
// of that reference call.
KernelPath activePath = BestPath();
Kernels active = MakeKernels(activePath);

}  // namespace

const Kernels& ActiveKernels() { return active; }
KernelPath ActiveKernelPath() { return activePath; }

// On an unsupported path *out is left untouched.
bool KernelsFor(KernelPath path, Kernels* out) {
  if (!Supported(path)) return false;
  *out = MakeKernels(path);
  return true;
}

// An unsupported path leaves the active kernels as they were; otherwise path and kernels change
// together.
bool ForceKernelPath(KernelPath path) {
  if (!Supported(path)) return false;
  activePath = path;
  active = MakeKernels(path);
  return true;
}

}  // namespace media
