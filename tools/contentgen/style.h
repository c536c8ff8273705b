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

constexpr Rgb Hex(uint32_t v) { return Rgb{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }

namespace pal {
constexpr Rgb kInk = Hex(0x1b1730);    // outlines and the darkest shadow
constexpr Rgb kNight = Hex(0x231f45);  // deep background
constexpr Rgb kDusk = Hex(0x3b3a78);   // sky and panel bodies
constexpr Rgb kWater = Hex(0x2f7f86);  // teal water
constexpr Rgb kWaterLight = Hex(0x67c3bd);
constexpr Rgb kReed = Hex(0x5f8f3e);  // reeds and grass
constexpr Rgb kReedLight = Hex(0xa7c95a);
constexpr Rgb kMud = Hex(0x6b4f3a);  // earth and wood
constexpr Rgb kMudLight = Hex(0xa07a55);
constexpr Rgb kCream = Hex(0xf6ecd2);  // text and highlights
constexpr Rgb kAmber = Hex(0xf2a93b);  // the lantern accent: cursors, items
constexpr Rgb kAmberLight = Hex(0xffd98a);
constexpr Rgb kDanger = Hex(0xe5404a);  // anything that harms the runner
constexpr Rgb kDangerDark = Hex(0x8e1e36);
constexpr Rgb kMagnet = Hex(0x4f8be8);  // the harmless magnet: cool blue
constexpr Rgb kStone = Hex(0x8d8aa6);
constexpr Rgb kStoneLight = Hex(0xc9c5dd);
// Route colours: red, green, blue and yellow routes.
constexpr Rgb kRouteRed = Hex(0xd9534f);
constexpr Rgb kRouteGreen = Hex(0x4cae6a);
constexpr Rgb kRouteBlue = Hex(0x4a86d8);
constexpr Rgb kRouteYellow = Hex(0xe8c547);
}  // namespace pal

namespace style {
constexpr double kOutline = 2.0;    // ink line of figures and tiles, in pixels
constexpr double kUiOutline = 3.0;  // text outline on menu strips
// Type faces (Debian: fonts-noto-core, fonts-noto-cjk, fonts-dejavu-core).
constexpr const char* kFaceJa = "Noto Sans CJK JP";
constexpr const char* kFaceJaStory = "Noto Serif CJK JP";  // the novel scenes' lines
constexpr const char* kFaceEn = "Noto Sans";
constexpr const char* kFaceEnDisplay = "Noto Serif Display";
constexpr const char* kFaceEnStory = "Noto Serif";     // the novel scenes' lines
constexpr const char* kFaceMono = "DejaVu Sans Mono";  // frame-rate digits
}  // namespace style

// The type scale: one fixed size in pixels for every kind of text strip, per
// language. Text is never shrunk to fit; what does not fit is rewritten.
namespace type {
struct Size {
  double ja, en;
  constexpr double For(char lang) const { return lang == 'j' ? ja : en; }
};
constexpr Size kScreenHeading{28, 28};  // headings of menu screens and pages
constexpr Size kMenuItem{22, 22};       // title, pause and language choices
constexpr Size kPrompt{26, 26};         // the title's blinking prompt
constexpr Size kRow{17, 17};            // settings rows, help lines, captions
constexpr Size kSmall{15, 15};          // hints under pages, key lines
constexpr Size kBody{18, 18};           // page paragraphs
constexpr Size kStory{19, 19};          // novel lines
constexpr Size kModeHeading{15, 13};    // the mode select's heading
constexpr Size kModeName{15, 16};       // mode names on the announcement
constexpr Size kRouteName{20, 17};      // route names on the announcement
constexpr Size kButtonName{14, 13};     // mode buttons and music room titles
constexpr Size kRollTitle{24, 24};      // the staff roll's title lines
constexpr Size kRollHeading{17, 17};    // staff roll headings
constexpr Size kRollLine{14, 14};       // staff roll names
constexpr Size kBanner{34, 34};         // new high score, the replay labels' second line
}  // namespace type

}  // namespace qmgen
