// The run flags a single stage is played or solved under, read from the
// command line of the stage tools: the mode, the visited routes, the taken hub
// items, the score, the stage generator's seed, the trial pattern and the
// game folder.
#pragma once

#include <cstdint>
#include <string>

struct RunFlags {
  int32_t playMode = 0;
  bool routeVisited[4] = {};  // red, green, blue, yellow
  bool hubItemTaken[10] = {};
  uint32_t score = 0;
  uint32_t seed = 0;
  int32_t pattern = -1;  // -1: drawn by the generator
  std::string gameDir = ".";
};

// Which options a tool accepts.
enum RunFlagSet : unsigned {
  FlagMode = 1,
  FlagVisited = 2,
  FlagTaken = 4,
  FlagScore = 8,
  FlagSeed = 16,
  FlagPattern = 32,
  FlagGame = 64,
  AllRunFlags = 127,
};

// Reads the run flag at argv[*i] (and its value, advancing *i). 1 when it was
// one, 0 when argv[*i] is not a run flag of `accepted`, -1 (one line on
// standard error, prefixed by `tool`) for a missing or bad value.
int ParseRunFlag(int argc, char** argv, int* i, unsigned accepted, RunFlags* flags, const char* tool);
// Sets the run state, the score and the generator from the flags, with the
// runner alive and no death countdown (before a stage load).
void ApplyRunFlags(const RunFlags& flags);
