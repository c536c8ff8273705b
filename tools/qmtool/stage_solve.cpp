// qmtool stage-solve: can this stage be cleared, in this mode, under these
// run flags, and how? Answered by an exhaustive search with the real board.
//
//   qmtool stage-solve STAGE_FILE [--game DIR] [--mode 0..3] [--visited rgby] [--taken SLOTS]
//                     [--score N] [--seed S] [--pattern K] [--most-items] [--min-items N] [--exit CODE]
//                     [--margin] [--in-picture] [--shortest] [--max-states N]
//   qmtool stage-solve --help
//
// STAGE_FILE is read as a plain file, wherever it is; --game DIR is the game
// folder whose data set provides the rest (tables, pictures, trial patterns),
// by default the current folder. --visited names the visited routes by
// letter, --taken the taken hub item slots ("0,3,9"), --seed the stage
// generator's start, --pattern the trial pattern instead of the drawn one.
//
// A clear is an exit taken with the runner alive at the end of that frame.
// On a clear: "clear CODE steps N items K frames F", then the key script
// (qmtool run's format, frames numbered as `qmtool run --stage` numbers them
// in its trace, the stage's first frame being 1) that reproduces it; exit
// status 0. With
// --most-items the clear that takes the most items (ties: the fewest frames).
// --min-items and --exit narrow what counts as a clear: at least N items taken
// in the stage, through an exit with that code. On a hub stage a comment line
// "# hub items taken: SLOTS" follows the clear line (the slots taken by the end
// of the clear, for the --taken of a later visit).
// --shortest finds the clear with the fewest steps instead of the first one
// (not with --most-items).
// --in-picture keeps the runner in the picture: a way on which it stands past
// the last column the screen shows (the view's twelfth, where it is still
// alive but out of sight) counts as lost.
// With --margin a comment line "# tightest press margin: N frames" follows:
// the fewest frames on which one of the clear's presses can be made and still
// lead to the same clear.
// Without one: "no clear", then "furthest column C frame F cause CAUSE" (the
// attempt that died furthest right; CAUSE is hole, barrier, view, enemy, beam
// or none); exit status 1. Bad input (unreadable file, bad flags, a stage the
// loader refuses): one line on standard error, exit status 2.
// The search simulates at most N step starts (--max-states N, 0 for no
// limit; by default 3,000,000, and for --most-items or --min-items
// 200,000,000 divided by the stage's cells when that is less, which keeps a
// call within about a minute and 1 GB). When they are spent before an
// answer: "unknown: gave up after N states", exit status 3. Standard output
// that cannot be written: one line on standard error, exit status 1.
#include "qmtool/stage_solve.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/solver.h"
#include "media/media.h"
#include "qmtool/stage_tools.h"
#include "qmtool/tool_files.h"
#include "shell/input.h"
#include "stage/run_flags.h"
#include "stage/stage.h"

namespace {
// Step starts a search may simulate by default, so that a call ends within
// about a minute and 1 GB: the plain search simulates a step start in some
// 15-50 microseconds and keeps little per state; the item searches (with
// --most-items or --min-items) keep whole boards per state and explore them
// at a cost that grows with the board, so their default shrinks with it.
constexpr uint64_t DefaultMaxStates = 3000000;
constexpr uint64_t ItemSearchStateCells = 200000000;  // states x cells of an item search

uint64_t DefaultBudget(bool itemSearch, int width, int height) {
  if (!itemSearch) return DefaultMaxStates;
  const uint64_t cells = static_cast<uint64_t>(width > 0 ? width : 1) * static_cast<uint64_t>(height > 0 ? height : 1);
  const uint64_t scaled = ItemSearchStateCells / cells;
  return scaled < DefaultMaxStates ? scaled : DefaultMaxStates;
}

const char StageSolveUsage[] =
    "usage: qmtool stage-solve STAGE_FILE [--game DIR] [--mode 0..3] [--visited rgby] [--taken SLOTS] "
    "[--score N] [--seed S] [--pattern K] [--most-items] [--min-items N] [--exit CODE] [--margin] "
    "[--in-picture] [--shortest] [--max-states N]\n";

// A mistake gets the one usage line; --help adds what the answers mean.
int Usage() {
  fputs(StageSolveUsage, stderr);
  return 2;
}

int Help() {
  fputs(StageSolveUsage, stdout);
  printf(
      "Answers: \"clear CODE steps N items K frames F\" and its key script (status 0); \"no clear\" and the\n"
      "furthest attempt (status 1); \"unknown: gave up after N states\" when the budget ran out first (status 3).\n"
      "  --max-states N  give up after N simulated step starts (0: no limit); by default %llu,\n"
      "                  or with --most-items / --min-items %llu divided by the stage's cells;\n"
      "                  with --shortest, each search within fewer steps has that budget\n",
      static_cast<unsigned long long>(DefaultMaxStates), static_cast<unsigned long long>(ItemSearchStateCells));
  return FinishStandardOutput("qmtool stage-solve") ? 0 : 1;
}

const char* ButtonName(int button) {
  switch (button) {
    case ButtonDown:
      return "Down";
    case ButtonLeft:
      return "Left";
    case ButtonRight:
      return "Right";
    default:
      return "Up";
  }
}
}  // namespace

int StageSolveMain(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) return Help();
  RunFlags flags;
  std::string stage;
  bool mostItems = false;
  bool margin = false;
  bool shortest = false;
  uint64_t maxStates = 0;
  bool maxStatesGiven = false;
  SolveGoal goal;
  for (int i = 1; i < argc; ++i) {
    const int flag = ParseRunFlag(argc, argv, &i, AllRunFlags, &flags, "qmtool stage-solve");
    if (flag < 0) return 2;
    if (flag > 0) continue;
    if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) return Help();
    if (!strcmp(argv[i], "--most-items")) {
      mostItems = true;
    } else if (!strcmp(argv[i], "--margin")) {
      margin = true;
    } else if (!strcmp(argv[i], "--in-picture")) {
      goal.inPicture = true;
    } else if (!strcmp(argv[i], "--shortest")) {
      shortest = true;
    } else if (!strcmp(argv[i], "--min-items") && i + 1 < argc) {
      char* end = nullptr;
      const long n = strtol(argv[++i], &end, 10);
      if (*end || n < 0 || n > 1000000) return Usage();
      goal.minItems = static_cast<uint32_t>(n);
    } else if (!strcmp(argv[i], "--max-states") && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      errno = 0;
      const unsigned long long n = strtoull(text, &end, 10);
      if (!*text || *text == '-' || *end || errno) return Usage();
      maxStates = n;
      maxStatesGiven = true;
    } else if (!strcmp(argv[i], "--exit") && i + 1 < argc) {
      if (strlen(argv[++i]) != 1) return Usage();
      goal.exitCode = argv[i][0];
    } else if (stage.empty() && argv[i][0] != '-') {
      stage = argv[i];
    } else {
      return Usage();
    }
  }
  if (stage.empty() || (shortest && mostItems)) return Usage();
  const std::string path = AbsolutePath(stage);
  if (!CheckRegularInput("qmtool stage-solve", "stage file", stage)) return 2;
  if (!StartInGameFolder(flags.gameDir, false, false, "qmtool stage-solve")) return 2;
  ApplyRunFlags(flags);
  if (!LoadStage(path.c_str())) {  // the loader said why
    MediaEnd();
    return 2;
  }
  const bool itemSearch = mostItems || goal.minItems > 0;
  solverMaxStates = maxStatesGiven ? maxStates : DefaultBudget(itemSearch, board.width, board.height);
  const SolveResult r = shortest ? SolveShortest(goal) : SolveLoadedStage(mostItems, goal);
  if (r.gaveUp) {
    printf("unknown: gave up after %llu states\n", static_cast<unsigned long long>(r.statesExplored));
  } else if (r.cleared) {
    printf("clear %c steps %u items %u frames %u\n", r.exitCode, r.steps, r.items, r.frames);
    if (board.theme == Hub) {
      printf("# hub items taken:");
      for (int slot = 0; slot < 10; ++slot)
        if (r.hubTaken >> slot & 1) printf(" %d", slot);
      printf("\n");
    }
    if (r.shortestUnproven) printf("# fewest steps not proven: a search within fewer gave up\n");
    if (margin) printf("# tightest press margin: %u frames\n", TightestPressMargin(r, goal));
    // qmtool run numbers board frames from 1, as its trace does.
    for (const SolverPress& press : r.presses)
      printf("%u %s\n%u none\n", press.frame + 1, ButtonName(press.button), press.frame + 2);
  } else {
    printf("no clear\nfurthest column %d frame %u cause %s\n", r.furthestColumn, r.furthestFrame, r.furthestCause);
  }
  const bool written = FinishStandardOutput("qmtool stage-solve");
  MediaEnd();
  if (!written) return 1;
  return r.gaveUp ? 3 : r.cleared ? 0 : 1;
}
