// qmtool seal: the sealed files the game keeps under data/sd/.
//
//   qmtool seal read FILE SIZE   the SIZE-byte payload to standard output
//   qmtool seal write FILE       the payload from standard input, sealed
//
// Exit status 0 on success; 1 when the file fails a check (one line on
// standard error names it: open, size, sum, check block or version) or cannot
// be written (the old file is then kept); 2 for a usage error.
#include "qmtool/seal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/headless/headless.h"
#include "save/save.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: qmtool seal read FILE SIZE\n"
          "       qmtool seal write FILE\n");
  return 2;
}

bool ParseSize(const char* text, uint32_t* size) {
  if (!*text || *text == '-' || *text == '+') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  if (errno || *end || v > UINT32_MAX - SealedOverhead) return false;
  *size = static_cast<uint32_t>(v);
  return true;
}

int Read(const char* path, uint32_t size) {
  std::vector<uint8_t> payload(size);
  SealedCheck check = ReadSealedFileChecked(path, payload.data(), size);
  if (check != SealedCheck::Passed) {
    fprintf(stderr, "qmtool seal: %s: check failed: %s\n", path, SealedCheckName(check));
    return 1;
  }
  if (size && fwrite(payload.data(), 1, size, stdout) != size) return 1;
  return fflush(stdout) == 0 ? 0 : 1;
}

int Write(const char* path) {
  std::vector<uint8_t> payload;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    payload.insert(payload.end(), buffer, buffer + n);
    if (payload.size() > UINT32_MAX - SealedOverhead) {
      fprintf(stderr, "qmtool seal: %s: payload too large\n", path);
      return 1;
    }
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
  if (argc == 4 && !strcmp(argv[1], "read")) {
    uint32_t size;
    if (!ParseSize(argv[3], &size)) return Usage();
    return Read(argv[2], size);
  }
  if (argc == 3 && !strcmp(argv[1], "write")) return Write(argv[2]);
  return Usage();
}
