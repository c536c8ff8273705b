// The stage record's instance, its reset, the current score under its mask
// and the stage generator.
#include "board/stage_record.h"

#include "media/memory/memory.h"

StageRecord stageRecord;
uint32_t scoreMask = 0;

uint32_t GetCurrentScore() { return stageRecord.maskedScore ^ scoreMask; }

void SetCurrentScore(uint32_t score) { stageRecord.maskedScore = (score > ScoreMax ? ScoreMax : score) ^ scoreMask; }

void AddScorePoint() {
  uint32_t score = GetCurrentScore();
  if (score < ScoreMax) SetCurrentScore(score + 1);
}

uint32_t NextGameRandom() {
  stageRun.gameRandomState = (stageRun.gameRandomState * 16806u + 1u) % 2147483647u;
  return stageRun.gameRandomState;
}

void ResetStageRecord() {
  RecordListClear(&stageRecord.objects);
  TrackedFree(stageRecord.board.cells);
  stageRecord = StageRecord();
  SetCurrentScore(0);
}
