// qmtool replay-verify: plays the replay of every filled record of a game
// folder's score table back through the real game run, headless, and checks
// that it reaches the recorded score.
//
//   qmtool replay-verify [GAME_DIR] [--draw]
//   qmtool replay-verify FILE [--game GAME_DIR] [--draw]
//
// One line per filled record: "RANK RECORDED REPLAYED ok|MISMATCH" (RANK 1 to
// 5; REPLAYED is "-" when the replay file is damaged, with one line on
// standard error naming the file and the failed check). Rasterising is off
// unless --draw. A replay that does not end within a long margin after its
// last recorded change is stopped and counts as a mismatch.
//
// The table and the replays it names are read together before anything is
// played, so a game playing on the folder meanwhile (and dropping a record)
// changes nothing of what is checked.
//
// FILE is a replay file to share (`qmtool replay-export`): its record is
// played on the data set of GAME_DIR (the current folder by default) and
// printed as one line with RANK 1. A file made with another data set is not
// played: its line says MISMATCH, one line on standard error says why.
//
// Exit status: 0 when every record replays to its score; 1 on any mismatch,
// damaged file, a folder without data/sd/ or standard output that cannot be
// written (a damaged score table ends at once with its line); 2 for bad
// arguments.
#include "qmtool/verify.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "qmtool/tool_files.h"
#include "save/replay.h"
#include "save/save.h"
#include "save/shared_replay.h"
#include "shell/events.h"
#include "shell/shell.h"
#include "app/app.h"

namespace {
// Frames a replay may run past its last recorded change before it is stopped.
constexpr uint32_t EndMargin = 30000;

struct VerifySession {
  uint32_t stopAtFrame = 0;
  bool stopped = false;
};
VerifySession verify;

void StopRunawayReplay() {
  if (replayState.playing && shellState.frameCounter >= verify.stopAtFrame && !verify.stopped) {
    verify.stopped = true;
    shellState.replayAbortRequested = true;
  }
}

const char VerifyUsage[] =
    "usage: qmtool replay-verify [GAME_DIR] [--draw]\n"
    "       qmtool replay-verify FILE [--game GAME_DIR] [--draw]\n";
int Usage() { return PrintUsage(VerifyUsage); }

// What the check plays: the score table and every replay it names, read
// together. A game running on the folder replaces the table by a rename,
// writes a new replay before the table that names it and removes a dropped
// one only after the table that no longer names it: the table read again
// after the replays, byte for byte the same, says no write came between and
// the files read belong together.
struct FolderSnapshot {
  ScoreRecordView records[ScoreRecordCount] = {};
  std::vector<uint8_t> images[ScoreRecordCount];
  std::string why[ScoreRecordCount];  // empty when the replay was read whole
};

// The table file's bytes (at most a little more than a table: anything
// larger fails its check anyway); empty when there is none.
std::vector<uint8_t> TableBytes() {
  std::vector<uint8_t> bytes;
  FILE* file = fopen(ScoreTablePath, "rb");
  if (!file) return bytes;
  bytes.resize(ScoreTablePayloadSize + SealedOverhead + 1);
  bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
  fclose(file);
  return bytes;
}

enum class Taken { Done, TableDamaged, KeptChanging };

Taken TakeSnapshot(FolderSnapshot* snapshot, std::string* why) {
  // A game writes its table a few times a minute at most: a second of
  // attempts a few milliseconds apart always finds a quiet moment.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (attempt > 0) usleep(5000);
    const std::vector<uint8_t> before = TableBytes();
    *snapshot = FolderSnapshot();
    if (!before.empty()) {
      uint8_t payload[ScoreTablePayloadSize];
      const SealedCheck check = UnsealImage(before.data(), before.size(), payload, sizeof payload);
      if (check != SealedCheck::Passed || !UnpackScoreTable(payload, snapshot->records)) {
        if (TableBytes() != before) continue;
        *why = check != SealedCheck::Passed ? SealedCheckName(check) : "stamp";
        return Taken::TableDamaged;
      }
    }
    for (int rank = 0; rank < ScoreRecordCount; ++rank) {
      const ScoreRecordView& record = snapshot->records[rank];
      if (!record.replayStamp[0]) continue;
      char path[64];
      ReplayPathOf(record.replayStamp, path);
      ReadReplayImage(path, record.replayEventCount, &snapshot->images[rank], &snapshot->why[rank]);
    }
    if (TableBytes() == before) return Taken::Done;
  }
  return Taken::KeptChanging;
}

// The headless game, quiet and undrawn unless asked, in the current folder.
void StartVerifyingGame(bool draw) {
  headless::Reset(0);
  headless::SetFrameCapture(false);
  // Nobody hears it here: sounds are measured, not decoded or mixed.
  SetSoundSilent(1);
  SetRasterizing(draw ? 1 : 0);
  SetFrameHook(StopRunawayReplay);
  // It only reads the folder: it may check a game folder while the game plays there.
  shellState.allowOtherInstances = true;
  Startup(1.0f);
  shellState.language = 2;
}

// Plays the replay started for `recorded` to its end; its table line.
bool PlayAndPrintLine(int rank, uint32_t recorded) {
  uint32_t lastChange = 0;
  if (replayState.events.tail) {
    ReplayEvent last;
    memcpy(&last, replayState.events.tail->data, sizeof last);
    lastChange = last.frame;
  }
  verify.stopped = false;
  verify.stopAtFrame = shellState.frameCounter + lastChange + EndMargin;
  GameRun();
  const uint32_t replayed = GetCurrentScore();
  EndReplayPlayback();
  shellState.replayAbortRequested = false;
  shellState.returnToTitleRequested = false;
  const bool ok = !verify.stopped && replayed == recorded;
  printf("%d %u %u %s\n", rank, recorded, replayed, ok ? "ok" : "MISMATCH");
  fflush(stdout);
  return ok;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One replay file to share, on the data set of `gameDir`.
int VerifySharedFile(const std::string& file, const std::string& gameDir, bool draw) {
  SharedReplay shared;
  std::string why;
  if (!ReadSharedReplay(file.c_str(), &shared, &why)) {
    fprintf(stderr, "qmtool replay-verify: %s: %s\n", file.c_str(), why.c_str());
    return 1;
  }
  if (chdir(gameDir.c_str()) != 0) {
    fprintf(stderr, "qmtool replay-verify: cannot enter %s\n", gameDir.c_str());
    return 2;
  }
  StartVerifyingGame(draw);
  bool ok = false;
  const uint64_t here = DataSetIdentity();
  if (here != shared.dataSetId) {
    printf("1 %u - MISMATCH\n", shared.record.score);
    fprintf(stderr, "qmtool replay-verify: %s: made with another data set (%s, this one is %s): not played\n",
            file.c_str(), DataSetIdentityText(shared.dataSetId).c_str(), DataSetIdentityText(here).c_str());
  } else if (StartReplayPlayback(shared.payload.data(), shared.record.replayEventCount, false) == ReplayCheck::Passed) {
    ok = PlayAndPrintLine(1, shared.record.score);
  }
  const bool written = FinishStandardOutput("qmtool replay-verify");
  shellState.exitStatus = ok && written ? 0 : 1;
  Shutdown();
}
}  // namespace

int ReplayVerifyMain(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) return PrintUsage(VerifyUsage, true);
  std::string gameDir = ".", gameOption;
  bool draw = false, dirGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--draw"))
      draw = true;
    else if (!strcmp(argv[i], "--game") && i + 1 < argc && gameOption.empty())
      gameOption = argv[++i];
    else if (argv[i][0] != '-' && !dirGiven) {
      gameDir = argv[i];
      dirGiven = true;
    } else {
      return Usage();
    }
  }
  if (dirGiven && IsRegularFile(gameDir)) return VerifySharedFile(gameDir, gameOption.empty() ? "." : gameOption, draw);
  if (!gameOption.empty()) return Usage();
  if (chdir(gameDir.c_str()) != 0) {
    fprintf(stderr, "qmtool replay-verify: cannot enter %s\n", gameDir.c_str());
    return 2;
  }
  // Nothing to check is not a check that passed.
  struct stat st;
  if (stat(SaveFolder, &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "qmtool replay-verify: %s: no save folder %s/ there\n", gameDir.c_str(), SaveFolder);
    return 1;
  }
  // It only reads the folder, and reads the table with its replays together
  // (below): it may check a game folder while the game plays there.
  StartVerifyingGame(draw);

  FolderSnapshot snapshot;
  std::string why;
  const Taken taken = TakeSnapshot(&snapshot, &why);
  if (taken != Taken::Done) {
    if (taken == Taken::TableDamaged)
      fprintf(stderr, "qmtool replay-verify: %s: check failed: %s\n", ScoreTablePath, why.c_str());
    else
      fprintf(stderr, "qmtool replay-verify: %s: the running game keeps changing the table; try again\n",
              ScoreTablePath);
    shellState.exitStatus = 1;
    Shutdown();
  }
  bool allOk = true;
  for (int rank = 0; rank < ScoreRecordCount; ++rank) {
    const ScoreRecordView& record = snapshot.records[rank];
    if (!record.replayStamp[0]) continue;
    char path[64];
    ReplayPathOf(record.replayStamp, path);
    std::string refused = snapshot.why[rank];
    if (refused.empty() &&
        !LoadReplayImageForPlayback(snapshot.images[rank].data(), snapshot.images[rank].size(), record.replayEventCount,
                                    false, &refused) &&
        refused.empty())
      refused = "?";
    if (!refused.empty()) {
      fprintf(stderr, "qmtool replay-verify: %s: check failed: %s\n", path, refused.c_str());
      printf("%d %u - MISMATCH\n", rank + 1, record.score);
      allOk = false;
      continue;
    }
    snapshot.images[rank].clear();
    allOk = PlayAndPrintLine(rank + 1, record.score) && allOk;
  }
  const bool written = FinishStandardOutput("qmtool replay-verify");
  shellState.exitStatus = allOk && written ? 0 : 1;
  Shutdown();
}
