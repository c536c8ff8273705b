// The SDL backend on SDL's own stand-ins: the dummy video driver (a window
// whose picture lands in a memory surface), the dummy audio driver (a device
// that pulls the callback in real time) and virtual game controllers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/media.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_layout.h"
#include "platform/sdl/sdl_scale.h"

namespace {

class DummyDrivers : public ::testing::Environment {
 public:
  void SetUp() override {
    // Never a real window or sound card, whatever the developer's desktop offers.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
};
::testing::Environment* const dummyDrivers = ::testing::AddGlobalTestEnvironment(new DummyDrivers);

// ---- picture placement (no SDL) ----

TEST(SdlLayout, FitsThePictureCentredWithTheRightFilter) {
  struct Case {
    int outW, outH;
    sdlb::PictureFit want;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480, 1, false}},        // as is
      {1280, 1024, {0, 32, 1280, 960, 1, false}},    // 2x, bars above and below
      {2560, 1440, {320, 0, 1920, 1440, 1, false}},  // 3x, bars at the sides
      {1920, 1080, {240, 0, 1440, 1080, 3, true}},   // 2.25x: 3x nearest, then linear
      {800, 600, {0, 0, 800, 600, 2, true}},         // 1.25x
      {480, 800, {0, 220, 480, 360, 1, true}},       // smaller than the picture: linear only
      {6000, 4500, {0, 0, 6000, 4500, 1, true}},     // 9.375x: past the prescale limit
      {0, 0, {0, 0, 0, 0, 1, false}},                // minimised
      {1, 1, {0, 0, 0, 0, 1, false}},                // nothing left of the picture
  };
  for (const Case& c : cases) {
    sdlb::PictureFit got = sdlb::FitPicture(c.outW, c.outH, 640, 480);
    SCOPED_TRACE(testing::Message() << c.outW << "x" << c.outH);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.w, c.want.w);
    EXPECT_EQ(got.h, c.want.h);
    EXPECT_EQ(got.prescale, c.want.prescale);
    EXPECT_EQ(got.linear, c.want.linear);
    EXPECT_LE(got.x + got.w, c.outW);
    EXPECT_LE(got.y + got.h, c.outH);
  }
}

TEST(SdlLayout, NearestFitTakesWholeScalesWhileTheyFillEnough) {
  struct Case {
    int outW, outH;
    int x, y, w, h, factor;  // factor 0: not a whole number
  };
  const Case cases[] = {
      {640, 480, 0, 0, 640, 480, 1},
      {1280, 1024, 0, 32, 1280, 960, 2},     // 2x, bars above and below
      {1920, 1080, 320, 60, 1280, 960, 2},   // 2x keeps 89 % of the fitted 1440
      {1600, 1200, 160, 120, 1280, 960, 2},  // 2x keeps 80 %: still whole
      {1366, 768, 171, 0, 1024, 768, 0},     // 1x would keep 62 %: fitted, 1.6x
      {1000, 700, 33, 0, 933, 700, 0},
      {800, 480, 80, 0, 640, 480, 1},
      {480, 800, 0, 220, 480, 360, 0},  // smaller than the picture
      {0, 0, 0, 0, 0, 0, 1},
      {1, 1, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    sdlb::PictureFit got = sdlb::FitPictureNearest(c.outW, c.outH, 640, 480);
    SCOPED_TRACE(testing::Message() << c.outW << "x" << c.outH);
    EXPECT_EQ(got.x, c.x);
    EXPECT_EQ(got.y, c.y);
    EXPECT_EQ(got.w, c.w);
    EXPECT_EQ(got.h, c.h);
    if (c.w > 0) {
      EXPECT_EQ(got.prescale, c.factor);
    }
    EXPECT_FALSE(got.linear);
  }
}

// The player's scaling on both ways: the GPU's (cpu false) and the window's
// own pixels (cpu true). Auto is what each way did before there was a choice.
TEST(SdlLayout, ScalingModesOnBothWays) {
  using sdlb::Scaling;
  struct Case {
    Scaling scaling;
    bool cpu;
    int outW, outH;
    int x, y, w, h, prescale;
    bool linear;
  };
  const Case cases[] = {
      // A 1280 x 800 handheld: 1x is the only whole scale.
      {Scaling::Whole, false, 1280, 800, 320, 160, 640, 480, 1, false},
      {Scaling::Whole, true, 1280, 800, 320, 160, 640, 480, 1, false},
      {Scaling::FitSharp, false, 1280, 800, 107, 0, 1066, 800, 2, true},
      {Scaling::FitSharp, true, 1280, 800, 107, 0, 1066, 800, 0, false},
      {Scaling::FitSmooth, false, 1280, 800, 107, 0, 1066, 800, 1, true},
      {Scaling::FitSmooth, true, 1280, 800, 107, 0, 1066, 800, 0, false},
      {Scaling::Auto, true, 1280, 800, 107, 0, 1066, 800, 0, false},
      {Scaling::Auto, false, 1280, 800, 107, 0, 1066, 800, 2, true},
      // 1920 x 1080: 2x.
      {Scaling::Whole, false, 1920, 1080, 320, 60, 1280, 960, 1, false},
      {Scaling::Whole, true, 1920, 1080, 320, 60, 1280, 960, 2, false},
      {Scaling::FitSharp, true, 1920, 1080, 240, 0, 1440, 1080, 0, false},
      // 1280 x 960 is a whole scale whichever way is asked for.
      {Scaling::FitSmooth, false, 1280, 960, 0, 0, 1280, 960, 1, true},
      {Scaling::FitSharp, true, 1280, 960, 0, 0, 1280, 960, 2, false},
      // Smaller than the picture: no whole scale fits, so it is fitted.
      {Scaling::Whole, false, 480, 400, 0, 20, 480, 360, 1, true},
      {Scaling::Whole, true, 480, 400, 0, 20, 480, 360, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.scaling) << (c.cpu ? " cpu " : " gpu ") << c.outW << "x"
                                    << c.outH);
    const sdlb::PictureFit got = sdlb::FitPictureFor(c.scaling, c.cpu, c.outW, c.outH, 640, 480);
    EXPECT_EQ(got.x, c.x);
    EXPECT_EQ(got.y, c.y);
    EXPECT_EQ(got.w, c.w);
    EXPECT_EQ(got.h, c.h);
    EXPECT_EQ(got.prescale, c.prescale);
    EXPECT_EQ(got.linear, c.linear);
  }
}

// The enlargement against the plain definition of nearest sampling, for whole
// factors (the vector paths and their tails) and for the rest.
TEST(SdlScale, NearestScalingPicksTheSourcePixelOfEachDestinationPixel) {
  struct Case {
    int srcW, srcH, dstW, dstH;
  };
  const Case cases[] = {
      {640, 480, 1280, 960}, {13, 7, 26, 14},       {13, 7, 39, 21}, {13, 7, 52, 28}, {13, 7, 65, 35},
      {5, 3, 5, 3},          {640, 480, 1024, 768}, {13, 7, 20, 11}, {13, 7, 6, 4},   {1, 1, 9, 9},
  };
  sdlb::NearestScaler scaler;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH);
    const int srcPitch = c.srcW + 3, dstPitch = c.dstW + 5;
    std::vector<uint32_t> src(static_cast<size_t>(srcPitch) * c.srcH);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    const uint32_t guard = 0xDEADBEEF;
    std::vector<uint32_t> dst(static_cast<size_t>(dstPitch) * c.dstH + 1, guard);
    scaler.Scale(src.data(), c.srcW, c.srcH, srcPitch, dst.data(), c.dstW, c.dstH, dstPitch);
    int wrong = 0;
    for (int y = 0; y < c.dstH; ++y) {
      for (int x = 0; x < c.dstW; ++x) {
        const uint32_t want = src[static_cast<size_t>(y * c.srcH / c.dstH) * srcPitch + x * c.srcW / c.dstW];
        wrong += dst[static_cast<size_t>(y) * dstPitch + x] != want;
      }
      for (int x = c.dstW; x < dstPitch; ++x) wrong += dst[static_cast<size_t>(y) * dstPitch + x] != guard;
    }
    EXPECT_EQ(dst.back(), guard);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(SdlLayout, WindowSizeFollowsTheScaleAndFitsTheDesktop) {
  struct Case {
    double scale;
    int boundsW, boundsH;
    int w, h;
  };
  const Case cases[] = {
      {1.0, 1920, 1080, 640, 480},     {1.5, 1920, 1080, 960, 720},   {2.0, 1920, 1040, 1280, 960},
      {2.0, 1024, 768, 1024, 768},     {3.0, 1920, 1040, 1386, 1040}, {0.0, 1920, 1080, 640, 480},
      {-2.0, 1920, 1080, 640, 480},    {NAN, 1920, 1080, 640, 480},   {INFINITY, 1920, 1080, 640, 480},
      {1e300, 1920, 1080, 1440, 1080}, {0.001, 1920, 1080, 1, 1},     {2.0, 0, 0, 1280, 960},
  };
  for (const Case& c : cases) {
    sdlb::Size got = sdlb::WindowSizeFor(640, 480, c.scale, c.boundsW, c.boundsH);
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " in " << c.boundsW << "x" << c.boundsH);
    EXPECT_EQ(got.w, c.w);
    EXPECT_EQ(got.h, c.h);
  }
}

// ---- the backend on dummy drivers ----

void Drain() {
  plat::Event e;
  while (plat::PollEvent(&e)) {
  }
}

std::vector<plat::Event::Kind> PollAll() {
  std::vector<plat::Event::Kind> kinds;
  plat::Event e;
  while (plat::PollEvent(&e)) kinds.push_back(e.kind);
  return kinds;
}

class SdlBackend : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plat::Startup()); }
  void TearDown() override {
    plat::Shutdown();
    EXPECT_EQ(SDL_WasInit(0), 0u) << "Shutdown left SDL running";
  }
  void OpenWindow(bool fullscreen = false, double scale = 1.0) {
    plat::WindowDesc desc{"Quill Marsh", 640, 480, fullscreen, scale};
    ASSERT_TRUE(plat::WindowOpen(desc));
    Drain();
  }
  SDL_Window* Window() { return SDL_GetWindowFromID(sdlb::WindowId()); }
};

TEST_F(SdlBackend, StartupTwiceNeedsOneShutdownAndCyclesCleanly) {
  ASSERT_TRUE(plat::Startup());  // second call: already up
  OpenWindow();
  plat::Shutdown();
  EXPECT_EQ(SDL_WasInit(0), 0u);
  EXPECT_FALSE(plat::WindowExists());
  plat::Shutdown();  // harmless when down
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_TRUE(plat::Startup());
    OpenWindow(cycle % 2 == 0);
    EXPECT_TRUE(plat::WindowExists());
    plat::WindowClose();
    EXPECT_FALSE(plat::WindowExists());
    plat::Shutdown();
  }
  ASSERT_TRUE(plat::Startup());  // for TearDown
}

TEST_F(SdlBackend, ClockIsMonotonicAcrossRestarts) {
  uint64_t before = plat::TicksMs();
  plat::Shutdown();
  ASSERT_TRUE(plat::Startup());
  plat::SleepMs(2);
  EXPECT_GE(plat::TicksMs(), before + 2);  // SDL's own counter would start again at 0
  EXPECT_GE(plat::TicksUs() / 1000, before + 2);
}

TEST_F(SdlBackend, ReportsTheEventsTheLayerActsOn) {
  OpenWindow();
  std::atomic<int> frames{0};
  ASSERT_TRUE(
      plat::AudioOpen([](void* user, int16_t*, int n) { *static_cast<std::atomic<int>*>(user) += n; }, &frames));
  Uint32 window = sdlb::WindowId();
  Uint32 device = sdlb::AudioDeviceId();
  ASSERT_NE(window, 0u);
  ASSERT_NE(device, 0u);

  auto windowEvent = [](Uint32 id, Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    return e;
  };
  auto deviceRemoved = [](Uint32 which, bool capture) {
    SDL_Event e{};
    e.type = SDL_AUDIODEVICEREMOVED;
    e.adevice.which = which;
    e.adevice.iscapture = capture ? 1 : 0;
    return e;
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = window;

  struct Case {
    const char* name;
    SDL_Event event;
    std::vector<plat::Event::Kind> want;
  };
  const Case cases[] = {
      {"quit", quit, {plat::Event::Quit}},
      {"close button", windowEvent(window, SDL_WINDOWEVENT_CLOSE), {plat::Event::Quit}},
      {"focus gained", windowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED), {plat::Event::Activated}},
      {"focus lost", windowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST), {plat::Event::Deactivated}},
      {"another window", windowEvent(window + 1, SDL_WINDOWEVENT_FOCUS_LOST), {}},
      {"resize", windowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED), {}},
      {"our device removed", deviceRemoved(device, false), {plat::Event::AudioDeviceLost}},
      {"another device removed", deviceRemoved(device + 1, false), {}},
      {"a microphone removed", deviceRemoved(device, true), {}},
      {"mouse motion", motion, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_Event e = c.event;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_EQ(PollAll(), c.want);
  }

  // Events the layer does not see do not hide the ones it does.
  for (int i = 0; i < 1000; ++i) {
    SDL_Event e = motion;
    SDL_PushEvent(&e);
  }
  SDL_Event e = quit;
  SDL_PushEvent(&e);
  EXPECT_EQ(PollAll(), std::vector<plat::Event::Kind>{plat::Event::Quit});
  plat::AudioClose();
}

TEST_F(SdlBackend, WindowIsShownFromItsFirstExposeUntilItCloses) {
  EXPECT_FALSE(plat::WindowShown());
  plat::WindowDesc desc{"Quill Marsh", 640, 480, false, 1.0};
  ASSERT_TRUE(plat::WindowOpen(desc));
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = sdlb::WindowId();
  e.window.event = SDL_WINDOWEVENT_SHOWN;  // only asked to be mapped: not yet on the screen
  SDL_PushEvent(&e);
  Drain();
  EXPECT_FALSE(plat::WindowShown());
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_PushEvent(&e);
  Drain();
  EXPECT_TRUE(plat::WindowShown());
  plat::WindowClose();
  EXPECT_FALSE(plat::WindowShown());
  ASSERT_TRUE(plat::WindowOpen(desc));  // a new window starts unseen
  Drain();
  EXPECT_FALSE(plat::WindowShown());
  plat::WindowClose();
}

TEST_F(SdlBackend, KeyboardReportsATapOnceEvenAfterItsRelease) {
  OpenWindow();
  uint8_t keys[256];
  auto key = [](SDL_Scancode code, Uint8 repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat;
    return e;
  };
  // The pushed events do not move SDL's own key state, as a press and
  // release between two pumps would leave it: only the latch remembers.
  SDL_Event z = key(SDL_SCANCODE_Z, 0);
  SDL_PushEvent(&z);
  Drain();
  Drain();  // a pump with nothing new before anyone read keeps it
  plat::KeyboardState(keys);
  EXPECT_NE(keys[SDL_SCANCODE_Z], 0);  // HID usage 29
  EXPECT_EQ(keys[SDL_SCANCODE_X], 0);
  plat::KeyboardState(keys);  // same pump, second reader
  EXPECT_NE(keys[SDL_SCANCODE_Z], 0);
  Drain();  // read, then pumped: gone
  plat::KeyboardState(keys);
  EXPECT_EQ(keys[SDL_SCANCODE_Z], 0);

  SDL_Event repeat = key(SDL_SCANCODE_X, 1);  // auto-repeat is no new press
  SDL_PushEvent(&repeat);
  Drain();
  plat::KeyboardState(keys);
  EXPECT_EQ(keys[SDL_SCANCODE_X], 0);
}

// The picture as the dummy driver's window surface holds it, 0xRRGGBB.
uint32_t ScreenPixel(SDL_Window* window, int x, int y) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return 0xDEADBEEF;
  SDL_LockSurface(s);
  const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
  Uint32 raw = 0;
  memcpy(&raw, row + static_cast<size_t>(x) * s->format->BytesPerPixel, s->format->BytesPerPixel);
  SDL_UnlockSurface(s);
  Uint8 r, g, b;
  SDL_GetRGB(raw, s->format, &r, &g, &b);
  return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

constexpr uint32_t Fill = 0x336699, Corner = 0xFF0000;

std::vector<uint32_t> TestPicture(int pitch) {
  std::vector<uint32_t> pixels(static_cast<size_t>(pitch) * 480, Fill);
  pixels[0] = Corner;
  return pixels;
}

// Runs `body` once on each way of presenting, as QM_PRESENT forces it.
template <typename Body>
void OnBothWays(Body body) {
  for (bool surface : {true, false}) {
    SCOPED_TRACE(surface ? "surface" : "accelerated");
    setenv("QM_PRESENT", surface ? "surface" : "accelerated", 1);
    body(surface);
    unsetenv("QM_PRESENT");
  }
}

TEST_F(SdlBackend, PresentLetterboxesThePictureBetweenBlackBars) {
  OnBothWays([&](bool surface) {
    OpenWindow();
    SDL_Window* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(sdlb::WindowOnSurface(), surface);
    std::vector<uint32_t> picture = TestPicture(700);  // rows longer than the picture
    struct Case {
      int w, h;
      int destX, destY;  // where the picture's top-left pixel lands
    };
    // At 1600 x 1200 the surface way keeps the whole scale 2x.
    const Case cases[] = {{640, 480, 0, 0},
                          {800, 480, 80, 0},
                          {640, 600, 0, 60},
                          {1280, 960, 0, 0},
                          {1600, 1200, surface ? 160 : 0, surface ? 120 : 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
      SDL_SetWindowSize(window, c.w, c.h);
      Drain();
      ASSERT_TRUE(plat::Present(picture.data(), 640, 480, 700, false));
      EXPECT_EQ(ScreenPixel(window, c.destX, c.destY), Corner);
      EXPECT_EQ(ScreenPixel(window, c.w / 2, c.h / 2), Fill);
      EXPECT_EQ(ScreenPixel(window, c.w - 1 - c.destX, c.h - 1 - c.destY), Fill);
      if (c.destX > 0) {  // the bars left and right
        EXPECT_EQ(ScreenPixel(window, c.destX - 1, c.h / 2), 0u);
        EXPECT_EQ(ScreenPixel(window, c.w - c.destX, c.h / 2), 0u);
      }
      if (c.destY > 0) {  // above and below
        EXPECT_EQ(ScreenPixel(window, c.w / 2, c.destY - 1), 0u);
        EXPECT_EQ(ScreenPixel(window, c.w / 2, c.h - c.destY), 0u);
      }
    }

    // A smaller picture of another shape: where the bigger one was, bars again
    // (the surface way clears its bars only when the picture's place changes).
    SDL_SetWindowSize(window, 800, 480);
    Drain();
    ASSERT_TRUE(plat::Present(picture.data(), 640, 480, 700, false));
    std::vector<uint32_t> wide(320 * 200, Fill);
    ASSERT_TRUE(plat::Present(wide.data(), 320, 200, 320, false));
    EXPECT_EQ(ScreenPixel(window, 400, 240), Fill);
    if (surface) {  // 2x: 640 x 400 from (80, 40)
      EXPECT_EQ(ScreenPixel(window, 400, 20), 0u);
      EXPECT_EQ(ScreenPixel(window, 400, 460), 0u);
    } else {  // fitted: 768 x 480 from (16, 0)
      EXPECT_EQ(ScreenPixel(window, 400, 20), Fill);
      EXPECT_EQ(ScreenPixel(window, 8, 240), 0u);
    }
    plat::WindowClose();
  });
}

TEST_F(SdlBackend, PresentRefusesBadPicturesAndAMissingWindow) {
  std::vector<uint32_t> picture = TestPicture(640);
  EXPECT_FALSE(plat::Present(picture.data(), 640, 480, 640, true));  // no window yet
  OpenWindow();
  struct Case {
    const uint32_t* pixels;
    int w, h, pitch;
  };
  const Case bad[] = {{nullptr, 640, 480, 640},           {picture.data(), 0, 480, 640},
                      {picture.data(), 640, 0, 640},      {picture.data(), -1, 480, 640},
                      {picture.data(), 640, 480, 639},    {picture.data(), 640, -480, 640},
                      {picture.data(), 100000, 1, 100000}};
  for (const Case& c : bad) EXPECT_FALSE(plat::Present(c.pixels, c.w, c.h, c.pitch, true));
  EXPECT_TRUE(plat::Present(picture.data(), 640, 480, 640, true));
  EXPECT_TRUE(plat::Present(picture.data(), 320, 240, 640, true));  // another size: a new texture
  plat::WindowClose();
  EXPECT_FALSE(plat::Present(picture.data(), 640, 480, 640, true));
}

TEST_F(SdlBackend, OtherThreadsHandOverToTheWindowsThread) {
  OpenWindow();
  SDL_Window* window = Window();
  std::vector<uint32_t> black(640 * 480, 0);
  ASSERT_TRUE(plat::Present(black.data(), 640, 480, 640, false));
  std::vector<uint32_t> picture = TestPicture(640);
  bool presented = false;
  std::thread other([&] {
    presented = plat::Present(picture.data(), 640, 480, 640, false);
    plat::WindowSetTitle("From elsewhere");
  });
  other.join();
  EXPECT_TRUE(presented);
  EXPECT_EQ(ScreenPixel(window, 0, 0), 0u);  // not yet: only the window's thread draws
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Quill Marsh");
  Drain();
  EXPECT_EQ(ScreenPixel(window, 0, 0), Corner);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "From elsewhere");
  plat::WindowSetTitle("Here");
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Here");

  // A close from elsewhere (a fatal error on a worker) lets go of the window
  // without touching it; the window's own thread then finds none.
  std::thread closer([] { plat::WindowClose(); });
  closer.join();
  EXPECT_FALSE(plat::WindowExists());
  EXPECT_FALSE(plat::Present(picture.data(), 640, 480, 640, false));
  EXPECT_EQ(sdlb::WindowId(), 0u);
}

TEST_F(SdlBackend, SwitchesBetweenFullScreenAndAScaledCentredWindow) {
  OpenWindow(true);
  SDL_Window* window = Window();
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  ASSERT_TRUE(plat::WindowSetFullscreen(false, 1.5));
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 720);
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

  ASSERT_TRUE(plat::WindowSetFullscreen(true, 1.0));
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  bool fromOtherThread = true;
  std::thread other([&] { fromOtherThread = plat::WindowSetFullscreen(false, 1.0); });
  other.join();
  EXPECT_FALSE(fromOtherThread);  // the window's thread only
}

TEST_F(SdlBackend, IconsOfAnySizeAreTakenOrRefusedSafely) {
  std::vector<uint32_t> icon(64 * 64, 0xFF00FF00u);
  plat::WindowSetIcon(icon.data(), 32, 32);  // before the window: kept for it
  OpenWindow();
  const struct {
    const uint32_t* argb;
    int w, h;
  } cases[] = {{icon.data(), 64, 64},           {nullptr, 64, 64},  {icon.data(), 0, 16}, {icon.data(), -5, 16},
               {icon.data(), 1 << 20, 1 << 20}, {icon.data(), 1, 1}};
  for (const auto& c : cases) plat::WindowSetIcon(c.argb, c.w, c.h);
  Drain();
  EXPECT_TRUE(plat::WindowExists());
}

// ---- pads: virtual controllers plugged in and out ----

int PlugPad() {
  return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX,
                                   0);
}

// The virtual device at `deviceIndex`, as opened by the backend.
SDL_Joystick* PadDevice(int deviceIndex) {
  return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(deviceIndex));
}

TEST_F(SdlBackend, PadsKeepTheOrderOfConnectionAcrossHotPlug) {
  plat::PadState state;
  EXPECT_EQ(plat::PadCount(), 0);
  EXPECT_FALSE(plat::PadRead(0, &state));

  ASSERT_EQ(PlugPad(), 0) << SDL_GetError();
  sdlb::PadsOpenConnected();  // as at start-up, before the device's event is pumped
  Drain();
  ASSERT_EQ(plat::PadCount(), 1);  // seen twice, opened once
  ASSERT_EQ(PlugPad(), 1);
  Drain();
  ASSERT_EQ(plat::PadCount(), 2);
  SDL_Joystick* first = PadDevice(0);
  SDL_Joystick* second = PadDevice(1);
  ASSERT_NE(first, nullptr) << "the backend did not open the first controller";
  ASSERT_NE(second, nullptr);
  SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTY, 20000);
  SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
  Drain();
  ASSERT_TRUE(plat::PadRead(0, &state));
  EXPECT_EQ(state.axisX, -32768);
  EXPECT_EQ(state.axisY, 20000);
  EXPECT_EQ(state.buttons, 1u << plat::PadA);
  ASSERT_TRUE(plat::PadRead(1, &state));
  EXPECT_EQ(state.buttons, 1u << plat::PadDpadLeft);

  // The first one unplugged: the second becomes pad 0.
  ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
  Drain();
  ASSERT_EQ(plat::PadCount(), 1);
  ASSERT_TRUE(plat::PadRead(0, &state));
  EXPECT_EQ(state.buttons, 1u << plat::PadDpadLeft);
  EXPECT_FALSE(plat::PadRead(1, &state));

  // A new one joins at the end.
  ASSERT_GE(PlugPad(), 0);
  Drain();
  ASSERT_EQ(plat::PadCount(), 2);
  ASSERT_TRUE(plat::PadRead(0, &state));
  EXPECT_EQ(state.buttons, 1u << plat::PadDpadLeft);
  ASSERT_TRUE(plat::PadRead(1, &state));
  EXPECT_EQ(state.buttons, 0u);
  EXPECT_FALSE(plat::PadRead(-1, &state));
  EXPECT_FALSE(plat::PadRead(0, nullptr));
  while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
  Drain();
  EXPECT_EQ(plat::PadCount(), 0);
}

TEST_F(SdlBackend, PadsBeyondEightWaitForAFreePlace) {
  for (int i = 0; i < plat::MaxPads + 1; ++i) ASSERT_GE(PlugPad(), 0);
  Drain();
  EXPECT_EQ(plat::PadCount(), plat::MaxPads);
  SDL_Joystick* ninth = PadDevice(plat::MaxPads);
  EXPECT_EQ(ninth, nullptr);  // not opened while there is no place
  ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
  Drain();
  EXPECT_EQ(plat::PadCount(), plat::MaxPads);
  SDL_Joystick* last = PadDevice(plat::MaxPads - 1);  // the former ninth, now open
  ASSERT_NE(last, nullptr);
  SDL_JoystickSetVirtualButton(last, SDL_CONTROLLER_BUTTON_START, 1);
  Drain();
  plat::PadState state;
  ASSERT_TRUE(plat::PadRead(plat::MaxPads - 1, &state));
  EXPECT_EQ(state.buttons, 1u << plat::PadStart);
  while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
}

// ---- audio ----

struct Pulled {
  std::atomic<long> frames{0};
  std::atomic<bool> oddCall{false};
};

void Count(void* user, int16_t* out, int frames) {
  Pulled* p = static_cast<Pulled*>(user);
  if (frames <= 0 || !out) p->oddCall = true;
  for (int i = 0; i < frames * 2; ++i) out[i] = 0;
  p->frames += frames;
}

// Waits (in real time, generously) until the device has pulled more frames.
bool PullsWithin(Pulled& p, long after, int ms) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (p.frames > after) return true;
    plat::SleepMs(5);
  }
  return false;
}

TEST_F(SdlBackend, AudioPullsTheCallbackAndReopensWithIt) {
  Pulled pulled;
  EXPECT_FALSE(plat::AudioReopen());  // nothing opened yet
  EXPECT_FALSE(plat::AudioOpen(nullptr, &pulled));
  ASSERT_TRUE(plat::AudioOpen(Count, &pulled));
  EXPECT_TRUE(PullsWithin(pulled, 0, 3000));

  ASSERT_TRUE(plat::AudioReopen());  // as after the device went away
  long before = pulled.frames;
  EXPECT_TRUE(PullsWithin(pulled, before, 3000));

  plat::AudioClose();
  EXPECT_EQ(sdlb::AudioDeviceId(), 0u);
  long closed = pulled.frames;
  plat::SleepMs(100);
  EXPECT_EQ(pulled.frames, closed);   // a closed device pulls nothing
  EXPECT_FALSE(plat::AudioReopen());  // closed on purpose: nothing to reopen
  EXPECT_FALSE(pulled.oddCall);
}

// ---- through the media layer ----

TEST(SdlMediaLayer, InitAndEndCycleTheBackendCleanly) {
  SetLogOutput(0);
  SetAllowMultipleInstances(1);
  ChangeWindowMode(1);
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(MediaInit(), 0);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(PresentFrame(), 0);
    EXPECT_EQ(MediaEnd(), 0);
    EXPECT_EQ(SDL_WasInit(0), 0u);
  }
}

}  // namespace

// The game's view: the pump of ProcessMessage brings pads and key taps to
// ReadPadState and IsKeyDown under the layer's own numbering.
TEST(SdlMediaLayer, PadsAndKeysReachTheGameThroughThePump) {
  SetLogOutput(0);
  SetAllowMultipleInstances(1);
  ChangeWindowMode(1);
  ASSERT_EQ(MediaInit(), 0);
  EXPECT_EQ(ReadPadState(PadSourcePad1), 0);  // no pad yet

  ASSERT_GE(PlugPad(), 0) << SDL_GetError();
  ASSERT_EQ(ProcessMessage(), 0);
  SDL_Joystick* pad = PadDevice(0);
  ASSERT_NE(pad, nullptr);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(ReadPadState(PadSourcePad1), PadBitLeft | (PadBitButton1 << 1));
  SDL_JoystickDetachVirtual(0);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(ReadPadState(PadSourcePad1), 0);  // unplugged mid-game: nothing held

  SDL_Event tap{};
  tap.type = SDL_KEYDOWN;
  tap.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  SDL_PushEvent(&tap);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(IsKeyDown(KeyEscape), 1);
  EXPECT_EQ(IsKeyDown(KeyZ), 0);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(ProcessMessage(), -1);
  EXPECT_EQ(ProcessMessage(), -1);  // and stays so
  EXPECT_EQ(MediaEnd(), 0);
}

namespace {

// The single-instance lock is the user's own: in their runtime folder, or in
// the save folder when none is set, never a file in /tmp that the first user
// to start the game would own and every other user be refused by.
TEST(SdlInstanceLock, LivesInTheUsersRuntimeFolderOrTheSaveFolder) {
  char scratch[] = "/tmp/qm-instance-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::string root = scratch;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(scratch), 0);
  ASSERT_EQ(mkdir("data", 0755), 0);
  ASSERT_EQ(mkdir("data/sd", 0755), 0);
  ASSERT_EQ(mkdir("runtime", 0700), 0);
  const char* saved = getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = saved ? saved : "";
  const std::string name = "Quill Marsh lock test " + std::to_string(getpid());
  const std::string file = "quillmarsh-Quill_Marsh_lock_test_" + std::to_string(getpid()) + ".lock";
  struct Case {
    const char* runtime;  // nullptr: unset
    std::string folder;   // where the lock file must be
  } cases[] = {
      {nullptr, "data/sd"},
      {"", "data/sd"},
      {"runtime", "runtime"},
      {"missing", "data/sd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime ? c.runtime : "(unset)");
    if (c.runtime)
      setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    const int token = plat::InstanceLockAcquire(name.c_str());
    ASSERT_GE(token, 0);
    EXPECT_EQ(access((c.folder + "/" + file).c_str(), F_OK), 0);
    EXPECT_NE(access(("/tmp/" + file).c_str(), F_OK), 0) << "nothing in the shared /tmp";
    EXPECT_EQ(plat::InstanceLockAcquire(name.c_str()), -1) << "a second copy is refused";
    plat::InstanceLockRelease(token);
    const int again = plat::InstanceLockAcquire(name.c_str());
    EXPECT_GE(again, 0);
    plat::InstanceLockRelease(again);
    unlink((c.folder + "/" + file).c_str());
  }
  // No save folder and no runtime folder: nowhere to keep a lock, and no sign
  // of another copy either; the game is not refused.
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_EQ(rmdir("data/sd"), 0);
  const int unlocked = plat::InstanceLockAcquire(name.c_str());
  EXPECT_GE(unlocked, 0);
  plat::InstanceLockRelease(unlocked);
  EXPECT_NE(access(("/tmp/" + file).c_str(), F_OK), 0);

  if (saved)
    setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(system(("rm -rf " + root).c_str()), 0);
}

}  // namespace
