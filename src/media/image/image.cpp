// Images and drawing on the software path.
//
// Screens: two 640 x 480 buffers of 0x00RRGGBB words. Drawing goes to the
// selected target; PresentFrame shows the back buffer, or the front buffer
// while that is the target. Presenting copies and never swaps, so the back
// buffer keeps its picture for the next frame (the frame step draws its
// overlays over the previous frame's picture), and drawing to the front buffer
// shows at the next present.
//
// Images: records in a 32768-slot table, pointing into shared pixel storage
// (CreateSubImage shares it; the storage goes with its last record). Image
// pixels carry an alpha byte: the colour key current when the image is made is
// baked in as alpha 0, so the transparent flag needs one test per pixel
// whatever the picture's origin. An image selected as a draw target is
// re-keyed where it is drawn on.
//
// Blend arithmetic lives in the row kernels (kernels.cpp); this file clips,
// maps source rows to target rows and picks a kernel.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "media/file/file.h"
#include "media/image/image.h"
#include "media/image/image_internal.h"
#include "media/layer.h"
#include "media/runtime/decode_ahead.h"
#include "media/runtime/runtime.h"

namespace media {
namespace {

constexpr int SlotCount = 32768;
constexpr int ImageTag = 0x08000000;
constexpr int TagMask = 0x78000000;

struct Storage {
  PixelBuffer px;
  int width = 0, height = 0;
  uint64_t version = 0;  // raised whenever the pixels are drawn on
};

struct Record {
  bool used = false;
  int check = 0;
  int width = 0, height = 0;
  int offsetX = 0, offsetY = 0;
  std::shared_ptr<Storage> storage;
  bool hasAlpha = false;
  uint32_t colorKey = 0;
  std::string fileName;
  // Whether every pixel of the rectangle has alpha 255, valid for opaqueVersion.
  bool opaque = false;
  uint64_t opaqueVersion = ~uint64_t(0);
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The drawing state of the layer.
struct DrawState {
  int mode = 0, param = 255;
  uint16_t bright[3] = {255, 255, 255};  // B, G, R
  int filter = 0;
  Rect clip;
  int target = DrawTargetFront;
};

struct ImageArea {
  std::vector<Record> slots;
  int used = 0;
  int highWater = 0;
  int nextCheck = 0;
  std::vector<uint32_t> back, front;
  int screenW = 0, screenH = 0;
  DrawState state;
  std::vector<uint32_t> rowTemp;  // a stretched or overlapping source row
  std::vector<uint32_t> copyTemp;
  std::vector<int> colTable, colFrac;  // source column (and fraction) of each target column
};
ImageArea area;

// Kept across MediaEnd like the layer's other settings.
uint32_t transparentColor = 0;
bool rasterizing = true;

Record* Lookup(int handle) {
  if (handle < 0 || (handle & TagMask) != ImageTag) return nullptr;
  int slot = handle & 0xFFFF;
  if (slot >= SlotCount || size_t(slot) >= area.slots.size()) return nullptr;
  Record& r = area.slots[size_t(slot)];
  if (!r.used || r.check != ((handle >> 16) & 0x7FF)) return nullptr;
  return &r;
}

int NewRecord(Record record) {
  if (area.slots.size() != SlotCount) area.slots.resize(SlotCount);
  int slot = -1;
  if (area.highWater < SlotCount) {
    slot = area.highWater++;
  } else {
    for (int i = 0; i < SlotCount; ++i)
      if (!area.slots[size_t(i)].used) {
        slot = i;
        break;
      }
    if (slot < 0) Fatal("グラフィックの数が許容量を越えました終了します");
  }
  record.used = true;
  record.check = area.nextCheck;
  area.nextCheck = (area.nextCheck + 1) & 2047;
  area.slots[size_t(slot)] = std::move(record);
  ++area.used;
  return ImageTag + (area.slots[size_t(slot)].check << 16) + slot;
}

void ReleaseSlot(int slot) {
  area.slots[size_t(slot)] = Record{};
  --area.used;
  if (slot == area.highWater - 1)
    while (area.highWater > 0 && !area.slots[size_t(area.highWater - 1)].used) --area.highWater;
}

// Alpha 0 where the colour matches the key; pictures without alpha get 255 elsewhere.
// (Two plain loops the compiler turns into vector code.)
void BakeKey(uint32_t* px, size_t count, uint32_t key, bool keepAlpha) {
  if (keepAlpha) {
    for (size_t i = 0; i < count; ++i) px[i] = (px[i] & 0x00FFFFFFu) == key ? key : px[i];
  } else {
    for (size_t i = 0; i < count; ++i) {
      uint32_t rgb = px[i] & 0x00FFFFFFu;
      px[i] = rgb == key ? rgb : rgb | 0xFF000000u;
    }
  }
}

bool RecordOpaque(Record& r) {
  if (r.opaqueVersion == r.storage->version) return r.opaque;
  bool opaque = true;
  for (int y = 0; y < r.height && opaque; ++y) {
    const uint32_t* row = r.storage->px.data() + size_t(r.offsetY + y) * size_t(r.storage->width) + size_t(r.offsetX);
    for (int x = 0; x < r.width; ++x)
      if (row[x] < 0xFF000000u) {
        opaque = false;
        break;
      }
  }
  r.opaque = opaque;
  r.opaqueVersion = r.storage->version;
  return opaque;
}

int MakeImage(PixelBuffer pixels, int width, int height, bool hasAlpha, const std::string& fileName) {
  auto storage = std::make_shared<Storage>();
  storage->px = std::move(pixels);
  storage->width = width;
  storage->height = height;
  BakeKey(storage->px.data(), storage->px.size(), transparentColor, hasAlpha);
  Record r;
  r.width = width;
  r.height = height;
  r.storage = std::move(storage);
  r.hasAlpha = hasAlpha;
  r.colorKey = transparentColor;
  r.fileName = fileName;
  return NewRecord(std::move(r));
}

// ---- draw targets ----

struct Target {
  uint32_t* px = nullptr;
  int width = 0, height = 0, pitch = 0;
  Record* image = nullptr;
};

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

// The clip rectangle as it applies to the target now (never outside it).
Rect ClipFor(const Target& t) {
  Rect c = area.state.clip;
  c.left = std::clamp(c.left, 0, t.width);
  c.right = std::clamp(c.right, 0, t.width);
  c.top = std::clamp(c.top, 0, t.height);
  c.bottom = std::clamp(c.bottom, 0, t.height);
  return c;
}

// After drawing on an image: its key follows the new pixels.
void FinishImageTarget(const Target& t, const Rect& drawn) {
  if (!t.image || drawn.left >= drawn.right || drawn.top >= drawn.bottom) return;
  for (int y = drawn.top; y < drawn.bottom; ++y)
    BakeKey(t.px + size_t(y) * size_t(t.pitch) + size_t(drawn.left), size_t(drawn.right - drawn.left),
            t.image->colorKey, false);
  ++t.image->storage->version;
}

int SelectTarget(int target) {
  if (target != DrawTargetBack && target != DrawTargetFront && !Lookup(target)) return -1;
  int oldW = 0, oldH = 0, newW = 0, newH = 0;
  TargetSize(area.state.target, &oldW, &oldH);
  TargetSize(target, &newW, &newH);
  area.state.target = target;
  if (oldW != newW || oldH != newH) area.state.clip = Rect{0, 0, newW, newH};
  return 0;
}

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

bool KernelMode(int mode) { return mode == 0 || mode == 1; }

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
    p.param = uint16_t(st.mode == 0 ? 255 : st.param);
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
  if (area.state.mode == 1 && area.state.param == 0) return;  // leaves the target unchanged

  // Bilinear sampling mixes alpha values, so a keyed picture no longer has only 0 and 255.
  const SpanMode spanMode{transparent && !RecordOpaque(r), !r.hasAlpha && area.state.filter != 1, t.image == nullptr};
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
  const bool bilinear = area.state.filter == 1;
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
    ActiveKernels().fill(dst, ptrdiff_t(pitch), n, rows, color, st.mode == 0 ? 255 : st.param);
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

// A blank image, black before the colour key is applied; -1 when it is too
// large or there is no memory for it.
int MakeBlank(int width, int height, const std::string& name) {
  if (width <= 0 || height <= 0 || width > MaxImageSide || height > MaxImageSide) return -1;
  try {
    return MakeImage(PixelBuffer(size_t(width) * size_t(height), 0), width, height, false, name);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Freeing the image that is the draw target moves drawing to the back buffer.
void FreeRecord(int handle) {
  if (area.state.target == handle) SelectTarget(DrawTargetBack);
  ReleaseSlot(handle & 0xFFFF);
}

}  // namespace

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
  if (surface >= 0) FreeImage(surface, 0);
  int black = MakeBlank(256, 256, "");
  SelectTarget(DrawTargetBack);
  SetBlendMode(3, 128);
  DrawImage(0, 0, black, 0);
  SelectTarget(DrawTargetFront);
  SetBlendMode(0, 255);
  DrawImage(0, 0, black, 0);
  int black2 = MakeBlank(256, 256, "");
  DrawImageStretched(0, 0, float(area.screenW), float(area.screenH), black2, 0);
  FreeImage(black, 0);
  FreeImage(black2, 0);
  std::fill(area.back.begin(), area.back.end(), 0u);
  std::fill(area.front.begin(), area.front.end(), 0u);
  area.state.mode = 0;
  area.state.param = 255;
}

int ImageSelectTarget(int target) { return SelectTarget(target); }

const uint32_t* ImagePresentPixels(int* width, int* height, int* pitch) {
  const std::vector<uint32_t>& buf = area.state.target == DrawTargetFront ? area.front : area.back;
  *width = area.screenW;
  *height = area.screenH;
  *pitch = area.screenW;
  return buf.empty() ? nullptr : buf.data();
}

int LoadImageFromMemory(const uint8_t* data, size_t size, const char* name) {
  const std::string fileName = name ? name : "";
  DecodedImage image;
  if (!DecodeImage(data, size, &image)) {
    LogWrite(("右記のグラフィックファイルのロードに失敗しました：" + fileName + " \n").c_str());
    return -1;
  }
  try {
    return MakeImage(std::move(image.pixels), image.width, image.height, image.hasAlpha, fileName);
  } catch (const std::bad_alloc&) {
    LogPrintf("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：%s", fileName.c_str());
    return -1;
  }
}

bool ImageSize(int handle, int* width, int* height) {
  Record* r = Lookup(handle);
  if (!r) return false;
  *width = r->width;
  *height = r->height;
  return true;
}

int ImageCount() { return area.used; }
int ImageHighWater() { return area.highWater; }

}  // namespace media

using namespace media;

int SetTransparentColor(int r, int g, int b) {
  FacadeGuard guard;
  transparentColor = (uint32_t(r & 255) << 16) + (uint32_t(g & 255) << 8) + uint32_t(b & 255);
  return 0;
}

int PrepareImage(const char* path) {
  FacadeGuard guard;
  if (!flags.initialised || !path) return -1;
  const bool read = DecodeFileAhead(std::string("image:") + path, path, [](const std::vector<uint8_t>& bytes) {
    auto image = std::make_shared<DecodedImage>();
    return DecodeImage(bytes.data(), bytes.size(), image.get()) ? AheadResult(image) : nullptr;
  });
  return read ? 0 : -1;
}

int LoadImage(const char* path, int noTexture) {
  FacadeGuard guard;
  if (!flags.initialised || !path) return -1;
  WaitWhileInactive();
  if (AheadResult ahead = DecodeAheadTake(std::string("image:") + path)) {
    DecodedImage& image = *std::static_pointer_cast<DecodedImage>(ahead);
    try {
      return MakeImage(std::move(image.pixels), image.width, image.height, image.hasAlpha, path);
    } catch (const std::bad_alloc&) {
      LogPrintf("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：%s", path);
      return -1;
    }
  }
  DataFileHandle file = DataFileOpen(path, 0);
  if (!file) {
    LogPrintf("グラフィックファイル %s がありません", path);
    return -1;
  }
  // Read straight into a buffer of the stated size (up to a bound: the size
  // of a damaged archive member may lie), growing it only as bytes arrive.
  std::vector<uint8_t> bytes;
  try {
    int64_t size = DataFileSize(file);
    size_t have = 0;
    bytes.resize(size > 0 ? size_t(std::min<int64_t>(size, int64_t(64) << 20)) : 65536);
    for (;;) {
      if (have == bytes.size()) bytes.resize(bytes.size() * 2);
      size_t got = DataFileRead(bytes.data() + have, bytes.size() - have, file);
      if (got == 0) break;
      have += got;
    }
    bytes.resize(have);
  } catch (const std::bad_alloc&) {
    DataFileClose(file);
    LogWrite((std::string("右記のグラフィックファイルのロードに失敗しました：") + path + " \n").c_str());
    return -1;
  }
  DataFileClose(file);
  return LoadImageFromMemory(bytes.data(), bytes.size(), path);
}

int CreateSubImage(int x, int y, int width, int height, int source) {
  FacadeGuard guard;
  Record* src = Lookup(source);
  if (!src) return -1;
  if (x < 0 || x >= src->width || y < 0 || y >= src->height) return -1;
  if (width > src->width - x) width = src->width - x;
  if (height > src->height - y) height = src->height - y;
  if (width <= 0 || height <= 0) return -1;
  Record r;
  r.width = width;
  r.height = height;
  r.offsetX = src->offsetX + x;
  r.offsetY = src->offsetY + y;
  r.storage = src->storage;
  r.hasAlpha = src->hasAlpha;
  r.colorKey = src->colorKey;
  r.fileName = src->fileName;
  return NewRecord(std::move(r));
}

int FreeImage(int handle, int logFlag) {
  FacadeGuard guard;
  Record* r = Lookup(handle);
  if (!r) return -1;
  if (logFlag) LogPrintf("グラフィック %s の削除", r->fileName.c_str());
  FreeRecord(handle);
  return 0;
}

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
  if (area.state.mode == 1 && area.state.param == 0) return 0;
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
  return (uint32_t(std::clamp(r, 0, 255)) << 16) + (uint32_t(std::clamp(g, 0, 255)) << 8) + uint32_t(std::clamp(b, 0, 255));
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

int SetClipRect(int left, int top, int right, int bottom) {
  FacadeGuard guard;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  int w = 0, h = 0;
  TargetSize(area.state.target, &w, &h);
  area.state.clip = Rect{std::clamp(left, 0, w), std::clamp(top, 0, h), std::clamp(right, 0, w), std::clamp(bottom, 0, h)};
  return 0;
}

int SetDrawFilterMode(int mode) {
  FacadeGuard guard;
  area.state.filter = mode == 1 ? 1 : 0;
  return 0;
}

int CreateDrawSurface(int width, int height) {
  FacadeGuard guard;
  if (!flags.initialised) return -1;
  return MakeBlank(width, height, "");
}

int SetRasterizing(int on) {
  FacadeGuard guard;
  rasterizing = on != 0;
  return 0;
}
