// The one list of the fields that decide a stage's future (StageFields): every
// field it marks changes the stage hash and the solver's state key, every
// field it leaves out of one says why and does not change it, and every field
// of the stage record's parts is on the list.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/solver_state.h"
#include "support/stage_fixture.h"

namespace {

class StageFieldsTest : public qmtest::StageTest {};

// Changes a field's first byte to another value that stays in range (a grid
// never grows past its cells).
void Change(uint8_t* byte) { *byte = *byte != 0 ? static_cast<uint8_t>(*byte - 1) : 1; }

uint64_t Key() { return StateKey(RelevantFromColumn(), true); }

TEST_F(StageFieldsTest, EachFieldChangesTheHashAndTheKeyOrSaysWhyNot) {
  stageRun.playMode = 1;
  ASSERT_TRUE(Load(GreenRoute, {
                                   "oooooooooooooooooooooooooooooo",
                                   "ooooDoooooooooooooIooooooooooo",
                                   "oooooooooooooooooooooooooooooo",
                                   "os$oooooooSoooooo$ooooooFooooo",
                                   "oooooooooHoooooooooo(ooooooooo",
                                   "oooooooooooooooooooooooooooooo",
                                   "ooooooooooooooooooooooooooooow",
                               }));
  for (int f = 0; f < 45; ++f) Frame();
  ASSERT_FALSE(stageState.playerDead);
  const int from = RelevantFromColumn();
  // An object the key holds: in view, right of the first relevant column.
  BoardObject* object = nullptr;
  for (RecordNode* node = objectList.head; node && !object; node = node->next) {
    auto* o = static_cast<BoardObject*>(node->data);
    if (o->behaviour == StandEnemy && o->started && o->x >= from + 2) object = o;
  }
  ASSERT_NE(object, nullptr);
  StageSnapshot snap;
  SaveStageState(&snap);
  const uint64_t hash = HashStageState(), key = Key();
  for (int i = 0; i < StageFieldCount; ++i) {
    const StageField& f = StageFields[i];
    SCOPED_TRACE(f.name);
    if (f.part == PartCells)
      SetCell(board, from + 3, 3, GetCell(board, from + 3, 3) == 'o' ? 'x' : 'o');
    else if (f.part == PartScore)
      SetCurrentScore(GetCurrentScore() + 1);
    else
      Change(const_cast<uint8_t*>(StageFieldBytes(f, object)));
    EXPECT_EQ(HashStageState() != hash, f.inHash);
    EXPECT_EQ(Key() != key, f.inKey);
    if (!f.inHash || !f.inKey) {
      EXPECT_NE(f.leftOut, nullptr);
    }
    RestoreStageState(snap);
    object = nullptr;
    for (RecordNode* node = objectList.head; node && !object; node = node->next) {
      auto* o = static_cast<BoardObject*>(node->data);
      if (o->behaviour == StandEnemy && o->started && o->x >= from + 2) object = o;
    }
    ASSERT_EQ(HashStageState(), hash);
  }
}

// A field added to a part of the stage record and not to the list leaves a
// hole in the bytes the list covers.
TEST_F(StageFieldsTest, TheListCoversEveryFieldOfTheRecordsParts) {
  struct Part {
    StagePart part;
    size_t size, align;
  };
  const Part parts[] = {{PartBoard, sizeof(Board), alignof(Board)},
                        {PartObject, sizeof(BoardObject), alignof(BoardObject)},
                        {PartStage, sizeof(StageState), alignof(StageState)},
                        {PartRun, sizeof(StageRun), alignof(StageRun)},
                        {PartView, sizeof(ViewState), alignof(ViewState)}};
  for (const Part& p : parts) {
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (int i = 0; i < StageFieldCount; ++i) {
      const StagePart part = StageFields[i].part == PartCells ? PartBoard : StageFields[i].part;
      if (part == p.part) spans.push_back({StageFields[i].offset, StageFields[i].offset + StageFields[i].size});
    }
    std::sort(spans.begin(), spans.end());
    size_t end = 0;
    for (const auto& span : spans) {
      // Only the padding that aligns the next field lies between two.
      EXPECT_GE(span.first, end) << "part " << p.part << ": fields overlap";
      const size_t align = std::min<size_t>(span.second - span.first, 8);
      EXPECT_LT(span.first - end, align) << "part " << p.part << ": a field not on the list at byte " << end;
      end = span.second;
    }
    EXPECT_LT(p.size - end, p.align) << "part " << p.part << " ends with a field not on the list";
  }
}

}  // namespace
