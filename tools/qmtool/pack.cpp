// qmtool pack: stage packs made by players, checked with the solver and
// bundled into one file to share.
//
//   qmtool pack check DIR|FILE [--game DIR] [--max-states N]
//   qmtool pack make DIR OUT
//   qmtool pack --help
//
// check reads the pack (a folder of stage files, with or without pack.txt, or
// a pack file) and loads each stage as a pack stage plays: on its own, in its
// theme (or the one pack.txt gives it), in mode 0 (the extra stage's theme
// plays the harder layouts), with no route visited. One line per stage, in
// play order, beginning with the stage's file name:
//   NAME proven steps S items I of T frames F  (a clear exists with the
//       runner alive and in the picture; S the fewest steps of a clear and F
//       its frames, I the most items a clear takes, T the items the stage
//       holds; "<=S" or ">=I" where that search gave up, the best clear found
//       giving the bound)
//   NAME unproven: gave up after N states        (the budget ran out)
//   NAME impossible: furthest column C cause K   (no clear)
//   NAME refused: REASON                          (the stage does not load)
// Lines starting with '#' tell about the pack itself: its name, and what was
// clipped or left alone. Status 0 when every stage is proven, 1 when any is
// not (or the pack was clipped), 2 when the pack cannot be read (one line on
// standard error).
// Each search simulates at most N step starts (--max-states, by default
// 1,000,000; the most-items search at most 100,000,000 divided by the stage's
// cells when that is less); a stage takes three searches at most, one more
// per step shortened while the fewest steps are sought.
//
// make writes the folder's pack.txt and stage files into the pack file OUT
// (whole or not at all) and prints "packed N stages into OUT"; a stage file
// that cannot be read is left out with a line on standard error. Status 0
// when OUT was written, 2 otherwise.
#include "qmtool/pack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/solver.h"
#include "media/media.h"
#include "qmtool/stage_tools.h"
#include "qmtool/tool_files.h"
#include "stage/pack.h"
#include "stage/run_flags.h"
#include "stage/stage.h"

namespace {
constexpr uint64_t DefaultPackMaxStates = 1000000;
constexpr uint64_t ItemSearchStateCells = 100000000;

const char PackUsage[] =
    "usage: qmtool pack check DIR|FILE [--game DIR] [--max-states N]\n"
    "       qmtool pack make DIR OUT\n";

int Usage() {
  fputs(PackUsage, stderr);
  return 2;
}

int Help() {
  fputs(PackUsage, stdout);
  printf(
      "check: one line per stage: NAME proven steps S items I of T frames F | unproven: ... | impossible: ... |\n"
      "       refused: REASON; status 0 when every stage is proven, 1 when any is not, 2 when the pack\n"
      "       cannot be read.\n"
      "  --game DIR      the game folder whose data set plays the stages (default: the current folder)\n"
      "  --max-states N  each search gives up after N simulated step starts (default %llu)\n"
      "make:  writes the folder's pack.txt and stage files into one pack file to share.\n",
      static_cast<unsigned long long>(DefaultPackMaxStates));
  return FinishStandardOutput("qmtool pack") ? 0 : 1;
}

uint32_t ItemsIn(const std::string& normalized) {
  uint32_t items = 0;
  const size_t header = normalized.find('\n');
  for (size_t i = header + 1; i < normalized.size(); ++i) items += normalized[i] == '$';
  return items;
}

// The verdict on one stage that loaded (the stage file at `path`).
std::string Judge(const std::string& path, uint64_t maxStates, uint32_t itemsHeld) {
  RunFlags flags;
  ApplyRunFlags(flags);
  if (!LoadStage(path.c_str())) return "refused: the stage loader refused it";
  SolveGoal goal;
  goal.inPicture = true;
  solverMaxStates = maxStates;
  const SolveResult first = SolveLoadedStage(false, goal);
  if (first.gaveUp) return "unproven: gave up after " + std::to_string(first.statesExplored) + " states";
  if (!first.cleared)
    return "impossible: furthest column " + std::to_string(first.furthestColumn) + " cause " + first.furthestCause;
  const SolveResult shortest = SolveShortest(goal);
  const bool shortestKnown = shortest.cleared && !shortest.gaveUp;
  const SolveResult& fewest = shortest.cleared && shortest.steps <= first.steps ? shortest : first;
  const bool fewestExact = shortestKnown && !shortest.shortestUnproven;
  const uint64_t cells = static_cast<uint64_t>(board.width) * 7;
  const uint64_t itemBudget = ItemSearchStateCells / (cells ? cells : 1);
  solverMaxStates = maxStates && itemBudget > maxStates ? maxStates : itemBudget;
  const SolveResult most = SolveLoadedStage(true, goal);
  uint32_t items = first.items > fewest.items ? first.items : fewest.items;
  bool itemsExact = false;
  if (most.cleared && most.items >= items) items = most.items;
  if (most.cleared && !most.gaveUp) itemsExact = true;
  return "proven steps " + std::string(fewestExact ? "" : "<=") + std::to_string(fewest.steps) + " items " +
         (itemsExact ? "" : ">=") + std::to_string(items) + " of " + std::to_string(itemsHeld) + " frames " +
         std::to_string(fewest.frames);
}

bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

int Check(int argc, char** argv) {
  std::string packPath;
  std::string gameDir = ".";
  uint64_t maxStates = DefaultPackMaxStates;
  for (int i = 0; i < argc; ++i) {
    if (!strcmp(argv[i], "--game") && i + 1 < argc) {
      gameDir = argv[++i];
    } else if (!strcmp(argv[i], "--max-states") && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      errno = 0;
      const unsigned long long n = strtoull(text, &end, 10);
      if (!*text || *text == '-' || *end || errno) return Usage();
      maxStates = n;
    } else if (packPath.empty() && argv[i][0] != '-') {
      packPath = argv[i];
    } else {
      return Usage();
    }
  }
  if (packPath.empty()) return Usage();
  Pack pack;
  std::string why;
  if (!ReadPack(packPath, &pack, &why)) {
    fprintf(stderr, "qmtool pack: cannot read the pack %s (%s)\n", PrintableName(packPath).c_str(), why.c_str());
    return 2;
  }
  // Each stage is loaded from a plain copy of the bytes checked, so that
  // nothing in the pack can change between the check and the load.
  const char* tmpdir = getenv("TMPDIR");
  const std::string scratchTemplate = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/qmtool-pack.XXXXXX";
  std::vector<char> scratchName(scratchTemplate.begin(), scratchTemplate.end());
  scratchName.push_back(0);
  const char* scratchDir = mkdtemp(scratchName.data());
  if (!scratchDir) {
    fprintf(stderr, "qmtool pack: cannot make a scratch folder (%s)\n", strerror(errno));
    return 2;
  }
  const std::string stagePath = std::string(scratchDir) + "/stage.txt";
  if (!StartInGameFolder(gameDir, false, false, "qmtool pack")) {
    rmdir(scratchDir);
    return 2;
  }
  if (pack.hasList)
    printf("# pack %s by %s, licence %s\n", pack.name.empty() ? "(no name)" : pack.name.c_str(),
           pack.author.empty() ? "(no author)" : pack.author.c_str(),
           pack.licence.empty() ? "(none given)" : pack.licence.c_str());
  for (const std::string& note : pack.notes) printf("# %s\n", note.c_str());
  bool allProven = !pack.clipped;
  for (const PackStage& stage : pack.stages) {
    std::string verdict;
    std::string normalized;
    if (!stage.refused.empty()) {
      verdict = "refused: " + stage.refused;
    } else {
      const std::string reason = CheckStageText(stage.bytes, stage.theme, &normalized);
      if (!reason.empty())
        verdict = "refused: " + reason;
      else if (!WriteText(stagePath, normalized))
        verdict = "refused: cannot write a scratch copy";
      else
        verdict = Judge(stagePath, maxStates, ItemsIn(normalized));
    }
    if (verdict.compare(0, 7, "proven ") != 0) allProven = false;
    printf("%s %s\n", PrintableName(stage.name).c_str(), verdict.c_str());
    fflush(stdout);
  }
  unlink(stagePath.c_str());
  rmdir(scratchDir);
  const bool written = FinishStandardOutput("qmtool pack");
  MediaEnd();
  if (!written) return 1;
  return allProven ? 0 : 1;
}

int Make(int argc, char** argv) {
  if (argc != 2 || argv[0][0] == '-' || argv[1][0] == '-') return Usage();
  struct stat st;
  if (stat(argv[0], &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "qmtool pack: %s is not a folder\n", PrintableName(argv[0]).c_str());
    return 2;
  }
  Pack pack;
  std::string why;
  if (!ReadPack(argv[0], &pack, &why)) {
    fprintf(stderr, "qmtool pack: cannot read the pack %s (%s)\n", PrintableName(argv[0]).c_str(), why.c_str());
    return 2;
  }
  for (const std::string& note : pack.notes) fprintf(stderr, "qmtool pack: %s\n", note.c_str());
  size_t packed = 0;
  for (const PackStage& stage : pack.stages) {
    if (stage.refused.empty())
      ++packed;
    else
      fprintf(stderr, "qmtool pack: %s left out (%s)\n", PrintableName(stage.name).c_str(), stage.refused.c_str());
  }
  if (!packed) {
    fprintf(stderr, "qmtool pack: no stage to pack\n");
    return 2;
  }
  const std::string bytes = PackFileBytes(pack);
  if (!WriteWholeFile(
          argv[1], [&](FILE* f) { return fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); }, &why)) {
    fprintf(stderr, "qmtool pack: cannot write %s (%s)\n", PrintableName(argv[1]).c_str(), why.c_str());
    return 2;
  }
  printf("packed %zu stages into %s\n", packed, PrintableName(argv[1]).c_str());
  return FinishStandardOutput("qmtool pack") ? 0 : 2;
}
}  // namespace

int PackMain(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) return Help();
  if (!strcmp(argv[1], "check")) return Check(argc - 2, argv + 2);
  if (!strcmp(argv[1], "make")) return Make(argc - 2, argv + 2);
  return Usage();
}
