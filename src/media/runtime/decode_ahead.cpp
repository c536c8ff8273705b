// The decode-ahead worker: one thread, started by the first job, taking jobs
// in the order they were queued.
#include "media/runtime/decode_ahead.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>

#include "media/file/file.h"
#include "media/layer.h"
#include "platform/platform.h"

namespace media {

namespace {

struct Entry {
  AheadJob job;  // empty once taken up by the worker
  bool done = false;
  AheadResult result;
};

struct Worker {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, Entry> entries;
  std::deque<std::string> queue;
  plat::Thread* thread = nullptr;
  bool noThread = false;  // the platform could not start one: nothing runs ahead
  bool stop = false;
};
// Never destroyed: a program may end without MediaEnd.
Worker& w = *new Worker;

void WorkerMain(void*) {
  std::unique_lock<std::mutex> lock(w.mutex);
  for (;;) {
    w.changed.wait(lock, [] { return w.stop || !w.queue.empty(); });
    if (w.stop) return;
    const std::string key = w.queue.front();
    w.queue.pop_front();
    auto it = w.entries.find(key);
    if (it == w.entries.end()) continue;
    AheadJob job = std::move(it->second.job);
    lock.unlock();
    AheadResult result;
    try {
      result = job();
    } catch (const std::bad_alloc&) {
      result = nullptr;
    }
    job = nullptr;
    lock.lock();
    // Taken by nobody yet: a Take waiting for it is woken below.
    it = w.entries.find(key);
    if (it != w.entries.end()) {
      it->second.done = true;
      it->second.result = std::move(result);
    }
    w.changed.notify_all();
  }
}

}  // namespace

void DecodeAheadQueue(const std::string& key, AheadJob job) {
  std::lock_guard<std::mutex> lock(w.mutex);
  if (w.entries.count(key)) return;
  if (!w.thread) {
    w.stop = false;
    w.thread = plat::ThreadStart(WorkerMain, nullptr, "DecodeAhead");
    if (!w.thread) {  // no thread: every load decodes as usual
      w.noThread = true;
      return;
    }
  }
  Entry& e = w.entries[key];
  e.job = std::move(job);
  w.queue.push_back(key);
  w.changed.notify_all();
}

AheadResult DecodeAheadTake(const std::string& key) {
  std::unique_lock<std::mutex> lock(w.mutex);
  auto it = w.entries.find(key);
  if (it == w.entries.end()) return nullptr;
  if (it->second.job) {
    // Still queued: the caller decodes it itself, now, rather than wait
    // behind the jobs before it.
    AheadJob job = std::move(it->second.job);
    w.queue.erase(std::remove(w.queue.begin(), w.queue.end(), key), w.queue.end());
    w.entries.erase(it);
    lock.unlock();
    try {
      return job();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  w.changed.wait(lock, [&] {
    auto found = w.entries.find(key);
    return found == w.entries.end() || found->second.done;
  });
  it = w.entries.find(key);
  if (it == w.entries.end()) return nullptr;
  AheadResult result = std::move(it->second.result);
  w.entries.erase(it);
  return result;
}

void DecodeAheadShutdown() {
  plat::Thread* thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.stop = true;
    w.queue.clear();
    thread = w.thread;
    w.thread = nullptr;
    w.changed.notify_all();
  }
  if (thread) plat::ThreadJoin(thread);
  std::lock_guard<std::mutex> lock(w.mutex);
  w.entries.clear();
  w.stop = false;
  w.noThread = false;
}

namespace {

// The whole content of a data file; false when it cannot be opened or read.
bool ReadWholeDataFile(const char* path, std::vector<uint8_t>* bytes) {
  DataFileHandle file = path ? DataFileOpen(path, 0) : 0;
  if (!file) return false;
  bool ok = true;
  try {
    const int64_t size = DataFileSize(file);
    size_t have = 0;
    bytes->resize(size > 0 ? size_t(std::min<int64_t>(size, int64_t(64) << 20)) : 65536);
    for (;;) {
      if (have == bytes->size()) bytes->resize(bytes->size() * 2);
      const size_t got = DataFileRead(bytes->data() + have, bytes->size() - have, file);
      if (got == 0) break;
      have += got;
    }
    bytes->resize(have);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  DataFileClose(file);
  return ok;
}

}  // namespace

bool DecodeFileAhead(const std::string& key, const char* path, AheadDecode decode) {
  assert(FacadeHeldByMe());
  {
    // Already on its way (the title shown again), or nothing can run ahead
    // here: the file is not read for nothing.
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.noThread || w.entries.count(key)) return true;
  }
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  if (!ReadWholeDataFile(path, bytes.get())) return false;
  DecodeAheadQueue(key, [bytes, decode]() { return decode(*bytes); });
  return true;
}

}  // namespace media
