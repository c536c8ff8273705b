// qmtool: command-line companion of the game.
#include <cstdio>
#include <cstring>

#include "qmtool/check.h"
#include "qmtool/zq.h"

int main(int argc, char** argv) {
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fprintf(stderr, "usage: qmtool COMMAND ...\n  zq      pack, list and unpack data archives\n"
                    "  check   tell whether the game takes pictures, sounds and archives\n");
    return argc < 2 ? 2 : 0;
  }
  if (!strcmp(argv[1], "zq")) return ZqMain(argc - 1, argv + 1);
  if (!strcmp(argv[1], "check")) return CheckMain(argc - 1, argv + 1);
  fprintf(stderr, "qmtool: unknown command '%s'\n", argv[1]);
  return 2;
}
