// X11 error handling under SDL: a window taken away by another client and an
// X server that goes away.
//
// Xlib's default handlers print the error and call exit() from whatever
// thread made the failing request. exit() then runs the program's static
// destructors while the pump and audio threads still use them (a double free
// was seen when the X server died under a running game). Here a window
// destroyed from outside (xdotool windowclose, a dying window manager) counts
// as a request to close it, and a lost server ends the process at once with
// one line on standard error. The window's own DestroyNotify (SDL passes the
// raw events on) says so at once, even while nothing is drawn. Xlib is reached through the copy SDL loaded,
// so the backend links nothing new.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/sdl/sdl_backend.h"

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);

std::atomic<bool> windowGone{false};
// Our window's X id, kept here because the error handler runs inside Xlib,
// where asking SDL (or taking the window's lock) is not safe.
std::atomic<unsigned long> ourWindow{0};
ErrorHandler previousError = nullptr;

int OnError(Display* display, XErrorEvent* error) {
  // BadWindow or BadDrawable about our window: it no longer exists. Once it is
  // gone every request about it fails the same way; the game is told to
  // close. The same error about another client's window (one that vanished
  // while SDL looked at it) says nothing about ours and is let pass: Xlib's
  // default handler would end the process for it. Everything else goes on to
  // the handler that was there before.
  const bool missing = error->error_code == BadWindow || error->error_code == BadDrawable;
  const unsigned long window = ourWindow.load();
  if (windowGone.load() || (missing && window != 0 && error->resourceid == window)) {
    windowGone.store(true);
    return 0;
  }
  if (missing) return 0;
  return previousError ? previousError(display, error) : 0;
}

int OnIoError(Display*) {
  static const char tail[] = ": the X display went away\n";
  const char* name = program_invocation_short_name;
  // Only async-signal-safe calls: the other threads are still running.
  ssize_t ignored = write(2, name, strlen(name));
  ignored = write(2, tail, sizeof tail - 1);
  (void)ignored;
  _exit(1);
}

}  // namespace

namespace sdlb {

void X11GuardInstall() {
  static bool installed = false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || strcmp(driver, "x11") != 0) return;
  // The raw events, for the window's DestroyNotify (see X11NoteSystemEvent).
  // SDL turns them off again whenever its events start anew.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  if (installed) return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  using SetError = ErrorHandler (*)(ErrorHandler);
  using SetIoError = IoErrorHandler (*)(IoErrorHandler);
  auto setError = reinterpret_cast<SetError>(dlsym(x11, "XSetErrorHandler"));
  auto setIoError = reinterpret_cast<SetIoError>(dlsym(x11, "XSetIOErrorHandler"));
  if (!setError || !setIoError) return;
  previousError = setError(OnError);
  setIoError(OnIoError);
  installed = true;  // the handle stays open: the handlers live in that library
}

bool X11WindowGone() { return windowGone.load(); }

void X11WindowMade(unsigned long handle) {
  ourWindow.store(handle);
  windowGone.store(false);
}

void X11WindowRemade(unsigned long handle) { ourWindow.store(handle); }

unsigned long X11HandleOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<unsigned long>(info.info.x11.window);
}

void X11NoteSystemEvent(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = message->msg.x11.event;
  if (event.type != DestroyNotify) return;
  // Matched against the window as it is now: a window SDL replaced by a new
  // one of its own (for another renderer) is not ours any more.
  const unsigned long window = WindowSystemHandle();
  if (window != 0 && event.xdestroywindow.window == window) windowGone.store(true);
}

}  // namespace sdlb

namespace sdlb {

// Asked on a short connection of our own, since SDL's is not reachable before
// a window exists. What cannot be found out counts as the usual desktop: a
// GPU to try and a window manager.
X11Facts X11Probe() {
  X11Facts facts;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return facts;
  using OpenDisplay = Display* (*)(const char*);
  using CloseDisplay = int (*)(Display*);
  using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using DefaultRoot = Window (*)(Display*);
  using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
  auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
  auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
  auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
  auto root = reinterpret_cast<DefaultRoot>(dlsym(x11, "XDefaultRootWindow"));
  auto property = reinterpret_cast<GetProperty>(dlsym(x11, "XGetWindowProperty"));
  auto xfree = reinterpret_cast<Free>(dlsym(x11, "XFree"));
  Display* display = open && close && query && intern && root && property && xfree ? open(nullptr) : nullptr;
  if (display) {
    int opcode, event, error;
    facts.directRendering = false;
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"})
      if (query(display, name, &opcode, &event, &error)) facts.directRendering = true;
    // An EWMH window manager names its check window on the root window.
    facts.windowManager = false;
    Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (property(display, root(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
              Success &&
          type == XA_WINDOW && format == 32 && count == 1 && data && *reinterpret_cast<Window*>(data) != None)
        facts.windowManager = true;
      if (data) xfree(data);
    }
    close(display);
  }
  dlclose(x11);
  return facts;
}

}  // namespace sdlb
