// Program entry: the game on the sdl backend.
#include "shell/shell.h"

int main() { GameMain(); }
