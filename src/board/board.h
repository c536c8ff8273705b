// The board of a running stage: the operations on its cells, the objects
// acting on it, the runners and the step clock. What a running stage is lives
// in one record (board/stage_record.h).
#pragma once

#include <cstdint>

#include "board/stage_record.h"
#include "shell/frame.h"
#include "shell/record_list.h"

// The cell at (x, y) by the outside-or-clamp rule; 0 for a board without cells.
char GetCell(const Board& b, int x, int y);
// Writes inside the grid only.
void SetCell(Board& b, int x, int y, char c);
inline bool InsideBoard(const Board& b, int x, int y) { return x >= 0 && y >= 0 && x < b.width && y < b.height; }

void AppendObject(RecordList* list, const BoardObject& object);
void RunObjectList(RecordList* list);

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

// Sound slots of the board.
struct BoardSounds {
  int sePanel = -1, seTurn = -1, sePlayerDied = -1, seEnemyDied = -1, seItem = -1, seLaser = -1, seWarp = -1;
};
extern BoardSounds boardSounds;
void PlayBoardSound(int handle);

// Whether the board draws (the solver switches it off).
extern bool boardDrawing;
