// quillmarsh-stage: one stage played by hand in a real window, for people
// designing stages.
//
//   quillmarsh-stage STAGE_FILE [--mode 0..3] [--visited rgby] [--taken SLOTS]
//   quillmarsh-stage PACK [--mode 0..3] [--visited rgby] [--taken SLOTS]
//
// Runs in the game folder (its data set gives the tables, pictures and
// sounds); STAGE_FILE is read as a plain file, wherever it is. The stage
// starts again after a death or a clear, under the same flags. Prints "exit
// CODE" for each exit code reached and "death" for each death on standard
// output.
// PACK is a player's stage pack (a folder of stage files or a pack file made
// by `qmtool pack make`): its stages play in the pack's order, a death
// starting the stage again and a clear moving on to the next (after the last,
// the first). "stage NAME" is printed as each one starts; a stage that does
// not load is left out with a line on standard error. Escape or closing the window quits (the language is never chosen
// here, so the frame step ends the program on Escape instead of pausing).
//
// Exit status: 0 when quit; 1 when the program cannot start or the stage
// cannot be loaded; 2 for bad arguments.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/events.h"
#include "app/app.h"
#include "shell/shell.h"
#include "stage/pack.h"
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

const char StageUsage[] = "usage: quillmarsh-stage STAGE_FILE|PACK [--mode 0..3] [--visited rgby] [--taken SLOTS]\n";
int Usage() {
  fputs(StageUsage, stderr);
  return 2;
}

bool IsPack(const std::string& path, bool folder) {
  if (folder) return true;
  const size_t magic = strlen(PackFileMagic);
  char head[64] = {};
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  const size_t n = fread(head, 1, magic + 1, f);
  fclose(f);
  return n == magic + 1 && !memcmp(head, PackFileMagic, magic) && head[magic] == '\n';
}

// The pack's stages, each checked and written plainly into a scratch folder
// of its own (removed at the end): the paths in play order, with their names.
std::string scratchFolder;
std::vector<std::string> scratchFiles;

void RemoveScratch() {
  for (const std::string& file : scratchFiles) unlink(file.c_str());
  if (!scratchFolder.empty()) rmdir(scratchFolder.c_str());
}

bool PreparePack(const std::string& path, std::vector<std::string>* names) {
  Pack pack;
  std::string why;
  if (!ReadPack(path, &pack, &why)) {
    fprintf(stderr, "quillmarsh-stage: cannot read the pack %s (%s)\n", PrintableName(path).c_str(), why.c_str());
    return false;
  }
  for (const std::string& note : pack.notes) fprintf(stderr, "quillmarsh-stage: %s\n", note.c_str());
  const char* tmpdir = getenv("TMPDIR");
  std::string folder = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/quillmarsh-stage.XXXXXX";
  if (!mkdtemp(&folder[0])) {
    fprintf(stderr, "quillmarsh-stage: cannot make a scratch folder\n");
    return false;
  }
  scratchFolder = folder;
  atexit(RemoveScratch);
  for (const PackStage& stage : pack.stages) {
    std::string normalized;
    const std::string reason =
        stage.refused.empty() ? CheckStageText(stage.bytes, stage.theme, &normalized) : stage.refused;
    if (!reason.empty()) {
      fprintf(stderr, "quillmarsh-stage: %s left out (%s)\n", PrintableName(stage.name).c_str(), reason.c_str());
      continue;
    }
    const std::string file = folder + "/" + std::to_string(scratchFiles.size()) + ".txt";
    FILE* f = fopen(file.c_str(), "wb");
    const bool written = f && fwrite(normalized.data(), 1, normalized.size(), f) == normalized.size();
    if (f && fclose(f) != 0) continue;
    if (!written) continue;
    scratchFiles.push_back(file);
    names->push_back(PrintableName(stage.name));
  }
  if (scratchFiles.empty()) {
    fprintf(stderr, "quillmarsh-stage: no stage of the pack loads\n");
    return false;
  }
  return true;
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
  const bool opened = fd >= 0 && fstat(fd, &st) == 0;
  const bool regular = opened && S_ISREG(st.st_mode);
  const bool folder = opened && S_ISDIR(st.st_mode);
  if (fd >= 0) close(fd);
  if (!regular && !folder) {
    fprintf(stderr, "quillmarsh-stage: cannot read stage file %s\n", stage.c_str());
    return 2;
  }
  std::vector<std::string> names;
  const bool pack = IsPack(stage, folder);
  if (pack && !PreparePack(stage, &names)) return 2;
  shellState.allowOtherInstances = true;
  Startup(1.0f);
  LoadGameResources();
  SetGameEventListener(PrintEvent);
  // The stage generator runs on from attempt to attempt, as in a game run,
  // so the trial stage shows its patterns in turn.
  uint32_t random = flags.seed;
  size_t next = 0;
  for (bool announce = true;;) {
    if (pack && announce) {
      printf("stage %s\n", names[next].c_str());
      fflush(stdout);
    }
    ApplyRunFlags(flags);
    stageRun.gameRandomState = random;
    const SingleStageEnd end = PlaySingleStage(pack ? scratchFiles[next].c_str() : stage.c_str());
    random = stageRun.gameRandomState;
    if (end == SingleStageEnd::Unplayable) {
      shellState.exitStatus = 1;
      Shutdown();
    }
    announce = end == SingleStageEnd::Cleared;
    if (pack && announce) next = (next + 1) % scratchFiles.size();
  }
}
