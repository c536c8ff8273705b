// The stage loader: the file into the board, the scan, music and route flags
// by theme, the trial pattern, the runners, the layers and the camera.
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/draw.h"
#include "media/media.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "stage/run.h"
#include "stage/stage.h"
#include "stage/text_reader.h"

namespace {
// Leaves the board with no cells and a 0 x 0 size, so a load that fails at any later step never
// leaves an older stage's cells behind.
void FreeCells() {
  TrackedFree(board.cells);
  board.cells = nullptr;
  board.width = board.height = 0;
}

// Logs the path, the reason and the offending value, then always returns false, so callers can
// write ok = Refuse(...) or return Refuse(...).
bool Refuse(const char* path, const char* what, int value) {
  LogLine("%s: %s (%d)", path, what, value);
  return false;
}
}  // namespace

// Reads three header numbers, then width x 7 cell characters row by row. Theme, width and height
// are stored only after the cell buffer is allocated, so on any refusal the board stays empty. The
// outside cell is set to '.' even when the file is missing.
bool ReadBoardFile(const char* path) {
  FreeCells();
  board.outsideCell = '.';
  DataFileHandle file = DataFileOpen(path, 0);
  if (file == 0) {
    LogLine("%s: stage file missing", path);
    return false;
  }
  const int theme = ReadNumberToken(file);
  const int width = ReadNumberToken(file);
  const int height = ReadNumberToken(file);
  bool ok = true;
  if (theme < 0 || theme > 7)
    ok = Refuse(path, "theme outside 0..7", theme);
  else if (width < 1 || width > MaxStageWidth)
    ok = Refuse(path, "width outside 1..4096", width);
  else if (height != StageHeight)
    ok = Refuse(path, "height is not 7", height);
  if (ok) {
    // By now width is at most MaxStageWidth and height is exactly StageHeight, so the product is
    // small and cannot overflow.
    board.cells = static_cast<char*>(TrackedAlloc(static_cast<uint32_t>(width * height), nullptr, -1));
    if (!board.cells) ok = Refuse(path, "out of memory for the cells", width);
  }
  if (ok) {
    board.theme = theme;
    board.width = width;
    board.height = height;
    for (int i = 0; i < width * height; ++i) board.cells[i] = ReadCellChar(file);
  }
  DataFileClose(file);
  return ok;
}

bool ApplyTrialPattern() {
  const char* countPath = "data/res/game/sxnum.txt";
  DataFileHandle file = DataFileOpen(countPath, 0);
  if (file == 0) {
    LogLine("%s: pattern count file missing", countPath);
    return false;
  }
  const int count = ReadNumberToken(file);
  DataFileClose(file);
  if (count < 1) return Refuse(countPath, "pattern count below 1", count);
  // The number is drawn before the override is looked at, so the game's random sequence advances
  // by one either way. Example: next 0x1234 shifts down to 18; with a count of 5 that gives
  // pattern 3, read from sx3.txt.
  const uint32_t next = NextGameRandom();
  uint32_t k = (next >> 8) % static_cast<uint32_t>(count);
  if (runState.trialPatternOverride >= 0) {
    if (runState.trialPatternOverride >= count)
      return Refuse(countPath, "pattern asked for is past the pattern count", runState.trialPatternOverride);
    k = static_cast<uint32_t>(runState.trialPatternOverride);
  }
  char path[64];
  snprintf(path, sizeof path, "data/res/game/sx%u.txt", k);
  file = DataFileOpen(path, 0);
  if (file == 0) {
    LogLine("%s: pattern file missing", path);
    return false;
  }
  // The pattern file supplies 35 characters, columns 8 to 12 of each of the 7 rows. Only '*' and
  // '.' overwrite the stage's cell; any other character leaves the cell as the stage file had it.
  for (int r = 0; r < 7; ++r)
    for (int c = 8; c <= 12; ++c) {
      const char ch = ReadCellChar(file);
      if (ch == '*' || ch == '.') SetCell(board, c, r, ch);
    }
  DataFileClose(file);
  return true;
}

// Runs in this order: clear the object list, read the board, scan for the start, set route flags
// and music, apply the trial pattern, set up the board and layers, place the camera, start the
// transition. A false return leaves the earlier steps done: the list is cleared and the music may
// have changed.
bool LoadStage(const char* path) {
  RecordListClear(&objectList);
  objectList.forward = true;
  EmitEvent(GameEvent::Stage, path);
  if (!ReadBoardFile(path)) return false;
  if (board.theme == ExtraStage) SetPlayMode(1);
  int startX = 0, startY = 0;
  // The scan sees the board as read, before ApplyTrialPattern rewrites columns 8 to 12.
  StageScan(&startX, &startY);
  static const char* const ThemeMusic[8] = {"data/res/game/bgsn.ogg", "data/res/game/bgsr.ogg",
                                            "data/res/game/bgsg.ogg", "data/res/game/bgsb.ogg",
                                            "data/res/game/bgsy.ogg", nullptr,
                                            "data/res/game/bgsl.ogg", "data/res/game/bgsl.ogg"};
  // Each route theme marks its own flag at index theme - 1.
  if (board.theme >= RedRoute && board.theme <= YellowRoute) stageRun.routeVisited[board.theme - 1] = true;
  // Theme 5 has no track, so whatever is already playing carries on; themes 6 and 7 share one
  // track.
  if (ThemeMusic[board.theme]) PlayMusic(ThemeMusic[board.theme]);
  if (board.theme == TrialStage && !ApplyTrialPattern()) return false;
  SetUpBoard(startX, startY);
  LoadStageLayers();
  ViewState& v = viewState;
  SetFrameCamera(&v);
  // The board sits low enough that a runner in the top row shows whole.
  v.screenOffsetX = 320;
  v.screenOffsetY = 88;
  v.cameraX = 320;
  v.cameraY = 0;
  // The target lies five columns past the board's last column; a 100-column stage gives 105 * 64 =
  // 6720.
  v.cameraTargetX = static_cast<float>((board.width + 5) * 64);
  v.cameraTargetY = 0;
  // One 64-pixel column per StepPeriod(), divided by the scroll divisor: a period of 16 and a
  // divisor of 2 give 2.0.
  v.cameraSpeed = (64.0f / static_cast<float>(StepPeriod())) / static_cast<float>(stageState.scrollDivisor);
  v.zoom = v.zoomTarget = 1.0f;
  v.zoomSpeed = 0;
  if (board.theme == RivalStage) {
    // The view never moves there: all twelve of its columns are drawn,
    // scaled to the picture's width, and the camera stays put.
    v.zoom = v.zoomTarget = 640.0f / (ViewColumns * 64);
    // The horizontal offset is scaled by the zoom, so it stays matched to the smaller drawing.
    v.screenOffsetX = v.zoom * (320 + 32);
    v.screenOffsetY = 100;
    v.cameraTargetX = v.cameraX;
  }
  StartTransition(TransitionKind::Uncover);
  return true;
}
