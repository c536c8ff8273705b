// Stage files from untrusted bytes: the input becomes a stage file, the trial
// pattern count and pattern files, and the key tables and enemy image list, in
// a scratch game folder; the run's resources and the stage are loaded through
// the real loaders, and the board is stepped a few hundred frames with input
// scripted from the same bytes (the draw pass on, rasterising off). Halfway, the
// stage is saved and a stretch is played twice: the hashes must agree.
//
// Input: byte 0 play mode (low 2 bits) and route flags (bits 2..5), bytes 1..4
// the stage generator's state, then up to six parts separated by 0x01 bytes:
// the stage file, sxnum.txt, sx0.txt (also sx1, sx2), tblpanel.txt,
// tblenemy.txt, grpenemy.txt. A part that is not there is a missing file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/draw.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "save/save.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "stage/resources.h"
#include "stage/run.h"
#include "stage/stage.h"

namespace {

bool StartLayer() {
  char folder[] = "/tmp/qm-fuzz-stage-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return false;
  mkdir("data", 0755);
  mkdir("data/res", 0755);
  mkdir("data/res/game", 0755);
  headless::Reset(1000);
  headless::SetFrameCapture(false);
  headless::SetAudioAvailable(false);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  if (MediaInit() != 0) return false;
  SelectDrawTarget(DrawTargetBack);
  SetRasterizing(0);
  return true;
}

void WriteFile(const char* path, const std::string* text) {
  if (!text) {
    remove(path);
    return;
  }
  FILE* f = fopen(path, "wb");
  if (!f) abort();
  fwrite(text->data(), 1, text->size(), f);
  fclose(f);
}

struct Script {
  const uint8_t* bytes;
  size_t size;
  uint32_t Mask(int frame) const {
    if (size == 0 || frame % 6 != 0) return 0;
    return bytes[(static_cast<size_t>(frame) * 7 + 3) % size] & 0x3Fu;
  }
};

void Play(const Script& script, int from, int to) {
  for (int f = from; f < to; ++f) {
    ApplyButtonMask(script.Mask(f));
    StepStage(gameInput);
    DrawStage();
    AdvanceStageVisuals();
    shellState.frameCounter += 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool up = StartLayer();
  if (!up || size < 5) return 0;
  std::vector<std::string> parts(1);
  for (size_t i = 5; i < size; ++i) {
    if (data[i] == 1 && parts.size() < 6)
      parts.emplace_back();
    else
      parts.back() += static_cast<char>(data[i]);
  }
  const char* const StageFilePaths[6] = {"data/res/game/t.txt",        "data/res/game/sxnum.txt",
                                         "data/res/game/sx0.txt",      "data/res/game/tblpanel.txt",
                                         "data/res/game/tblenemy.txt", "data/res/game/grpenemy.txt"};
  for (size_t i = 0; i < 6; ++i) WriteFile(StageFilePaths[i], i < parts.size() ? &parts[i] : nullptr);
  WriteFile("data/res/game/sx1.txt", parts.size() > 2 ? &parts[2] : nullptr);
  WriteFile("data/res/game/sx2.txt", parts.size() > 2 ? &parts[2] : nullptr);

  LoadGameResources();
  stageRun.playMode = data[0] & 3;
  for (int r = 0; r < 4; ++r) stageRun.routeVisited[r] = (data[0] >> (2 + r)) & 1;
  for (int i = 0; i < 10; ++i) stageRun.hubItemTaken[i] = (data[1] >> (i % 8)) & 1;
  stageRun.gameRandomState = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                             static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24;
  SetCurrentScore(0);
  shellState.frameCounter = 0;
  const Script script{data, size};
  if (LoadStage(StageFilePaths[0])) {
    Play(script, 0, 150);
    StageSnapshot snap;
    SaveStageState(&snap);
    Play(script, 150, 300);
    const uint64_t first = HashStageState();
    RestoreStageState(snap);
    shellState.frameCounter = 150;
    Play(script, 150, 300);
    if (HashStageState() != first) abort();  // the board's course must follow from its state
  }
  StopMusic();
  FreeGameResources();
  return 0;
}
