// One stage played on its own, as the stage tools play it: loaded with the
// run flags already set, then run frame by frame like a stage of a game run.
#pragma once

enum class SingleStageEnd { Cleared, Died, Unplayable, Left };

// Loads `path` with the runner alive and plays it from its first frame (the
// frame counter restarts at 0 there) until the frame its exit code is set
// with the runner alive (announced as an Exit event), or the end of the
// countdown after a death (also when the runner was lost on its exit's frame). Unplayable when the
// load fails; Left when FrameStep asks the scene to end.
SingleStageEnd PlaySingleStage(const char* path);
// One frame of a running stage, after FrameStep: the rules step with this
// frame's buttons, the draw pass (when pixels are drawn at all) and the
// visuals moving on.
void StageFrame();
// The countdown after the player's death, one frame of it (after the board
// frame): the closing fade starts 66 frames after the death; true once it has
// run out and the music fades.
bool DeathCountdownStep();
