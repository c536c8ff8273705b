// The board's speed: one frame of a busy stage (50 objects, 27 particles) with
// rasterising off, whole (rules step, draw pass, visuals) and its rules step
// alone (what the solver runs), the companion's choice on open ground, and a
// headless run of stage frames with the frame step included (what `qmtool run
// --no-draw` does for each frame of a recorded game).
//
// Targets (issue 8): a board frame at most 20 us; ChooseCompanionDir at most
// 50 us; the headless run at least 40,000 frames a second. The rules step
// alone at least as fast as the board frame was before it was split from the
// draw pass (bench/README.md: run the binary of that commit beside it).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "board/behaviours.h"
#include "board/board.h"
#include "board/draw.h"
#include "save/save.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "stage/resources.h"
#include "stage/run.h"
#include "stage/single_stage.h"
#include "stage/stage.h"

namespace {

// A scratch game folder with one open stage, entered; the media layer up as
// `qmtool run --no-draw` has it: no rasterising, no frame copies, and no sound
// device (so nothing is decoded or mixed as the virtual clock advances).
bool EnterScratchGame() {
  static bool done = false;
  if (done) return true;
  if (!qmbench::StartMedia()) return false;
  MediaEnd();
  headless::Reset(1000);
  headless::SetAudioAvailable(false);
  if (MediaInit() != 0) return false;
  SelectDrawTarget(DrawTargetBack);
  char folder[] = "/tmp/qm-bench-board-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return false;
  mkdir("data", 0755);
  mkdir("data/res", 0755);
  mkdir("data/res/game", 0755);
  FILE* f = fopen("data/res/game/open.txt", "w");
  if (!f) return false;
  fprintf(f, "0 200 7\n");
  for (int y = 0; y < 7; ++y) fprintf(f, "%s%s\n", y == 3 ? "s" : "o", std::string(199, 'o').c_str());
  fclose(f);
  f = fopen("data/res/game/rival.txt", "w");
  fprintf(f, "6 20 7\n");
  for (int y = 0; y < 7; ++y) fprintf(f, "%s\n", std::string(20, 'o').c_str());
  fclose(f);
  SetRasterizing(0);
  headless::SetFrameCapture(false);
  done = true;
  return true;
}

// Stand-in pictures (blank surfaces) so that every draw call reaches the layer.
void MakeStandInImages() {
  static bool made = false;
  if (made) return;
  made = true;
  const int cell = CreateDrawSurface(64, 96), runner = CreateDrawSurface(96, 128), ring = CreateDrawSurface(96, 96);
  BoardImages& im = boardImages;
  panelTable = KeyTable();
  panelTable.count = 12;
  const char keys[] = "0123456789#_";
  for (int i = 0; keys[i]; ++i) panelTable.value[static_cast<unsigned char>(keys[i])] = 1 + i % 11;
  im.panelImageCount = panelTable.count * 3;
  im.panelImages = static_cast<int*>(malloc(sizeof(int) * im.panelImageCount));
  for (int i = 0; i < im.panelImageCount; ++i) im.panelImages[i] = cell;
  enemyTable = KeyTable();
  enemyTable.count = 13;
  const char letters[] = "swdbhcif$Ll@e";
  for (int i = 0; letters[i]; ++i) enemyTable.value[static_cast<unsigned char>(letters[i])] = i;
  im.enemyImageCount = enemyTable.count * 5;
  im.enemyImages = static_cast<int*>(malloc(sizeof(int) * im.enemyImageCount));
  for (int i = 0; i < im.enemyImageCount; ++i) im.enemyImages[i] = cell;
  for (int& r : im.ringImages) r = ring;
  for (auto& row : im.playerImages)
    for (int& i : row) i = runner;
  for (auto& row : im.companionImages)
    for (int& i : row) i = runner;
  im.playerBaseImage = runner;
  for (int& d : im.statusDigitImages) d = cell;
  im.statusLabelImage = cell;
}

void Add(Behaviour behaviour, int x, int y, int direction = 0) {
  BoardObject o;
  o.behaviour = behaviour;
  o.x = x;
  o.y = y;
  o.direction = direction;
  o.phase = y;
  o.divisor = 2;
  o.letter = 's';
  o.started = 1;
  AppendObject(&objectList, o);
}

// 50 objects in view and 27 particles, just after a step start.
void BusyStage(StageSnapshot* snap) {
  runState = RunState();
  stageRun = StageRun();
  LoadStage("data/res/game/open.txt");
  transitionState.kind = TransitionKind::None;
  const Behaviour kinds[10] = {StandEnemy,   BlockedStandEnemy, GunnerEnemy, MagnetEnemy, WalkerEnemy,
                               BouncerEnemy, FlyerEnemy,        Item,        StandEnemy,  Item};
  int n = 0;
  for (int x = 2; x < 12 && n < 48; ++x)
    for (int y : {0, 1, 5, 6, 2}) {
      if (n >= 48) break;
      Behaviour b = kinds[n % 10];
      Add(b, x + (b == FlyerEnemy ? 20 : 0), y, b == BouncerEnemy ? DirUp : DirLeft);
      ++n;
    }
  Add(LaserColumn, 11, 0);
  Add(SpeedPanel, 40, 3);
  BurstEnemy(4, 4);
  BurstEnemy(6, 4);
  BurstEnemy(8, 4);
  for (RecordNode* node = objectList.head; node; node = node->next) static_cast<BoardObject*>(node->data)->started = 1;
  stageState.stepTick = 1;
  stageState.stepProgress = 100.0f / 20;
  SaveStageState(snap);
}

// One step of the busy stage: 19 frames with every object and particle, then
// the step start; `draw` adds the draw pass and the visuals to each rules step.
void RunBusyStep(const StageSnapshot& snap, const StageVisuals& visuals, bool draw) {
  RestoreStageState(snap);
  stageVisuals.particles = visuals.particles;
  for (int f = 0; f < 20; ++f) {
    StepStage(gameInput);
    if (draw) {
      DrawStage();
      AdvanceStageVisuals();
    }
    shellState.frameCounter += 1;
  }
}

void BM_BoardFrameBusy(benchmark::State& state) {
  if (!EnterScratchGame()) {
    state.SkipWithError("no media layer");
    return;
  }
  MakeStandInImages();
  StageSnapshot snap;
  BusyStage(&snap);
  const StageVisuals visuals = stageVisuals;
  for (auto _ : state) {
    RunBusyStep(snap, visuals, true);
    benchmark::ClobberMemory();
  }
  state.counters["objects"] = objectList.count;
  state.counters["particles"] = static_cast<double>(visuals.particles.size());
  state.counters["us_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 20 / 1e6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoardFrameBusy);

// The same frames, the rules step alone.
void BM_StageRulesBusy(benchmark::State& state) {
  if (!EnterScratchGame()) {
    state.SkipWithError("no media layer");
    return;
  }
  StageSnapshot snap;
  BusyStage(&snap);
  const StageVisuals visuals = stageVisuals;
  for (auto _ : state) {
    RunBusyStep(snap, visuals, false);
    benchmark::ClobberMemory();
  }
  state.counters["objects"] = objectList.count;
  state.counters["us_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 20 / 1e6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StageRulesBusy);

void BM_ChooseCompanionDirOpenGround(benchmark::State& state) {
  if (!EnterScratchGame()) {
    state.SkipWithError("no media layer");
    return;
  }
  runState = RunState();
  stageRun = StageRun();
  LoadStage("data/res/game/rival.txt");
  for (int x = 4; x <= 8; x += 2)
    for (int y = 0; y < 7; ++y) SetCell(board, x, y, 'o');
  int dir = 0;
  for (auto _ : state) {
    dir += ChooseCompanionDir();
    benchmark::DoNotOptimize(dir);
  }
}
BENCHMARK(BM_ChooseCompanionDirOpenGround);

// Stage frames as the game run plays them: the frame step (pacing on the
// virtual clock, present, messages, music, input, camera) and the board, the
// death countdown, and a reload when the stage ends. On the built data set
// (its stage, pictures, sounds and streamed music) when it is there.
void RunStageFrames(benchmark::State& state, const char* stage) {
  uint64_t frames = 0;
  for (auto _ : state) {
    FrameStep();
    StageFrame();
    ++frames;
    if (stageState.playerDead) runState.deathCountdown += 1;
    if (stageState.exitCode != 0 || runState.deathCountdown >= 67) {
      runState.deathCountdown = 0;
      stageState.exitCode = 0;
      stageState.playerDead = 0;
      if (!LoadStage(stage)) {
        state.SkipWithError("the stage did not load");
        break;
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_HeadlessStageFramesNoDraw(benchmark::State& state) {
  if (!EnterScratchGame()) {
    state.SkipWithError("no media layer");
    return;
  }
  runState = RunState();
  stageRun = StageRun();
  if (!LoadStage("data/res/game/open.txt")) {
    state.SkipWithError("the stage did not load");
    return;
  }
  RunStageFrames(state, "data/res/game/open.txt");
}
BENCHMARK(BM_HeadlessStageFramesNoDraw);

void BM_HeadlessStageFramesNoDrawDataSet(benchmark::State& state) {
  const std::string zq = std::string(QM_RUN_DIR) + "/data.zq";
  if (!EnterScratchGame() || access(zq.c_str(), R_OK) != 0) {
    state.SkipWithError("the data set was not built (QM_BUILD_DATA is OFF)");
    return;
  }
  unlink("data.zq");
  if (symlink(zq.c_str(), "data.zq") != 0) {
    state.SkipWithError("cannot link data.zq");
    return;
  }
  SetUseArchives(1);
  SetArchiveExtension("zq");
  SetArchiveKey("r736fern");
  LoadGameResources();
  LoadStage("data/res/game/ss.txt");
  RunStageFrames(state, "data/res/game/ss.txt");
  StopMusic();
  FreeGameResources();
}
BENCHMARK(BM_HeadlessStageFramesNoDrawDataSet);

}  // namespace

BENCHMARK_MAIN();
