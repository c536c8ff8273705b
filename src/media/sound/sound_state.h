// Inside the sound area: the sound record and what the operations
// (sound.cpp), the streams (sound_stream.cpp) and the mixer (sound_mix.cpp)
// share. The operations call the streams and the mixer, never the other way.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound/sound_internal.h"
#include "platform/platform.h"

namespace media {
namespace sound {

constexpr int UnityGain = 65536;
constexpr int RingFrames = 6 * OutRate;   // 6 seconds
constexpr int ChunkFrames = OutRate / 8;  // one eighth of a second of output
// What a stream decodes when it is set up or started: one second, so that
// starting music costs a frame nothing visible. The refills fill the rest of
// the ring at one chunk a call, several times faster than it plays.
constexpr uint64_t PrefillFrames = OutRate;
constexpr uint64_t NoEnd = ~uint64_t(0);

using Pcm = std::vector<int16_t>;  // interleaved stereo at 44100 Hz

// What the layer side and the mixer share takes no lock. While a voice or a
// stream plays, the mixer alone moves its position and stops it at its end;
// the layer side sets several fields of one only while it is stopped and
// after WaitForPull, so that no pull still looks at it, and flags, cursors
// and gains are atomics. The layer side may wait for the mixer (WaitForPull,
// as long as one pull); the mixer never waits for the layer side.
struct Voice {
  std::shared_ptr<const Pcm> data;  // set before the sound is published
  size_t frames = 0;
  bool loop = false;  // the layer side's while stopped
  std::atomic<size_t> pos{0};
  std::atomic<bool> playing{false};
};

struct ConverterDeleter {
  void operator()(plat::AudioConverter* c) const { plat::AudioConverterFree(c); }
};

struct Sound {
  int check = 0;
  bool isStream = false;
  std::atomic<int> gain{UnityGain};  // Q16
  uint64_t startedAt = 0;

  // In memory: the voices share one PCM block.
  std::vector<Voice> voices;
  int lastStarted = 0;

  // Stream: the ring and its cursors, counted in frames since the stream
  // was last reset; the mixer moves playPos while the stream plays, the
  // refill writePos and endPos. The refill writes only ring frames the
  // mixer has played or not yet reached, before it moves writePos past them.
  std::vector<int16_t> ring;
  std::atomic<uint64_t> writePos{0}, playPos{0}, endPos{NoEnd};
  std::atomic<bool> streamPlaying{false};
  // Layer side only.
  std::unique_ptr<Source> source;
  std::unique_ptr<Decoder> decoder;
  std::unique_ptr<plat::AudioConverter, ConverterDeleter> converter;
  std::vector<int16_t> decodeBuffer;
  int sourceChunkFrames = 0;
  bool loop = false;
  int lastType = 1;
  bool sourceEnded = false;
  bool touched = false;  // started since the ring was last filled from the top
  // Counted, not heard (SetSoundSilent): the length in output frames. A
  // silent stream keeps its source open but has no decoder nor ring; its
  // play position moves as a heard one's would.
  uint64_t silentFrames = 0;
};

// ---- the mixer (sound_mix.cpp) ----
// The platform's audio callback: mixes every playing voice and stream into
// `frames` stereo frames at `out`.
void MixCallback(void* user, int16_t* out, int frames);
// Hands the mixer the list of sounds it mixes, in load order. The list (and
// every sound on the one before it) must stay alive until a WaitForPull
// after the next publish.
void PublishMixList(const std::vector<Sound*>* list);
// Returns once no pull that began before this call is still running: what
// was published or stopped before it is no longer looked at.
void WaitForPull();
// Since the last take: the mixer's pulls, how many times WaitForPull found
// a pull running, and the longest it waited for one (benchmarks and
// diagnostics).
struct MixerCounts {
  uint64_t pulls = 0;
  uint64_t layerWaits = 0;
  uint64_t longestLayerWaitUs = 0;
};
MixerCounts TakeMixerCounts();
// With `silent` the pulls only move the positions of what plays (ending
// and looping sounds as they would) and hand out silence: nobody listens.
void SetMixSilent(bool silent);

// ---- streams (sound_stream.cpp) ----
// Back to the first sample with an empty ring. Only while the stream is
// stopped and after a WaitForPull.
void ResetStream(Sound& s);
// The refill step: when the ring has room for a chunk, decode one and write
// it at the write position. With `fill` it goes on until the ring holds
// PrefillFrames (or is full, or the sound has ended).
void Refill(Sound& s, bool fill);
// Sets a stream sound up over `source`: decoder, converter, ring, first
// fill. Null when nothing in it can be decoded or played.
std::unique_ptr<Sound> MakeStream(std::unique_ptr<Source> source);

}  // namespace sound
}  // namespace media
