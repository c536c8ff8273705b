// Run flags from the command line of the stage tools, and into the run state.
#include "stage/run_flags.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "save/save.h"
#include "stage/run.h"

namespace {
// Accepts one to ten decimal digits with no sign or spaces, and leading zeros pass, so "003" gives
// 3. The value is stored in *out even when it exceeds max, and only the return tells the caller:
// "--mode 4" stores 4 and returns false.
bool ParseNumberText(const char* text, unsigned long max, unsigned long* out) {
  // Ten digits is the length of the largest maximum passed in, 4294967295 for the seed.
  if (!*text || strlen(text) > 10) return false;
  unsigned long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*p - '0');
  }
  *out = value;
  return value <= max;
}

// "rgby" letters, each at most once; "" is allowed (no route visited).
bool ParseRoutes(const char* text, bool routes[4]) {
  static const char RouteLetters[] = "rgby";
  // All four are cleared first, so only the letters listed end up set.
  for (int r = 0; r < 4; ++r) routes[r] = false;
  for (const char* p = text; *p; ++p) {
    const char* at = strchr(RouteLetters, *p);
    if (!at || !*p) return false;
    // The position in "rgby" is the route index, in the red, green, blue, yellow order of
    // routeVisited: "gy" sets entries 1 and 3.
    const int r = static_cast<int>(at - RouteLetters);
    // A repeated letter fails, so "rr" is rejected.
    if (routes[r]) return false;
    routes[r] = true;
  }
  return true;
}

// Slot numbers 0..9 separated by commas ("0,3,9"); "" is allowed.
bool ParseSlots(const char* text, bool slots[10]) {
  for (int s = 0; s < 10; ++s) slots[s] = false;
  if (!*text) return true;
  const char* p = text;
  for (;;) {
    // Each slot is exactly one digit followed by a comma or the end. "10" fails on its second
    // byte, and a trailing comma fails when the next pass reads the terminator. Repeats such as
    // "3,3" pass.
    if (*p < '0' || *p > '9' || (p[1] != ',' && p[1] != 0)) return false;
    slots[*p - '0'] = true;
    if (p[1] == 0) return true;
    p += 2;
  }
}
}  // namespace

int ParseRunFlag(int argc, char** argv, int* i, unsigned accepted, RunFlags* flags, const char* tool) {
  const char* arg = argv[*i];
  struct Flag {
    const char* name;
    unsigned bit;
    const char* want;
  };
  static const Flag FlagTable[] = {
      {"--mode", FlagMode, "0..3"},
      {"--visited", FlagVisited, "route letters from rgby"},
      {"--taken", FlagTaken, "slots 0..9 separated by commas"},
      {"--score", FlagScore, "0..999999999"},
      {"--seed", FlagSeed, "0..4294967295"},
      {"--pattern", FlagPattern, "a pattern number"},
      {"--game", FlagGame, "a folder"},
  };
  const Flag* flag = nullptr;
  // A flag outside `accepted` matches nothing, and the function returns 0, so the caller handles
  // it like any other argument.
  for (const Flag& f : FlagTable)
    if (!strcmp(arg, f.name) && (accepted & f.bit)) flag = &f;
  if (!flag) return 0;
  if (*i + 1 >= argc) {
    fprintf(stderr, "%s: %s needs a value (%s)\n", tool, arg, flag->want);
    return -1;
  }
  // *i is advanced past the value before the value is checked, so on -1 it already points at the
  // bad value.
  const char* value = argv[++*i];
  unsigned long n = 0;
  bool ok = true;
  switch (flag->bit) {
    case FlagMode:
      ok = ParseNumberText(value, 3, &n);
      flags->playMode = static_cast<int32_t>(n);
      break;
    case FlagVisited:
      ok = ParseRoutes(value, flags->routeVisited);
      break;
    case FlagTaken:
      ok = ParseSlots(value, flags->hubItemTaken);
      break;
    case FlagScore:
      ok = ParseNumberText(value, 999999999ul, &n);
      flags->score = static_cast<uint32_t>(n);
      break;
    case FlagSeed:
      ok = ParseNumberText(value, 0xFFFFFFFFul, &n);
      flags->seed = static_cast<uint32_t>(n);
      break;
    case FlagPattern:
      ok = ParseNumberText(value, 999999ul, &n);
      flags->pattern = static_cast<int32_t>(n);
      break;
    // Only --game reaches here. It takes any non-empty text as the folder.
    default:
      ok = *value != 0;
      flags->gameDir = value;
      break;
  }
  if (!ok) {
    fprintf(stderr, "%s: bad value '%s' for %s (want %s)\n", tool, value, arg, flag->want);
    return -1;
  }
  return 1;
}

// Copies the mode, routes, taken slots, seed, pattern and score into the shared stage and run
// records.
void ApplyRunFlags(const RunFlags& flags) {
  stageRun.playMode = flags.playMode;
  memcpy(stageRun.routeVisited, flags.routeVisited, sizeof stageRun.routeVisited);
  memcpy(stageRun.hubItemTaken, flags.hubItemTaken, sizeof stageRun.hubItemTaken);
  stageRun.gameRandomState = flags.seed;
  runState.trialPatternOverride = flags.pattern;
  SetCurrentScore(flags.score);
  // A fresh start: the runner alive, no countdown.
  stageState.playerDead = 0;
  runState.deathCountdown = 0;
}
