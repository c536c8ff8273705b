// The mixer under a game's load: 8 looping effects and 1 Ogg Vorbis stream,
// 10 seconds of output per iteration, pulled by the headless device while the
// frame loop calls ProcessMessage every 32 ms (so the stream's decoding and
// refills are included). The budget is 100 ms of one core per 10 seconds.
//
// The anchor is libvorbisfile alone decoding the same 10 seconds of the same
// stream from memory: the part of the work no mixer can avoid.
//
// BM_MixerBesideLoads times the mixer's callback on a thread of its own (as
// the device's audio thread runs it) while the frame thread loads, starts,
// stops and frees sounds: see there.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "media/media.h"
#include "media/sound/sound_internal.h"
#include "media/sound/sound_state.h"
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

// The layer on the headless backend, whose device is pulled only as its
// clock moves. False (and the benchmark skipped) when it does not start.
bool StartMedia(benchmark::State& state) {
  headless::Reset(1000);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  if (MediaInit() == 0) return true;
  state.SkipWithError("MediaInit failed");
  return false;
}

void BM_Mix8EffectsAnd1OggStream(benchmark::State& state) {
  if (!StartMedia(state)) return;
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

// The mixer beside a busy frame thread. A thread of its own, at nice -20 when
// it may (as SDL runs its audio thread), pulls 1024 frames from the mixer's
// callback every 5 ms, while the frame thread loads an effect and a streamed
// Ogg Vorbis piece, starts them, refills, stops and frees them, over and
// over. A pull must never wait for the frame thread, even one switched out
// in the middle of an operation. The
// counters: pulls made, the median, 99th percentile and longest pull in
// microseconds, how many took over 1 ms and over 5 ms, and how often (and
// for how long at most) the frame thread waited for a pull to finish. The mixing alone
// (the median) is the anchor the longest pull is read against; run it again
// with two busy processes beside it (bench/README.md), where the frame thread
// is switched out often.
void BM_MixerBesideLoads(benchmark::State& state) {
  if (!StartMedia(state)) return;
  const std::vector<uint8_t> wave = soundtest::PcmWave(soundtest::Sine(Rate / 2, 2, Rate, 440.0, 2500.0), 2, Rate);
  std::atomic<bool> stop{false};
  std::vector<double> pullUs;
  pullUs.reserve(1 << 16);
  std::thread device([&] {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -20);  // as root only; else as it is
    std::vector<int16_t> out(1024 * 2);
    while (!stop.load()) {
      auto begin = std::chrono::steady_clock::now();
      media::sound::MixCallback(nullptr, out.data(), 1024);
      auto took = std::chrono::steady_clock::now() - begin;
      if (pullUs.size() < pullUs.capacity()) pullUs.push_back(std::chrono::duration<double, std::micro>(took).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  for (auto _ : state) {
    for (int round = 0; round < 10; ++round) {
      SetSoundLoadMode(SoundLoadDecoded);
      int effect = media::LoadSoundFromMemory(wave.data(), wave.size(), SoundVoices);
      SetSoundLoadMode(SoundLoadMemoryCopy);  // streamed from a copy in memory
      int music = media::LoadSoundFromMemory(Music().data(), Music().size(), SoundVoices);
      StartSound(music, PlayLoop, PlayFromStart);
      StartSound(effect, PlayBackground, PlayFromStart);
      for (int i = 0; i < 4; ++i) {
        ProcessMessage();
        SetSoundVolume(9000 + 200 * i, effect);
        IsSoundPlaying(music);
      }
      StopSound(effect);
      StopSound(music);
      FreeSound(effect, SoundFreeQuiet);
      FreeSound(music, SoundFreeQuiet);
    }
  }
  stop = true;
  device.join();
  const media::sound::MixerCounts counts = media::sound::TakeMixerCounts();
  MediaEnd();
  state.counters["layer_waits"] = static_cast<double>(counts.layerWaits);
  state.counters["longest_layer_wait_us"] = static_cast<double>(counts.longestLayerWaitUs);
  if (pullUs.empty()) return;
  std::sort(pullUs.begin(), pullUs.end());
  state.counters["pulls"] = static_cast<double>(pullUs.size());
  state.counters["median_us"] = pullUs[pullUs.size() / 2];
  state.counters["p99_us"] = pullUs[pullUs.size() * 99 / 100];
  state.counters["longest_us"] = pullUs.back();
  state.counters["over_1ms"] =
      static_cast<double>(pullUs.end() - std::upper_bound(pullUs.begin(), pullUs.end(), 1000.0));
  state.counters["over_5ms"] =
      static_cast<double>(pullUs.end() - std::upper_bound(pullUs.begin(), pullUs.end(), 5000.0));
}
BENCHMARK(BM_MixerBesideLoads)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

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
