// The score sheet's pieces and the drawing of score lines and digit strings.
#include "scenes/score_pieces.h"

#include <cstdio>

#include "media/image/image.h"
#include "shell/shell.h"

namespace {

int Piece(const ScorePieces& p, int x, int y, int w, int h) { return CreateSubImage(x, y, w, h, p.sheet); }

}  // namespace

void LoadScorePieces(ScorePieces* p) {
  SetTransparentColor(255, 0, 255);
  p->sheet = LoadImage("data/res/score/score.png", ImageTextured);
  const bool first = shellState.language == 1;
  p->heading = Piece(*p, 0, first ? 0 : 40, 375, 40);
  p->helpLine = Piece(*p, 0, first ? 140 : 170, 498, 26);
  p->newEntry = Piece(*p, 0, first ? 200 : 270, 379, 63);
  p->continueLine = Piece(*p, 0, first ? 340 : 370, 498, 26);
  p->unplayable = Piece(*p, 0, first ? 400 : 430, 498, 26);
  for (int k = 0; k < ScoreRecordCount; ++k) p->place[k] = Piece(*p, 55 * k, 80, 55, 25);
  p->cursor = Piece(*p, 275, 80, 17, 25);
  for (int d = 0; d < 10; ++d) p->digit[d] = Piece(*p, 20 * d, 110, 17, 23);
}

void FreeScorePieces(ScorePieces* p) {
  FreeImageSlot(&p->heading);
  FreeImageSlot(&p->helpLine);
  FreeImageSlot(&p->newEntry);
  FreeImageSlot(&p->continueLine);
  FreeImageSlot(&p->unplayable);
  FreeImageSlot(&p->cursor);
  for (int& h : p->place) FreeImageSlot(&h);
  for (int& h : p->digit) FreeImageSlot(&h);
  FreeImageSlot(&p->sheet);
}

void FormatScoreLines(ScoreLines* lines) {
  for (int k = 0; k < ScoreRecordCount; ++k)
    snprintf(lines->text[k], sizeof lines->text[k], "%9u", GetScoreRecord(k).score);
}

void DrawSystemBack() {
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, AlphaFull);
  DrawImage(0, 0, systemResources.systemBackImage, DrawOpaque);
}

void DrawDigits(const ScorePieces& p, const char* text, int count, float x, float y) {
  for (int j = 0; j < count; ++j) {
    char c = text[j];
    if (c >= '0' && c <= '9') DrawImage(x + 20.0f * j, y, p.digit[c - '0'], DrawTransparent);
  }
}

void DrawScoreLine(const ScorePieces& p, const ScoreLines& lines, int k, int brightness) {
  SetDrawBrightness(brightness, brightness, brightness);
  SetBlendMode(BlendAlpha, AlphaFull);
  const float y = 35.0f * k + 140.0f;
  DrawImage(180, y, p.place[k], DrawTransparent);
  // Nine characters: a score beyond nine digits (never written by the game) shows its first nine.
  DrawDigits(p, lines.text[k], 9, 280, y);
}
