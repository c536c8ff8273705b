// Start-up: from Startup in a game folder holding the packed data set to the
// splash's first presented frame, on the real clock. Built twice: on the
// headless backend (bench_startup) and on the sdl backend (bench_startup_sdl,
// which needs a display: run it under Xvfb with DISPLAY set).
//
// What this leaves out is the process's own start (loading and linking the
// program, a few milliseconds); time `qmtool run GAME --frames 0` for that.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/media.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "app/app.h"
#include "shell/shell.h"
#ifndef QM_BENCH_SDL
#include "platform/headless/headless.h"
#endif

namespace fs = std::filesystem;

namespace {

struct FirstFrame {};
struct Ended {};

// A game folder of its own: the built data set linked in, an empty data/sd/.
bool EnterGameFolder() {
  static bool entered = false;
  if (entered) return true;
  const fs::path dataSet = fs::path(QM_RUN_DIR) / "data.zq";
  if (!fs::exists(dataSet)) return false;
  char pattern[] = "/tmp/qm_bench_startup_XXXXXX";
  if (!mkdtemp(pattern)) return false;
  const fs::path dir = pattern;
  fs::create_directories(dir / "data/sd");
  fs::create_symlink(dataSet, dir / "data.zq");
  if (chdir(dir.c_str()) != 0) return false;
  entered = true;
  return true;
}

void BM_StartupToFirstSplashFrame(benchmark::State& state) {
  if (!EnterGameFolder()) {
    state.SkipWithError("the data set was not built (QM_RUN_DIR/data.zq)");
    return;
  }
  SetExitHook([](int) { throw Ended(); });
  bool failed = false;
  for (auto _ : state) {
#ifndef QM_BENCH_SDL
    headless::Reset(0);
#endif
    ResetFrameState();
    shellState = ShellState();
    // The frame hook runs in the first FrameStep right after its PresentFrame.
    SetFrameHook([] { throw FirstFrame(); });
    try {
      Startup(1.0f);
      SplashScene();
    } catch (const FirstFrame&) {
    } catch (const Ended&) {
      failed = true;  // Startup gave up (no display, data set refused)
    }
    state.PauseTiming();
    SetFrameHook(nullptr);
    if (!failed) {
      try {
        Shutdown();
      } catch (const Ended&) {
      }
    }
    state.ResumeTiming();
    if (failed) break;
  }
  SetExitHook(nullptr);
  if (failed) state.SkipWithError("Startup ended the program (see stderr)");
}
BENCHMARK(BM_StartupToFirstSplashFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// MediaInit with the game's settings (its window and the wait for the
// window to settle). False when it failed.
bool InitWithGameSettings() {
#ifndef QM_BENCH_SDL
  headless::Reset(0);
#endif
  SetScreenMode(640, 480, 32, 60);
  ChangeWindowMode(0);
  SetLogOutput(0);
  SetAllowMultipleInstances(1);
  SetWaitVSync(0);
  SetAlwaysRun(1);
  return MediaInit() == 0;
}

// The media layer's share of the above: MediaInit, then nothing else.
void BM_MediaInitAlone(benchmark::State& state) {
  bool failed = false;
  for (auto _ : state) {
    failed = !InitWithGameSettings();
    state.PauseTiming();
    MediaEnd();
    state.ResumeTiming();
    if (failed) break;
  }
  if (failed) state.SkipWithError("MediaInit failed (no display?)");
}
BENCHMARK(BM_MediaInitAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

// What every short tool call pays the layer: MediaInit and MediaEnd, which
// stops the message pump thread (on the headless machine it must not wait
// out a sleep on the virtual clock, which stands still meanwhile).
void BM_MediaInitAndEnd(benchmark::State& state) {
  bool failed = false;
  for (auto _ : state) {
    failed = !InitWithGameSettings();
    MediaEnd();
    if (failed) break;
  }
  if (failed) state.SkipWithError("MediaInit failed (no display?)");
}
BENCHMARK(BM_MediaInitAndEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
