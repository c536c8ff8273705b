// The board of a running stage: its cells, the objects acting on it, the
// runners, the step clock and the view. Together with the run state, the
// camera and the score these records are the whole state of a stage; the
// snapshot functions below copy and restore all of it.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/frame.h"
#include "shell/record_list.h"

enum StageTheme : int32_t {
  Hub = 0, RedRoute = 1, GreenRoute = 2, BlueRoute = 3, YellowRoute = 4,
  TrialStage = 5, RivalStage = 6, ExtraStage = 7,
};

// The view is columns viewLeft .. viewLeft + 11, and a runner outside it is
// lost. The 640-pixel picture shows viewLeft + 10 as its last (half) column;
// the rival stage, whose view never moves, is drawn smaller so that all
// twelve show.
constexpr int kViewColumns = 12;

// Directions: 0 left, 1 up, 2 right, 3 down.
enum Direction : int32_t { DirLeft = 0, DirUp = 1, DirRight = 2, DirDown = 3 };
constexpr int kDirDx[4] = {-1, 0, 1, 0};
constexpr int kDirDy[4] = {0, -1, 0, 1};

struct Board {
  char outsideCell = 0;  // read outside the grid; 0 = clamp to the nearest edge cell
  char* cells = nullptr;  // width * height, row-major (tracked memory)
  int32_t width = 0;
  int32_t height = 0;
  int32_t theme = Hub;
};
extern Board board;

// The cell at (x, y) by the outside-or-clamp rule; 0 for a board without cells.
char GetCell(const Board& b, int x, int y);
// Writes inside the grid only.
void SetCell(Board& b, int x, int y, char c);
inline bool InsideBoard(const Board& b, int x, int y) { return x >= 0 && y >= 0 && x < b.width && y < b.height; }

// One object on the board: its behaviour and the fields its kind uses.
struct BoardObject;
// Runs once per frame; true removes the object at once.
using Behaviour = bool (*)(BoardObject& object);
struct BoardObject {
  Behaviour behaviour = nullptr;
  int32_t x = 0, y = 0;
  int32_t direction = 0;   // walker, bouncer
  int32_t frameCount = 0;  // beam
  int32_t phase = 0;       // laser column: the row of its hole
  int32_t which = 0;       // trigger switch: 0..2
  int32_t divisor = 0;     // speed panel
  int32_t variant = 0;     // particle: 0..4
  int32_t angle = 0;       // particle: degrees
  float reach = 0;         // particle: pixels
  char code = 0;           // exit gate
  char letter = 0;         // stand enemy: its sprite letter
  uint8_t started = 0;     // 0 until the first run, which only sets it
};

extern RecordList objectList;
void AppendObject(RecordList* list, const BoardObject& object);
void RunObjectList(RecordList* list);

// The stage-wide state of the step rules.
struct StageState {
  int32_t stepTick = 0;
  float stepProgress = 0;  // (100 / stepPeriod) * stepTick; 0 on a step start
  int32_t viewLeft = 0;
  int32_t scrollCount = 0;
  int32_t scrollDivisor = 2;
  int32_t playerX = 0, playerY = 0;
  int32_t playerDir = DirRight;
  int32_t wantedDir = DirRight;
  float playerDrawX = 0, playerDrawY = 0;
  uint8_t playerDead = 0;
  char exitCode = 0;
  int32_t companionX = 0, companionY = 0, companionDir = 0;
  uint8_t companionActive = 0;
  // Drawing only: never decides where a stage goes.
  int32_t layerFrame = 0;
  float spriteX[30] = {}, spriteY[30] = {};
};
extern StageState stageState;

// 20 frames a step; 10 in the double-speed mode.
int StepPeriod();
// The last column the picture shows now.
int LastPictureColumn();
inline bool IsStepStart() { return stageState.stepProgress == 0.0f; }

// ---- the board's own operations ----
void BurstEnemy(int x, int y);
void BurstPlayer();
void BurstItem(int x, int y);
void KillPlayer();
// Slot of a hub item for the run's taken flags.
int HubItemSlot(int x, int y);
// Turns the letters of a freshly read grid into cells and objects; gives the
// player's start cell (the first 's').
void StageScan(int* startX, int* startY);
// Places the runners and resets the step clock (after the scan); in the rival
// stage also the companion and its three random holes. The lost flag belongs
// to the run and outlives the load.
void SetUpBoard(int startX, int startY);

// ---- one frame, in the board's fixed order ----
void StepTicker();
void ScrollAndDrawCells();
void PlayerStep();
void CompanionStep();
void CompanionFall();
int ChooseCompanionDir();
// The whole board frame: layers, step clock, cells, player, objects, runners, counter.
void BoardFrame();

// Breadth-first search over sequences of choices. `test` answers true to
// extend a sequence; the search ends when the queue empties or after a test
// that set *stop.
using PathTest = bool (*)(const int8_t* sequence, int length, bool* stop, void* user);
void PathSearch(const int8_t* choices, int choiceCount, PathTest test, void* user);

// ---- copy and restore of the whole stage ----
struct StageSnapshot {
  Board board;  // cells live in `cells`
  std::vector<char> cells;
  std::vector<BoardObject> objects;
  StageState stage;
  ViewState view;
  uint32_t runRandom = 0;
  int32_t playMode = 0;
  bool routeVisited[4] = {};
  bool hubItemTaken[10] = {};
  uint32_t score = 0;
};
void SaveStageState(StageSnapshot* out);
void RestoreStageState(const StageSnapshot& in);
// A hash of what decides the stage's future (not the particles' flight, the
// camera's easing or the layer animation).
uint64_t HashStageState();

// Sound slots of the board.
struct BoardSounds {
  int sePanel = -1, seTurn = -1, sePlayerDied = -1, seEnemyDied = -1, seItem = -1, seLaser = -1, seWarp = -1;
};
extern BoardSounds boardSounds;
void PlayBoardSound(int handle);

// Whether the board draws (the solver switches it off).
extern bool boardDrawing;
