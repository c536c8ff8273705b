// The game with a pad alone, on the built data set: from the language screen
// through the title, the pages and the opening scene into the first stage,
// then the pad's Start opens the pause menu and its D-pad and A go back to
// the title. No key is pressed on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct ExitCalled {
  int status;
};

// What the pad does, decided each frame from what the game has shown so far.
struct PadJourney {
  std::vector<std::string> events;
  bool stageLoaded = false;
  bool pauseSeen = false;
  uint32_t frame = 0, mark = 0;
  int phase = 0;  // 0 pulse A until a stage loads, 1 Start, 2 Down in the pause menu, 3 A on Back to Title
};
PadJourney journey;

void Listen(GameEvent event, const char* detail) {
  if (event == GameEvent::Scene) journey.events.push_back(std::string("scene ") + detail);
  if (event == GameEvent::Stage) {
    journey.events.push_back(std::string("stage ") + detail);
    journey.stageLoaded = true;
  }
}

void Hold(uint32_t buttons) {
  plat::PadState pad;
  pad.buttons = buttons;
  headless::SetPad(0, pad);
}

void PadHook() {
  PadJourney& j = journey;
  const uint32_t f = j.frame++;
  if (f > 6000) shellState.returnToTitleRequested = true;  // lost: the test fails below
  if (shellState.pauseMenuOpen) j.pauseSeen = true;
  switch (j.phase) {
    case 0:
      if (j.stageLoaded) {
        j.phase = 1;
        j.mark = f;
        Hold(0);
        return;
      }
      Hold(f % 12 < 2 ? 1u << plat::PadA : 0);
      return;
    case 1:  // a second into the stage: Start
      if (f - j.mark >= 30 && f - j.mark < 32) {
        Hold(1u << plat::PadStart);
        return;
      }
      Hold(0);
      if (j.pauseSeen && f - j.mark >= 45) {
        j.phase = 2;
        j.mark = f;
      }
      return;
    case 2:
      Hold(f - j.mark < 2 ? 1u << plat::PadDpadDown : 0);
      if (f - j.mark >= 10) {
        j.phase = 3;
        j.mark = f;
      }
      return;
    default:
      Hold(f - j.mark < 2 ? 1u << plat::PadA : 0);
      return;
  }
}

TEST(PadJourney, LanguageToAStageAndBackToTheTitleWithThePadAlone) {
  const std::string runDir = QM_RUN_DIR;
  if (!fs::exists(runDir + "/data.zq")) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)";
  qmtest::ScratchDir dir{true};
  fs::create_symlink(runDir + "/data.zq", fs::path(dir.path()) / "data.zq");
  fs::create_directories(fs::path(dir.path()) / "data/sd");
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
  headless::Reset(0);
  headless::SetPadCount(1);
  ResetFrameState();
  shellState = ShellState();
  journey = PadJourney();
  SetExitHook([](int status) { throw ExitCalled{status}; });
  SetGameEventListener(Listen);
  SetFrameHook(PadHook);
  bool ended = false;
  try {
    Startup(1.0f);
    LanguageSelectScene();
    EXPECT_NE(shellState.language, 0);
    EXPECT_EQ(TitleScene(), TitleStart);
    PurposeAndHowToScene();
    GameRun();
    EXPECT_TRUE(shellState.returnToTitleRequested) << "left through the pause menu's Back to Title";
    Shutdown();
  } catch (const ExitCalled& e) {
    ended = true;
    EXPECT_EQ(e.status, 0);
  }
  SetFrameHook(nullptr);
  SetGameEventListener(nullptr);
  SetExitHook(nullptr);
  headless::SetPadCount(0);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(journey.stageLoaded);
  EXPECT_TRUE(journey.pauseSeen);
  EXPECT_LT(journey.frame, 6000u);
  std::string seen;
  for (const std::string& e : journey.events) seen += e + "\n";
  EXPECT_NE(seen.find("scene TitleScene"), std::string::npos) << seen;
  EXPECT_NE(seen.find("stage "), std::string::npos) << seen;
}

}  // namespace
