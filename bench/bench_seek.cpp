// Seeking in a watched replay: the replay viewer's first pass over a run
// and every seek back play the run again from its start without drawing or
// sound. Measured here on a long whole game, recorded once from the key
// script tests/stages/keys/ending_qoo.txt (the ending for fifty items, about
// eighteen minutes of play) through the real program on the headless
// backend, beside the run's own length played in real time and the one
// second a seek across a ten-minute game may take.
//
// Counters: frames (counted frames of the pass), game_s (the pass at 32 ms
// a frame), seek_s (one pass on the real clock; the median of the
// repetitions is the figure), cpu_s (the game thread's processor time for
// it, which a machine busy with other work does not stretch), frames_per_s,
// ten_minutes_s and ten_minutes_cpu_s (both scaled to a ten-minute run,
// 18750 frames) and budget_s (1, the anchor).
//
// The pass goes past the key script's end: the staff roll waits for its
// music, which plays on no clock in a headless pass, so the pass ends at the
// viewer's margin after the replay's last change.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "platform/headless/headless.h"
#include "save/replay.h"
#include "save/save.h"
#include "shell/replay_viewer.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A game folder holding the data set and the recorded game, entered; false
// when the data set or the tool is missing or the game did not enter the table.
bool RecordLongGame() {
  const fs::path dataSet = fs::path(QM_RUN_DIR) / "data.zq";
  const std::string keys = std::string(QM_SOURCE_DIR) + "/tests/stages/keys/ending_qoo.txt";
  if (!fs::exists(dataSet) || !fs::exists(keys)) return false;
  char pattern[] = "/tmp/qm_bench_seek_XXXXXX";
  if (!mkdtemp(pattern)) return false;
  const fs::path dir = pattern;
  fs::create_directories(dir / "data/sd");
  fs::create_symlink(dataSet, dir / "data.zq");
  const std::string command = std::string(QMTOOL_PATH) + " run " + dir.string() + " --keys " + keys +
                              " --frames 34700 --no-draw >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  return chdir(dir.c_str()) == 0;
}

void BM_SeekAcrossAWholeGame(benchmark::State& state) {
  static const bool ready = RecordLongGame();
  if (!ready) {
    state.SkipWithError("the data set, the key script or qmtool is missing");
    return;
  }
  static bool started = false;
  if (!started) {
    headless::Reset(0);
    headless::SetFrameCapture(false);
    shellState.allowOtherInstances = true;
    Startup(1.0f);
    shellState.language = 2;
    started = true;
  }
  const ScoreRecordView record = GetScoreRecord(0);
  if (!record.replayStamp[0]) {
    state.SkipWithError("the recorded game did not enter the table");
    return;
  }
  char path[64];
  ReplayPathOf(record.replayStamp, path);
  uint32_t frames = 0;
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    LoadReplayForPlayback(path, record.replayEventCount, false);
    ViewerBegin();
    GameRun();
    frames = replayViewer.frame;
    ViewerEnd();
    EndReplayPlayback();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = ThreadCpuSeconds() - cpuStart;
    state.SetIterationTime(seconds);
  }
  state.counters["frames"] = frames;
  state.counters["game_s"] = frames * 0.032;
  state.counters["seek_s"] = seconds;
  state.counters["cpu_s"] = cpu;
  state.counters["ten_minutes_cpu_s"] = frames ? cpu * 18750.0 / frames : 0;
  state.counters["frames_per_s"] = seconds > 0 ? frames / seconds : 0;
  state.counters["ten_minutes_s"] = frames ? seconds * 18750.0 / frames : 0;
  state.counters["budget_s"] = 1.0;
}
BENCHMARK(BM_SeekAcrossAWholeGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
