// What the web backend offers the page's own program beyond the platform:
// the test switches of the page's address and reports the page can read.
#pragma once

#include <cstdint>

namespace web {

// The page was opened with "?unpaced": frames run as fast as the browser
// allows on a clock of their own (the game's own pacing is untouched).
bool Unpaced();
// Holds or releases a key (HID usage) as a scripted press, read from the
// next key sample on.
void ScriptKey(int usage, bool down);
// One line for the page's Module.qm.events; the frame for Module.qm.frame.
void ReportEvent(const char* line);
void ReportFrame(uint32_t frame);

}  // namespace web
