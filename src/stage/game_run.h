// One game run: from the opening scene through the chain of stages to an
// ending, a death or a return to the title.
#pragma once

void GameRun();
// The countdown after the player's death, one frame of it (after the board
// frame): the closing fade starts 66 frames after the death; true once it has
// run out and the music fades.
bool DeathCountdownStep();
