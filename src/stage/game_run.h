// The game run: from the opening scene through the stages to an ending.
#pragma once
void GameRun();
