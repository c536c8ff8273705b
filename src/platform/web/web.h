// What the web backend offers the page's own program beyond the platform:
// the test switches of the page's address and reports the page can read.
#pragma once

#include <cstdint>

namespace web {

// The page was opened with "?unpaced": frames run as fast as the browser
// allows on a clock of their own (the game's own pacing is untouched); with
// "&calendar=SECONDS" the calendar starts at that second (UTC) and moves with
// that clock, as the headless backend's does.
bool Unpaced();
// "&paced-from=FRAME" of the page's address (-1 without it or paced): the
// page's program ends the unpaced run at that frame.
long PacedFromFrame();
// From now on paced by the browser, the clock going on from where it was.
void EndUnpaced();
// Unpaced, whether the next frame's picture will be shown (about 30 a
// second are); always true when paced.
bool PictureDue();
// Holds or releases a key (HID usage) as a scripted press, read from the
// next key sample on.
void ScriptKey(int usage, bool down);
// One line for the page's Module.qm.events; the frame for Module.qm.frame.
void ReportEvent(const char* line);
void ReportFrame(uint32_t frame);

// What the player asked of the page since the last call: the E key (export)
// or the I key (import), taken once.
enum class Request { None, Export, Import };
Request TakeRequest();
// Shows the page's own line of help (an empty text hides it).
void ShowHint(const char* text);
// Hands these files of the save folder to the player as downloads.
void OfferFiles(const char* const* paths, int count);
// Lets the player choose files to put into the save folder; the page starts
// again with them.
void ChooseFilesToImport();
// Hands the page the picture (PNG bytes) it shows until sound runs.
void ShowSoundNotice(const uint8_t* png, uint32_t size);
// The game's language (0 not chosen, 1 first, 2 second), for the page's own
// words around the picture.
void SetPageLanguage(int language);

}  // namespace web
