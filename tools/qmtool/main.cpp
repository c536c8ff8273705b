// qmtool: command-line companion of the game.
#include <cstdio>
#include <cstring>

#include "qmtool/icon.h"
#include "qmtool/run.h"
#include "qmtool/scores.h"
#include "qmtool/seal.h"
#include "qmtool/stage_solve.h"
#include "qmtool/verify.h"
#include "qmtool/zq.h"

int main(int argc, char** argv) {
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fprintf(stderr, "usage: qmtool COMMAND ...\n  zq      pack, list and unpack data archives\n  run     play the game headless from a key script\n  stage-solve  prove or refute a stage\n  seal    read and write sealed save files\n  scores  print a game folder's score table\n  replay-verify  check that recorded games replay to their scores\n  icon    paint the game's icon into a PNG\n");
    return argc < 2 ? 2 : 0;
  }
  if (!strcmp(argv[1], "zq")) return ZqMain(argc - 1, argv + 1);
  if (!strcmp(argv[1], "run")) return RunMain(argc - 1, argv + 1);
  if (!strcmp(argv[1], "seal")) return SealMain(argc - 1, argv + 1);
  if (!strcmp(argv[1], "scores")) return ScoresMain(argc - 1, argv + 1);
  if (!strcmp(argv[1], "stage-solve")) return StageSolveMain(argc - 1, argv + 1);
  if (!strcmp(argv[1], "replay-verify")) return ReplayVerifyMain(argc - 1, argv + 1);
  if (!strcmp(argv[1], "icon")) return IconMain(argc - 1, argv + 1);
  fprintf(stderr, "qmtool: unknown command '%s'\n", argv[1]);
  return 2;
}
