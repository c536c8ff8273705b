// Media runtime: layer settings, start and stop, the per-frame pair
// ProcessMessage / PresentFrame, the draw target, the clock and the date.
//
// Every operation of the media layer takes the layer-wide lock (FacadeLock),
// so any thread may call any of them. Settings may be changed before
// MediaInit and keep their values until the process ends.
#pragma once

#include <cstdint>

constexpr int DrawTargetBack = -2;
constexpr int DrawTargetFront = -4;
// SetWindowIcon's resources.
enum : int { WindowIconDefault = 0, WindowIconGame = 101 };

// How the picture fills the screen or window.
enum : int { ScalingAuto = 0, ScalingWhole = 1, ScalingFitSharp = 2, ScalingFitSmooth = 3 };

struct LocalDateTime {
  int32_t year, month, day, hour, minute, second;
};

// ---- settings (any time; most take effect at MediaInit) ----
int ChangeWindowMode(int windowed);        // 0; after init switches full screen <-> window
int SetWindowTitle(const char* text);      // 0; keeps up to 255 bytes
int SetLogOutput(int on);                  // 0; whether Log.txt is written
int SetAlwaysRun(int on);                  // 0; keep running while the window is inactive
int SetWindowIcon(int resourceId);         // 0; WindowIconGame or WindowIconDefault
int SetWindowScale(double scale);          // 0; 0, negative or NaN store 1.0
int SetScalingMode(int mode);              // 0; ScalingAuto..ScalingFitSmooth, anything else ScalingAuto
int SetAllowMultipleInstances(int allow);  // 0
int SetUseArchives(int on);                // 0; read at MediaInit (data files)
int SetWaitVSync(int on);                  // 0; MediaInit forces it on
// 0 = set (or stored, before init); -1 = refused (bad size or depth);
// -2 = fell back to 640 x 480 x 16. -1 for an argument keeps that value.
int SetScreenMode(int width, int height, int colorBits, int refreshRate);
// Layer service beyond the game's use: `listener` receives every text the
// layer logs, whether or not Log.txt is written (tools report a loader's
// reason with it); null stops it. 0.
int SetLogListener(void (*listener)(const char* text, void* user), void* user);

// ---- life cycle ----
int MediaInit();  // 0 ready, -1 failure (second instance, no window, no input)
// Why the last MediaInit failed, as a short phrase for a message ("no
// display: DISPLAY is not set", "already running (...)", ...); "" when it
// succeeded or never ran. Valid until the next MediaInit.
const char* GetLastInitError();
int MediaEnd();        // 0; no media operation may be called afterwards
int ProcessMessage();  // 0 go on, -1 the window was closed or a quit was asked for
int PresentFrame();    // 0 presented, -1 no display
// Layer service beyond the game's use: with `on`, the process ends right
// after MediaEnd (the program's way out), so MediaEnd leaves to the system
// what it would otherwise wait for: the sound device, whose close can take a
// fifth of a second or more on a sound server, is let go of without waiting.
// 0.
int SetExitAfterEnd(int on);

// DrawTargetBack, DrawTargetFront or an image handle made as a drawing surface.
// 0, or -1 for a handle that is not a live image.
int SelectDrawTarget(int target);

// The platform's millisecond clock as an unsigned 32-bit count that wraps.
// The argument is ignored.
uint32_t GetMilliseconds(int unused);
int GetLocalDateTime(LocalDateTime* out);  // 0; fills the record from the local time
// Sleeps about `ms` milliseconds without holding the layer lock (the frame
// pacing's wait; on the headless backend it moves the virtual clock). 0.
int WaitMilliseconds(uint32_t ms);
// The same monotonic clock in microseconds, 64-bit (it does not wrap), and a
// wait until it reads at least `deadline`: an absolute deadline, so the wait's
// own lateness is not added to the next one (the frame pacing's clock and
// wait). Like WaitMilliseconds, the wait holds no lock. 0.
uint64_t GetMicroseconds();
int WaitUntilMicroseconds(uint64_t deadline);
// The calendar time in seconds since 1970-01-01 UTC (the seed of sealed files
// and replays).
int64_t GetCalendarSeconds();
