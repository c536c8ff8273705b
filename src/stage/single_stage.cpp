// A single stage from its first frame to its normal end.
#include "stage/single_stage.h"

#include "board/board.h"
#include "board/draw.h"
#include "media/media.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/shell.h"
#include "stage/run.h"
#include "stage/stage.h"

void StageFrame() {
  StepStage(gameInput);
  // A run that draws no pixels (a replay check, the page's unpaced frames)
  // skips the draw pass, which decides nothing.
  if (GetRasterizing()) DrawStage();
  AdvanceStageVisuals();
}

bool DeathCountdownStep() {
  if (!stageState.playerDead) return false;
  runState.deathCountdown += 1;
  if (runState.deathCountdown == 66) StartTransition(TransitionKind::Cover);
  if (runState.deathCountdown >= 67 && transitionState.kind == TransitionKind::None) {
    FadeOutMusic();
    return true;
  }
  return false;
}

SingleStageEnd PlaySingleStage(const char* path) {
  stageState.playerDead = 0;
  runState.deathCountdown = 0;
  if (!LoadStage(path)) return SingleStageEnd::Unplayable;
  shellState.frameCounter = 0;
  for (;;) {
    if (FrameStep()) return SingleStageEnd::Left;
    StageFrame();
    if (DeathCountdownStep()) return SingleStageEnd::Died;
    // An exit taken by a runner lost on that frame is no clear: the
    // countdown runs on to the death's end.
    if (stageState.exitCode != 0 && !stageState.playerDead) {
      const char detail[2] = {stageState.exitCode, 0};
      EmitEvent(GameEvent::Exit, detail);
      return SingleStageEnd::Cleared;
    }
  }
}
