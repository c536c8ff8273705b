// The front-end scenes: each loads what it shows, runs its own frame loop and
// frees everything before it returns.
#pragma once

#include <cstdint>

// What the title menu returns to the dispatch.
enum TitleChoice : int {
  TitleStart = 0,
  TitleScores = 1,
  TitleSettings = 2,
  TitleMusicRoom = 3,
  TitleExit = 4,
  TitleLeft = 6,
  TitleIdle = 7,
};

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

// The game just played, as the result screen shows it under the table.
struct PlayedGame {
  uint32_t score = 0;
  // Where it got to: the code of the last stage file loaded (the character
  // after "s" in "data/res/game/sX.txt"), '.' for the ending, 0 for none.
  char stage = 0;
};
// litLine: the table line the game entered (0..4), or -1.
void ScoreResultScene(int litLine, const PlayedGame& game);
// Ok on a filled line plays that record's replay through `playGame` (the
// game run, which the program passes in).
void ScoreBrowserScene(void (*playGame)());
