// Placeholder until the SDL backend lands: the headless machine's behaviour
// is not available here, so the game cannot open a window yet.
#include "platform/platform.h"
namespace plat {
bool Startup() { return false; }
void Shutdown() {}
uint64_t TicksMs() { return 0; }
uint64_t TicksUs() { return 0; }
void SleepMs(uint32_t) {}
bool WindowOpen(const WindowDesc&) { return false; }
void WindowClose() {}
bool WindowExists() { return false; }
void WindowSetTitle(const char*) {}
bool WindowSetFullscreen(bool, double) { return false; }
void WindowSetIcon(const uint32_t*, int, int) {}
bool PollEvent(Event*) { return false; }
bool Present(const uint32_t*, int, int, int, bool) { return false; }
void KeyboardState(uint8_t state[256]) { for (int i = 0; i < 256; ++i) state[i] = 0; }
int PadCount() { return 0; }
bool PadRead(int, PadState*) { return false; }
bool AudioOpen(AudioCallback, void*) { return false; }
void AudioClose() {}
bool AudioReopen() { return false; }
}
