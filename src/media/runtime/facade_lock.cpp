// FacadeLock: the one lock every media operation runs under.
//
// It is recursive and strictly first-come-first-served. A thread that finds
// the lock held joins the back of a queue (at most 4096 waiters; a thread that
// finds the queue full sleeps 1 ms and tries again) and sleeps on a condition
// of its own. On the last release the lock is handed straight to the thread at
// the head of the queue, so a newcomer can never slip in between: waiters are
// served exactly in the order they arrived.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "media/layer.h"
#include "platform/platform.h"

namespace media {
namespace {

constexpr size_t MaxWaiters = 4096;

struct Waiter {
  std::thread::id id;
  std::condition_variable wake;
  bool granted = false;
};

struct Lock {
  std::mutex mutex;
  std::thread::id owner;  // default id = nobody
  int depth = 0;
  std::deque<Waiter*> queue;
};

Lock& L() {
  static Lock lock;
  return lock;
}

// Queues the caller and waits to be granted. With `stop`, gives up when the
// flag is set (checked at every wake-up and at least every recheckMs).
bool Wait(std::unique_lock<std::mutex>& guard, const std::atomic<bool>* stop, int recheckMs) {
  Lock& l = L();
  Waiter me;
  me.id = std::this_thread::get_id();
  l.queue.push_back(&me);
  for (;;) {
    if (me.granted) return true;
    if (stop && *stop) {
      for (auto it = l.queue.begin(); it != l.queue.end(); ++it) {
        if (*it == &me) {
          l.queue.erase(it);
          break;
        }
      }
      return false;
    }
    if (stop)
      me.wake.wait_for(guard, std::chrono::milliseconds(recheckMs));
    else
      me.wake.wait(guard);
  }
}

bool Acquire(const std::atomic<bool>* stop, int recheckMs) {
  Lock& l = L();
  std::thread::id self = std::this_thread::get_id();
  for (;;) {
    std::unique_lock<std::mutex> guard(l.mutex);
    if (l.owner == self) {
      ++l.depth;
      return true;
    }
    if (l.owner == std::thread::id() && l.queue.empty()) {
      l.owner = self;
      l.depth = 1;
      return true;
    }
    if (stop && *stop) return false;
    if (l.queue.size() < MaxWaiters) return Wait(guard, stop, recheckMs);
    guard.unlock();
    plat::SleepMs(1);
  }
}

}  // namespace

void FacadeAcquire() { Acquire(nullptr, 0); }

int FacadeQueuedWaiters() {
  Lock& l = L();
  std::lock_guard<std::mutex> guard(l.mutex);
  return static_cast<int>(l.queue.size());
}

bool FacadeAcquireUnless(const std::atomic<bool>* stop, int recheckMs) {
  return Acquire(stop, recheckMs > 0 ? recheckMs : 1);
}

void FacadeRelease() {
  Lock& l = L();
  bool handedOn = false;
  {
    std::lock_guard<std::mutex> guard(l.mutex);
    if (l.owner != std::this_thread::get_id() || l.depth <= 0) return;
    if (--l.depth > 0) return;
    if (l.queue.empty()) {
      l.owner = std::thread::id();
    } else {
      Waiter* next = l.queue.front();
      l.queue.pop_front();
      l.owner = next->id;
      l.depth = 1;
      next->granted = true;
      next->wake.notify_one();
      handedOn = true;
    }
  }
  // Give the woken thread the processor, as a fair lock should.
  if (handedOn) std::this_thread::yield();
}

bool FacadeHeldByMe() {
  Lock& l = L();
  std::lock_guard<std::mutex> guard(l.mutex);
  return l.owner == std::this_thread::get_id();
}

void FacadeWakeWaiters() {
  Lock& l = L();
  std::lock_guard<std::mutex> guard(l.mutex);
  for (Waiter* w : l.queue) w->wake.notify_one();
}

}  // namespace media
