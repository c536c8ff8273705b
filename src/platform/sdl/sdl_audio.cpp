// The audio output: SDL's default device at 44100 Hz, 16-bit stereo, pulling
// the layer's mix through its callback on SDL's audio thread.
//
// When the device goes away (headphones unplugged, a USB card removed) SDL
// reports it in the event queue; the pump passes that on as AudioDeviceLost
// and the layer asks for AudioReopen, which opens whatever is the default
// device by then, with the same callback.
//
// Closing the device makes SDL wait for its audio thread, which on a sound
// server waits for the server's next request for sound: a fifth of a second
// or more. The layer closes the device on its way out, and the player who
// closed the window would wait for it. So when the process is about to end
// (ExpectProcessEnd), AudioClose only cuts the layer's mix off (under the
// device's lock, so no callback is running it) and lets a thread of its own
// close the device; the process's end leaves what it has not done to the
// system. Whatever would open or shut the sound down afterwards waits for
// that thread first.
#include <dlfcn.h>
#include <errno.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace {

// About 93 ms per SDL buffer: how much the mixer makes at a time.
constexpr int BufferFrames = 4096;

// How far ahead of the speaker the sound server keeps our mix, which is how
// long SDL's audio thread (and the sound library's own thread beside it) may
// be kept from running before the output runs dry. Left to SDL the server
// keeps one buffer (93 ms): on a busy 2-core machine the audio thread was
// seen to wait for its turn 100 to 400 ms now and then, and each such wait
// was a gap in the music, while the mixer's own rings never ran dry. The
// price is that an effect is heard up to this much after it is started.
// PulseAudio's client library (also the one that speaks to PipeWire) reads
// it from the environment when a stream opens; a value the user set wins.
constexpr const char* ServerLatencyMs = "200";

struct Audio {
  std::mutex mutex;
  bool subsystemUp = false;  // AudioOpen started SDL's audio subsystem
  SDL_AudioDeviceID device = 0;
  plat::AudioCallback callback = nullptr;
  void* user = nullptr;
};

Audio& A() {
  static Audio audio;
  return audio;
}

// Devices being closed by threads of their own (see AudioClose).
std::atomic<int> closesRunning{0};
std::atomic<bool> processEnding{false};

void WaitForCloses() {
  while (closesRunning.load() > 0) SDL_Delay(1);
}

// SDL's callback signature to ours. `len` is a whole number of 4-byte frames
// because the device was opened for 16-bit stereo and SDL converts for us.
void SDLCALL Feed(void* userdata, Uint8* stream, int len) {
  Audio* a = static_cast<Audio*>(userdata);
  // The device's lock (held by SDL while this runs) keeps callback and user
  // stable: they change only under it or once the device is closed. A
  // device being let go of plays silence.
  if (a->callback)
    a->callback(a->user, reinterpret_cast<int16_t*>(stream), len / 4);
  else
    memset(stream, 0, static_cast<size_t>(len));
}

// ALSA writes its own complaints to stderr (a machine without a sound card
// gets a dozen lines of them when SDL falls back to it). The game prints
// nothing, and a failed open is already reported by AudioOpen's result, so
// ALSA's error handler is made silent. The library is looked up at run time,
// as SDL does, so that the game neither links nor needs it.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  // Kept open for good: closing it could unload the library and forget the handler.
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  using SetHandler = int (*)(AlsaErrorHandler);
  auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set) set(SilentAlsa);
}

// With a->mutex held.
void CloseDevice(Audio& a) {
  WaitForCloses();
  if (a.device != 0) SDL_CloseAudioDevice(a.device);
  a.device = 0;
}

// With a->mutex held: the layer's mix is cut off at once, the device closed
// by a thread of its own when the process is ending, else here.
void LetGoOfDevice(Audio& a) {
  if (!processEnding.load()) {
    CloseDevice(a);
    a.callback = nullptr;
    a.user = nullptr;
    return;
  }
  if (a.device == 0) {
    a.callback = nullptr;
    a.user = nullptr;
    return;
  }
  SDL_LockAudioDevice(a.device);
  a.callback = nullptr;
  a.user = nullptr;
  SDL_UnlockAudioDevice(a.device);
  const SDL_AudioDeviceID device = a.device;
  a.device = 0;
  closesRunning.fetch_add(1);
  try {
    std::thread([device] {
      SDL_CloseAudioDevice(device);
      closesRunning.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    SDL_CloseAudioDevice(device);
    closesRunning.fetch_sub(1);
  }
}

// With a->mutex held and a->callback set.
bool OpenDevice(Audio& a) {
  if (!a.subsystemUp) {
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    a.subsystemUp = true;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = plat::AudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = BufferFrames;
  want.callback = Feed;
  want.userdata = &a;
  SDL_AudioSpec have;
  // No changes allowed: SDL converts to whatever the hardware wants, so the
  // callback always sees exactly the format above.
  a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (a.device == 0) return false;
  SDL_PauseAudioDevice(a.device, 0);
  return true;
}

}  // namespace

namespace sdlb {

void AudioBeforeStart() { setenv("PULSE_LATENCY_MSEC", ServerLatencyMs, 0); }

bool AudioIsOurDevice(Uint32 device) {
  Audio& a = A();
  std::lock_guard<std::mutex> lock(a.mutex);
  return a.device != 0 && a.device == device;
}

Uint32 AudioDeviceId() {
  Audio& a = A();
  std::lock_guard<std::mutex> lock(a.mutex);
  return a.device;
}

void AudioShutdown() {
  Audio& a = A();
  std::lock_guard<std::mutex> lock(a.mutex);
  LetGoOfDevice(a);
  // SDL's audio shutdown would close the device again behind the closing
  // thread: while one runs the subsystem stays up (a later AudioOpen finds
  // it so), and the process's end takes it down.
  if (closesRunning.load() > 0) return;
  if (a.subsystemUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  a.subsystemUp = false;
}

bool AudioClosing() { return closesRunning.load() > 0; }

void AudioExpectProcessEnd() { processEnding = true; }

}  // namespace sdlb

namespace plat {

bool AudioOpen(AudioCallback callback, void* user) {
  if (!callback) return false;
  Audio& a = A();
  std::lock_guard<std::mutex> lock(a.mutex);
  CloseDevice(a);
  a.callback = callback;
  a.user = user;
  if (OpenDevice(a)) return true;
  // The game goes on silent; the player should know why there is no sound.
  // Said once per process: later attempts (the layer keeps retrying) stay quiet.
  static bool told = false;
  if (!told) {
    told = true;
    std::string why = SDL_GetError();
    fprintf(stderr, "%s: no sound device (%s): running silent\n", program_invocation_short_name,
            why.empty() ? "none found" : why.c_str());
  }
  return false;
}

void AudioClose() {
  Audio& a = A();
  std::lock_guard<std::mutex> lock(a.mutex);
  LetGoOfDevice(a);
}

bool AudioReopen() {
  Audio& a = A();
  std::lock_guard<std::mutex> lock(a.mutex);
  if (!a.callback) return false;
  CloseDevice(a);
  return OpenDevice(a);
}

}  // namespace plat
