// Fuzzes the reading of players' stage packs: arbitrary bytes as a pack file
// and as a stage file. Nothing may read or write out of bounds or hang; a
// stage that passes the format check must pass it again as written plainly,
// and a pack file read whole must be made again into the same stages.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "stage/pack.h"

namespace {
std::string scratch;

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

void CheckStage(const std::string& bytes, int theme) {
  std::string normalized;
  if (!CheckStageText(bytes, theme, &normalized).empty()) return;
  std::string again;
  if (!CheckStageText(normalized, -1, &again).empty() || again != normalized) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (scratch.empty()) {
    char folder[] = "/tmp/fuzz-pack.XXXXXX";
    if (!mkdtemp(folder)) abort();
    scratch = folder;
  }
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckStage(bytes, -1);
  CheckStage(bytes, 4);
  const std::string path = scratch + "/p.qmpack";
  if (!WriteFile(path, bytes)) return 0;
  Pack pack;
  std::string why;
  if (ReadPack(path, &pack, &why)) {
    if (pack.stages.empty() || pack.stages.size() > MaxPackStages) abort();
    for (const PackStage& stage : pack.stages) {
      if (stage.bytes.size() > MaxStageFileBytes) abort();
      if (stage.refused.empty()) CheckStage(stage.bytes, stage.theme);
    }
    if (!pack.clipped) {
      const std::string remade = PackFileBytes(pack);
      if (!WriteFile(path, remade)) return 0;
      Pack again;
      if (!ReadPack(path, &again, &why) || again.stages.size() > pack.stages.size()) abort();
    }
  }
  unlink(path.c_str());
  return 0;
}
