// qmtool scores: the score table of a game folder.
//
//   qmtool scores [GAME_DIR]
//
// Prints GAME_DIR/data/sd/sd.zq (GAME_DIR defaults to the current folder) as
// five lines "RANK SCORE STAMP EVENTS", RANK 1 to 5, STAMP as stored, EVENTS
// the replay's event count; an empty slot prints as "RANK 0 - 0", and a
// missing file as five empty slots. Exit status 0 on success; 1 when the
// folder has no data/sd/, the file fails a check (one line on standard error
// names it: open, size, sum, check block, version or stamp) or standard
// output cannot be written; 2 for a usage error.
#include "qmtool/scores.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "qmtool/tool_files.h"
#include "save/save.h"

int ScoresMain(int argc, char** argv) {
  const char usage[] = "usage: qmtool scores [GAME_DIR]\n";
  if (AsksForHelp(argc, argv)) return PrintUsage(usage, true);
  if (argc > 2) return PrintUsage(usage);
  const std::string gameDir = argc == 2 ? argv[1] : ".";
  const std::string path = gameDir + "/" + ScoreTablePath;
  ScoreRecordView records[ScoreRecordCount] = {};
  // A missing table is an empty one, but only in a game folder that is there.
  struct stat st;
  if (stat((gameDir + "/" + SaveFolder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "qmtool scores: %s: no save folder %s/ there\n", gameDir.c_str(), SaveFolder);
    return 1;
  }
  // Whatever is there under the name (a dangling link too) is read and must pass.
  if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) {
    uint8_t payload[ScoreTablePayloadSize];
    SealedCheck check = ReadSealedFileChecked(path.c_str(), payload, sizeof payload);
    if (check != SealedCheck::Passed) {
      fprintf(stderr, "qmtool scores: %s: check failed: %s\n", path.c_str(), SealedCheckName(check));
      return 1;
    }
    if (!UnpackScoreTable(payload, records)) {
      fprintf(stderr, "qmtool scores: %s: check failed: stamp\n", path.c_str());
      return 1;
    }
  }
  for (int k = 0; k < ScoreRecordCount; ++k) {
    const ScoreRecordView& r = records[k];
    if (r.replayStamp[0] == 0)
      printf("%d 0 - 0\n", k + 1);
    else
      printf("%d %u %.20s %u\n", k + 1, r.score, r.replayStamp, r.replayEventCount);
  }
  return FinishStandardOutput("qmtool scores") ? 0 : 1;
}
