// qmtool seal: the sealed files the game keeps under data/sd/.
//
//   qmtool seal read FILE SIZE   the SIZE-byte payload to standard output
//   qmtool seal write FILE       the payload from standard input, sealed
//
// A payload is at most as large as the largest the game keeps (a replay of
// the most events a game records). FILE must be a regular file or new: a
// FIFO or a device is neither read (check failed: open) nor replaced.
//
// Exit status 0 on success; 1 when the file fails a check (one line on
// standard error names it: open, size, sum, check block or version), the
// payload is too large, or the file or standard output cannot be written
// (the old file is then kept); 2 for a usage error.
#include "qmtool/seal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "qmtool/tool_files.h"
#include "save/replay.h"
#include "save/save.h"

namespace {

// The largest payload the game writes: a replay of the most events a game records.
constexpr uint32_t SealedMaxPayload = 4 + 8 * ReplayMaxEvents;

const char SealUsage[] =
    "usage: qmtool seal read FILE SIZE\n"
    "       qmtool seal write FILE\n";
int Usage() { return PrintUsage(SealUsage); }

bool ParseSize(const char* text, uint32_t* size) {
  if (!*text || *text == '-' || *text == '+') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  if (errno || *end || v > UINT32_MAX - SealedOverhead) return false;
  *size = static_cast<uint32_t>(v);
  return true;
}

int Refuse(const char* path, const char* check) {
  fprintf(stderr, "qmtool seal: %s: check failed: %s\n", path, check);
  return 1;
}

int Read(const char* path, uint32_t size) {
  // No sealed file of the game holds more than the largest replay: a larger
  // SIZE (and a file that large) is refused before anything is read.
  if (size > SealedMaxPayload) return Refuse(path, "size");
  // The file's own size first: a SIZE it cannot hold costs nothing.
  std::string why;
  const int fd = OpenRegularFile(path, &why);
  if (fd < 0) return Refuse(path, "open");
  struct stat st;
  const bool sized = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) == uint64_t{size} + SealedOverhead;
  close(fd);
  if (!sized) return Refuse(path, "size");
  std::vector<uint8_t> payload(size);
  SealedCheck check = ReadSealedFileChecked(path, payload.data(), size);
  if (check != SealedCheck::Passed) return Refuse(path, SealedCheckName(check));
  if (size && fwrite(payload.data(), 1, size, stdout) != size) {
    fprintf(stderr, "qmtool seal: cannot write standard output\n");
    return 1;
  }
  return FinishStandardOutput("qmtool seal") ? 0 : 1;
}

int Write(const char* path) {
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    fprintf(stderr, "qmtool seal: %s: not a regular file, left as it is\n", path);
    return 1;
  }
  std::vector<uint8_t> payload;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    if (payload.size() + n > SealedMaxPayload) {
      fprintf(stderr, "qmtool seal: %s: payload too large (more than %u bytes)\n", path, SealedMaxPayload);
      return 1;
    }
    payload.insert(payload.end(), buffer, buffer + n);
  }
  if (ferror(stdin)) {
    fprintf(stderr, "qmtool seal: %s: cannot read standard input\n", path);
    return 1;
  }
  // The tool runs on the headless machine; its seeds come from the real calendar, as the game's do.
  headless::SetCalendarSeconds(static_cast<int64_t>(time(nullptr)));
  if (!WriteSealedFile(path, payload.data(), static_cast<uint32_t>(payload.size()))) {
    fprintf(stderr, "qmtool seal: %s: cannot write (the old file is kept)\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int SealMain(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) return PrintUsage(SealUsage, true);
  if (argc == 4 && !strcmp(argv[1], "read")) {
    uint32_t size;
    if (!ParseSize(argv[3], &size)) return Usage();
    return Read(argv[2], size);
  }
  if (argc == 3 && !strcmp(argv[1], "write")) return Write(argv[2]);
  return Usage();
}
