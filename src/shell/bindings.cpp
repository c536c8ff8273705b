// The bindings a new player starts with.
#include "media/media.h"
#include "shell/input.h"

InputBindings DefaultInputBindings() {
  // Return confirms as well as Z: the first key a new player tries.
  return InputBindings{
      {{KeyDown, 0}, {KeyLeft, 0}, {KeyRight, 0}, {KeyUp, 0}, {KeyZ, KeyReturn}, {KeyX, 0}, {KeyEscape, 0}},
      {0, 1, 2, 3, 4, 5, 10}};
}
