// The machine, as the media layer sees it.
//
// This is the whole contract between the media layer and a backend. Exactly one
// backend is linked into a program: `sdl` for the game (a real window, real
// devices, real time) or `headless` for tests and tools (no window, a virtual
// clock, scripted input, a silent audio device that still pulls the mix).
// Nothing above src/media/ includes this header, and nothing outside
// src/platform/ includes a system or SDL header for these services.
//
// Unless a function says otherwise it may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// ---- start and stop -------------------------------------------------------

// Brings up the backend's services (not the window). Called by MediaInit.
// Returns false when the backend cannot run at all.
bool Startup();
// Undoes Startup. Safe to call when Startup failed or was never called.
void Shutdown();
// The process ends right after the coming AudioClose and Shutdown: what the
// system takes back anyway (the sound device, whose close can take a
// fifth of a second or more on a sound server) may be left to it instead of
// waited for. Shutdown then need not leave the backend able to start again.
void ExpectProcessEnd();

// One line each for the log's system report: "Linux 6.1 x86_64", the CPU name.
std::string OsDescription();
std::string CpuDescription();

// ---- clock ----------------------------------------------------------------

// Monotonic milliseconds. The headless clock starts where the test put it and
// moves only when the program sleeps (see SleepMs).
uint64_t TicksMs();
// Monotonic microseconds, for measuring; never for anything the game decides.
uint64_t TicksUs();
// Sleeps about `ms` milliseconds (0 yields). The sdl backend is accurate to
// about 1 ms. On the headless backend a sleep of the main thread advances the
// virtual clock at once; a sleep of a thread made by ThreadStart waits until
// the main thread's sleeps have carried the clock past its wake time.
void SleepMs(uint32_t ms);
// Sleeps until TicksUs() reads at least `deadlineUs` (returns at once when it
// already does). An absolute deadline: the time the caller spent since it
// chose the deadline, and the sleep's own lateness, are not added to it. The
// headless main thread moves its clock to the deadline (rounded up to a whole
// millisecond), like SleepMs.
void SleepUntilUs(uint64_t deadlineUs);

// ---- calendar -------------------------------------------------------------

// Seconds since 1970-01-01 00:00 UTC. The sdl backend reads the system clock;
// the headless calendar starts at a fixed moment (headless::SetCalendarSeconds)
// and moves with the virtual clock, so headless runs date their files alike.
int64_t CalendarSeconds();

struct CalendarDate {
  int32_t year, month, day, hour, minute, second;  // month 1-12, day 1-31
};
// The local date and time of CalendarSeconds(). The headless machine keeps UTC.
CalendarDate LocalCalendarDate();

// ---- window and display ---------------------------------------------------

struct WindowDesc {
  const char* title;
  int width, height;  // the picture's size (the game's 640 x 480)
  bool fullscreen;    // full-screen desktop window, picture letterboxed
  double scale;       // client size factor in windowed mode
};
// Main thread only. Returns false when no window can be made.
bool WindowOpen(const WindowDesc& desc);
// Why the last WindowOpen failed, as one short phrase for a message
// ("DISPLAY is not set", the window system's own words); "" when it did not.
std::string WindowOpenError();
void WindowClose();
// Main thread only: takes the window off the screen at once, ahead of the
// rest of the way out (closing the sound device can take a second or more).
void WindowHide();
bool WindowExists();
// Main thread only: the window system has shown the window (drawn it on the
// screen at least once), so a picture presented now is seen. The headless
// window is shown as soon as it is open. Pump events (PollEvent) while waiting.
bool WindowShown();
void WindowSetTitle(const char* title);
// Main thread only: switches between the full-screen desktop window and a
// window of the picture's size times `scale`. False when the switch failed.
bool WindowSetFullscreen(bool fullscreen, double scale);
// How the picture fills the window: 0 the backend's choice, 1 whole-number
// scales only, 2 fitted and sharp, 3 fitted and smooth. Any thread, any time
// (before the window opens too); the next picture shown follows it.
void WindowSetScaling(int mode);
// `argb` holds w*h pixels, 0xAARRGGBB. An icon may be set before the window exists.
void WindowSetIcon(const uint32_t* argb, int width, int height);

struct Event {
  enum Kind { None, Quit, Activated, Deactivated, AudioDeviceLost } kind = None;
};
// Main thread only: the next pending window or device event, false when none.
bool PollEvent(Event* event);

// Shows a finished picture of width x height pixels (0x00RRGGBB, `pitch`
// pixels per row). With vsync the call returns after the display took it.
// Returns false when there is no display.
bool Present(const uint32_t* pixels, int width, int height, int pitch, bool vsync);

// ---- keyboard and pads ----------------------------------------------------

// Key state indexed by USB HID usage id (the keyboard page, 0-255); nonzero = down.
// Letter keys count by the letter they carry in the active layout (the key
// labelled Z is usage 29 on any layout that has a Z); all other keys by
// their position. The media layer maps these to its own scan-code numbering.
void KeyboardState(uint8_t state[256]);

constexpr int MaxPads = 8;
struct PadState {
  int16_t axisX = 0, axisY = 0;  // left stick, -32768..32767, + is right / down
  uint32_t buttons = 0;          // bit i = controller button i, in SDL's game-controller order
};
// Pads in the order they were connected; pad 0 is the first.
int PadCount();
bool PadRead(int index, PadState* state);

// Controller button numbers in the order the bits of PadState::buttons use.
enum PadButton {
  PadA,
  PadB,
  PadX,
  PadY,
  PadBack,
  PadGuide,
  PadStart,
  PadLeftStick,
  PadRightStick,
  PadLeftShoulder,
  PadRightShoulder,
  PadDpadUp,
  PadDpadDown,
  PadDpadLeft,
  PadDpadRight,
  PadButtonCount = 21
};

// ---- audio ----------------------------------------------------------------

constexpr int AudioRate = 44100;
// Fills `frames` stereo frames of signed 16-bit samples (interleaved L, R).
// Runs on the backend's audio thread; must not block for long.
using AudioCallback = void (*)(void* user, int16_t* out, int frames);
// Opens the output at 44100 Hz, 16-bit stereo, and starts pulling the callback.
// False when there is no audio device.
bool AudioOpen(AudioCallback callback, void* user);
void AudioClose();
// After AudioDeviceLost: reopen the default device with the same callback.
bool AudioReopen();

// ---- audio conversion and compressed WAVE (common to both backends) -------

// Turns interleaved signed 16-bit PCM of any rate and 1-8 channels into the
// output format (44100 Hz, stereo, signed 16-bit). Keeps what it cannot hand
// out yet; one converter per stream, used by one thread at a time.
struct AudioConverter;
// Null when that source format cannot be converted.
AudioConverter* AudioConverterCreate(int channels, int rate);
void AudioConverterFree(AudioConverter* converter);
bool AudioConverterPut(AudioConverter* converter, const int16_t* samples, int frames);
// The input has ended: what the converter still holds becomes available.
void AudioConverterFlush(AudioConverter* converter);
int AudioConverterAvailable(AudioConverter* converter);  // output frames ready
// Up to `frames` output frames into `out`; the number written.
int AudioConverterGet(AudioConverter* converter, int16_t* out, int frames);
void AudioConverterClear(AudioConverter* converter);  // drops everything held

// Decodes a whole RIFF/WAVE file held in memory whose encoding is not plain
// PCM (MS-ADPCM, IMA-ADPCM, A-law, mu-law, float) into interleaved signed
// 16-bit PCM. False for anything it does not accept, truncated files included.
bool DecodeWaveToPcm(const uint8_t* data, size_t size, std::vector<int16_t>* samples, int* channels, int* rate);

// ---- threads --------------------------------------------------------------

struct Thread;
// Starts fn(arg) on a new thread. Null when the thread cannot be made.
Thread* ThreadStart(void (*fn)(void*), void* arg, const char* name);
// Waits for the thread to end and frees it.
void ThreadJoin(Thread* thread);

// ---- single instance ------------------------------------------------------

// Takes an advisory lock named after `name` in the user's runtime folder
// (XDG_RUNTIME_DIR), or in the save folder data/sd/ when that is not set.
// Returns a token >= 0, or -1 when another holder has it; where no lock can
// be made at all, a token that holds nothing.
int InstanceLockAcquire(const char* name);
void InstanceLockRelease(int token);

}  // namespace plat
