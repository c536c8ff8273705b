// Save data: the sealed file container, the score table and the current
// game's score, the settings and language files, all under data/sd/.
#pragma once

#include <cstdint>

#include "shell/record_list.h"

constexpr uint32_t dataVersion = 1;

// ---- sealed files ----
// Writes `size` payload bytes as a sealed file at `path`, replacing it.
void WriteSealedFile(const char* path, const void* payload, uint32_t size);
// Reads the sealed file at `path`, whose payload must be exactly `size` bytes,
// into `buffer`. Returns only on success; a file that fails a check ends the
// program through Shutdown.
void ReadSealedFile(const char* path, void* buffer, uint32_t size);

// ---- settings and language ----
void LoadSettings();  // data/sd/cfg.zq -> inputState.padBitOk / padBitCancel
void SaveSettings();  // the two pad bits -> data/sd/cfg.zq
// The saved language line (0 or 1), or -1 when data/sd/lng.zq does not exist.
int LoadLanguageChoice();
void SaveLanguageChoice(int choice);

// ---- score table and the current game ----
struct ScoreRecordView {
  uint32_t score;
  char replayStamp[20];  // all zero for an empty slot
  uint32_t replayEventCount;
};
void LoadScoreTable();   // start-up, after LoadSettings
void FreeScoreTable();   // Shutdown
ScoreRecordView GetScoreRecord(int rank);  // rank 0..4, best first
void BeginScoredGame();  // score 0, stamp, replay recording unless playing back
uint32_t GetCurrentScore();
void SetCurrentScore(uint32_t score);  // stage-state restore (solver, tests)
void AddScorePoint();    // +1, held at 999999999
void EndScoredGame();    // table, replay file, result screen
