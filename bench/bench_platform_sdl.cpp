// How close the SDL backend's sleep comes to the time asked for, next to
// SDL_Delay. The game paces its 32 ms frames with 1 ms sleeps, so lateness
// of a sleep shows up directly as frame-time jitter.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "platform/platform.h"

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
BENCHMARK_CAPTURE(SleepLateness, SDL_Delay_anchor, SdlDelay)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
