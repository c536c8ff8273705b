// The stage solver's speed: step starts explored per second, finding a clear
// on a shipped stage, refuting a walled-off fixture, and finding the clear
// with the most items on shipped stages.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "board/solver.h"
#include "stage/resources.h"
#include "stage/run_flags.h"
#include "stage/stage.h"

namespace {
// The built game folder's data set, loaded once; false when there is none.
bool EnterGame() {
  static int state = 0;
  if (state == 0) {
    state = -1;
    if (qmbench::StartMedia() && chdir(QM_RUN_DIR) == 0 && access("data.zq", R_OK) == 0) {
      SetArchiveExtension("zq");
      SetArchiveKey("r736fern");
      LoadGameResources();
      state = 1;
    }
  }
  return state == 1;
}

void Solve(benchmark::State& state, const std::string& stage, int mode, bool mostItems = false, uint32_t seed = 0) {
  if (!EnterGame()) {
    state.SkipWithError("no data set in the run folder");
    return;
  }
  uint64_t states = 0;
  for (auto _ : state) {
    RunFlags flags;
    flags.playMode = mode;
    flags.seed = seed;
    ApplyRunFlags(flags);
    if (!LoadStage(stage.c_str())) {
      state.SkipWithError("stage did not load");
      return;
    }
    const SolveResult r = SolveLoadedStage(mostItems);
    states += r.statesExplored;
    benchmark::DoNotOptimize(r.cleared);
  }
  state.counters["states"] = benchmark::Counter(static_cast<double>(states) / state.iterations());
  state.counters["states_per_s"] = benchmark::Counter(static_cast<double>(states), benchmark::Counter::kIsRate);
}

void BM_SolveShippedRedRoute(benchmark::State& state) {
  Solve(state, std::string(QM_SOURCE_DIR) + "/content/data/game/sr.txt", static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SolveShippedRedRoute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Walkers (harder layouts) cannot reach the player: the relaxed world, which
// has none, refutes it.
void BM_SolveWalledWithWalker(benchmark::State& state) {
  const std::string path = "/tmp/qm-bench-solver-" + std::to_string(getpid()) + ".txt";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) {
    state.SkipWithError("cannot write the fixture");
    return;
  }
  fputs("1 10 7\nooooCoo.ow\nooooooo.ow\nooooooo.ow\nosooooo.ow\nooooooo.ow\nooooooo.ow\nooooooo.ow\n", f);
  fclose(f);
  Solve(state, path, 1);
  unlink(path.c_str());
}
BENCHMARK(BM_SolveWalledWithWalker)->Unit(benchmark::kMillisecond);

// The most items: the shipped red route and the first hub (bounded by the
// relaxed world), and the rival stage (the companion's, bounded by the items
// still walkable).
void BM_MostItemsShipped(benchmark::State& state) {
  const char* const StageNames[] = {"sr", "ss", "sl"};
  const std::string name = StageNames[state.range(0)];
  state.SetLabel(name);
  Solve(state, std::string(QM_SOURCE_DIR) + "/content/data/game/" + name + ".txt", 0, true, name == "sl" ? 7919 : 0);
}
BENCHMARK(BM_MostItemsShipped)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
}  // namespace

BENCHMARK_MAIN();
