// The pieces of the score sheet that the result screen and the browser share.
#pragma once

#include "save/save.h"

struct ScorePieces {
  int sheet = -1;
  int heading = -1, helpLine = -1, newEntry = -1, cursor = -1;
  int continueLine = -1;  // the result screen's key hint
  int unplayable = -1;    // the browser's "this replay cannot be played"
  int place[ScoreRecordCount] = {-1, -1, -1, -1, -1};
  int digit[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
// Score text of each line: "%9u", nine characters, spaces in front.
struct ScoreLines {
  char text[ScoreRecordCount][16];
};

// data/res/score/score.png cut for the current language.
void LoadScorePieces(ScorePieces* pieces);
void FreeScorePieces(ScorePieces* pieces);
void FormatScoreLines(ScoreLines* lines);
// Draws the back picture at full brightness, opaque.
void DrawSystemBack();
// Line k's place label and score digits at `brightness`.
void DrawScoreLine(const ScorePieces& pieces, const ScoreLines& lines, int k, int brightness);
// Each digit of `text` (up to `count` characters) at (x + 20j, y); any other character leaves a gap.
void DrawDigits(const ScorePieces& pieces, const char* text, int count, float x, float y);
