// The headless backend: a machine without a screen, for tests and tools.
//
// Time is virtual. It moves only when a thread that is not one of the layer's
// own workers sleeps (in practice the game's main thread), and it moves by
// exactly the time asked for, so a run with the same inputs always sees the
// same clock. Workers that sleep wait until the clock has passed their wake
// time. Each advance of the clock also pulls the matching number of audio
// frames through the mixer callback, as a sound card would, and keeps them
// when a test asks for them.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/common/posix.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

struct Machine {
  std::mutex mutex;
  std::condition_variable clockMoved;
  uint64_t clockMs = 0;
  // The calendar read calendarSeconds when the clock stood at calendarSetMs.
  int64_t calendarSeconds = headless::DefaultCalendarSeconds;
  uint64_t calendarSetMs = 0;

  uint8_t keys[256] = {};
  int padCount = 0;
  plat::PadState pads[plat::MaxPads];

  uint32_t sleepOvershootMs = 0;  // added to every sleep of the main thread

  bool windowOpen = false;
  std::string title;
  int iconWidth = 0;
  std::deque<plat::Event::Kind> events;

  std::vector<uint32_t> frame;
  int frameWidth = 0, frameHeight = 0;
  uint64_t presents = 0;

  bool audioAvailable = true;
  bool audioOpen = false;
  plat::AudioCallback audioCallback = nullptr;
  bool captureFrames = true;
  void* audioUser = nullptr;
  uint64_t audioFramesPulled = 0;  // frames pulled since the device opened
  uint64_t audioOpenedAtMs = 0;
  bool capture = false;
  std::vector<int16_t> captured;
};

// Never destroyed: a worker may still wait on it while the program exits.
Machine& M() {
  static Machine& machine = *new Machine;
  return machine;
}

// Pulls the audio frames that the clock's advance to `nowMs` owes the device.
// Called without the machine's mutex held: the callback takes the mixer's lock.
void PullAudio(uint64_t nowMs) {
  Machine& m = M();
  plat::AudioCallback callback;
  void* user;
  uint64_t due;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.audioOpen || !m.audioCallback) return;
    callback = m.audioCallback;
    user = m.audioUser;
    uint64_t owed = (nowMs - m.audioOpenedAtMs) * plat::AudioRate / 1000;
    due = owed > m.audioFramesPulled ? owed - m.audioFramesPulled : 0;
    m.audioFramesPulled += due;
  }
  std::vector<int16_t> block;
  while (due > 0) {
    int n = static_cast<int>(due > 1024 ? 1024 : due);
    block.assign(static_cast<size_t>(n) * 2, 0);
    callback(user, block.data(), n);
    due -= static_cast<uint64_t>(n);
    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.capture) m.captured.insert(m.captured.end(), block.begin(), block.end());
  }
}

void Advance(uint64_t ms) {
  Machine& m = M();
  uint64_t now;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.clockMs += ms;
    now = m.clockMs;
  }
  PullAudio(now);
  m.clockMoved.notify_all();
}

}  // namespace

namespace posix {
const char* InstanceLockPrefix() { return nullptr; }  // the lock lives in the process

void WakeSleepingWorkers() {
  Machine& m = M();
  { std::lock_guard<std::mutex> lock(m.mutex); }
  m.clockMoved.notify_all();
}
}  // namespace posix

namespace plat {

bool Startup() { return true; }

void Shutdown() {}

void ExpectProcessEnd() {}

uint64_t TicksMs() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.clockMs;
}

uint64_t TicksUs() { return TicksMs() * 1000; }

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  if (!posix::IsWorkerThread()) {
    uint32_t overshoot;
    {
      std::lock_guard<std::mutex> lock(M().mutex);
      overshoot = M().sleepOvershootMs;
    }
    Advance(static_cast<uint64_t>(ms) + overshoot);
    return;
  }
  // A worker waits for the main thread to carry the clock forward. It also
  // gives up after a while of real time so that a program whose main thread
  // waits on a worker (and never sleeps) cannot hang. A worker being stopped
  // does not sleep: the main thread waits for it without moving the clock.
  Machine& m = M();
  std::unique_lock<std::mutex> lock(m.mutex);
  uint64_t wake = m.clockMs + ms;
  m.clockMoved.wait_for(lock, std::chrono::milliseconds(200),
                        [&] { return m.clockMs >= wake || posix::StopRequested(); });
}

void SleepUntilUs(uint64_t deadlineUs) {
  const uint64_t nowMs = TicksMs();
  const uint64_t deadlineMs = (deadlineUs + 999) / 1000;
  if (deadlineMs > nowMs) SleepMs(static_cast<uint32_t>(std::min<uint64_t>(deadlineMs - nowMs, 0xFFFFFFFFu)));
}

int64_t CalendarSeconds() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  // Signed: SetClockMs may put the clock before the moment the calendar was set.
  int64_t elapsedMs = static_cast<int64_t>(m.clockMs - m.calendarSetMs);
  int64_t elapsed = elapsedMs >= 0 ? elapsedMs / 1000 : -((999 - elapsedMs) / 1000);
  return m.calendarSeconds + elapsed;
}

CalendarDate LocalCalendarDate() {
  time_t now = static_cast<time_t>(CalendarSeconds());
  struct tm t;
  gmtime_r(&now, &t);
  return CalendarDate{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::string WindowOpenError() { return ""; }

bool WindowOpen(const WindowDesc& desc) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.windowOpen = true;
  m.title = desc.title ? desc.title : "";
  return true;
}

void WindowClose() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.windowOpen = false;
}

void WindowHide() {}

bool WindowExists() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.windowOpen;
}

bool WindowShown() { return WindowExists(); }

void WindowSetTitle(const char* title) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.title = title ? title : "";
}

bool WindowSetFullscreen(bool fullscreen, double scale) {
  (void)fullscreen;
  (void)scale;
  return WindowExists();
}

void WindowSetScaling(int) {}

void WindowSetIcon(const uint32_t* argb, int width, int height) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.iconWidth = argb ? width : 0;
  (void)height;
}

bool PollEvent(Event* event) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.events.empty()) return false;
  event->kind = m.events.front();
  m.events.pop_front();
  return true;
}

bool Present(const uint32_t* pixels, int width, int height, int pitch, bool vsync) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.windowOpen) return false;
  ++m.presents;
  if (!m.captureFrames) return true;
  m.frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    memcpy(&m.frame[static_cast<size_t>(y) * width], pixels + static_cast<size_t>(y) * pitch,
           static_cast<size_t>(width) * 4);
  m.frameWidth = width;
  m.frameHeight = height;
  (void)vsync;
  return true;
}

void KeyboardState(uint8_t state[256]) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  memcpy(state, m.keys, 256);
}

int PadCount() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.padCount;
}

bool PadRead(int index, PadState* state) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (index < 0 || index >= m.padCount) return false;
  *state = m.pads[index];
  return true;
}

bool AudioOpen(AudioCallback callback, void* user) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.audioAvailable) return false;
  m.audioOpen = true;
  m.audioCallback = callback;
  m.audioUser = user;
  m.audioFramesPulled = 0;
  m.audioOpenedAtMs = m.clockMs;
  return true;
}

void AudioClose() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.audioOpen = false;
  m.audioCallback = nullptr;
  m.audioUser = nullptr;
}

bool AudioReopen() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.audioAvailable || !m.audioCallback) return false;
  m.audioOpen = true;
  m.audioFramesPulled = 0;
  m.audioOpenedAtMs = m.clockMs;
  return true;
}

}  // namespace plat

namespace headless {

void Reset(uint64_t startMs) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.clockMs = startMs;
  m.calendarSeconds = DefaultCalendarSeconds;
  m.calendarSetMs = startMs;
  memset(m.keys, 0, sizeof m.keys);
  m.padCount = 0;
  for (auto& p : m.pads) p = plat::PadState{};
  m.events.clear();
  m.frame.clear();
  m.frameWidth = m.frameHeight = 0;
  m.presents = 0;
  m.audioAvailable = true;
  m.capture = false;
  m.captured.clear();
  m.captureFrames = true;
  m.sleepOvershootMs = 0;
}

void SetKey(int hidUsage, bool down) {
  if (hidUsage < 0 || hidUsage > 255) return;
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.keys[hidUsage] = down ? 1 : 0;
}

void ReleaseAllKeys() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  memset(m.keys, 0, sizeof m.keys);
}

void SetPadCount(int count) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.padCount = count < 0 ? 0 : (count > plat::MaxPads ? plat::MaxPads : count);
}

void SetPad(int index, const plat::PadState& state) {
  if (index < 0 || index >= plat::MaxPads) return;
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.pads[index] = state;
}

void RequestClose() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.events.push_back(plat::Event::Quit);
}

void LoseAudioDevice() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.audioOpen = false;
  m.events.push_back(plat::Event::AudioDeviceLost);
}

void SetAudioAvailable(bool available) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.audioAvailable = available;
}

void AdvanceMs(uint64_t ms) { Advance(ms); }

void SetSleepOvershootMs(uint32_t ms) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.sleepOvershootMs = ms;
}

void SetFrameCapture(bool on) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.captureFrames = on;
}

void SetCalendarSeconds(int64_t seconds) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.calendarSeconds = seconds;
  m.calendarSetMs = m.clockMs;
}

void SetClockMs(uint64_t ms) {
  Machine& m = M();
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.clockMs = ms;
    m.audioOpenedAtMs = ms;
    m.audioFramesPulled = 0;
  }
  m.clockMoved.notify_all();
}

const std::vector<uint32_t>& Frame(int* width, int* height) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (width) *width = m.frameWidth;
  if (height) *height = m.frameHeight;
  return m.frame;
}

uint64_t PresentCount() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.presents;
}

bool WriteFramePng(const std::string& path) {
  int w, h;
  std::vector<uint32_t> frame = Frame(&w, &h);
  if (frame.empty()) return false;
  // Whole or not at all: the picture goes to a temporary file beside `path`,
  // which takes the name only once it is complete; what is there and is not
  // a regular file (a folder, a device) is never replaced.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) return false;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  // A failure is the caller's to report, in one line: libpng stays silent.
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); }, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    unlink(temporary.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = frame[static_cast<size_t>(y) * w + x];
      row[x * 3 + 0] = static_cast<uint8_t>(p >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  bool ok = fflush(f) == 0 && !ferror(f);
  ok = fclose(f) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

void SetAudioCapture(bool on) {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.capture = on;
  if (!on) m.captured.clear();
}

std::vector<int16_t> TakeAudio() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  std::vector<int16_t> out;
  out.swap(m.captured);
  return out;
}

bool WindowOpenNow() { return plat::WindowExists(); }

std::string WindowTitle() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.title;
}

int WindowIconWidth() {
  Machine& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.iconWidth;
}

}  // namespace headless
