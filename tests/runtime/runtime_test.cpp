/*
 * Tests the media layer's runtime on the headless platform: settings checked before init, init and
 * teardown, close requests, the one-instance lock, the virtual clock and calendar, the fatal exit,
 * and the facade lock. media::settings and the headless clock are process-wide state shared by
 * every test, so each test that calls MediaInit first runs TestSettings. Tests that set the
 * calendar put it back with headless::Reset. The facade tests check that waiters queue in arrival
 * order and that a waiter can be called off.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "media/layer.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

// Resets the headless platform, then sets no log output, windowed mode, multiple instances allowed
// and 640x480 at 32 bits and 60 Hz, so every test starts from the same settings.
void TestSettings() {
  headless::Reset(1000);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  SetScreenMode(640, 480, 32, 60);
}

TEST(Runtime, SettingsBeforeInit) {
  TestSettings();
  // 16 bits is accepted. 24 bits or a zero width is refused with -1 and leaves the stored values
  // as they were. A -1 width keeps the stored width while the new colour depth is still taken.
  EXPECT_EQ(SetScreenMode(800, 600, 16, 0), 0);
  EXPECT_EQ(media::settings.screenWidth, 800);
  EXPECT_EQ(SetScreenMode(640, 480, 24, 60), -1);
  EXPECT_EQ(SetScreenMode(0, 480, 32, 60), -1);
  EXPECT_EQ(media::settings.screenWidth, 800);
  EXPECT_EQ(media::settings.colorBits, 16);
  EXPECT_EQ(SetScreenMode(-1, -1, 32, -1), 0);
  EXPECT_EQ(media::settings.screenWidth, 800);
  EXPECT_EQ(media::settings.colorBits, 32);

  // A zero, negative or NaN scale each leave windowScale at 1.0.
  for (double bad : {0.0, -2.0, std::nan("")}) {
    SetWindowScale(bad);
    EXPECT_EQ(media::settings.windowScale, 1.0);
  }
  SetWindowScale(2.5);
  EXPECT_EQ(media::settings.windowScale, 2.5);
  EXPECT_EQ(ChangeWindowMode(1), 0);
  EXPECT_EQ(media::settings.windowed, 1);
}

TEST(Runtime, InitForcesVSyncSetsIconAndClearsToBlack) {
  TestSettings();
  SetWaitVSync(0);
  SetWindowTitle("Quill Marsh runtime test");
  SetWindowIcon(WindowIconGame);
  // MediaInit sets waitVSync back to 1 even though SetWaitVSync(0) was called first.
  ASSERT_EQ(MediaInit(), 0);
  EXPECT_EQ(media::settings.waitVSync, 1);
  EXPECT_EQ(headless::WindowTitle(), "Quill Marsh runtime test");
  EXPECT_GT(headless::WindowIconWidth(), 0);
  EXPECT_EQ(SelectDrawTarget(DrawTargetBack), 0);
  EXPECT_EQ(PresentFrame(), 0);
  int w = 0, h = 0;
  const std::vector<uint32_t>& frame = headless::Frame(&w, &h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  // Only the low 24 bits are checked, so whatever sits in the top byte is ignored; every pixel of
  // the first presented frame must be black.
  for (uint32_t p : frame) ASSERT_EQ(p & 0xFFFFFF, 0u);
  EXPECT_EQ(MediaEnd(), 0);
  // Once MediaEnd has run, presenting fails with -1.
  EXPECT_EQ(PresentFrame(), -1);
}

TEST(Runtime, CloseMakesEveryLaterProcessMessageFail) {
  TestSettings();
  ASSERT_EQ(MediaInit(), 0);
  EXPECT_EQ(ProcessMessage(), 0);
  headless::RequestClose();
  // After a close request, every later ProcessMessage returns -1, and advancing the clock does not
  // clear it.
  EXPECT_EQ(ProcessMessage(), -1);
  headless::AdvanceMs(100);
  EXPECT_EQ(ProcessMessage(), -1);
  MediaEnd();
}

TEST(Runtime, SecondInstanceIsRefused) {
  TestSettings();
  SetAllowMultipleInstances(0);
  // The lock is named after the window class, which takes the title of the
  // first window this process makes: start from no class.
  media::settings.windowClass.clear();
  SetWindowTitle("Quill Marsh instance test");
  // Another copy of the program holds the lock.
  int other = plat::InstanceLockAcquire("Quill Marsh instance test");
  ASSERT_GE(other, 0);
  // While another holder has the lock, init fails with "already running". Once the lock is
  // released, init succeeds and the error text is empty. While the game runs, the lock cannot be
  // taken, and after MediaEnd it is free again.
  EXPECT_EQ(MediaInit(), -1);
  EXPECT_STREQ(GetLastInitError(), "already running");
  plat::InstanceLockRelease(other);
  ASSERT_EQ(MediaInit(), 0);
  EXPECT_STREQ(GetLastInitError(), "");
  EXPECT_EQ(plat::InstanceLockAcquire("Quill Marsh instance test"), -1);
  MediaEnd();
  int again = plat::InstanceLockAcquire("Quill Marsh instance test");
  EXPECT_GE(again, 0);
  plat::InstanceLockRelease(again);
}

TEST(Runtime, MillisecondsWrapAndIgnoreTheArgument) {
  // The clock is set to 2^32 + 5 ms. GetMilliseconds returns only the low 32 bits, so it gives 5
  // whatever argument it is passed.
  headless::SetClockMs((1ull << 32) + 5);
  EXPECT_EQ(GetMilliseconds(0), 5u);
  EXPECT_EQ(GetMilliseconds(12345), 5u);
  headless::AdvanceMs(10);
  EXPECT_EQ(GetMilliseconds(0), 15u);
  LocalDateTime t{};
  EXPECT_EQ(GetLocalDateTime(&t), 0);
  // Only sanity ranges are checked here, since the date comes from whatever calendar state earlier
  // tests left.
  EXPECT_GE(t.year, 2000);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12);
}

// The headless calendar starts at a settable moment and moves with the virtual
// clock, so that a headless run dates and seeds its files the same every time.
TEST(Runtime, HeadlessCalendarFollowsTheVirtualClock) {
  headless::Reset(1000);
  EXPECT_EQ(GetCalendarSeconds(), headless::DefaultCalendarSeconds);
  struct Case {
    int64_t setSeconds;
    uint64_t advanceMs;
    int64_t seconds;
    LocalDateTime date;
  } cases[] = {
      {1767225600, 0, 1767225600, {2026, 1, 1, 0, 0, 0}},
      {1767225600, 999, 1767225600, {2026, 1, 1, 0, 0, 0}},
      {1767225600, 1000, 1767225601, {2026, 1, 1, 0, 0, 1}},
      {1798761599, 2500, 1798761601, {2027, 1, 1, 0, 0, 1}},        // across a year's end
      {1709164800 - 1, 61000, 1709164860, {2024, 2, 29, 0, 1, 0}},  // leap day
  };
  // The calendar moves in whole seconds of clock time since it was set: 999 ms adds nothing and
  // 1000 ms adds one. For example, 1798761599 plus 2500 ms is 1798761601, one second into the next
  // year.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setSeconds);
    headless::SetCalendarSeconds(c.setSeconds);
    headless::AdvanceMs(c.advanceMs);
    EXPECT_EQ(GetCalendarSeconds(), c.seconds);
    LocalDateTime t{};
    ASSERT_EQ(GetLocalDateTime(&t), 0);
    EXPECT_EQ(t.year, c.date.year);
    EXPECT_EQ(t.month, c.date.month);
    EXPECT_EQ(t.day, c.date.day);
    EXPECT_EQ(t.hour, c.date.hour);
    EXPECT_EQ(t.minute, c.date.minute);
    EXPECT_EQ(t.second, c.date.second);
  }
  // A clock put back before the moment the calendar was set takes it back too.
  headless::SetClockMs(10000);
  headless::SetCalendarSeconds(1000);
  headless::SetClockMs(8500);
  // The calendar was set at 10000 ms and the clock put back to 8500 ms, which is 1.5 s earlier.
  // 1000 - 1.5 is 998.5, and the result is 998.
  EXPECT_EQ(GetCalendarSeconds(), 998);
  // Restores the default calendar and clock for later tests.
  headless::Reset(1000);
}

TEST(Runtime, FatalEndsTheProcessWithMinusOne) {
  // Fatal exits with -1, which the exit status reports as 255.
  EXPECT_EXIT(media::Fatal("fatal test"), ::testing::ExitedWithCode(255), "");
}

// Threads that find the lock taken are let in strictly in the order they arrived.
TEST(FacadeLock, WaitersAreServedInArrivalOrder) {
  // The main thread holds the lock twice, so every new thread has to queue.
  media::FacadeAcquire();
  media::FacadeAcquire();  // recursive
  std::mutex orderMutex;
  std::vector<int> order;
  std::vector<std::thread> threads;
  const int count = 8;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([i, &order, &orderMutex] {
      media::FacadeAcquire();
      {
        std::lock_guard<std::mutex> g(orderMutex);
        order.push_back(i);
      }
      media::FacadeRelease();
    });
    // Thread i is in the queue before thread i + 1 starts (however busy the
    // machine is).
    for (int waited = 0; media::FacadeQueuedWaiters() < i + 1 && waited < 10000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The first release only undoes the recursive hold, so the lock is still held; the second
  // release lets the queue in.
  media::FacadeRelease();
  EXPECT_TRUE(media::FacadeHeldByMe());
  media::FacadeRelease();
  for (auto& t : threads) t.join();
  std::vector<int> expected;
  for (int i = 0; i < count; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(media::FacadeHeldByMe());
}

TEST(FacadeLock, AcquireUnlessGivesUpWhenAsked) {
  media::FacadeAcquire();
  std::atomic<bool> stop{false};
  std::atomic<int> result{-1};
  // The main thread still holds the lock, so the waiter can only finish by giving up once stop is
  // set; it records 1 on success and 0 on giving up.
  std::thread waiter([&] { result = media::FacadeAcquireUnless(&stop, 5) ? 1 : 0; });
  // The 30 ms gives the waiter time to start waiting before stop is set.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  stop = true;
  waiter.join();
  EXPECT_EQ(result, 0);
  media::FacadeRelease();
  EXPECT_FALSE(media::FacadeHeldByMe());
}

}  // namespace
