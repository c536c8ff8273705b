// FileAccessThread: a read is handed to the thread and the caller waits for its
// result; with no thread running, the caller reads itself.
#include "media/file/file_thread.h"

#include <unistd.h>

namespace media {

// Positioned reads run on one worker thread fed through a single shared request slot. Read places
// a stack-held Request in pending_ under the mutex, wakes the worker through wake_ and sleeps on
// done_ until the worker marks it finished; the worker releases the lock while it reads. Without a
// started thread, Read calls pread on the caller's own thread.
bool FileThread::Start() {
  if (thread_) return true;
  stop_ = false;
  thread_ = plat::ThreadStart(&FileThread::Main, this, "FileAccessThread");
  return thread_ != nullptr;
}

void FileThread::Stop() {
  if (!thread_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  plat::ThreadJoin(thread_);
  thread_ = nullptr;
}

ssize_t FileThread::Read(int fd, uint64_t offset, void* buffer, size_t size) {
  if (!thread_) return Pread(fd, offset, buffer, size);
  Request request{fd, offset, buffer, size, 0, false};
  std::unique_lock<std::mutex> lock(mutex_);
  pending_ = &request;
  wake_.notify_all();
  done_.wait(lock, [&] { return request.finished; });
  return request.result;
}

ssize_t FileThread::Pread(int fd, uint64_t offset, void* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd, static_cast<char*>(buffer) + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0) return -1;
    // A zero return means end of file, so reading past the end gives a short count rather than -1.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

void FileThread::Main(void* self) {
  FileThread* t = static_cast<FileThread*>(self);
  std::unique_lock<std::mutex> lock(t->mutex_);
  for (;;) {
    t->wake_.wait(lock, [t] { return t->stop_ || t->pending_; });
    if (t->pending_) {
      Request* r = t->pending_;
      t->pending_ = nullptr;
      lock.unlock();
      r->result = Pread(r->fd, r->offset, r->buffer, r->size);
      lock.lock();
      r->finished = true;
      t->done_.notify_all();
      continue;
    }
    // Pending work is served before stop is checked, so a request posted before Stop still
    // finishes.
    if (t->stop_) return;
  }
}

}  // namespace media
