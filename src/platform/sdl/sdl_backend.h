// What the files of the SDL backend share among themselves.
//
// The backend's state is split by device: the window and renderer
// (sdl_window.cpp), the pads (sdl_pads.cpp), the audio device (sdl_audio.cpp)
// and the start-up, clock, event pump and keyboard (platform_sdl.cpp). Every
// SDL call that touches the window or the event queue is made on the thread
// that opened the window; the other threads only read snapshots that the pump
// leaves behind.
#pragma once

#include <SDL.h>

#include <string>

namespace sdlb {

// ---- start-up (platform_sdl.cpp) ----
// True when the video subsystem is up, trying once more to start it if not.
bool VideoUp();
// Why the video subsystem is not up ("DISPLAY is not set", ...), "" when it is.
std::string VideoError();
// A picture reached the window. With QM_STARTUP_TIMING=N in the environment
// the first N are each reported on stderr with the time since the process
// started, for measuring start-up (and, with a large N, the frame pacing:
// bench/frame_pacing.py); otherwise nothing.
void NotePresented();

// ---- X11 (sdl_x11.cpp) ----
// After the video subsystem came up on X11: a window destroyed from outside
// becomes a close request, a lost X server ends the process with one line.
void X11GuardInstall();
// The window was destroyed by someone else since it was made.
bool X11WindowGone();
// A window was made (its X id, 0 off X11): not gone, and the id the error
// handler matches. X11WindowRemade only follows the id, for when SDL made
// the X window anew under the same SDL window (a renderer that needs
// OpenGL on a window made without it).
void X11WindowMade(unsigned long handle);
void X11WindowRemade(unsigned long handle);
// One raw X event, as SDL passes them on (SDL_SYSWMEVENT): the window's own
// DestroyNotify marks it gone at once. Otherwise a window destroyed while
// the game stands still (switched away or minimised) would only be noticed
// through the error of a request about it, and none comes then.
void X11NoteSystemEvent(const SDL_SysWMmsg* message);
// The X11 Window of an SDL window, 0 when it is not on X11.
unsigned long X11HandleOf(SDL_Window* window);
struct X11Facts {
  // The server lets clients render on a GPU themselves (DRI3 or DRI2 for
  // Mesa's drivers, NV-GLX for NVIDIA's). A server without any (Xvfb, Xvnc,
  // most remote desktops) leaves OpenGL to Mesa's software rasterisers.
  bool directRendering = true;
  // An EWMH window manager runs: someone acts on a full-screen request.
  bool windowManager = true;
};
// Asks the X server of $DISPLAY, before the window is made.
X11Facts X11Probe();

// ---- window (sdl_window.cpp) ----
// Handles one window event: sets *focus to +1 (gained) or -1 (lost) when the
// event changes the focus, and *close when it asks to close the window.
void WindowHandleEvent(const SDL_WindowEvent& event, int* focus, bool* close);
// The renderer lost its textures or its device: rebuild before the next picture.
void WindowRenderReset(bool deviceLost);
// On the window's thread, after each pump: applies a title, icon or picture
// that other threads handed over.
void WindowApplyPending();
// Destroys the window and renderer. On another thread than the window's (a
// fatal error there, just before the process ends) it only lets go of them:
// SDL_Quit or the end of the process takes them down.
void WindowDestroy();
// The window's id for matching events, 0 when there is none.
Uint32 WindowId();
// The window system's own handle of the window (an X11 Window), 0 when there
// is none or it is not on X11. Window's thread.
unsigned long WindowSystemHandle();
// The picture goes onto the window's own pixels (no renderer, no OpenGL).
bool WindowOnSurface();

// ---- pads (sdl_pads.cpp) ----
// Opens the controllers already connected, in device order.
void PadsOpenConnected();
// Adds or removes a controller for a device event.
void PadsHandleEvent(const SDL_Event& event);
// After each pump: copies the open controllers' state for PadRead.
void PadsSnapshot();
void PadsCloseAll();

// ---- audio (sdl_audio.cpp) ----
// Before SDL starts (no other thread yet): settings the sound libraries
// read from the environment.
void AudioBeforeStart();
// True when `device` is the output device the backend has open.
bool AudioIsOurDevice(Uint32 device);
// The open output device, 0 when none (for tests that fake device events).
Uint32 AudioDeviceId();
// Lets go of the device (see AudioClose) and quits the audio subsystem if
// AudioOpen started it and no device is still being closed.
void AudioShutdown();
// A device is still being closed by its own thread (AudioClose): SDL's
// audio must not be shut down meanwhile, SDL_Quit included.
bool AudioClosing();
// From now on AudioClose lets the device go without waiting (see
// plat::ExpectProcessEnd).
void AudioExpectProcessEnd();

}  // namespace sdlb
