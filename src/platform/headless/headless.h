// Test controls of the headless backend.
//
// Tests and tools drive the machine through these: they set the keys and pads
// before a frame, read back the last presented picture, take the mixed audio,
// move the virtual clock and ask the "window" to close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace headless {

// Back to a fresh machine: clock at `startMs`, calendar at
// DefaultCalendarSeconds, no keys, no pads, no close request, audio
// available, no captured frame or audio. Call between tests,
// while the media layer is not running.
void Reset(uint64_t startMs = 0);

// Keys by USB HID usage id (as SDL scancodes number them).
void SetKey(int hidUsage, bool down);
void ReleaseAllKeys();

void SetPadCount(int count);
void SetPad(int index, const plat::PadState& state);

// The next PollEvent reports Quit, as when the player closes the window.
void RequestClose();
// The next PollEvent reports AudioDeviceLost (a test of the reopen path).
void LoseAudioDevice();

// Whether AudioOpen succeeds (default true): false simulates a machine without sound.
void SetAudioAvailable(bool available);

// Moves the virtual clock as a sleep of the main thread would.
void AdvanceMs(uint64_t ms);
void SetClockMs(uint64_t ms);
// Every later sleep of the main thread lasts `ms` longer than asked, as a
// sleep on a busy machine wakes late (0, the default, sleeps exactly).
void SetSleepOvershootMs(uint32_t ms);

// The calendar reads `seconds` (since 1970-01-01 UTC) now and moves on with
// the virtual clock from here. Reset puts it back at DefaultCalendarSeconds.
constexpr int64_t DefaultCalendarSeconds = 1767225600;  // 2026-01-01 00:00:00 UTC
void SetCalendarSeconds(int64_t seconds);

// The last presented picture (0x00RRGGBB, width x height, tightly packed);
// empty before the first Present.
const std::vector<uint32_t>& Frame(int* width = nullptr, int* height = nullptr);
uint64_t PresentCount();
// Whether Present keeps a copy of each picture (default true). Runs that never
// look at their pictures switch it off.
void SetFrameCapture(bool on);
// Writes the last presented picture as an RGB PNG. False on failure.
bool WriteFramePng(const std::string& path);

// The mixed output (interleaved stereo int16) is kept while capturing is on;
// TakeAudio hands it over and empties the store.
void SetAudioCapture(bool on);
std::vector<int16_t> TakeAudio();

// The window's state as the media layer set it.
bool WindowOpenNow();
std::string WindowTitle();
int WindowIconWidth();

}  // namespace headless
