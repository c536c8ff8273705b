// The image area's life cycle and its screens: the two buffers and the
// handle table made at MediaInit (and warmed up once), dropped at MediaEnd,
// and the picture PresentFrame shows. The runtime calls these; they call the
// handle table, the draw targets and the blits, never the runtime.
#include <algorithm>
#include <vector>

#include "media/image/image.h"
#include "media/image/image_area.h"
#include "media/layer.h"
#include "media/runtime/runtime.h"

namespace media {

using namespace image;

bool ImageStartup(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  area.slots.assign(SlotCount, Record{});
  area.used = area.highWater = 0;
  area.screenW = width;
  area.screenH = height;
  area.back.assign(size_t(width) * size_t(height), 0);
  area.front.assign(size_t(width) * size_t(height), 0);
  area.state = DrawState{};
  area.state.clip = Rect{0, 0, width, height};
  return true;
}

void ImageShutdown() {
  area.slots.clear();
  area.slots.shrink_to_fit();
  area.used = area.highWater = 0;
  area.back.clear();
  area.front.clear();
  area.back.shrink_to_fit();
  area.front.shrink_to_fit();
  area.screenW = area.screenH = 0;
  area.rowTemp.clear();
  area.copyTemp.clear();
  area.state = DrawState{};
}

void ImageWarmUp() {
  SelectTarget(DrawTargetBack);
  SelectTarget(DrawTargetFront);
  int surface = CreateDrawSurface(256, 256);
  if (surface >= 0) FreeImage(surface, ImageFreeQuiet);
  int black = MakeBlank(256, 256, "");
  SelectTarget(DrawTargetBack);
  SetBlendMode(3, 128);  // one of the layer's other blend modes (image_blit.cpp)
  DrawImage(0, 0, black, DrawOpaque);
  SelectTarget(DrawTargetFront);
  SetBlendMode(BlendNone, AlphaFull);
  DrawImage(0, 0, black, DrawOpaque);
  int black2 = MakeBlank(256, 256, "");
  DrawImageStretched(0, 0, float(area.screenW), float(area.screenH), black2, DrawOpaque);
  FreeImage(black, ImageFreeQuiet);
  FreeImage(black2, ImageFreeQuiet);
  std::fill(area.back.begin(), area.back.end(), 0u);
  std::fill(area.front.begin(), area.front.end(), 0u);
  area.state.mode = BlendNone;
  area.state.param = AlphaFull;
}

const uint32_t* ImagePresentPixels(int* width, int* height, int* pitch) {
  const std::vector<uint32_t>& buf = area.state.target == DrawTargetFront ? area.front : area.back;
  *width = area.screenW;
  *height = area.screenH;
  *pitch = area.screenW;
  return buf.empty() ? nullptr : buf.data();
}

}  // namespace media
