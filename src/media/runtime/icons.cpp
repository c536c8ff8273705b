// The game's window icon (id 101): a pale quill over a marsh-green disc,
// painted once at first use so the binary needs no resource files.
#include "media/runtime/icons.h"

#include <algorithm>
#include <cmath>

#include "media/runtime/runtime.h"

namespace media {
namespace {

constexpr int IconSize = 64;

uint32_t Mix(uint32_t a, uint32_t b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float ca = static_cast<float>((a >> shift) & 255), cb = static_cast<float>((b >> shift) & 255);
    out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
  }
  return out;
}

// Distance from p to the segment a-b, and where along it p falls (0..1).
float Segment(float px, float py, float ax, float ay, float bx, float by, float* along) {
  float dx = bx - ax, dy = by - ay;
  float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  *along = t;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The drawing is laid out on a 64-pixel grid; other sizes scale the grid.
void PaintQuillAt(int size, uint32_t* pixels) {
  const float unit = static_cast<float>(size) / IconSize;
  const float c = IconSize / 2.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float px = (x + 0.5f) / unit, py = (y + 0.5f) / unit;
      float r = std::hypot(px - c, py - c);
      // Disc: deep teal at the bottom to marsh green at the top, soft edge.
      uint32_t disc = Mix(0xFF2E7D5Bu, 0xFF123F4Au, py / IconSize);
      float discAlpha = std::clamp((c - 1.0f - r) * unit + 0.5f, 0.0f, 1.0f);
      uint32_t colour = disc;
      // Quill: a vane tapering from the top right to the nib at the bottom left.
      float along;
      float d = Segment(px, py, 50.0f, 10.0f, 16.0f, 50.0f, &along);
      float width = 1.2f + 7.5f * std::sin(along * 3.14159f * 0.9f) * (1.0f - along * 0.55f);
      float vane = std::clamp((width - d) * unit + 0.5f, 0.0f, 1.0f);
      if (vane > 0.0f) {
        uint32_t feather = Mix(0xFFFFF6DCu, 0xFFE8C98Au, along);
        colour = Mix(colour, feather, vane);
        discAlpha = std::max(discAlpha, vane);
      }
      float shaft = std::clamp((1.0f - Segment(px, py, 52.0f, 8.0f, 13.0f, 53.0f, &along)) * unit + 0.5f, 0.0f, 1.0f);
      if (shaft > 0.0f) {
        colour = Mix(colour, 0xFF7A5230u, shaft * 0.8f);
        discAlpha = std::max(discAlpha, shaft);
      }
      uint32_t alpha = static_cast<uint32_t>(std::lround(discAlpha * 255.0f));
      pixels[y * size + x] = (colour & 0x00FFFFFFu) | (alpha << 24);
    }
  }
}

const uint32_t* PaintQuill() {
  static uint32_t pixels[IconSize * IconSize];
  PaintQuillAt(IconSize, pixels);
  return pixels;
}

}  // namespace

const Icon* FindIcon(int id) {
  static const Icon icons[] = {
      {WindowIconGame, IconSize, IconSize, PaintQuill()},
  };
  for (const Icon& icon : icons)
    if (icon.id == id) return &icon;
  return nullptr;
}

std::vector<uint32_t> PaintGameIcon(int size) {
  std::vector<uint32_t> pixels;
  if (size <= 0 || size > 1024) return pixels;
  pixels.resize(static_cast<size_t>(size) * static_cast<size_t>(size));
  PaintQuillAt(size, pixels.data());
  return pixels;
}

}  // namespace media
