// The mixer under a game's load: 8 looping effects and 1 Ogg Vorbis stream,
// 10 seconds of output per iteration, pulled by the headless device while the
// frame loop calls ProcessMessage every 32 ms (so the stream's decoding and
// refills are included). The budget is 100 ms of one core per 10 seconds.
//
// The anchor is libvorbisfile alone decoding the same 10 seconds of the same
// stream from memory: the part of the work no mixer can avoid.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "media/media.h"
#include "media/sound/sound_internal.h"
#include "platform/headless/headless.h"
#include "sound/sound_samples.h"

namespace {

constexpr int Rate = 44100;
constexpr int OutputMs = 10000;

double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// 12 seconds of stereo "music": a few tones with a little noise.
const std::vector<uint8_t>& Music() {
  static const std::vector<uint8_t> ogg = [] {
    const int frames = 12 * Rate;
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> noise(-800.0, 800.0);
    for (int i = 0; i < frames; ++i) {
      double t = static_cast<double>(i) / Rate;
      double bar = static_cast<double>((i / (Rate / 2)) % 4);
      double v = 5000 * std::sin(2 * M_PI * (220 + 55 * bar) * t) + 3000 * std::sin(2 * M_PI * 660 * t) +
                 2000 * std::sin(2 * M_PI * 1320 * t * (1 + 0.01 * std::sin(t))) + noise(rng);
      pcm[static_cast<size_t>(i) * 2] = static_cast<int16_t>(v);
      pcm[static_cast<size_t>(i) * 2 + 1] = static_cast<int16_t>(v * 0.8);
    }
    return soundtest::EncodeOgg(pcm, 2, Rate);
  }();
  return ogg;
}

void BM_Mix8EffectsAnd1OggStream(benchmark::State& state) {
  headless::Reset(1000);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  if (MediaInit() != 0) {
    state.SkipWithError("MediaInit failed");
    return;
  }
  std::vector<int> effects;
  SetSoundLoadMode(SoundLoadDecoded);
  for (int i = 0; i < 8; ++i) {
    std::vector<uint8_t> wave =
        soundtest::PcmWave(soundtest::Sine(Rate / 2 + i * 1000, 2, Rate, 300.0 + 90 * i, 2500.0), 2, Rate);
    effects.push_back(media::LoadSoundFromMemory(wave.data(), wave.size(), 3));
  }
  SetSoundLoadMode(SoundLoadMemoryCopy);  // streamed, decoded while it plays
  int music = media::LoadSoundFromMemory(Music().data(), Music().size(), 3);
  if (music < 0 || effects.back() < 0) state.SkipWithError("load failed");
  for (int e : effects) SetSoundVolume(9375, e);

  double cpuSeconds = 0;
  for (auto _ : state) {
    double before = ProcessCpuSeconds();
    StartSound(music, PlayLoop, PlayFromStart);
    for (int e : effects) StartSound(e, PlayLoop, PlayFromStart);
    for (int ms = 0; ms < OutputMs; ms += 32) {
      headless::AdvanceMs(32);
      ProcessMessage();
    }
    for (int e : effects) StopSound(e);
    cpuSeconds += ProcessCpuSeconds() - before;
  }
  // Share of one core the mix takes while it plays (the budget is 1 %).
  state.counters["core_percent"] = 100.0 * cpuSeconds / (static_cast<double>(state.iterations()) * OutputMs / 1000.0);
  MediaEnd();
}
BENCHMARK(BM_Mix8EffectsAnd1OggStream)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

struct Memory {
  const std::vector<uint8_t>* bytes;
  size_t pos;
};
size_t MemRead(void* ptr, size_t size, size_t count, void* user) {
  Memory* m = static_cast<Memory*>(user);
  size_t n = std::min(size * count, m->bytes->size() - m->pos);
  memcpy(ptr, m->bytes->data() + m->pos, n);
  m->pos += n;
  return size ? n / size : 0;
}

// The anchor: vorbisfile decoding the same 10 seconds, nothing else.
void BM_VorbisfileDecodeAnchor(benchmark::State& state) {
  const std::vector<uint8_t>& ogg = Music();
  std::vector<char> out(4096 * 4);
  for (auto _ : state) {
    Memory m{&ogg, 0};
    OggVorbis_File file;
    ov_callbacks callbacks = {MemRead, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&m, &file, nullptr, 0, callbacks) != 0) {
      state.SkipWithError("ov_open failed");
      break;
    }
    long wanted = static_cast<long>(OutputMs) * Rate / 1000 * 4;
    int stream = 0;
    while (wanted > 0) {
      long got = ov_read(&file, out.data(), static_cast<int>(std::min<long>(wanted, out.size())), 0, 2, 1, &stream);
      if (got <= 0) break;
      wanted -= got;
    }
    benchmark::DoNotOptimize(out.data());
    ov_clear(&file);
  }
}
BENCHMARK(BM_VorbisfileDecodeAnchor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
