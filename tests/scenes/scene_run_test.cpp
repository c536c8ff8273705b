// The scenes on the built data set: each one in this process (pictures
// compared with blessed hashes, everything it loaded freed when it ends), and
// a route through the real program, the built qmtool run with --trace.
//
// Golden pictures are hashes of the presented pixels (the frame-rate overlay
// left out), kept in tests/scenes/golden_pictures.txt. A change of the data
// set or of the drawing that moves them is blessed on purpose with
//   QM_BLESS_GOLDEN=1 build/release/tests/test_scenes --gtest_filter='ScenePictures.*'
// (which also writes each picture to /tmp/NAME.png to look at) and the new
// file committed with the change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "media/image/image_internal.h"
#include "media/layer.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/shell.h"
#include "app/app.h"
#include "board/stage_record.h"
#include "stage/run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string RunDir = QM_RUN_DIR;
const std::string GoldenFile = std::string(QM_SOURCE_DIR) + "/tests/scenes/golden_pictures.txt";

bool DataSetBuilt() { return fs::exists(RunDir + "/data.zq"); }

#define REQUIRE_DATA_SET()                                                                                             \
  if (!DataSetBuilt()) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)"

struct ExitCalled {};

// One scene run in this process: the keys to press at frames counted from the
// scene's start, the frame to capture, the frame to make it leave.
struct SceneScript {
  std::map<uint32_t, int> presses;  // frame -> HID usage, held one frame
  uint32_t captureFrame = 0;
  uint32_t leaveFrame = 0xFFFFFFFF;
  uint32_t start = 0;
  std::vector<uint32_t> picture;
  int heldKey = -1;
  // Keys held down over frames [from, to), besides the one-frame presses.
  struct Hold {
    uint32_t from, to;
    int key;
  };
  std::vector<Hold> holds;
};
SceneScript* activeScript = nullptr;

void ScriptHook() {
  SceneScript& s = *activeScript;
  const uint32_t frame = shellState.frameCounter - s.start;
  if (frame == s.captureFrame) s.picture = headless::Frame();
  if (frame >= s.leaveFrame) shellState.returnToTitleRequested = true;
  if (s.heldKey >= 0) headless::SetKey(s.heldKey, false);
  s.heldKey = -1;
  auto press = s.presses.find(frame);
  if (press != s.presses.end()) {
    s.heldKey = press->second;
    headless::SetKey(s.heldKey, true);
  }
  for (const SceneScript::Hold& h : s.holds) {
    if (frame == h.from) headless::SetKey(h.key, true);
    if (frame == h.to) headless::SetKey(h.key, false);
  }
}

uint32_t TrackedBlocks() {
  const std::string report = media::MemoryReportText();
  const size_t at = report.rfind("Alloc num:");
  return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(report.substr(at + 10)));
}

// FNV-1a over the picture, the frame-rate overlay's corner left out.
std::string PictureHash(const std::vector<uint32_t>& pixels) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const size_t x = i % 640, y = i / 640;
    if (x >= 510 && y < 40) continue;
    for (int b = 0; b < 3; ++b) {
      h ^= (pixels[i] >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  char text[24];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::map<std::string, std::string> ReadGolden() {
  std::map<std::string, std::string> golden;
  std::ifstream in(GoldenFile);
  std::string name, hash;
  while (in >> name >> hash) golden[name] = hash;
  return golden;
}

void WriteGolden(const std::map<std::string, std::string>& golden) {
  std::ofstream out(GoldenFile);
  for (const auto& [name, hash] : golden) out << name << ' ' << hash << '\n';
}

// A game folder of its own holding the built data set, with the shell started.
class SceneRun : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_DATA_SET();
    fs::create_symlink(RunDir + "/data.zq", dir / "data.zq");
    fs::create_directories(dir / "data/sd");
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    headless::Reset(0);
    headless::SetFrameCapture(true);
    ResetFrameState();
    shellState = ShellState();
    SetExitHook([](int) { throw ExitCalled(); });
    Startup(1.0f);
    started = true;
  }
  void TearDown() override {
    SetFrameHook(nullptr);
    activeScript = nullptr;
    if (!started) return;
    try {
      Shutdown();
    } catch (const ExitCalled&) {
    }
    SetExitHook(nullptr);
  }

  // Runs `scene` under `script`; true when it freed every image and tracked
  // block it took.
  void Run(SceneScript* script, const std::function<void()>& scene) {
    activeScript = script;
    shellState.returnToTitleRequested = false;
    script->start = shellState.frameCounter;  // the hook of the scene's first frame sees frame 0
    SetFrameHook(ScriptHook);
    const int images = media::ImageCount();
    const uint32_t blocks = TrackedBlocks();
    scene();
    SetFrameHook(nullptr);
    shellState.returnToTitleRequested = false;
    if (script->heldKey >= 0) headless::SetKey(script->heldKey, false);
    EXPECT_EQ(media::ImageCount(), images);
    EXPECT_EQ(TrackedBlocks(), blocks);
  }

  qmtest::ScratchDir dir{true};
  bool started = false;
};

constexpr int UsageZ = 29, UsageX = 27, UsageUp = 82, UsageDown = 81;

TEST_F(SceneRun, EveryScenePlaysAndFreesWhatItLoaded) {
  struct Case {
    const char* name;
    std::function<void()> scene;
    std::map<uint32_t, int> presses;
    uint32_t leave;
  } cases[] = {
      // Played to its end: sixteen commands, every change and line cut short.
      {"novel nv0",
       [] { NovelScene("data/res/game/nv0.txt"); },
       {{3, UsageZ},
        {14, UsageZ},
        {26, UsageX},
        {38, UsageZ},
        {50, UsageZ},
        {62, UsageZ},
        {74, UsageZ},
        {86, UsageZ},
        {98, UsageZ},
        {110, UsageZ},
        {122, UsageZ},
        {134, UsageX},
        {146, UsageZ},
        {158, UsageZ},
        {170, UsageZ},
        {182, UsageZ}},
       400},
      {"novel left early", [] { NovelScene("data/res/game/nv1.txt"); }, {}, 20},
      {"staff roll left early", [] { StaffRollScene("data/res/game/ending_key.jpg"); }, {}, 200},
      {"music room to its end", [] { MusicRoomScene(); }, {{20, UsageDown}, {22, UsageUp}, {60, UsageX}}, 400},
      {"mode select left in the menu", [] { ModeSelectScene(RouteBlue); }, {}, 10},
      {"mode select to its end", [] { ModeSelectScene(RouteGreen); }, {{5, UsageDown}, {8, UsageZ}}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneScript script;
    script.presses = c.presses;
    script.leaveFrame = c.leave;
    Run(&script, c.scene);
    // A scene played to its end returned before it was told to leave.
    if (c.leave == 400) {
      EXPECT_LT(shellState.frameCounter - script.start, 300u);
    }
  }
}

// One close request ends the program with status 0 at the next frame step,
// wherever it finds the scenes no whole-game key script reaches: the ending
// novel scene (its first line and a later one) and the other ending's staff
// roll.
TEST_F(SceneRun, OneCloseRequestEndsTheScenesNoGameScriptReaches) {
  struct ExitStatus {
    int status;
  };
  struct Case {
    const char* name;
    std::function<void()> scene;
    uint32_t frame;  // counted from the scene's first frame
  } cases[] = {
      {"the ending novel scene's first line", [] { NovelScene("data/res/game/nv1.txt"); }, 3},
      {"a later line of the ending novel scene", [] { NovelScene("data/res/game/nv1.txt"); }, 60},
      {"the other ending's staff roll", [] { StaffRollScene("data/res/game/ending_qoo.jpg"); }, 120},
  };
  static uint32_t start, closeFrame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start = shellState.frameCounter;
    closeFrame = c.frame;
    SetFrameHook([] {
      const uint32_t frame = shellState.frameCounter - start;
      if (frame == closeFrame) headless::RequestClose();
      if (frame > closeFrame + 5) shellState.returnToTitleRequested = true;  // ignored: leave, and fail
    });
    SetExitHook([](int status) { throw ExitStatus{status}; });
    int status = -1;
    uint32_t ended = 0;
    try {
      c.scene();
    } catch (const ExitStatus& e) {
      status = e.status;
      ended = shellState.frameCounter - start;
    }
    SetFrameHook(nullptr);
    shellState.returnToTitleRequested = false;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ended, c.frame + 1) << "the frame step after the request ends the program";
    // Started again, for the next case and for TearDown.
    headless::Reset(0);
    ResetFrameState();
    shellState = ShellState();
    SetExitHook([](int) { throw ExitCalled(); });
    Startup(1.0f);
  }
}

// The title's menu closes after 330 frames without a press; every press
// starts that count again, so a player moving the cursor slowly keeps it
// open however long they read. Left untouched it closes, and the prompt's
// Ok opens it afresh on item 0.
TEST_F(SceneRun, TitleMenuWaitsWhileItIsUsed) {
  // Ok at frame 20 opens the menu; its first frame is about frame 31.
  struct Case {
    const char* name;
    std::map<uint32_t, int> presses;
    int result;
  };
  std::vector<Case> cases;
  {
    // Down every 300 frames, eleven times (3300 frames, ten time-outs' worth),
    // then Ok: item 11 mod 5.
    Case c{"moved every 300 frames", {{20, UsageZ}}, TitleScores};
    for (uint32_t k = 1; k <= 11; ++k) c.presses[20 + 300 * k] = UsageDown;
    c.presses[20 + 300 * 12] = UsageZ;
    cases.push_back(c);
  }
  // Untouched for 400 frames: closed, so Down falls on the prompt, the next
  // Ok opens the menu on item 0 and the last chooses it.
  cases.push_back({"untouched", {{20, UsageZ}, {420, UsageDown}, {430, UsageZ}, {460, UsageZ}}, TitleStart});
  // Down at frame 320, just before the untouched menu would close: the menu
  // stays, and Ok 300 frames later takes item 1.
  cases.push_back({"a press late in the count", {{20, UsageZ}, {340, UsageDown}, {640, UsageZ}}, TitleScores});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shellState.language = 2;
    SceneScript script;
    script.presses = c.presses;
    script.leaveFrame = 5000;
    int result = -1;
    Run(&script, [&] { result = TitleScene(); });
    EXPECT_EQ(result, c.result);
    StopMusic();
  }
}

TEST_F(SceneRun, ModeSelectRulesAndRefusal) {
  // With no items only mode 1 is free: Ok on mode 0 is refused, the menu stays.
  SceneScript script;
  script.presses = {{4, UsageZ}, {8, UsageDown}, {12, UsageZ}};
  script.leaveFrame = 200;
  std::vector<std::pair<uint32_t, std::string>> modes;
  static std::vector<std::pair<uint32_t, std::string>>* sink;
  sink = &modes;
  SetGameEventListener([](GameEvent e, const char* detail) {
    if (e == GameEvent::Mode) sink->push_back({shellState.frameCounter - activeScript->start, detail});
  });
  Run(&script, [] { ModeSelectScene(RouteRed); });
  SetGameEventListener(nullptr);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].second, "1");
  EXPECT_EQ(modes[0].first, 13u);  // the press of frame 12 read in frame 13; the one of frame 4 refused
  EXPECT_EQ(stageRun.playMode, 1);
  EXPECT_TRUE(runState.modeUsed[0] && runState.modeUsed[1] && runState.modeUsed[2] && runState.modeUsed[3]);
}

// Leaving a run loads nothing more, and no band of the stage's opening
// transition is left to be drawn over the next scene.
TEST_F(SceneRun, ARunLeftLoadsNoStageAndLeavesNoBands) {
  static std::vector<uint32_t>* stages;
  std::vector<uint32_t> loaded;
  stages = &loaded;
  SetGameEventListener([](GameEvent e, const char*) {
    if (e != GameEvent::Stage) return;
    const uint32_t frame = shellState.frameCounter - activeScript->start;
    stages->push_back(frame);
    if (activeScript->leaveFrame == 0xFFFFFFFE) activeScript->leaveFrame = frame + 3;
  });
  struct Case {
    const char* name;
    uint32_t leave;  // 0xFFFFFFFE: three frames into the first stage
    size_t stagesLoaded;
  } cases[] = {{"during the opening scene", 20, 0}, {"in the first stage's opening", 0xFFFFFFFE, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loaded.clear();
    SceneScript script;
    for (uint32_t i = 0; i < 16; ++i) script.presses[3 + 12 * i] = UsageZ;
    script.leaveFrame = c.leave;
    Run(&script, [] { GameRun(); });
    EXPECT_EQ(loaded.size(), c.stagesLoaded);
    EXPECT_EQ(transitionState.kind, TransitionKind::None);
  }
  SetGameEventListener(nullptr);
}

class ScenePictures : public SceneRun {};

TEST_F(ScenePictures, NovelPageAndModeSelectInBothLanguages) {
  struct Case {
    std::string name;
    int language;
    std::function<void()> scene;
    std::map<uint32_t, int> presses;
    uint32_t capture;
  } cases[] = {
      // The first line of nv0 over its background, the fade having run out.
      {"novel_page_lang1", 1, [] { NovelScene("data/res/game/nv0.txt"); }, {}, 45},
      {"novel_page_lang2", 2, [] { NovelScene("data/res/game/nv0.txt"); }, {}, 45},
      {"mode_select_lang1", 1, [] { ModeSelectScene(RouteRed); }, {{3, UsageDown}}, 8},
      {"mode_select_lang2", 2, [] { ModeSelectScene(RouteRed); }, {{3, UsageDown}}, 8},
  };
  const bool bless = getenv("QM_BLESS_GOLDEN") != nullptr;
  std::map<std::string, std::string> golden = ReadGolden();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shellState.language = c.language;
    SceneScript script;
    script.presses = c.presses;
    script.captureFrame = c.capture;
    script.leaveFrame = c.capture + 1;
    Run(&script, c.scene);
    ASSERT_EQ(script.picture.size(), 640u * 480u);
    const std::string hash = PictureHash(script.picture);
    if (bless) {
      golden[c.name] = hash;
      headless::WriteFramePng(std::string("/tmp/") + c.name + ".png");
    } else {
      EXPECT_EQ(hash, golden[c.name]) << "re-bless on purpose: QM_BLESS_GOLDEN=1 test_scenes";
    }
  }
  if (bless) WriteGolden(golden);
}

// Holding Ok for 31 frames (about a second) from a press in the scene skips
// the rest of a novel scene; taps and shorter holds only advance a line each,
// and Ok held into the scene does not count until it is let go.
TEST_F(SceneRun, NovelSceneSkipsOnAHeldOkOnly) {
  using Hold = SceneScript::Hold;
  struct Case {
    const char* name;
    std::map<uint32_t, int> presses;
    std::vector<Hold> holds;
    bool heldIn;  // Ok already held on the frame before the scene's first
    long endsAt;  // the scene's frame count when it returned; -1: still playing at frame 400
  } cases[] = {
      // Pressed on frame 3 (counter 1), held from frame 4: the 31st held
      // frame is frame 34, the scene's 35th.
      {"held from a press", {}, {{3, 100, UsageZ}}, false, 35},
      // On a text line too (the fade cut short at frame 4, the first line
      // shown from frame 5 and held at least 9 frames): the press on frame 40
      // advances the line, the hold then skips the rest.
      {"held on a line", {{4, UsageZ}}, {{40, 200, UsageZ}}, false, 72},
      {"taps", {{4, UsageZ}, {20, UsageZ}, {40, UsageZ}, {60, UsageZ}}, {}, false, -1},
      {"two holds of 25 frames", {}, {{3, 28, UsageZ}, {60, 85, UsageZ}}, false, -1},
      {"held into the scene", {}, {{0, 100, UsageZ}}, true, -1},
      // (The frame held into the scene is the script's frame 0, so the
      // scene's frames count one behind the script's.)
      {"held into the scene, then pressed again", {}, {{0, 100, UsageZ}, {120, 200, UsageZ}}, true, 151},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shellState.language = 2;
    SceneScript script;
    script.presses = c.presses;
    script.holds = c.holds;
    script.leaveFrame = 400;
    long ended = -1;
    const bool heldIn = c.heldIn;
    Run(&script, [&] {
      if (heldIn) {
        headless::SetKey(UsageZ, true);
        FrameStep();
      }
      const uint32_t start = shellState.frameCounter;
      NovelScene("data/res/game/nv0.txt");
      if (!shellState.returnToTitleRequested) ended = static_cast<long>(shellState.frameCounter - start);
    });
    headless::SetKey(UsageZ, false);
    EXPECT_EQ(ended, c.endsAt);
  }
}

// The plate and its fill show from the sixth held frame on, in the game's
// language, over the line's text box; half way through the hold the track
// is half filled.
TEST_F(ScenePictures, NovelSkipFillInBothLanguages) {
  const bool bless = getenv("QM_BLESS_GOLDEN") != nullptr;
  std::map<std::string, std::string> golden = ReadGolden();
  for (int language : {1, 2}) {
    const std::string name = "novel_skip_fill_lang" + std::to_string(language);
    SCOPED_TRACE(name);
    shellState.language = language;
    SceneScript script;
    // The fade cut short at frame 4; the first line held from a press at
    // frame 40: frame 56 is the 15th held frame.
    script.presses = {{4, UsageZ}};
    script.holds = {{40, 60, UsageZ}};
    script.captureFrame = 57;
    script.leaveFrame = 58;
    Run(&script, [] { NovelScene("data/res/game/nv0.txt"); });
    headless::SetKey(UsageZ, false);
    ASSERT_EQ(script.picture.size(), 640u * 480u);
    const std::string hash = PictureHash(script.picture);
    if (bless) {
      golden[name] = hash;
      headless::WriteFramePng("/tmp/" + name + ".png");
    } else {
      EXPECT_EQ(hash, golden[name]) << "re-bless on purpose: QM_BLESS_GOLDEN=1 test_scenes";
    }
  }
  if (bless) WriteGolden(golden);
}

// ---- the real program ----

using ToolRun = qmtest::CommandOutput;

ToolRun RunTool(const std::string& args, const std::string& dir) {
  return qmtest::RunCommand(std::string(QMTOOL_PATH) + " " + args + " 2>" + dir + "/stderr.txt");
}

// The frame of the first trace line with `event`, or -1.
long FrameOf(const std::string& trace, const std::string& event) {
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    if (space != std::string::npos && line.substr(space + 1) == event) return std::stol(line.substr(0, space));
  }
  return -1;
}

// The shipped data unpacked into `dir`/game, with `hub` as the first stage.
void GameWithFirstStage(const qmtest::ScratchDir& dir, const std::string& hub) {
  ASSERT_EQ(RunTool("zq extract " + RunDir + "/data.zq " + dir.path() + "/game/data", dir.path()).status, 0);
  fs::create_directories(dir / "game/data/sd");
  dir.Write("game/data/res/game/ss.txt", hub);
}

// The front end as tests/scenes/keys/journey.txt plays it (splash, the first
// language, the title's start item, the two pages) and the opening novel
// scene's sixteen commands: the first stage from frame 461.
std::string KeysToTheFirstStage() {
  std::string keys = "121 Z\n122 none\n151 Z\n152 none\n181 Z\n182 none\n231 Z\n232 none\n261 Z\n262 none\n";
  for (int i = 0; i < 16; ++i) keys += std::to_string(281 + 12 * i) + " Z\n" + std::to_string(282 + 12 * i) + " none\n";
  return keys;
}

TEST(SceneRoute, HubExitModeRefusedModeChosenAnnouncedRouteLoaded) {
  REQUIRE_DATA_SET();
  qmtest::ScratchDir dir;
  // A first stage whose only way leads straight into the red route's exit.
  std::string hub = "0 14 7\n";
  for (int row = 0; row < 7; ++row) hub += row == 4 ? "osoooooooooowo\n" : "oooooooooooooo\n";
  GameWithFirstStage(dir, hub);
  // Then in the mode select: Ok on mode 0 (refused with no items), Down, Ok on mode 1.
  const std::string keys = KeysToTheFirstStage() + "709 Z\n710 none\n719 Down\n720 none\n729 Z\n730 none\n";
  dir.Write("keys.txt", keys);
  const ToolRun run = RunTool(
      "run " + dir.path() + "/game --keys " + dir.path() + "/keys.txt --frames 928 --trace --no-draw", dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string& t = run.out;
  EXPECT_EQ(FrameOf(t, "stage data/res/game/ss.txt"), 461) << "retune the keys to the front end\n" << t;
  const long exit = FrameOf(t, "exit r"), select = FrameOf(t, "scene ModeSelectScene");
  const long mode = FrameOf(t, "mode 1"), stage = FrameOf(t, "stage data/res/game/sr.txt");
  ASSERT_GE(exit, 0) << t;
  EXPECT_EQ(select, exit) << t;
  EXPECT_LT(select, 708) << "the menu must be open when the refused Ok comes\n" << t;
  EXPECT_EQ(mode, 729) << "the first Ok (mode 0) is refused, the second chooses mode 1\n" << t;
  EXPECT_EQ(t.find(" mode 0"), std::string::npos) << t;
  // Announcement: 15 frames in, 66 held, 15 out, then the route's first stage.
  EXPECT_EQ(stage, mode + 96) << t;
  EXPECT_EQ(t.find("death"), std::string::npos) << t;
}

// A runner lost on the frame it takes an exit stays lost: the run goes on into
// the stage the exit names, the countdown runs over the load and the result
// screen follows the loss as after any death (66 frames of the board, then
// the closing bands), with nothing scored after it.
TEST(SceneRoute, ARunnerLostOnAnExitEndsTheRun) {
  REQUIRE_DATA_SET();
  qmtest::ScratchDir dir;
  // A corridor in row 3 to an exit in column 22, which the runner reaches on
  // its 21st step, when the view has moved on ten columns: twelve behind.
  std::string hub = "0 23 7\n";
  for (int row = 0; row < 7; ++row) hub += row == 3 ? ".soooooooooooooooooooow\n" : std::string(23, '.') + "\n";
  GameWithFirstStage(dir, hub);
  dir.Write("keys.txt", KeysToTheFirstStage());
  const ToolRun run = RunTool(
      "run " + dir.path() + "/game --keys " + dir.path() + "/keys.txt --frames 1100 --trace --no-draw", dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string& t = run.out;
  const long stage = FrameOf(t, "stage data/res/game/ss.txt"), death = FrameOf(t, "death");
  ASSERT_EQ(stage, 461) << "retune the keys to the front end\n" << t;
  EXPECT_EQ(death, stage + 21 * 20) << t;
  EXPECT_EQ(FrameOf(t, "exit l"), death) << t;
  // With no items the 'l' exit leads to the extra stage, whose items lie near
  // its start; the countdown goes on there and nothing is taken.
  EXPECT_EQ(FrameOf(t, "stage data/res/game/se.txt"), death) << t;
  EXPECT_EQ(FrameOf(t, "scene ScoreResultScene"), death + 99) << t;
  EXPECT_EQ(t.find(" item "), std::string::npos) << t;
  EXPECT_EQ(t.find(" death", t.find(" death") + 1), std::string::npos) << "one loss only\n" << t;
}

// The opening scene skipped by holding Z through the real program: the
// first stage loads on the 31st frame Z is held, and the recorded game
// replays to the same score (its replay holds the same input records).
TEST(SceneRoute, AHeldSkipIsRecordedAndReplays) {
  REQUIRE_DATA_SET();
  qmtest::ScratchDir dir;
  fs::create_directories(dir / "game/data/sd");
  fs::create_symlink(RunDir + "/data.zq", dir / "game/data.zq");
  // The front end as KeysToTheFirstStage, then Z pressed on the novel
  // scene's frame 281 and held to 330.
  dir.Write("keys.txt",
            "121 Z\n122 none\n151 Z\n152 none\n181 Z\n182 none\n231 Z\n232 none\n261 Z\n262 none\n"
            "281 Z\n330 none\n");
  const ToolRun run = RunTool(
      "run " + dir.path() + "/game --keys " + dir.path() + "/keys.txt --frames 900 --trace --no-draw", dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string& t = run.out;
  ASSERT_EQ(FrameOf(t, "scene NovelScene"), 271) << "retune the keys to the front end\n" << t;
  EXPECT_EQ(FrameOf(t, "stage data/res/game/ss.txt"), 281 + 31) << t;
  ASSERT_GE(FrameOf(t, "scene ScoreResultScene"), 0) << t;
  const ToolRun verify = RunTool("replay-verify " + dir.path() + "/game", dir.path());
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_NE(verify.out.find(" ok"), std::string::npos) << verify.out;
}

}  // namespace
