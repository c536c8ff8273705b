/*
 * Helpers for the save tests. XorKeyStream and FixSum take a sealed image apart by its layout
 * alone, so a test can change one field and still pass every check before it. SetUp resets the
 * shell, input, run, stage and menu state, then starts the headless media layer. TearDown releases
 * replay and score state and ends the media layer. InstallTable writes each filled row's replay
 * file, then the table, then loads it. PlayGame runs BeginScoredGame, appends events as input
 * sampling would, ends the game and shows the result scene when asked to.
 */
#include "save/save_fixture.h"

#include "scenes/scenes.h"

#include <filesystem>
#include <fstream>

#include "media/media.h"
#include "platform/headless/headless.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "stage/run.h"

namespace fs = std::filesystem;

namespace savetest {

void XorKeyStream(Bytes* image) {
  // n is the payload length. The seed is read little-endian at n+72, and each byte before it, the
  // version and sum included, is XORed with the next GetRandom(255) value. The seed stays
  // readable, so a second pass rebuilds the same stream and undoes the first.
  const size_t n = image->size() - SealedOverhead;
  SeedRandom(Le32(image->data() + n + 72));
  for (size_t i = 0; i < n + 72; ++i) (*image)[i] ^= static_cast<uint8_t>(GetRandom(255));
}

void FixSum(Bytes* plain) {
  const size_t n = plain->size() - SealedOverhead;
  uint32_t sum = 0;
  // Sums bytes 0 to n+67 (payload, check block and version) and stores the sum at n+68. It must
  // run on the plain image, between two XorKeyStream calls.
  for (size_t i = 0; i < n + 68; ++i) sum += (*plain)[i];
  PutLe32(plain->data() + n + 68, sum);
}

std::map<std::string, Bytes> Snapshot() {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator("data/sd"))
    files[entry.path().filename().string()] = qmtest::ReadFileBytes(entry.path().string());
  return files;
}

void SaveTest::SetUp() {
  fs::create_directories("data/sd");
  standin = Standin{};
  // One frame allowed, so the result screen PlayGame shows ends after a single frame.
  standin.frameLimit = 1;
  shellState = ShellState{};
  shellState.language = 2;
  inputState = InputState{};
  runState = RunState{};
  stageRun = StageRun{};
  menuState = MenuState{};
  // No failing write step leaks in from an earlier test.
  saveWriteStep = nullptr;
  headless::Reset(1000);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  SetScreenMode(640, 480, 32, 60);
  ASSERT_EQ(MediaInit(), 0);
  SelectDrawTarget(DrawTargetBack);
}

void SaveTest::TearDown() {
  ReleaseReplayState();
  FreeScoreTable();
  saveWriteStep = nullptr;
  MediaEnd();
}

void SaveTest::InstallTable(const std::vector<Row>& rows) {
  ScoreRecordView views[ScoreRecordCount] = {};
  for (size_t k = 0; k < rows.size(); ++k) {
    // A row without a stamp stays a zeroed slot and gets no replay file.
    if (!rows[k].stamp) continue;
    views[k].score = rows[k].score;
    snprintf(views[k].replayStamp, sizeof views[k].replayStamp, "%s", rows[k].stamp);
    views[k].replayEventCount = rows[k].events;
    Bytes payload(ReplayPayloadSize(rows[k].events));
    // Each filled row k gets seed 1000+k. Event e sits at frame 10e+3, with mask 1<<(e%6) on even
    // e and 0 on odd: e = 2 gives frame 23, mask 4.
    PutLe32(payload.data(), 1000 + static_cast<uint32_t>(k));  // the seed
    for (uint32_t e = 0; e < rows[k].events; ++e) {
      PutLe32(payload.data() + 4 + 8 * e, 10 * e + 3);
      PutLe32(payload.data() + 8 + 8 * e, e % 2 ? 0 : 1u << (e % 6));
    }
    char path[64];
    ReplayPathOf(views[k].replayStamp, path);
    ASSERT_TRUE(WriteSealedFile(path, payload.data(), static_cast<uint32_t>(payload.size())));
  }
  // The table is written after every replay it names, then loaded, so later calls see these rows.
  uint8_t table[ScoreTablePayloadSize];
  PackScoreTable(views, table);
  ASSERT_TRUE(WriteSealedFile(ScoreTablePath, table, sizeof table));
  LoadScoreTable();
}

void SaveTest::PlayGame(int64_t calendarSeconds, uint32_t score, uint32_t events) {
  headless::SetCalendarSeconds(calendarSeconds);
  BeginScoredGame();
  // What input sampling appends while the game is played.
  for (uint32_t e = 0; e < events; ++e) {
    ReplayEvent event{7 * e + 1, e % 2 ? 0u : 0x11u};
    // The event count is kept in step with the list by hand, as input sampling would keep it.
    RecordListAppend(&replayState.events, &event, sizeof event);
    replayState.eventCount += 1;
  }
  SetCurrentScore(score);
  // The frame count restarts so the one-frame limit from SetUp applies to the result scene.
  standin.frames = 0;
  const ScoredGameEnd end = EndScoredGame();
  PlayedGame played;
  played.score = score;
  played.stage = 'g';
  // The result scene runs only when ending the game asks for it, lighting the line it was given.
  if (end.showResult) ScoreResultScene(end.litLine, played);
}

std::vector<std::string> SaveTest::TableStamps() {
  std::vector<std::string> stamps;
  // Reads every slot, empty ones included, which give an empty stamp and score 0.
  for (int k = 0; k < ScoreRecordCount; ++k) stamps.push_back(GetScoreRecord(k).replayStamp);
  return stamps;
}

std::vector<uint32_t> SaveTest::TableScores() {
  std::vector<uint32_t> scores;
  for (int k = 0; k < ScoreRecordCount; ++k) scores.push_back(GetScoreRecord(k).score);
  return scores;
}

}  // namespace savetest
