// A game run: resources, scoring and recording, the opening scene, then the
// chain of stages by exit code until an ending, a death or a leave flag, then
// the result screen of a scored game.
#include "app/app.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "save/progress.h"
#include "save/replay.h"
#include "save/save.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/shell.h"
#include "stage/resources.h"
#include "stage/run.h"
#include "stage/single_stage.h"
#include "stage/stage.h"

namespace {
bool AllRoutesVisited() {
  for (bool visited : stageRun.routeVisited)
    if (!visited) return false;
  return true;
}

enum class ExitResult { NextStage, RunEnded };

// Where the run got to, for the result screen: the code of the last stage
// file loaded, or '.' once the ending is reached.
char stageReached = 0;

// A stage that cannot be played (the loader said why on standard error) is
// lost like a death: an empty board for the countdown, then the closing bands
// and the run's normal end. A runner already lost keeps its countdown.
void LoadStageOrLose(const char* path) {
  // What the progress file keeps of the stage: the run flags it is entered
  // under, and the generator where the load draws from it.
  ProgressEntry reached;
  const char* name = strrchr(path, '/');
  reached.stage = name && name[1] == 's' ? name[2] : 0;
  reached.mode = stageRun.playMode;
  for (int route = 0; route < 4; ++route) reached.visited |= stageRun.routeVisited[route] ? 1 << route : 0;
  for (int slot = 0; slot < 10; ++slot) reached.taken |= stageRun.hubItemTaken[slot] ? 1 << slot : 0;
  const uint32_t seed = stageRun.gameRandomState;
  if (LoadStage(path)) {
    if (board.theme == TrialStage || board.theme == RivalStage) reached.seed = seed;
    if (board.theme == ExtraStage) reached.mode = stageRun.playMode;
    // Replays retrace games already played: they reach nothing new.
    if (reached.stage && !replayState.playing) NoteStageReached(reached);
    return;
  }
  stageState.companionActive = 0;
  stageState.exitCode = 0;
  if (stageState.playerDead) return;
  stageState.playerDead = 1;
  runState.deathCountdown = 0;
  EmitEvent(GameEvent::Death);
}

// What the run does with the exit code the board set this frame.
ExitResult HandleExit() {
  char code = stageState.exitCode;
  char detail[2] = {code, 0};
  EmitEvent(GameEvent::Exit, detail);
  // The stage is over: its opening bands stay on it.
  EndTransition();
  switch (code) {
    case '.': {
      const char* ending = GetCurrentScore() >= 50 ? "data/res/game/ending_qoo.jpg" : "data/res/game/ending_key.jpg";
      EmitEvent(GameEvent::Ending, ending);
      stageReached = '.';
      StaffRollScene(ending);
      return ExitResult::RunEnded;
    }
    case 'r':
      ModeSelectScene(RouteRed);
      break;
    case 'g':
      ModeSelectScene(RouteGreen);
      break;
    case 'b':
      ModeSelectScene(RouteBlue);
      break;
    case 'y':
      ModeSelectScene(RouteYellow);
      break;
    case 'l':
      if (GetCurrentScore() == 0) {
        code = 'e';
      } else {
        PlayMusic("data/res/game/bgnovel.ogg");
        NovelScene("data/res/game/nv1.txt");
      }
      SetPlayMode(0);
      break;
    default:
      SetPlayMode(0);
      break;
  }
  // Left from the mode select or the novel scene: no next stage.
  if (LeaveRequested()) return ExitResult::RunEnded;
  if (code == '0' && AllRoutesVisited()) code = '1';
  char path[32];
  snprintf(path, sizeof path, "data/res/game/s%c.txt", code);
  stageState.exitCode = 0;
  stageReached = code;
  LoadStageOrLose(path);
  return ExitResult::NextStage;
}
}  // namespace

namespace {
// Frames of the running stages until the run ends.
void PlayStages() {
  // Left during the opening scene: the run ends without a stage.
  if (LeaveRequested()) return;
  stageReached = 's';
  LoadStageOrLose("data/res/game/ss.txt");
  for (;;) {
    if (FrameStep()) break;
    StageFrame();
    if (DeathCountdownStep()) break;
    if (stageState.exitCode != 0 && HandleExit() == ExitResult::RunEnded) break;
  }
  // A stage left within its first frames still has its bands running.
  EndTransition();
}
}  // namespace

void GameRun() {
  EmitEvent(GameEvent::Scene, "GameRun");
  LoadGameResources();
  BeginScoredGame();
  for (bool& taken : stageRun.hubItemTaken) taken = false;
  stageReached = 0;
  PlayMusic("data/res/game/bgnovel.ogg");
  NovelScene("data/res/game/nv0.txt");
  PlayStages();
  const ScoredGameEnd end = EndScoredGame();
  PlayedGame played;
  played.score = GetCurrentScore();
  played.stage = stageReached;
  if (end.showResult) ScoreResultScene(end.litLine, played);
  FreeGameResources();
}
