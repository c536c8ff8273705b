// The score table, the current game's score, and the settings and language
// files, each kept in a sealed file under data/sd/.
//
// Scores in memory are XOR-ed with a mask drawn when the table is loaded, so
// a memory tool searching for the score shown on screen finds nothing; they
// are read and written only through the accessors below.
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "media/runtime/program_log.h"
#include "media/runtime/runtime.h"
#include "save/little_endian.h"
#include "save/replay.h"
#include "save/save.h"
#include "board/stage_record.h"
#include "shell/input.h"
#include "shell/shell.h"

ScoreTable scoreTable;
CurrentGame currentGame;

namespace {

// A file that is there (whatever its state, a dangling link included) is
// read, and then must pass its checks; only a name that is not there at all
// counts as missing.
bool Exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 || errno != ENOENT;
}

bool SameStamp(const char* a, const char* b) { return strncmp(a, b, sizeof ScoreRecord::replayStamp) == 0; }

// True when `stamp` already names a record of the table or a file of data/sd/
// (a replay, or what an interrupted write of one left): a new game must not
// share it, or one replay file would serve two records.
bool StampTaken(const char* stamp) {
  for (const ScoreRecord& record : scoreTable.records)
    if (record.replayStamp[0] != 0 && SameStamp(record.replayStamp, stamp)) return true;
  char path[64];
  ReplayPathOf(stamp, path);
  char temporary[80];
  snprintf(temporary, sizeof temporary, "%s.tmp", path);
  return Exists(path) || Exists(temporary);
}

// The stamp of the local date and time `seconds` later than `t`, calendar
// carries included (worked out as if the time were UTC, so no time zone
// rule can fold two seconds into one).
void FormatStamp(const LocalDateTime& t, int seconds, char stamp[20]) {
  struct tm parts = {};
  parts.tm_year = t.year - 1900;
  parts.tm_mon = t.month - 1;
  parts.tm_mday = t.day;
  parts.tm_hour = t.hour;
  parts.tm_min = t.minute;
  parts.tm_sec = t.second + seconds;
  const time_t when = timegm(&parts);
  struct tm later = {};
  gmtime_r(&when, &later);
  char text[64];
  snprintf(text, sizeof text, "%04d_%02d_%02d_%02d_%02d_%02d", later.tm_year + 1900, later.tm_mon + 1, later.tm_mday,
           later.tm_hour, later.tm_min, later.tm_sec);
  memset(stamp, 0, 20);
  memcpy(stamp, text, strnlen(text, 19));
}

uint32_t Unmask(uint32_t masked) { return masked ^ scoreMask; }
uint32_t Mask(uint32_t score) { return score ^ scoreMask; }

ScoreRecord Stored(const ScoreRecordView& view) {
  ScoreRecord record;
  record.maskedScore = Mask(view.score);
  memcpy(record.replayStamp, view.replayStamp, sizeof record.replayStamp);
  record.replayEventCount = view.replayEventCount;
  return record;
}

bool WriteScoreTable() {
  ScoreRecordView views[ScoreRecordCount];
  for (int k = 0; k < ScoreRecordCount; ++k) views[k] = GetScoreRecord(k);
  uint8_t payload[ScoreTablePayloadSize];
  PackScoreTable(views, payload);
  return WriteSealedFile(ScoreTablePath, payload, sizeof payload);
}

}  // namespace

// ---- settings and language ----

void LoadSettings() {
  if (!Exists(SettingsPath)) return;
  uint8_t payload[8];
  ReadSealedFile(SettingsPath, payload, sizeof payload);
  uint32_t ok = GetLe32(payload), cancel = GetLe32(payload + 4);
  // The bits index the pad state (a 32-bit set): anything else keeps the defaults.
  if (ok > 31 || cancel > 31) return;
  gameSettings.bindings.padBit[ButtonOk] = static_cast<int>(ok);
  gameSettings.bindings.padBit[ButtonCancel] = static_cast<int>(cancel);
}

void SaveSettings() {
  uint8_t payload[8];
  PutLe32(payload, static_cast<uint32_t>(gameSettings.bindings.padBit[ButtonOk]));
  PutLe32(payload + 4, static_cast<uint32_t>(gameSettings.bindings.padBit[ButtonCancel]));
  if (!WriteSealedFile(SettingsPath, payload, sizeof payload))
    LogLine("%s: cannot write the settings; they hold until the game ends", SettingsPath);
}

int LoadLanguageChoice() {
  if (!Exists(LanguagePath)) return -1;
  uint8_t payload[4];
  ReadSealedFile(LanguagePath, payload, sizeof payload);
  // Only lines 0 and 1 exist; any other value starts the cursor on line 0.
  return GetLe32(payload) == 1 ? 1 : 0;
}

void SaveLanguageChoice(int choice) {
  uint8_t payload[4];
  PutLe32(payload, static_cast<uint32_t>(choice));
  if (!WriteSealedFile(LanguagePath, payload, sizeof payload))
    LogLine("%s: cannot write the language choice; it holds until the game ends", LanguagePath);
}

// ---- score table ----

void LoadScoreTable() {
  // Any value serves as the mask; the clock makes it differ from run to run.
  scoreMask = (GetMilliseconds(0) * 2654435761u) ^ 0x5A3C96E1u;
  ScoreRecordView views[ScoreRecordCount] = {};
  if (Exists(ScoreTablePath)) {
    uint8_t payload[ScoreTablePayloadSize];
    ReadSealedFile(ScoreTablePath, payload, sizeof payload);
    if (!UnpackScoreTable(payload, views)) ShutdownWithError("%s: check failed: stamp", ScoreTablePath);
  }
  for (int k = 0; k < ScoreRecordCount; ++k) scoreTable.records[k] = Stored(views[k]);
  // No game yet: its score is 0 under the new mask (an unmasked 0 would read
  // back as the mask itself).
  SetCurrentScore(0);
  memset(currentGame.replayStamp, 0, sizeof currentGame.replayStamp);
  replayState.eventCount = 0;
}

void FreeScoreTable() {
  memset(&scoreTable, 0, sizeof scoreTable);
  memset(&currentGame, 0, sizeof currentGame);
  scoreMask = 0;
  SetCurrentScore(0);
}

ScoreRecordView GetScoreRecord(int rank) {
  assert(rank >= 0 && rank < ScoreRecordCount);
  ScoreRecordView view = {};
  if (rank < 0 || rank >= ScoreRecordCount) return view;
  const ScoreRecord& record = scoreTable.records[rank];
  view.score = Unmask(record.maskedScore);
  memcpy(view.replayStamp, record.replayStamp, sizeof view.replayStamp);
  view.replayEventCount = record.replayEventCount;
  return view;
}

// ---- the current game ----

void BeginScoredGame() {
  SetCurrentScore(0);
  LocalDateTime t{};
  GetLocalDateTime(&t);
  // Every game gets a stamp of its own: when the clock gives one that a
  // record or a file already has (two games begun in one second, a clock set
  // back, the fixed calendar of a headless run), the next free second serves.
  // The search is bounded; a folder that fills a day of seconds is not a save folder.
  // When even that finds none, the game is played unrecorded: it never takes
  // a stamp, and so never another record's replay.
  int later = 0;
  bool free = false;
  for (; later < 86400 && !free; ++later) {
    FormatStamp(t, later, currentGame.replayStamp);
    free = !StampTaken(currentGame.replayStamp);
  }
  replayState.eventCount = 0;
  if (!free) {
    memset(currentGame.replayStamp, 0, sizeof currentGame.replayStamp);
    if (!replayState.playing) LogLine("no free replay name in a day of seconds; this game is not recorded");
    return;
  }
  if (!replayState.playing) {
    char path[64];
    ReplayPathOf(currentGame.replayStamp, path);
    StartReplayRecording(path);
  }
}

ScoredGameEnd EndScoredGame() {
  if (replayState.playing) return {};
  if (replayState.recording && shellState.returnToTitleRequested) {
    DiscardReplayRecording();
    return {};
  }
  // A game begun without a stamp of its own was not recorded: it cannot enter.
  if (!replayState.recording || currentGame.replayStamp[0] == 0) {
    DiscardReplayRecording();
    return {true, -1};
  }
  const uint32_t score = GetCurrentScore();
  if (score < GetScoreRecord(ScoreRecordCount - 1).score) {
    DiscardReplayRecording();
    return {true, -1};
  }
  ScoreRecordView entry = {};
  entry.score = score;
  memcpy(entry.replayStamp, currentGame.replayStamp, sizeof entry.replayStamp);
  entry.replayEventCount = replayState.eventCount;
  // A record whose replay never reached the disk (or outgrew what a replay
  // holds) could not be played back: the game then stays out of the table
  // rather than name a missing or unplayable file.
  if (replayState.overflowed) {
    DiscardReplayRecording();
    LogLine("the game outgrew its replay; it is not entered in the score table");
    return {true, -1};
  }
  if (!SaveReplayRecording()) {
    LogLine("%s: cannot write the replay; the game is not entered in the score table", replayState.filePath);
    return {true, -1};
  }
  const ScoreTable before = scoreTable;
  const ScoreRecordView dropped = GetScoreRecord(ScoreRecordCount - 1);
  scoreTable.records[ScoreRecordCount - 1] = Stored(entry);
  // An equal score climbs past the older ones.
  int rank = ScoreRecordCount - 1;
  while (rank > 0 && GetScoreRecord(rank).score >= GetScoreRecord(rank - 1).score) {
    ScoreRecord above = scoreTable.records[rank - 1];
    scoreTable.records[rank - 1] = scoreTable.records[rank];
    scoreTable.records[rank] = above;
    --rank;
  }
  char entryPath[64];
  ReplayPathOf(entry.replayStamp, entryPath);
  // A table that cannot reach the disk (a full disk) leaves the game unranked:
  // the old table stays, on the disk and in memory, with all its replays, and
  // the new replay, which nothing names, goes.
  if (!WriteScoreTable()) {
    scoreTable = before;
    unlink(entryPath);
    LogLine("%s: cannot write the score table; the game is not entered in it", ScoreTablePath);
    return {true, -1};
  }
  // The dropped record's replay goes only once the table that no longer names
  // it is on the disk, and never while a record still names it.
  if (dropped.replayStamp[0] != 0) {
    bool named = false;
    for (const ScoreRecord& record : scoreTable.records)
      named = named || SameStamp(record.replayStamp, dropped.replayStamp);
    char path[64];
    ReplayPathOf(dropped.replayStamp, path);
    if (!named) unlink(path);
  }
  return {true, rank};
}
