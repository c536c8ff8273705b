// The smallest SDL2 program that shows a changing 640 x 480 picture full
// screen every 32 ms, as the anchor that bench/desktop_present.py measures
// the game against. It shares no code with the game.
//
//   present_anchor MODE [SECONDS]
//
// MODE:
//   game-calls  the accelerated way the game takes where a GPU draws: a window
//               made for OpenGL, a renderer with vsync, a streaming texture
//               updated each frame, the window cleared and the texture drawn
//               scaled into the letterboxed rectangle
//   surface     the cheapest way: framebuffer acceleration off, a window
//               without OpenGL, its own pixels filled by a plain whole-number
//               nearest enlargement, the bars cleared once, only the picture's
//               rectangle sent each frame
//   memory      no window: the enlargement into memory alone (the floor)
//   sound       the surface way with a sound device open, playing a quiet
//               tone from SDL's audio thread; closing the window closes the
//               device, the window and SDL as any SDL2 program does (the
//               anchor of bench/desktop_close.py)
//
// With QM_STARTUP_TIMING=1 it reports its first picture on stderr in the
// game's words, for the start-up figure. Ends after SECONDS (default: until
// SIGTERM or the window is closed).
#include <SDL.h>
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

volatile sig_atomic_t stop = 0;

double BootSeconds() {
  timespec t;
  clock_gettime(CLOCK_BOOTTIME, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void NoteFirstPicture() {
  static bool noted = false;
  const char* want = getenv("QM_STARTUP_TIMING");
  if (noted || !want || atoi(want) <= 0) return;
  noted = true;
  fprintf(stderr, "present_anchor: picture 1 shown (boot clock %.6f s)\n", BootSeconds());
}

// A picture that changes every frame: a gradient moving one pixel a frame.
void Paint(std::vector<uint32_t>& picture, int frame) {
  for (int y = 0; y < 480; ++y) {
    uint32_t* row = &picture[static_cast<size_t>(y) * 640];
    for (int x = 0; x < 640; ++x)
      row[x] = (static_cast<uint32_t>((x + frame) & 255) << 16) | (static_cast<uint32_t>(y & 255) << 8) |
               static_cast<uint32_t>(frame & 255);
  }
}

// Each pixel k times in a row, each row k times (the doubling written out so
// that the compiler vectorises it).
void Enlarge(const std::vector<uint32_t>& picture, uint32_t* dst, int pitch, int k) {
  for (int y = 0; y < 480; ++y) {
    const uint32_t* src = &picture[static_cast<size_t>(y) * 640];
    uint32_t* out = dst + static_cast<size_t>(y) * k * pitch;
    if (k == 2) {
      uint32_t* out2 = out + pitch;
      for (int x = 0; x < 640; ++x) out[2 * x] = out[2 * x + 1] = out2[2 * x] = out2[2 * x + 1] = src[x];
      continue;
    }
    for (int x = 0; x < 640; ++x)
      for (int j = 0; j < k; ++j) out[x * k + j] = src[x];
    for (int r = 1; r < k; ++r) memcpy(out + static_cast<size_t>(r) * pitch, out, static_cast<size_t>(640) * k * 4);
  }
}

void WaitUntil(timespec* next) {
  next->tv_nsec += 32 * 1000000L;
  if (next->tv_nsec >= 1000000000L) {
    next->tv_nsec -= 1000000000L;
    ++next->tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, nullptr) != 0 && !stop) {
  }
}

// A quiet 440 Hz tone, 16-bit stereo.
void SDLCALL Tone(void* user, Uint8* stream, int len) {
  int* phase = static_cast<int*>(user);
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  for (int i = 0; i < len / 4; ++i, ++*phase) {
    const int16_t v = static_cast<int16_t>(((*phase * 440 * 2 / 44100) & 1) ? 600 : -600);
    out[2 * i] = out[2 * i + 1] = v;
  }
}

bool Pump(bool* exposed) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) return false;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) *exposed = true;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: present_anchor game-calls|surface|memory|sound [SECONDS]\n");
    return 2;
  }
  const char* mode = argv[1];
  const double seconds = argc > 2 ? atof(argv[2]) : 0.0;
  signal(SIGTERM, [](int) { stop = 1; });
  signal(SIGINT, [](int) { stop = 1; });
  const bool surfaceOnly = strcmp(mode, "surface") == 0, calls = strcmp(mode, "game-calls") == 0;
  const bool memory = strcmp(mode, "memory") == 0;
  const bool sound = strcmp(mode, "sound") == 0;
  const bool surface = surfaceOnly || sound;
  if (!surface && !calls && !memory) {
    fprintf(stderr, "present_anchor: unknown mode %s\n", mode);
    return 2;
  }

  std::vector<uint32_t> picture(640 * 480);
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::vector<uint32_t> memoryTarget;
  SDL_Rect dest{0, 0, 1280, 960};
  int k = 2;
  if (memory) {
    memoryTarget.resize(static_cast<size_t>(1280) * 960);
  } else {
    if (surface) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | (sound ? SDL_INIT_AUDIO : 0)) != 0) {
      fprintf(stderr, "present_anchor: %s\n", SDL_GetError());
      return 1;
    }
    SDL_Rect display{0, 0, 640, 480};
    SDL_GetDisplayBounds(0, &display);
    Uint32 flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (calls) flags |= SDL_WINDOW_OPENGL;
    window = SDL_CreateWindow("present anchor", display.x, display.y, display.w, display.h, flags);
    if (!window) {
      fprintf(stderr, "present_anchor: %s\n", SDL_GetError());
      return 1;
    }
    if (calls) {
      renderer = SDL_CreateRenderer(window, -1,
                                    SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
      if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
      texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 480)
                         : nullptr;
      if (!texture) {
        fprintf(stderr, "present_anchor: %s\n", SDL_GetError());
        return 1;
      }
      int w = 0, h = 0;
      SDL_GetRendererOutputSize(renderer, &w, &h);
      dest.w = w * 480 <= h * 640 ? w : h * 640 / 480;
      dest.h = dest.w * 480 / 640;
      dest.x = (w - dest.w) / 2;
      dest.y = (h - dest.h) / 2;
    }
  }

  SDL_AudioDeviceID device = 0;
  int phase = 0;
  if (sound) {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 4096;
    want.callback = Tone;
    want.userdata = &phase;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!device) {
      fprintf(stderr, "present_anchor: %s\n", SDL_GetError());
      return 1;
    }
    SDL_PauseAudioDevice(device, 0);
  }

  bool exposed = memory;
  SDL_Surface* cleared = nullptr;
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  const double end = seconds > 0 ? BootSeconds() + seconds : 0.0;
  for (int frame = 0; !stop && (end == 0.0 || BootSeconds() < end); ++frame) {
    if (!memory && !Pump(&exposed)) break;
    Paint(picture, frame);
    if (memory) {
      Enlarge(picture, memoryTarget.data(), 1280, 2);
    } else if (calls && exposed) {
      SDL_UpdateTexture(texture, nullptr, picture.data(), 640 * 4);
      SDL_SetRenderTarget(renderer, nullptr);
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, &dest);
      SDL_RenderPresent(renderer);
      NoteFirstPicture();
    } else if (surface && exposed) {
      SDL_Surface* s = SDL_GetWindowSurface(window);
      if (!s) break;
      if (s != cleared) {
        SDL_FillRect(s, nullptr, 0);
        k = s->w / 640 < s->h / 480 ? s->w / 640 : s->h / 480;
        if (k < 1) k = 1;
        dest = SDL_Rect{(s->w - 640 * k) / 2, (s->h - 480 * k) / 2, 640 * k, 480 * k};
      }
      uint32_t* base = static_cast<uint32_t*>(s->pixels);
      Enlarge(picture, base + static_cast<size_t>(dest.y) * (s->pitch / 4) + dest.x, s->pitch / 4, k);
      if (s != cleared)
        SDL_UpdateWindowSurface(window);
      else
        SDL_UpdateWindowSurfaceRects(window, &dest, 1);
      cleared = s;
      NoteFirstPicture();
    }
    WaitUntil(&next);
  }
  if (device) SDL_CloseAudioDevice(device);
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
