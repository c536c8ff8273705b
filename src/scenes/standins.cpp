// Stand-ins for the front-end scenes that have not been written yet: the
// program goes straight from start-up into a game run, and Escape quits.
#include "scenes/scenes.h"
#include "shell/shell.h"
#include "stage/run.h"

void MusicRoomScene() {}
void NovelScene(const char*) {}
void StaffRollScene(const char*) {}
void ModeSelectScene(int) { SetPlayMode(0); }
void ScoreResultScene(int) {}
void ScoreBrowserScene() {}
void DemoReplayScene() {}
