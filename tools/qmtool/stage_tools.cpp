// The game folder and the headless start-up shared by the stage commands.
#include "qmtool/stage_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "media/media.h"
#include "platform/headless/headless.h"
#include "shell/events.h"
#include "app/app.h"
#include "shell/shell.h"
#include "stage/resources.h"

namespace {
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Start-up ends the process on its own failures; a tool reports them as bad input.
[[noreturn]] void StartupFailed(int status) {
  fflush(stdout);
  _Exit(status == 0 ? 0 : 2);
}
}  // namespace

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

bool StartInGameFolder(const std::string& gameDir, bool draw, bool mix, const char* tool) {
  if (chdir(gameDir.c_str()) != 0) {
    fprintf(stderr, "%s: cannot enter the game folder %s\n", tool, gameDir.c_str());
    return false;
  }
  if (!Exists("data.zq") && !Exists("data/res")) {
    fprintf(stderr, "%s: no data set in %s (no data.zq and no data/res/)\n", tool, gameDir.c_str());
    return false;
  }
  mkdir("data", 0755);
  mkdir("data/sd", 0755);
  headless::Reset(0);
  headless::SetFrameCapture(false);
  const ExitHook previous = GetExitHook();
  SetExitHook(StartupFailed);
  shellState.allowOtherInstances = true;
  // Nobody hears a tool's run: sounds are measured, not decoded or mixed,
  // and end on the same frames.
  SetSoundSilent(mix ? 0 : 1);
  Startup(1.0f);
  SetExitHook(previous);
  SetRasterizing(draw ? 1 : 0);
  LoadGameResources();
  return true;
}
