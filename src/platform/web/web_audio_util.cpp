// Audio conversion for the web backend: any rate and channel count to the
// output's 44100 Hz stereo, by linear interpolation. Compressed WAVE files are
// not decoded in the page (the game's own sounds are Ogg Vorbis).
#include <climits>
#include <cstddef>
#include <vector>

#include "platform/platform.h"

namespace plat {

struct AudioConverter {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> in;   // stereo input frames not yet fully used
  double position = 0;       // output read position in input frames, from in[0]
  std::vector<int16_t> out;  // converted stereo frames ready to hand out
  size_t outStart = 0;
  bool flushed = false;
};

AudioConverter* AudioConverterCreate(int channels, int rate) {
  if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000) return nullptr;
  AudioConverter* c = new AudioConverter;
  c->channels = channels;
  c->rate = rate;
  return c;
}

void AudioConverterFree(AudioConverter* converter) { delete converter; }

namespace {

// Turns the held input into output frames as far as the input reaches; with
// `all`, the last frame is held to the end instead of waiting for the next.
void Convert(AudioConverter* c, bool all) {
  const size_t frames = c->in.size() / 2;
  const double step = static_cast<double>(c->rate) / AudioRate;
  while (frames > 0) {
    const size_t i = static_cast<size_t>(c->position);
    if (i + 1 >= frames && !(all && i < frames)) break;
    const double f = c->position - static_cast<double>(i);
    for (int ch = 0; ch < 2; ++ch) {
      const double a = c->in[i * 2 + ch];
      const double b = i + 1 < frames ? c->in[(i + 1) * 2 + ch] : a;
      c->out.push_back(static_cast<int16_t>(a + (b - a) * f));
    }
    c->position += step;
  }
  const size_t used = static_cast<size_t>(c->position);
  const size_t drop = used < frames ? used : frames;
  c->in.erase(c->in.begin(), c->in.begin() + static_cast<std::ptrdiff_t>(drop * 2));
  c->position -= static_cast<double>(drop);
}

}  // namespace

bool AudioConverterPut(AudioConverter* c, const int16_t* samples, int frames) {
  if (!c || frames < 0 || c->flushed) return false;
  if (frames == 0) return true;
  c->in.reserve(c->in.size() + static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const int16_t* s = samples + static_cast<size_t>(i) * c->channels;
    c->in.push_back(s[0]);
    c->in.push_back(c->channels > 1 ? s[1] : s[0]);
  }
  Convert(c, false);
  return true;
}

void AudioConverterFlush(AudioConverter* c) {
  if (!c || c->flushed) return;
  Convert(c, true);
  c->in.clear();
  c->flushed = true;
}

int AudioConverterAvailable(AudioConverter* c) {
  if (!c) return 0;
  return static_cast<int>((c->out.size() - c->outStart * 2) / 2);
}

int AudioConverterGet(AudioConverter* c, int16_t* out, int frames) {
  if (!c || frames <= 0) return 0;
  int n = AudioConverterAvailable(c);
  if (n > frames) n = frames;
  for (int i = 0; i < n * 2; ++i) out[i] = c->out[c->outStart * 2 + i];
  c->outStart += static_cast<size_t>(n);
  if (c->outStart * 2 >= c->out.size()) {
    c->out.clear();
    c->outStart = 0;
  } else if (c->outStart > 65536) {
    c->out.erase(c->out.begin(), c->out.begin() + static_cast<std::ptrdiff_t>(c->outStart * 2));
    c->outStart = 0;
  }
  return n;
}

void AudioConverterClear(AudioConverter* c) {
  if (!c) return;
  c->in.clear();
  c->out.clear();
  c->outStart = 0;
  c->position = 0;
  c->flushed = false;
}

bool DecodeWaveToPcm(const uint8_t*, size_t, std::vector<int16_t>*, int*, int*) { return false; }

}  // namespace plat
