// What the areas of the media layer share among themselves. Nothing above the
// layer includes this header.
//
// Each public operation is a thin wrapper: take the layer lock, call the
// worker, release, return. `FacadeGuard guard;` at the top of an operation
// does the first and third step.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

namespace media {

// ---- the layer-wide lock (runtime/facade_lock.cpp) ----
// Recursive; waiting threads are served in the order they arrived (at most
// 4096 wait at once, more retry after 1 ms).
void FacadeAcquire();
void FacadeRelease();
// Like FacadeAcquire, but gives up (returning false) once *stop is true; the
// flag is re-checked at least every `recheckMs` while queued.
bool FacadeAcquireUnless(const std::atomic<bool>* stop, int recheckMs);
bool FacadeHeldByMe();
// Threads queued for the lock now (for tests and diagnostics).
int FacadeQueuedWaiters();
// Wakes every queued thread so that FacadeAcquireUnless callers re-check their flag.
void FacadeWakeWaiters();

struct FacadeGuard {
  FacadeGuard() { FacadeAcquire(); }
  ~FacadeGuard() { FacadeRelease(); }
  FacadeGuard(const FacadeGuard&) = delete;
  FacadeGuard& operator=(const FacadeGuard&) = delete;
};

// ---- runtime state (runtime/runtime.cpp) ----
struct Settings {
  int windowed = 0;
  std::string windowTitle;
  std::string windowClass;
  int iconId = 0;
  double windowScale = 1.0;
  int logOutput = 1;
  int alwaysRun = 0;
  int allowMultipleInstances = 0;
  int useArchives = 1;
  int waitVSync = 0;
  int screenWidth = 640, screenHeight = 480, colorBits = 16, refreshRate = 0;
  int exitAfterEnd = 0;  // SetExitAfterEnd
};
struct RuntimeFlags {
  bool initialising = false;
  bool initialised = false;
  bool ending = false;
  bool quitRequested = false;
  bool windowActive = true;
  uint64_t frameCount = 0;
};
extern Settings settings;
extern RuntimeFlags flags;

// Logs the message, shuts the layer down and ends the process with exit code -1.
[[noreturn]] void Fatal(const char* message);
// Blocks while the window is inactive, as PresentFrame step 2 describes.
void WaitWhileInactive();

// ---- log (memory/log.cpp) ----
void LogOpen();                                                                 // at MediaInit, when the log is on
void LogWrite(const char* text);                                                // as is, line feeds become CR LF
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));  // adds a line break
void LogIndent(int delta);       // +1 / -1 around the steps of initialisation
void MemoryReport();             // the allocation report (MediaEnd, failed allocation)
std::string MemoryReportText();  // the same report as text (LF line ends), for tests
bool CheckAllHeaders();          // false (and a log line) when a block header was written over
uint32_t TrackedBlockCount();    // blocks from TrackedAlloc not yet freed
extern bool logDatedName;        // name the log "LogY_M_D_H_M_S.txt" instead of "Log.txt"

// ---- hooks each area provides to MediaInit / MediaEnd / ProcessMessage ----
void FileStartup();   // archive tables, installs the FileAccessTable for settings.useArchives
void FileShutdown();  // closes every data file and archive, stops the file thread
bool InputStartup();  // false = input unavailable (MediaInit fails)
void InputShutdown();
bool SoundStartup();  // false = no sound: every sound operation then returns -1
void SoundShutdown();
void SoundService();                       // ProcessMessage: refill streams
void SoundDeviceLost();                    // the output device went away: reopen and carry on
int SoundCount();                          // sounds loaded and not yet freed (0 while the area is down)
bool SoundSilent();                        // SetSoundSilent is on: nobody listens
int OpenDataFileCount();                   // data files open through DataFileOpen and not yet closed
int OpenArchiveCount();                    // archive files the data-file area holds open
bool ImageStartup(int width, int height);  // back and front buffers, cleared to black
void ImageShutdown();                      // frees every image and both buffers
void ImageWarmUp();                        // MediaInit step 12; leaves the target at DrawTargetFront
int ImageSelectTarget(int target);         // the worker of SelectDrawTarget
// The picture PresentFrame shows: the back buffer, or the front buffer when it
// is the draw target. Pixels 0x00RRGGBB.
const uint32_t* ImagePresentPixels(int* width, int* height, int* pitch);
void RandomSeedFromClock(uint32_t ms);
// The worker of ProcessMessage, for areas that already hold the lock.
int ProcessMessageWorker();
// Input internals, for tests: scan code of a HID usage (0 = none), a stick
// value scaled with the dead zone, and the bits of one pad.
int ScanCodeOfHid(int hidUsage);
int PadAxisValue(int raw);
// True on the thread that ran MediaInit (the only one that takes window events).
bool OnMainThread();

}  // namespace media
