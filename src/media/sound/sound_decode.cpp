// Byte sources and decoders of the sound area. Formats are told apart by
// their content only: RIFF/WAVE with plain PCM (parsed here), RIFF/WAVE in
// another encoding (decoded by the platform), Ogg Vorbis (vorbisfile over the
// source). Everything here treats its input as untrusted.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "media/sound/sound_internal.h"
#include "platform/platform.h"

namespace media {
namespace sound {

namespace {

// ---- sources ----------------------------------------------------------------

class MemoryBytes : public Source {
 public:
  MemoryBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(void* buffer, size_t count) override {
    size_t left = size_ - pos_;
    size_t n = std::min(count, left);
    if (n) memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  bool Seek(int64_t offset, int whence) override {
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<int64_t>(pos_)
                   : whence == SEEK_END ? static_cast<int64_t>(size_)
                                        : -1;
    if (base < 0) return false;
    if (offset > static_cast<int64_t>(size_) || offset < -static_cast<int64_t>(size_)) return false;
    int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(size_)) return false;
    pos_ = static_cast<size_t>(target);
    return true;
  }
  int64_t Tell() override { return static_cast<int64_t>(pos_); }
  int64_t Size() override { return static_cast<int64_t>(size_); }

 protected:
  void Reset(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class OwnedMemory : public MemoryBytes {
 public:
  explicit OwnedMemory(std::vector<uint8_t> bytes) : MemoryBytes(nullptr, 0), bytes_(std::move(bytes)) {
    Reset(bytes_.data(), bytes_.size());
  }

 private:
  std::vector<uint8_t> bytes_;
};

class DataFile : public Source {
 public:
  explicit DataFile(DataFileHandle handle) : handle_(handle) {}
  ~DataFile() override { DataFileClose(handle_); }
  // The read's result counts bytes only for archive members; the position
  // says how far any read went.
  size_t Read(void* buffer, size_t count) override {
    int64_t before = DataFileTell(handle_);
    if (before < 0) return 0;
    DataFileRead(buffer, count, handle_);
    int64_t after = DataFileTell(handle_);
    if (after < before || after - before > static_cast<int64_t>(count)) return 0;
    return static_cast<size_t>(after - before);
  }
  bool Seek(int64_t offset, int whence) override { return DataFileSeek(handle_, offset, whence) == 0; }
  int64_t Tell() override { return DataFileTell(handle_); }
  int64_t Size() override { return DataFileSize(handle_); }

 private:
  DataFileHandle handle_;
};

// ---- helpers ----------------------------------------------------------------

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadExact(Source* source, void* buffer, size_t count) { return source->Read(buffer, count) == count; }

bool FormatAcceptable(int channels, int rate) {
  return channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 384000;
}

bool TooLong(int64_t frames, int rate) { return frames > MaxSoundSeconds * rate; }

// ---- RIFF/WAVE --------------------------------------------------------------

struct WaveInfo {
  bool riff = false;  // a RIFF/WAVE file, whatever its chunks hold
  bool haveFormat = false, haveData = false;
  uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
  uint32_t rate = 0;
  int64_t dataOffset = 0, dataSize = 0;
  bool dataTruncated = false;
};

constexpr uint16_t TagPcm = 1;
constexpr uint16_t TagExtensible = 0xFFFE;

// Walks the chunks of a RIFF/WAVE file for "fmt " and "data".
WaveInfo ScanWave(Source* source) {
  WaveInfo info;
  uint8_t head[12];
  // Each opener calls this with the same shared source, so the scan always seeks to 0 first; a
  // short read or a header that is not RIFF/WAVE returns the default record with riff false.
  if (!source->Seek(0, SEEK_SET) || !ReadExact(source, head, 12)) return info;
  if (memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0) return info;
  info.riff = true;
  // Size may be negative when unknown; then the end-of-source checks below are skipped, and the
  // walk ends only on a failed seek or read or once both chunks are found.
  int64_t size = source->Size();
  int64_t pos = 12;
  while (!(info.haveFormat && info.haveData)) {
    uint8_t chunk[8];
    if (!source->Seek(pos, SEEK_SET) || !ReadExact(source, chunk, 8)) break;
    int64_t chunkSize = Le32(chunk + 4);
    int64_t body = pos + 8;
    if (memcmp(chunk, "fmt ", 4) == 0 && !info.haveFormat) {
      // Zeroed so that a chunk of 16 to 39 bytes leaves the extension fields at zero; at most 40
      // bytes are read, however large the chunk says it is.
      uint8_t fmt[40] = {};
      size_t want = static_cast<size_t>(std::min<int64_t>(chunkSize, 40));
      // A format chunk under 16 bytes lacks the basic fields: the walk stops with haveFormat still
      // false, so every WAVE opener rejects the file.
      if (chunkSize < 16 || !ReadExact(source, fmt, want)) break;
      info.tag = Le16(fmt);
      info.channels = Le16(fmt + 2);
      info.rate = Le32(fmt + 4);
      info.blockAlign = Le16(fmt + 12);
      info.bits = Le16(fmt + 14);
      // For the extensible format, the tag becomes the 16-bit value at offset 24 only when the 14
      // bytes at offset 26 equal the table; otherwise the extensible tag stays and plain-PCM
      // decoding refuses it.
      if (info.tag == TagExtensible && chunkSize >= 40) {
        static const uint8_t base[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (memcmp(fmt + 26, base, 14) == 0) info.tag = Le16(fmt + 24);
      }
      info.haveFormat = true;
    } else if (memcmp(chunk, "data", 4) == 0 && !info.haveData) {
      info.haveData = true;
      info.dataOffset = body;
      info.dataSize = chunkSize;
      if (size >= 0 && body + chunkSize > size) info.dataTruncated = true;
    }
    // Chunk bodies are padded to an even size: a chunk at 12 with size 17 puts the next header at
    // 12 + 8 + 17 + 1 = 38.
    pos = body + chunkSize + (chunkSize & 1);
    if (size >= 0 && pos >= size) break;
  }
  return info;
}

// Decodes plain PCM block by block from a source it does not own, so the source must outlive the
// decoder.
class WavePcmDecoder : public Decoder {
 public:
  WavePcmDecoder(Source* source, const WaveInfo& info)
      : source_(source), offset_(info.dataOffset), bytesPerSample_(info.bits / 8), blockAlign_(info.blockAlign) {
    channels = info.channels;
    rate = static_cast<int>(info.rate);
    // Whole blocks only, so a trailing partial block is never played; OpenWavePcm has already
    // checked that blockAlign equals channels times bytes per sample, so it is at least 1.
    frames_ = info.dataSize / info.blockAlign;
  }
  int64_t Frames() override { return frames_; }
  int Read(int16_t* out, int frames) override {
    if (failed_) return 0;
    int64_t n64 = std::min<int64_t>(frames, frames_ - done_);
    if (n64 <= 0) return 0;
    int n = static_cast<int>(n64);
    // The seek happens only on the first read after opening or Rewind; later reads assume the
    // source still sits where the previous read left it.
    if (!positioned_) {
      if (!source_->Seek(offset_ + done_ * blockAlign_, SEEK_SET)) return Fail();
      positioned_ = true;
    }
    size_t bytes = static_cast<size_t>(n) * blockAlign_;
    raw_.resize(bytes);
    size_t got = source_->Read(raw_.data(), bytes);
    // A short read keeps whole frames only: with blockAlign 4, 10 bytes give 2 frames.
    n = static_cast<int>(got / blockAlign_);
    // Nothing read latches failed_, so every later read returns 0 until Rewind clears it.
    if (n == 0) return Fail();
    Convert(raw_.data(), out, n);
    done_ += n;
    if (got < bytes) failed_ = true;  // the file ended early: that was the last block
    return n;
  }
  bool Rewind() override {
    done_ = 0;
    positioned_ = false;
    failed_ = false;
    return true;
  }

 private:
  int Fail() {
    failed_ = true;
    return 0;
  }
  // Keeps the top 16 bits of each little-endian sample, whatever its width.
  void Convert(const uint8_t* in, int16_t* out, int frames) {
    size_t samples = static_cast<size_t>(frames) * channels;
    const uint8_t* p = in;
    for (size_t i = 0; i < samples; ++i, p += bytesPerSample_) {
      switch (bytesPerSample_) {
        case 1:
          // 8-bit samples are unsigned around 128: 0 gives -32768, 128 gives 0, 255 gives 32512.
          out[i] = static_cast<int16_t>((p[0] - 128) * 256);
          break;
        case 2:
          out[i] = static_cast<int16_t>(Le16(p));
          break;
        case 3:
          // 24-bit drops the lowest byte; 32-bit below drops the lowest two.
          out[i] = static_cast<int16_t>(p[1] | (p[2] << 8));
          break;
        default:
          out[i] = static_cast<int16_t>(p[2] | (p[3] << 8));
          break;
      }
    }
  }

  Source* source_;
  int64_t offset_;
  int bytesPerSample_;
  int blockAlign_;
  int64_t frames_ = 0;
  // Frames already handed out; with offset_ it gives the seek target after a Rewind.
  int64_t done_ = 0;
  bool positioned_ = false;
  bool failed_ = false;
  std::vector<uint8_t> raw_;
};

// Already decoded PCM held in memory.
class MemoryPcmDecoder : public Decoder {
 public:
  // Holds interleaved samples already decoded by the platform; pos_ counts samples, not frames.
  MemoryPcmDecoder(std::vector<int16_t> samples, int channelCount, int sampleRate) : samples_(std::move(samples)) {
    channels = channelCount;
    rate = sampleRate;
  }
  int Read(int16_t* out, int frames) override {
    // Remaining whole frames, so n times channels never reads past the vector.
    size_t left = (samples_.size() - pos_) / channels;
    size_t n = std::min(static_cast<size_t>(frames), left);
    memcpy(out, samples_.data() + pos_, n * channels * sizeof(int16_t));
    pos_ += n * channels;
    return static_cast<int>(n);
  }
  bool Rewind() override {
    pos_ = 0;
    return true;
  }
  int64_t Frames() override { return static_cast<int64_t>(samples_.size() / channels); }

 private:
  std::vector<int16_t> samples_;
  size_t pos_ = 0;
};

// Returns null rather than failing outright, so OpenDecoder can try the next opener on the same
// source.
std::unique_ptr<Decoder> OpenWavePcm(Source* source) {
  WaveInfo info = ScanWave(source);
  if (!info.riff || !info.haveFormat || !info.haveData || info.tag != TagPcm) return nullptr;
  if (info.bits != 8 && info.bits != 16 && info.bits != 24 && info.bits != 32) return nullptr;
  if (!FormatAcceptable(info.channels, static_cast<int>(info.rate))) return nullptr;
  // The block size must match exactly: stereo 16-bit needs 4.
  if (info.blockAlign != info.channels * (info.bits / 8)) return nullptr;
  // A data chunk that claims more bytes than the source holds is refused, not read short.
  if (info.dataTruncated) return nullptr;
  auto decoder = std::make_unique<WavePcmDecoder>(source, info);
  // The length check waits for the decoder because it computes the frame count.
  if (TooLong(decoder->Frames(), decoder->rate)) return nullptr;
  return decoder;
}

// Handles any WAVE encoding other than plain PCM by handing the whole file to the platform and
// keeping the result in memory.
std::unique_ptr<Decoder> OpenWaveOther(Source* source) {
  WaveInfo info = ScanWave(source);
  if (!info.riff || !info.haveFormat || !info.haveData || info.tag == TagPcm) return nullptr;
  if (info.dataTruncated || !FormatAcceptable(info.channels, static_cast<int>(info.rate))) return nullptr;
  // Bound the decoded length before decoding: no encoding the platform
  // takes packs a sample into fewer than 4 bits.
  int bits = std::max<int>(info.bits, 4);
  // With the 4-bit floor, a mono data chunk of 1,000,000 bytes allows at most 2,000,000 frames,
  // checked before any decoding work.
  int64_t maxFrames = info.dataSize * 8 / (static_cast<int64_t>(bits) * info.channels);
  if (TooLong(maxFrames, static_cast<int>(info.rate))) return nullptr;
  std::vector<uint8_t> bytes;
  if (!source->Seek(0, SEEK_SET) || !ReadAll(source, &bytes)) return nullptr;
  std::vector<int16_t> samples;
  int channels = 0, rate = 0;
  if (!plat::DecodeWaveToPcm(bytes.data(), bytes.size(), &samples, &channels, &rate)) return nullptr;
  // The platform's output is checked again, since its channel count and rate may differ from the
  // header's.
  if (!FormatAcceptable(channels, rate)) return nullptr;
  if (TooLong(static_cast<int64_t>(samples.size() / channels), rate)) return nullptr;
  return std::make_unique<MemoryPcmDecoder>(std::move(samples), channels, rate);
}

// ---- Ogg Vorbis -------------------------------------------------------------

size_t OggRead(void* ptr, size_t size, size_t count, void* user) {
  // Reads whole items as fread does: a zero size or count, or a size times count that overflows,
  // reads nothing, and a partial trailing item is not counted.
  if (size == 0 || count == 0) return 0;
  size_t bytes = size * count;
  if (bytes / size != count) return 0;
  return static_cast<Source*>(user)->Read(ptr, bytes) / size;
}
int OggSeek(void* user, ogg_int64_t offset, int whence) {
  // vorbisfile expects 0 on success and -1 on failure.
  return static_cast<Source*>(user)->Seek(offset, whence) ? 0 : -1;
}
long OggTell(void* user) { return static_cast<long>(static_cast<Source*>(user)->Tell()); }
int OggClose(void*) { return 0; }  // the source belongs to the sound

class OggDecoder : public Decoder {
 public:
  // open_ is set as soon as ov_open_callbacks succeeds, so a file that Open then rejects for its
  // format or length is still cleared here.
  ~OggDecoder() override {
    if (open_) ov_clear(&file_);
  }
  bool Open(Source* source) {
    ov_callbacks callbacks = {OggRead, OggSeek, OggClose, OggTell};
    if (!source->Seek(0, SEEK_SET)) return false;
    if (ov_open_callbacks(source, &file_, nullptr, 0, callbacks) != 0) return false;
    open_ = true;
    vorbis_info* info = ov_info(&file_, -1);
    if (!info || !FormatAcceptable(info->channels, static_cast<int>(info->rate))) return false;
    channels = info->channels;
    rate = static_cast<int>(info->rate);
    ogg_int64_t total = ov_pcm_total(&file_, -1);
    // When vorbisfile cannot give a total (OV_EINVAL), the length check is skipped here.
    if (total != OV_EINVAL && TooLong(total, rate)) return false;
    return true;
  }
  int Read(int16_t* out, int frames) override {
    if (ended_) return 0;
    int done = 0;
    int holes = 0;
    while (done < frames) {
      int stream = -1;
      // A byte count: the output is 16-bit, so a frame takes channels times 2 bytes.
      int want = (frames - done) * channels * 2;
      // Decodes in host byte order, 16-bit words and signed samples, straight into the caller's
      // buffer after the frames already done.
      long got = ov_read(&file_, reinterpret_cast<char*>(out + static_cast<size_t>(done) * channels), want,
                         HostBigEndian() ? 1 : 0, 2, 1, &stream);
      // Up to 63 holes per call are skipped; the next one, an error or the end of the stream ends
      // the sound for good.
      if (got == OV_HOLE && ++holes < 64) continue;
      if (got <= 0) {
        ended_ = true;
        break;
      }
      // A chained link in another format would be misread: the sound ends there.
      vorbis_info* info = ov_info(&file_, stream);
      if (!info || info->channels != channels || info->rate != rate) {
        ended_ = true;
        break;
      }
      // Bytes back to frames: 4096 bytes of stereo are 1024 frames.
      done += static_cast<int>(got / (channels * 2));
    }
    return done;
  }
  bool Rewind() override {
    // A failed seek to the first sample leaves the decoder ended, so reads return 0.
    ended_ = ov_pcm_seek(&file_, 0) != 0;
    return !ended_;
  }
  // The last page's granule position, read by vorbisfile when it opens a
  // seekable file. Read stops at a chained link in another format, so the
  // sum of the links counts only when they all share the first one's.
  int64_t Frames() override {
    const long links = ov_streams(&file_);
    for (long i = 0; i < links; ++i) {
      vorbis_info* info = ov_info(&file_, static_cast<int>(i));
      if (!info || info->channels != channels || info->rate != rate) return -1;
    }
    const ogg_int64_t total = ov_pcm_total(&file_, -1);
    // A total of zero or less, or an error code, becomes -1, so OutputLength falls back to
    // decoding the whole sound.
    return total > 0 ? static_cast<int64_t>(total) : -1;
  }

 private:
  // The first byte of the value 1 is 0 only on a big-endian host.
  static bool HostBigEndian() {
    const uint16_t probe = 1;
    uint8_t first;
    memcpy(&first, &probe, 1);
    return first == 0;
  }
  OggVorbis_File file_{};
  bool open_ = false;
  bool ended_ = false;
};

// On failure the decoder is destroyed here, which clears the vorbisfile state if the open got that
// far.
std::unique_ptr<Decoder> OpenOgg(Source* source) {
  auto decoder = std::make_unique<OggDecoder>();
  if (!decoder->Open(source)) return nullptr;
  return decoder;
}

}  // namespace

// ---- public to the area -------------------------------------------------------

std::unique_ptr<Source> MemorySource(std::vector<uint8_t> bytes) {
  // The source owns its bytes, unlike MemoryViewSource, whose caller must keep the data alive.
  return std::make_unique<OwnedMemory>(std::move(bytes));
}

std::unique_ptr<Source> MemoryViewSource(const uint8_t* data, size_t size) {
  // A null pointer gives an empty view whatever size is passed.
  return std::make_unique<MemoryBytes>(data, data ? size : 0);
}

std::unique_ptr<Source> DataFileSource(DataFileHandle handle) { return std::make_unique<DataFile>(handle); }

// Reads from the current position to the end in 64 KiB blocks; Size only reserves space and
// refuses early, and the MaxFileBytes limit is checked as the data grows because Size may be
// unknown or wrong.
bool ReadAll(Source* source, std::vector<uint8_t>* bytes) try {
  bytes->clear();
  int64_t size = source->Size();
  if (size > MaxFileBytes) return false;
  if (size > 0) bytes->reserve(static_cast<size_t>(size));
  uint8_t block[65536];
  for (;;) {
    size_t got = source->Read(block, sizeof block);
    if (got == 0) break;
    if (static_cast<int64_t>(bytes->size() + got) > MaxFileBytes) return false;
    bytes->insert(bytes->end(), block, block + got);
  }
  return true;
} catch (const std::bad_alloc&) {
  *bytes = std::vector<uint8_t>();
  return false;
}

// Openers are tried in order, each with the source at position 0; a failed seek ends the search,
// since no opener could read the file.
std::unique_ptr<Decoder> OpenDecoder(Source* source) {
  using Opener = std::unique_ptr<Decoder> (*)(Source*);
  static const Opener openers[] = {OpenWavePcm, OpenWaveOther, OpenOgg};
  for (Opener open : openers) {
    if (!source->Seek(0, SEEK_SET)) return nullptr;
    if (auto decoder = open(source)) return decoder;
  }
  // MPEG audio (an "ID3" tag or a "TAG" trailer) has no decoder on this
  // platform; it fails like any other data nobody accepts.
  return nullptr;
}

// Decodes the whole sound and converts it to interleaved stereo at OutRate, so the output holds
// size / 2 frames.
bool DecodeToOutput(Source* source, std::vector<int16_t>* out) {
  out->clear();
  std::unique_ptr<Decoder> decoder = OpenDecoder(source);
  if (!decoder) return false;
  plat::AudioConverter* converter = plat::AudioConverterCreate(decoder->channels, decoder->rate);
  if (!converter) return false;
  const int64_t maxOut = MaxSoundSeconds * OutRate;
  // Limits apply on both sides of the converter: input frames at the file's rate and output frames
  // at OutRate.
  const int64_t maxIn = MaxSoundSeconds * decoder->rate;
  constexpr int Block = 4096;
  std::vector<int16_t> in(static_cast<size_t>(Block) * decoder->channels);
  int64_t decoded = 0;
  bool ok = true;
  // Moves whatever the converter has ready into out, failing when the output limit would be
  // passed; out is resized to what Get actually returned.
  auto drain = [&] {
    int ready = plat::AudioConverterAvailable(converter);
    if (ready <= 0) return;
    if (static_cast<int64_t>(out->size() / 2) + ready > maxOut) {
      ok = false;
      return;
    }
    size_t at = out->size();
    out->resize(at + static_cast<size_t>(ready) * 2);
    int got = plat::AudioConverterGet(converter, out->data() + at, ready);
    out->resize(at + static_cast<size_t>(got) * 2);
  };
  while (ok) {
    int n = decoder->Read(in.data(), Block);
    if (n <= 0) break;
    decoded += n;
    if (decoded > maxIn || !plat::AudioConverterPut(converter, in.data(), n)) {
      ok = false;
      break;
    }
    drain();
  }
  // Flushing only on success collects the converter's buffered tail; a failed decode discards it.
  if (ok) {
    plat::AudioConverterFlush(converter);
    drain();
  }
  plat::AudioConverterFree(converter);
  // An empty result counts as failure, so a loaded sound always has at least one sample.
  if (!ok || out->empty()) {
    out->clear();
    return false;
  }
  return true;
}

// Measures a sound's length in output frames without keeping its samples: from the header count
// when the decoder has one, otherwise by decoding it all.
int64_t OutputLength(Source* source) {
  std::unique_ptr<Decoder> decoder = OpenDecoder(source);
  if (!decoder) return -1;
  const int64_t frames = decoder->Frames();
  if (frames > 0) {
    // What the converter hands out for that many input frames, all of it
    // once the input has ended.
    const int64_t out = decoder->rate == OutRate ? frames : frames * OutRate / decoder->rate;
    if (out > 0 && out <= MaxSoundSeconds * OutRate) return out;
  }
  // The decoder is released first because DecodeToOutput opens its own decoder on the same source
  // and moves its position.
  decoder.reset();
  std::vector<int16_t> pcm;
  if (!source->Seek(0, SEEK_SET) || !DecodeToOutput(source, &pcm)) return -1;
  // Stereo output, so two samples per frame.
  return static_cast<int64_t>(pcm.size() / 2);
}

}  // namespace sound
}  // namespace media
