/*
 * Carries out the file rules every qmtool command shares. Inputs go through OpenRegularFile,
 * either kept as a stdio stream or only checked and closed again. An output is built by the
 * caller's fill function in a temporary file beside the target and renamed over it only when fill,
 * flush, fsync and close all succeed. Usage text goes to standard output or standard error
 * depending on whether help was asked for.
 */
#include "qmtool/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) return true;
  return false;
}

int PrintUsage(const char* text, bool help) {
  fputs(text, help ? stdout : stderr);
  return help ? 0 : 2;
}

FILE* OpenRegularStream(const std::string& path, std::string* why) {
  const int fd = OpenRegularFile(path, why);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    *why = strerror(errno);
    // fdopen failed, so the stream never took the descriptor; close it here.
    close(fd);
  }
  return file;
}

bool CheckRegularInput(const char* tool, const char* what, const std::string& path) {
  std::string why;
  const int fd = OpenRegularFile(path, &why);
  if (fd < 0) {
    fprintf(stderr, "%s: cannot read %s %s (%s)\n", tool, what, path.c_str(), why.c_str());
    return false;
  }
  close(fd);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::function<bool(FILE*)>& fill, std::string* why) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *why = "not a regular file, left as it is";
    return false;
  }
  std::vector<char> temporary(path.begin(), path.end());
  const char* tail = ".XXXXXX";
  temporary.insert(temporary.end(), tail, tail + strlen(tail) + 1);
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *why = std::string("cannot create: ") + strerror(errno);
    return false;
  }
  FILE* out = fdopen(fd, "wb");
  if (!out) {
    *why = strerror(errno);
    close(fd);
    unlink(temporary.data());
    return false;
  }
  // The mode a plain create would have given.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  errno = 0;
  bool ok = fill(out);
  ok = ok && fflush(out) == 0 && !ferror(out) && fsync(fileno(out)) == 0;
  // Saved before fclose, which may change errno.
  const int failure = errno;
  // fclose runs even after a failure, so the descriptor is always released.
  ok = fclose(out) == 0 && ok;
  if (ok && rename(temporary.data(), path.c_str()) != 0) {
    *why = strerror(errno);
    unlink(temporary.data());
    return false;
  }
  if (!ok) {
    // A reason already in *why is kept.
    if (why->empty()) *why = std::string("write failed") + (failure ? std::string(": ") + strerror(failure) : "");
    unlink(temporary.data());
    return false;
  }
  return true;
}

bool FinishStandardOutput(const char* tool) {
  if (fflush(stdout) == 0 && !ferror(stdout)) return true;
  fprintf(stderr, "%s: cannot write standard output\n", tool);
  return false;
}
