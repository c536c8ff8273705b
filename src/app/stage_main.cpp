// quillmarsh-stage: one stage played by hand in a real window, for people
// designing stages.
//
//   quillmarsh-stage STAGE_FILE [--mode 0..3] [--visited rgby] [--taken SLOTS]
//
// Runs in the game folder (its data set gives the tables, pictures and
// sounds); STAGE_FILE is read as a plain file, wherever it is. The stage
// starts again after a death or a clear, under the same flags. Prints "exit
// CODE" for each exit code reached and "death" for each death on standard
// output. Escape or closing the window quits (the language is never chosen
// here, so the frame step ends the program on Escape instead of pausing).
//
// Exit status: 0 when quit; 1 when the program cannot start or the stage
// cannot be loaded; 2 for bad arguments.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/events.h"
#include "app/app.h"
#include "shell/shell.h"
#include "stage/resources.h"
#include "stage/run.h"
#include "stage/run_flags.h"
#include "stage/single_stage.h"

namespace {
void PrintEvent(GameEvent event, const char* detail) {
  if (event == GameEvent::Exit) printf("exit %s\n", detail);
  if (event == GameEvent::Death) printf("death\n");
  fflush(stdout);
}

const char StageUsage[] = "usage: quillmarsh-stage STAGE_FILE [--mode 0..3] [--visited rgby] [--taken SLOTS]\n";
int Usage() {
  fputs(StageUsage, stderr);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  RunFlags flags;
  std::string stage;
  // --help or -h anywhere is a question, never a stage file or a value.
  for (int i = 1; i < argc; ++i)
    if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
      fputs(StageUsage, stdout);
      return 0;
    }
  for (int i = 1; i < argc; ++i) {
    const int flag = ParseRunFlag(argc, argv, &i, FlagMode | FlagVisited | FlagTaken, &flags, "quillmarsh-stage");
    if (flag < 0) return 2;
    if (flag > 0) continue;
    if (!stage.empty() || argv[i][0] == '-') return Usage();
    stage = argv[i];
  }
  if (stage.empty()) return Usage();
  if (stage[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) stage = std::string(cwd) + "/" + stage;
  }
  // Opened without waiting and only as a regular file: a FIFO must not hang the start.
  const int fd = open(stage.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  const bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (fd >= 0) close(fd);
  if (!regular) {
    fprintf(stderr, "quillmarsh-stage: cannot read stage file %s\n", stage.c_str());
    return 2;
  }
  shellState.allowOtherInstances = true;
  Startup(1.0f);
  LoadGameResources();
  SetGameEventListener(PrintEvent);
  // The stage generator runs on from attempt to attempt, as in a game run,
  // so the trial stage shows its patterns in turn.
  uint32_t random = flags.seed;
  for (;;) {
    ApplyRunFlags(flags);
    stageRun.gameRandomState = random;
    const SingleStageEnd end = PlaySingleStage(stage.c_str());
    random = stageRun.gameRandomState;
    if (end == SingleStageEnd::Unplayable) {
      shellState.exitStatus = 1;
      Shutdown();
    }
  }
}
