// What the picture of a running stage keeps of its own, apart from the stage
// record: the particles, the layer animation and the blue route's drifting
// sprites. None of it decides where a stage goes; no hash sees it, no
// snapshot copies it, and the solver never touches it.
//
// A board frame is a rules step and a draw pass:
//
//     StepStage(gameInput);     // the rules: change the stage record only
//     DrawStage();              // the picture: reads the record and the visuals
//     AdvanceStageVisuals();    // the visuals move on, drawn or not
//
// The rules step leaves what only the picture shows (the view's cells as the
// step found them, the bursts it made, who is drawn first) in the frame's
// report, which the next rules step starts afresh.
#pragma once

#include <cstdint>
#include <vector>

#include "board/stage_record.h"

// One particle of a burst. It is drawn from the frame after the one its burst
// was taken up on, and ends at the next step start.
struct ParticleRecord {
  int32_t x = 0, y = 0;
  int32_t variant = 0;       // 0..4
  int32_t angle = 0;         // degrees
  float reach = 0;           // pixels
  int32_t objectsAfter = 0;  // objects appended after it: drawn after it
  uint8_t started = 0;       // 0 until the frame after it was made
};

// What took the runner: the accent drawn a moment where she was lost.
enum DeathCause : int { DeathHole = 0, DeathFoe = 1, DeathBeam = 2, DeathGate = 3, DeathEdge = 4 };
struct DeathAccent {
  int32_t cause = DeathFoe;
  int32_t x = 0, y = 0;
  int32_t age = 0;  // board frames drawn since the loss
};

struct StageVisuals {
  int32_t layerFrame = 0;                    // frames the layers have been drawn on this stage
  float spriteX[30] = {}, spriteY[30] = {};  // where the next frame draws them
  std::vector<ParticleRecord> particles;
  DeathAccent deathAccent;
};
extern StageVisuals stageVisuals;

enum BurstKind : int32_t { BurstOfEnemy = 0, BurstOfPlayer = 1, BurstOfItem = 2 };

// A burst the rules made: its particles are scattered when the visuals take
// it up (AdvanceStageVisuals), in the order the rules made them.
struct BurstRequest {
  BurstKind kind = BurstOfEnemy;
  int32_t x = 0, y = 0;
  uint32_t appendsBefore = 0;  // objects appended this frame before it
  bool late = false;           // made after the object walk (the companion's fall)
};

// What one rules step leaves for the picture.
struct StageFrameReport {
  char viewCells[7][ViewColumns] = {};  // the cells in view as the step drew them, before crumbling
  std::vector<BurstRequest> bursts;
  uint32_t appends = 0;      // objects appended this frame
  bool walkDone = false;     // the object walk is over
  bool playerShown = false;  // the player is drawn (alive, no exit when its turn came)
  bool playerFirst = false;  // drawn under the companion
  bool beamHit = false;      // a beam took the runner on this frame
};
extern StageFrameReport stageReport;

// Called by the runner's burst at (x, y), the place the burst is shown: tells
// the cause from the board as it stands and the frame's report, and starts
// the accent.
void NoteDeath(int x, int y);
// The cause NoteDeath told last.
int LastDeathCause();

// Every part of the visuals and the report back to its start (a stage load,
// tests).
void ResetStageVisuals();
// The rules' side of a burst: asks for one at cell (x, y); a player's burst
// takes the runner's cell.
void RequestBurst(BurstKind kind, int x, int y);
// The visuals' side: scatters the particles of a burst the rules asked for.
void MakeBurst(const BurstRequest& request);
// The blue route's sprites drift by one frame (also once as they are placed).
void DriftSprites();
// Moves the visuals on by one frame, after the rules step and the draw pass:
// the particles, the bursts just made, the layer animation, the blue route's
// sprites and the green route's scripted camera. Runs whether or not the
// frame is drawn.
void AdvanceStageVisuals();
