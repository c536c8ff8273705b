// Blits and fills on the software path: clipping, mapping source rows to
// target rows (nearest or bilinear, mirrored when the corners are swapped) and
// picking a row kernel (kernels.cpp) or the per-pixel arithmetic of the other
// blend modes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "media/image/image.h"
#include "media/image/image_area.h"
#include "media/image/image_internal.h"
#include "media/layer.h"

namespace media {
namespace image {
namespace {

// ---- pixel arithmetic of the layer's other blend modes ----

// Modes 2-9 on the software path; 6, 7 and unknown numbers blend as mode 1.
uint32_t OtherModePixel(int mode, uint32_t s, uint32_t d, uint32_t a) {
  uint32_t out = d & 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    uint32_t sc = (s >> (8 * c)) & 255, dc = (d >> (8 * c)) & 255, v;
    switch (mode) {
      case 2:
      case 5:
        v = std::min<uint32_t>(255, dc + Div255(sc * a));
        break;
      case 3:
      case 9:
        v = Div255(sc * (255 - dc));
        break;
      case 4:
        v = Div255(dc * sc);
        break;
      case 8:
        v = dc;
        break;
      default:
        v = Div255(sc * a + dc * (255 - a));
        break;
    }
    out |= v << (8 * c);
  }
  return out;
}

bool KernelMode(int mode) { return mode == BlendNone || mode == BlendAlpha; }

// How the rows of one draw call meet the target.
struct SpanMode {
  bool useAlpha;  // the transparent flag is set and the image is not wholly opaque
  bool keyOnly;   // its alpha is only ever 0 or 255 (no alpha channel, colour key baked in)
  bool screen;    // the target is a screen buffer, whose top bytes are always 0
};

// Rows of source pixels onto the target under the drawing state.
void BlendRows(const uint32_t* src, size_t srcPitch, uint32_t* dst, size_t dstPitch, int n, int rows,
               const SpanMode& mode) {
  const DrawState& st = area.state;
  const bool useAlpha = mode.useAlpha;
  if (KernelMode(st.mode)) {
    BlendParams p;
    std::copy(st.bright, st.bright + 3, p.bright);
    p.param = uint16_t(st.mode == BlendNone ? AlphaFull : st.param);
    p.useAlpha = useAlpha;
    p.keyOnly = mode.keyOnly;
    const Kernels& k = ActiveKernels();
    if (!useAlpha && p.param == 255 && p.bright[0] == 255 && p.bright[1] == 255 && p.bright[2] == 255)
      (mode.screen ? k.copyRgb : k.copy)(src, ptrdiff_t(srcPitch), dst, ptrdiff_t(dstPitch), n, rows);
    else
      k.blend(src, ptrdiff_t(srcPitch), dst, ptrdiff_t(dstPitch), n, rows, p);
    return;
  }
  BlendParams scale;
  std::copy(st.bright, st.bright + 3, scale.bright);
  for (int y = 0; y < rows; ++y, src += srcPitch, dst += dstPitch)
    for (int i = 0; i < n; ++i) {
      uint32_t s = src[i];
      uint32_t alpha = s >> 24;
      if (useAlpha && alpha == 0) continue;
      uint32_t sc = 0;
      for (int c = 0; c < 3; ++c) sc |= Div255(((s >> (8 * c)) & 255) * scale.bright[c]) << (8 * c);
      uint32_t a = useAlpha ? Div255(alpha * uint32_t(st.param)) : uint32_t(st.param);
      dst[i] = OtherModePixel(st.mode, sc, dst[i], a);
    }
}

// Rounds to the nearest whole pixel, ties to even. False for values no picture
// could reach (NaN, infinities, far off the target).
bool ToPixel(float v, int* out) {
  if (!(std::fabs(v) < 1.0e8f)) return false;
  double r = std::nearbyint(double(v));  // the default rounding mode: ties to even
  *out = int(r);
  return true;
}

// Draws `r` onto the target at the whole-pixel rectangle (x1, y1)-(x2, y2);
// x2 < x1 or y2 < y1 mirrors the picture.
void Blit(Record& r, int x1, int y1, int x2, int y2, bool transparent) {
  Target t = CurrentTarget();
  if (!t.px) return;
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  const int64_t dw = right - left, dh = bottom - top;
  if (dw == 0 || dh == 0 || r.width <= 0 || r.height <= 0) return;
  Rect clip = ClipFor(t);
  const int cl = int(std::max<int64_t>(left, clip.left)), cr = int(std::min<int64_t>(right, clip.right));
  const int ct = int(std::max<int64_t>(top, clip.top)), cb = int(std::min<int64_t>(bottom, clip.bottom));
  if (cl >= cr || ct >= cb) return;
  if (area.state.mode == BlendAlpha && area.state.param == 0) return;  // leaves the target unchanged

  // Bilinear sampling mixes alpha values, so a keyed picture no longer has only 0 and 255.
  const SpanMode spanMode{transparent && !RecordOpaque(r), !r.hasAlpha && area.state.filter != FilterBilinear,
                          t.image == nullptr};
  const Storage& st = *r.storage;
  const uint32_t* base = st.px.data() + size_t(r.offsetY) * size_t(st.width) + size_t(r.offsetX);
  size_t pitch = size_t(st.width);
  // Drawing a picture onto storage it shares: work from a copy of the source.
  if (t.image && t.image->storage == r.storage) {
    area.copyTemp.resize(size_t(r.width) * size_t(r.height));
    for (int y = 0; y < r.height; ++y)
      std::copy(base + size_t(y) * pitch, base + size_t(y) * pitch + size_t(r.width),
                area.copyTemp.begin() + ptrdiff_t(y) * r.width);
    base = area.copyTemp.data();
    pitch = size_t(r.width);
  }

  const int n = cr - cl;
  const bool mirrorX = x2 < x1, mirrorY = y2 < y1;
  const bool identity = dw == r.width && dh == r.height && !mirrorX && !mirrorY;
  if (identity) {
    BlendRows(base + size_t(ct - top) * pitch + size_t(cl - left), pitch,
              t.px + size_t(ct) * size_t(t.pitch) + size_t(cl), size_t(t.pitch), n, cb - ct, spanMode);
    FinishImageTarget(t, Rect{cl, ct, cr, cb});
    return;
  }

  // Source position of each target column and row: the centre of the target
  // pixel mapped into the picture.
  area.rowTemp.resize(size_t(n));
  const bool bilinear = area.state.filter == FilterBilinear;
  std::vector<int>& col = area.colTable;
  std::vector<int>& colFrac = area.colFrac;
  col.resize(static_cast<size_t>(n));
  colFrac.resize(static_cast<size_t>(n));
  auto mapPos = [](int64_t i, int64_t span, bool mirror) { return mirror ? span - 1 - i : i; };
  for (int i = 0; i < n; ++i) {
    int64_t pos = mapPos(cl + i - left, dw, mirrorX);
    if (!bilinear) {
      col[size_t(i)] = int((2 * pos + 1) * r.width / (2 * dw));
    } else {
      int64_t f = (2 * pos + 1) * r.width * 256 / (2 * dw) - 128;  // 8 fraction bits
      col[size_t(i)] = f < 0 ? 0 : int(f >> 8);
      colFrac[size_t(i)] = f < 0 ? 0 : int(f & 255);
    }
  }
  for (int y = ct; y < cb; ++y) {
    int64_t pos = mapPos(y - top, dh, mirrorY);
    uint32_t* out = area.rowTemp.data();
    if (!bilinear) {
      const uint32_t* src = base + size_t((2 * pos + 1) * r.height / (2 * dh)) * pitch;
      for (int i = 0; i < n; ++i) out[i] = src[col[size_t(i)]];
    } else {
      int64_t f = (2 * pos + 1) * r.height * 256 / (2 * dh) - 128;
      int y0 = f < 0 ? 0 : int(f >> 8);
      uint32_t fy = f < 0 ? 0 : uint32_t(f & 255);
      int y1n = std::min(y0 + 1, r.height - 1);
      const uint32_t* row0 = base + size_t(y0) * pitch;
      const uint32_t* row1 = base + size_t(y1n) * pitch;
      for (int i = 0; i < n; ++i) {
        int x0 = col[size_t(i)], x1n = std::min(x0 + 1, r.width - 1);
        uint32_t fx = uint32_t(colFrac[size_t(i)]);
        uint32_t p00 = row0[x0], p01 = row0[x1n], p10 = row1[x0], p11 = row1[x1n], v = 0;
        for (int c = 0; c < 32; c += 8) {
          uint32_t a0 = ((p00 >> c) & 255) * (256 - fx) + ((p01 >> c) & 255) * fx;
          uint32_t a1 = ((p10 >> c) & 255) * (256 - fx) + ((p11 >> c) & 255) * fx;
          v |= ((a0 * (256 - fy) + a1 * fy + 32768) >> 16) << c;
        }
        out[i] = v;
      }
    }
    BlendRows(out, 0, t.px + size_t(y) * size_t(t.pitch) + size_t(cl), 0, n, 1, spanMode);
  }
  FinishImageTarget(t, Rect{cl, ct, cr, cb});
}

void FillRows(uint32_t* dst, size_t pitch, int n, int rows, uint32_t color) {
  const DrawState& st = area.state;
  if (KernelMode(st.mode)) {
    ActiveKernels().fill(dst, ptrdiff_t(pitch), n, rows, color, st.mode == BlendNone ? AlphaFull : st.param);
    return;
  }
  for (int y = 0; y < rows; ++y, dst += pitch)
    for (int i = 0; i < n; ++i) dst[i] = OtherModePixel(st.mode, color, dst[i], uint32_t(st.param));
}

// Fills the part of [x1, x2) x [y1, y2) inside `clip`.
void FillClipped(const Target& t, const Rect& clip, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t color) {
  const int l = int(std::max<int64_t>(x1, clip.left)), r = int(std::min<int64_t>(x2, clip.right));
  const int top = int(std::max<int64_t>(y1, clip.top)), bottom = int(std::min<int64_t>(y2, clip.bottom));
  if (l >= r || top >= bottom) return;
  FillRows(t.px + size_t(top) * size_t(t.pitch) + size_t(l), size_t(t.pitch), r - l, bottom - top, color);
  FinishImageTarget(t, Rect{l, top, r, bottom});
}

int DrawImageWorker(Record* r, int handle, bool stretched, float x1, float y1, float x2, float y2, int transparent) {
  if (area.state.target == handle) return -1;
  WaitWhileInactive();
  int ix1 = 0, iy1 = 0, ix2 = 0, iy2 = 0;
  if (!ToPixel(x1, &ix1) || !ToPixel(y1, &iy1)) return 0;
  if (stretched) {
    if (!ToPixel(x2, &ix2) || !ToPixel(y2, &iy2)) return 0;
  } else {
    ix2 = ix1 + r->width;
    iy2 = iy1 + r->height;
  }
  if (rasterizing) Blit(*r, ix1, iy1, ix2, iy2, transparent != 0);
  return 0;
}

}  // namespace
}  // namespace image
}  // namespace media

using namespace media;
using namespace media::image;

int DrawImage(float x, float y, int handle, int transparent) {
  FacadeGuard guard;
  Record* r = Lookup(handle);
  if (!r) return -1;
  return DrawImageWorker(r, handle, false, x, y, 0, 0, transparent);
}

int DrawImageStretched(float x1, float y1, float x2, float y2, int handle, int transparent) {
  FacadeGuard guard;
  Record* r = Lookup(handle);
  if (!r) return -1;
  return DrawImageWorker(r, handle, true, x1, y1, x2, y2, transparent);
}

int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t color, int fill) {
  FacadeGuard guard;
  if (!rasterizing) return 0;
  Target t = CurrentTarget();
  if (!t.px) return 0;
  // 64-bit corners: the border arithmetic must not overflow at the ends of int.
  int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (left == right || top == bottom) return 0;
  if (area.state.mode == BlendAlpha && area.state.param == 0) return 0;
  color &= 0x00FFFFFFu;
  Rect clip = ClipFor(t);
  if (fill) {
    FillClipped(t, clip, left, top, right, bottom, color);
    return 0;
  }
  // The border, each pixel once, so that blending does not double up corners.
  FillClipped(t, clip, left, top, right, top + 1, color);
  if (bottom - top > 1) FillClipped(t, clip, left, bottom - 1, right, bottom, color);
  if (bottom - top > 2) {
    FillClipped(t, clip, left, top + 1, left + 1, bottom - 1, color);
    if (right - left > 1) FillClipped(t, clip, right - 1, top + 1, right, bottom - 1, color);
  }
  return 0;
}

uint32_t PackColor(int r, int g, int b) {
  FacadeGuard guard;
  return (uint32_t(std::clamp(r, 0, 255)) << 16) + (uint32_t(std::clamp(g, 0, 255)) << 8) +
         uint32_t(std::clamp(b, 0, 255));
}

int SetBlendMode(int mode, int parameter) {
  FacadeGuard guard;
  parameter = std::clamp(parameter, 0, 255);
  if (mode == area.state.mode && parameter == area.state.param) return 0;
  WaitWhileInactive();
  area.state.mode = mode;
  area.state.param = parameter;
  return 0;
}

int SetDrawBrightness(int r, int g, int b) {
  FacadeGuard guard;
  area.state.bright[0] = uint16_t(std::clamp(b, 0, 255));
  area.state.bright[1] = uint16_t(std::clamp(g, 0, 255));
  area.state.bright[2] = uint16_t(std::clamp(r, 0, 255));
  return 0;
}

int SetDrawFilterMode(int mode) {
  FacadeGuard guard;
  area.state.filter = mode == FilterBilinear ? FilterBilinear : FilterNearest;
  return 0;
}

int SetRasterizing(int on) {
  FacadeGuard guard;
  rasterizing = on != 0;
  return 0;
}

int IsRasterizing() {
  FacadeGuard guard;
  return rasterizing ? 1 : 0;
}
