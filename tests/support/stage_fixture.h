// A running stage for tests: a scratch game folder (entered), the media layer
// on the headless backend, fresh game records, and small stages written as
// text and loaded through the real LoadStage. A frame is the rules step and the
// visuals moving on; the draw pass is left out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/behaviours.h"
#include "board/board.h"
#include "board/draw.h"
#include "media/media.h"
#include "save/save.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "stage/run.h"
#include "stage/stage.h"
#include "support/test_support.h"

namespace qmtest {

// "theme width 7" and the rows, one line each.
inline std::string StageText(int theme, const std::vector<std::string>& rows) {
  std::string text = std::to_string(theme) + " " + std::to_string(rows.empty() ? 0 : rows[0].size()) + " " +
                     std::to_string(rows.size()) + "\n";
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// Seven rows of `width` 'o' cells with the start 's' at (sx, sy) (none when
// sx < 0).
inline std::vector<std::string> OpenRows(int width, int sx = 0, int sy = 3) {
  std::vector<std::string> rows(7, std::string(static_cast<size_t>(width), 'o'));
  if (sx >= 0) rows[static_cast<size_t>(sy)][static_cast<size_t>(sx)] = 's';
  return rows;
}

class StageTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    ResetFrameState();
    shellState = ShellState();
    runState = RunState();
    ResetStageRecord();
    ResetStageVisuals();
    // A trial stage needs its patterns; tests that look at them write their own.
    Write("sxnum.txt", "1\n");
    Write("sx0.txt", "ooooo\nooooo\nooooo\nooooo\nooooo\nooooo\nooooo\n");
  }
  void TearDown() override {
    StopMusic();
    ResetStageRecord();
    FreeStageLayers();
    ResetStageVisuals();
    MediaTest::TearDown();
  }

  // Writes data/res/game/NAME.
  void Write(const std::string& name, const std::string& text) { dir.Write("data/res/game/" + name, text); }
  bool Load(const std::string& text) {
    Write("t.txt", text);
    return LoadStage("data/res/game/t.txt");
  }
  bool Load(int theme, const std::vector<std::string>& rows) { return Load(StageText(theme, rows)); }

  // One board frame with this frame's button mask, as the stage scene runs it.
  void Frame(uint32_t mask = 0) {
    ApplyButtonMask(mask);
    StepStage(gameInput);
    AdvanceStageVisuals();
    shellState.frameCounter += 1;
  }
  // Frames up to and including the next step start.
  void Step(uint32_t firstMask = 0) {
    Frame(firstMask);
    while (stageState.stepTick != 0) Frame();
  }

  static std::vector<const BoardObject*> Objects(Behaviour behaviour = nullptr) {
    std::vector<const BoardObject*> out;
    for (RecordNode* node = objectList.head; node; node = node->next) {
      const auto* o = static_cast<const BoardObject*>(node->data);
      if (!behaviour || o->behaviour == behaviour) out.push_back(o);
    }
    return out;
  }
  static char Cell(int x, int y) { return GetCell(board, x, y); }

  ScratchDir dir{true};
};

}  // namespace qmtest
