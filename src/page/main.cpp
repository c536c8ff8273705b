// Program entry of the web page: the game on the web backend. In the score
// browser, E hands the replay of the line under the cursor (with the score
// table that names it) to the player as files, and I imports such files. For
// the page's test, a key script in /keys.txt (put there by the page from its address)
// holds keys from the frames it names, as `qmtool run --keys` does, and the
// game's events and frame count are reported to the page. The page's import
// asks the game to check the files it was given before it stores any.
#include <dirent.h>
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "board/board.h"
#include "media/file/file.h"
#include "media/image/image.h"
#include "platform/web/web.h"
#include "save/import_check.h"
#include "save/replay.h"
#include "save/save.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/key_script.h"
#include "shell/shell.h"

namespace {

struct KeyLine {
  uint32_t frame;
  std::vector<int> keys;
};
std::vector<KeyLine> script;
size_t nextLine = 0;
std::vector<int> held;
bool scripted = false;
long pacedFrom = -2;  // "?paced-from=FRAME": unpaced up to that frame (-1 none, -2 not yet read)
// The score browser was entered and the title not yet shown again.
bool browsing = false;
bool rasterizing = true;  // as SetRasterizing last left it
bool hintShown = false;
bool noticeGiven = false;
int pageLanguage = -1;

// "FRAME KEY..." lines ('#' starts a comment, "none" holds nothing), frames
// rising. A script that does not read so is not played at all.
bool ReadScript(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (8u << 20)) text.append(buf, n);
  fclose(f);
  std::istringstream lines(text);
  std::string line;
  std::vector<KeyLine> read;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    long frame;
    if (!(words >> frame)) continue;
    if (frame < 0 || (!read.empty() && static_cast<uint32_t>(frame) < read.back().frame)) return false;
    KeyLine k{static_cast<uint32_t>(frame), {}};
    std::string word;
    while (words >> word) {
      if (word == "none") continue;
      const int usage = ScriptKeyUsage(word.c_str());
      if (usage < 0) return false;
      k.keys.push_back(usage);
    }
    read.push_back(k);
  }
  script = read;
  return true;
}

// The score browser's export and import, while its table shows (not
// during a playback started from it).
void ScoreBrowserRequests() {
  const bool inBrowser = browsing && !replayState.playing;
  if (inBrowser != hintShown) {
    // In the game's language: Japanese first, English second.
    const char* hint = shellState.language == 1 ? "E: この行のリプレイを書き出す · I: リプレイを読み込む"
                                                : "E: export this line's replay · I: import replay files";
    web::ShowHint(inBrowser ? hint : "");
    hintShown = inBrowser;
  }
  const web::Request request = web::TakeRequest();
  if (!inBrowser || request == web::Request::None) return;
  if (request == web::Request::Import) {
    web::ChooseFilesToImport();
    return;
  }
  const ScoreRecordView record = GetScoreRecord(menuState.menuCursor);
  if (record.replayStamp[0] == 0) return;
  char replay[64];
  ReplayPathOf(record.replayStamp, replay);
  const char* const files[] = {replay, ScoreTablePath};
  web::OfferFiles(files, 2);
}

// The page's notice until sound runs, a picture of the data set, handed over
// once (the page hides it when sound starts).
void GiveSoundNotice() {
  if (noticeGiven) return;
  noticeGiven = true;
  const DataFileHandle file = DataFileOpen("data/res/page/sound.png", 0);
  if (file == 0) return;
  std::vector<uint8_t> png;
  uint8_t chunk[4096];
  size_t got;
  while ((got = DataFileRead(chunk, sizeof chunk, file)) > 0 && png.size() < (1u << 20))
    png.insert(png.end(), chunk, chunk + got);
  DataFileClose(file);
  if (!png.empty()) web::ShowSoundNotice(png.data(), static_cast<uint32_t>(png.size()));
}

// The page's own words follow the game's language.
void FollowLanguage() {
  if (shellState.language == pageLanguage) return;
  pageLanguage = shellState.language;
  web::SetPageLanguage(pageLanguage);
}

// Before the buttons of the next frame are sampled.
void PageFrame() {
  GiveSoundNotice();
  FollowLanguage();
  ScoreBrowserRequests();
  if (!scripted) return;
  if (pacedFrom == -2) pacedFrom = web::PacedFromFrame();
  if (pacedFrom >= 0 && shellState.frameCounter >= static_cast<uint32_t>(pacedFrom)) web::EndUnpaced();
  // Unpaced, only the pictures the page shows are drawn: drawing decides
  // nothing in the game (a stage skips its draw pass while nothing is
  // rasterised, and its visuals move on all the same).
  const bool draw = !web::Unpaced() || web::PictureDue();
  if (draw != rasterizing) {
    SetRasterizing(draw ? 1 : 0);
    rasterizing = draw;
  }
  const uint32_t next = shellState.frameCounter + 1;
  web::ReportFrame(shellState.frameCounter);
  while (nextLine < script.size() && script[nextLine].frame <= next) {
    for (int usage : held) web::ScriptKey(usage, false);
    held = script[nextLine].keys;
    for (int usage : held) web::ScriptKey(usage, true);
    ++nextLine;
  }
}

// The events as `qmtool run --trace` prints them (scripted), and where the
// score browser begins and ends.
void ListenEvent(GameEvent event, const char* detail) {
  if (event == GameEvent::Scene) {
    if (strcmp(detail, "ScoreBrowserScene") == 0) browsing = true;
    if (strcmp(detail, "TitleScene") == 0) browsing = false;
  }
  if (!scripted) return;
  static const char* const EventNames[] = {"scene", "stage", "exit", "item", "death", "mode", "ending", "end"};
  char line[512];
  snprintf(line, sizeof line, *detail ? "%u %s %s" : "%u %s", shellState.frameCounter,
           EventNames[static_cast<int>(event)], detail);
  web::ReportEvent(line);
}

}  // namespace

// For the page's import: checks the files the page put under /import/ (as
// the player chose them) as the game will read them once stored. "" when
// every file may be stored, else "NAME\tREFUSAL\tCHECK" for the first one
// refused (REFUSAL as ImportRefusalName gives it).
extern "C" EMSCRIPTEN_KEEPALIVE const char* qm_web_check_import() {
  static std::string answer;
  answer.clear();
  std::vector<OfferedSaveFile> files;
  DIR* dir = opendir("/import");
  if (!dir) return answer.c_str();
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    OfferedSaveFile file{name, {}};
    FILE* in = fopen(("/import/" + name).c_str(), "rb");
    if (in) {
      uint8_t block[65536];
      size_t n;
      // The page passes nothing larger than a few MiB; anything past the
      // largest replay fails its size check however long it is.
      while ((n = fread(block, 1, sizeof block, in)) > 0 && file.bytes.size() < (8u << 20))
        file.bytes.insert(file.bytes.end(), block, block + n);
      fclose(in);
    }
    files.push_back(std::move(file));
  }
  closedir(dir);
  const ImportVerdict verdict = CheckOfferedSaveFiles(files);
  if (verdict.refusal != ImportRefusal::None)
    answer = files[verdict.file].name + "\t" + ImportRefusalName(verdict.refusal) + "\t" + verdict.check;
  return answer.c_str();
}

// The game's language for the page's own lines: 1 Japanese, 2 English, 0
// not chosen yet.
extern "C" EMSCRIPTEN_KEEPALIVE int qm_web_language() { return shellState.language; }

int main() {
  scripted = ReadScript("/keys.txt");
  SetFrameHook(PageFrame);
  SetGameEventListener(ListenEvent);
  GameMain();
}
