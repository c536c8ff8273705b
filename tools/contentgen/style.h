// The art direction shared by every picture of the data set: one palette, one
// line weight, one light direction and one set of type faces, so that the
// board, the menus and the story screens read as one product.
//
// The look: a marsh at dusk. Deep indigo shadows, teal water, reed greens,
// and warm lantern amber for everything the player should notice. Light comes
// from the upper left; every figure carries the same dark ink outline.
#pragma once

#include <cstdint>

namespace qmgen {

struct Rgb {
  double r, g, b;
};

constexpr Rgb Hex(uint32_t v) {
  return Rgb{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

namespace pal {
constexpr Rgb kInk = Hex(0x1b1730);        // outlines and the darkest shadow
constexpr Rgb kNight = Hex(0x231f45);      // deep background
constexpr Rgb kDusk = Hex(0x3b3a78);       // sky and panel bodies
constexpr Rgb kWater = Hex(0x2f7f86);      // teal water
constexpr Rgb kWaterLight = Hex(0x67c3bd);
constexpr Rgb kReed = Hex(0x5f8f3e);       // reeds and grass
constexpr Rgb kReedLight = Hex(0xa7c95a);
constexpr Rgb kMud = Hex(0x6b4f3a);        // earth and wood
constexpr Rgb kMudLight = Hex(0xa07a55);
constexpr Rgb kCream = Hex(0xf6ecd2);      // text and highlights
constexpr Rgb kAmber = Hex(0xf2a93b);      // the lantern accent: cursors, items
constexpr Rgb kAmberLight = Hex(0xffd98a);
constexpr Rgb kDanger = Hex(0xe5404a);     // anything that harms the runner
constexpr Rgb kDangerDark = Hex(0x8e1e36);
constexpr Rgb kMagnet = Hex(0x4f8be8);     // the harmless magnet: cool blue
constexpr Rgb kStone = Hex(0x8d8aa6);
constexpr Rgb kStoneLight = Hex(0xc9c5dd);
// Route colours: red, green, blue and yellow routes.
constexpr Rgb kRouteRed = Hex(0xd9534f);
constexpr Rgb kRouteGreen = Hex(0x4cae6a);
constexpr Rgb kRouteBlue = Hex(0x4a86d8);
constexpr Rgb kRouteYellow = Hex(0xe8c547);
}  // namespace pal

namespace style {
constexpr double kOutline = 2.0;        // ink line of figures and tiles, in pixels
constexpr double kUiOutline = 3.0;      // text outline on menu strips
// Type faces (Debian: fonts-noto-core, fonts-noto-cjk, fonts-dejavu-core).
constexpr const char* kFaceJa = "Noto Sans CJK JP";
constexpr const char* kFaceJaStory = "Noto Serif CJK JP";  // the novel scenes' lines
constexpr const char* kFaceEn = "Noto Sans";
constexpr const char* kFaceEnDisplay = "Noto Serif Display";
constexpr const char* kFaceEnStory = "Noto Serif";  // the novel scenes' lines
constexpr const char* kFaceMono = "DejaVu Sans Mono";  // frame-rate digits
}  // namespace style

}  // namespace qmgen
