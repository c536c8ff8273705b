// The result screen after a recorded game: the five best scores, the new
// entry's line lit, and under them the game just played (its score and where
// it got to), whether it entered the table or not.
#include <cstdio>

#include "media/image/image.h"
#include "scenes/scenes.h"
#include "scenes/score_pieces.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"

namespace {
// The line for the game just played, from data/res/score/result.png: the
// label before the score and the words of where the game got to.
struct GameLine {
  int sheet = -1;
  int label = -1;
  int where = -1;
  char score[16] = {};
};

// The cells of the sheet's "where" column, in order.
constexpr char StageCodes[] = {'s', 'r', 'g', 'b', 'y', 'x', 'l', 'e', 'z', '.'};

// The cell of `stage`, -1 for a code the sheet has no words for.
int StageCell(char stage) {
  // The hub's three files (the first visit, and before and after all four
  // routes) are one place to the player.
  if (stage == '0' || stage == '1') stage = 's';
  for (int k = 0; k < static_cast<int>(sizeof StageCodes); ++k)
    if (StageCodes[k] == stage) return k;
  return -1;
}

void LoadGameLine(GameLine* line, const PlayedGame& game) {
  const int second = shellState.language == 1 ? 0 : 1;
  SetTransparentColor(255, 0, 255);
  line->sheet = LoadImage("data/res/score/result.png", ImageTextured);
  line->label = CreateSubImage(0, 26 * second, 210, 26, line->sheet);
  const int cell = StageCell(game.stage);
  if (cell >= 0) line->where = CreateSubImage(0, 52 + 52 * cell + 26 * second, 170, 26, line->sheet);
  snprintf(line->score, sizeof line->score, "%9u", game.score);
}

void FreeGameLine(GameLine* line) {
  FreeImageSlot(&line->label);
  FreeImageSlot(&line->where);
  FreeImageSlot(&line->sheet);
}

// Under the table, between its last line and the new-entry label: the label
// right-aligned before the table's score column, the score's digits in that
// column, the words after it.
void DrawGameLine(const ScorePieces& pieces, const GameLine& line) {
  constexpr float y = 314;
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, AlphaFull);
  DrawImage(62, y, line.label, DrawTransparent);
  DrawDigits(pieces, line.score, 9, 280, y + 1);
  if (line.where != -1) DrawImage(466, y, line.where, DrawTransparent);
}
}  // namespace

void ScoreResultScene(int litLine, const PlayedGame& game) {
  EmitEvent(GameEvent::Scene, "ScoreResultScene");
  FadeOutMusic();
  ScorePieces pieces;
  LoadScorePieces(&pieces);
  ScoreLines lines;
  FormatScoreLines(&lines);
  GameLine gameLine;
  LoadGameLine(&gameLine, game);
  for (;;) {
    if (FrameStep()) break;
    DrawSystemBack();
    if (gameInput.buttonCounter[ButtonOk] == 1) {
      PlaySystemSound(systemResources.seOk);
      break;
    }
    DrawImage(132.5f, 50, pieces.heading, DrawTransparent);
    DrawImage(71, 430, pieces.continueLine, DrawTransparent);  // the key that leaves the screen
    if (litLine != -1) DrawImage(130.5f, 350, pieces.newEntry, DrawTransparent);
    for (int k = 0; k < ScoreRecordCount; ++k) DrawScoreLine(pieces, lines, k, k == litLine ? 255 : 100);
    DrawGameLine(pieces, gameLine);
  }
  FreeGameLine(&gameLine);
  FreeScorePieces(&pieces);
}
