// Program entry: the game on the sdl backend.
#include "app/app.h"

int main() { GameMain(); }
