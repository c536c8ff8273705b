// The score table: ranking, the replay files that come and go with their
// records, the score cap and masking, and the settings and language files.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/headless/headless.h"
#include "save/save_fixture.h"
#include "shell/input.h"
#include "shell/shell.h"

namespace fs = std::filesystem;
using namespace savetest;

namespace {

std::string ReplayFile(const std::string& stamp) { return "data/sd/r" + stamp + ".zq"; }

// 2026-03-04 05:06:07 UTC, the stamp of the game under test.
constexpr int64_t GameSeconds = 1772600767;
constexpr const char* GameStamp = "2026_03_04_05_06_07";

// Each case installs a table, plays one game worth `score` with 3 replay events at GameSeconds,
// then checks four things: the stamps in rank order, a replay file for every listed stamp, no
// replay left for the dropped record, and no other replay files. It then reloads the table and
// checks it again. Equal scores go above the records they tie, so in "equal to three" the game
// lands at place 1.
TEST_F(SaveTest, RankingAndTheReplayFilesOfTheTable) {
  const char* A = "2025_01_01_00_00_01";
  const char* B = "2025_01_01_00_00_02";
  const char* C = "2025_01_01_00_00_03";
  const char* D = "2025_01_01_00_00_04";
  const char* E = "2025_01_01_00_00_05";
  struct Case {
    const char* name;
    std::vector<Row> table;
    uint32_t score;
    std::vector<std::string> stamps;  // the table afterwards, best first ("" empty)
    const char* dropped;              // the record that fell out, its replay removed
  } cases[] = {
      {"equal to the fifth: enters above it",
       {{50, A, 1}, {40, B, 2}, {30, C, 0}, {20, D, 3}, {10, E, 1}},
       10,
       {A, B, C, D, GameStamp},
       E},
      {"equal to three: above all three",
       {{50, A, 1}, {30, B, 2}, {30, C, 0}, {30, D, 3}, {10, E, 1}},
       30,
       {A, GameStamp, B, C, D},
       E},
      {"new best", {{50, A, 1}, {40, B, 2}, {30, C, 0}, {20, D, 3}, {10, E, 1}}, 60, {GameStamp, A, B, C, D}, E},
      {"the cap equals the best",
       {{999999999, A, 1}, {40, B, 2}, {30, C, 0}, {20, D, 3}, {10, E, 1}},
       999999999,
       {GameStamp, A, B, C, D},
       E},
      {"0 into an empty table", {}, 0, {GameStamp, "", "", "", ""}, nullptr},
      {"into a table of two", {{50, A, 1}, {40, B, 2}}, 45, {A, GameStamp, B, "", ""}, nullptr},
      {"0 below a table of two", {{50, A, 1}, {40, B, 2}}, 0, {A, B, GameStamp, "", ""}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the save folder first, so replay files from an earlier case cannot be counted as
    // this case's.
    for (const auto& entry : fs::directory_iterator("data/sd")) fs::remove(entry.path());
    InstallTable(c.table);
    PlayGame(GameSeconds, c.score, 3);
    EXPECT_EQ(TableStamps(), c.stamps);
    const auto files = Snapshot();
    for (const std::string& stamp : c.stamps)
      if (!stamp.empty()) {
        EXPECT_TRUE(files.count("r" + stamp + ".zq")) << stamp;
      }
    if (c.dropped) {
      EXPECT_FALSE(fs::exists(ReplayFile(c.dropped)));
    }
    // Counts the snapshot names that begin with 'r', which are the replay files. The table file's
    // name does not begin with 'r', so an equal count means no replay was left without a record.
    size_t replays = std::count_if(files.begin(), files.end(), [](const auto& f) { return f.first[0] == 'r'; });
    EXPECT_EQ(replays, static_cast<size_t>(std::count_if(c.stamps.begin(), c.stamps.end(),
                                                         [](const std::string& s) { return !s.empty(); })));
    // What is in memory is what the next start reads.
    const auto scores = TableScores();
    // Reloads from disk, so the stamps and scores checked below are what the next start would see,
    // not only what is in memory.
    LoadScoreTable();
    EXPECT_EQ(TableStamps(), c.stamps);
    EXPECT_EQ(TableScores(), scores);
    // Every case's expected stamps contain GameStamp, so find never returns the end here. In "into
    // a table of two" it gives index 1.
    const auto entry = std::find(c.stamps.begin(), c.stamps.end(), GameStamp) - c.stamps.begin();
    EXPECT_EQ(GetScoreRecord(static_cast<int>(entry)).score, c.score);
    EXPECT_EQ(GetScoreRecord(static_cast<int>(entry)).replayEventCount, 3u);
  }
}

// A score of 9 is below the fifth record, 10. Nothing is written and recording stops, but the
// result screen still runs its two frames. With returnToTitleRequested set, even 1000, which would
// top the table, is discarded and no result frame is drawn.
TEST_F(SaveTest, AGameBelowTheFifthOrLeftForTheTitleChangesNothing) {
  InstallTable({{50, "2025_01_01_00_00_01", 1},
                {40, "2025_01_01_00_00_02", 2},
                {30, "2025_01_01_00_00_03", 0},
                {20, "2025_01_01_00_00_04", 3},
                {10, "2025_01_01_00_00_05", 1}});
  const auto before = Snapshot();
  const auto stamps = TableStamps();
  PlayGame(GameSeconds, 9, 4);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(TableStamps(), stamps);
  EXPECT_FALSE(replayState.recording);
  EXPECT_EQ(standin.frames, 2) << "the result screen was shown";

  shellState.returnToTitleRequested = true;
  // Ten seconds later gives a different stamp, so any replay written would show up as a new name
  // in the snapshot.
  PlayGame(GameSeconds + 10, 1000, 4);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(TableStamps(), stamps);
  EXPECT_FALSE(replayState.recording);
  EXPECT_EQ(standin.frames, 0) << "no result screen";
}

TEST_F(SaveTest, APlaybackNeverTouchesTheTable) {
  InstallTable({{50, "2025_01_01_00_00_01", 2}});
  // The 2 matches the installed row's replay event count.
  LoadReplayForPlayback("data/sd/r2025_01_01_00_00_01.zq", 2, false);
  const auto before = Snapshot();
  PlayGame(GameSeconds, 900, 0);
  EXPECT_FALSE(replayState.recording);
  EXPECT_EQ(Snapshot(), before);
  // The playback's 900 would be the new best, yet the table keeps its one record of 50.
  EXPECT_EQ(TableScores(), (std::vector<uint32_t>{50, 0, 0, 0, 0}));
  EndReplayPlayback();
}

// The disk refuses part of the work: the table on disk never names a replay
// file that is not there, and the dropped record's replay goes only with it.
long budget;
// The write step installed through saveWriteStep lets at most `budget` bytes through to write.
// Once the budget is spent it fails with ENOSPC, as a full disk does. With a budget of 10, the
// first call writing a 104-byte replay passes 10 bytes and the next call fails.
long LimitedWrite(int fd, const void* bytes, unsigned long size) {
  if (budget <= 0) {
    errno = ENOSPC;
    return -1;
  }
  // A request larger than the budget becomes a short write, so the caller has to loop on the count
  // it gets back.
  long n = static_cast<long>(size) < budget ? static_cast<long>(size) : budget;
  n = write(fd, bytes, static_cast<size_t>(n));
  // Only bytes actually written are taken off the budget; a -1 from write leaves it unchanged.
  if (n > 0) budget -= n;
  return n;
}

TEST_F(SaveTest, AFullDiskKeepsTheTableAndItsReplaysTogether) {
  const std::vector<Row> full = {{50, "2025_01_01_00_00_01", 1},
                                 {40, "2025_01_01_00_00_02", 2},
                                 {30, "2025_01_01_00_00_03", 0},
                                 {20, "2025_01_01_00_00_04", 3},
                                 {10, "2025_01_01_00_00_05", 1}};
  // This is the size the test takes a 3-event replay file to be. The second case's budget of this
  // plus 10 lets the whole replay through, then runs out 10 bytes into the table.
  const uint32_t replayFileSize = 80 + 8 * 3;
  // Either way the game stays out of the table, in memory as on the disk,
  // and leaves no file behind; one line on standard error says so.
  struct Case {
    const char* name;
    long budget;
    const char* said;
  } cases[] = {
      {"the replay cannot be written", 10, "cannot write the replay"},
      {"the replay is written, the table is not", replayFileSize + 10, "cannot write the score table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator("data/sd")) fs::remove(entry.path());
    InstallTable(full);
    auto before = Snapshot();
    budget = c.budget;
    saveWriteStep = LimitedWrite;
    testing::internal::CaptureStderr();
    PlayGame(GameSeconds, 35, 3);
    const std::string said = testing::internal::GetCapturedStderr();
    // Puts the real write step back as soon as the game ends. Later saves and the next case's
    // setup would otherwise still run against the budget.
    saveWriteStep = nullptr;
    EXPECT_EQ(TableScores(), (std::vector<uint32_t>{50, 40, 30, 20, 10}));
    // In the second case the replay was fully written, so an unchanged snapshot shows it was
    // removed again once the table write failed.
    EXPECT_EQ(Snapshot(), before) << "the old table and every replay it names, nothing more";
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // Exactly one newline: the failure is reported once, not once per failed step.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

// A settings or language save that fails (a full disk, no save folder, a
// folder in the file's place) says so in one line naming the file; the
// game goes on with the choice in memory.
TEST_F(SaveTest, AFailedSettingsOrLanguageSaveSaysOneLine) {
  // Each save is a captureless lambda held as a plain function pointer, paired with the path it
  // writes.
  struct Save {
    const char* path;
    void (*save)();
  } saves[] = {{SettingsPath, [] { SaveSettings(); }}, {LanguagePath, [] { SaveLanguageChoice(1); }}};
  struct Case {
    const char* name;
    // The spoil step gets the file's path, so the folder case can put a directory under that exact
    // name.
    std::function<void(const char* path)> spoil;
  } cases[] = {
      {"a full disk", [](const char*) { budget = 0, saveWriteStep = LimitedWrite; }},
      {"no save folder", [](const char*) { fs::remove_all("data/sd"); }},
      {"a folder in the file's place", [](const char* path) { fs::create_directories(path); }},
  };
  // Every save meets every spoil, six runs in all, each starting from a freshly made folder.
  for (const Save& save : saves)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(save.path) + ", " + c.name);
      fs::remove_all("data/sd");
      fs::create_directories("data/sd");
      c.spoil(save.path);
      testing::internal::CaptureStderr();
      save.save();
      const std::string said = testing::internal::GetCapturedStderr();
      // Only the full-disk spoil sets the write step, but clearing it every time keeps the next
      // run's saves unlimited.
      saveWriteStep = nullptr;
      // rfind from position 0 tests that the output begins with this prefix naming the path. What
      // follows "cannot write the " is not checked.
      EXPECT_EQ(said.rfind(std::string("quillmarsh: ") + save.path + ": cannot write the ", 0), 0u) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
  fs::remove_all("data/sd");
  fs::create_directories("data/sd");
  testing::internal::CaptureStderr();
  SaveSettings();
  SaveLanguageChoice(0);
  // With a working folder and the real write step, both saves must write nothing to standard
  // error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a save that works says nothing";
}

// AddScorePoint adds one point per call, and the sum stops at 999999999. From 999999990, twenty
// points reach the cap after nine and stay there. A start of 0xFFFFFFFF, already above the cap,
// reads back as 999999999 with no point added.
TEST_F(SaveTest, TheScoreStopsAtNineDigitsAndIsMaskedInMemory) {
  LoadScoreTable();
  struct Case {
    uint32_t start, points, expected;
  } cases[] = {{0, 5, 5},
               {999999990, 9, 999999999},
               {999999990, 20, 999999999},
               {999999999, 1, 999999999},
               {0xFFFFFFFFu, 0, 999999999}};
  for (const Case& c : cases) {
    SetCurrentScore(c.start);
    for (uint32_t i = 0; i < c.points; ++i) AddScorePoint();
    EXPECT_EQ(GetCurrentScore(), c.expected) << c.start << " + " << c.points;
  }
  SetCurrentScore(123456);
  InstallTable({{654321, "2025_01_01_00_00_01", 0}});
  SetCurrentScore(123456);
  // Compares the value's four in-memory bytes against every byte offset of the block, so a plain
  // copy would be found however it is aligned.
  auto holds = [](const void* block, size_t size, uint32_t value) {
    const auto* p = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i + 4 <= size; ++i)
      if (!memcmp(p + i, &value, 4)) return true;
    return false;
  };
  // Neither the stage record nor the table holds the plain values, yet GetScoreRecord returns
  // 654321, so reads undo the masking.
  EXPECT_FALSE(holds(&stageRecord.maskedScore, sizeof stageRecord.maskedScore, 123456));
  EXPECT_FALSE(holds(&scoreTable, sizeof scoreTable, 654321));
  EXPECT_EQ(GetScoreRecord(0).score, 654321u);
}

// Before any game begins (the mode select reads it to choose the free modes),
// the current score is 0 under whatever mask the load drew.
TEST_F(SaveTest, NoGameYetScoresZero) {
  FreeScoreTable();
  LoadScoreTable();
  EXPECT_EQ(GetCurrentScore(), 0u);
  SetCurrentScore(77);
  FreeScoreTable();
  // The 77 was stored under the old mask. After the free and a reload under a new mask, the
  // current score must read 0, not 77 and not 77 read back through the wrong mask.
  headless::AdvanceMs(12345);  // another mask
  InstallTable({{654321, "2025_01_01_00_00_01", 0}});
  EXPECT_EQ(GetCurrentScore(), 0u);
  EXPECT_EQ(GetScoreRecord(0).score, 654321u);
}

TEST_F(SaveTest, TheStampIsTheLocalDateAndTime) {
  LoadScoreTable();
  headless::SetCalendarSeconds(GameSeconds);
  // Starting a scored game turns the clock into the stamp, builds the replay path from it, starts
  // recording and sets the score to 0.
  BeginScoredGame();
  EXPECT_STREQ(currentGame.replayStamp, GameStamp);
  EXPECT_STREQ(replayState.filePath, (std::string("data/sd/r") + GameStamp + ".zq").c_str());
  EXPECT_TRUE(replayState.recording);
  EXPECT_EQ(GetCurrentScore(), 0u);
  DiscardReplayRecording();
}

TEST_F(SaveTest, SettingsAndLanguage) {
  EXPECT_EQ(LoadLanguageChoice(), -1);
  ResetSettings();
  LoadSettings();
  EXPECT_EQ(gameSettings.bindings.padBit[ButtonOk], 4);
  EXPECT_EQ(gameSettings.bindings.padBit[ButtonCancel], 5);
  // The defaults 4 and 5 come without any read creating a file.
  EXPECT_TRUE(Snapshot().empty()) << "missing files are not made by reading";

  gameSettings.bindings.padBit[ButtonOk] = 9;
  gameSettings.bindings.padBit[ButtonCancel] = 12;
  SaveSettings();
  SaveLanguageChoice(1);
  // A sealed file is its payload plus a fixed overhead, 76 bytes, since 4 bytes seal to 80. So 84
  // means an 8-byte settings payload and 80 a 4-byte language payload, the sizes written below.
  EXPECT_EQ(qmtest::ReadFileBytes(SettingsPath).size(), 84u);
  EXPECT_EQ(qmtest::ReadFileBytes(LanguagePath).size(), 80u);
  ResetSettings();
  LoadSettings();
  EXPECT_EQ(gameSettings.bindings.padBit[ButtonOk], 9);
  EXPECT_EQ(gameSettings.bindings.padBit[ButtonCancel], 12);
  EXPECT_EQ(LoadLanguageChoice(), 1);

  // Sealed values that are no pad bit or no line: the defaults, line 0.
  uint8_t settings[8] = {40, 0, 0, 0, 5, 0, 0, 0};
  // Each field is a little-endian 32-bit word. 40 is no pad bit, so Ok falls back to 4; Cancel's 5
  // equals its default.
  ASSERT_TRUE(WriteSealedFile(SettingsPath, settings, 8));
  uint8_t language[4] = {7, 0, 0, 0};
  ASSERT_TRUE(WriteSealedFile(LanguagePath, language, 4));
  ResetSettings();
  LoadSettings();
  EXPECT_EQ(gameSettings.bindings.padBit[ButtonOk], 4);
  EXPECT_EQ(gameSettings.bindings.padBit[ButtonCancel], 5);
  EXPECT_EQ(LoadLanguageChoice(), 0);
}

}  // namespace
