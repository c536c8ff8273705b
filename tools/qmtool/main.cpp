// qmtool: command-line companion of the game.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fprintf(stderr, "usage: qmtool COMMAND ...\n");
    return argc < 2 ? 2 : 0;
  }
  fprintf(stderr, "qmtool: unknown command '%s'\n", argv[1]);
  return 2;
}
