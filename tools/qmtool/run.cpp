// qmtool run: plays the real program (GameMain) on the headless backend in a
// game folder, with keys from a script, and reports what happens.
//
//   qmtool run GAME_DIR [--keys FILE] [--frames N] [--shot FRAME:OUT.png]... [--trace] [--no-draw [--mix]] [--stats]
//   qmtool run [GAME_DIR] --stage FILE [--game DIR] [--mode 0..3] [--visited rgby] [--taken SLOTS]
//              [--score N] [--seed S] [--pattern K] [other options as above]
//
// GAME_DIR holds data.zq or data/res/, and data/sd/ (made when missing).
// --stage plays that one stage file (read as a plain file, wherever it is)
// from its first frame instead of the whole program, under the run flags,
// with the data set of the game folder (GAME_DIR or --game; by default the
// current folder), and ends with the stage: on the frame of its exit, or
// after the countdown that follows a death. The frame counter starts at 0
// with the stage.
// The key script has one line per change, "FRAME KEY...": from that frame
// (numbered as the trace numbers frames) exactly the listed keys are held
// until the next line; a line's keys are down on the frame it names. Keys: Up Down Left Right Z X Escape, or none;
// the word Close on a line also asks for the window to be closed as that
// frame is sampled (as the window system's close button does); '#' starts a comment. --trace prints one line per event:
// "FRAME scene NAME", "FRAME stage PATH", "FRAME exit CODE", "FRAME item SCORE", "FRAME death", "FRAME mode M", "FRAME
// ending PATH", "FRAME end". --shot FRAME writes the picture drawn on that frame. --no-draw switches rasterising and
// the board's drawing off, and the sound's mixing and decoding (sounds are
// measured from their files' headers and end on the same frames: the staff
// roll waits for its music alike), so the trace is the same; --mix mixes the
// sound all the same. --stats prints what the media layer holds, one line
// "FRAME stats blocks B images I sounds S files F fds D archives A music M"
// when each scene starts (before it loads anything) and once more when the
// frame limit ends the run: tracked-memory blocks, image, sound and open
// data-file handles, the process's open file descriptors, the archives held
// open, and 1 when the shell's music channel holds a sound (its stream is
// one of the sounds and one of the data files).
//
// Exit status: 0 after N frames; the program's own status when it ends
// first; 1 when a shot or standard output could not be written (one line on
// standard error each); 2 for bad arguments, a key script that is not a
// regular file or is malformed (with its line number; lines are at most
// 4096 bytes) or a stage that cannot be loaded.
#include "qmtool/run.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "media/counts.h"
#include "media/media.h"
#include "board/board.h"
#include "platform/headless/headless.h"
#include "qmtool/stage_tools.h"
#include "qmtool/tool_files.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/key_script.h"
#include "shell/shell.h"
#include "stage/run_flags.h"
#include "stage/single_stage.h"

namespace {

struct KeyLine {
  uint32_t frame;
  std::vector<int> keys;  // HID usages
  bool close = false;     // a request to close the window on that frame
};
struct Shot {
  uint32_t frame;
  std::string path;
};

// A key script read as the run goes, a block of lines at a time.
constexpr size_t KeyLinesAhead = 1024;
struct KeyScript {
  std::string path;  // empty: no script
  long offset = 0;   // where the next unread line starts
  int number = 0;    // lines read so far (for messages)
  long last = -1;    // the frame of the last line read
  bool ended = false;
  std::deque<KeyLine> ahead;
};

struct RunOptions {
  std::string gameDir;
  KeyScript script;
  long frames = -1;
  std::vector<Shot> shots;
  bool trace = false;
  bool stats = false;
  bool draw = true;
  bool mixGiven = false;  // --mix
  bool mix = true;        // a run that draws mixes its sound, and one given --mix
  std::string stage;      // --stage: the one stage to play
  RunFlags flags;
  bool gameFlag = false;
  bool runFlagGiven = false;
};

// The run in progress, read by the frame hook and the event listener.
struct RunSession {
  RunOptions options;
  std::vector<int> held;
  bool outputLost = false;  // a shot could not be written
};
RunSession session;

bool ParseUnsigned(const std::string& text, unsigned long max, unsigned long* out) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *out = std::stoul(text);
  return *out <= max;
}

// A key script line is short; anything longer is not one (an endless line
// must not grow without bound).
constexpr size_t MaxKeyLine = 4096;

// One line of `in` without its line feed into *line; false at the end. A
// line longer than MaxKeyLine sets *tooLong and stops there.
bool ReadBoundedLine(FILE* in, std::string* line, bool* tooLong) {
  line->clear();
  int c;
  while ((c = fgetc(in)) != EOF && c != '\n') {
    if (line->size() >= MaxKeyLine) {
      *tooLong = true;
      return true;
    }
    line->push_back(static_cast<char>(c));
  }
  return c != EOF || !line->empty();
}

// One key script line (comments cut) into *entry: 1 for a line of keys, 0
// for a blank one, -1 for a malformed one. `last` is the frame of the line
// before, and becomes this one's.
int ParseKeyLine(std::string line, long* last, KeyLine* entry) {
  const size_t hash = line.find('#');
  if (hash != std::string::npos) line.resize(hash);
  std::istringstream words(line);
  std::string word;
  if (!(words >> word)) return 0;
  unsigned long frame = 0;
  *entry = KeyLine{};
  bool ok = ParseUnsigned(word, 0xFFFFFFFFul, &frame) && static_cast<long>(frame) > *last;
  bool any = false, none = false;
  while (ok && words >> word) {
    any = true;
    if (word == "none") {
      none = true;
    } else if (word == "Close") {
      entry->close = true;
    } else {
      const int usage = ScriptKeyUsage(word.c_str());
      if (usage < 0) ok = false;
      entry->keys.push_back(usage);
    }
  }
  if (!ok || !any || (none && !entry->keys.empty())) return -1;
  entry->frame = static_cast<uint32_t>(frame);
  *last = static_cast<long>(frame);
  return 1;
}

// Reads lines of the script from its offset on: into `script->ahead` (up to
// KeyLinesAhead of them) when `keep`, or all of them only to check them.
// False after one line on standard error for a line that is too long or
// malformed, or a file that cannot be read.
bool ReadKeyLines(KeyScript* script, bool keep) {
  std::string why;
  FILE* in = OpenRegularStream(script->path, &why);
  if (!in) {
    fprintf(stderr, "qmtool run: cannot read key script %s (%s)\n", script->path.c_str(), why.c_str());
    return false;
  }
  if (fseek(in, script->offset, SEEK_SET) != 0) {
    fclose(in);
    fprintf(stderr, "qmtool run: cannot read key script %s\n", script->path.c_str());
    return false;
  }
  std::string line;
  bool tooLong = false, ok = true;
  while ((!keep || script->ahead.size() < KeyLinesAhead) && ReadBoundedLine(in, &line, &tooLong)) {
    ++script->number;
    KeyLine entry;
    const int parsed = tooLong ? -1 : ParseKeyLine(line, &script->last, &entry);
    if (tooLong) {
      fprintf(stderr, "qmtool run: %s:%d: line longer than %zu bytes\n", script->path.c_str(), script->number,
              MaxKeyLine);
      ok = false;
      break;
    }
    if (parsed < 0) {
      fprintf(stderr, "qmtool run: %s:%d: malformed line (want FRAME KEY... with rising frames)\n",
              script->path.c_str(), script->number);
      ok = false;
      break;
    }
    if (parsed > 0 && keep) script->ahead.push_back(std::move(entry));
  }
  if (ok && ferror(in)) {
    fprintf(stderr, "qmtool run: cannot read key script %s\n", script->path.c_str());
    ok = false;
  }
  if (ok && feof(in)) script->ended = true;
  script->offset = ftell(in);
  fclose(in);
  return ok;
}

// Checks the whole script at `path` line by line, keeping nothing, then
// reads its first lines for the run: however long the script, only
// KeyLinesAhead of its lines are held at a time.
bool ReadKeyScript(const std::string& path, KeyScript* script) {
  KeyScript check;
  check.path = path;
  if (!ReadKeyLines(&check, false)) return false;
  *script = KeyScript();
  script->path = path;
  return ReadKeyLines(script, true);
}

// The next line of the script, read ahead from the file as needed. False at
// its end, or (after a line on standard error) when the file changed under
// the run into something that is no key script.
bool NextKeyLine(KeyScript* script, bool* failed) {
  if (script->path.empty()) return false;
  if (script->ahead.empty() && !script->ended && !ReadKeyLines(script, true)) *failed = true;
  return !script->ahead.empty();
}

// Open file descriptors of this process (the listing's own one left out).
int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count - 1;
}

void PrintStats() {
  const MediaCounts c = GetMediaCounts();
  printf("%u stats blocks %u images %d sounds %d files %d fds %d archives %d music %d\n", shellState.frameCounter,
         c.trackedBlocks, c.images, c.sounds, c.dataFiles, OpenDescriptors(), c.archives,
         musicState.handle != -1 ? 1 : 0);
}

// Called in each frame step after the picture of frame `frameCounter` was
// presented and before the buttons of the next frame are sampled.
void ApplyScriptedFrame() {
  RunSession& s = session;
  const uint32_t frame = shellState.frameCounter;
  const uint32_t next = frame + 1;  // the frame these buttons are down on
  for (const Shot& shot : s.options.shots)
    if (shot.frame == frame && !headless::WriteFramePng(shot.path)) {
      fprintf(stderr, "qmtool run: cannot write %s\n", shot.path.c_str());
      s.outputLost = true;
    }
  if (s.options.frames >= 0 && frame >= static_cast<uint32_t>(s.options.frames)) {
    if (s.options.stats) PrintStats();
    shellState.exitStatus = 0;
    Shutdown();
  }
  bool failed = false;
  while (NextKeyLine(&s.options.script, &failed) && s.options.script.ahead.front().frame <= next) {
    const KeyLine& line = s.options.script.ahead.front();
    for (int usage : s.held) headless::SetKey(usage, false);
    s.held = line.keys;
    for (int usage : s.held) headless::SetKey(usage, true);
    if (line.close) headless::RequestClose();
    s.options.script.ahead.pop_front();
  }
  if (failed) {
    shellState.exitStatus = 2;
    Shutdown();
  }
}

void TraceEvent(GameEvent event, const char* detail) {
  if (!session.options.trace) {
    if (event == GameEvent::Scene) PrintStats();
    return;
  }
  static const char* const EventNames[] = {"scene", "stage", "exit", "item", "death", "mode", "ending", "end"};
  const char* name = EventNames[static_cast<int>(event)];
  if (*detail)
    printf("%u %s %s\n", shellState.frameCounter, name, detail);
  else
    printf("%u %s\n", shellState.frameCounter, name);
  if (event == GameEvent::Scene && session.options.stats) PrintStats();
}

const char RunUsage[] =
    "usage: qmtool run GAME_DIR [--keys FILE] [--frames N] [--shot FRAME:OUT.png]... [--trace] [--no-draw [--mix]] "
    "[--stats]\n"
    "       qmtool run [GAME_DIR] --stage FILE [--game DIR] [--mode 0..3] [--visited rgby] [--taken SLOTS]\n"
    "                  [--score N] [--seed S] [--pattern K] [--keys FILE] [--frames N] [--shot FRAME:OUT.png]...\n"
    "                  [--trace] [--no-draw [--mix]] [--stats]\n";
int Usage() { return PrintUsage(RunUsage); }

std::string Absolute(const std::string& path) { return AbsolutePath(path); }

// The program's end: an output that was lost (a shot, the trace or the stats
// on standard output) fails a run that would otherwise have ended with 0.
[[noreturn]] void EndRun(int status) {
  const bool written = FinishStandardOutput("qmtool run") && !session.outputLost;
  exit(status == 0 && !written ? 1 : status);
}

// --stage: the one stage under the run flags, then the program's end.
[[noreturn]] void RunOneStage(const RunOptions& o) {
  const std::string stage = Absolute(o.stage);
  if (!CheckRegularInput("qmtool run", "stage file", o.stage)) exit(2);
  if (!StartInGameFolder(o.gameDir, o.draw, o.mix, "qmtool run")) exit(2);
  SetExitHook(EndRun);
  headless::SetFrameCapture(!o.shots.empty());
  SetFrameHook(ApplyScriptedFrame);
  if (o.trace || o.stats) {
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    SetGameEventListener(TraceEvent);
  }
  ApplyRunFlags(o.flags);
  if (PlaySingleStage(stage.c_str()) == SingleStageEnd::Unplayable) shellState.exitStatus = 2;
  Shutdown();
}
}  // namespace

int RunMain(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) return PrintUsage(RunUsage, true);
  RunOptions& o = session.options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    unsigned long n = 0;
    if (arg == "--keys" && hasValue) {
      if (!ReadKeyScript(argv[++i], &o.script)) return 2;
    } else if (arg == "--frames" && hasValue) {
      if (!ParseUnsigned(argv[++i], 0xFFFFFFFFul, &n)) return Usage();
      o.frames = static_cast<long>(n);
    } else if (arg == "--shot" && hasValue) {
      const std::string value = argv[++i];
      const size_t colon = value.find(':');
      if (colon == std::string::npos || colon + 1 >= value.size() ||
          !ParseUnsigned(value.substr(0, colon), 0xFFFFFFFFul, &n))
        return Usage();
      o.shots.push_back({static_cast<uint32_t>(n), Absolute(value.substr(colon + 1))});
    } else if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--stats") {
      o.stats = true;
    } else if (arg == "--no-draw") {
      o.draw = false;
    } else if (arg == "--mix") {
      o.mixGiven = true;
    } else if (arg == "--stage" && hasValue) {
      o.stage = argv[++i];
    } else if (const int flag = ParseRunFlag(argc, argv, &i, AllRunFlags, &o.flags, "qmtool run")) {
      if (flag < 0) return 2;
      o.runFlagGiven = true;
      if (arg == "--game") o.gameFlag = true;
    } else if (o.gameDir.empty() && arg[0] != '-') {
      o.gameDir = arg;
    } else {
      return Usage();
    }
  }
  o.mix = o.draw || o.mixGiven;
  if (!o.stage.empty()) {
    if (o.gameFlag && !o.gameDir.empty()) return Usage();
    if (o.gameFlag) o.gameDir = o.flags.gameDir;
    if (o.gameDir.empty()) o.gameDir = ".";
    RunOneStage(o);
  }
  // The run flags belong to a single stage.
  if (o.runFlagGiven) return Usage();
  if (o.gameDir.empty()) return Usage();
  if (chdir(o.gameDir.c_str()) != 0) {
    fprintf(stderr, "qmtool run: cannot enter %s\n", o.gameDir.c_str());
    return 2;
  }
  mkdir("data", 0755);
  mkdir("data/sd", 0755);

  headless::Reset(0);
  headless::SetFrameCapture(!o.shots.empty());
  SetRasterizing(o.draw ? 1 : 0);
  // A run that draws nothing skips the board's draw pass, which decides
  // nothing, and its sound is measured instead of mixed: every sound still
  // ends on its frame (the staff roll waits for its music).
  SetSoundSilent(o.mix ? 0 : 1);
  SetFrameHook(ApplyScriptedFrame);
  SetExitHook(EndRun);
  if (o.trace || o.stats) {
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    SetGameEventListener(TraceEvent);
  }
  GameMain();
}
