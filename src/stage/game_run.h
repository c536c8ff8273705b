// One game run: from the opening scene through the chain of stages to an
// ending, a death or a return to the title.
#pragma once

void GameRun();
