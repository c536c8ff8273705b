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
// This file keeps the handle table and the image operations; the area's life
// cycle and the screens MediaInit, MediaEnd and PresentFrame use are in
// image_screens.cpp, draw targets in image_targets.cpp, blits and fills in
// image_blit.cpp (whose blend arithmetic lives in the row kernels,
// kernels.cpp).
#include <algorithm>
#include <cassert>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "media/file/file.h"
#include "media/image/image.h"
#include "media/image/image_area.h"
#include "media/image/image_internal.h"
#include "media/layer.h"
#include "media/runtime/decode_ahead.h"
#include "media/runtime/runtime.h"

namespace media {
namespace image {
namespace {

constexpr int ImageTag = 0x08000000;
constexpr int TagMask = 0x78000000;

}  // namespace

ImageArea area;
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

namespace {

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

// (Two plain loops the compiler turns into vector code.)

}  // namespace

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

namespace {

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

// Freeing the image that is the draw target moves drawing to the back buffer.
void FreeRecord(int handle) {
  if (area.state.target == handle) SelectTarget(DrawTargetBack);
  ReleaseSlot(handle & 0xFFFF);
}

}  // namespace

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

}  // namespace image

using namespace image;

int LoadImageFromMemory(const uint8_t* data, size_t size, const char* name) {
  assert(FacadeHeldByMe());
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
using namespace media::image;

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

int CreateDrawSurface(int width, int height) {
  FacadeGuard guard;
  if (!flags.initialised) return -1;
  return MakeBlank(width, height, "");
}
