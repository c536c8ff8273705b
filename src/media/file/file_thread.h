// FileAccessThread: the one thread every plain-file read of the data-file
// area runs on. Private to the area.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/platform.h"

namespace media {

class FileThread {
 public:
  ~FileThread() { Stop(); }
  bool Start();  // true when running (or already running)
  void Stop();   // joins the thread; a no-op when it is not running
  // pread on the thread (or here when it could not be started). -1 on error.
  ssize_t Read(int fd, uint64_t offset, void* buffer, size_t size);

 private:
  struct Request {
    int fd;
    uint64_t offset;
    void* buffer;
    size_t size;
    ssize_t result;
    bool finished;
  };

  static ssize_t Pread(int fd, uint64_t offset, void* buffer, size_t size);
  static void Main(void* self);

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  Request* pending_ = nullptr;
  bool stop_ = false;
  plat::Thread* thread_ = nullptr;
};

}  // namespace media
