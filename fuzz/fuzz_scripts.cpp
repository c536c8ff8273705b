// Fuzzes the scene file readers: the input is written as one plain data file
// and read as a novel script, a roll timing file and a music list; whatever
// they keep must lie within the limits their scenes rely on.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "media/file/file.h"
#include "media/layer.h"
#include "scenes/scene_files.h"

namespace {

char scratchPath[] = "/tmp/qm-fuzz-scripts-XXXXXX";

// A folder of its own for the input file, removed at exit.
const std::string& InputPath() {
  static const std::string path = [] {
    if (!mkdtemp(scratchPath)) abort();
    atexit([] {
      media::FileShutdown();
      std::error_code ec;
      std::filesystem::remove_all(scratchPath, ec);
    });
    return std::string(scratchPath) + "/input.txt";
  }();
  return path;
}

void CheckNovelScript(const NovelScript& script) {
  if (script.stripCount < 0 || script.stripCount > MaxNovelStrips) abort();
  int32_t count = 0;
  for (RecordNode* node = script.commands.head; node; node = node->next, ++count) {
    if (node->size != sizeof(NovelCommand)) abort();
    NovelCommand command;
    memcpy(&command, node->data, sizeof command);
    if (command.line < 1) abort();
    if (command.letter == 'b') {
      if (memchr(command.path, 0, sizeof command.path) == nullptr || command.path[0] == 0) abort();
    } else if (command.letter == 'm') {
      if (command.strip < 0 || command.strip >= script.stripCount) abort();
    } else {
      abort();
    }
  }
  if (count != script.commands.count) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);

  NovelScript script;
  ReadNovelScript(path.c_str(), &script);
  CheckNovelScript(script);
  FreeNovelScript(&script);
  if (script.commands.count != 0 || script.commands.head) abort();

  RollTiming timing;
  ReadRollTiming(path.c_str(), &timing);
  if (timing.holdFrames < 0 || timing.holdFrames > MaxRollFrames || timing.scrollFrames < 1 ||
      timing.scrollFrames > MaxRollFrames || timing.rollLength < 0 || timing.rollLength > MaxRollLength)
    abort();

  MusicList list;
  ReadMusicList(path.c_str(), &list);
  if (list.count < 0 || list.count > MaxMusicPieces || (list.count > 0 && !list.paths)) abort();
  for (int32_t i = 0; i < list.count; ++i)
    if (list.paths[i][0] == 0 || memchr(list.paths[i], 0, 32) == nullptr) abort();
  FreeMusicList(&list);
  return 0;
}
