// Each front-end scene frees all it loaded: after it returns, the live images,
// the tracked-memory blocks and the sound slots are as before it started.
// The scenes run in this process on the built data set, driven by a frame
// hook that taps a key every other frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media/image/image_internal.h"
#include "media/layer.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/shell.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string DataSetPath = std::string(QM_RUN_DIR) + "/data.zq";
int tapKey = 0;  // HID usage tapped every other frame, 0 for none

void TapHook() {
  if (tapKey) headless::SetKey(tapKey, shellState.frameCounter % 2 == 0);
}

// Tracked blocks held, from the layer's allocation report.
unsigned BlocksHeld() {
  const std::string report = media::MemoryReportText();
  const size_t at = report.rfind("Alloc num:");
  return at == std::string::npos ? ~0u : static_cast<unsigned>(std::stoul(report.substr(at + 10)));
}

// The sound slot the next load gets (the low 16 bits of a handle; the rest
// counts reuses): it moves when a scene leaves one taken.
int NextSoundSlot() {
  SetSoundLoadMode(SoundLoadDecoded);
  const int probe = LoadSound("data/res/system/seok.ogg", 1, SoundUnusedArgument);
  FreeSound(probe, SoundFreeQuiet);
  return probe < 0 ? probe : probe & 0xFFFF;
}

class SceneResources : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)";
    fs::create_symlink(DataSetPath, dir / "data.zq");
    headless::Reset(1000);
    SetLogOutput(0);
    ChangeWindowMode(1);
    SetAllowMultipleInstances(1);
    SetScreenMode(640, 480, 32, 60);
    SetUseArchives(1);
    ASSERT_EQ(MediaInit(), 0);
    started = true;
    SelectDrawTarget(DrawTargetBack);
    SetArchiveExtension("zq");
    SetArchiveKey("r736fern");
    LoadFpsDigits();
    LoadSystemResources();
    SetFrameHook(TapHook);
  }
  void TearDown() override {
    if (!started) return;
    SetFrameHook(nullptr);
    headless::ReleaseAllKeys();
    StopMusic();
    FreeSystemResources();
    FreeFpsDigits();
    MediaEnd();
    shellState = ShellState();
  }
  qmtest::ScratchDir dir{true};
  bool started = false;
};

struct SceneCase {
  const char* name;
  int language;
  int key;  // tapped every other frame (HID usage: 29 Z, 27 X)
  void (*run)();
};

TEST_F(SceneResources, EverySceneFreesWhatItLoaded) {
  const SceneCase cases[] = {
      {"SplashScene", 0, 0, [] { SplashScene(); }},
      {"LanguageSelectScene", 0, 29, [] { LanguageSelectScene(); }},
      {"TitleScene (menu item)", 1, 29, [] { EXPECT_EQ(TitleScene(), TitleStart); }},
      {"TitleScene (idle)", 2, 0, [] { EXPECT_EQ(TitleScene(), TitleIdle); }},
      {"PurposeAndHowToScene", 1, 29, [] { PurposeAndHowToScene(); }},
      {"PurposeAndHowToScene", 2, 27, [] { PurposeAndHowToScene(); }},
      {"SettingsScene", 1, 27, [] { SettingsScene(); }},
      {"PauseMenu", 2, 27, [] { EXPECT_FALSE(PauseMenu()); }},
  };
  for (const SceneCase& c : cases) {
    SCOPED_TRACE(c.name);
    shellState.language = c.language;
    tapKey = c.key;
    StopMusic();  // the title's music is the channel's, not the scene's
    const int images = media::ImageCount();
    const unsigned blocks = BlocksHeld();
    const int sound = NextSoundSlot();
    c.run();
    headless::ReleaseAllKeys();
    StopMusic();
    EXPECT_EQ(media::ImageCount(), images);
    EXPECT_EQ(BlocksHeld(), blocks);
    EXPECT_EQ(NextSoundSlot(), sound);
    EXPECT_FALSE(shellState.pauseMenuOpen);
  }
}

}  // namespace
