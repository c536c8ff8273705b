// Stand-in save data until the sealed files land: scores kept in memory only.
#include "save/replay.h"
#include "save/save.h"
#include "stage/run.h"

// Defined here for the game; ReleaseReplayState below empties its event list and touches nothing
// else of it.
ReplayState replayState;

namespace {
struct StubScores {
  uint32_t current = 0;
};
// The current score is kept unmasked and only in memory: nothing in these functions reaches the
// disk, and it starts at zero.
StubScores stubScores;
}  // namespace

// These reads and writes do nothing, so a buffer handed to ReadSealedFile keeps whatever it held.
void WriteSealedFile(const char*, const void*, uint32_t) {}
void ReadSealedFile(const char*, void*, uint32_t) {}
void LoadSettings() {}
void SaveSettings() {}
// -1 is the value scores.cpp returns when no language file exists.
int LoadLanguageChoice() { return -1; }
void SaveLanguageChoice(int) {}
void LoadScoreTable() {}
void FreeScoreTable() {}
// Every rank reads as a zero score with an empty stamp and no events.
ScoreRecordView GetScoreRecord(int) { return ScoreRecordView{0, {}, 0}; }
void BeginScoredGame() {
  stubScores.current = 0;
  // Each call sets the same value, so games begun here start the run's generator alike.
  runState.gameRandomState = 12345;
}
uint32_t GetCurrentScore() { return stubScores.current; }
void SetCurrentScore(uint32_t score) { stubScores.current = score; }
void AddScorePoint() {
  // At 999999999 further points are dropped rather than counted.
  if (stubScores.current < 999999999u) stubScores.current += 1;
}
void EndScoredGame() {}
void StartReplayRecording(const char*) {}
void SaveReplayRecording() {}
void DiscardReplayRecording() {}
void LoadReplayForPlayback(const char*, uint32_t, bool) {}
void EndReplayPlayback() {}
void ReleaseReplayState() { RecordListClear(&replayState.events); }
