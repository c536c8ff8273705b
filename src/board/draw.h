// In-stage drawing: the theme's layers, the cells shaded by row, objects with
// their danger rings, the runners, particles and the score counter, all
// through the camera.
#pragma once

#include "board/board.h"

struct KeyTable {
  int32_t value[128] = {};
  int32_t count = 0;
};
extern KeyTable panelTable;
extern KeyTable enemyTable;

// The pictures of a game run, cut by the resource loader.
struct BoardImages {
  int playerSheet = -1, playerImages[4][3] = {}, playerBaseImage = -1;
  int companionSheet = -1, companionImages[4][3] = {};
  int panelSheet = -1;
  int* panelImages = nullptr;  // panelTable.count * 3, [index * 3 + frame]
  int panelImageCount = 0;
  // The starlit floor's own looks, in the column right of the panels: the
  // trial's star switch and a route's floor that the harder layouts drop.
  int starSwitchImages[3] = {-1, -1, -1}, fragileFloorImages[3] = {-1, -1, -1};
  int enemySheet = -1;
  int* enemyImages = nullptr;  // enemyTable.count * 5, -1 where the list names none
  int enemyImageCount = 0;
  int ringSheet = -1, ringImages[3] = {-1, -1, -1};
  int statusSheet = -1, statusDigitImages[10] = {}, statusLabelImage = -1;
  int edgeArrowImage = -1;                          // on the status sheet
  int deathAccentImages[5] = {-1, -1, -1, -1, -1};  // by DeathCause, on the status sheet
  int backLayer = -1, frontLayer = -1;              // the current stage's layers
  // The stage names in the player's language, by theme.
  int stageNameSheet = -1, stageNames[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
extern BoardImages boardImages;

// The draw pass of a board frame, after its rules step (StepStage): reads
// the stage record, the frame's report and the visuals, and changes none of
// them. The layers, the cells in view, the objects and particles, the
// runners, the front layer, the edge marker and the score counter.
void DrawStage();
// An object's picture, by its kind, as the rules left it this frame.
void DrawObject(const BoardObject& o);

void LoadStageLayers();
void FreeStageLayers();
void DrawBackLayer();
void DrawFrontLayer();
void DrawScoreCounter();
// A marker at the right border in the runner's row while the runner stands in
// the last column the picture shows (steady) or past it, out of sight and a
// step from being lost (blinking).
void DrawEdgeMarker();
void DrawPlayer();
void DrawCompanion();
// One cell in view.
void DrawCell(int x, int y, char cell);
// An object's sprite from the enemy sheet at board position (fx, fy), with the
// danger ring when `ring`.
void DrawObjectSprite(char letter, int column, float fx, float fy, bool ring, int alpha = 255);
// A beam's shot (image 4 of 'L'): down the gunner's column from its barrel
// to the foot of the board.
void DrawBeamShot(int x, int y);
void DrawLaserBridges(const BoardObject& o);
void DrawParticle(const ParticleRecord& o);
// The board's drawing sets brightness and blend only when they change; this
// makes the next draw set them again (DrawStage calls it first: other code
// draws between board frames).
void ForgetDrawSettings();
// (frameCounter >> 2) mod 3: animations advance every 4 frames.
int AnimFrame();
