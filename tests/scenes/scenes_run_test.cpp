// The front-end scenes end to end: the built qmtool plays the real program on
// the built data set with the key scripts under tests/scenes/keys/, and the
// tests read its trace, its exit status and its pictures.
//
// Golden pictures are kept as hashes of the frame's pixels in
// tests/scenes/golden.txt. When a change to the data set or to a scene moves
// them on purpose, re-bless with
//   QM_BLESS=1 build/release/tests/test_scenes --gtest_filter='Golden*'
// and look at the pictures it leaves in build/release/tests/scene_shots/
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
#include <vector>

#include "media/image/image_internal.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string DataSetPath = std::string(QM_RUN_DIR) + "/data.zq";
const std::string KeyScriptDir = std::string(QM_SOURCE_DIR) + "/tests/scenes/keys/";
const std::string GoldenHashFile = std::string(QM_SOURCE_DIR) + "/tests/scenes/golden.txt";

#define REQUIRE_DATA_SET()                                                                                             \
  if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)"

struct TraceLine {
  unsigned frame;
  std::string text;  // "scene TitleScene", "stage data/res/game/ss.txt", "end", ...
};

struct GameRun {
  int status = -1;
  std::vector<TraceLine> trace;
  std::string err;
};

// A game folder of its own (the data set linked in, an empty data/sd/) and a
// lock folder of its own, so that runs elsewhere on the machine never make
// this one "already running".
class GameFolder {
 public:
  GameFolder() {
    fs::create_directories(dir.path() + "/game/data/sd");
    fs::create_directories(dir.path() + "/lock");
    fs::create_symlink(DataSetPath, dir.path() + "/game/data.zq");
  }
  // `keys`: a script under tests/scenes/keys/, or an absolute path.
  GameRun Run(const std::string& keys, unsigned frames, const std::string& extra = "") const {
    const std::string err = dir / "stderr.txt";
    const std::string command = "XDG_RUNTIME_DIR=" + dir.path() + "/lock " + QMTOOL_PATH + " run " + dir.path() +
                                "/game --keys " + (keys[0] == '/' ? keys : KeyScriptDir + keys) + " --frames " +
                                std::to_string(frames) + " --trace " + extra + " 2>" + err;
    GameRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char line[512];
    while (fgets(line, sizeof line, p)) {
      std::istringstream words(line);
      TraceLine t{};
      words >> t.frame;
      std::getline(words >> std::ws, t.text);
      r.trace.push_back(t);
    }
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    std::getline(in, r.err);
    return r;
  }
  std::string operator/(const std::string& name) const { return dir / name; }

 private:
  qmtest::ScratchDir dir;
};

// The scene and stage lines of a trace, in order.
std::vector<std::string> Steps(const GameRun& r) {
  std::vector<std::string> steps;
  for (const TraceLine& t : r.trace)
    if (t.text.rfind("scene ", 0) == 0 || t.text.rfind("stage ", 0) == 0 || t.text == "end") steps.push_back(t.text);
  return steps;
}

struct JourneyCase {
  const char* keys;
  std::vector<std::string> steps;  // every scene and stage line, then "end"
};

// Each script ends the program by one of the player's own ways out, well
// before the frame limit, with status 0.
TEST(SceneJourneys, EndByThePlayersOwnWayOutWithStatusZero) {
  REQUIRE_DATA_SET();
  const unsigned FrameLimit = 3000;
  const JourneyCase cases[] = {
      {"journey.txt",
       {"scene SplashScene", "scene LanguageSelectScene", "scene TitleScene", "scene PurposeAndHowToScene",
        "scene GameRun", "scene NovelScene", "stage data/res/game/ss.txt", "scene PauseMenu", "scene TitleScene",
        "end"}},
      {"pause_quit.txt",
       {"scene SplashScene", "scene LanguageSelectScene", "scene TitleScene", "scene PurposeAndHowToScene",
        "scene GameRun", "scene NovelScene", "stage data/res/game/ss.txt", "scene PauseMenu", "end"}},
      {"splash_escape.txt", {"scene SplashScene", "end"}},
  };
  GameFolder folder;
  for (const JourneyCase& c : cases) {
    SCOPED_TRACE(c.keys);
    const GameRun r = folder.Run(c.keys, FrameLimit);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Steps(r), c.steps);
    ASSERT_FALSE(r.trace.empty());
    EXPECT_LT(r.trace.back().frame, FrameLimit) << "the program did not end by itself";
  }
}

// One request to close the window ends the program on the frame it is made,
// with status 0, in whatever scene it finds the game: the splash and its
// jingle, a menu, a room of the title, a scene that is loading or being left,
// a transition, the pause menu, a stage, a stage cleared and the next one
// loading, the death countdown, the ending's staff roll (its fades, its
// scroll, its wait for the music), a replay played from the browser or as
// the demo. The key script (under tests/) is the named one up to that frame,
// then the request.
TEST(SceneJourneys, OneCloseRequestEndsTheProgramOnItsFrameInEveryScene) {
  REQUIRE_DATA_SET();
  struct CloseCase {
    const char* keys;
    unsigned frame;
    const char* last;  // the last scene or stage line before the end
    const char* where;
  };
  const char* const journey = "scenes/keys/journey.txt";
  const char* const dies = "scenes/keys/game_dies_browser_demo.txt";
  // A whole game to the ending (tests/stages): the hub left for the red
  // route at 1641 (its mode select), that stage loaded at 1680, stages
  // cleared and the next loaded on one frame at 4140 and 4620, the last one
  // cleared at 16279, then the staff roll: fade-in to 16345, the picture
  // held to 16435, the roll to 18235, fade-out to 18301, then black until
  // the music ends; the result screen at 18419.
  const char* const ending = "stages/keys/ending_key.txt";
  const CloseCase cases[] = {
      {journey, 1, "scene SplashScene", "the splash's first frame"},
      {journey, 40, "scene SplashScene", "the splash's jingle"},
      {journey, 115, "scene LanguageSelectScene", "the language screen's first frame"},
      {journey, 121, "scene LanguageSelectScene", "the frame the language is chosen"},
      {journey, 150, "scene TitleScene", "the title"},
      {journey, 206, "scene PurposeAndHowToScene", "the pages' first frame"},
      {journey, 271, "scene NovelScene", "the run's first frame"},
      {journey, 461, "scene NovelScene", "the frame the first stage would load (none is)"},
      {journey, 470, "stage data/res/game/ss.txt", "the first stage's opening transition"},
      {journey, 480, "stage data/res/game/ss.txt", "the stage"},
      {journey, 502, "scene PauseMenu", "the pause menu"},
      {journey, 516, "scene TitleScene", "the title after return to title"},
      {dies, 900, "stage data/res/game/ss.txt", "the death countdown"},
      {dies, 990, "scene ScoreResultScene", "the result screen"},
      {dies, 2050, "scene ScoreBrowserScene", "the score browser"},
      {dies, 2150, "scene NovelScene", "a replay from the browser"},
      {dies, 2197, "scene NovelScene", "the frame the viewer stops a replay"},
      {dies, 3700, "scene NovelScene", "the demo"},
      {"scenes/keys/settings_room.txt", 191, "scene TitleScene", "the title leaving for the settings screen"},
      {"scenes/keys/settings_room.txt", 240, "scene SettingsScene", "the settings screen"},
      {"scenes/keys/music_room.txt", 191, "scene TitleScene", "the title leaving for the music room"},
      {"scenes/keys/music_room.txt", 261, "scene MusicRoomScene", "the frame the music room loads the next piece"},
      {"scenes/keys/music_room.txt", 300, "scene MusicRoomScene", "the music room playing"},
      {ending, 1641, "scene ModeSelectScene", "the frame the hub is cleared (the mode select)"},
      {ending, 1660, "scene ModeSelectScene", "the mode select"},
      {ending, 1680, "stage data/res/game/sr.txt", "the frame the route's stage loads"},
      {ending, 4140, "stage data/res/game/sx.txt", "the frame a stage is cleared and the next one loads"},
      {ending, 16279, "scene StaffRollScene", "the frame the last stage is cleared (the staff roll)"},
      {ending, 16300, "scene StaffRollScene", "the staff roll's fade-in"},
      {ending, 17000, "scene StaffRollScene", "the staff roll scrolling"},
      {ending, 18270, "scene StaffRollScene", "the staff roll's fade-out"},
      {ending, 18350, "scene StaffRollScene", "the staff roll waiting for its music to end"},
      {ending, 18419, "scene ScoreResultScene", "the result screen after the ending"},
  };
  GameFolder folder;
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " (" + c.keys + " to frame " + std::to_string(c.frame) + ")");
    std::ifstream in(std::string(QM_SOURCE_DIR) + "/tests/" + c.keys);
    ASSERT_TRUE(in.good());
    std::ofstream out(folder / "close.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line.substr(0, line.find('#')));
      unsigned frame = 0;
      if (words >> frame && frame < c.frame) out << line << "\n";
    }
    out << c.frame << " Close\n";
    out.close();
    fs::remove_all(folder / "game/data/sd");
    fs::create_directories(folder / "game/data/sd");
    const GameRun r = folder.Run(folder / "close.txt", c.frame + 200, "--no-draw");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.trace.empty());
    EXPECT_EQ(r.trace.back().text, "end");
    EXPECT_EQ(r.trace.back().frame, c.frame);
    const std::vector<std::string> steps = Steps(r);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[steps.size() - 2], c.last);
  }
}

// The splash always lasts 115 frames, whatever is pressed but Escape.
TEST(SceneJourneys, SplashLasts115Frames) {
  REQUIRE_DATA_SET();
  GameFolder folder;
  const GameRun r = folder.Run("english.txt", 116);
  ASSERT_GE(r.trace.size(), 2u);
  EXPECT_EQ(r.trace[1].text, "scene LanguageSelectScene");
  EXPECT_EQ(r.trace[1].frame, 115u);
}

// FNV-1a over the RGB of every pixel of a PNG written by --shot.
std::string PixelHash(const std::string& png) {
  const std::vector<uint8_t> bytes = qmtest::ReadFileBytes(png);
  media::DecodedImage image;
  if (bytes.empty() || !media::DecodeImage(bytes.data(), bytes.size(), &image)) return "unreadable";
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : image.pixels) {
    for (int shift : {16, 8, 0}) {
      h ^= (p >> shift) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  char text[40];
  snprintf(text, sizeof text, "%dx%d-%016llx", image.width, image.height, static_cast<unsigned long long>(h));
  return text;
}

struct Shot {
  const char* name;
  const char* keys;
  unsigned frame;
};

// The title with its prompt shown, the open menu and the pause menu, in both
// languages.
TEST(Golden, TitleMenuAndPauseMenuInBothLanguages) {
  REQUIRE_DATA_SET();
  const Shot shots[] = {
      {"title_ja", "journey.txt", 140}, {"menu_ja", "journey.txt", 170}, {"pause_ja", "journey.txt", 510},
      {"title_en", "english.txt", 140}, {"menu_en", "english.txt", 170}, {"pause_en", "english.txt", 185},
  };
  const bool bless = getenv("QM_BLESS") != nullptr;
  // Next to the test program, wherever it is started from.
  const std::string keep = fs::read_symlink("/proc/self/exe").parent_path().string() + "/scene_shots/";
  fs::create_directories(keep);
  GameFolder folder;
  std::map<std::string, std::string> golden = qmtest::ReadGoldenHashes(GoldenHashFile), actual;
  for (const char* keys : {"journey.txt", "english.txt"}) {
    std::string extra;
    unsigned last = 0;
    for (const Shot& s : shots) {
      if (std::string(s.keys) != keys) continue;
      extra += " --shot " + std::to_string(s.frame) + ":" + keep + s.name + ".png";
      last = std::max(last, s.frame);
    }
    const GameRun r = folder.Run(keys, last + 1, extra);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    actual[s.name] = PixelHash(keep + s.name + ".png");
    if (!bless) {
      EXPECT_EQ(actual[s.name], golden[s.name]) << "the picture is " << keep << s.name << ".png";
    }
  }
  if (bless) {
    std::ofstream out(GoldenHashFile);
    out << "# Hashes of the golden pictures (test_scenes); re-bless on purpose only:\n"
        << "#   QM_BLESS=1 build/release/tests/test_scenes --gtest_filter='Golden*'\n";
    for (const auto& [name, hash] : actual) out << name << " " << hash << "\n";
  }
}

}  // namespace
