// qmtool: command-line companion of the game.
#include <cstdio>
#include <cstring>

#include "qmtool/check.h"
#include "qmtool/icon.h"
#include "qmtool/pack.h"
#include "qmtool/replay_export.h"
#include "qmtool/replay_fuzz.h"
#include "qmtool/run.h"
#include "qmtool/scores.h"
#include "qmtool/seal.h"
#include "qmtool/stage_solve.h"
#include "qmtool/verify.h"
#include "qmtool/zq.h"

namespace {
// One subcommand: its name is matched exactly against argv[1], its summary is printed in the help
// listing, and its main function runs the command.
struct Command {
  const char* name;
  // Gets argc and argv with qmtool's own argv[0] dropped, so argv[0] is the command name; its
  // return value becomes the process exit status.
  int (*main)(int argc, char** argv);
  const char* summary;
};
// Help lists the commands in this order, and lookup takes the first exact match, so of two equal
// names only the first could ever run.
const Command CommandTable[] = {
    {"zq", ZqMain, "pack, list and unpack data archives"},
    {"check", CheckMain, "tell whether the game takes pictures, sounds and archives"},
    {"run", RunMain, "play the game (or one stage) headless from a key script"},
    {"stage-solve", StageSolveMain, "prove or refute a stage, with the keys of a clear"},
    {"pack", PackMain, "check a stage pack with the solver, or make one file of it"},
    {"seal", SealMain, "read and write sealed save files"},
    {"scores", ScoresMain, "print a game folder's score table"},
    {"replay-verify", ReplayVerifyMain, "check that recorded games replay to their scores"},
    {"replay-export", ReplayExportMain, "write a score table line as one replay file to share"},
    {"replay-fuzz", ReplayFuzzMain, "record random games and check that each replays true"},
    {"icon", IconMain, "paint the game's icon into a PNG"},
};
}  // namespace

int main(int argc, char** argv) {
  // A missing command counts as a usage error and a help request does not; both print the listing
  // to standard error.
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fprintf(stderr, "usage: qmtool COMMAND ...\n");
    for (const Command& c : CommandTable) fprintf(stderr, "  %-14s %s\n", c.name, c.summary);
    return argc < 2 ? 2 : 0;
  }
  // For example, "qmtool icon 64 a.png" calls IconMain with argc 3 and argv {"icon", "64",
  // "a.png"}.
  for (const Command& c : CommandTable)
    if (!strcmp(argv[1], c.name)) return c.main(argc - 1, argv + 1);
  // An unknown name exits with 2, the same status as a missing command.
  fprintf(stderr, "qmtool: unknown command '%s'\n", argv[1]);
  return 2;
}
