// The run state: what one game run carries from stage to stage.
#pragma once

#include <cstdint>

#include "board/stage_record.h"

// The fields a stage reads (the mode, the visited routes, the hub items, the
// stage generator) are the stage record's (stageRun, board/stage_record.h).
struct RunState {
  bool modeUsed[4] = {};
  uint32_t deathCountdown = 0;
  // The trial pattern the loader takes instead of the drawn one (the stage
  // tools); -1 draws it. The generator advances either way.
  int32_t trialPatternOverride = -1;
};
extern RunState runState;

// Sets the play mode, announcing a change through the events seam.
void SetPlayMode(int32_t mode);
