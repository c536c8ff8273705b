// The mixer: the platform's audio callback, on the backend's audio thread.
// Every sound is already in the output format (44100 Hz, stereo, 16-bit), so
// mixing is a sum with each sound's gain, clamped. It never takes the layer
// lock; it reads and moves what it shares with the layer side under mixLock,
// which the layer side holds only for a few plain stores (and counts the
// pulls that found it held).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "media/sound/sound_state.h"

namespace media {
namespace sound {

std::mutex mixLock;
std::vector<Sound*> mixList;

namespace {

MixerWaits waits;  // under mixLock

}  // namespace

MixerWaits TakeMixerWaits() {
  std::lock_guard<std::mutex> lock(mixLock);
  MixerWaits taken = waits;
  waits = MixerWaits{};
  return taken;
}

namespace {

void MixVoice(Voice& v, int gain, int32_t* acc, int frames) {
  const int16_t* data = v.data->data();
  int done = 0;
  while (done < frames && v.playing) {
    size_t left = v.frames - v.pos;
    int n = static_cast<int>(std::min<size_t>(left, static_cast<size_t>(frames - done)));
    const int16_t* src = data + v.pos * 2;
    int32_t* dst = acc + done * 2;
    for (int i = 0; i < n * 2; ++i) dst[i] += (src[i] * gain) >> 16;
    v.pos += static_cast<size_t>(n);
    done += n;
    if (v.pos >= v.frames) {
      v.pos = 0;
      if (!v.loop) v.playing = false;
    }
  }
}

void MixStream(Sound& s, int32_t* acc, int frames) {
  int done = 0;
  while (done < frames && s.streamPlaying) {
    uint64_t limit = std::min(s.writePos, s.endPos);
    if (s.playPos >= s.endPos) {
      s.streamPlaying = false;
      break;
    }
    uint64_t avail = limit - s.playPos;
    if (avail == 0) break;  // the refill fell behind: silence until it catches up
    size_t at = static_cast<size_t>(s.playPos % RingFrames);
    int n = static_cast<int>(
        std::min<uint64_t>({avail, static_cast<uint64_t>(frames - done), static_cast<uint64_t>(RingFrames - at)}));
    const int16_t* src = s.ring.data() + at * 2;
    int32_t* dst = acc + done * 2;
    for (int i = 0; i < n * 2; ++i) dst[i] += (src[i] * s.gain) >> 16;
    s.playPos += static_cast<uint64_t>(n);
    done += n;
  }
  if (s.streamPlaying && s.playPos >= s.endPos) s.streamPlaying = false;
}

}  // namespace

void MixCallback(void*, int16_t* out, int frames) {
  constexpr int Block = 1024;
  int32_t acc[Block * 2];
  std::unique_lock<std::mutex> lock(mixLock, std::try_to_lock);
  if (!lock.owns_lock()) {
    // Held by the layer side: for a few stores, unless its thread was
    // switched out inside them. Counted, and timed only then.
    const auto begin = std::chrono::steady_clock::now();
    lock.lock();
    const auto waited = std::chrono::steady_clock::now() - begin;
    const uint64_t us = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(waited).count());
    ++waits.contended;
    waits.longestWaitUs = std::max(waits.longestWaitUs, us);
  }
  ++waits.pulls;
  while (frames > 0) {
    int n = std::min(frames, Block);
    std::fill(acc, acc + n * 2, 0);
    for (Sound* s : mixList) {
      // A silent sound still moves on, as an inaudible buffer would.
      if (s->isStream) {
        MixStream(*s, acc, n);
      } else {
        for (Voice& v : s->voices)
          if (v.playing) MixVoice(v, s->gain, acc, n);
      }
    }
    for (int i = 0; i < n * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    out += n * 2;
    frames -= n;
  }
}

}  // namespace sound
}  // namespace media
