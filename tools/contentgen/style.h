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
constexpr Rgb Ink = Hex(0x1b1730);         // outlines and the darkest shadow
constexpr Rgb Night = Hex(0x231f45);       // deep background
constexpr Rgb DuskIndigo = Hex(0x3b3a78);  // sky and panel bodies
constexpr Rgb WaterTeal = Hex(0x2f7f86);   // teal water
constexpr Rgb WaterLight = Hex(0x67c3bd);
constexpr Rgb Reed = Hex(0x5f8f3e);  // reeds and grass
constexpr Rgb ReedLight = Hex(0xa7c95a);
constexpr Rgb Mud = Hex(0x6b4f3a);  // earth and wood
constexpr Rgb MudLight = Hex(0xa07a55);
constexpr Rgb Cream = Hex(0xf6ecd2);  // text and highlights
constexpr Rgb Amber = Hex(0xf2a93b);  // the lantern accent: cursors, items
constexpr Rgb AmberLight = Hex(0xffd98a);
constexpr Rgb Danger = Hex(0xe5404a);  // anything that harms the runner
constexpr Rgb DangerDark = Hex(0x8e1e36);
constexpr Rgb Magnet = Hex(0x4f8be8);  // the harmless magnet: cool blue
constexpr Rgb StoneGrey = Hex(0x8d8aa6);
constexpr Rgb StoneLight = Hex(0xc9c5dd);
// Route colours: red, green, blue and yellow routes.
constexpr Rgb RouteColorRed = Hex(0xd9534f);
constexpr Rgb RouteColorGreen = Hex(0x4cae6a);
constexpr Rgb RouteColorBlue = Hex(0x4a86d8);
constexpr Rgb RouteColorYellow = Hex(0xe8c547);
}  // namespace pal

namespace style {
constexpr double FigureOutline = 2.0;  // ink line of figures and tiles, in pixels
constexpr double UiOutline = 3.0;      // text outline on menu strips
// Type faces (Debian: fonts-noto-core, fonts-noto-cjk, fonts-dejavu-core).
constexpr const char* FaceJa = "Noto Sans CJK JP";
constexpr const char* FaceJaStory = "Noto Serif CJK JP";  // the novel scenes' lines
constexpr const char* FaceEn = "Noto Sans";
constexpr const char* FaceEnDisplay = "Noto Serif Display";
constexpr const char* FaceEnStory = "Noto Serif";     // the novel scenes' lines
constexpr const char* FaceMono = "DejaVu Sans Mono";  // frame-rate digits
}  // namespace style

// The type scale: one fixed size in pixels for every kind of text strip, per
// language. Text is never shrunk to fit; what does not fit is rewritten.
namespace type {
struct Size {
  double ja, en;
  constexpr double For(char lang) const { return lang == 'j' ? ja : en; }
};
constexpr Size ScreenHeading{28, 28};  // headings of menu screens and pages
constexpr Size MenuItem{22, 22};       // title, pause and language choices
constexpr Size Prompt{26, 26};         // the title's blinking prompt
constexpr Size MenuRow{17, 17};        // settings rows, help lines, captions
constexpr Size PageHint{15, 15};       // hints under pages, key lines
constexpr Size PageBody{18, 18};       // page paragraphs
constexpr Size Story{19, 19};          // novel lines
constexpr Size ModeHeading{15, 13};    // the mode select's heading
constexpr Size ModeName{15, 16};       // mode names on the announcement
constexpr Size RouteName{20, 17};      // route names on the announcement
constexpr Size ButtonLabel{14, 13};    // mode buttons and music room titles
constexpr Size RollTitle{24, 24};      // the staff roll's title lines
constexpr Size RollHeading{17, 17};    // staff roll headings
constexpr Size RollLine{14, 14};       // staff roll names
constexpr Size Banner{34, 34};         // new high score, the replay labels' second line
}  // namespace type

}  // namespace qmgen
