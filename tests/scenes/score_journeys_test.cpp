// Score screens, replays and the idle demo end to end: the built qmtool plays
// the real program on the built data set with --trace --stats and the key
// scripts under tests/scenes/keys/; the tests read its trace, its counts of
// what the media layer holds, the score table and its pictures.
//
// Golden pictures are hashes of the frame's pixels (the frame-rate overlay's
// corner left out), kept in tests/scenes/golden_journeys.txt. When a change to
// the data set or to a scene moves them on purpose, re-bless with
//   QM_BLESS=1 build/release/tests/test_scenes --gtest_filter='ScoreJourney.*'
// and look at the pictures it leaves in build/release/tests/journey_shots/
// before committing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "media/image/image_internal.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string DataSetPath = std::string(QM_RUN_DIR) + "/data.zq";
const std::string KeyScriptDir = std::string(QM_SOURCE_DIR) + "/tests/scenes/keys/";
const std::string GoldenHashFile = std::string(QM_SOURCE_DIR) + "/tests/scenes/golden_journeys.txt";

// One "FRAME stats ..." line of qmtool run --stats.
struct Stats {
  unsigned blocks = 0;
  int images = 0, sounds = 0, files = 0, fds = 0, archives = 0, music = 0;
  // What the scenes own: the shell's music channel (one sound streamed from
  // one data file, playing or fading across scene changes) left out.
  std::tuple<unsigned, int, int, int, int, int> Owned() const {
    return {blocks, images, sounds - music, files - music, fds, archives};
  }
};
std::ostream& operator<<(std::ostream& out, const Stats& s) {
  return out << "blocks " << s.blocks << " images " << s.images << " sounds " << s.sounds << " files " << s.files
             << " fds " << s.fds << " archives " << s.archives << " music " << s.music;
}

struct Event {
  unsigned frame = 0;
  std::string text;  // "scene TitleScene", "item 2", "death", ...
  Stats stats;       // for scene lines: the counts when the scene started
  bool hasStats = false;
};

struct Played {
  int status = -1;
  std::vector<Event> events;  // trace lines, each scene line with its stats
  unsigned lastFrame = 0;
  std::string err;
};

// A game folder of its own (the data set linked in, an empty data/sd/) and a
// lock folder of its own.
class Folder {
 public:
  Folder() {
    fs::create_directories(dir / "game/data/sd");
    fs::create_directories(dir / "lock");
    fs::create_symlink(DataSetPath, dir / "game/data.zq");
  }
  std::string Game() const { return dir / "game"; }

  Played Run(const std::string& keys, unsigned frames, const std::string& extra) const {
    const std::string err = dir / "stderr.txt";
    const std::string command = "XDG_RUNTIME_DIR=" + (dir / "lock") + " " + QMTOOL_PATH + " run " + Game() +
                                " --keys " + KeyScriptDir + keys + " --frames " + std::to_string(frames) +
                                " --trace --stats " + extra + " 2>" + err;
    Played r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char text[512];
    while (fgets(text, sizeof text, p)) {
      std::istringstream words(text);
      unsigned frame = 0;
      std::string kind;
      words >> frame >> kind;
      r.lastFrame = frame;
      if (kind == "stats") {
        Stats s;
        std::string name;
        words >> name >> s.blocks >> name >> s.images >> name >> s.sounds >> name >> s.files >> name >> s.fds >> name >>
            s.archives >> name >> s.music;
        // A scene's counts follow its line; the frame limit's come last, alone.
        if (r.events.empty()) continue;
        Event& last = r.events.back();
        if (last.frame == frame && last.text.rfind("scene ", 0) == 0 && !last.hasStats) {
          last.stats = s;
          last.hasStats = true;
        }
        continue;
      }
      Event e;
      e.frame = frame;
      std::getline(words >> std::ws, e.text);
      e.text = kind + (e.text.empty() ? "" : " " + e.text);
      r.events.push_back(e);
    }
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    std::getline(in, r.err);
    return r;
  }

  // "qmtool scores": the score of each of the five lines.
  std::vector<unsigned> Scores() const {
    std::vector<unsigned> scores;
    FILE* p = popen((std::string(QMTOOL_PATH) + " scores " + Game() + " 2>/dev/null").c_str(), "r");
    if (!p) return scores;
    char text[256];
    while (fgets(text, sizeof text, p)) {
      std::istringstream words(text);
      unsigned rank = 0, score = 0;
      if (words >> rank >> score) scores.push_back(score);
    }
    pclose(p);
    return scores;
  }

  qmtest::ScratchDir dir;
};

// The index of the first event at or after `from` whose text is `text`, or -1.
long Find(const Played& r, const std::string& text, size_t from = 0) {
  for (size_t i = from; i < r.events.size(); ++i)
    if (r.events[i].text == text) return static_cast<long>(i);
  return -1;
}

// The game run's events from events[start] (its "scene GameRun") up to its
// death, as "+FRAMES TEXT" relative to the run's first frame: a fingerprint of
// the game that a record's replay reproduces.
std::vector<std::string> RunFingerprint(const Played& r, long start) {
  std::vector<std::string> lines;
  if (start < 0) return lines;
  const unsigned origin = r.events[static_cast<size_t>(start)].frame;
  for (size_t i = static_cast<size_t>(start) + 1; i < r.events.size(); ++i) {
    const Event& e = r.events[i];
    if (e.text.rfind("item ", 0) == 0 || e.text == "death" || e.text.rfind("stage ", 0) == 0)
      lines.push_back("+" + std::to_string(e.frame - origin) + " " + e.text);
    if (e.text == "death") break;
  }
  return lines;
}

// The score a run's fingerprint reached: its last item line.
unsigned ScoreOf(const std::vector<std::string>& fingerprint) {
  unsigned score = 0;
  for (const std::string& line : fingerprint) {
    const size_t at = line.find(" item ");
    if (at != std::string::npos) score = static_cast<unsigned>(std::stoul(line.substr(at + 6)));
  }
  return score;
}

// The pixels of a PNG written by --shot; empty when unreadable.
std::vector<uint32_t> Pixels(const std::string& png) {
  const std::vector<uint8_t> bytes = qmtest::ReadFileBytes(png);
  media::DecodedImage image;
  if (bytes.empty() || !media::DecodeImage(bytes.data(), bytes.size(), &image) || image.width != 640 ||
      image.height != 480)
    return {};
  return std::vector<uint32_t>(image.pixels.begin(), image.pixels.end());
}

bool InFpsCorner(size_t i) { return i % 640 >= 510 && i / 640 < 40; }

// FNV-1a over the RGB of every pixel outside the frame-rate overlay's corner.
std::string Hash(const std::vector<uint32_t>& pixels) {
  if (pixels.empty()) return "unreadable";
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (InFpsCorner(i)) continue;
    for (int shift : {16, 8, 0}) {
      h ^= (pixels[i] >> shift) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  char text[24];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Pixels that differ between two pictures, the overlay's corner left out.
size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return ~size_t(0);
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += !InFpsCorner(i) && (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
  return n;
}

// The pictures the journey takes (frames of tests/scenes/keys/game_dies_browser_demo.txt).
struct Shot {
  const char* name;
  unsigned frame;
};
const Shot Shots[] = {
    {"result_new_best", 1946},  // game 2's result screen: its line lit, the new-entry label
    {"browser_line0", 2066},    // the browser just opened, cursor on line 0
    {"browser_line1", 2086},    // cursor moved to line 1, before Ok
    // Back from the stopped playback: the stage that its last frame loaded
    // started an opening transition, whose bands run over the browser until
    // frame 2192.
    {"browser_after_stop", 2195},
    {"demo_label", 3870},  // the demo's first stage; frame 30 of the label's blink: fully shown
};

// The journey of game_dies_browser_demo.txt, played once (with drawing, so
// sounds and the streamed music count too); the checks below read it. One
// test runs them all, so that a test runner starting each test on its own
// plays the journey once.
struct Journey {
  static constexpr unsigned FrameLimit = 4450;
  Folder folder;
  std::string shots;
  Played played;
  std::vector<unsigned> scores;
};
const Journey* journey = nullptr;

const Played& R() { return journey->played; }
long At(const std::string& text, size_t from = 0) { return Find(journey->played, text, from); }
unsigned FrameAt(long index) { return index < 0 ? 0 : journey->played.events[static_cast<size_t>(index)].frame; }

void TwoGamesDieIntoTheResultScreenAndEnterTheTable() {
  // Each game run ends by a death, 100 frames (66 of the board going on, 34
  // of closing bands) before its result screen; the title follows the Ok.
  long from = 0;
  for (int game = 0; game < 2; ++game) {
    SCOPED_TRACE(game);
    const long run = At("scene GameRun", static_cast<size_t>(from));
    const long death = At("death", static_cast<size_t>(run + 1));
    const long result = At("scene ScoreResultScene", static_cast<size_t>(run + 1));
    ASSERT_GE(run, 0);
    ASSERT_GE(death, 0);
    ASSERT_EQ(result, death + 1) << "the result screen is the next scene after the death";
    EXPECT_EQ(FrameAt(result) - FrameAt(death), 99u);
    EXPECT_EQ(R().events[static_cast<size_t>(result + 1)].text, "scene TitleScene");
    from = result + 1;
  }
  ASSERT_EQ(journey->scores.size(), 5u);
  EXPECT_EQ(journey->scores[0], 3u);  // game 2 turned down and right once more: three items
  EXPECT_EQ(journey->scores[1], 2u);  // game 1: two
  EXPECT_EQ(journey->scores[2], 0u);
}

void TheBrowserPlaysLineOneAndTheViewerStopsItAfterFrame30() {
  const long browser = At("scene ScoreBrowserScene");
  ASSERT_GE(browser, 0);
  const long play = browser + 1;
  ASSERT_EQ(R().events[static_cast<size_t>(play)].text, "scene GameRun");
  // Z went down at the playback's frame 60; the next scene is the second
  // playback started by the Ok at frame 2196 from the browser, with no death,
  // result screen or title in between: the first one was stopped.
  const long again = At("scene GameRun", static_cast<size_t>(play + 1));
  ASSERT_GE(again, 0);
  EXPECT_EQ(FrameAt(again), 2197u);
  for (long i = play + 1; i < again; ++i) {
    const std::string& t = R().events[static_cast<size_t>(i)].text;
    EXPECT_TRUE(t == "scene NovelScene" || t.rfind("stage ", 0) == 0) << t;
    EXPECT_LE(R().events[static_cast<size_t>(i)].frame, FrameAt(play) + 61) << t;
  }
}

// The browser's cursor stays on line 1 across the stopped playback: the
// browser shows exactly the picture it showed before the Ok (the cursor and
// the stamp of line 1), which is not the picture of line 0; and the next Ok
// plays line 1's record again (game 1's game, not the best record's).
void TheCursorStaysOnItsLineAcrossThePlayback() {
  const std::vector<uint32_t> line0 = Pixels(journey->shots + "browser_line0.png");
  const std::vector<uint32_t> line1 = Pixels(journey->shots + "browser_line1.png");
  const std::vector<uint32_t> after = Pixels(journey->shots + "browser_after_stop.png");
  ASSERT_FALSE(line0.empty());
  ASSERT_FALSE(line1.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_GT(Differing(line0, line1), 100u) << "moving the cursor must change the picture";
  EXPECT_EQ(Differing(line1, after), 0u) << "the browser after the playback differs from before it";

  const std::vector<std::string> game1 = RunFingerprint(R(), At("scene GameRun"));
  const long game2Run = At("scene GameRun", static_cast<size_t>(At("scene GameRun") + 1));
  const std::vector<std::string> game2 = RunFingerprint(R(), game2Run);
  const long again = At("scene GameRun", static_cast<size_t>(At("scene ScoreBrowserScene") + 2));
  ASSERT_NE(game1, game2);
  EXPECT_EQ(RunFingerprint(R(), again), game1);
  ASSERT_EQ(journey->scores.size(), 5u);
  EXPECT_EQ(ScoreOf(RunFingerprint(R(), again)), journey->scores[1]);
}

// Left idle at the prompt (660 frames after its 15-frame fade-in), the title
// plays the best record's replay with the demo label, then shows itself again.
void TheIdleTitlePlaysTheBestRecordAsTheDemo() {
  const long browser = At("scene ScoreBrowserScene");
  const long title = At("scene TitleScene", static_cast<size_t>(browser));
  const long demo = At("scene DemoReplayScene", static_cast<size_t>(browser));
  ASSERT_GE(title, 0);
  ASSERT_EQ(demo, title + 1) << "nothing but the demo follows the idle title";
  EXPECT_EQ(FrameAt(demo) - FrameAt(title), 675u);
  ASSERT_EQ(R().events[static_cast<size_t>(demo + 1)].text, "scene GameRun");
  EXPECT_EQ(FrameAt(demo + 1), FrameAt(demo));
  // The demo replays game 2, the best record, to its death.
  const long game2Run = At("scene GameRun", static_cast<size_t>(At("scene GameRun") + 1));
  const std::vector<std::string> demoGame = RunFingerprint(R(), demo + 1);
  EXPECT_EQ(demoGame, RunFingerprint(R(), game2Run));
  ASSERT_EQ(journey->scores.size(), 5u);
  EXPECT_EQ(ScoreOf(demoGame), journey->scores[0]);
  // Then the title again, and no result screen: a playback records nothing.
  const long next = At("scene TitleScene", static_cast<size_t>(demo + 1));
  ASSERT_GE(next, 0);
  EXPECT_EQ(At("scene ScoreResultScene", static_cast<size_t>(demo)), -1);
  for (long i = demo + 2; i < next; ++i) EXPECT_NE(R().events[static_cast<size_t>(i)].text, "scene GameRun");
}

// The scenes that the title dispatch runs (a game run only when the pages
// started it, not a playback inside the browser or the demo).
bool TopLevel(const Played& r, size_t i) {
  const std::string& t = r.events[i].text;
  return t == "scene SplashScene" || t == "scene LanguageSelectScene" || t == "scene TitleScene" ||
         t == "scene PurposeAndHowToScene" || t == "scene ScoreBrowserScene" || t == "scene DemoReplayScene" ||
         (t == "scene GameRun" && i > 0 && r.events[i - 1].text == "scene PurposeAndHowToScene");
}

// After every scene that the title dispatch runs, the media layer holds what
// it held before: the counts at each start of such a scene equal those before
// the splash. Returns how many starts were compared.
int ExpectTopLevelStartsAsBeforeTheSplash(const Played& r) {
  if (r.events.empty() || r.events[0].text != "scene SplashScene") {
    ADD_FAILURE() << "no splash first";
    return 0;
  }
  const Stats base = r.events[0].stats;
  EXPECT_GT(base.images, 0);
  int compared = 0;
  for (size_t i = 0; i < r.events.size(); ++i) {
    if (!TopLevel(r, i)) continue;
    ++compared;
    const Event& e = r.events[i];
    EXPECT_TRUE(e.hasStats) << e.frame << " " << e.text;
    EXPECT_EQ(e.stats.Owned(), base.Owned())
        << e.frame << " " << e.text << ": " << e.stats << "; before the splash: " << base;
  }
  return compared;
}

void EveryTopLevelSceneGivesBackWhatItTook() {
  EXPECT_GT(R().events[0].stats.sounds, 0) << "the journey is played with sound: its handles count";
  EXPECT_EQ(ExpectTopLevelStartsAsBeforeTheSplash(R()), 13);
  // The browser's two playbacks start with equal counts: the first gave
  // everything back.
  const long browser = At("scene ScoreBrowserScene");
  const long first = browser + 1, second = At("scene GameRun", static_cast<size_t>(browser + 2));
  ASSERT_GE(second, 0);
  const Stats& a = R().events[static_cast<size_t>(first)].stats;
  const Stats& b = R().events[static_cast<size_t>(second)].stats;
  EXPECT_EQ(b.Owned(), a.Owned()) << b << " vs " << a;
}

// The same over the other journeys' key scripts: a game run left through the
// pause menu's return-to-title item, the pause menu over the title's menu.
TEST(SceneCounts, TheOtherJourneysGiveBackWhatTheirScenesTook) {
  if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)";
  const struct {
    const char* keys;
    unsigned frames;
    int topLevel;
  } cases[] = {{"journey.txt", 3000, 6}, {"english.txt", 400, 3}};
  Folder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const Played r = folder.Run(c.keys, c.frames, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ExpectTopLevelStartsAsBeforeTheSplash(r), c.topLevel);
  }
}

void GoldenPictures() {
  const bool bless = getenv("QM_BLESS") != nullptr;
  const std::map<std::string, std::string> golden = qmtest::ReadGoldenHashes(GoldenHashFile);
  std::map<std::string, std::string> actual;
  for (const Shot& s : Shots) {
    SCOPED_TRACE(s.name);
    actual[s.name] = Hash(Pixels(journey->shots + s.name + ".png"));
    if (!bless) {
      const auto g = golden.find(s.name);
      EXPECT_TRUE(g != golden.end() && g->second == actual[s.name])
          << "the picture is " << journey->shots << s.name << ".png";
    }
  }
  if (bless) {
    std::ofstream out(GoldenHashFile);
    out << "# Hashes of the journey's golden pictures (test_scenes, ScoreJourney); re-bless on purpose only:\n"
        << "#   QM_BLESS=1 build/release/tests/test_scenes --gtest_filter='ScoreJourney.*'\n";
    for (const auto& [name, hash] : actual) out << name << " " << hash << "\n";
  }
}

TEST(ScoreJourney, GamesDieTheBrowserPlaysBackTheDemoRunsAndEveryTopLevelSceneGivesBack) {
  if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)";
  Journey j;
  j.shots = fs::read_symlink("/proc/self/exe").parent_path().string() + "/journey_shots/";
  fs::create_directories(j.shots);
  std::string extra;
  for (const Shot& s : Shots) extra += " --shot " + std::to_string(s.frame) + ":" + j.shots + s.name + ".png";
  j.played = j.folder.Run("game_dies_browser_demo.txt", Journey::FrameLimit, extra);
  j.scores = j.folder.Scores();
  ASSERT_EQ(j.played.status, 0) << j.played.err;
  ASSERT_EQ(j.played.lastFrame, Journey::FrameLimit) << "the program ended before the frame limit";
  journey = &j;
  const struct {
    const char* name;
    void (*check)();
  } checks[] = {
      {"TwoGamesDieIntoTheResultScreenAndEnterTheTable", TwoGamesDieIntoTheResultScreenAndEnterTheTable},
      {"TheBrowserPlaysLineOneAndTheViewerStopsItAfterFrame30", TheBrowserPlaysLineOneAndTheViewerStopsItAfterFrame30},
      {"TheCursorStaysOnItsLineAcrossThePlayback", TheCursorStaysOnItsLineAcrossThePlayback},
      {"TheIdleTitlePlaysTheBestRecordAsTheDemo", TheIdleTitlePlaysTheBestRecordAsTheDemo},
      {"EveryTopLevelSceneGivesBackWhatItTook", EveryTopLevelSceneGivesBackWhatItTook},
      {"GoldenPictures", GoldenPictures},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.name);
    c.check();
  }
  journey = nullptr;
}

// A record whose replay is missing or damaged never ends the program: the
// idle demo passes it over for the next record, and Ok on its line in the
// score browser says under the table that it cannot be played (one line on
// standard error names the file), the browser going on.
TEST(ScoreJourney, AReplayThatCannotBePlayedIsPassedOverAndSaidSo) {
  if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)";
  Folder folder;
  const Played recorded = folder.Run("game_dies_browser_demo.txt", 1990, "--no-draw");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_EQ(folder.Scores(), (std::vector<unsigned>{3, 2, 0, 0, 0}));
  const std::vector<std::string> game1 = RunFingerprint(recorded, Find(recorded, "scene GameRun"));
  // The best record's replay is game 2's, the newer of the two files.
  std::vector<fs::path> replays;
  for (const auto& entry : fs::directory_iterator(folder.Game() + "/data/sd"))
    if (entry.path().filename().string()[0] == 'r') replays.push_back(entry.path());
  ASSERT_EQ(replays.size(), 2u);
  std::sort(replays.begin(), replays.end());
  const fs::path best = replays[1];
  const std::vector<uint8_t> bytes = qmtest::ReadFileBytes(best);
  struct Case {
    const char* name;
    const char* check;
    void (*spoil)(const fs::path& file);
  } cases[] = {
      {"missing", "open", [](const fs::path& file) { fs::remove(file); }},
      {"cut short", "size", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 8); }},
      {"a flipped byte", "sum",
       [](const fs::path& file) {
         std::vector<uint8_t> b = qmtest::ReadFileBytes(file);
         b[4] ^= 0x40;
         std::ofstream(file, std::ios::binary | std::ios::trunc)
             .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(best, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    c.spoil(best);
    const std::string said = folder.dir / "said.png";
    const std::string gone = folder.dir / "gone.png";
    const Played r = folder.Run("unplayable_replay.txt", 1800, "--shot 1640:" + said + " --shot 1680:" + gone);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lastFrame, 1800u) << "the program ended early";
    EXPECT_EQ(r.err, "quillmarsh: data/sd/" + best.filename().string() + ": check failed: " + c.check +
                         "; the replay cannot be played");
    // The demo plays the second record: game 1, to its death.
    const long demo = Find(r, "scene DemoReplayScene");
    ASSERT_GE(demo, 0);
    EXPECT_EQ(r.events[static_cast<size_t>(demo + 1)].text, "scene GameRun");
    EXPECT_EQ(RunFingerprint(r, demo + 1), game1);
    // The browser stays until X: no game run inside it.
    const long browser = Find(r, "scene ScoreBrowserScene");
    ASSERT_GE(browser, 0);
    ASSERT_LT(static_cast<size_t>(browser + 1), r.events.size());
    EXPECT_EQ(r.events[static_cast<size_t>(browser + 1)].text, "scene TitleScene");
    EXPECT_EQ(r.events[static_cast<size_t>(browser + 1)].frame, 1700u);
    // Under the table, the message while the cursor stays on the line, and
    // nothing there once it moved.
    const std::vector<uint32_t> shown = Pixels(said), cleared = Pixels(gone);
    ASSERT_FALSE(shown.empty());
    ASSERT_FALSE(cleared.empty());
    size_t differing = 0;
    for (size_t y = 440; y < 466; ++y)
      for (size_t x = 71; x < 569; ++x)
        differing += (shown[y * 640 + x] & 0xFFFFFF) != (cleared[y * 640 + x] & 0xFFFFFF);
    EXPECT_GT(differing, 500u) << "no message under the table";
  }
}

// Two hours of game time (225,000 frames of 32 ms on the virtual clock) at
// the title with the demo looping. Without drawing (and so without sound: a
// drawn run of this length takes minutes; ScoreJourney covers a drawn demo
// loop with its sounds): the counts at every title and every demo start stay
// those of the start, and the open descriptors with them.
TEST(Soak, TwoHoursOfTheDemoLoopHoldNothingMore) {
  if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)";
  constexpr unsigned TwoHours = 2 * 60 * 60 * 1000 / 32;
  Folder folder;
  const Played r = folder.Run("soak.txt", TwoHours, "--no-draw");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.lastFrame, TwoHours) << "the program ended before the frame limit";
  ASSERT_FALSE(r.events.empty());
  const Stats base = r.events[0].stats;
  int titles = 0, demos = 0;
  std::vector<std::string> demoGame;
  unsigned lastTitle = 0;
  for (size_t i = 0; i < r.events.size(); ++i) {
    const Event& e = r.events[i];
    if (e.text != "scene TitleScene" && e.text != "scene DemoReplayScene") continue;
    EXPECT_EQ(e.stats.Owned(), base.Owned()) << e.frame << " " << e.text << ": " << e.stats << "; at start: " << base;
    if (e.text == "scene TitleScene") {
      ++titles;
      lastTitle = e.frame;
      continue;
    }
    ++demos;
    // Every demo is the same game: the one record's replay.
    ASSERT_LT(i + 1, r.events.size());
    EXPECT_EQ(r.events[i + 1].text, "scene GameRun");
    const std::vector<std::string> game = RunFingerprint(r, static_cast<long>(i + 1));
    const bool cutShort = game.empty() || game.back().find(" death") == std::string::npos;
    if (cutShort && e.frame > TwoHours - 1500) continue;  // the frame limit came first
    if (demoGame.empty()) demoGame = game;
    EXPECT_EQ(game, demoGame) << "demo at frame " << e.frame;
  }
  EXPECT_FALSE(demoGame.empty());
  // One demo loop (title, idle, demo) takes about 1,260 frames.
  EXPECT_GT(demos, 150);
  EXPECT_GE(titles, demos);
  EXPECT_GT(lastTitle, TwoHours - 1500);
  EXPECT_EQ(r.events.back().text, "end");
}

}  // namespace
