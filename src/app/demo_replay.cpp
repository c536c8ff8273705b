// The title's idle demo: the best record's replay, with the demo label.
#include "app/app.h"
#include "save/replay.h"
#include "save/save.h"
#include "shell/events.h"

void DemoReplayScene() {
  EmitEvent(GameEvent::Scene, "DemoReplayScene");
  const ScoreRecordView best = GetScoreRecord(0);
  if (best.replayStamp[0] == 0) return;
  char path[64];
  ReplayPathOf(best.replayStamp, path);
  LoadReplayForPlayback(path, best.replayEventCount, true);
  GameRun();
  EndReplayPlayback();
}
