// Sealed-file writing: building the sealed image (seeding, reversing, check
// block, sum, scrambling) and the crash-safe replacement on disk, measured
// apart, for the score table (140 bytes) and a long replay (4 + 8 x 4000).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "save/save.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Payload(size_t size) {
  std::vector<uint8_t> p(size);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 13 + 7);
  return p;
}

// Everything before the bytes go to the disk, as WriteSealedFile does it.
void BM_SealImage(benchmark::State& state) {
  if (!qmbench::StartMedia()) return state.SkipWithError("media layer did not start");
  const auto payload = Payload(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    SeedRandom(static_cast<uint32_t>(GetCalendarSeconds()));
    auto seed = static_cast<uint32_t>(GetRandom(static_cast<int>(SealedMaxSeed)));
    std::vector<uint8_t> image(payload.size() + SealedOverhead);
    SealPayload(payload.data(), static_cast<uint32_t>(payload.size()), seed, image.data());
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SealImage)->Arg(140)->Arg(4 + 8 * 4000)->Unit(benchmark::kMicrosecond);

// The crash-safe replacement alone: temporary file, fsync, rename, folder fsync.
// The folder is QM_BENCH_DIR if set, else the system's temporary folder.
void BM_ReplaceOnDisk(benchmark::State& state) {
  const char* base = getenv("QM_BENCH_DIR");
  const fs::path folder =
      fs::path(base ? base : fs::temp_directory_path().string()) / ("qm-bench-sealed-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / "sd.zq").string();
  const auto image = Payload(static_cast<size_t>(state.range(0)) + SealedOverhead);
  for (auto _ : state) {
    if (!WriteSaveFile(path.c_str(), image.data(), static_cast<uint32_t>(image.size())))
      return state.SkipWithError("write failed");
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_ReplaceOnDisk)->Arg(140)->Arg(4 + 8 * 4000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
