// qmtool replay-export: one score table line as a replay file to share.
//
//   qmtool replay-export GAME_DIR RANK OUT
//
// Writes OUT (whole or not at all): the record of line RANK (1 to 5) of
// GAME_DIR's score table, its replay and the identity of GAME_DIR's data set,
// the file that `qmtool replay-verify FILE`, `quillmarsh --replay FILE` and
// the score browser's import read. Prints nothing on success.
//
// Exit status: 0 when OUT is written; 1 with one line on standard error when
// the table has no such line, the table or the replay fails a check, or OUT
// cannot be written; 2 for bad arguments.
#include "qmtool/replay_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/file/archive_format.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "qmtool/tool_files.h"
#include "save/save.h"
#include "save/shared_replay.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: qmtool replay-export GAME_DIR RANK OUT\n");
  return 2;
}

int Fail(const std::string& line) {
  fprintf(stderr, "qmtool replay-export: %s\n", line.c_str());
  return 1;
}

// OUT as given from the folder qmtool was started in.
std::string FromStartFolder(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

int ReplayExportMain(int argc, char** argv) {
  if (argc != 4) return Usage();
  char* end = nullptr;
  errno = 0;
  const long rank = strtol(argv[2], &end, 10);
  if (errno || end == argv[2] || *end || argv[3][0] == 0) return Usage();
  const std::string gameDir = argv[1];
  const std::string out = FromStartFolder(argv[3]);
  if (rank < 1 || rank > ScoreRecordCount) return Fail("no line " + std::string(argv[2]) + " in the score table");
  if (chdir(gameDir.c_str()) != 0) return Fail("cannot enter " + gameDir);

  // The table as the game reads it; a missing one has no lines.
  struct stat st;
  if (stat(ScoreTablePath, &st) != 0)
    return Fail(gameDir + ": no line " + std::to_string(rank) + " in the score table");
  uint8_t table[ScoreTablePayloadSize];
  const SealedCheck check = ReadSealedFileChecked(ScoreTablePath, table, sizeof table);
  if (check != SealedCheck::Passed)
    return Fail(gameDir + "/" + ScoreTablePath + ": check failed: " + SealedCheckName(check));
  ScoreRecordView records[ScoreRecordCount];
  if (!UnpackScoreTable(table, records)) return Fail(gameDir + "/" + ScoreTablePath + ": check failed: stamp");
  const ScoreRecordView& record = records[rank - 1];
  if (!record.replayStamp[0]) return Fail(gameDir + ": no line " + std::to_string(rank) + " in the score table");

  // The data set, read as the game reads it, for its identity.
  headless::Reset(0);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  SetScreenMode(640, 480, 32, 60);
  if (MediaInit() != 0) return Fail("the media layer did not start");
  SetArchiveExtension("zq");
  SetArchiveKey(media::archive::GameKey);
  SharedReplay shared;
  std::string why;
  const bool made = SharedReplayOfRecord(record, &shared, &why);
  MediaEnd();
  if (!made) return Fail(gameDir + "/" + why);
  const std::vector<uint8_t> bytes = PackSharedReplay(shared);
  if (!WriteWholeFile(
          out, [&](FILE* f) { return fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); }, &why))
    return Fail("cannot write " + out + " (" + why + ")");
  return 0;
}
