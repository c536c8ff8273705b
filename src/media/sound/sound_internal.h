// Inside the sound area: byte sources, decoders and the whole-sound decode,
// shared by the operations, the tests and the fuzzing harness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/file/file.h"

namespace media {
namespace sound {

constexpr int OutRate = 44100;
// Longest sound accepted, in seconds of PCM.
constexpr int64_t MaxSoundSeconds = 30 * 60;
// Largest encoded file read whole into memory.
constexpr int64_t MaxFileBytes = int64_t(1) << 30;

// Bytes the decoders read: a data file or a memory image. Seekable.
class Source {
 public:
  virtual ~Source() = default;
  virtual size_t Read(void* buffer, size_t count) = 0;  // bytes read, 0 at the end
  virtual bool Seek(int64_t offset, int whence) = 0;    // SEEK_SET / SEEK_CUR / SEEK_END
  virtual int64_t Tell() = 0;
  virtual int64_t Size() = 0;  // -1 unknown
};
std::unique_ptr<Source> MemorySource(std::vector<uint8_t> bytes);            // owns the bytes
std::unique_ptr<Source> MemoryViewSource(const uint8_t* data, size_t size);  // borrows them
std::unique_ptr<Source> DataFileSource(DataFileHandle handle);               // closes it when destroyed

// Reads a whole source into memory (at most MaxFileBytes). False on failure.
bool ReadAll(Source* source, std::vector<uint8_t>* bytes);

// Interleaved signed 16-bit PCM in the sound's own format.
class Decoder {
 public:
  virtual ~Decoder() = default;
  // Up to `frames` frames into `out`: the number decoded, 0 at the end of the data.
  virtual int Read(int16_t* out, int frames) = 0;
  virtual bool Rewind() = 0;  // back to the first sample
  // The frames Read gives from the first sample to the end, as the file's
  // headers tell it without decoding; -1 when they do not.
  virtual int64_t Frames() { return -1; }
  int channels = 0;
  int rate = 0;
};

// Tries the decoders in order (PCM WAVE, other WAVE encodings, Ogg Vorbis),
// rewinding `source` before each. Null when none accepts the data or the
// sound is longer than MaxSoundSeconds. The decoder reads from `source`,
// which must outlive it.
std::unique_ptr<Decoder> OpenDecoder(Source* source);

// Decodes a whole sound and converts it to 44100 Hz stereo. False when it
// cannot be decoded, is empty or is longer than MaxSoundSeconds.
bool DecodeToOutput(Source* source, std::vector<int16_t>* out);

// The length in output frames (44100 Hz) of what DecodeToOutput would give,
// from the file's headers where they tell it, else by decoding it. -1 when
// nothing in it can be decoded; never 0.
int64_t OutputLength(Source* source);

}  // namespace sound

// A sound from a memory image of its file, under the current load mode
// (mode 0 decodes it whole; the others stream it from a copy of the image).
// Handle or -1, like LoadSound.
int LoadSoundFromMemory(const void* data, size_t size, int bufferCount);

}  // namespace media
