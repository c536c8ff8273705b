// Handles, sub-images, the drawing state and the pixels that drawing leaves,
// read back from the presented headless frame.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "image/image_files.h"
#include "media/image/image_internal.h"
#include "media/layer.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "support/test_support.h"

namespace {

using imgtest::Pixels;

class DrawTest : public qmtest::MediaTest {
 protected:
  // Each test starts from the same drawing state: rasterizing on, magenta (255, 0, 255) as the key
  // colour, the back buffer as target, no blending at full parameter and full brightness. Without
  // this, a test would inherit blend, brightness or target settings left behind by whichever test
  // ran before it.
  void SetUp() override {
    qmtest::MediaTest::SetUp();
    SetRasterizing(1);
    SetTransparentColor(255, 0, 255);
    SelectDrawTarget(DrawTargetBack);
    SetBlendMode(BlendNone, AlphaFull);
    SetDrawBrightness(255, 255, 255);
  }
  // An image from 0xAARRGGBB pixels (through the raw BGRA reader).
  int Make(int w, int h, const Pixels& px) {
    // Uses the raw BGRA writer with one byte per channel, so the decoder reproduces each
    // 0xAARRGGBB word exactly. The guard is held for the duration of the load. Returns the new
    // handle, or a negative value if loading fails.
    imgtest::Bytes raw = imgtest::RawBgra(w, h, 1, px);
    media::FacadeGuard guard;
    return media::LoadImageFromMemory(raw.data(), raw.size(), "test");
  }
  void Clear(uint32_t rgb) {
    // Blending is reset first so the fill replaces every pixel instead of mixing with them. As a
    // side effect, later draws in the same test also run with BlendNone and AlphaFull until the
    // test sets another mode.
    SetBlendMode(BlendNone, AlphaFull);
    DrawRectangle(0, 0, 640, 480, rgb, RectFilled);
  }
  const std::vector<uint32_t>& Show() {
    // Presents a frame each time it is called. The back buffer keeps its picture across presents,
    // so calling Show repeatedly with no drawing in between returns the same pixels.
    EXPECT_EQ(PresentFrame(), 0);
    return headless::Frame();
  }
  // Presents a whole frame for each pixel read. The index is row-major with a 640-pixel pitch; for
  // example (5, 5) reads element 5 × 640 + 5 = 3205.
  uint32_t At(int x, int y) { return Show()[size_t(y) * 640 + size_t(x)]; }
  // Returns -1 when ImageSize reports failure, so a refused handle produces the same -1 that the
  // case tables use to mean "refused".
  static int Width(int h) {
    int w = 0, ht = 0;
    return media::ImageSize(h, &w, &ht) ? w : -1;
  }
  static int Height(int h) {
    int w = 0, ht = 0;
    return media::ImageSize(h, &w, &ht) ? ht : -1;
  }
};

TEST_F(DrawTest, HandlesAreCheckedAndNotReusedAfterFree) {
  int a = Make(1, 1, {0xFFFFFFFFu});
  ASSERT_GE(a, 0);
  // The handle layout this test pins down: the bits under 0x78000000 must read exactly 0x08000000,
  // and the low 16 bits name the table slot.
  EXPECT_EQ(a & 0x78000000, 0x08000000);
  ASSERT_EQ(FreeImage(a, ImageFreeQuiet), 0);
  int b = Make(1, 1, {0xFFFFFFFFu});
  ASSERT_GE(b, 0);
  EXPECT_EQ(b & 0xFFFF, a & 0xFFFF);  // same slot, new check number
  EXPECT_NE(a, b);
  // Every operation on the freed handle `a` fails with -1, while `b`, which sits in the same slot
  // with a different check number, still draws.
  EXPECT_EQ(DrawImage(0, 0, a, DrawOpaque), -1);
  EXPECT_EQ(CreateSubImage(0, 0, 1, 1, a), -1);
  EXPECT_EQ(FreeImage(a, ImageFreeQuiet), -1);
  EXPECT_EQ(SelectDrawTarget(a), -1);
  EXPECT_EQ(DrawImage(0, 0, b, DrawOpaque), 0);

  // Rejected handle values, in order: negative, zero, `b` with its 0x08000000 bit cleared, `b`
  // with an extra high bit set, slot 0x8000 (one past the 32768 slots filled in the next test),
  // and `b` with the lowest bit above the slot flipped.
  for (int bad : {-1, 0, b & ~0x08000000, b | 0x10000000, (b & ~0xFFFF) | 0x8000, b ^ 0x00010000})
    EXPECT_EQ(DrawImageStretched(0, 0, 4, 4, bad, DrawOpaque), -1) << std::hex << bad;
}

TEST_F(DrawTest, HighWaterMarkFallsPastEmptySlots) {
  int base = media::ImageHighWater();
  int h1 = Make(1, 1, {0}), h2 = Make(1, 1, {0}), h3 = Make(1, 1, {0});
  EXPECT_EQ(media::ImageHighWater(), base + 3);
  FreeImage(h2, ImageFreeQuiet);
  // Freeing a middle slot leaves the mark alone. Freeing the top slot drops the mark past the
  // empty h2 slot as well, down to base + 1.
  EXPECT_EQ(media::ImageHighWater(), base + 3);
  FreeImage(h3, ImageFreeQuiet);
  EXPECT_EQ(media::ImageHighWater(), base + 1);
  FreeImage(h1, ImageFreeQuiet);
  EXPECT_EQ(media::ImageHighWater(), base);

  // Once the mark reaches the end of the table, the lowest free slot is taken.
  int src = Make(1, 1, {0});
  std::vector<int> all;
  while (media::ImageHighWater() < 32768) all.push_back(CreateSubImage(0, 0, 1, 1, src));
  int victim = all[100];
  ASSERT_EQ(FreeImage(all[300], ImageFreeQuiet), 0);
  ASSERT_EQ(FreeImage(victim, ImageFreeQuiet), 0);
  // all[300] is freed before all[100]. The reused slot is victim's, which is the lower of the two,
  // so the lowest free slot is chosen over the most recently freed one.
  int reused = CreateSubImage(0, 0, 1, 1, src);
  EXPECT_EQ(reused & 0xFFFF, victim & 0xFFFF);
  EXPECT_EQ(DrawImage(0, 0, victim, DrawOpaque), -1);
  EXPECT_EQ(DrawImage(0, 0, reused, DrawOpaque), 0);
  EXPECT_EQ(media::ImageHighWater(), 32768);
  for (int h : all) FreeImage(h, ImageFreeQuiet);
  FreeImage(reused, ImageFreeQuiet);
  FreeImage(src, ImageFreeQuiet);
  // Freeing everything must bring the mark back to base, so later tests see the same table.
  EXPECT_EQ(media::ImageHighWater(), base);
}

TEST_F(DrawTest, SubImagesClipAtRightAndBottomAndShareStorage) {
  Pixels px(8 * 4);
  // Each pixel's low bits hold its own index, so a drawn colour reveals which source pixel it came
  // from: pixel (x, y) carries y × 8 + x.
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i);
  int src = Make(8, 4, px);
  // Requests that reach past the right or bottom edge are trimmed to the image: (6, 1, 5×2)
  // becomes 2 wide because 8 − 6 = 2, and (7, 3, 9×9) becomes 1×1. An origin on the far edge or at
  // a negative coordinate is refused.
  struct Case {
    int x, y, w, h;
    int ew, eh;  // -1: refused
  } cases[] = {
      {2, 1, 3, 2, 3, 2},   {6, 1, 5, 2, 2, 2},   {1, 3, 2, 9, 2, 1},    {7, 3, 9, 9, 1, 1},
      {8, 0, 1, 1, -1, -1}, {0, 4, 1, 1, -1, -1}, {-1, 0, 2, 2, -1, -1}, {0, -1, 2, 2, -1, -1},
  };
  for (const Case& c : cases) {
    int sub = CreateSubImage(c.x, c.y, c.w, c.h, src);
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    if (c.ew < 0) {
      EXPECT_EQ(sub, -1);
      continue;
    }
    ASSERT_GE(sub, 0);
    EXPECT_EQ(Width(sub), c.ew);
    EXPECT_EQ(Height(sub), c.eh);
  }
  // A sub-image of a sub-image starts at the sum of the offsets, and outlives its source.
  int mid = CreateSubImage(2, 1, 5, 3, src);
  int inner = CreateSubImage(1, 1, 2, 2, mid);
  FreeImage(src, ImageFreeQuiet);
  FreeImage(mid, ImageFreeQuiet);
  Clear(0);
  ASSERT_EQ(DrawImage(0, 0, inner, DrawOpaque), 0);
  // mid starts at (2, 1) and inner adds (1, 1), so inner's origin is source (3, 2), which holds 2
  // × 8 + 3 = 19. Inner pixel (1, 1) comes from source (4, 3), which holds 28.
  EXPECT_EQ(At(0, 0), uint32_t(2 * 8 + 3));
  EXPECT_EQ(At(1, 1), uint32_t(3 * 8 + 4));
}

// Source (200, 100, 50) over target (10, 20, 30).
TEST_F(DrawTest, BlendModesAlphaAndKeyPerPixel) {
  const uint32_t target = 0x0A141E;
  struct Case {
    const char* what;
    uint32_t src;
    int mode, param, transparent;
    int br, bg, bb;
    uint32_t expected;
  } cases[] = {
      {"mode 0 opaque", 0xFFC86432u, BlendNone, 7, DrawTransparent, 255, 255, 255, 0xC86432},
      {"mode 1 half", 0xFFC86432u, BlendAlpha, 128, DrawOpaque, 255, 255, 255, 0x693C28},
      {"mode 1 full", 0xFFC86432u, BlendAlpha, 255, DrawTransparent, 255, 255, 255, 0xC86432},
      {"mode 1 zero", 0xFFC86432u, BlendAlpha, 0, DrawTransparent, 255, 255, 255, target},
      {"mode 1 clamp 300", 0xFFC86432u, BlendAlpha, 300, DrawOpaque, 255, 255, 255, 0xC86432},
      {"mode 1 clamp -5", 0xFFC86432u, BlendAlpha, -5, DrawOpaque, 255, 255, 255, target},
      {"pixel alpha, mode 0", 0x80C86432u, BlendNone, 255, DrawTransparent, 255, 255, 255, 0x693C28},
      {"pixel alpha, mode 1", 0x80C86432u, BlendAlpha, 255, DrawTransparent, 255, 255, 255, 0x693C28},
      {"pixel alpha ignored", 0x80C86432u, BlendAlpha, 255, DrawOpaque, 255, 255, 255, 0xC86432},
      {"alpha times parameter", 0x80C86432u, BlendAlpha, 128, DrawTransparent, 255, 255, 255, 0x392823},
      {"key skipped", 0xFFFF00FFu, BlendNone, 255, DrawTransparent, 255, 255, 255, target},
      {"key drawn opaque", 0xFFFF00FFu, BlendNone, 255, DrawOpaque, 255, 255, 255, 0xFF00FF},
      {"brightness", 0xFFC86432u, BlendNone, 255, DrawOpaque, 128, 255, 0, 0x646400},
      {"brightness clamps", 0xFFC86432u, BlendNone, 255, DrawOpaque, 300, 999, -4, 0xC86400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int img = Make(1, 1, {c.src});
    Clear(target);
    SetDrawBrightness(c.br, c.bg, c.bb);
    // The blend mode is set after Clear, because Clear resets it to BlendNone; this way the case's
    // mode applies only to the image draw.
    SetBlendMode(c.mode, c.param);
    ASSERT_EQ(DrawImage(5, 5, img, c.transparent), 0);
    EXPECT_EQ(At(5, 5), c.expected) << std::hex << At(5, 5);
    // Brightness is restored so that the next case starts from full brightness.
    SetDrawBrightness(255, 255, 255);
    FreeImage(img, ImageFreeQuiet);
  }
}

TEST_F(DrawTest, BlackBrightnessKeepsTheShape) {
  // At brightness 0 the red pixel turns black, but the key pixel and the alpha-0 pixel still leave
  // the white background showing, so transparency is decided from the source pixel before
  // brightness is applied.
  int img = Make(3, 1, {0xFFFF00FFu, 0xFFFF0000u, 0x00123456u});
  Clear(0xFFFFFF);
  SetDrawBrightness(0, 0, 0);
  DrawImage(0, 0, img, DrawTransparent);
  const std::vector<uint32_t>& f = Show();
  EXPECT_EQ(f[0], 0xFFFFFFu);
  EXPECT_EQ(f[1], 0x000000u);
  EXPECT_EQ(f[2], 0xFFFFFFu);
}

TEST_F(DrawTest, PositionsRoundHalfToEven) {
  int img = Make(1, 1, {0xFFFFFFFFu});
  struct Case {
    float x, y;
    int px, py;
  } cases[] = {{10.5f, 3.0f, 10, 3}, {11.5f, 2.5f, 12, 2}, {-0.5f, 0.49f, 0, 0}, {4.51f, 7.5f, 5, 8}};
  for (const Case& c : cases) {
    Clear(0);
    DrawImage(c.x, c.y, img, DrawOpaque);
    const std::vector<uint32_t>& f = Show();
    size_t lit = 0;
    // Records the index of the last lit pixel. Only one pixel is drawn, so this is its position.
    for (size_t i = 0; i < f.size(); ++i)
      if (f[i]) lit = i;
    EXPECT_EQ(lit, size_t(c.py) * 640 + size_t(c.px)) << c.x << "," << c.y;
  }
  // Far off or not a number: nothing drawn, not an error.
  EXPECT_EQ(DrawImage(1e30f, 0, img, DrawOpaque), 0);
  EXPECT_EQ(DrawImageStretched(0, 0, float(std::nan("")), 5, img, DrawOpaque), 0);
}

TEST_F(DrawTest, RectangleCornersExtentAndOutline) {
  uint32_t red = PackColor(255, 0, 0);
  // Packs the channels as 0x00RRGGBB.
  EXPECT_EQ(PackColor(255, 0, 255), 0xFF00FFu);
  // Corner order does not matter; the far corner is excluded.
  for (auto c : std::vector<std::vector<int>>{{2, 3, 6, 5}, {6, 5, 2, 3}, {6, 3, 2, 5}, {2, 5, 6, 3}}) {
    Clear(0);
    EXPECT_EQ(DrawRectangle(c[0], c[1], c[2], c[3], red, RectFilled), 0);
    const std::vector<uint32_t>& f = Show();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(f[size_t(y * 640 + x)], (x >= 2 && x < 6 && y >= 3 && y < 5) ? red : 0u) << x << "," << y;
  }
  // Zero width or height: nothing.
  Clear(0);
  // A rectangle from (4, 4) to (4, 9) has zero width; the outline from (4, 4) to (9, 4) has zero
  // height.
  DrawRectangle(4, 4, 4, 9, red, RectFilled);
  DrawRectangle(4, 4, 9, 4, red, RectOutline);
  for (uint32_t p : Show()) ASSERT_EQ(p, 0u);
  // Corners at the ends of int: the outline lies off screen, the fill covers it.
  DrawRectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX, red, RectOutline);
  for (uint32_t p : Show()) ASSERT_EQ(p, 0u);
  // With the corners sorted, this fill spans the whole int range and so covers every screen pixel.
  DrawRectangle(INT_MAX, INT_MAX, INT_MIN, INT_MIN, red, RectFilled);
  for (uint32_t p : Show()) ASSERT_EQ(p, red);
  // Outline of 5 x 4 at half alpha: each border pixel blended once, corners too.
  Clear(0);
  SetBlendMode(BlendAlpha, 128);
  DrawRectangle(1, 1, 6, 5, 0xFFFFFF, RectOutline);
  const std::vector<uint32_t>& f = Show();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) {
      // The rectangle (1, 1)–(6, 5) is 5 × 4, so its border runs along x = 1 or 5 and y = 1 or 4.
      // White at 128/255 over black gives 0x80. A corner blended twice would come out near 0xBF
      // instead.
      bool border = x >= 1 && x < 6 && y >= 1 && y < 5 && (x == 1 || x == 5 || y == 1 || y == 4);
      EXPECT_EQ(f[size_t(y * 640 + x)], border ? 0x808080u : 0u) << x << "," << y;
    }
}

TEST_F(DrawTest, ClipRectIsSortedClampedAndApplied) {
  int img = Make(4, 4, Pixels(16, 0xFF00FF00u));
  Clear(0);
  SetClipRect(3, 900, 1, 2);  // -> (1, 2) to (3, 480)
  DrawImage(0, 0, img, DrawOpaque);
  // Spans the full width along the bottom rows. After clipping, only columns 1 and 2 of row 479
  // turn blue, as the checks on columns 0, 2 and 3 confirm.
  DrawRectangle(-50, 470, 700, 900, 0xFF, RectFilled);
  const std::vector<uint32_t>& f = Show();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(f[size_t(y * 640 + x)], (x >= 1 && x < 3 && y >= 2 && y < 4) ? 0x00FF00u : 0u) << x << "," << y;
  EXPECT_EQ(f[479 * 640 + 0], 0u);
  EXPECT_EQ(f[479 * 640 + 2], 0xFFu);
  EXPECT_EQ(f[479 * 640 + 3], 0u);
}

TEST_F(DrawTest, StretchNearestAndBilinear) {
  // The source is black and white on the top row, blue and red on the bottom. Stretched to 4×4
  // with the nearest filter, each source pixel becomes a 2×2 block.
  int img = Make(2, 2, {0xFF000000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFFFF0000u});
  Clear(0x111111);
  DrawImageStretched(0, 0, 4, 4, img, DrawOpaque);
  DrawImageStretched(13, 0, 9, 2, img, DrawOpaque);  // mirrored left-right
  const std::vector<uint32_t>& f = Show();
  uint32_t expected[4][4] = {{0, 0, 0xFFFFFF, 0xFFFFFF},
                             {0, 0, 0xFFFFFF, 0xFFFFFF},
                             {0xFF, 0xFF, 0xFF0000, 0xFF0000},
                             {0xFF, 0xFF, 0xFF0000, 0xFF0000}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(f[size_t(y * 640 + x)], expected[y][x]) << x << "," << y;
  // The mirrored copy covers columns 9–12 and rows 0–1: white at column 9, black at column 12, and
  // red at the left of row 1. f[4 × 640 + 4] keeps the background, showing that the far corner of
  // the 4×4 stretch is excluded.
  EXPECT_EQ(f[9], 0xFFFFFFu);
  EXPECT_EQ(f[12], 0u);
  EXPECT_EQ(f[640 + 9], 0xFF0000u);
  EXPECT_EQ(f[4 * 640 + 4], 0x111111u);

  // Bilinear: halfway between black and white across a 1 x 2 picture drawn 4 wide.
  int ramp = Make(2, 1, {0xFF000000u, 0xFFFFFFFFu});
  SetDrawFilterMode(FilterBilinear);
  Clear(0);
  DrawImageStretched(0, 0, 4, 1, ramp, DrawOpaque);
  const std::vector<uint32_t>& g = Show();
  EXPECT_EQ(g[0], 0u);
  EXPECT_EQ(g[3], 0xFFFFFFu);
  // Only the ordering of the two middle pixels is checked, not their exact interpolated values.
  EXPECT_GT(g[1] & 255, 0u);
  EXPECT_LT(g[1] & 255, g[2] & 255);
  // Restores the nearest filter, which SetUp does not reset.
  SetDrawFilterMode(FilterNearest);
}

TEST_F(DrawTest, BackBufferKeepsItsPictureAndFrontShowsWhenSelected) {
  Clear(0x0000AA);
  EXPECT_EQ(At(0, 0), 0x0000AAu);
  EXPECT_EQ(At(0, 0), 0x0000AAu);          // presenting again keeps the picture
  DrawRectangle(0, 0, 1, 1, 0x00CC00, RectFilled);  // overlay over the previous frame
  EXPECT_EQ(At(0, 0), 0x00CC00u);
  EXPECT_EQ(At(1, 0), 0x0000AAu);
  // While the front buffer is selected, its fill shows at the next present. After switching back,
  // the back buffer still holds 0x0000AA, so drawing to the front did not touch it.
  ASSERT_EQ(SelectDrawTarget(DrawTargetFront), 0);
  DrawRectangle(0, 0, 640, 480, 0x330000, RectFilled);
  EXPECT_EQ(At(5, 5), 0x330000u);
  ASSERT_EQ(SelectDrawTarget(DrawTargetBack), 0);
  EXPECT_EQ(At(5, 5), 0x0000AAu);
}

TEST_F(DrawTest, DrawSurfacesAsTargets) {
  int surface = CreateDrawSurface(8, 8);
  int spot = Make(1, 1, {0xFFFFFF00u});
  ASSERT_GE(surface, 0);
  Clear(0x000080);
  ASSERT_EQ(SelectDrawTarget(surface), 0);
  EXPECT_EQ(DrawImage(0, 0, surface, DrawOpaque), -1);  // not onto itself
  DrawRectangle(0, 0, 8, 8, 0xFF00FF, RectFilled);      // the key colour: transparent when drawn
  DrawImage(2, 3, spot, DrawOpaque);
  DrawImage(9, 9, spot, DrawOpaque);  // outside the surface's clip
  ASSERT_EQ(SelectDrawTarget(DrawTargetBack), 0);
  DrawImage(100, 100, surface, DrawTransparent);
  const std::vector<uint32_t>& f = Show();
  // The spot drawn at (2, 3) on the surface lands at (102, 103). The magenta fill is skipped under
  // DrawTransparent, so (100, 100) shows the background. (109, 109) lies outside the 8×8 surface.
  EXPECT_EQ(f[103 * 640 + 102], 0xFFFF00u);
  EXPECT_EQ(f[100 * 640 + 100], 0x000080u);
  EXPECT_EQ(f[109 * 640 + 109], 0x000080u);

  // Freeing the selected surface sends drawing back to the back buffer.
  SelectDrawTarget(surface);
  // After the selected surface is freed, the next rectangle must reach the back buffer, not the
  // freed surface.
  FreeImage(surface, ImageFreeQuiet);
  DrawRectangle(0, 0, 2, 2, 0x445566, RectFilled);
  EXPECT_EQ(At(1, 1), 0x445566u);
}

TEST_F(DrawTest, RasterizingOffValidatesButTouchesNothing) {
  int img = Make(2, 2, Pixels(4, 0xFFFFFFFFu));
  Clear(0x123456);
  SetRasterizing(0);
  // With rasterizing off, valid calls still return 0 and an invalid handle (img + 1) still returns
  // -1, but the presented frame keeps the colour from Clear.
  EXPECT_EQ(DrawImage(0, 0, img, DrawTransparent), 0);
  EXPECT_EQ(DrawImageStretched(0, 0, 50, 50, img, DrawOpaque), 0);
  EXPECT_EQ(DrawRectangle(0, 0, 640, 480, 0, RectFilled), 0);
  EXPECT_EQ(DrawImage(0, 0, img + 1, DrawTransparent), -1);
  SetRasterizing(1);
  for (uint32_t p : Show()) ASSERT_EQ(p, 0x123456u);
}

// A small scene as the game draws one: background, keyed cells cut from a
// sheet at row brightness, a faded sprite and a translucent band.
TEST_F(DrawTest, SceneMatchesExpectedFrame) {
  Pixels sheet(8 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) sheet[size_t(y * 8 + x)] = (x + y) % 3 == 0 ? 0xFFFF00FFu : 0xFF8040C0u;
  int sheetImg = Make(8, 4, sheet);
  int cell = CreateSubImage(4, 0, 4, 4, sheetImg);
  std::vector<uint32_t> expected(640 * 480, 0x203040);
  Clear(0x203040);
  SetBlendMode(BlendAlpha, AlphaFull);
  for (int i = 0; i < 3; ++i) {
    // Brightness 255, 155 and 55 for the three cells, drawn at x = 10, 15 and 20. The cells are 4
    // wide, so they never overlap. With b = 155, red is 0x80 × 155 / 255 → 77.
    int b = 255 - 100 * i;
    SetDrawBrightness(b, b, b);
    DrawImage(float(10 + 5 * i), 20.0f, cell, DrawTransparent);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        uint32_t s = sheet[size_t(y * 8 + 4 + x)];
        if (s == 0xFFFF00FFu) continue;
        expected[size_t((20 + y) * 640 + 10 + 5 * i + x)] =
            (uint32_t(0x80 * b / 255) << 16) | (uint32_t(0x40 * b / 255) << 8) | uint32_t(0xC0 * b / 255);
      }
  }
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, 150);
  // Black at parameter 150 leaves 105/255 of the background: red 0x20 × 105 / 255 → 13. The band
  // covers rows 100–109, clear of the sprites in rows 20–23.
  DrawRectangle(0, 100, 640, 110, PackColor(0, 0, 0), RectFilled);
  for (int y = 100; y < 110; ++y)
    for (int x = 0; x < 640; ++x)
      expected[size_t(y * 640 + x)] = (0x20 * 105 / 255) << 16 | (0x30 * 105 / 255) << 8 | (0x40 * 105 / 255);
  EXPECT_EQ(Show(), expected);
}

}  // namespace
