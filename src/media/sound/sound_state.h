// Inside the sound area: the sound record and what the operations
// (sound.cpp), the streams (sound_stream.cpp) and the mixer (sound_mix.cpp)
// share. The operations call the streams and the mixer, never the other way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

struct Voice {
  std::shared_ptr<const Pcm> data;
  size_t frames = 0;
  size_t pos = 0;
  bool loop = false;
  bool playing = false;
};

struct ConverterDeleter {
  void operator()(plat::AudioConverter* c) const { plat::AudioConverterFree(c); }
};

struct Sound {
  int check = 0;
  bool isStream = false;
  int gain = UnityGain;  // Q16
  uint64_t startedAt = 0;

  // In memory: the voices share one PCM block.
  std::vector<Voice> voices;
  int lastStarted = 0;

  // Stream: the ring and its cursors, counted in frames since the stream
  // was last reset; the mixer owns playPos, the refill writePos and endPos.
  std::vector<int16_t> ring;
  uint64_t writePos = 0, playPos = 0, endPos = NoEnd;
  bool streamPlaying = false;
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
};

// Shared with the mixer (sound_mix.cpp): every sound loaded, in load order.
// The layer side changes the list, and the fields the mixer reads, only
// while it holds mixLock, and holds it only for a few plain loads and stores
// (nothing allocated, freed, decoded or converted under it); the mixer holds
// it for a whole callback.
extern std::mutex mixLock;
extern std::vector<Sound*> mixList;

// ---- the mixer (sound_mix.cpp) ----
// The platform's audio callback: mixes every playing voice and stream into
// `frames` stereo frames at `out`.
void MixCallback(void* user, int16_t* out, int frames);
// The mixer's pulls since the last take, how many of them found mixLock held
// by the layer side, and the longest such a pull waited for it (benchmarks
// and diagnostics).
struct MixerWaits {
  uint64_t pulls = 0;
  uint64_t contended = 0;
  uint64_t longestWaitUs = 0;
};
MixerWaits TakeMixerWaits();

// ---- streams (sound_stream.cpp) ----
// Back to the first sample with an empty ring.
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
