// Services both Linux backends share: threads, the single-instance lock and
// the system description for the log.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/posix.h"
#include "platform/platform.h"

namespace plat {

struct Thread {
  std::thread thread;
  std::atomic<bool> stopping{false};
};

namespace {
thread_local const std::atomic<bool>* stopFlag = nullptr;
}  // namespace

Thread* ThreadStart(void (*fn)(void*), void* arg, const char* name) {
  Thread* t = new (std::nothrow) Thread;
  if (!t) return nullptr;
  try {
    t->thread = std::thread([fn, arg, t] {
      posix::MarkWorkerThread();
      stopFlag = &t->stopping;
      fn(arg);
    });
  } catch (...) {
    delete t;
    return nullptr;
  }
  (void)name;
  return t;
}

void ThreadJoin(Thread* thread) {
  if (!thread) return;
  thread->stopping.store(true);
  posix::WakeSleepingWorkers();
  if (thread->thread.joinable()) thread->thread.join();
  delete thread;
}

// Where the single-instance lock lives: the user's own runtime folder
// (XDG_RUNTIME_DIR, when it is a folder of this user's that they can write),
// or else the save folder the game runs on, which is theirs too. Never a
// folder all users share such as /tmp, where the first user's lock file
// would keep every other user out for good.
static std::string InstanceLockFolder() {
  const char* dir = getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && access(dir, W_OK) == 0)
    return dir;
  return "data/sd";
}

namespace {
// Headless machines are one per process: their instance lock lives in the
// process, so tools and tests may run side by side.
struct InProcessLocks {
  std::mutex mutex;
  std::vector<std::string> held;  // token = index + 1000000; "" = free
};
InProcessLocks& Locks() {
  static InProcessLocks locks;
  return locks;
}
constexpr int InProcessTokenBase = 1000000;
// No lock could be made: nothing to release.
constexpr int UnlockedInstanceToken = 0x7FFFFFFF;
}  // namespace

int InstanceLockAcquire(const char* name) {
  if (!posix::InstanceLockPrefix()) {
    InProcessLocks& locks = Locks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    const std::string key = name ? name : "";
    for (const std::string& held : locks.held)
      if (held == key) return -1;
    for (size_t i = 0; i < locks.held.size(); ++i)
      if (locks.held[i].empty()) {
        locks.held[i] = key.empty() ? std::string(1, '\x01') : key;
        return InProcessTokenBase + static_cast<int>(i);
      }
    locks.held.push_back(key.empty() ? std::string(1, '\x01') : key);
    return InProcessTokenBase + static_cast<int>(locks.held.size() - 1);
  }
  // The lock file is named after the window title; anything that is not a
  // plain letter or digit becomes '_' so any title makes a valid file name.
  std::string file = posix::InstanceLockPrefix();
  for (const char* p = name ? name : ""; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    file += (isalnum(c) || c >= 0x80) ? static_cast<char>(c) : '_';
  }
  file += ".lock";
  std::string path = InstanceLockFolder() + "/" + file;
  // A lock that cannot be made at all (no save folder, a read-only one, a
  // link under the name) is no sign of another copy: the game runs unlocked,
  // as it does on a save folder it cannot write.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return UnlockedInstanceToken;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return UnlockedInstanceToken;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? -1 : UnlockedInstanceToken;
  }
  return fd;
}

void InstanceLockRelease(int token) {
  if (token < 0 || token == UnlockedInstanceToken) return;
  if (!posix::InstanceLockPrefix()) {
    InProcessLocks& locks = Locks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    const size_t i = static_cast<size_t>(token - InProcessTokenBase);
    if (token >= InProcessTokenBase && i < locks.held.size()) locks.held[i].clear();
    return;
  }
  flock(token, LOCK_UN);
  close(token);
}

std::string OsDescription() {
  struct utsname u;
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

std::string CpuDescription() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        size_t start = line.find_first_not_of(' ', colon + 1);
        std::string model = start == std::string::npos ? "" : line.substr(start);
        return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " threads";
      }
    }
  }
  return "unknown CPU, " + std::to_string(std::thread::hardware_concurrency()) + " threads";
}

}  // namespace plat

namespace posix {

static thread_local bool workerThread = false;

void MarkWorkerThread() { workerThread = true; }
bool IsWorkerThread() { return workerThread; }
bool StopRequested() { return plat::stopFlag && plat::stopFlag->load(); }

}  // namespace posix
