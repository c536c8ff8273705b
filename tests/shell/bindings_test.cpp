// Bindings turn keys and pad buttons into the six buttons before the input
// record is built: the modifier rule, rebound keys, a replay recorded under
// one binding played under another, the display switch and the pad's pause.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/media.h"
#include "platform/headless/headless.h"
#include "save/replay.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "support/test_support.h"

namespace {

// HID usages of the keys these tests press.
constexpr int UsageZ = 29, UsageX = 27, UsageSpace = 44, UsageReturn = 40, UsageUp = 82, UsageF11 = 68;
// These modifiers are the keys whose being held changes what Return means: the modifier rule
// below, and Alt+Return as the display switch.
constexpr int UsageLeftCtrl = 224, UsageLeftAlt = 226, UsageLeftSuper = 227, UsageRightAlt = 230;

// Each test starts from reset frame state, a default ShellState and the default bindings. Teardown
// removes the hooks, the pad and the replay events so that none of them carries into the next
// test.
class BindingsTest : public qmtest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    ResetFrameState();
    shellState = ShellState();
    // Passing nullptr selects the default bindings; the replay test relies on this when it plays
    // back under the defaults.
    SetInputBindings(nullptr);
  }
  void TearDown() override {
    SetInputBindings(nullptr);
    SetDisplayToggleHook(nullptr);
    SetPauseMenuHook(nullptr);
    headless::SetPadCount(0);
    // The event list is emptied through RecordListClear first; assigning a fresh ReplayState
    // afterwards only resets the fields.
    RecordListClear(&replayState.events);
    replayState = ReplayState();
    MediaTest::TearDown();
  }
};

// Each step sets some keys and samples once; `counter` is the button's
// counter afterwards.
struct Step {
  int usage;
  bool down;
  // The expected counter is 0 when up, 1 on the frame of a press and 2 while held. Both gameInput
  // and menuInput must show it.
  int counter;
};

TEST_F(BindingsTest, AKeyPressedWithAModifierHeldIsNoGameKey) {
  struct Case {
    const char* name;
    int button;
    std::vector<Step> steps;
  };
  // A modifier down before the key spoils that whole press. Releasing Alt first still gives 0, and
  // only a fresh Return gives 1. A modifier that arrives after the key does not cancel it: Return
  // 1, then Alt, held 2.
  const Case cases[] = {
      {"Alt+Return, then Return alone",
       ButtonOk,
       {{UsageLeftAlt, true, 0},
        {UsageReturn, true, 0},
        {UsageLeftAlt, false, 0},  // still the same press: no Ok
        {UsageReturn, false, 0},
        {UsageReturn, true, 1}}},
      {"Return held, then Alt: stays down", ButtonOk, {{UsageReturn, true, 1}, {UsageRightAlt, true, 2}}},
      {"Super+Up", ButtonUp, {{UsageLeftSuper, true, 0}, {UsageUp, true, 0}, {UsageUp, false, 0}}},
      {"Ctrl+X", ButtonCancel, {{UsageLeftCtrl, true, 0}, {UsageX, true, 0}}},
      {"Alt+Z", ButtonOk, {{UsageLeftAlt, true, 0}, {UsageZ, true, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFrameState();
    // One SampleInput per step, so each expected counter is the state after exactly one frame.
    for (size_t i = 0; i < c.steps.size(); ++i) {
      headless::SetKey(c.steps[i].usage, c.steps[i].down);
      SampleInput();
      EXPECT_EQ(gameInput.buttonCounter[c.button], c.steps[i].counter) << "step " << i;
      EXPECT_EQ(menuInput.buttonCounter[c.button], c.steps[i].counter) << "step " << i;
    }
    // Releases every key the case pressed so that the next case starts with none held.
    for (const Step& s : c.steps) headless::SetKey(s.usage, false);
  }
}

TEST_F(BindingsTest, ReboundKeysAndAReplayPlayedUnderAnotherBinding) {
  InputBindings spaceOk = DefaultInputBindings();
  spaceOk.key[ButtonOk][0] = KeySpace;
  // Clearing slot 1 unbinds the second Ok key too. Trace: Z 0, 0; Space 1, 0; Return 0, 0. The two
  // events are Space's press and release.
  spaceOk.key[ButtonOk][1] = 0;
  SetInputBindings(&spaceOk);
  replayState.recording = true;
  // Z no longer confirms, Space does; the recording holds the Ok button.
  const std::vector<std::pair<int, bool>> presses = {{UsageZ, true},      {UsageZ, false},     {UsageSpace, true},
                                                     {UsageSpace, false}, {UsageReturn, true}, {UsageReturn, false}};
  std::vector<int> seen;
  for (const auto& p : presses) {
    headless::SetKey(p.first, p.second);
    SampleInput();
    seen.push_back(gameInput.buttonCounter[ButtonOk]);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 0, 0, 0}));
  ASSERT_EQ(replayState.events.count, 2);
  ReplayEvent event;
  memcpy(&event, replayState.events.head->data, sizeof event);
  // The event stores the button bit, not the key, so it replays the same under any binding.
  EXPECT_EQ(event.buttonMask, 1u << ButtonOk);

  // Played back under the defaults, with Space held by the viewer: the same.
  replayState.recording = false;
  SetInputBindings(nullptr);
  replayState.playing = true;
  replayState.frame = 0;
  // Rewinds to where the recording began: frame 0, the first event, no buttons last seen and fresh
  // counters.
  replayState.events.cursor = replayState.events.head;
  inputState.lastButtonMask = 0;
  gameInput = InputRecord();
  headless::SetKey(UsageSpace, true);
  std::vector<int> played;
  for (size_t i = 0; i < presses.size(); ++i) {
    SampleInput();
    played.push_back(gameInput.buttonCounter[ButtonOk]);
  }
  headless::SetKey(UsageSpace, false);
  // Equal only if playback takes Ok from the events alone and ignores the viewer's held Space.
  EXPECT_EQ(played, seen);
}

TEST_F(BindingsTest, AltReturnAndF11SwitchTheDisplayOncePerPress) {
  // Static so the captureless lambda given to the hook can reach it.
  static int toggles;
  toggles = 0;
  SetDisplayToggleHook([] { ++toggles; });
  shellState.language = 1;
  struct Case {
    std::vector<int> usages;
    int toggles;
  };
  const Case cases[] = {
      {{UsageF11}, 1},    {{UsageLeftAlt, UsageReturn}, 1},  {{UsageRightAlt, UsageReturn}, 1},
      {{UsageReturn}, 0}, {{UsageLeftCtrl, UsageReturn}, 0},
  };
  for (const Case& c : cases) {
    toggles = 0;
    ResetFrameState();
    for (int usage : c.usages) headless::SetKey(usage, true);
    // Five frames with the keys held still give one toggle: the switch fires once per press, and
    // never as an Ok.
    for (int frame = 0; frame < 5; ++frame) {
      EXPECT_FALSE(FrameStep());
      if (c.toggles) {
        EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 0) << "the switch is no Ok";
      }
    }
    for (int usage : c.usages) headless::SetKey(usage, false);
    // One frame after release, before the count is checked.
    FrameStep();
    EXPECT_EQ(toggles, c.toggles) << c.usages.back();
  }
}

TEST_F(BindingsTest, PadStartAndBackOpenThePauseMenu) {
  static int opened;
  SetPauseMenuHook([] {
    ++opened;
    return false;
  });
  shellState.language = 1;
  headless::SetPadCount(1);
  const struct {
    const char* name;
    uint32_t buttons;
    int opens;
  } cases[] = {{"Start", 1u << plat::PadStart, 1}, {"Back", 1u << plat::PadBack, 1}, {"A", 1u << plat::PadA, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opened = 0;
    plat::PadState pad;
    pad.buttons = c.buttons;
    headless::SetPad(0, pad);
    FrameStep();
    headless::SetPad(0, plat::PadState());
    // A press held for one frame, then released: Start and Back open the menu once each, A never
    // does.
    FrameStep();
    EXPECT_EQ(opened, c.opens);
  }
  // Rebound away from Start, the pause no longer takes it; Back still does.
  InputBindings noStart = DefaultInputBindings();
  // A pad bit of -1 binds no pad button to the pause, so Start alone opens nothing.
  noStart.padBit[BindingPause] = -1;
  SetInputBindings(&noStart);
  opened = 0;
  plat::PadState pad;
  pad.buttons = 1u << plat::PadStart;
  headless::SetPad(0, pad);
  FrameStep();
  EXPECT_EQ(opened, 0);
}

}  // namespace
