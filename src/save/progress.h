// Progress: every stage a player has reached in a game run, with the run
// flags it was entered under, kept in a small text file beside the saves
// ("data/sd/progress.txt", one line per stage entered) so that it can later
// be played again on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* ProgressPath = "data/sd/progress.txt";
// Entries kept; a file holding more is read up to this many.
constexpr size_t MaxProgressEntries = 4096;

struct ProgressEntry {
  char stage = 0;       // the stage file's code: 's' for ss.txt, 'r' for sr.txt, ...
  int32_t mode = 0;     // playMode as the stage was entered
  uint8_t visited = 0;  // routes visited before the stage: bit 0 red, 1 green, 2 blue, 3 yellow
  uint16_t taken = 0;   // hub item slots taken before the stage, bit per slot
  int64_t seed = -1;    // the stage generator before the load where it draws (trial, rival); else -1
  bool operator==(const ProgressEntry& o) const {
    return stage == o.stage && mode == o.mode && visited == o.visited && taken == o.taken && seed == o.seed;
  }
};

// The entries of the progress file, oldest first; lines that do not read are
// left out, and a missing file is no progress.
std::vector<ProgressEntry> LoadProgress(const char* path = ProgressPath);
// One line of the file, without its line end.
std::string ProgressLine(const ProgressEntry& entry);
// Adds the entry when it is new (kept in memory after the first read) and
// writes the whole file again, atomically: a crash leaves the old file or
// the new one. False when the file could not be written.
bool NoteStageReached(const ProgressEntry& entry, const char* path = ProgressPath);
// Forgets what was read, so the next note reads the file again (tests).
void ForgetLoadedProgress();
