// Fuzzes archive reading: the input is an archive image, opened from memory
// with the game's key, listed, searched and read member by member; then the
// same bytes are opened as "data.zq" through the data-file operations.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media/file/archive_format.h"
#include "media/file/file.h"
#include "media/layer.h"

namespace ar = media::archive;

namespace {

char scratchPath[] = "/tmp/qm-fuzz-archive-XXXXXX";

// A folder of its own for the archive file, removed at exit.
const char* ScratchDir() {
  static bool made = [] {
    if (!mkdtemp(scratchPath)) abort();
    SetArchiveExtension("zq");
    SetArchiveKey(ar::GameKey);
    atexit([] {
      media::FileShutdown();
      std::error_code ec;
      std::filesystem::remove_all(scratchPath, ec);
    });
    return true;
  }();
  (void)made;
  return scratchPath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ar::MemorySource source(data, size);
  ar::Reader reader;
  if (reader.Open(&source, ar::MakeKeyTable(ar::GameKey, 8)) != ar::OpenResult::Ok) return 0;
  std::vector<std::pair<std::string, ar::Entry>> members;
  reader.ForEachFile([&members](const std::string& path, const ar::Entry& e) {
    if (members.size() < 64) members.push_back({path, e});
  });
  for (const auto& [path, entry] : members) {
    ar::Entry found;
    reader.FindMember(path, &found);
    std::vector<uint8_t> bytes;
    if (reader.LoadMember(entry, &bytes) && bytes.size() != entry.size) abort();
    uint8_t piece[16];
    if (reader.MemberInRange(entry) && !entry.IsCompressed() && entry.size >= sizeof piece)
      reader.ReadStored(entry, entry.size - sizeof piece, piece, sizeof piece);
  }
  ar::Entry odd;
  reader.FindMember("..\\.\\A\\..\\B", &odd);

  // The same image through the layer: look-up walk, member open, reads, seeks.
  const std::string dir = ScratchDir();
  std::string archive = dir + "/data.zq";
  FILE* f = fopen(archive.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);
  for (size_t i = 0; i < members.size() && i < 4; ++i) {
    std::string path = dir + "/data/" + members[i].first;
    DataFileHandle h = DataFileOpen(path.c_str(), 0);
    if (!h) continue;
    uint8_t buffer[256];
    while (DataFileEof(h) == 0 && DataFileRead(buffer, sizeof buffer, h) > 0) {
    }
    DataFileSeek(h, -1, SEEK_END);
    DataFileRead(buffer, 1, h);
    DataFileClose(h);
  }
  media::FileShutdown();
  return 0;
}
