// The vector kernels against the scalar reference, and the exact division.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "media/image/image_internal.h"

namespace {

using media::BlendParams;
using media::KernelPath;
using media::Kernels;

TEST(Kernels, DivisionBy255IsExact) {
  for (uint32_t x = 0; x <= 65535; ++x) ASSERT_EQ(media::Div255(x), x / 255) << x;
}

// Every path, every row length around the vector widths, random pixels and
// settings: identical words, the target's top byte included.
TEST(Kernels, VectorPathsEqualScalar) {
  Kernels scalar, vec;
  ASSERT_TRUE(media::KernelsFor(KernelPath::Scalar, &scalar));
  std::mt19937 rng(12345);
  int tested = 0;
  for (KernelPath path : {KernelPath::Sse2, KernelPath::Avx2, KernelPath::Avx512}) {
    if (!media::KernelsFor(path, &vec)) continue;
    ++tested;
    for (int trial = 0; trial < 400; ++trial) {
      int n = int(rng() % 140);
      std::vector<uint32_t> src(size_t(n) + 2), dst(size_t(n) + 2);
      for (auto& p : src) p = rng();
      for (auto& p : dst) p = rng();
      // Runs of fully transparent and fully opaque pixels reach the block shortcuts.
      if (trial % 3 == 0)
        for (int i = 0; i < n; ++i) src[size_t(i)] = (src[size_t(i)] & 0xFFFFFF) | ((i / 16) % 2 ? 0xFF000000u : 0);
      BlendParams p;
      for (auto& b : p.bright) b = uint16_t(trial % 4 == 0 ? 255 : rng() % 256);
      p.param = uint16_t(trial % 5 == 0 ? 255 : trial % 7 == 0 ? 0 : rng() % 256);
      p.useAlpha = trial % 2 == 0;
      // A keyed picture: alpha 0 or 255 only, drawn at full parameter.
      if (trial % 8 == 0) {
        p.keyOnly = true;
        p.param = 255;
        for (auto& px : src) px = (px & 0xFFFFFF) | (rng() % 3 ? 0xFF000000u : 0);
      }
      uint32_t color = rng();
      int alpha = trial % 6 == 0 ? 255 : int(rng() % 256);

      // Two rows of w pixels with pitch w + 1: the pixel between them stays.
      const int w = n / 2;
      const ptrdiff_t pitch = w + 1;
      std::vector<uint32_t> a = dst, b = dst;
      scalar.blend(src.data(), pitch, a.data(), pitch, w, 2, p);
      vec.blend(src.data(), pitch, b.data(), pitch, w, 2, p);
      ASSERT_EQ(a, b) << "blend, path " << int(path) << " trial " << trial;
      a = b = dst;
      scalar.fill(a.data(), pitch, w, 2, color, alpha);
      vec.fill(b.data(), pitch, w, 2, color, alpha);
      ASSERT_EQ(a, b) << "fill, path " << int(path) << " trial " << trial;
      a = b = dst;
      scalar.copy(src.data(), pitch, a.data(), pitch, w, 2);
      vec.copy(src.data(), pitch, b.data(), pitch, w, 2);
      ASSERT_EQ(a, b) << "copy, path " << int(path) << " trial " << trial;
      a = b = dst;
      scalar.copyRgb(src.data(), pitch, a.data(), pitch, w, 2);
      vec.copyRgb(src.data(), pitch, b.data(), pitch, w, 2);
      ASSERT_EQ(a, b) << "copyRgb, path " << int(path) << " trial " << trial;
      EXPECT_EQ(a[size_t(w)], dst[size_t(w)]);                  // nothing between the rows
      EXPECT_EQ(a[size_t(2 * w + 1)], dst[size_t(2 * w + 1)]);  // nor past the last
    }
  }
#if defined(__x86_64__)
  EXPECT_GE(tested, 1);
#endif
}

}  // namespace
