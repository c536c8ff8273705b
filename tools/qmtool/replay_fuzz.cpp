// qmtool replay-fuzz: plays random games through the real game run, records
// them, plays each recording back and checks that the playback is the same
// game: the same events on the same counted frames and the same score.
//
//   qmtool replay-fuzz [GAME_DIR] [--games N] [--seed S] [--keys FILE] [--quiet]
//
// Each game is a random key script over the run's frames (counted from the
// run's first frame step, paused frames included, as a player's hands move):
// every button, taps and long holds, buttons held into the run, the pause
// menu opened and closed with buttons still held, now and then a return to
// the title (which records nothing, so nothing is checked). The playback is
// disturbed as a viewer would: the viewer's Ok in its first frames, the
// other buttons and the pause menu at any time. GAME_DIR (default: the
// current folder) holds the data set; the games are saved into a scratch
// save folder of its own, never the game folder's.
//
// --keys FILE plays that one script (the form printed for a counterexample)
// instead of random ones. Output: one line per game unless --quiet, "GAME
// ok FRAMES SCORE", "GAME left" (returned to the title) or "GAME MISMATCH";
// at the first mismatch, the two traces and the game's key script, then
// the run stops. Last line: "games G checked C left L mismatches M".
//
// Exit status: 0 when every checked game replayed true; 1 at a mismatch;
// 2 for bad arguments or a folder without a data set.
#include "qmtool/replay_fuzz.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "board/board.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "qmtool/tool_files.h"
#include "save/replay.h"
#include "save/save.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/key_script.h"
#include "shell/shell.h"

namespace {

// The keys a script holds, one bit each.
enum FuzzKey : int { KeyBitDown, KeyBitLeft, KeyBitRight, KeyBitUp, KeyBitZ, KeyBitX, KeyBitEscape, KeyBitCount };
const char* const FuzzKeyNames[KeyBitCount] = {"Down", "Left", "Right", "Up", "Z", "X", "Escape"};
constexpr uint32_t Bit(int key) { return 1u << key; }

// Frames a game may run before it is called runaway and left.
constexpr size_t MaxGameFrames = 60000;

// The keys held on each frame of a run; past its end, Z is tapped so that
// stories and the result screen move on and the game ends.
struct KeyScript {
  std::vector<uint8_t> held;
  uint8_t At(size_t frame) const {
    if (frame < held.size()) return held[frame];
    return (frame - held.size()) % 10 == 0 ? Bit(KeyBitZ) : 0;
  }
};

void Hold(KeyScript& s, size_t from, size_t frames, uint8_t keys) {
  if (s.held.size() < from + frames) s.held.resize(from + frames, 0);
  for (size_t f = from; f < from + frames; ++f) s.held[f] |= keys;
}

// A random game: what a restless player's hands do.
KeyScript RandomGame(std::mt19937& rng) {
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  auto between = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  auto someButtons = [&]() {
    uint8_t keys = 0;
    do keys |= Bit(between(KeyBitDown, KeyBitX));
    while (chance(30));
    return keys;
  };
  KeyScript s;
  size_t at = 0;
  if (chance(40)) Hold(s, 0, between(1, 60), someButtons());  // held into the run
  const size_t length = between(300, 5000);
  while (at < length) {
    const int roll = between(0, 99);
    if (roll < 5) {
      // The pause menu: Escape once nothing else is pressed, a look around,
      // then closed with Ok or Cancel (now and then on "return to title"),
      // the closing button held on and others pressed as it closes. Nothing
      // new is pressed in the menu but its own keys, so its cursor never
      // reaches "quit".
      if (at < s.held.size()) at = s.held.size();
      Hold(s, at, between(1, 4), Bit(KeyBitEscape));
      at += between(5, 30);
      const bool toTitle = chance(8);
      if (toTitle) {
        Hold(s, at, 1, Bit(KeyBitDown));
        at += between(2, 6);
      }
      const uint8_t close = toTitle || chance(60) ? Bit(KeyBitZ) : Bit(KeyBitX);
      Hold(s, at, between(1, 12), close);
      if (chance(50)) Hold(s, at + 1, between(1, 12), someButtons());
      at += between(1, 20);
      if (toTitle) break;
    } else if (roll < 55) {
      Hold(s, at, chance(80) ? between(1, 3) : between(4, 80), chance(50) ? Bit(KeyBitZ) : someButtons());
      at += between(1, 30);
    } else {
      at += between(1, 40);
    }
  }
  if (s.held.size() < at) s.held.resize(at, 0);
  return s;
}

// A viewer's hands during a playback: Ok early (never from frame 28 on,
// which would stop it), other buttons and the pause menu (closed with
// Cancel) at any time.
KeyScript RandomViewer(std::mt19937& rng, size_t length) {
  KeyScript s;
  auto between = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  if (rng() % 2) Hold(s, 0, between(1, 27), Bit(KeyBitZ));
  for (size_t at = between(0, 200); at < length; at += between(20, 400)) {
    if (rng() % 8 == 0) {
      Hold(s, at, 2, Bit(KeyBitEscape));
      Hold(s, at + between(4, 20), between(1, 6), Bit(KeyBitX));
    } else {
      Hold(s, at, between(1, 40),
           static_cast<uint8_t>(Bit(between(KeyBitDown, KeyBitUp)) | (rng() % 3 ? 0 : Bit(KeyBitX))));
    }
  }
  if (s.held.size() < length) s.held.resize(length, 0);
  // After the script the viewer's hands rest.
  s.held.resize(MaxGameFrames + 2, 0);
  return s;
}

std::string ScriptText(const KeyScript& s) {
  std::ostringstream out;
  uint8_t last = 0xFF;
  for (size_t f = 0; f < s.held.size(); ++f) {
    if (s.held[f] == last) continue;
    last = s.held[f];
    out << f;
    if (!last) out << " none";
    for (int k = 0; k < KeyBitCount; ++k)
      if (last & Bit(k)) out << " " << FuzzKeyNames[k];
    out << "\n";
  }
  return out.str();
}

bool ReadScript(const char* path, KeyScript* s) {
  std::ifstream in(path);
  if (!in) return false;
  std::vector<std::pair<size_t, uint8_t>> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    long frame = -1;
    if (!(words >> frame) || frame < 0 || frame > static_cast<long>(MaxGameFrames)) return false;
    uint8_t keys = 0;
    for (std::string word; words >> word;) {
      if (word == "none") continue;
      int k = 0;
      while (k < KeyBitCount && word != FuzzKeyNames[k]) ++k;
      if (k == KeyBitCount) return false;
      keys |= Bit(k);
    }
    if (!lines.empty() && static_cast<size_t>(frame) <= lines.back().first) return false;
    lines.push_back({static_cast<size_t>(frame), keys});
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t end = i + 1 < lines.size() ? lines[i + 1].first : lines[i].first + 1;
    Hold(*s, lines[i].first, end - lines[i].first, lines[i].second);
  }
  return true;
}

// ---- one run through the real game ----

struct Run {
  const KeyScript* keys = nullptr;
  size_t deviceFrame = 0;  // frame steps since the run began, paused ones included
  uint32_t counted = 0;    // counted frames (the game's) since the run began
  uint32_t stopAfter = 0;  // counted frames after which the run is called runaway
  bool runaway = false;
  std::vector<std::string> trace;  // "COUNTED kind detail" while the game is recorded or played
};
Run run;

const char* const EventNames[] = {"scene", "stage", "exit", "item", "death", "mode", "ending", "end"};

void ListenToRun(GameEvent event, const char* detail) {
  if (!replayState.recording && !replayState.playing) return;
  // The pause menu stands outside the game: it is never recorded nor
  // replayed. A run announces itself before its recording starts.
  if (event == GameEvent::Scene && (!strcmp(detail, "PauseMenu") || !strcmp(detail, "GameRun"))) return;
  run.trace.push_back(std::to_string(run.counted) + " " + EventNames[static_cast<int>(event)] + " " + detail);
}

void PressRunKeys() {
  static const int Usages[KeyBitCount] = {81, 80, 79, 82, 29, 27, 41};
  const uint8_t keys = run.keys->At(run.deviceFrame);
  for (int k = 0; k < KeyBitCount; ++k) headless::SetKey(Usages[k], (keys & Bit(k)) != 0);
  run.deviceFrame += 1;
  if (shellState.pauseMenuOpen) return;
  run.counted += 1;
  if (run.counted > run.stopAfter && !run.runaway) {
    run.runaway = true;
    shellState.returnToTitleRequested = true;
  }
}

void BeginRun(const KeyScript& keys, uint32_t stopAfter) {
  headless::ReleaseAllKeys();
  run = Run();
  run.keys = &keys;
  run.stopAfter = stopAfter;
}

void EndRun() {
  shellState.returnToTitleRequested = false;
  shellState.replayAbortRequested = false;
  EndTransition();
  StopMusic();
  headless::ReleaseAllKeys();
}

// Starts each game from an empty table in the scratch folder, so that the
// game enters it and its replay is kept.
void EmptySaveFolder() {
  if (DIR* dir = opendir(SaveFolder)) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "sd.zq" || (name[0] == 'r' && name.size() > 3 && name.substr(name.size() - 3) == ".zq"))
        unlink((std::string(SaveFolder) + "/" + name).c_str());
    }
    closedir(dir);
  }
  FreeScoreTable();
  LoadScoreTable();
}

enum class Verdict { Ok, Left, Mismatch };

struct GameResult {
  Verdict verdict = Verdict::Left;
  std::vector<std::string> recorded, replayed;
  uint32_t frames = 0, score = 0, replayedScore = 0;
};

GameResult PlayAndReplay(const KeyScript& keys, std::mt19937& rng) {
  GameResult result;
  EmptySaveFolder();
  BeginRun(keys, MaxGameFrames);
  GameRun();
  const bool runaway = run.runaway;
  result.recorded = run.trace;
  result.frames = run.counted;
  EndRun();
  const ScoreRecordView record = GetScoreRecord(0);
  if (runaway || !record.replayStamp[0]) return result;  // left to the title: nothing recorded
  result.score = record.score;

  char path[64];
  ReplayPathOf(record.replayStamp, path);
  const KeyScript viewer = RandomViewer(rng, result.frames);
  LoadReplayForPlayback(path, record.replayEventCount, false);
  BeginRun(viewer, result.frames + 200);
  GameRun();
  result.replayed = run.trace;
  result.replayedScore = GetCurrentScore();
  const bool replayRunaway = run.runaway;
  EndReplayPlayback();
  EndRun();
  result.verdict = !replayRunaway && result.replayedScore == result.score && result.replayed == result.recorded
                       ? Verdict::Ok
                       : Verdict::Mismatch;
  return result;
}

int Usage() {
  fprintf(stderr, "usage: qmtool replay-fuzz [GAME_DIR] [--games N] [--seed S] [--keys FILE] [--quiet]\n");
  return 2;
}

bool ParseCount(const char* text, unsigned long* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = strtoul(text, &end, 10);
  if (errno || end == text || *end || text[0] == '-') return false;
  *out = value;
  return true;
}

void PrintTrace(const char* title, const std::vector<std::string>& lines) {
  printf("# %s\n", title);
  for (const std::string& line : lines) printf("#   %s\n", line.c_str());
}
}  // namespace

int ReplayFuzzMain(int argc, char** argv) {
  std::string gameDir = ".";
  const char* keysPath = nullptr;
  unsigned long games = 100, seed = 1;
  bool quiet = false, dirGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--games" && i + 1 < argc) {
      if (!ParseCount(argv[++i], &games)) return Usage();
    } else if (a == "--seed" && i + 1 < argc) {
      if (!ParseCount(argv[++i], &seed)) return Usage();
    } else if (a == "--keys" && i + 1 < argc) {
      keysPath = argv[++i];
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--help" || a == "-h") {
      printf("usage: qmtool replay-fuzz [GAME_DIR] [--games N] [--seed S] [--keys FILE] [--quiet]\n");
      return 0;
    } else if (a[0] != '-' && !dirGiven) {
      gameDir = a;
      dirGiven = true;
    } else {
      return Usage();
    }
  }
  KeyScript given;
  if (keysPath && !ReadScript(keysPath, &given)) {
    fprintf(stderr, "qmtool replay-fuzz: %s: not a key script\n", keysPath);
    return 2;
  }
  // The games play in a scratch folder holding links to the data set.
  char scratch[] = "/tmp/qm-replay-fuzz-XXXXXX";
  if (!mkdtemp(scratch)) {
    fprintf(stderr, "qmtool replay-fuzz: cannot make a scratch folder\n");
    return 2;
  }
  char* real = realpath(gameDir.c_str(), nullptr);
  const std::string source = real ? real : gameDir;
  free(real);
  bool linked = false;
  for (const char* name : {"data.zq", "data/res"}) {
    struct stat st;
    const std::string from = source + "/" + name;
    if (stat(from.c_str(), &st) != 0) continue;
    mkdir((std::string(scratch) + "/data").c_str(), 0700);
    linked = symlink(from.c_str(), (std::string(scratch) + "/" + name).c_str()) == 0;
    if (linked) break;
  }
  mkdir((std::string(scratch) + "/data").c_str(), 0700);
  mkdir((std::string(scratch) + "/data/sd").c_str(), 0700);
  if (!linked || chdir(scratch) != 0) {
    fprintf(stderr, "qmtool replay-fuzz: %s: no data set here\n", gameDir.c_str());
    return 2;
  }

  headless::Reset(0);
  headless::SetFrameCapture(false);
  // Nobody hears or sees these games: sounds are measured, not mixed, and
  // nothing is rasterised (the board's draw pass is skipped).
  SetSoundSilent(1);
  SetRasterizing(0);
  SetFrameHook(PressRunKeys);
  SetGameEventListener(ListenToRun);
  shellState.allowOtherInstances = true;
  Startup(1.0f);
  shellState.language = 2;

  unsigned long checked = 0, left = 0, mismatches = 0;
  const unsigned long total = keysPath ? 1 : games;
  for (unsigned long g = 0; g < total && mismatches == 0; ++g) {
    std::mt19937 rng(static_cast<uint32_t>(seed * 1000003ul + g));
    const KeyScript keys = keysPath ? given : RandomGame(rng);
    const GameResult r = PlayAndReplay(keys, rng);
    if (r.verdict == Verdict::Left) {
      ++left;
      if (!quiet) printf("%lu left\n", g + 1);
      continue;
    }
    ++checked;
    if (r.verdict == Verdict::Ok) {
      if (!quiet) printf("%lu ok %u %u\n", g + 1, r.frames, r.score);
      continue;
    }
    ++mismatches;
    printf("%lu MISMATCH\n", g + 1);
    printf("# recorded score %u, replayed %u\n", r.score, r.replayedScore);
    PrintTrace("recorded", r.recorded);
    PrintTrace("replayed", r.replayed);
    printf("# key script of game %lu of seed %lu (frames from the run's first frame; qmtool replay-fuzz --keys FILE)\n",
           g + 1, seed);
    printf("%s", ScriptText(keys).c_str());
  }
  printf("games %lu checked %lu left %lu mismatches %lu\n", checked + left + mismatches, checked, left, mismatches);
  const bool written = FinishStandardOutput("qmtool replay-fuzz");
  // The scratch folder goes with the run.
  const std::string sd = std::string(scratch) + "/data/sd";
  if (DIR* dir = opendir(sd.c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') unlink((sd + "/" + entry->d_name).c_str());
    closedir(dir);
  }
  rmdir(sd.c_str());
  unlink((std::string(scratch) + "/data.zq").c_str());
  unlink((std::string(scratch) + "/data/res").c_str());
  rmdir((std::string(scratch) + "/data").c_str());
  rmdir(scratch);
  shellState.exitStatus = mismatches == 0 && written ? 0 : 1;
  Shutdown();
}
