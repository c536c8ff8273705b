// The layer's diagnostic log, "Log.txt" in the folder that was current when
// the log started. Each line starts with the milliseconds since the start and
// one tab per indent level; line feeds are written as CR LF. With the log off
// nothing is created, written or deleted.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "media/layer.h"
#include "media/runtime/runtime.h"
#include "platform/platform.h"

namespace media {
namespace {

struct LogState {
  std::string path;  // absolute, fixed when the log starts
  bool open = false;
  int indent = 0;
  bool atLineStart = true;
  uint64_t startMs = 0;
};
LogState logState;
void (*logListener)(const char*, void*) = nullptr;
void* logListenerUser = nullptr;

// The log file's name: "Log.txt", or with the dated option
// "LogYYYY_MM_DD_HH_MM_SS.txt" from the local time.
std::string LogFileName(bool dated) {
  if (!dated) return "Log.txt";
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char name[64];
  snprintf(name, sizeof name, "Log%d_%d_%d_%d_%d_%d.txt", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
           t.tm_min, t.tm_sec);
  return name;
}

}  // namespace

bool logDatedName = false;

void LogOpen() {
  std::error_code ec;
  logState.path = (std::filesystem::current_path(ec) / LogFileName(logDatedName)).string();
  std::filesystem::remove(logState.path, ec);
  FILE* f = fopen(logState.path.c_str(), "wb");
  if (f) fclose(f);
  logState.open = f != nullptr;
  logState.indent = 0;
  logState.atLineStart = true;
  logState.startMs = plat::TicksMs();
}

void LogWrite(const char* text) {
  if (text && logListener) logListener(text, logListenerUser);
  if (!text || !settings.logOutput || !logState.open) return;
  FILE* f = fopen(logState.path.c_str(), "ab");
  if (!f) return;
  // Written piece by piece, nothing allocated: the out-of-memory report comes this way.
  if (logState.atLineStart) {
    fprintf(f, "%llu:", static_cast<unsigned long long>(plat::TicksMs() - logState.startMs));
    for (int i = 0; i < logState.indent; ++i) fputc('\t', f);
  }
  size_t len = 0;
  for (const char* p = text; *p; ++p, ++len) {
    if (*p == '\n') fputc('\r', f);
    fputc(*p, f);
  }
  fclose(f);
  logState.atLineStart = len > 0 ? text[len - 1] == '\n' : logState.atLineStart;
}

void LogPrintf(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(buffer, sizeof buffer - 1, format, args);
  va_end(args);
  size_t length = n < 0 ? 0 : static_cast<size_t>(n);
  if (length > sizeof buffer - 2) length = sizeof buffer - 2;
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
  LogWrite(buffer);
}

void LogIndent(int delta) {
  logState.indent += delta;
  if (logState.indent < 0) logState.indent = 0;
}

}  // namespace media

int SetLogListener(void (*listener)(const char* text, void* user), void* user) {
  media::FacadeGuard guard;
  media::logListener = listener;
  media::logListenerUser = user;
  return 0;
}
