// The media runtime: the layer's settings, MediaInit / MediaEnd, the message
// pump and its background thread, presenting, the clock and the date.
//
// MediaInit brings the areas up in a fixed order (data files, log, window,
// input, sound, images) and MediaEnd takes them down in the reverse order the
// layer's contract gives. The window belongs to the thread that ran
// MediaInit: only that thread takes window events, while MessagePumpThread
// keeps servicing the layer (sound refills) every 17 ms.
#include "media/runtime/runtime.h"

#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "media/layer.h"
#include "media/runtime/decode_ahead.h"
#include "media/runtime/icons.h"
#include "platform/platform.h"

namespace media {

Settings settings;
RuntimeFlags flags;

namespace {

constexpr const char* DefaultWindowTitle = "Quill Marsh";
constexpr const char* LayerVersion = "Quill Marsh media layer 1.0";
// The longest MediaInit waits for the window system to show a new window.
constexpr uint64_t WindowShowWaitMs = 100;

struct RuntimeInternals {
  std::thread::id mainThread;
  bool windowCreated = false;
  int instanceToken = -1;
  std::filesystem::path startDirectory;
  plat::Thread* pumpThread = nullptr;
  std::atomic<bool> pumpStop{false};  // set by the main thread, read by the pump
  bool pumpEnded = false;
  bool inProcessMessage = false;
  std::string lastInitError;  // see GetLastInitError
};
RuntimeInternals rt;

void ApplyIcon() {
  const Icon* icon = FindIcon(settings.iconId & 0xFFFF);
  if (icon)
    plat::WindowSetIcon(icon->pixels, icon->width, icon->height);
  else
    plat::WindowSetIcon(nullptr, 0, 0);
}

void PumpThreadMain(void*) {
  for (;;) {
    if (rt.pumpStop) break;
    if (!FacadeAcquireUnless(&rt.pumpStop, 1000)) break;
    // The layer's flags are read under the lock, like everything else of it.
    if (flags.quitRequested) {
      FacadeRelease();
      break;
    }
    int result = ProcessMessageWorker();
    FacadeRelease();
    if (result < 0) break;
    plat::SleepMs(17);
  }
  rt.pumpEnded = true;
}

void StopPumpThread() {
  if (!rt.pumpThread) return;
  rt.pumpStop = true;
  FacadeWakeWaiters();
  // The pump may be queued behind us for the lock: let it in and out.
  int depth = 0;
  while (FacadeHeldByMe()) {
    FacadeRelease();
    ++depth;
  }
  plat::ThreadJoin(rt.pumpThread);
  while (depth-- > 0) FacadeAcquire();
  rt.pumpThread = nullptr;
}

// Pumps window events for the main window: at most five per pass.
void PumpEvents() {
  if (!OnMainThread()) return;
  plat::Event event;
  for (int i = 0; i < 5 && plat::PollEvent(&event); ++i) {
    switch (event.kind) {
      case plat::Event::Quit:
        if (!flags.quitRequested) {
          LogWrite("ウインドウが破棄されようとしています\n");
          LogWrite("ソフトを終了する準備が整いました\n");
        }
        flags.quitRequested = true;
        break;
      case plat::Event::Activated:
        flags.windowActive = true;
        break;
      case plat::Event::Deactivated:
        flags.windowActive = false;
        break;
      case plat::Event::AudioDeviceLost:
        SoundDeviceLost();
        break;
      case plat::Event::None:
        break;
    }
  }
}

// Window set-up, inside MediaInit. False = failure (quit requested).
bool SetUpWindow() {
  LogWrite("マルチメディアタイマーを使用します タイマー分解能 : 1.00 ms \n");
  RandomSeedFromClock(static_cast<uint32_t>(plat::TicksMs()));

  LogWrite("ソフトの二重起動検査... ");
  if (settings.windowClass.empty())
    settings.windowClass = settings.windowTitle.empty() ? DefaultWindowTitle : settings.windowTitle;
  rt.instanceToken = plat::InstanceLockAcquire(settings.windowClass.c_str());
  if (rt.instanceToken < 0) {
    if (!settings.allowMultipleInstances) {
      LogWrite("二重起動されています、ソフトを終了します\n");
      rt.lastInitError = "already running";
      flags.quitRequested = true;
      return false;
    }
    LogWrite("二重起動されていますが続行します\n");
  } else {
    LogWrite("二重起動はされていませんでした\n");
  }

  if (settings.windowTitle.empty()) settings.windowTitle = DefaultWindowTitle;
  plat::WindowDesc desc;
  desc.title = settings.windowTitle.c_str();
  desc.width = settings.screenWidth;
  desc.height = settings.screenHeight;
  desc.fullscreen = settings.windowed == 0;
  desc.scale = settings.windowScale;
  if (!plat::WindowOpen(desc)) {
    LogWrite("ウインドウの作成に失敗しました\n");
    std::string why = plat::WindowOpenError();
    rt.lastInitError = "no display: " + (why.empty() ? std::string("no window can be made") : why);
    flags.quitRequested = true;
    return false;
  }
  rt.windowCreated = true;
  flags.windowActive = true;
  ApplyIcon();

  // Wait until the window system shows the window, so the first picture is
  // seen rather than drawn into a window not yet on the screen. Bounded: a
  // window system may never say (a window placed off every screen).
  const uint64_t until = plat::TicksMs() + WindowShowWaitMs;
  for (;;) {
    ProcessMessageWorker();
    if (plat::WindowShown() || plat::TicksMs() >= until) break;
    plat::SleepMs(1);
  }

  rt.pumpStop = false;
  rt.pumpEnded = false;
  // The pump keeps streams refilled while the main thread is busy; silent
  // streams have nothing to refill, and window events are the main thread's.
  if (SoundSilent()) return true;
  rt.pumpThread = plat::ThreadStart(PumpThreadMain, nullptr, "MessagePump");
  if (!rt.pumpThread) LogWrite("ProcessMessage をひたすら呼びつづけるスレッドの立ち上げに失敗しました\n");
  return true;
}

// MediaEnd's steps, shared by the fatal path.
void EndSteps() {
  flags.ending = true;
  if (settings.exitAfterEnd) plat::ExpectProcessEnd();
  // The player who closed the window (or chose to quit) sees it go at once:
  // the steps below keep it up to a second or more, mostly while the sound
  // server lets go of the sound device, and a window that stays looks like a
  // close request ignored.
  if (rt.windowCreated && OnMainThread()) plat::WindowHide();
  StopPumpThread();
  DecodeAheadShutdown();
  SoundShutdown();
  ImageShutdown();
  InputShutdown();
  bool hadWindow = rt.windowCreated;
  if (rt.windowCreated) {
    plat::WindowClose();
    rt.windowCreated = false;
  }
  if (rt.instanceToken >= 0) {
    plat::InstanceLockRelease(rt.instanceToken);
    rt.instanceToken = -1;
  }
  flags.initialised = false;
  if (hadWindow) flags.quitRequested = true;
  if (!rt.startDirectory.empty()) {
    std::error_code ec;
    std::filesystem::current_path(rt.startDirectory, ec);
  }
  FileShutdown();
  MemoryReport();
  plat::Shutdown();
  flags.ending = false;
}

int MediaInitWorker() {
  flags = RuntimeFlags{};
  flags.initialising = true;
  rt.lastInitError.clear();
  rt.mainThread = std::this_thread::get_id();
  FileStartup();
  std::error_code ec;
  rt.startDirectory = std::filesystem::current_path(ec);
  if (settings.logOutput) LogOpen();

  if (settings.colorBits == 24) {
    LogWrite("24ビットカラーモードには対応していません\n");
    rt.lastInitError = "24-bit colour is not supported";
    flags.initialising = false;
    FileShutdown();
    return -1;
  }

  if (!plat::Startup()) {
    LogWrite("プラットフォームの初期化に失敗しました\n");
    rt.lastInitError = "no display";
    flags.initialising = false;
    FileShutdown();
    return -1;
  }
  LogPrintf("%s", LayerVersion);
  LogPrintf("OS : %s", plat::OsDescription().c_str());
  LogPrintf("CPU : %s", plat::CpuDescription().c_str());

  if (!SetUpWindow()) {
    EndSteps();
    flags.quitRequested = true;
    flags.initialising = false;
    return -1;
  }

  LogWrite("入力関連の初期化... \n");
  LogIndent(1);
  bool inputOk = InputStartup();
  LogIndent(-1);
  if (!inputOk) {
    rt.lastInitError = "no input devices";
    EndSteps();
    flags.initialising = false;
    return -1;
  }

  LogIndent(1);
  SoundStartup();
  LogIndent(-1);

  if (!ImageStartup(settings.screenWidth, settings.screenHeight)) {
    LogWrite("ソフトウエアレンダリングモードに変更します\n");
    if (!ImageStartup(settings.screenWidth, settings.screenHeight)) Fatal("DirectDraw の初期化に失敗しました");
  }

  flags.initialised = true;
  settings.waitVSync = 1;
  ImageWarmUp();
  flags.initialising = false;
  return 0;
}

}  // namespace

bool OnMainThread() { return std::this_thread::get_id() == rt.mainThread; }

void WaitWhileInactive() {
  while (!flags.windowActive && !flags.quitRequested && (!settings.alwaysRun || !settings.windowed)) {
    if (ProcessMessageWorker() < 0) break;
    plat::SleepMs(1);
  }
}

int ProcessMessageWorker() {
  assert(FacadeHeldByMe());
  if (rt.inProcessMessage) return 0;
  if (!rt.windowCreated) return flags.quitRequested ? -1 : 0;
  rt.inProcessMessage = true;
  PumpEvents();
  while (!flags.windowActive && !settings.alwaysRun && !flags.quitRequested && OnMainThread()) {
    plat::SleepMs(1);
    PumpEvents();
  }
  SoundService();
  rt.inProcessMessage = false;
  return flags.quitRequested ? -1 : 0;
}

[[noreturn]] void Fatal(const char* message) {
  if (!FacadeHeldByMe()) FacadeAcquire();
  settings.exitAfterEnd = 1;
  LogWrite(message);
  LogWrite("\n");
  EndSteps();
  while (FacadeHeldByMe()) FacadeRelease();
  std::exit(-1);
}

}  // namespace media

using namespace media;

int ChangeWindowMode(int windowed) {
  FacadeGuard guard;
  LogWrite("ChangeWindowMode実行 \n");
  windowed = windowed ? 1 : 0;
  if (windowed == settings.windowed) return 0;
  if (!rt.windowCreated) {
    settings.windowed = windowed;
    LogWrite(windowed ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
    return 0;
  }
  if (!OnMainThread()) return -1;
  if (!plat::WindowSetFullscreen(windowed == 0, settings.windowScale)) return -1;
  settings.windowed = windowed;
  return 0;
}

int SetWindowTitle(const char* text) {
  FacadeGuard guard;
  std::string title = text ? text : "";
  if (title.size() > 255) title.resize(255);
  settings.windowTitle = title;
  if (rt.windowCreated) plat::WindowSetTitle(settings.windowTitle.c_str());
  return 0;
}

int SetLogOutput(int on) {
  FacadeGuard guard;
  settings.logOutput = on ? 1 : 0;
  return 0;
}

int SetAlwaysRun(int on) {
  FacadeGuard guard;
  settings.alwaysRun = on ? 1 : 0;
  return 0;
}

int SetWindowIcon(int resourceId) {
  FacadeGuard guard;
  settings.iconId = resourceId;
  if (rt.windowCreated) ApplyIcon();
  return 0;
}

int SetScalingMode(int mode) {
  FacadeGuard guard;
  plat::WindowSetScaling(mode >= ScalingAuto && mode <= ScalingFitSmooth ? mode : ScalingAuto);
  return 0;
}

int SetWindowScale(double scale) {
  FacadeGuard guard;
  if (!(scale > 0.0) || std::isnan(scale) || std::isinf(scale)) scale = 1.0;
  settings.windowScale = scale;
  if (rt.windowCreated && settings.windowed && OnMainThread()) plat::WindowSetFullscreen(false, scale);
  return 0;
}

int SetAllowMultipleInstances(int allow) {
  FacadeGuard guard;
  settings.allowMultipleInstances = allow ? 1 : 0;
  return 0;
}

int SetUseArchives(int on) {
  FacadeGuard guard;
  settings.useArchives = on ? 1 : 0;
  return 0;
}

int SetWaitVSync(int on) {
  FacadeGuard guard;
  settings.waitVSync = on ? 1 : 0;
  return 0;
}

int SetScreenMode(int width, int height, int colorBits, int refreshRate) {
  FacadeGuard guard;
  int w = width == -1 ? settings.screenWidth : width;
  int h = height == -1 ? settings.screenHeight : height;
  int bits = colorBits == -1 ? settings.colorBits : colorBits;
  int rate = refreshRate == -1 ? settings.refreshRate : refreshRate;
  if (w <= 0 || h <= 0 || (bits != 8 && bits != 16 && bits != 32)) return -1;
  if (!flags.initialised) {
    settings.screenWidth = w;
    settings.screenHeight = h;
    settings.colorBits = bits;
    settings.refreshRate = rate;
    return 0;
  }
  // The picture is always made in 32-bit colour and scaled to the display,
  // so after start-up only the stored depth and rate may change.
  if (w != settings.screenWidth || h != settings.screenHeight) return -1;
  settings.colorBits = bits;
  settings.refreshRate = rate;
  return 0;
}

int MediaInit() {
  FacadeGuard guard;
  return MediaInitWorker();
}

const char* GetLastInitError() {
  FacadeGuard guard;
  return rt.lastInitError.c_str();
}

int MediaEnd() {
  FacadeGuard guard;
  EndSteps();
  return 0;
}

int SetExitAfterEnd(int on) {
  FacadeGuard guard;
  settings.exitAfterEnd = on ? 1 : 0;
  return 0;
}

int ProcessMessage() {
  FacadeGuard guard;
  return ProcessMessageWorker();
}

int PresentFrame() {
  FacadeGuard guard;
  if (!rt.windowCreated || !flags.initialised) return -1;
  if (!flags.windowActive && (!settings.alwaysRun || !settings.windowed)) {
    while (!flags.windowActive && !flags.quitRequested) {
      if (ProcessMessageWorker() < 0) break;
      plat::SleepMs(1);
    }
  }
  int w = 0, h = 0, pitch = 0;
  const uint32_t* pixels = ImagePresentPixels(&w, &h, &pitch);
  if (!pixels || !plat::Present(pixels, w, h, pitch, settings.waitVSync != 0)) return -1;
  ++flags.frameCount;
  return 0;
}

int SelectDrawTarget(int target) {
  FacadeGuard guard;
  return ImageSelectTarget(target);
}

uint32_t GetMilliseconds(int) {
  FacadeGuard guard;
  return static_cast<uint32_t>(plat::TicksMs());
}

int WaitMilliseconds(uint32_t ms) {
  plat::SleepMs(ms);
  return 0;
}

uint64_t GetMicroseconds() {
  FacadeGuard guard;
  return plat::TicksUs();
}

int WaitUntilMicroseconds(uint64_t deadline) {
  plat::SleepUntilUs(deadline);
  return 0;
}

int GetLocalDateTime(LocalDateTime* out) {
  FacadeGuard guard;
  if (!out) return -1;
  plat::CalendarDate d = plat::LocalCalendarDate();
  *out = LocalDateTime{d.year, d.month, d.day, d.hour, d.minute, d.second};
  return 0;
}

int64_t GetCalendarSeconds() {
  FacadeGuard guard;
  return plat::CalendarSeconds();
}
