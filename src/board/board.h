// The board of a running stage: the operations on its cells, the objects
// acting on it, the runners and the step clock. What a running stage is lives
// in one record (board/stage_record.h).
#pragma once

#include <cstdint>

#include "board/stage_record.h"
#include "board/visuals.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/record_list.h"

// The cell at (x, y) by the outside-or-clamp rule; 0 for a board without cells.
char GetCell(const Board& b, int x, int y);
// Writes inside the grid only.
void SetCell(Board& b, int x, int y, char c);
inline bool InsideBoard(const Board& b, int x, int y) { return x >= 0 && y >= 0 && x < b.width && y < b.height; }

// What a cell's character means to the rules: one row per character that
// means something (board.cpp, CellTraitRows); any other character is plain
// floor. The step rules, the enemies, the companion, the solver and its
// death causes all read it.
struct CellTraits {
  char cell = 0;
  bool hole = false;            // a runner falls into it; so does an enemy standing on it
  bool kills = false;           // the player entering it is lost
  bool blocks = false;          // the player can neither stand on nor cross it now
  bool crumbles = false;        // crumbling under a runner's trail: a hole before anyone can reach it
  int8_t arrow = -1;            // the direction it forces on the player and a walker; -1 none
  bool slide = false;           // the player keeps its direction there
  const char* cause = nullptr;  // what a death in it is called
};
const CellTraits& TraitsOf(char c);

void AppendObject(RecordList* list, const BoardObject& object);
void RunObjectList(RecordList* list);

// 20 frames a step; 10 in the double-speed mode.
int StepPeriod();
// The last column the picture shows now.
int LastPictureColumn();
inline bool IsStepStart() { return stageState.stepProgress == 0.0f; }

// ---- the board's own operations ----
// The particles of a burst at cell (x, y), scattered into the visuals (the
// rules ask for bursts with RequestBurst, board/visuals.h).
void BurstEnemy(int x, int y);
// At the runner's cell, held inside the picture.
void BurstPlayer();
void BurstItem(int x, int y);
// The runner is lost (once): its burst, the lost flag, the death event and
// sound.
void KillPlayer();
// Where the runner is drawn, in cells: sliding from its cell toward the next
// while it runs, on its cell once it is lost or has taken an exit.
void PlayerDrawPosition(float* x, float* y);
// Slot of a hub item for the run's taken flags.
int HubItemSlot(int x, int y);
// Turns the letters of a freshly read grid into cells and objects; gives the
// player's start cell (the first 's').
void StageScan(int* startX, int* startY);
// Places the runners and resets the step clock (after the scan); in the rival
// stage also the companion and its three random holes. The lost flag belongs
// to the run and outlives the load.
void SetUpBoard(int startX, int startY);

// ---- the rules step, in the board's fixed order ----
void StepTicker();
// Scrolls the view at a step start and crumbles the '%' cells in view at the
// crumbling tick, leaving the cells in view as they were before it in the
// frame's report.
void ScrollAndCrumbleCells();
void PlayerStep(const InputRecord& input);
void CompanionStep();
void CompanionFall();
int ChooseCompanionDir();
// One frame of the stage's rules with this frame's buttons: the step clock,
// scrolling and crumbling, the player, the objects and the companion. It
// changes the stage record only (and starts the board's sounds); what the
// picture needs of the frame it leaves in stageReport. The stage scene then
// draws (DrawStage) and moves the visuals on (AdvanceStageVisuals).
void StepStage(const InputRecord& input);

// Breadth-first search over sequences of choices. `test` answers true to
// extend a sequence; the search ends when the queue empties or after a test
// that set *stop.
using PathTest = bool (*)(const int8_t* sequence, int length, bool* stop, void* user);
void PathSearch(const int8_t* choices, int choiceCount, PathTest test, void* user);

// Sound slots of the board.
struct BoardSounds {
  int sePanel = -1, seTurn = -1, sePlayerDied = -1, seEnemyDied = -1, seItem = -1, seLaser = -1, seWarp = -1;
};
extern BoardSounds boardSounds;
void PlayBoardSound(int handle);
