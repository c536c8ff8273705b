// The stage record: everything a running stage is, in one process-wide
// record. The board's cells and objects, the step rules' state, the camera,
// the run fields the stage reads and the current game's masked score all live
// here, and so do the four things done to all of them at once: reset, copy,
// restore and hash. A new stage field goes into one of the parts below and is
// copied and restored with it, and gets one line in StageFields (snapshot.cpp),
// the one list that feeds both the stage hash and the solver's state key.
//
// This is the bottom of the board: it includes nothing of the game's but the
// shell's kit (the camera's type and the record list).
#pragma once

#include <cstdint>
#include <vector>

#include "shell/frame.h"
#include "shell/record_list.h"

enum StageTheme : int32_t {
  Hub = 0,
  RedRoute = 1,
  GreenRoute = 2,
  BlueRoute = 3,
  YellowRoute = 4,
  TrialStage = 5,
  RivalStage = 6,
  ExtraStage = 7,
};

// The view is columns viewLeft .. viewLeft + 11, and a runner outside it is
// lost. The 640-pixel picture shows viewLeft + 10 as its last (half) column;
// the rival stage, whose view never moves, is drawn smaller so that all
// twelve show.
constexpr int ViewColumns = 12;

// Directions: 0 left, 1 up, 2 right, 3 down.
enum Direction : int32_t { DirLeft = 0, DirUp = 1, DirRight = 2, DirDown = 3 };
constexpr int DirDx[4] = {-1, 0, 1, 0};
constexpr int DirDy[4] = {0, -1, 0, 1};

struct Board {
  char outsideCell = 0;   // read outside the grid; 0 = clamp to the nearest edge cell
  char* cells = nullptr;  // width * height, row-major (tracked memory)
  int32_t width = 0;
  int32_t height = 0;
  int32_t theme = Hub;
};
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
  char code = 0;           // exit gate
  char letter = 0;         // stand enemy: its sprite letter
  uint8_t started = 0;     // 0 until the first run, which only sets it
  uint8_t fresh = 0;       // its first run was on this frame: not drawn yet
};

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
  uint8_t playerDead = 0;
  char exitCode = 0;
  int32_t companionX = 0, companionY = 0, companionDir = 0;
  uint8_t companionActive = 0;
};

enum Route : int { RouteRed = 0, RouteGreen = 1, RouteBlue = 2, RouteYellow = 3 };

// The run fields a stage reads and changes: the mode, the routes already
// visited, the hub items taken and the stage generator.
struct StageRun {
  int32_t playMode = 0;       // 0 normal, 1 harder layouts, 2 double speed, 3 extra enemies
  bool routeVisited[4] = {};  // red, green, blue, yellow
  bool hubItemTaken[10] = {};
  uint32_t gameRandomState = 0;  // the stage generator, seeded from the replay seed
};

struct StageRecord {
  Board board;
  RecordList objects;  // BoardObject records
  StageState stage;
  ViewState view;  // eased by the frame step while a stage runs
  StageRun run;
  // The current game's score XOR-ed with scoreMask (read it through
  // GetCurrentScore); 0 when no table was loaded.
  uint32_t maskedScore = 0;
};
extern StageRecord stageRecord;

// The parts under the names the board's code uses.
inline Board& board = stageRecord.board;
inline RecordList& objectList = stageRecord.objects;
inline StageState& stageState = stageRecord.stage;
inline ViewState& viewState = stageRecord.view;
inline StageRun& stageRun = stageRecord.run;

// Every score kept in memory (this one and the score table's) is XOR-ed with
// this mask, chosen when the score table is loaded.
extern uint32_t scoreMask;
constexpr uint32_t ScoreMax = 999999999;
uint32_t GetCurrentScore();
void SetCurrentScore(uint32_t score);  // held at ScoreMax
void AddScorePoint();                  // +1, held at ScoreMax

// Advances the stage generator: next = (state * 16806 + 1) mod 2147483647,
// product and sum wrapping in 32 bits. Returns the new state.
uint32_t NextGameRandom();

// Frees the cells and the objects and puts every part back to its start
// value, the score to 0 under the current mask (tests).
void ResetStageRecord();

// ---- copy, restore and hash (snapshot.cpp) ----
// A copy of the whole record that owns its cells and objects.
struct StageSnapshot {
  StageRecord record;  // its cells and objects live in the two vectors
  std::vector<char> cells;
  std::vector<BoardObject> objects;
};
void SaveStageState(StageSnapshot* out);
void RestoreStageState(const StageSnapshot& in);
// A hash of what decides the stage's future: every field of StageFields
// marked for the hash (not the camera's easing; the particles and the layer
// animation are not the stage record's).
uint64_t HashStageState();

// ---- the fields that decide a stage's future (snapshot.cpp) ----
// One list feeds both HashStageState and the solver's state key
// (StateKey, solver_state.h). A field of the stage record that is in neither
// says why here; so does one that the key leaves out.
enum StagePart : int32_t {
  PartBoard,   // a field of Board
  PartCells,   // the grid (the key: from its first relevant column on)
  PartObject,  // a field of each BoardObject (the key: of the objects that still act)
  PartStage,   // a field of StageState
  PartRun,     // a field of StageRun
  PartView,    // a field of ViewState
  PartScore,   // the current score (unmasked)
};
struct StageField {
  const char* name;
  StagePart part;
  uint32_t offset, size;  // in its part's record (the grid: Board's pointer to it)
  bool inHash, inKey;
  const char* leftOut;  // why the hash or the key leaves it out (null: neither does)
};
extern const StageField StageFields[];
extern const int StageFieldCount;
// The bytes of a field of PartBoard, PartStage, PartRun or PartView in the
// stage record, or of PartObject in `object`; null for the grid and the score.
const uint8_t* StageFieldBytes(const StageField& field, const BoardObject* object = nullptr);
