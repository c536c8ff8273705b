// Stand-ins for the front-end scenes that have not been written yet: the
// program goes straight from start-up into a game run, and Escape quits.
#include "scenes/scenes.h"
#include "shell/shell.h"
#include "stage/run.h"

void SplashScene() {}
void LanguageSelectScene() {}
void PurposeAndHowToScene() {}
int TitleScene() { return TitleStart; }
void SettingsScene() {}
bool PauseMenu() { return true; }
void ScoreResultScene(int) {}
void ScoreBrowserScene() {}
void DemoReplayScene() {}
