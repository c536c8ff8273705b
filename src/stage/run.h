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
};
extern RunState runState;
