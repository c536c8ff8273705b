// The picture groups of the "pictures" subcommand. Each adds its jobs; a job
// draws one or a few files under the output root.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"
#include "files.h"

namespace qmgen {

struct PictureContext {
  std::string contentDir;
};

void AddSpriteJobs(const PictureContext& ctx, std::vector<Job>* jobs);
void AddPanelJobs(const PictureContext& ctx, std::vector<Job>* jobs);
void AddLayerJobs(const PictureContext& ctx, std::vector<Job>* jobs);
void AddUiJobs(const PictureContext& ctx, std::vector<Job>* jobs);
void AddHintJobs(const PictureContext& ctx, std::vector<Job>* jobs);  // pic_hints.cpp

// The menu screens' backdrop: the marsh at nightfall with an accent colour.
void PaintMenuBack(Canvas& c, Rgb accent, uint32_t seed);

// Shared figure pieces.
// Fills the current path with `fill` (lit from the upper left) and outlines it.
void InkFill(cairo_t* cr, Rgb fill, double lineWidth = style::FigureOutline);
Rgb Mix(Rgb a, Rgb b, double t);
Rgb Shade(Rgb c, double k);  // k < 1 darker, > 1 lighter
// Eyes: hostile ones glare (red iris, slanted brows), friendly ones are round.
void HostileEyes(cairo_t* cr, double cx, double cy, double spacing, double r);
void FriendlyEyes(cairo_t* cr, double cx, double cy, double spacing, double r);
// The golden quill, the item of the game, centred at (cx, cy), `len` long,
// turned by `angle` radians; `squash` (0..1) narrows it for a turning frame.
void Quill(cairo_t* cr, double cx, double cy, double len, double angle, double squash = 1.0);
// A runner figure (the player or the companion) in one of the four board
// directions (0 left, 1 up/away, 2 right, 3 down/toward the viewer).
struct Outfit {
  Rgb hair, skin, coat, trim, legs, scarf;
  bool quill;  // a quill feather in the hair (the player)
  bool hood;   // a pointed hood with ears (the companion)
  Rgb sleeve;  // the arms: a colour set off against the coat so the swing reads
  bool cloak;  // a long flared cloak to the shins and a lantern in hand (the companion)
};
void DrawRunner(cairo_t* cr, double cx, double feetY, int dir, int frame, const Outfit& o);
// The board figure of an enemy-table letter as on the enemy sheet (drawn in
// a 64-pixel-wide cell whose feet line is feetY); false for an unknown letter.
bool DrawEnemyFigure(cairo_t* cr, char letter, double cx, double feetY, int frame);
// A board tile as on the panel sheet, in a 64 x 96 cell at the origin: a
// panel table key, or '~' for a route's starlit floor that the harder
// layouts drop.
void DrawBoardTile(cairo_t* cr, char key, int frame);
extern const Outfit PlayerOutfit;
extern const Outfit CompanionOutfit;

// The sheets of the board's figures, each written as a PNG at `path`; false
// when it could not be written.
bool DrawRunnerSheet(const std::string& path, const Outfit& o, bool withBase);  // pic_runner.cpp
bool DrawRings(const std::string& path);                                        // pic_rings.cpp: the danger rings
bool DrawStatus(const std::string& path);  // pic_rings.cpp: the score counter's digits

}  // namespace qmgen
