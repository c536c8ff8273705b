// Watching a replay file to share (`quillmarsh --replay FILE`): its run with
// the viewer's controls, on this data set only, then the program ends.
#include <string>

#include "app/app.h"
#include "save/replay.h"
#include "save/save.h"
#include "save/shared_replay.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/replay_viewer.h"
#include "shell/shell.h"

void WatchReplayFile(const char* path) {
  // Read before anything starts: a file that cannot be played opens no window.
  SharedReplay shared;
  std::string why;
  if (!ReadSharedReplay(path, &shared, &why)) ShutdownWithError("%s: %s", path, why.c_str());
  Startup(1.0f);
  if (DataSetIdentity() != shared.dataSetId)
    ShutdownWithError("%s: made with another version of the data set: not played", path);
  const int saved = LoadLanguageChoice();
  if (saved == 0 || saved == 1)
    shellState.language = saved + 1;
  else
    LanguageSelectScene();
  if (StartReplayPlayback(shared.payload.data(), shared.record.replayEventCount, false) != ReplayCheck::Passed)
    ShutdownWithError("%s: check failed: events", path);
  ViewerBegin();
  do {
    GameRun();
  } while (ViewerRestart() && (RewindReplayPlayback(), true));
  ViewerEnd();
  EndReplayPlayback();
  Shutdown();
}
