// Program entry: the game on the sdl backend.
#include "app/app.h"

#include <cstring>

// `quillmarsh --replay FILE` (or `quillmarsh FILE`, as the desktop opens a
// replay file) watches a replay file to share; any other start plays the game.
int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--replay") == 0) WatchReplayFile(argv[2]);
  if (argc == 2 && argv[1][0] != '-') WatchReplayFile(argv[1]);
  GameMain();
}
