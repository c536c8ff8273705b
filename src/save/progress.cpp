/*
 * Keeps a text file of stage entries, one line each. LoadProgress parses the lines through
 * ParseLine, dropping unreadable, overlong and duplicate ones, and stops at an entry or byte cap.
 * NoteStageReached reads the file once per path into file-scope state, appends a new entry and
 * rewrites the whole file through WriteSaveFile, beginning with a '#' line that ParseLine refuses
 * on the next read. ForgetLoadedProgress drops that state so the next note reads the file again.
 */
#include "save/progress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "save/save.h"

namespace {
// The file is read only as far as this.
constexpr long MaxProgressBytes = 256 * 1024;

// This holds the entries of loadedPath only; a note for another path reloads it.
std::vector<ProgressEntry> loaded;
std::string loadedPath;
bool haveLoaded = false;

// "stage C mode M visited V taken T [seed S]"
bool ParseLine(const char* line, ProgressEntry* e) {
  char stage[4] = {};
  int mode = 0;
  unsigned visited = 0, taken = 0;
  long long seed = -1;
  int used = 0;
  // %n does not count towards sscanf's result, so 4 means all four fields were read.
  if (sscanf(line, "stage %1s mode %d visited %u taken %u%n", stage, &mode, &visited, &taken, &used) != 4) return false;
  const char* rest = line + used;
  // After the fourth field the line must end, or hold one " seed N" running exactly to its end.
  // The seed must fit 32 bits, and -1 stays for none.
  if (*rest == ' ') {
    int more = 0;
    if (sscanf(rest, " seed %lld%n", &seed, &more) != 1 || rest[more] != 0) return false;
    if (seed < 0 || seed > 0xffffffffLL) return false;
  } else if (*rest != 0) {
    return false;
  }
  // visited fits 4 bits and taken 10.
  if (mode < 0 || mode > 3 || visited > 15 || taken > 1023) return false;
  const char c = stage[0];
  if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  e->stage = c;
  e->mode = mode;
  e->visited = static_cast<uint8_t>(visited);
  e->taken = static_cast<uint16_t>(taken);
  e->seed = seed;
  return true;
}
}  // namespace

// ParseLine reads this back. Stage 's', mode 1, visited 5, taken 3 and seed -1 give "stage s mode
// 1 visited 5 taken 3".
std::string ProgressLine(const ProgressEntry& e) {
  char line[96];
  snprintf(line, sizeof line, "stage %c mode %d visited %u taken %u", e.stage, e.mode, e.visited, e.taken);
  std::string text = line;
  if (e.seed >= 0) text += " seed " + std::to_string(e.seed);
  return text;
}

std::vector<ProgressEntry> LoadProgress(const char* path) {
  std::vector<ProgressEntry> entries;
  FILE* f = fopen(path, "rb");
  if (!f) return entries;
  char line[128];
  long read = 0;
  // Bytes are counted after each line is taken, so the line that crosses the limit is still read.
  while (entries.size() < MaxProgressEntries && read < MaxProgressBytes && fgets(line, sizeof line, f)) {
    const size_t n = strlen(line);
    read += static_cast<long>(n);
    // A line with no '\n' is either longer than the buffer or the file's last line, and is dropped
    // either way.
    if (n == 0 || line[n - 1] != '\n') {
      // A line too long for the buffer: skip the rest of it.
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') ++read;
      continue;
    }
    // A "\r\n" line keeps its '\r' and fails ParseLine.
    line[n - 1] = 0;
    ProgressEntry e;
    if (!ParseLine(line, &e)) continue;
    bool known = false;
    // Entries equal in all five fields are kept once, first come.
    for (const ProgressEntry& k : entries) known = known || k == e;
    if (!known) entries.push_back(e);
  }
  fclose(f);
  return entries;
}

bool NoteStageReached(const ProgressEntry& entry, const char* path) {
  if (!haveLoaded || loadedPath != path) {
    loaded = LoadProgress(path);
    loadedPath = path;
    haveLoaded = true;
  }
  for (const ProgressEntry& k : loaded)
    if (k == entry) return true;
  // With the list full, the entry is dropped and no write counts as a failure.
  if (loaded.size() >= MaxProgressEntries) return true;
  loaded.push_back(entry);
  std::string text = "# Quill Marsh progress: the stages reached and how they were entered\n";
  for (const ProgressEntry& e : loaded) text += ProgressLine(e) + "\n";
  // The entry stays in memory even when this write fails; the next new entry's write includes it.
  return WriteSaveFile(path, text.data(), static_cast<uint32_t>(text.size()));
}

void ForgetLoadedProgress() {
  loaded.clear();
  loadedPath.clear();
  haveLoaded = false;
}
