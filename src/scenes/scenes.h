// The front-end scenes: each loads what it shows, runs its own frame loop and
// frees everything before it returns.
#pragma once

void SplashScene();
void LanguageSelectScene();
void PurposeAndHowToScene();
int TitleScene();  // a TitleChoice
void SettingsScene();
void MusicRoomScene();
void NovelScene(const char* path);
void StaffRollScene(const char* endingPicture);
// Route 0..3 (red, green, blue, yellow); sets the run's play mode.
void ModeSelectScene(int route);
// True when the player chose to quit the program.
bool PauseMenu();

void ScoreResultScene(int litLine);
void ScoreBrowserScene();
void DemoReplayScene();
