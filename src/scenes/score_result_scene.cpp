// The result screen after a recorded game: the five best scores, the new
// entry's line lit.
#include "media/image/image.h"
#include "scenes/scenes.h"
#include "scenes/score_pieces.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "shell/events.h"

void ScoreResultScene(int litLine) {
  EmitEvent(GameEvent::Scene, "ScoreResultScene");
  FadeOutMusic();
  ScorePieces pieces;
  LoadScorePieces(&pieces);
  ScoreLines lines;
  FormatScoreLines(&lines);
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
  }
  FreeScorePieces(&pieces);
}
