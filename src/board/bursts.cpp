// The particle bursts of an enemy, the runner and an item, and the runner's
// death. The rules ask for a burst (RequestBurst); the visuals scatter its
// particles when they take it up (MakeBurst). The behaviours call these;
// these call none of them.
#include <algorithm>

#include "board/board.h"
#include "media/media.h"
#include "shell/events.h"

namespace {
// The burst being scattered: where its particles go in the draw order and
// whether the object walk reaches them on the frame they are made.
struct Scattering {
  int32_t objectsAfter = 0;
  bool reached = true;
} scattering;

void AppendParticle(int x, int y, int variant, int angle, float reach) {
  ParticleRecord p;
  p.x = x;
  p.y = y;
  p.variant = variant;
  p.angle = angle;
  p.reach = reach;
  p.objectsAfter = scattering.objectsAfter;
  p.started = scattering.reached ? 1 : 0;
  stageVisuals.particles.push_back(p);
}
}  // namespace

void RequestBurst(BurstKind kind, int x, int y) {
  BurstRequest r;
  r.kind = kind;
  r.x = x;
  r.y = y;
  r.appendsBefore = stageReport.appends;
  r.late = stageReport.walkDone;
  stageReport.bursts.push_back(r);
}

void MakeBurst(const BurstRequest& r) {
  scattering.objectsAfter = static_cast<int32_t>(stageReport.appends - r.appendsBefore);
  scattering.reached = !r.late;
  switch (r.kind) {
    case BurstOfEnemy:
      BurstEnemy(r.x, r.y);
      break;
    case BurstOfPlayer:
      BurstPlayer();
      break;
    case BurstOfItem:
      BurstItem(r.x, r.y);
      break;
  }
  scattering = Scattering();
}

void BurstEnemy(int x, int y) {
  for (int i = 0; i < 6; ++i) {
    const int angle = GetRandom(359);
    AppendParticle(x, y, 2, angle, static_cast<float>(GetRandom(140) + 10));
  }
  for (int i = 0; i < 3; ++i) {
    const int angle = GetRandom(359);
    AppendParticle(x, y, 3, angle, static_cast<float>(GetRandom(115) + 10));
  }
}

void BurstPlayer() {
  const StageState& s = stageState;
  // A runner lost off an edge bursts at that edge of the picture, where the
  // player sees it.
  const int x = std::max(s.viewLeft, std::min(s.playerX, LastPictureColumn()));
  const int y = std::max(0, std::min(s.playerY, 6));
  for (int i = 0; i < 18; ++i) {
    const int angle = GetRandom(359);
    AppendParticle(x, y, 0, angle, static_cast<float>(GetRandom(290) + 10));
  }
  for (int i = 0; i < 9; ++i) {
    const int angle = GetRandom(359);
    AppendParticle(x, y, 1, angle, static_cast<float>(GetRandom(240) + 10));
  }
  NoteDeath(x, y);
}

void BurstItem(int x, int y) {
  for (int i = 0; i < 8; ++i) AppendParticle(x, y, 4, 45 * i, 100.0f);
}

void KillPlayer() {
  if (stageState.playerDead) return;
  RequestBurst(BurstOfPlayer, stageState.playerX, stageState.playerY);
  stageState.playerDead = 1;
  EmitEvent(GameEvent::Death);
  PlayBoardSound(boardSounds.sePlayerDied);
}

void NoteDeath(int x, int y) {
  const StageState& s = stageState;
  const char cell = GetCell(board, s.playerX, s.playerY);
  int cause = DeathFoe;
  if (cell == '.' || cell == 'x')
    cause = DeathHole;
  else if (cell == 'B' || cell == 'G' || cell == 'R' || cell == 'Y')
    cause = DeathGate;
  else if (s.playerX < s.viewLeft || s.playerX >= s.viewLeft + ViewColumns)
    cause = DeathEdge;
  else if (stageReport.beamHit)
    cause = DeathBeam;
  stageVisuals.deathAccent = {cause, x, y, 0};
}

int LastDeathCause() { return stageVisuals.deathAccent.cause; }
