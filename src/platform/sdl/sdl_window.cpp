// The window and the picture on it.
//
// The picture keeps its aspect ratio, centred between black bars (see
// sdl_layout.h for the scaling rules). It reaches the screen one of two ways:
//
// - accelerated: one renderer and one streaming texture that takes each
//   finished picture, drawn scaled by the GPU;
// - surface: where no GPU draws (OpenGL would be Mesa's software rasteriser,
//   as in virtual machines, remote desktops and Xvfb) the window is made
//   without OpenGL, the picture is enlarged by nearest sampling straight into
//   the window's own pixels, the bars are cleared once, and each frame sends
//   only the picture's rectangle to the window system. Drawing the picture
//   with software OpenGL instead costs several times as much CPU, and loading
//   it slows the start.
//
// The machine decides (see GpuLikely); QM_PRESENT=surface or
// QM_PRESENT=accelerated in the environment forces one way, for testing.
//
// The window, renderer and textures are used only on the thread that opened
// the window; a title, an icon or a picture handed over by another thread
// waits for that thread's next pump.
#include <dirent.h>
#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_layout.h"
#include "platform/sdl/sdl_scale.h"

namespace {

// The player's scaling (WindowSetScaling), read as each picture is shown.
std::atomic<int> scalingMode{0};

sdlb::PictureFit FitFor(bool cpu, int outW, int outH, int picW, int picH) {
  return sdlb::FitPictureFor(static_cast<sdlb::Scaling>(scalingMode.load(std::memory_order_relaxed)), cpu, outW, outH,
                             picW, picH);
}

// Bounds on what the backend accepts from its callers.
constexpr int MaxPictureSide = 16384;
constexpr int MaxIconSide = 1024;

struct Video {
  std::mutex mutex;  // everything other threads may touch: window, owner, pending items
  SDL_Window* window = nullptr;
  std::thread::id owner;
  bool detached = false;  // closed from another thread: kept only to be destroyed
  bool exposed = false;   // the window system has asked for the window's contents once

  // Owner thread only.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* picture = nullptr;  // the last picture, at its own size
  int pictureW = 0, pictureH = 0;
  SDL_Texture* scaled = nullptr;  // the prescaled picture (render target)
  int scaledW = 0, scaledH = 0;
  bool targetsOk = false;
  bool softwareRaster = false;  // pixels drawn by the CPU: one scaling pass only
  bool texturesLost = false;
  int vsync = -1;  // the renderer's present mode, -1 unknown
  // The surface way (no renderer then). The surface belongs to the window;
  // SDL makes it anew when the window's size changes.
  bool surfacePath = false;
  SDL_Surface* surface = nullptr;  // the one the bars were cleared on
  int surfaceW = 0, surfaceH = 0;
  bool surfaceStale = false;    // resized: clear the bars again
  bool surfaceShowAll = false;  // exposed: send the whole window again
  bool surfaceDrawn = false;    // holds a picture
  sdlb::PictureFit surfaceFit;  // where the last picture went
  sdlb::NearestScaler scaler;
  std::vector<uint32_t> converted;  // the scaled picture, for surfaces of another pixel format
  int picW = 640, picH = 480;
  bool fullscreen = false;
  // X11 without a window manager: nobody acts on a full-screen request, and
  // SDL waits 100 ms for an answer to each. A borderless window over the
  // whole display looks the same there and is made at once.
  bool bareX = false;

  std::string openError;  // why the last WindowOpen failed

  std::string title;
  bool titleDirty = false;
  std::vector<uint32_t> icon;
  int iconW = 0, iconH = 0;
  bool iconDirty = false;
  std::vector<uint32_t> pending;  // picture from another thread, tightly packed
  int pendingW = 0, pendingH = 0;
  bool pendingVsync = false;
  bool pendingDirty = false;
};

Video& V() {
  static Video video;
  return video;
}

// The window exists for the callers (with v.mutex held, or on the owner thread).
bool Live(const Video& v) { return v.window && !v.detached; }

bool OnOwner(Video& v) {
  std::lock_guard<std::mutex> lock(v.mutex);
  return Live(v) && v.owner == std::this_thread::get_id();
}

void DropTextures(Video& v) {
  if (v.picture) SDL_DestroyTexture(v.picture);
  if (v.scaled) SDL_DestroyTexture(v.scaled);
  v.picture = v.scaled = nullptr;
  v.pictureW = v.pictureH = v.scaledW = v.scaledH = 0;
}

// True when the OpenGL renderer SDL made draws on the CPU (Mesa's software
// rasterisers, as in a virtual machine without a GPU). There the two-pass
// scaling costs about twice the single pass, which matters more than the
// last bit of sharpness. Called right after the renderer was made, while its
// context is current.
bool SoftwareGl(const char* rendererName) {
  if (!rendererName || strncmp(rendererName, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const char* name = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (strstr(name, soft)) return true;
  return false;
}

// ---- which way ----

enum class PathWish { Auto, Surface, Accelerated };

PathWish WishedPath() {
  const char* want = getenv("QM_PRESENT");
  if (!want) return PathWish::Auto;
  if (strcmp(want, "surface") == 0) return PathWish::Surface;
  if (strcmp(want, "accelerated") == 0) return PathWish::Accelerated;
  // A value that names no way: the machine decides, and the player is told.
  if (*want)
    fprintf(stderr, "%s: QM_PRESENT=%.40s is neither surface nor accelerated; ignored\n", program_invocation_short_name,
            want);
  return PathWish::Auto;
}

// A device node of a GPU that Mesa or NVIDIA's driver could draw on.
bool GpuDeviceNode() {
  if (access("/dev/nvidiactl", F_OK) == 0) return true;
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir))
    if (strncmp(entry->d_name, "renderD", 7) == 0 || strncmp(entry->d_name, "card", 4) == 0) found = true;
  closedir(dir);
  return found;
}

// Before the window is made: whether a GPU will draw for us. Without a GPU
// node, with software OpenGL asked for, or on an X server that lets no client
// render directly, OpenGL could only be software. Otherwise OpenGL is tried
// and asked afterwards (SoftwareGl), which costs the start-up its loading.
bool GpuLikely(const sdlb::X11Facts* x11) {
  const char* soft = getenv("LIBGL_ALWAYS_SOFTWARE");
  if (soft && *soft && strcmp(soft, "0") != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  if (strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0) return false;
  if (!GpuDeviceNode()) return false;
  return x11 ? x11->directRendering : true;
}

bool OnX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && strcmp(driver, "x11") == 0;
}

// The window's pixels, cleared once; false when the window has none to give
// (a video driver without them). Owner thread.
SDL_Surface* WindowSurface(Video& v) {
  SDL_Surface* s = SDL_GetWindowSurface(v.window);
  if (!s || s->w <= 0 || s->h <= 0) return nullptr;
  if (s != v.surface || s->w != v.surfaceW || s->h != v.surfaceH || v.surfaceStale) {
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    v.surface = s;
    v.surfaceW = s->w;
    v.surfaceH = s->h;
    v.surfaceStale = false;
    v.surfaceShowAll = true;
    v.surfaceDrawn = false;
    v.surfaceFit = sdlb::PictureFit{};
  }
  return s;
}

// Puts the picture on the window's pixels and sends what changed. Owner thread.
bool ShowOnSurface(Video& v, const uint32_t* pixels, int w, int h, int pitch) {
  SDL_Surface* s = WindowSurface(v);
  if (!s) return false;
  sdlb::PictureFit fit = FitFor(true, s->w, s->h, w, h);
  if (v.surfaceDrawn &&
      (fit.x != v.surfaceFit.x || fit.y != v.surfaceFit.y || fit.w != v.surfaceFit.w || fit.h != v.surfaceFit.h)) {
    // A picture of another size: the old one's edges would stay beside it.
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    v.surfaceShowAll = true;
  }
  if (fit.w > 0) {
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
    uint8_t* base = static_cast<uint8_t*>(s->pixels);
    const int bpp = s->format->BytesPerPixel;
    uint8_t* at = base + static_cast<size_t>(fit.y) * s->pitch + static_cast<size_t>(fit.x) * bpp;
    const Uint32 format = s->format->format;
    if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && s->pitch % 4 == 0) {
      v.scaler.Scale(pixels, w, h, pitch, reinterpret_cast<uint32_t*>(at), fit.w, fit.h, s->pitch / 4);
    } else {
      v.converted.resize(static_cast<size_t>(fit.w) * static_cast<size_t>(fit.h));
      v.scaler.Scale(pixels, w, h, pitch, v.converted.data(), fit.w, fit.h, fit.w);
      SDL_ConvertPixels(fit.w, fit.h, SDL_PIXELFORMAT_RGB888, v.converted.data(), fit.w * 4, format, at, s->pitch);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  }
  v.surfaceFit = fit;
  v.surfaceDrawn = true;
  int sent;
  if (v.surfaceShowAll || fit.w <= 0) {
    sent = SDL_UpdateWindowSurface(v.window);
  } else {
    SDL_Rect rect{fit.x, fit.y, fit.w, fit.h};
    sent = SDL_UpdateWindowSurfaceRects(v.window, &rect, 1);
  }
  if (sent == 0) v.surfaceShowAll = false;
  return sent == 0;
}

bool MakeRenderer(Video& v) {
  // Hardware with vsync first, then whatever SDL can do (its software
  // renderer draws the same picture, only without the retrace wait).
  const Uint32 tries[] = {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE,
                          SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE, 0};
  for (Uint32 flags : tries) {
    v.renderer = SDL_CreateRenderer(v.window, -1, flags);
    if (v.renderer) break;
  }
  if (!v.renderer) return false;
  sdlb::X11WindowRemade(sdlb::X11HandleOf(v.window));
  SDL_RendererInfo info;
  bool known = SDL_GetRendererInfo(v.renderer, &info) == 0;
  v.vsync = known ? ((info.flags & SDL_RENDERER_PRESENTVSYNC) ? 1 : 0) : -1;
  v.targetsOk = SDL_RenderTargetSupported(v.renderer) == SDL_TRUE;
  v.softwareRaster = !known || (info.flags & SDL_RENDERER_SOFTWARE) || SoftwareGl(info.name);
  return true;
}

// Called with v.mutex held; owner thread.
void ApplyIcon(Video& v) {
  v.iconDirty = false;
  if (!v.window || v.icon.empty()) return;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(v.icon.data(), v.iconW, v.iconH, 32, v.iconW * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(v.window, surface);
  SDL_FreeSurface(surface);
}

void ApplyCursor(Video& v) { SDL_ShowCursor(v.fullscreen ? SDL_DISABLE : SDL_ENABLE); }

int DisplayOf(Video& v) {
  int display = v.window ? SDL_GetWindowDisplayIndex(v.window) : 0;
  return display < 0 ? 0 : display;
}

SDL_Rect UsableBounds(Video& v) {
  SDL_Rect r{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(DisplayOf(v), &r) != 0) r = SDL_Rect{0, 0, 0, 0};
  return r;
}

// The whole display. A full-screen window is also given this geometry itself:
// without a window manager (a bare X session) nobody acts on the full-screen
// request, and the window would keep its windowed size while SDL draws for
// the whole screen.
SDL_Rect DisplayBounds(Video& v) {
  SDL_Rect r{0, 0, 0, 0};
  if (SDL_GetDisplayBounds(DisplayOf(v), &r) != 0) r = SDL_Rect{0, 0, 0, 0};
  return r;
}

bool EnsurePictureTexture(Video& v, int w, int h) {
  if (v.picture && v.pictureW == w && v.pictureH == h) return true;
  if (v.picture) SDL_DestroyTexture(v.picture);
  v.picture = SDL_CreateTexture(v.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
  v.pictureW = v.picture ? w : 0;
  v.pictureH = v.picture ? h : 0;
  return v.picture != nullptr;
}

bool EnsureScaledTexture(Video& v, int w, int h) {
  if (v.scaled && v.scaledW == w && v.scaledH == h) return true;
  if (v.scaled) SDL_DestroyTexture(v.scaled);
  v.scaled = SDL_CreateTexture(v.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
  v.scaledW = v.scaled ? w : 0;
  v.scaledH = v.scaled ? h : 0;
  if (v.scaled) SDL_SetTextureScaleMode(v.scaled, SDL_ScaleModeLinear);
  return v.scaled != nullptr;
}

// Draws the picture texture letterboxed and presents it. Owner thread.
void Draw(Video& v) {
  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(v.renderer, &outW, &outH) != 0) outW = outH = 0;
  sdlb::PictureFit fit = FitFor(false, outW, outH, v.pictureW, v.pictureH);
  SDL_SetRenderTarget(v.renderer, nullptr);
  SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 255);
  SDL_RenderClear(v.renderer);
  if (v.picture && fit.w > 0) {
    SDL_Rect dest{fit.x, fit.y, fit.w, fit.h};
    bool prescaled = false;
    if (fit.prescale > 1 && v.targetsOk && !v.softwareRaster &&
        EnsureScaledTexture(v, v.pictureW * fit.prescale, v.pictureH * fit.prescale)) {
      SDL_SetTextureScaleMode(v.picture, SDL_ScaleModeNearest);
      if (SDL_SetRenderTarget(v.renderer, v.scaled) == 0) {
        SDL_RenderCopy(v.renderer, v.picture, nullptr, nullptr);
        SDL_SetRenderTarget(v.renderer, nullptr);
        prescaled = SDL_RenderCopy(v.renderer, v.scaled, nullptr, &dest) == 0;
      }
    }
    if (!prescaled) {
      SDL_SetTextureScaleMode(v.picture, fit.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      SDL_RenderCopy(v.renderer, v.picture, nullptr, &dest);
    }
  }
  SDL_RenderPresent(v.renderer);
}

// Uploads and shows one picture. Owner thread.
bool Show(Video& v, const uint32_t* pixels, int w, int h, int pitch, bool vsync) {
  if (v.surfacePath) {
    if (!ShowOnSurface(v, pixels, w, h, pitch)) return false;
    sdlb::NotePresented();
    return true;
  }
  if (!v.renderer && !MakeRenderer(v)) return false;
  if (v.texturesLost) {
    DropTextures(v);
    v.texturesLost = false;
  }
  if (!EnsurePictureTexture(v, w, h)) return false;
  int want = vsync ? 1 : 0;
  if (v.vsync != want) {
    // Drivers that cannot switch keep their mode; ask only once per change.
    SDL_RenderSetVSync(v.renderer, want);
    v.vsync = want;
  }
  if (SDL_UpdateTexture(v.picture, nullptr, pixels, pitch * 4) != 0) return false;
  Draw(v);
  sdlb::NotePresented();
  return true;
}

bool ValidPicture(const uint32_t* pixels, int w, int h, int pitch) {
  return pixels && w > 0 && h > 0 && w <= MaxPictureSide && h <= MaxPictureSide && pitch >= w &&
         pitch <= MaxPictureSide;
}

}  // namespace

namespace sdlb {

void WindowHandleEvent(const SDL_WindowEvent& event, int* focus, bool* close) {
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      *focus = 1;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      *focus = -1;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      *close = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED: {
      Video& v = V();
      {
        std::lock_guard<std::mutex> lock(v.mutex);
        v.exposed = true;
      }
      // While the game stands still (switched away) nothing else repaints.
      if (v.renderer && v.picture && !v.texturesLost && OnOwner(v)) Draw(v);
      if (v.surfacePath && OnOwner(v)) {
        v.surfaceShowAll = true;
        if (v.surfaceDrawn && SDL_GetWindowSurface(v.window) == v.surface && !v.surfaceStale &&
            SDL_UpdateWindowSurface(v.window) == 0)
          v.surfaceShowAll = false;
      }
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      V().surfaceStale = true;
      break;
    default:
      break;
  }
}

void WindowRenderReset(bool deviceLost) {
  // Target textures are redrawn from the picture every frame, so only a lost
  // device (every texture gone) needs anything done.
  if (deviceLost) V().texturesLost = true;
}

void WindowApplyPending() {
  Video& v = V();
  if (!OnOwner(v)) return;
  std::vector<uint32_t> picture;
  int w = 0, h = 0;
  bool vsync = false;
  {
    std::lock_guard<std::mutex> lock(v.mutex);
    if (v.titleDirty) {
      SDL_SetWindowTitle(v.window, v.title.c_str());
      v.titleDirty = false;
    }
    if (v.iconDirty) ApplyIcon(v);
    if (v.pendingDirty) {
      picture.swap(v.pending);
      w = v.pendingW;
      h = v.pendingH;
      vsync = v.pendingVsync;
      v.pendingDirty = false;
    }
  }
  if (!picture.empty()) Show(v, picture.data(), w, h, w, vsync);
}

void WindowDestroy() {
  Video& v = V();
  std::lock_guard<std::mutex> lock(v.mutex);
  if (v.window && v.owner != std::this_thread::get_id()) {
    v.detached = true;
    return;
  }
  if (sdlb::X11WindowGone()) {
    // Destroyed from outside: asking the server to destroy it again only
    // brings back an error, reported after SDL has put Xlib's exiting
    // handler back. SDL_Quit or the end of the process frees the rest.
    v.picture = v.scaled = nullptr;
  } else {
    DropTextures(v);
    if (v.renderer) SDL_DestroyRenderer(v.renderer);
    if (v.window) SDL_DestroyWindow(v.window);
  }
  v.renderer = nullptr;
  v.window = nullptr;
  v.detached = false;
  v.exposed = false;
  v.owner = std::thread::id();
  v.pending.clear();
  v.pendingDirty = false;
  v.titleDirty = false;
  v.texturesLost = false;
  v.vsync = -1;
  v.surfacePath = false;
  v.surface = nullptr;
  v.surfaceW = v.surfaceH = 0;
  v.surfaceDrawn = v.surfaceStale = v.surfaceShowAll = false;
}

Uint32 WindowId() {
  Video& v = V();
  std::lock_guard<std::mutex> lock(v.mutex);
  return Live(v) ? SDL_GetWindowID(v.window) : 0;
}

unsigned long WindowSystemHandle() {
  Video& v = V();
  std::lock_guard<std::mutex> lock(v.mutex);
  return Live(v) ? X11HandleOf(v.window) : 0;
}

bool WindowOnSurface() {
  Video& v = V();
  std::lock_guard<std::mutex> lock(v.mutex);
  return Live(v) && v.surfacePath;
}

}  // namespace sdlb

namespace plat {

bool WindowOpen(const WindowDesc& desc) {
  Video& v = V();
  {
    std::lock_guard<std::mutex> lock(v.mutex);
    if (Live(v)) return true;
  }
  sdlb::WindowDestroy();  // one let go of by another thread
  if (desc.width <= 0 || desc.height <= 0 || desc.width > MaxPictureSide || desc.height > MaxPictureSide) {
    std::lock_guard<std::mutex> lock(v.mutex);
    v.openError = "bad picture size";
    return false;
  }
  if (!sdlb::VideoUp()) {
    std::string why = sdlb::VideoError();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.openError = why;
    return false;
  }

  std::lock_guard<std::mutex> lock(v.mutex);
  v.openError.clear();
  if (v.window) {
    // Still there only when another thread owns it: leave it to SDL_Quit.
    v.window = nullptr;
    v.renderer = nullptr;
    v.picture = v.scaled = nullptr;
    v.pictureW = v.pictureH = v.scaledW = v.scaledH = 0;
    v.detached = false;
  }
  v.exposed = false;
  v.surfacePath = false;
  v.surface = nullptr;
  v.surfaceW = v.surfaceH = 0;
  v.surfaceDrawn = v.surfaceStale = v.surfaceShowAll = false;
  v.picW = desc.width;
  v.picH = desc.height;
  v.fullscreen = desc.fullscreen;
  SDL_Rect bounds = UsableBounds(v);
  sdlb::Size size = sdlb::WindowSizeFor(v.picW, v.picH, desc.scale, bounds.w, bounds.h);
  SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), size.w, size.h};
  sdlb::X11Facts x11;
  const bool onX11 = OnX11();
  if (onX11) x11 = sdlb::X11Probe();
  v.bareX = onX11 && !x11.windowManager;
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  if (desc.fullscreen) {
    SDL_Rect display = DisplayBounds(v);
    if (display.w > 0 && display.h > 0) place = display;
    flags |= v.bareX && display.w > 0 && display.h > 0 ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  v.title = desc.title ? desc.title : "";
  v.titleDirty = false;
  // The window's pixels go to the window system as they are, not through a
  // texture of SDL's own (which would load OpenGL after all).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const PathWish wish = WishedPath();
  const bool accelerate =
      wish == PathWish::Accelerated || (wish == PathWish::Auto && GpuLikely(onX11 ? &x11 : nullptr));
  // For the accelerated way the window is made for OpenGL from the start
  // when it can be: SDL's first choice of renderer draws with OpenGL and
  // would otherwise destroy the window and make it anew, which on X11 repeats
  // the full-screen switch and its wait for a window manager (about 100 ms
  // without one). Other renderers draw on such a window as well. The surface
  // way leaves OpenGL unloaded.
  if (accelerate)
    v.window = SDL_CreateWindow(v.title.c_str(), place.x, place.y, place.w, place.h, flags | SDL_WINDOW_OPENGL);
  if (!v.window) v.window = SDL_CreateWindow(v.title.c_str(), place.x, place.y, place.w, place.h, flags);
  if (!v.window) {
    v.openError = SDL_GetError();
    return false;
  }
  v.surfacePath = !accelerate && WindowSurface(v) != nullptr;
  if (!v.surfacePath) {
    if (!MakeRenderer(v)) {
      v.openError = SDL_GetError();
      SDL_DestroyWindow(v.window);
      v.window = nullptr;
      return false;
    }
    if (v.softwareRaster && wish == PathWish::Auto) {
      // OpenGL turned out to draw on the CPU after all: present on the
      // window's pixels instead, keeping the renderer should they fail.
      SDL_Renderer* renderer = v.renderer;
      v.renderer = nullptr;
      SDL_DestroyRenderer(renderer);
      v.surfacePath = WindowSurface(v) != nullptr;
      if (!v.surfacePath && !MakeRenderer(v)) {
        v.openError = SDL_GetError();
        SDL_DestroyWindow(v.window);
        v.window = nullptr;
        return false;
      }
    }
  }
  v.owner = std::this_thread::get_id();
  sdlb::X11WindowMade(sdlb::X11HandleOf(v.window));
  // The game reads keys, never text: without this an input method (a
  // Japanese one, say) would take the letter keys for itself.
  SDL_StopTextInput();
  ApplyIcon(v);
  ApplyCursor(v);
  if (desc.fullscreen) SDL_RaiseWindow(v.window);
  return true;
}

std::string WindowOpenError() {
  Video& v = V();
  std::lock_guard<std::mutex> lock(v.mutex);
  return v.openError;
}

void WindowClose() { sdlb::WindowDestroy(); }

void WindowHide() {
  Video& v = V();
  // A window destroyed from outside is off the screen already, and any
  // request about it only brings back an error.
  if (!OnOwner(v) || sdlb::X11WindowGone()) return;
  SDL_HideWindow(v.window);
}

bool WindowExists() {
  Video& v = V();
  std::lock_guard<std::mutex> lock(v.mutex);
  return Live(v);
}

bool WindowShown() {
  Video& v = V();
  std::lock_guard<std::mutex> lock(v.mutex);
  // SDL_WINDOW_SHOWN is set as soon as SDL asks for the window to be mapped;
  // only the first expose says the window is on the screen.
  return Live(v) && v.exposed;
}

void WindowSetTitle(const char* title) {
  Video& v = V();
  std::lock_guard<std::mutex> lock(v.mutex);
  v.title = title ? title : "";
  if (Live(v) && v.owner == std::this_thread::get_id()) {
    SDL_SetWindowTitle(v.window, v.title.c_str());
    v.titleDirty = false;
  } else {
    v.titleDirty = Live(v);
  }
}

bool WindowSetFullscreen(bool fullscreen, double scale) {
  Video& v = V();
  if (!OnOwner(v)) return false;
  std::lock_guard<std::mutex> lock(v.mutex);
  if (fullscreen) {
    SDL_Rect display = DisplayBounds(v);
    if (display.w > 0 && display.h > 0 && !(SDL_GetWindowFlags(v.window) & SDL_WINDOW_FULLSCREEN)) {
      if (v.bareX) SDL_SetWindowBordered(v.window, SDL_FALSE);
      SDL_SetWindowPosition(v.window, display.x, display.y);
      SDL_SetWindowSize(v.window, display.w, display.h);
    }
    if (!v.bareX && SDL_SetWindowFullscreen(v.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
  } else {
    if (SDL_SetWindowFullscreen(v.window, 0) != 0) return false;
    SDL_SetWindowBordered(v.window, SDL_TRUE);
    SDL_Rect bounds = UsableBounds(v);
    sdlb::Size size = sdlb::WindowSizeFor(v.picW, v.picH, scale, bounds.w, bounds.h);
    SDL_SetWindowSize(v.window, size.w, size.h);
    int display = DisplayOf(v);
    SDL_SetWindowPosition(v.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  }
  v.fullscreen = fullscreen;
  ApplyCursor(v);
  return true;
}

void WindowSetScaling(int mode) { scalingMode.store(mode >= 0 && mode <= 3 ? mode : 0, std::memory_order_relaxed); }

void WindowSetIcon(const uint32_t* argb, int width, int height) {
  Video& v = V();
  std::lock_guard<std::mutex> lock(v.mutex);
  if (!argb || width <= 0 || height <= 0 || width > MaxIconSide || height > MaxIconSide) {
    // SDL cannot give a window its default icon back; a later window starts with it.
    v.icon.clear();
    v.iconW = v.iconH = 0;
    v.iconDirty = false;
    return;
  }
  v.icon.assign(argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
  v.iconW = width;
  v.iconH = height;
  if (Live(v) && v.owner == std::this_thread::get_id())
    ApplyIcon(v);
  else
    v.iconDirty = Live(v);
}

bool Present(const uint32_t* pixels, int width, int height, int pitch, bool vsync) {
  if (!ValidPicture(pixels, width, height, pitch)) return false;
  Video& v = V();
  if (OnOwner(v)) return Show(v, pixels, width, height, pitch, vsync);
  // Another thread: the window's thread shows it at its next pump.
  std::lock_guard<std::mutex> lock(v.mutex);
  if (!Live(v)) return false;
  v.pending.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    memcpy(&v.pending[static_cast<size_t>(y) * width], pixels + static_cast<size_t>(y) * pitch,
           static_cast<size_t>(width) * 4);
  v.pendingW = width;
  v.pendingH = height;
  v.pendingVsync = vsync;
  v.pendingDirty = true;
  return true;
}

}  // namespace plat
