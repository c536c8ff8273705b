// One stderr line with the program's name in front, formatted whole before it
// is written.
#include "media/runtime/program_log.h"

#include <cstdio>
#include <string>

void LogLineV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line(ProgramName);
  line += ": ";
  if (length > 0) {
    const size_t start = line.size();
    line.resize(start + size_t(length) + 1);
    vsnprintf(&line[start], size_t(length) + 1, format, args);
    line.resize(start + size_t(length));
  }
  line += '\n';
  fwrite(line.data(), 1, line.size(), stderr);
}

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLineV(format, args);
  va_end(args);
}
