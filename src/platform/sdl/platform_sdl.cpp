// The SDL backend: start-up, the clock, the event pump and the keyboard.
//
// The clock is the kernel's monotonic clock rather than SDL's tick counter:
// SDL restarts its counter at every SDL_Init, and the layer may start and stop
// the backend several times in one process while the game keeps comparing
// times across those cycles.
//
// PollEvent is the pump. It takes everything SDL has queued, handles what
// only the backend cares about (controllers coming and going, renderer resets,
// key events, mouse motion) and hands the layer the first event it reports.
// After each pump it copies the keyboard and pad state, so that readers on
// any thread see a consistent snapshot without touching SDL. Key presses are
// also latched until read, so that a quick tap between two reads is not lost.
#include <errno.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/common/posix.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace {

struct Core {
  std::mutex mutex;  // started flags and the keyboard snapshot
  bool started = false;
  bool videoUp = false;
  bool padsUp = false;
  std::thread::id starter;  // SDL's video must be taken down where it was brought up
  std::string videoError;   // why the video subsystem is not up, "" when it is
  uint8_t keys[256] = {};
  // Keys pressed since the state was last read. A tap shorter than the gap
  // between two reads (a frame is 32 ms) still shows as down once: the latch
  // stays until a read has seen it and the next pump begins.
  uint8_t tapped[256] = {};
  bool tappedSeen = false;
};

Core& C() {
  static Core core;
  return core;
}

// SDL reports failures through SDL_GetError and its log. The game keeps a log
// file of its own and writes nothing to the terminal, so SDL's log goes nowhere.
void DiscardLog(void*, int, SDL_LogPriority, const char*) {}

timespec MonotonicNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

// SDL falls back to drivers that show nothing (offscreen, dummy) when no
// window system answers. A player would then face a game running where
// nobody can see it, so those drivers are taken only when asked for by name
// (SDL_VIDEODRIVER, as the tests of this backend do).
bool InvisibleDriver(const char* driver) {
  if (!driver) return true;
  for (const char* name : {"offscreen", "dummy", "evdev"})
    if (strcmp(driver, name) == 0) return true;
  return false;
}

bool DriverAskedFor() {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return asked && *asked;
}

std::string NoWindowSystem() {
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  bool haveX = x11 && *x11, haveWayland = wayland && *wayland;
  if (!haveX && !haveWayland) return "DISPLAY is not set and there is no Wayland display";
  std::string why = "cannot reach ";
  if (haveX) why += std::string("the X display ") + x11;
  if (haveX && haveWayland) why += " nor ";
  if (haveWayland) why += std::string("the Wayland display ") + wayland;
  return why;
}

bool NoWindowSystemNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = getenv(name);
    if (value && *value) return false;
  }
  return true;
}

// Brings up SDL's video on a driver that shows a window. With c.mutex held.
bool BringUpVideo(Core& c) {
  // With no window system named at all, SDL would only probe its way to an
  // invisible driver (and the Wayland library would complain on stderr).
  // A console's own display (kmsdrm) is still taken when asked for by name.
  if (NoWindowSystemNamed() && !DriverAskedFor()) {
    c.videoError = NoWindowSystem();
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    c.videoError = NoWindowSystem();
    return false;
  }
  if (InvisibleDriver(SDL_GetCurrentVideoDriver()) && !DriverAskedFor()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    c.videoError = NoWindowSystem();
    return false;
  }
  c.videoError.clear();
  sdlb::X11GuardInstall();
  return true;
}

// Letter keys are reported by the letter they carry in the active layout, so
// that the Z and X of the prompts are the keys labelled so on a German or a
// French keyboard too. Every other key (arrows, Escape, Return) keeps its
// position. A letter that no key of the layout carries (a Cyrillic or Greek
// layout) stays where it is on a US keyboard.
struct Layout {
  uint8_t usageOf[256];  // scancode -> reported usage, 0 = none
};

bool IsLetter(SDL_Keycode key) { return key >= SDLK_a && key <= SDLK_z; }

void ReadLayout(Layout* layout) {
  bool carried[26] = {};
  for (int s = 0; s < 256; ++s) {
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(s));
    if (IsLetter(key)) carried[key - SDLK_a] = true;
  }
  for (int s = 0; s < 256; ++s) {
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(s));
    int usage = s;
    if (IsLetter(key))
      usage = SDL_SCANCODE_A + (key - SDLK_a);
    else if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z && carried[s - SDL_SCANCODE_A])
      usage = 0;  // its letter is on another key of this layout
    layout->usageOf[s] = static_cast<uint8_t>(usage);
  }
}

void SnapshotKeyboard(const Layout& layout) {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  Core& c = C();
  std::lock_guard<std::mutex> lock(c.mutex);
  memset(c.keys, 0, sizeof c.keys);
  if (!state) return;
  if (count > 256) count = 256;
  for (int i = 0; i < count; ++i)
    if (state[i] && layout.usageOf[i]) c.keys[layout.usageOf[i]] = 1;
}

// At the start of a pump: forget the taps that a read has already reported.
void ClearSeenTaps() {
  Core& c = C();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.tappedSeen) return;
  memset(c.tapped, 0, sizeof c.tapped);
  c.tappedSeen = false;
}

void LatchTap(SDL_Scancode code, const Layout& layout) {
  if (code <= SDL_SCANCODE_UNKNOWN || code >= 256 || !layout.usageOf[code]) return;
  Core& c = C();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.tapped[layout.usageOf[code]] = 1;
}

}  // namespace

namespace posix {
const char* InstanceLockPrefix() { return "quillmarsh-"; }
// A worker being stopped wakes from its sleep at once (the message pump
// sleeps 17 ms between passes, and the program's end waits for it).
std::mutex workerSleepMutex;
std::condition_variable workerSleepWake;

void WakeSleepingWorkers() {
  { std::lock_guard<std::mutex> lock(workerSleepMutex); }
  workerSleepWake.notify_all();
}
}  // namespace posix

namespace sdlb {

void NotePresented() {
  static std::mutex mutex;
  static int limit = -1;
  static int count = 0;
  std::lock_guard<std::mutex> lock(mutex);
  if (limit < 0) {
    const char* want = getenv("QM_STARTUP_TIMING");
    limit = want ? atoi(want) : 0;
    if (limit < 0 || limit > 1000000) limit = 0;
  }
  if (count >= limit) return;
  ++count;
  timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowS = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  // The kernel's start time of this process (field 22 of /proc/self/stat,
  // clock ticks since boot): the exec of the launcher when it execs the game,
  // so dynamic loading counts too. Ticks are 10 ms, so the age reads up to
  // that much high; the boot clock's reading lets a caller that noted its own
  // start measure exactly.
  double ageMs = -1;
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (std::getline(stat, line)) {
    size_t paren = line.rfind(')');
    const char* p = paren == std::string::npos ? nullptr : line.c_str() + paren + 1;
    for (int field = 3; p && field < 22; ++field) {
      p = strchr(p + 1, ' ');
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    if (p && ticks > 0) ageMs = (nowS - static_cast<double>(strtoull(p + 1, nullptr, 10)) / ticks) * 1000.0;
  }
  fprintf(stderr, "%s: picture %d shown %.0f ms after the process started (boot clock %.6f s)\n",
          program_invocation_short_name, count, ageMs, nowS);
}

}  // namespace sdlb

namespace plat {

bool Startup() {
  Core& c = C();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.started) return true;
  sdlb::AudioBeforeStart();
  SDL_LogSetOutputFunction(DiscardLog, nullptr);
  SDL_SetHint(SDL_HINT_APP_NAME, "Quill Marsh");
  // Alt-Tab away from the full-screen game leaves it where it is; the layer
  // holds the game still until the window has the focus again.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // A pad keeps working while another window has the focus (the layer
  // decides whether the game runs then, not SDL).
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_Init(SDL_INIT_EVENTS) != 0) return false;
  // Without a display the window cannot open; WindowOpen says so. Without a
  // controller subsystem there are simply no pads.
  c.videoUp = BringUpVideo(c);
  c.padsUp = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  memset(c.keys, 0, sizeof c.keys);
  memset(c.tapped, 0, sizeof c.tapped);
  c.tappedSeen = false;
  c.starter = std::this_thread::get_id();
  c.started = true;
  if (c.padsUp) {
    sdlb::PadsOpenConnected();
    sdlb::PadsSnapshot();
  }
  return true;
}

void Shutdown() {
  Core& c = C();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.started) return;
  sdlb::AudioShutdown();
  // Only a fatal error on another thread gets here from elsewhere, and the
  // process ends right after: leave the window to the system rather than
  // tear it down behind the main thread's back.
  if (std::this_thread::get_id() != c.starter) return;
  sdlb::WindowDestroy();
  if (c.padsUp) {
    sdlb::PadsCloseAll();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  // A window destroyed from outside is still on SDL's list, and SDL's video
  // shutdown would destroy it again, after putting back Xlib's handler that
  // exits on the error. The process is ending: leave video up.
  if (!sdlb::X11WindowGone()) {
    if (c.videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // While the sound device is being let go of, SDL_Quit would wait for it
    // (and close it twice): the process is ending.
    if (!sdlb::AudioClosing()) SDL_Quit();
  }
  c.videoUp = c.padsUp = false;
  memset(c.keys, 0, sizeof c.keys);
  memset(c.tapped, 0, sizeof c.tapped);
  c.started = false;
}

void ExpectProcessEnd() { sdlb::AudioExpectProcessEnd(); }

uint64_t TicksMs() {
  timespec ts = MonotonicNow();
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t TicksUs() {
  timespec ts = MonotonicNow();
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  if (posix::IsWorkerThread()) {
    // steady_clock is the monotonic clock too.
    std::unique_lock<std::mutex> lock(posix::workerSleepMutex);
    posix::workerSleepWake.wait_for(lock, std::chrono::milliseconds(ms), [] { return posix::StopRequested(); });
    return;
  }
  // An absolute deadline on the monotonic clock: the kernel wakes the thread
  // within its timer slack (tens of microseconds), and a signal that
  // interrupts the sleep does not stretch or cut it.
  timespec wake = MonotonicNow();
  wake.tv_sec += static_cast<time_t>(ms / 1000);
  wake.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (wake.tv_nsec >= 1000000000L) {
    wake.tv_nsec -= 1000000000L;
    ++wake.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
  }
}

void SleepUntilUs(uint64_t deadlineUs) {
  timespec wake;
  wake.tv_sec = static_cast<time_t>(deadlineUs / 1000000u);
  wake.tv_nsec = static_cast<long>(deadlineUs % 1000000u) * 1000L;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
  }
}

int64_t CalendarSeconds() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

CalendarDate LocalCalendarDate() {
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  return CalendarDate{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

bool PollEvent(Event* event) {
  if (!event) return false;
  event->kind = Event::None;
  {
    Core& c = C();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.started) return false;
  }
  ClearSeenTaps();
  SDL_PumpEvents();
  Layout layout;
  ReadLayout(&layout);
  Uint32 window = sdlb::WindowId();
  SDL_Event e;
  // Everything SDL holds is taken until there is something to report: the
  // layer reads "no event" as "queue empty", so nothing may be left behind
  // then. Only the pump above fills the queue in bulk, so this ends.
  while (event->kind == Event::None) {
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) break;
    switch (e.type) {
      case SDL_QUIT:
        event->kind = Event::Quit;
        break;
      case SDL_WINDOWEVENT:
        if (window != 0 && e.window.windowID == window) {
          int focus = 0;
          bool close = false;
          sdlb::WindowHandleEvent(e.window, &focus, &close);
          if (close)
            event->kind = Event::Quit;
          else if (focus > 0)
            event->kind = Event::Activated;
          else if (focus < 0)
            event->kind = Event::Deactivated;
        }
        break;
      case SDL_KEYDOWN:
        if (!e.key.repeat) LatchTap(e.key.keysym.scancode, layout);
        break;
      case SDL_AUDIODEVICEREMOVED:
        if (!e.adevice.iscapture && sdlb::AudioIsOurDevice(e.adevice.which)) event->kind = Event::AudioDeviceLost;
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        sdlb::PadsHandleEvent(e);
        break;
      case SDL_RENDER_TARGETS_RESET:
        sdlb::WindowRenderReset(false);
        break;
      case SDL_RENDER_DEVICE_RESET:
        sdlb::WindowRenderReset(true);
        break;
      case SDL_SYSWMEVENT:
        sdlb::X11NoteSystemEvent(e.syswm.msg);
        break;
      default:
        break;
    }
  }
  // A window destroyed from outside sends no close request of its own.
  if (event->kind == Event::None && window != 0 && sdlb::X11WindowGone()) event->kind = Event::Quit;
  SnapshotKeyboard(layout);
  sdlb::PadsSnapshot();
  sdlb::WindowApplyPending();
  return event->kind != Event::None;
}

void KeyboardState(uint8_t state[256]) {
  Core& c = C();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (int i = 0; i < 256; ++i) state[i] = c.keys[i] | c.tapped[i];
  c.tappedSeen = true;
}

}  // namespace plat

namespace sdlb {

// WindowOpen asks for the video subsystem again when start-up could not have it.
bool VideoUp() {
  Core& c = C();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.started) return false;
  if (!c.videoUp) c.videoUp = BringUpVideo(c);
  return c.videoUp;
}

std::string VideoError() {
  Core& c = C();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.videoError;
}

}  // namespace sdlb
