// The run state: what one game run carries from stage to stage.
#pragma once

#include <cstdint>

struct RunState {
  int32_t playMode = 0;          // 0 normal, 1 harder layouts, 2 double speed, 3 extra enemies
  bool routeVisited[4] = {};     // red, green, blue, yellow
  bool modeUsed[4] = {};
  bool hubItemTaken[10] = {};
  uint32_t deathCountdown = 0;
  uint32_t gameRandomState = 0;  // the stage generator, seeded from the replay seed
  // The trial pattern the loader takes instead of the drawn one (the stage
  // tools); -1 draws it. The generator advances either way.
  int32_t trialPatternOverride = -1;
};
extern RunState runState;

enum Route : int { RouteRed = 0, RouteGreen = 1, RouteBlue = 2, RouteYellow = 3 };

// Advances the stage generator: next = (state * 16806 + 1) mod 2147483647,
// product and sum wrapping in 32 bits. Returns the new state.
uint32_t NextGameRandom();
// Sets the play mode, announcing a change through the events seam.
void SetPlayMode(int32_t mode);
