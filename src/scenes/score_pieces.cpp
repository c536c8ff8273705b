// The score sheet's pieces and the drawing of score lines and digit strings.
#include "scenes/score_pieces.h"

#include <cstdio>

#include "media/image/image.h"
#include "shell/shell.h"

namespace {

// Cuts a piece out of the loaded sheet, so the sheet has to be loaded before any call.
int Piece(const ScorePieces& p, int x, int y, int w, int h) { return CreateSubImage(x, y, w, h, p.sheet); }

}  // namespace

// When language is 1, each paired row uses the upper of its two offsets (heading at y 0 rather
// than 40). The five place labels sit 55 pixels apart in row 80, with the cursor after them at x
// 275. Digits 0..9 step 20 pixels in row 110, and the five date marks follow at x 200..280 in the
// same order as DrawStampDate's "-:YMD".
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
  for (int m = 0; m < 5; ++m) p->dateMark[m] = Piece(*p, 200 + 20 * m, 110, 17, 23);
}

// Frees the pieces before the sheet they were cut from.
void FreeScorePieces(ScorePieces* p) {
  FreeImageSlot(&p->heading);
  FreeImageSlot(&p->helpLine);
  FreeImageSlot(&p->newEntry);
  FreeImageSlot(&p->continueLine);
  FreeImageSlot(&p->unplayable);
  FreeImageSlot(&p->cursor);
  for (int& h : p->place) FreeImageSlot(&h);
  for (int& h : p->digit) FreeImageSlot(&h);
  for (int& h : p->dateMark) FreeImageSlot(&h);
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

int FormatStampDate(const char* stamp, bool firstLanguage, char* out, int outSize) {
  if (outSize > 0) out[0] = 0;
  // The longest result is 17 characters plus the NUL, so a 24-byte buffer is required. Checking
  // stops at the first bad character, so a short or empty stamp is never read past its end.
  if (outSize < 24) return 0;
  // YYYY_MM_DD_hh_mm_ss: digits everywhere but the five underscores.
  for (int j = 0; j < 19; ++j) {
    const bool gap = j == 4 || j == 7 || j == 10 || j == 13 || j == 16;
    const char c = stamp[j];
    if (gap ? c != '_' : (c < '0' || c > '9')) return 0;
  }
  int n = 0;
  auto put = [&](char c) { out[n++] = c; };
  // Writes the two digits at `at`, dropping a leading '0' unless asked to keep it: "01" becomes
  // "1", while "10" stays "10".
  auto number = [&](int at, bool leadingZero) {
    if (leadingZero || stamp[at] != '0') put(stamp[at]);
    put(stamp[at + 1]);
  };
  // The seconds at 17..18 are never written. For "2026_01_31_18_05_00" the output is "2026Y1M31D
  // 18:05" (16 characters) or "2026-01-31 18:05" (16 characters).
  for (int j = 0; j < 4; ++j) put(stamp[j]);
  if (firstLanguage) {
    put('Y'), number(5, false), put('M'), number(8, false), put('D');
  } else {
    put('-'), number(5, true), put('-'), number(8, true);
  }
  put(' '), number(11, true), put(':'), number(14, true);
  out[n] = 0;
  return n;
}

void DrawStampDate(const ScorePieces& p, const char* stamp, float y) {
  char text[24];
  const int n = FormatStampDate(stamp, shellState.language == 1, text, sizeof text);
  // Each character is 20 pixels wide, so the text is centred on x 320. For n = 16, x is 160 and
  // the text spans 160..480. For n = 0 nothing is drawn.
  const float x = 320.0f - 10.0f * static_cast<float>(n);
  static const char marks[] = "-:YMD";
  for (int j = 0; j < n; ++j) {
    const char c = text[j];
    const float at = x + 20.0f * static_cast<float>(j);
    if (c >= '0' && c <= '9') {
      DrawImage(at, y, p.digit[c - '0'], DrawTransparent);
      continue;
    }
    // The space matches no mark and leaves a gap.
    for (int m = 0; m < 5; ++m)
      if (c == marks[m]) DrawImage(at, y, p.dateMark[m], DrawTransparent);
  }
}

void DrawScoreLine(const ScorePieces& p, const ScoreLines& lines, int k, int brightness) {
  SetDrawBrightness(brightness, brightness, brightness);
  SetBlendMode(BlendAlpha, AlphaFull);
  // Lines fall at y 140, 175, 210, 245 and 280, which is the same formula the browser uses for its
  // cursor.
  const float y = 35.0f * k + 140.0f;
  DrawImage(180, y, p.place[k], DrawTransparent);
  // Nine characters: a score beyond nine digits (never written by the game) shows its first nine.
  DrawDigits(p, lines.text[k], 9, 280, y);
}
