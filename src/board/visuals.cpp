// The visuals of a running stage move on by one frame: the particles live
// and end, the bursts the rules made are scattered, the layers animate, the
// blue route's sprites drift and the green route's camera follows its
// script. Drawn or not, every frame does this, so a run drawn only now and
// then (the page's unpaced frames) looks as a run drawn every frame.
#include <algorithm>

#include "board/board.h"
#include "media/media.h"

void DriftSprites() {
  StageVisuals& v = stageVisuals;
  for (int i = 0; i < 30; ++i) {
    v.spriteX[i] -= 2.0f;
    v.spriteY[i] += 2.0f;
  }
}

namespace {
// A particle ends at the first step start after the frame it was made on; the
// companion's, made after the object walk, live one frame longer before they
// show.
void AgeParticles() {
  std::vector<ParticleRecord>& particles = stageVisuals.particles;
  const bool stepStart = IsStepStart();
  size_t kept = 0;
  for (ParticleRecord& p : particles) {
    if (p.started && stepStart) continue;
    p.started = 1;
    particles[kept++] = p;
  }
  particles.resize(kept);
}

// The sprites drawn this frame that left the picture come back at the top;
// then all of them drift for the next frame.
void MoveSprites() {
  StageVisuals& v = stageVisuals;
  for (int i = 0; i < 30; ++i) {
    float& x = v.spriteX[i];
    float& y = v.spriteY[i];
    if (y > 525.0f || x < -45.0f) {
      x = static_cast<float>(GetRandom(1024));
      y = -45.0f;
    }
  }
  DriftSprites();
}

// From column 46 of the green route the camera zooms in and follows the
// runner's row.
void FollowCameraScript() {
  const StageState& s = stageState;
  if (s.playerX == 46) {
    viewState.zoomTarget = 1.2f;
    viewState.zoomSpeed = 0.01f;
  }
  if (s.playerX >= 46) {
    float drawX, drawY;
    PlayerDrawPosition(&drawX, &drawY);
    viewState.cameraTargetX = static_cast<float>((board.width + 5) * 64);
    viewState.cameraTargetY = (drawY - 3) * 48;
    viewState.cameraSpeed = (64.0f / static_cast<float>(StepPeriod())) / static_cast<float>(s.scrollDivisor);
  }
}
}  // namespace

void AdvanceStageVisuals() {
  AgeParticles();
  DeathAccent& accent = stageVisuals.deathAccent;
  if (stageState.playerDead && accent.age < 60) accent.age += 1;
  // In the order the rules made them: the media layer's generator scatters
  // them, and the sprites below draw from it after them.
  for (const BurstRequest& burst : stageReport.bursts) MakeBurst(burst);
  stageReport.bursts.clear();
  if (board.theme == GreenRoute) FollowCameraScript();
  if (board.theme == BlueRoute) MoveSprites();
  stageVisuals.layerFrame += 1;
}
