// The mixer: the platform's audio callback, on the backend's audio thread.
// Every sound is already in the output format (44100 Hz, stereo, 16-bit), so
// mixing is a sum with each sound's gain, clamped. It never takes the layer
// lock, nor any lock the layer side holds: it reads the published list of
// sounds and their flags, cursors and gains as atomics (see sound_state.h),
// so a frame thread switched out in the middle of an operation cannot hold
// it up.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "media/sound/sound_state.h"

namespace media {
namespace sound {

namespace {

std::atomic<const std::vector<Sound*>*> published{nullptr};
// Odd while a pull runs. Bumped (and the flags read) in one total order
// with the layer side's stores and its reads of it, so a pull that began
// after WaitForPull returned sees every store made before that call.
std::atomic<uint64_t> pullEpoch{0};
// One pull at a time: the headless backend may pull from two threads. Only
// pulls take it.
std::mutex pullTurn;
std::atomic<uint64_t> pullCount{0}, layerWaits{0}, longestLayerWaitUs{0};

void MixVoice(Voice& v, int gain, int32_t* acc, int frames) {
  const int16_t* data = v.data->data();
  size_t pos = v.pos.load(std::memory_order_relaxed);
  bool playing = true;
  int done = 0;
  while (done < frames && playing) {
    size_t left = v.frames - pos;
    int n = static_cast<int>(std::min<size_t>(left, static_cast<size_t>(frames - done)));
    const int16_t* src = data + pos * 2;
    int32_t* dst = acc + done * 2;
    for (int i = 0; i < n * 2; ++i) dst[i] += (src[i] * gain) >> 16;
    pos += static_cast<size_t>(n);
    done += n;
    if (pos >= v.frames) {
      pos = 0;
      if (!v.loop) playing = false;
    }
  }
  v.pos.store(pos, std::memory_order_relaxed);
  if (!playing) v.playing = false;
}

void MixStream(Sound& s, int gain, int32_t* acc, int frames) {
  uint64_t play = s.playPos.load(std::memory_order_relaxed);
  bool playing = true;
  int done = 0;
  while (done < frames && playing) {
    const uint64_t end = s.endPos.load(std::memory_order_acquire);
    const uint64_t limit = std::min(s.writePos.load(std::memory_order_acquire), end);
    if (play >= end) {
      playing = false;
      break;
    }
    uint64_t avail = limit - play;
    if (avail == 0) break;  // the refill fell behind: silence until it catches up
    size_t at = static_cast<size_t>(play % RingFrames);
    int n = static_cast<int>(
        std::min<uint64_t>({avail, static_cast<uint64_t>(frames - done), static_cast<uint64_t>(RingFrames - at)}));
    const int16_t* src = s.ring.data() + at * 2;
    int32_t* dst = acc + done * 2;
    for (int i = 0; i < n * 2; ++i) dst[i] += (src[i] * gain) >> 16;
    play += static_cast<uint64_t>(n);
    done += n;
  }
  if (playing && play >= s.endPos.load(std::memory_order_acquire)) playing = false;
  s.playPos.store(play, std::memory_order_release);
  if (!playing) s.streamPlaying = false;
}

std::atomic<bool> mixSilent{false};

// A voice or stream of a silent mix: its position moves by `frames`, and it
// ends or loops where a mixed one would.
void CountVoice(Voice& v, int frames) {
  const size_t length = v.frames;
  size_t pos = v.pos.load(std::memory_order_relaxed) + static_cast<size_t>(frames);
  if (pos >= length) {
    if (v.loop) {
      pos %= length;
    } else {
      pos = 0;
      v.playing = false;
    }
  }
  v.pos.store(pos, std::memory_order_relaxed);
}

void CountStream(Sound& s, int frames) {
  const uint64_t end = s.endPos.load(std::memory_order_acquire);
  uint64_t play = s.playPos.load(std::memory_order_relaxed) + static_cast<uint64_t>(frames);
  if (play >= end) play = end;
  s.playPos.store(play, std::memory_order_release);
  if (play >= end) s.streamPlaying = false;
}

void CountPull(const std::vector<Sound*>* list, int16_t* out, int frames) {
  std::fill(out, out + static_cast<size_t>(frames) * 2, 0);
  if (!list) return;
  for (Sound* s : *list) {
    if (s->isStream) {
      if (s->streamPlaying) CountStream(*s, frames);
    } else {
      for (Voice& v : s->voices)
        if (v.playing) CountVoice(v, frames);
    }
  }
}

}  // namespace

void SetMixSilent(bool silent) { mixSilent = silent; }

void MixCallback(void*, int16_t* out, int frames) {
  constexpr int Block = 1024;
  int32_t acc[Block * 2];
  std::lock_guard<std::mutex> turn(pullTurn);
  pullEpoch.fetch_add(1);
  const std::vector<Sound*>* list = published.load();
  if (mixSilent.load(std::memory_order_relaxed)) {
    CountPull(list, out, frames);
    frames = 0;
  }
  while (frames > 0) {
    int n = std::min(frames, Block);
    std::fill(acc, acc + n * 2, 0);
    if (list) {
      for (Sound* s : *list) {
        // A silent sound still moves on, as an inaudible buffer would.
        const int gain = s->gain.load(std::memory_order_relaxed);
        if (s->isStream) {
          if (s->streamPlaying) MixStream(*s, gain, acc, n);
        } else {
          for (Voice& v : s->voices)
            if (v.playing) MixVoice(v, gain, acc, n);
        }
      }
    }
    for (int i = 0; i < n * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    out += n * 2;
    frames -= n;
  }
  pullEpoch.fetch_add(1);
  pullCount.fetch_add(1, std::memory_order_relaxed);
}

void PublishMixList(const std::vector<Sound*>* list) { published.store(list); }

void WaitForPull() {
  const uint64_t epoch = pullEpoch.load();
  if ((epoch & 1) == 0) return;
  const auto begin = std::chrono::steady_clock::now();
  while (pullEpoch.load() == epoch) std::this_thread::yield();
  const auto waited = std::chrono::steady_clock::now() - begin;
  const uint64_t us = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(waited).count());
  layerWaits.fetch_add(1, std::memory_order_relaxed);
  if (us > longestLayerWaitUs.load(std::memory_order_relaxed)) longestLayerWaitUs.store(us, std::memory_order_relaxed);
}

MixerCounts TakeMixerCounts() {
  MixerCounts taken;
  taken.pulls = pullCount.exchange(0);
  taken.layerWaits = layerWaits.exchange(0);
  taken.longestLayerWaitUs = longestLayerWaitUs.exchange(0);
  return taken;
}

}  // namespace sound
}  // namespace media
