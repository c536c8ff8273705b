// Pictures built into the program, looked up by resource id (the window icon).
#pragma once

#include <cstdint>
#include <vector>

namespace media {

struct Icon {
  int id;
  int width, height;
  const uint32_t* pixels;  // 0xAARRGGBB
};

// The icon with this id, or null (the system's default icon is then used).
const Icon* FindIcon(int id);

// The game's icon (id 101) painted at size x size pixels (1..1024), 0xAARRGGBB,
// for the desktop's icon files; empty for a size out of range.
std::vector<uint32_t> PaintGameIcon(int size);

}  // namespace media
