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
  // The date's marks, drawn like digits: '-', ':', and the first language's
  // year, month and day (written 'Y', 'M', 'D' in a formatted date).
  int dateMark[5] = {-1, -1, -1, -1, -1};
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
// A replay stamp "YYYY_MM_DD_hh_mm_ss" as the date a player of the language
// reads: "2026-01-31 18:05" for the second language, "2026Y1M31D 18:05" (the
// marks standing for the first language's year, month and day) for the
// first. Writes at most 24 characters with the NUL; returns the length, 0
// (and an empty text) for anything that is not a stamp.
int FormatStampDate(const char* stamp, bool firstLanguage, char* out, int outSize);
// The formatted date of `stamp` centred on x 320 at height y; nothing for no stamp.
void DrawStampDate(const ScorePieces& pieces, const char* stamp, float y);
// Each digit of `text` (up to `count` characters) at (x + 20j, y); any other character leaves a gap.
void DrawDigits(const ScorePieces& pieces, const char* text, int count, float x, float y);
