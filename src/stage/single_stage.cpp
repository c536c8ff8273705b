// A single stage from its first frame to its normal end.
#include "stage/single_stage.h"

#include "board/board.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/shell.h"
#include "stage/game_run.h"
#include "stage/run.h"
#include "stage/stage.h"

SingleStageEnd PlaySingleStage(const char* path) {
  runState.deathCountdown = 0;
  if (!LoadStage(path)) return SingleStageEnd::Unplayable;
  shellState.frameCounter = 0;
  for (;;) {
    if (FrameStep()) return SingleStageEnd::Left;
    BoardFrame();
    if (DeathCountdownStep()) return SingleStageEnd::Died;
    if (stageState.exitCode != 0) {
      const char detail[2] = {stageState.exitCode, 0};
      EmitEvent(GameEvent::Exit, detail);
      return SingleStageEnd::Cleared;
    }
  }
}
