// Sealed files: building and checking the container, and the crash-safe
// replacement of every file under data/sd/.
//
// The container's key stream and check block come from the layer's generator
// (SeedRandom / GetRandom), so a file is only readable by a generator that
// draws exactly the same numbers. Nothing here ends the program: the fatal
// read that the game uses lives beside the shell (sealed_fatal.cpp), so tools
// and the fuzzer link this file alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/random/random.h"
#include "media/runtime/runtime.h"
#include "save/little_endian.h"
#include "save/save.h"

SaveWriteStep saveWriteStep = nullptr;

namespace {

uint32_t ByteSum(const uint8_t* p, uint64_t count) {
  uint32_t sum = 0;
  for (uint64_t i = 0; i < count; ++i) sum += p[i];
  return sum;
}

// The first `count` values of GetRandom(255) after SeedRandom(seed).
std::vector<uint8_t> KeyStream(uint32_t seed, uint64_t count) {
  std::vector<uint8_t> key(count);
  SeedRandom(seed);
  GetRandomBytes(key.data(), static_cast<uint32_t>(count));
  return key;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Every byte through the write step; a step that writes nothing or fails
// (other than by an interruption) fails the whole write.
bool WriteAll(int fd, const uint8_t* bytes, uint32_t size) {
  while (size > 0) {
    long n = saveWriteStep ? saveWriteStep(fd, bytes, size) : static_cast<long>(write(fd, bytes, size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || static_cast<unsigned long>(n) > size) return false;
    bytes += n;
    size -= static_cast<uint32_t>(n);
  }
  return true;
}

void FlushFolder(const std::string& folder) {
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  fsync(dfd);
  close(dfd);
}

enum class Attempt { Done, Failed, NoUnnamedFile };

// The bytes into an unnamed file of the folder, which gets the name
// `temporary` only once it is complete and on the disk: a kill before then
// leaves nothing behind.
Attempt WriteThroughUnnamedFile(const std::string& folder, const std::string& temporary, const uint8_t* bytes,
                                uint32_t size) {
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR || errno == EACCES ? Attempt::Failed : Attempt::NoUnnamedFile;
  if (!WriteAll(fd, bytes, size) || fsync(fd) != 0) {
    close(fd);
    return Attempt::Failed;
  }
  unlink(temporary.c_str());  // a stale one from an earlier interrupted write
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  bool linked = linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
  bool closed = close(fd) == 0;
  if (!linked) return Attempt::NoUnnamedFile;
  if (!closed) {
    unlink(temporary.c_str());
    return Attempt::Failed;
  }
  return Attempt::Done;
}

// The bytes into the named temporary file, for file systems without unnamed files.
bool WriteThroughNamedFile(const std::string& temporary, const uint8_t* bytes, uint32_t size) {
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes, size) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace

const char* SealedCheckName(SealedCheck check) {
  switch (check) {
    case SealedCheck::Passed:
      return "passed";
    case SealedCheck::Open:
      return "open";
    case SealedCheck::Size:
      return "size";
    case SealedCheck::Sum:
      return "sum";
    case SealedCheck::CheckBlock:
      return "check block";
    case SealedCheck::Version:
      return "version";
  }
  return "?";
}

void SealPayload(const void* payload, uint32_t size, uint32_t seed, uint8_t* out) {
  const auto* in = static_cast<const uint8_t*>(payload);
  const uint64_t n = size;
  for (uint64_t i = 0; i < n; ++i) out[i] = in[n - 1 - i];
  PutLe32(out + n + 64, dataVersion);
  // The key stream is the check block's sequence again from its start: the
  // generator is seeded twice, as readers of these files expect.
  SeedRandom(seed);
  GetRandomBytes(out + n, 64);
  PutLe32(out + n + 68, ByteSum(out, n + 68));
  const std::vector<uint8_t> key = KeyStream(seed, n + 72);
  for (uint64_t i = 0; i < n + 72; ++i) out[i] ^= key[i];
  PutLe32(out + n + 72, seed);
}

SealedCheck UnsealImage(const uint8_t* image, uint64_t imageSize, void* buffer, uint32_t size) {
  const uint64_t n = size;
  if (imageSize != n + SealedOverhead) return SealedCheck::Size;
  const uint32_t seed = GetLe32(image + n + 72);
  std::vector<uint8_t> plain = KeyStream(seed, n + 72);
  for (uint64_t i = 0; i < n + 72; ++i) plain[i] ^= image[i];
  if (ByteSum(plain.data(), n + 68) != GetLe32(plain.data() + n + 68)) return SealedCheck::Sum;
  // Seeded again: the check block is the first 64 values of the sequence.
  uint8_t block[64];
  SeedRandom(seed);
  GetRandomBytes(block, 64);
  if (memcmp(plain.data() + n, block, 64) != 0) return SealedCheck::CheckBlock;
  if (GetLe32(plain.data() + n + 64) != dataVersion) return SealedCheck::Version;
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint64_t i = 0; i < n; ++i) out[i] = plain[n - 1 - i];
  return SealedCheck::Passed;
}

SealedCheck ReadSealedFileChecked(const char* path, void* buffer, uint32_t size) {
  // Without waiting: a FIFO in place of the file must not hang the reader
  // (it fails the regular-file test just below).
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SealedCheck::Open;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return SealedCheck::Open;
  }
  // The size is known before anything is allocated: a payload size that the
  // file cannot hold costs nothing.
  const uint64_t expected = static_cast<uint64_t>(size) + SealedOverhead;
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) != expected) {
    close(fd);
    return SealedCheck::Size;
  }
  std::vector<uint8_t> image(expected);
  uint64_t got = 0;
  while (got < expected) {
    ssize_t n = read(fd, image.data() + got, expected - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<uint64_t>(n);
  }
  close(fd);
  if (got != expected) return SealedCheck::Size;
  return UnsealImage(image.data(), expected, buffer, size);
}

bool WriteSealedFile(const char* path, const void* payload, uint32_t size) {
  if (size > UINT32_MAX - SealedOverhead) return false;
  SeedRandom(static_cast<uint32_t>(GetCalendarSeconds()));
  auto seed = static_cast<uint32_t>(GetRandom(static_cast<int>(SealedMaxSeed)));
  std::vector<uint8_t> image(static_cast<size_t>(size) + SealedOverhead);
  SealPayload(payload, size, seed, image.data());
  return WriteSaveFile(path, image.data(), static_cast<uint32_t>(image.size()));
}

bool WriteSaveFile(const char* path, const void* bytes, uint32_t size) {
  // Only a file is ever replaced: a FIFO, a device or a folder under the
  // name stays as it is and the write fails.
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return false;
  const std::string target = path;
  const std::string folder = FolderOf(target);
  const std::string temporary = target + ".tmp";
  const auto* data = static_cast<const uint8_t*>(bytes);
  Attempt attempt = WriteThroughUnnamedFile(folder, temporary, data, size);
  if (attempt == Attempt::Failed) return false;
  if (attempt == Attempt::NoUnnamedFile && !WriteThroughNamedFile(temporary, data, size)) return false;
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk only with the folder.
  FlushFolder(folder);
  return true;
}
