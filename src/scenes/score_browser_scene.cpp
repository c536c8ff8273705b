// The score browser: the five best scores with a cursor; Ok on a filled line
// plays that record's replay and comes back to the same line. A replay that
// cannot be played (missing, damaged) is said so under the table while the
// cursor stays on its line.
#include "media/image/image.h"
#include "save/replay.h"
#include "save/save.h"
#include "scenes/scenes.h"
#include "scenes/score_pieces.h"
#include "shell/frame.h"
#include "shell/events.h"
#include "shell/replay_viewer.h"

void ScoreBrowserScene(void (*playGame)()) {
  EmitEvent(GameEvent::Scene, "ScoreBrowserScene");
  ScorePieces pieces;
  LoadScorePieces(&pieces);
  // Formatted once: a playback cannot change the table.
  ScoreLines lines;
  FormatScoreLines(&lines);
  menuState.menuCursor = 0;
  menuState.menuItemCount = ScoreRecordCount;
  int unplayableLine = -1;
  for (;;) {
    if (FrameStep()) break;
    int choice = MenuCursorStep();
    if (choice == 2) break;
    if (menuState.menuCursor != unplayableLine) unplayableLine = -1;
    if (choice == 1) {
      const ScoreRecordView record = GetScoreRecord(menuState.menuCursor);
      if (record.replayStamp[0] != 0) {
        // The scenes of the game run may use the menu record; the line stays ours.
        const MenuState kept = menuState;
        char path[64];
        ReplayPathOf(record.replayStamp, path);
        if (LoadReplayForPlayback(path, record.replayEventCount, false)) {
          // Watched with the viewer's controls: a first pass finds the run's
          // length and stages, each seek back plays it again from the start.
          ViewerBegin();
          do {
            playGame();
          } while (ViewerRestart() && (RewindReplayPlayback(), true));
          ViewerEnd();
          EndReplayPlayback();
          FadeOutMusic();
          menuState = kept;
        } else {
          unplayableLine = menuState.menuCursor;
        }
      }
    }
    DrawSystemBack();
    DrawImage(132.5f, 50, pieces.heading, DrawTransparent);
    DrawImage(71, 400, pieces.helpLine, DrawTransparent);
    DrawImage(160, 35.0f * menuState.menuCursor + 140.0f, pieces.cursor, DrawTransparent);
    for (int k = 0; k < ScoreRecordCount; ++k) DrawScoreLine(pieces, lines, k, 255);
    // The chosen record's date and time, as the player's language writes them.
    DrawStampDate(pieces, GetScoreRecord(menuState.menuCursor).replayStamp, 350);
    if (unplayableLine != -1) DrawImage(71, 440, pieces.unplayable, DrawTransparent);
  }
  FreeScorePieces(&pieces);
}
