// Draw targets: the two screen buffers or an image made as a drawing surface,
// and the clip rectangle, which follows the target's size when it changes.
#include <algorithm>
#include <vector>

#include "media/image/image.h"
#include "media/image/image_area.h"
#include "media/layer.h"
#include "media/runtime/runtime.h"

namespace media {
namespace image {

// Screen ids map to the whole back or front buffer with pitch equal to the screen width; other ids
// are looked up as images, starting at their offset inside shared storage with the storage's width
// as pitch. An empty buffer or unknown handle gives a default Target.
Target CurrentTarget() {
  Target t;
  if (area.state.target == DrawTargetBack || area.state.target == DrawTargetFront) {
    std::vector<uint32_t>& buf = area.state.target == DrawTargetBack ? area.back : area.front;
    if (buf.empty()) return t;
    t.px = buf.data();
    t.width = t.pitch = area.screenW;
    t.height = area.screenH;
    return t;
  }
  Record* r = Lookup(area.state.target);
  if (!r) return t;
  t.image = r;
  t.pitch = r->storage->width;
  t.px = r->storage->px.data() + size_t(r->offsetY) * size_t(t.pitch) + size_t(r->offsetX);
  t.width = r->width;
  t.height = r->height;
  return t;
}

// While the screen size is still 0, the settings' screen size is reported; unknown handles give 0
// by 0.
void TargetSize(int target, int* w, int* h) {
  if (target == DrawTargetBack || target == DrawTargetFront) {
    *w = area.screenW ? area.screenW : settings.screenWidth;
    *h = area.screenH ? area.screenH : settings.screenHeight;
  } else if (Record* r = Lookup(target)) {
    *w = r->width;
    *h = r->height;
  } else {
    *w = *h = 0;
  }
}

// Clamps the stored clip into this target, so a clip set for a larger target yields a smaller or
// empty rectangle.
Rect ClipFor(const Target& t) {
  Rect c = area.state.clip;
  c.left = std::clamp(c.left, 0, t.width);
  c.right = std::clamp(c.right, 0, t.width);
  c.top = std::clamp(c.top, 0, t.height);
  c.bottom = std::clamp(c.bottom, 0, t.height);
  return c;
}

// Drawing into an image re-applies its colour key over each drawn row and raises its storage
// version; screens and empty rectangles are left alone.
void FinishImageTarget(const Target& t, const Rect& drawn) {
  if (!t.image || drawn.left >= drawn.right || drawn.top >= drawn.bottom) return;
  for (int y = drawn.top; y < drawn.bottom; ++y)
    BakeKey(t.px + size_t(y) * size_t(t.pitch) + size_t(drawn.left), size_t(drawn.right - drawn.left),
            t.image->colorKey, false);
  ++t.image->storage->version;
}

// The clip resets to the whole new target only when the size changes, so moving between back and
// front, or between equal-sized images, keeps a narrowed clip.
int SelectTarget(int target) {
  if (target != DrawTargetBack && target != DrawTargetFront && !Lookup(target)) return -1;
  int oldW = 0, oldH = 0, newW = 0, newH = 0;
  TargetSize(area.state.target, &oldW, &oldH);
  TargetSize(target, &newW, &newH);
  area.state.target = target;
  if (oldW != newW || oldH != newH) area.state.clip = Rect{0, 0, newW, newH};
  return 0;
}

}  // namespace image

int ImageSelectTarget(int target) { return image::SelectTarget(target); }

}  // namespace media

using namespace media;
using namespace media::image;

// Corners may come in either order and are clamped to the current target: (50, 10, -20, 30) on 640
// by 480 becomes (0, 10, 50, 30).
int SetClipRect(int left, int top, int right, int bottom) {
  FacadeGuard guard;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  int w = 0, h = 0;
  TargetSize(area.state.target, &w, &h);
  area.state.clip =
      Rect{std::clamp(left, 0, w), std::clamp(top, 0, h), std::clamp(right, 0, w), std::clamp(bottom, 0, h)};
  return 0;
}
