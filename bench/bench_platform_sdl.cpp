// How close the SDL backend's sleep comes to the time asked for, next to
// SDL_Delay. The game paces its 32 ms frames with 1 ms sleeps, so lateness
// of a sleep shows up directly as frame-time jitter.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_scale.h"

namespace {

void PlatformSleep(uint32_t ms) { plat::SleepMs(ms); }
void SdlDelay(uint32_t ms) { SDL_Delay(ms); }

void SleepLateness(benchmark::State& state, void (*sleep)(uint32_t)) {
  const uint32_t ms = static_cast<uint32_t>(state.range(0));
  double total = 0, worst = 0;
  int64_t count = 0;
  for (auto _ : state) {
    uint64_t start = plat::TicksUs();
    sleep(ms);
    double late = static_cast<double>(plat::TicksUs() - start) - ms * 1000.0;
    total += late;
    if (late > worst) worst = late;
    ++count;
  }
  state.counters["late_us_mean"] = count ? total / static_cast<double>(count) : 0.0;
  state.counters["late_us_max"] = worst;
}

BENCHMARK_CAPTURE(SleepLateness, SleepMs, PlatformSleep)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SleepLateness, SDL_Delay_anchor, SdlDelay)
    ->Arg(1)
    ->Arg(16)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The enlargement of the 640 x 480 picture into the window's pixels on a
// machine without a GPU, beside a plain copy of as many bytes (the floor:
// every destination byte written once) and SDL's own nearest stretch.
constexpr int PicW = 640, PicH = 480;

std::vector<uint32_t> Picture() {
  std::vector<uint32_t> p(static_cast<size_t>(PicW) * PicH);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  return p;
}

void BM_NearestScale(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint32_t> src = Picture(), dst(static_cast<size_t>(w) * h);
  sdlb::NearestScaler scaler;
  for (auto _ : state) {
    scaler.Scale(src.data(), PicW, PicH, PicW, dst.data(), w, h, w);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}
BENCHMARK(BM_NearestScale)->Args({1280, 960})->Args({1920, 1440})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

void BM_CopySameBytes_anchor(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint32_t> src(static_cast<size_t>(w) * h, 0x123456), dst(src.size());
  for (auto _ : state) {
    memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}
BENCHMARK(BM_CopySameBytes_anchor)->Args({1280, 960})->Unit(benchmark::kMicrosecond);

void BM_SdlSoftStretch_anchor(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint32_t> src = Picture(), dst(static_cast<size_t>(w) * h);
  SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), PicW, PicH, 32, PicW * 4, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(dst.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888);
  SDL_Rect rect{0, 0, w, h};
  for (auto _ : state) {
    SDL_BlitScaled(from, nullptr, to, &rect);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(from);
  SDL_FreeSurface(to);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}
BENCHMARK(BM_SdlSoftStretch_anchor)->Args({1280, 960})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
