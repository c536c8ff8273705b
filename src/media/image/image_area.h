// What the files of the image area share: the handle table's records, the
// drawing state and the draw targets. image.cpp keeps the handle table and the
// life cycle, image_targets.cpp the draw targets and the clip, image_blit.cpp
// the blits and fills. Nothing outside src/media/image includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/image/image.h"
#include "media/image/image_internal.h"
#include "media/runtime/runtime.h"

namespace media {
namespace image {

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
  int mode = BlendNone, param = AlphaFull;
  uint16_t bright[3] = {255, 255, 255};  // B, G, R
  int filter = FilterNearest;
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
extern ImageArea area;
// Kept across MediaEnd like the layer's other settings.
extern uint32_t transparentColor;
extern bool rasterizing;

// ---- handle table (image.cpp) ----
constexpr int SlotCount = 32768;
Record* Lookup(int handle);  // null for a handle that is not a live image
// Alpha 0 where the colour matches the key; pictures without alpha get 255 elsewhere.
void BakeKey(uint32_t* px, size_t count, uint32_t key, bool keepAlpha);
// Whether every pixel of the record's rectangle has alpha 255 (cached per pixel version).
bool RecordOpaque(Record& r);
// A blank image, black before the colour key is applied; -1 when it is too
// large or there is no memory for it.
int MakeBlank(int width, int height, const std::string& name);

// ---- draw targets (image_targets.cpp) ----
struct Target {
  uint32_t* px = nullptr;
  int width = 0, height = 0, pitch = 0;
  Record* image = nullptr;
};

// The selected target's pixels; px is null when there is nothing to draw on.
Target CurrentTarget();
void TargetSize(int target, int* w, int* h);  // 0 x 0 for a handle that is not a live image
// The clip rectangle as it applies to the target now (never outside it).
Rect ClipFor(const Target& t);
// After drawing on an image: its key follows the new pixels.
void FinishImageTarget(const Target& t, const Rect& drawn);
int SelectTarget(int target);  // 0, or -1 for a handle that is not a live image

}  // namespace image
}  // namespace media
