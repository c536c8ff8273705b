// Pictures built into the program, looked up by resource id (the window icon).
#pragma once

#include <cstdint>

namespace media {

struct Icon {
  int id;
  int width, height;
  const uint32_t* pixels;  // 0xAARRGGBB
};

// The icon with this id, or null (the system's default icon is then used).
const Icon* FindIcon(int id);

}  // namespace media
