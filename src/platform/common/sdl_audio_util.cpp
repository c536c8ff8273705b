// Audio conversion and compressed-WAVE decoding on SDL's audio helpers. Both
// backends link this file; neither helper needs SDL_Init.
#include <SDL.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

namespace plat {

struct AudioConverter {
  SDL_AudioStream* stream = nullptr;
  int channels = 0;
  int rate = 0;
  long long framesIn = 0;
  long long framesOut = 0;
  bool flushed = false;
};

namespace {
constexpr int OutFrameBytes = 4;  // stereo, 16-bit
}

AudioConverter* AudioConverterCreate(int channels, int rate) {
  if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000) return nullptr;
  SDL_AudioStream* stream =
      SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(channels), rate, AUDIO_S16SYS, 2, AudioRate);
  if (!stream) return nullptr;
  AudioConverter* converter = new AudioConverter;
  converter->stream = stream;
  converter->channels = channels;
  converter->rate = rate;
  return converter;
}

void AudioConverterFree(AudioConverter* converter) {
  if (!converter) return;
  SDL_FreeAudioStream(converter->stream);
  delete converter;
}

bool AudioConverterPut(AudioConverter* converter, const int16_t* samples, int frames) {
  if (!converter || frames < 0) return false;
  if (frames == 0) return true;
  long long bytes = static_cast<long long>(frames) * converter->channels * 2;
  if (bytes > INT_MAX || converter->flushed) return false;
  if (SDL_AudioStreamPut(converter->stream, samples, static_cast<int>(bytes)) != 0) return false;
  converter->framesIn += frames;
  return true;
}

// SDL's resampler keeps its last few hundred input frames back as look-ahead
// and its flush drops them, cutting the end of every resampled sound. Feeding
// silence first pushes them out; the output is then cut to the exact length
// the input makes.
void AudioConverterFlush(AudioConverter* converter) {
  if (!converter || converter->flushed) return;
  int pad = converter->rate / 10 > 2048 ? converter->rate / 10 : 2048;
  std::vector<int16_t> silence(static_cast<size_t>(pad) * converter->channels, 0);
  SDL_AudioStreamPut(converter->stream, silence.data(), static_cast<int>(silence.size() * sizeof(int16_t)));
  SDL_AudioStreamFlush(converter->stream);
  converter->flushed = true;
}

namespace {
// Output frames still owed once the input has ended.
long long FramesOwed(const AudioConverter* converter) {
  long long total = converter->framesIn * AudioRate / converter->rate;
  return total > converter->framesOut ? total - converter->framesOut : 0;
}
}  // namespace

int AudioConverterAvailable(AudioConverter* converter) {
  if (!converter) return 0;
  long long ready = SDL_AudioStreamAvailable(converter->stream) / OutFrameBytes;
  if (converter->flushed && ready > FramesOwed(converter)) ready = FramesOwed(converter);
  return static_cast<int>(ready);
}

int AudioConverterGet(AudioConverter* converter, int16_t* out, int frames) {
  if (!converter || frames <= 0 || frames > INT_MAX / OutFrameBytes) return 0;
  if (converter->flushed && frames > FramesOwed(converter)) frames = static_cast<int>(FramesOwed(converter));
  if (frames == 0) return 0;
  int got = SDL_AudioStreamGet(converter->stream, out, frames * OutFrameBytes);
  int n = got > 0 ? got / OutFrameBytes : 0;
  converter->framesOut += n;
  return n;
}

void AudioConverterClear(AudioConverter* converter) {
  if (!converter) return;
  SDL_AudioStreamClear(converter->stream);
  converter->framesIn = converter->framesOut = 0;
  converter->flushed = false;
}

bool DecodeWaveToPcm(const uint8_t* data, size_t size, std::vector<int16_t>* samples, int* channels, int* rate) {
  if (!data || size == 0 || size > static_cast<size_t>(INT_MAX) || !samples || !channels || !rate) return false;
  // A file cut short is refused rather than played in part. Set only when
  // not set already: SDL's hints have no lock, setting one again frees its
  // old value, and this may run on two threads at a time (a load and a
  // decode ahead of another load).
  {
    static std::mutex hintLock;
    std::lock_guard<std::mutex> lock(hintLock);
    const char* now = SDL_GetHint(SDL_HINT_WAVE_TRUNCATION);
    if (!now || strcmp(now, "verystrict") != 0) SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "verystrict");
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) return false;
  SDL_AudioSpec spec;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length)) return false;
  bool ok = spec.channels >= 1 && spec.channels <= 8 && spec.freq >= 1000 && spec.freq <= 384000;
  if (ok) {
    SDL_AudioStream* stream =
        SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_S16SYS, spec.channels, spec.freq);
    ok = stream && length <= static_cast<Uint32>(INT_MAX) &&
         SDL_AudioStreamPut(stream, buffer, static_cast<int>(length)) == 0 && SDL_AudioStreamFlush(stream) == 0;
    if (ok) {
      int bytes = SDL_AudioStreamAvailable(stream);
      int frameBytes = spec.channels * 2;
      bytes -= bytes % frameBytes;
      samples->assign(static_cast<size_t>(bytes) / 2, 0);
      int got = bytes > 0 ? SDL_AudioStreamGet(stream, samples->data(), bytes) : 0;
      if (got < 0) got = 0;
      samples->resize(static_cast<size_t>(got - got % frameBytes) / 2);
      *channels = spec.channels;
      *rate = spec.freq;
    }
    if (stream) SDL_FreeAudioStream(stream);
  }
  SDL_FreeWAV(buffer);
  return ok;
}

}  // namespace plat
