// Stand-ins for the score screens until the save data lands.
#include "scenes/scenes.h"

void ScoreResultScene(int) {}
void ScoreBrowserScene() {}
void DemoReplayScene() {}
