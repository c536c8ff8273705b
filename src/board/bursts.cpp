// The particle bursts of an enemy, the runner and an item, the runner's
// death, and the particles' own behaviour. The other behaviours call these;
// these call none of them.
#include <algorithm>

#include "board/behaviours.h"
#include "board/board.h"
#include "board/draw.h"
#include "media/media.h"
#include "shell/events.h"

namespace {
void AppendParticle(int x, int y, int variant, int angle, float reach) {
  BoardObject p;
  p.behaviour = Particle;
  p.x = x;
  p.y = y;
  p.variant = variant;
  p.angle = angle;
  p.reach = reach;
  AppendObject(&objectList, p);
}
}  // namespace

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
  StageState& s = stageState;
  if (s.playerDead) return;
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
  s.playerDead = 1;
  EmitEvent(GameEvent::Death);
}

void BurstItem(int x, int y) {
  for (int i = 0; i < 8; ++i) AppendParticle(x, y, 4, 45 * i, 100.0f);
}

void KillPlayer() {
  if (stageState.playerDead) return;
  BurstPlayer();
  PlayBoardSound(boardSounds.sePlayerDied);
}

bool Particle(BoardObject& o) {
  if (FirstRun(o)) return false;
  if (IsStepStart()) return true;
  DrawParticle(o);
  return false;
}
