// The longest frame of a whole scripted game, against the frame's budget of
// 32 ms: the real program (GameMain) on the headless backend in a game folder
// holding the built data set, drawing and mixing as the game does, with Ok
// tapped every 12 frames from the language screen on (title, menu, pages, the
// opening scene); the runner then goes where it runs until it dies, and the
// result screen leads back to the title. Each frame's work is timed on the
// real clock from one frame step to the next (the headless clock's sleeps take
// no real time, so pacing adds nothing).
//
// Counters: longest_ms (the longest frame), at_frame (its frame number),
// over_budget (frames longer than budget_ms, all iterations), budget_ms (32,
// the anchor); longest_cpu_ms and at_frame_cpu the same for the game
// thread's own processor time, which a machine busy with other work does
// not stretch. The first iteration also lists its frames over the budget on
// standard error.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "app/app.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

struct Ended {};

constexpr uint32_t LastFrame = 1000;  // past the first game's result screen
constexpr double BudgetMs = 32.0;
constexpr int UsageZ = 29;

double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

struct Timing {
  std::vector<double> ms;     // ms[i]: the work of frame i + 1
  std::vector<double> cpuMs;  // the same in the thread's processor time
  std::chrono::steady_clock::time_point last;
  double lastCpu = 0;
  bool started = false;
};
Timing timing;

void FrameHook() {
  const auto now = std::chrono::steady_clock::now();
  const double cpu = ThreadCpuMs();
  if (timing.started) {
    timing.ms.push_back(std::chrono::duration<double, std::milli>(now - timing.last).count());
    timing.cpuMs.push_back(cpu - timing.lastCpu);
  }
  timing.started = true;
  const uint32_t frame = shellState.frameCounter;
  headless::SetKey(UsageZ, frame >= 120 && frame % 12 == 0);
  if (frame >= LastFrame) throw Ended();
  // Measured from here, after the hook's own work.
  timing.last = std::chrono::steady_clock::now();
  timing.lastCpu = ThreadCpuMs();
}

bool EnterGameFolder(fs::path* sd) {
  const fs::path dataSet = fs::path(QM_RUN_DIR) / "data.zq";
  if (!fs::exists(dataSet)) return false;
  char pattern[] = "/tmp/qm_bench_frames_XXXXXX";
  if (!mkdtemp(pattern)) return false;
  const fs::path dir = pattern;
  *sd = dir / "data/sd";
  fs::create_directories(*sd);
  fs::create_symlink(dataSet, dir / "data.zq");
  return chdir(dir.c_str()) == 0;
}

void BM_LongestFrameOfAScriptedGame(benchmark::State& state) {
  static fs::path sd;
  static bool entered = EnterGameFolder(&sd);
  if (!entered) {
    state.SkipWithError("the data set was not built (QM_RUN_DIR/data.zq)");
    return;
  }
  SetExitHook([](int) { throw Ended(); });
  double longest = 0, longestCpu = 0;
  size_t at = 0, atCpu = 0, over = 0;
  for (auto _ : state) {
    // Every game starts from an empty table (no idle demo, no old replays).
    fs::remove_all(sd);
    fs::create_directories(sd);
    headless::Reset(0);
    ResetFrameState();
    shellState = ShellState();
    timing = Timing();
    SetFrameHook(FrameHook);
    try {
      GameMain();
    } catch (const Ended&) {
    }
    SetFrameHook(nullptr);
    try {
      Shutdown();
    } catch (const Ended&) {
    }
    headless::SetKey(UsageZ, false);
    if (state.iterations() == 0) {
      // Where the time goes, once: every frame over the budget.
      fprintf(stderr, "frames over %.0f ms (frame: ms, processor ms):", BudgetMs);
      for (size_t i = 0; i < timing.ms.size(); ++i)
        if (timing.ms[i] > BudgetMs) fprintf(stderr, " %zu: %.0f %.0f", i + 1, timing.ms[i], timing.cpuMs[i]);
      fprintf(stderr, "\n");
    }
    for (size_t i = 0; i < timing.ms.size(); ++i) {
      if (timing.ms[i] > BudgetMs) ++over;
      if (timing.ms[i] > longest) {
        longest = timing.ms[i];
        at = i + 1;
      }
      if (timing.cpuMs[i] > longestCpu) {
        longestCpu = timing.cpuMs[i];
        atCpu = i + 1;
      }
    }
  }
  SetExitHook(nullptr);
  state.counters["longest_ms"] = longest;
  state.counters["at_frame"] = static_cast<double>(at);
  state.counters["over_budget"] = static_cast<double>(over);
  state.counters["budget_ms"] = BudgetMs;
  state.counters["longest_cpu_ms"] = longestCpu;
  state.counters["at_frame_cpu"] = static_cast<double>(atCpu);
}
BENCHMARK(BM_LongestFrameOfAScriptedGame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
