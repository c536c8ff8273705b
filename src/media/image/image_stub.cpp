// Placeholder until the image area lands.
#include <vector>
#include "media/image/image.h"
#include "media/layer.h"
#include "media/runtime/runtime.h"
namespace {
// Zero-filled screen of bw by bh pixels that ImagePresentPixels returns; nothing here draws into
// it, so its pixels stay 0.
std::vector<uint32_t> backBuffer;
int bw = 0, bh = 0;
}
namespace media {
// Records the size and zero-fills width * height pixels; returns true for every size it is given.
bool ImageStartup(int width, int height) { bw = width; bh = height; backBuffer.assign(size_t(width) * height, 0); return true; }
void ImageShutdown() { backBuffer.clear(); }
void ImageWarmUp() {}
// Only the two screen ids are accepted; any other id gives -1.
int ImageSelectTarget(int target) { return (target == DrawTargetBack || target == DrawTargetFront) ? 0 : -1; }
const uint32_t* ImagePresentPixels(int* w, int* h, int* pitch) { *w = bw; *h = bh; *pitch = bw; return backBuffer.data(); }
}
int SetTransparentColor(int, int, int) { return 0; }
// Loading, sub-images, freeing, drawing and surface creation all fail with -1, while the setters
// succeed with 0 and change nothing.
int LoadImage(const char*, int) { return -1; }
int CreateSubImage(int, int, int, int, int) { return -1; }
int FreeImage(int, int) { return -1; }
int DrawImage(float, float, int, int) { return -1; }
int DrawImageStretched(float, float, float, float, int, int) { return -1; }
int DrawRectangle(int, int, int, int, uint32_t, int) { return 0; }
// Keeps the low 8 bits of each component and leaves the top byte 0: (300, 0, 1) packs to
// 0x002C0001.
uint32_t PackColor(int r, int g, int b) { return (uint32_t(r & 255) << 16) | (uint32_t(g & 255) << 8) | uint32_t(b & 255); }
int SetBlendMode(int, int) { return 0; }
int SetDrawBrightness(int, int, int) { return 0; }
int SetClipRect(int, int, int, int) { return 0; }
int SetDrawFilterMode(int) { return 0; }
int CreateDrawSurface(int, int) { return -1; }
int SetRasterizing(int) { return 0; }
