// What a game run loads for the board: key tables, the enemy image list, the
// sprite sheets cut into cells and the board sounds.
#pragma once

#include "board/draw.h"

// Reads a key table; entries past 128, keys outside 7 bits and indexes outside
// the table are dropped with one line on standard error.
void LoadKeyTable(KeyTable* table, const char* path);
// Starts decoding the run's sheets and board sounds in the background, so
// that LoadGameResources later only takes the results. Changes nothing the
// game sees: a load whose decode is not ready waits for it.
void PrepareGameResources();
void LoadGameResources();
void FreeGameResources();
