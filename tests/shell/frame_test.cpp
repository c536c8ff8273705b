// The frame step's pieces: pacing on the headless clock, the button
// counters, the menu cursor, the music channel and the transition bands.
#include <gtest/gtest.h>

#include <cstring>

#include "media/media.h"
#include "platform/headless/headless.h"
#include "save/replay.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "support/test_support.h"

namespace {

class FrameTest : public qmtest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    ResetFrameState();
    shellState = ShellState();
  }
  void TearDown() override {
    StopMusic();
    MediaTest::TearDown();
  }
};

// ---- pacing ----

struct Paced {
  uint32_t slept;
  int32_t carry;      // milliseconds
  int32_t reference;  // lastFrameTime relative to the release, milliseconds
};

// A fresh pacing state, then one frame whose work took `workMs`.
Paced PaceAfter(uint32_t workMs) {
  ResetFrameState();
  PaceFrame();  // the first call sets the reference
  const uint32_t start = GetMilliseconds(0);
  headless::AdvanceMs(workMs);
  PaceFrame();
  const uint32_t now = GetMilliseconds(0);
  return {now - start - workMs, static_cast<int32_t>(pacingState.lastCarry / 1000),
          static_cast<int32_t>((static_cast<int64_t>(pacingState.lastFrameTime) - int64_t(now) * 1000) / 1000)};
}

TEST_F(FrameTest, PacingTable) {
  Paced p = PaceAfter(30);
  EXPECT_EQ(p.slept, 1u);
  EXPECT_EQ(p.carry, 0);
  p = PaceAfter(31);
  EXPECT_EQ(p.slept, 0u);
  EXPECT_EQ(p.carry, 0);
  p = PaceAfter(40);
  EXPECT_EQ(p.slept, 0u);
  EXPECT_EQ(p.carry, -9);
  EXPECT_EQ(static_cast<int32_t>(p.reference), -9);
  p = PaceAfter(100);
  EXPECT_EQ(p.slept, 0u);
  EXPECT_EQ(p.carry, -32);
  // A quick frame is released 31 ms after the previous release.
  p = PaceAfter(5);
  EXPECT_EQ(p.slept, 26u);
}

// A wait that wakes late (a busy machine) does not push the frames later:
// each deadline counts from the last one, so a minute of quick frames takes
// a minute's worth of 31 ms slots and the readout stays at 100 %. Late by
// more than a slot, the frames after catch up what they can and no more.
TEST_F(FrameTest, PacingKeepsItsSlotsWhenTheWaitWakesLate) {
  const struct {
    uint32_t overshootMs;
    uint64_t firstMs, lastMs;  // the 1000 frames' span, at least and at most
  } cases[] = {
      {0, 31 * 999, 31 * 999},
      {3, 31 * 999, 31 * 999 + 3},
      {29, 31 * 999, 31 * 999 + 29},
      // Every wait wakes more than a slot late: what is over 32 ms is
      // forgotten, the rest caught up by the next frame, which does not wait
      // (where each frame counted from its waking it would take 71 ms).
      {40, 31 * 999, 35 * 999},
  };
  for (const auto& c : cases) {
    ResetFrameState();
    shellState.fpsCount = 0;
    headless::SetSleepOvershootMs(c.overshootMs);
    PaceFrame();
    const uint64_t first = GetMilliseconds(0);
    for (int i = 0; i < 999; ++i) PaceFrame();
    const uint64_t span = GetMilliseconds(0) - first;
    EXPECT_GE(span, c.firstMs) << "overshoot " << c.overshootMs;
    EXPECT_LE(span, c.lastMs) << "overshoot " << c.overshootMs;
    if (c.overshootMs < 31) {
      EXPECT_EQ(shellState.fpsCount, 33) << "overshoot " << c.overshootMs;
    }
  }
  headless::SetSleepOvershootMs(0);
}

TEST_F(FrameTest, FrameRateCountedOverOneSecond) {
  ResetFrameState();
  for (int i = 0; i < 40; ++i) PaceFrame();  // 31 ms a frame
  EXPECT_EQ(shellState.fpsCount, 33);
}

// ---- buttons ----

constexpr int UsageUp = 82, UsageDown = 81, UsageZ = 29;

TEST_F(FrameTest, ButtonCountersPressHeldReleased) {
  headless::SetKey(UsageZ, true);
  SampleInput();
  EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 1);
  SampleInput();
  EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 2);
  SampleInput();
  EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 2);
  headless::SetKey(UsageZ, false);
  SampleInput();
  EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 0);
}

TEST_F(FrameTest, OppositeDirectionsCancelButAreRecorded) {
  replayState.recording = true;
  replayState.frame = 0;
  headless::SetKey(UsageUp, true);
  headless::SetKey(UsageDown, true);
  for (int i = 0; i < 3; ++i) {
    SampleInput();
    EXPECT_EQ(gameInput.buttonCounter[ButtonUp], 0);
    EXPECT_EQ(gameInput.buttonCounter[ButtonDown], 0);
  }
  ASSERT_EQ(replayState.eventCount, 1u);
  ReplayEvent event;
  memcpy(&event, replayState.events.head->data, sizeof event);
  EXPECT_EQ(event.frame, 0u);
  EXPECT_EQ(event.buttonMask, (1u << ButtonUp) | (1u << ButtonDown));
  EXPECT_EQ(replayState.frame, 3u);
  // Left and right likewise, in the counters only.
  ApplyButtonMask((1u << ButtonLeft) | (1u << ButtonRight) | (1u << ButtonOk));
  EXPECT_EQ(gameInput.buttonCounter[ButtonLeft], 0);
  EXPECT_EQ(gameInput.buttonCounter[ButtonRight], 0);
  EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 1);
  RecordListClear(&replayState.events);
  replayState = ReplayState();
}

TEST_F(FrameTest, ReturnAndKeypadEnterAreTheOkButton) {
  constexpr int UsageReturn = 40, UsagePadEnter = 88;
  for (int usage : {UsageZ, UsageReturn, UsagePadEnter}) {
    SCOPED_TRACE(usage);
    ResetFrameState();
    replayState.recording = true;
    replayState.frame = 0;
    headless::SetKey(usage, true);
    SampleInput();
    EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 1);
    headless::SetKey(usage, false);
    SampleInput();
    EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 0);
    // Recorded as the Ok button, like Z.
    ASSERT_EQ(replayState.events.count, 2);
    ReplayEvent event;
    memcpy(&event, replayState.events.head->data, sizeof event);
    EXPECT_EQ(event.buttonMask, 1u << ButtonOk);
    RecordListClear(&replayState.events);
    replayState = ReplayState();
  }
}

// The viewer's Ok during a playback: never a button of the replayed game; it
// stops the playback from frame 30 on, once the press that started the
// playback has been let go.
TEST_F(FrameTest, TheViewersOkStopsAPlaybackAndNeverReachesTheGame) {
  struct Case {
    const char* name;
    int firstUp, secondDown;  // frames of the viewer's Z: up from, down again from (-1 never)
    int stopsAt;              // the sample that stops the playback, -1 none within 41
  } cases[] = {
      // Sample 29 is the 30th counted frame, the first that may stop it.
      {"held from the start through frame 40", -1, -1, -1},
      {"held 3 frames, pressed again at 12", 3, 12, 29},
      {"held 3 frames, pressed again at 33", 3, 33, 33},
      {"not held at the start, pressed at 31", 0, 31, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFrameState();
    shellState = ShellState();
    replayState = ReplayState();
    replayState.playing = true;
    replayState.viewerOkReleased = false;
    // The recording: nothing held but Left from frame 5 to 7 (and again long after).
    const ReplayEvent events[3] = {{5, 1u << ButtonLeft}, {8, 0}, {100, 1u << ButtonLeft}};
    for (const ReplayEvent& e : events) RecordListAppend(&replayState.events, &e, sizeof e);
    replayState.events.cursor = replayState.events.head;
    int stoppedAt = -1;
    for (int frame = 0; frame <= 40 && stoppedAt < 0; ++frame) {
      const bool down = c.firstUp < 0 || frame < c.firstUp || (c.secondDown >= 0 && frame >= c.secondDown);
      headless::SetKey(UsageZ, down);
      SampleInput();
      EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 0) << "frame " << frame;
      EXPECT_EQ(gameInput.buttonCounter[ButtonLeft], frame == 5 ? 1 : frame == 6 || frame == 7 ? 2 : 0);
      if (shellState.replayAbortRequested) stoppedAt = frame;
    }
    headless::SetKey(UsageZ, false);
    EXPECT_EQ(stoppedAt, c.stopsAt);
    // What the viewer still holds when the playback ends is no press for
    // the scene it returns to: it counts only once released and pressed again.
    headless::SetKey(UsageZ, true);
    EndReplayPlayback();
    SampleInput();
    EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 0);
    SampleInput();
    EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 0);
    headless::SetKey(UsageZ, false);
    SampleInput();
    headless::SetKey(UsageZ, true);
    SampleInput();
    EXPECT_EQ(gameInput.buttonCounter[ButtonOk], 1);
    headless::SetKey(UsageZ, false);
  }
}

// A recording stops where a replay file ends: at the last frame a replay may
// hold and at the most events it may hold (and a refused allocation likewise).
// It is marked so that the game is never kept, and records nothing more.
TEST_F(FrameTest, RecordingStopsAtWhatAReplayHolds) {
  struct Case {
    const char* name;
    uint32_t frame, events;
    bool overflows;
  } cases[] = {
      {"room for one more", ReplayMaxFrames - 2, ReplayMaxEvents - 1, false},
      {"the last frame", ReplayMaxFrames - 1, 0, false},
      {"past the last frame", ReplayMaxFrames, 0, true},
      {"the most events", 100, ReplayMaxEvents, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    replayState = ReplayState();
    replayState.recording = true;
    replayState.frame = c.frame;
    replayState.eventCount = c.events;
    inputState.lastButtonMask = 0;
    headless::SetKey(UsageUp, true);
    SampleInput();
    headless::SetKey(UsageUp, false);
    EXPECT_EQ(replayState.overflowed, c.overflows);
    EXPECT_EQ(replayState.eventCount, c.overflows ? c.events : c.events + 1);
    EXPECT_EQ(replayState.events.count, c.overflows ? 0 : 1);
    EXPECT_EQ(replayState.frame, c.overflows ? c.frame : c.frame + 1) << "the frame stays in range";
    // Once stopped, nothing more is recorded (the key is released now).
    if (c.overflows) {
      SampleInput();
      EXPECT_EQ(replayState.events.count, 0);
      EXPECT_EQ(replayState.frame, c.frame);
    }
    RecordListClear(&replayState.events);
  }
  replayState = ReplayState();
}

// ---- menu ----

TEST_F(FrameTest, MenuCursorWraps) {
  menuState.menuItemCount = 5;
  menuState.menuCursor = 0;
  ApplyButtonMask(1u << ButtonUp);
  EXPECT_EQ(MenuCursorStep(), 0);
  EXPECT_EQ(menuState.menuCursor, 4);
  ApplyButtonMask(1u << ButtonUp);  // held: no move
  MenuCursorStep();
  EXPECT_EQ(menuState.menuCursor, 4);
  ApplyButtonMask(0);
  ApplyButtonMask(1u << ButtonDown);
  MenuCursorStep();
  EXPECT_EQ(menuState.menuCursor, 0);
  ApplyButtonMask(1u << ButtonOk);
  EXPECT_EQ(MenuCursorStep(), 1);
  ApplyButtonMask(1u << ButtonCancel);
  EXPECT_EQ(MenuCursorStep(), 2);
}

// ---- music ----

// A short 16-bit mono PCM WAVE file.
std::string Wave(int frames) {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 255);
    return s;
  };
  std::string data;
  for (int i = 0; i < frames; ++i) data += le(static_cast<uint32_t>((i % 50) * 300), 2);
  return "RIFF" + le(36 + static_cast<uint32_t>(data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
         le(22050, 4) + le(44100, 4) + le(2, 2) + le(16, 2) + "data" + le(static_cast<uint32_t>(data.size()), 4) + data;
}

class MusicTest : public FrameTest {
 protected:
  qmtest::ScratchDir dir{true};
  void SetUp() override {
    FrameTest::SetUp();
    dir.Write("a.wav", Wave(22050));
    dir.Write("b.wav", Wave(22050));
  }
};

TEST_F(MusicTest, SamePathGoesOnUndisturbed) {
  PlayMusic("a.wav");
  const int a = musicState.handle;
  ASSERT_NE(a, -1);
  EXPECT_EQ(musicState.phase, MusicPhase::Playing);
  EXPECT_EQ(IsSoundPlaying(a), 1);
  PlayMusic("a.wav");
  EXPECT_EQ(musicState.handle, a);
  PlayMusic("b.wav");
  EXPECT_NE(musicState.handle, -1);
  EXPECT_EQ(IsSoundPlaying(a), -1);  // stopped and freed
  EXPECT_STREQ(musicState.name, "b.wav");
}

TEST_F(MusicTest, FadeLasts66FramesAndTheSamePathRestartsIt) {
  PlayMusic("a.wav");
  const int a = musicState.handle;
  FadeOutMusic();
  EXPECT_EQ(musicState.phase, MusicPhase::FadingOut);
  EXPECT_STREQ(musicState.name, "");
  for (int i = 0; i < 10; ++i) MusicFadeTick();
  FadeOutMusic();  // already fading: nothing
  EXPECT_EQ(musicState.fadeCounter, 10);
  PlayMusic("a.wav");  // while fading: starts again
  EXPECT_EQ(musicState.phase, MusicPhase::Playing);
  EXPECT_EQ(musicState.fadeCounter, 0);
  EXPECT_EQ(IsSoundPlaying(a), -1);
  ASSERT_EQ(IsSoundPlaying(musicState.handle), 1);
  FadeOutMusic();
  for (int i = 0; i < 65; ++i) MusicFadeTick();
  EXPECT_EQ(musicState.phase, MusicPhase::FadingOut);
  MusicFadeTick();
  EXPECT_EQ(musicState.phase, MusicPhase::Idle);
  EXPECT_EQ(musicState.handle, -1);
  FadeOutMusic();  // nothing playing
  EXPECT_EQ(musicState.phase, MusicPhase::Idle);
}

// ---- transition bands ----

// Which columns of row 240 are covered after one DrawTransition at `step`.
std::vector<bool> Covered(TransitionKind kind, int step) {
  SelectDrawTarget(DrawTargetBack);
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, AlphaFull);
  DrawRectangle(0, 0, 640, 480, PackColor(255, 255, 255), RectFilled);
  StartTransition(kind);
  transitionState.step = step;
  DrawTransition();
  PresentFrame();
  int w = 0, h = 0;
  const std::vector<uint32_t>& frame = headless::Frame(&w, &h);
  std::vector<bool> out(640);
  for (int x = 0; x < 640; ++x) out[static_cast<size_t>(x)] = (frame[static_cast<size_t>(240 * w + x)] & 0xFFFFFF) == 0;
  return out;
}

TEST_F(FrameTest, TransitionBands) {
  const int starts[16] = {0, 0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 8, 9, 10, 11, 12};
  for (int step : {0, 5, 10, 25, 33}) {
    SCOPED_TRACE(step);
    std::vector<bool> cover = Covered(TransitionKind::Cover, step);
    std::vector<bool> uncover = Covered(TransitionKind::Uncover, step);
    for (int i = 0; i < 16; ++i) {
      const int s = starts[i];
      // Cover grows leftwards from the right edge of band i (i = 0 rightmost).
      const int right = 40 * (16 - i);
      int width = step < s ? 0 : step > s + 20 ? 40 : 2 * (step - s);
      for (int x = right - 40; x < right; ++x)
        EXPECT_EQ(cover[static_cast<size_t>(x)], x >= right - width) << "cover band " << i << " x " << x;
      // Uncover shrinks towards the left edge.
      const int left = 40 * (15 - i);
      width = step > s + 20 ? 0 : step < s ? 40 : 2 * (s + 20 - step);
      for (int x = left; x < left + 40; ++x)
        EXPECT_EQ(uncover[static_cast<size_t>(x)], x < left + width) << "uncover band " << i << " x " << x;
    }
  }
}

TEST_F(FrameTest, TransitionLasts34Frames) {
  StartTransition(TransitionKind::Cover);
  for (int i = 0; i < 33; ++i) DrawTransition();
  EXPECT_EQ(transitionState.kind, TransitionKind::Cover);
  DrawTransition();
  EXPECT_EQ(transitionState.kind, TransitionKind::None);
  // While the pause menu is open it neither draws nor advances.
  StartTransition(TransitionKind::Uncover);
  shellState.pauseMenuOpen = true;
  DrawTransition();
  EXPECT_EQ(transitionState.step, 0);
}

}  // namespace
