// The title's idle demo: the best record's replay, with the demo label. A
// record whose replay cannot be played is passed over for the next one; with
// none to play the title comes back.
#include "app/app.h"
#include "save/replay.h"
#include "save/save.h"
#include "shell/events.h"

void DemoReplayScene() {
  EmitEvent(GameEvent::Scene, "DemoReplayScene");
  for (int rank = 0; rank < ScoreRecordCount; ++rank) {
    const ScoreRecordView record = GetScoreRecord(rank);
    if (record.replayStamp[0] == 0) continue;
    char path[64];
    ReplayPathOf(record.replayStamp, path);
    if (!LoadReplayForPlayback(path, record.replayEventCount, true)) continue;
    GameRun();
    EndReplayPlayback();
    return;
  }
}
