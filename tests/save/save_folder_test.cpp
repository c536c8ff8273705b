// The save folder under faults: every game gets a replay file of its own,
// the folder has one writer at a time, and what interrupted writes left is
// cleaned away without touching a file a record names.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <filesystem>
#include <functional>

#include "platform/headless/headless.h"
#include "save/save_fixture.h"
#include "shell/shell.h"

namespace fs = std::filesystem;
using namespace savetest;

namespace {

std::string ReplayFile(const std::string& stamp) { return "data/sd/r" + stamp + ".zq"; }

// 2026-03-04 05:06:07 UTC.
constexpr int64_t GameSeconds = 1772600767;

// A new game never takes a stamp that a record or a file already has: the
// next free second serves, calendar carries included, and the older record
// keeps its replay untouched.
TEST_F(SaveTest, EveryGameGetsAStampOfItsOwn) {
  struct Case {
    const char* name;
    int64_t seconds;
    std::vector<Row> table;
    std::vector<const char*> strayFiles;  // under data/sd/, named by no record
    const char* stamp;                    // the new game's
  } cases[] = {
      {"a free second", GameSeconds, {{50, "2026_03_04_05_06_06", 1}}, {}, "2026_03_04_05_06_07"},
      {"a record's second", GameSeconds, {{50, "2026_03_04_05_06_07", 1}}, {}, "2026_03_04_05_06_08"},
      {"two records in a row",
       GameSeconds,
       {{50, "2026_03_04_05_06_07", 1}, {40, "2026_03_04_05_06_08", 2}},
       {},
       "2026_03_04_05_06_09"},
      {"a stray replay file", GameSeconds, {}, {"r2026_03_04_05_06_07.zq"}, "2026_03_04_05_06_08"},
      {"what a broken write left", GameSeconds, {}, {"r2026_03_04_05_06_07.zq.tmp"}, "2026_03_04_05_06_08"},
      {"over the year's end", 1798761599, {{50, "2026_12_31_23_59_59", 1}}, {}, "2027_01_01_00_00_00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator("data/sd")) fs::remove(entry.path());
    InstallTable(c.table);
    for (const char* stray : c.strayFiles) dir.Write(std::string("data/sd/") + stray, "x");
    const auto before = Snapshot();
    PlayGame(c.seconds, 999, 2);
    EXPECT_EQ(GetScoreRecord(0).replayStamp, std::string(c.stamp));
    // Every file that was there (but the table) is still there, byte for byte.
    const auto after = Snapshot();
    for (const auto& file : before) {
      if (file.first == "sd.zq") continue;
      ASSERT_TRUE(after.count(file.first)) << file.first;
      EXPECT_EQ(after.at(file.first), file.second) << file.first;
    }
    EXPECT_TRUE(after.count(std::string("r") + c.stamp + ".zq"));
    Bytes payload(ReplayPayloadSize(2));
    EXPECT_EQ(ReadSealedFileChecked(ReplayFile(c.stamp).c_str(), payload.data(), static_cast<uint32_t>(payload.size())),
              SealedCheck::Passed);
  }
}

// When every second of a day after the clock's is taken (by records and
// stray files), the game is not recorded: no stamp of another's is reused,
// the best record keeps its replay byte for byte, and one line says so.
TEST_F(SaveTest, AFullDayOfTakenStampsRecordsNothingRatherThanReuseOne) {
  // A day of files is made much faster in memory: the save folder is then a
  // link to a folder of /dev/shm where there is one.
  char shm[] = "/dev/shm/qm-stamps-XXXXXX";
  const bool inMemory = mkdtemp(shm) != nullptr;
  if (inMemory) {
    fs::remove_all("data/sd");
    fs::create_directory_symlink(shm, "data/sd");
  }
  InstallTable({{50, "2026_03_05_05_06_06", 2}});  // the day's last second
  char stamp[20];
  for (int64_t s = GameSeconds; s < GameSeconds + 86399; ++s) {
    const time_t when = static_cast<time_t>(s);
    struct tm t;
    gmtime_r(&when, &t);
    strftime(stamp, sizeof stamp, "%Y_%m_%d_%H_%M_%S", &t);
    const int fd = open(ReplayFile(stamp).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  const std::string bestReplay = ReplayFile("2026_03_05_05_06_06");
  const Bytes table = qmtest::ReadFileBytes(ScoreTablePath), replay = qmtest::ReadFileBytes(bestReplay);
  auto files = [] { return std::distance(fs::directory_iterator("data/sd"), fs::directory_iterator()); };
  const auto count = files();
  testing::internal::CaptureStderr();
  PlayGame(GameSeconds, 999, 3);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(qmtest::ReadFileBytes(ScoreTablePath), table);
  EXPECT_EQ(qmtest::ReadFileBytes(bestReplay), replay) << "the best record's replay, byte for byte";
  EXPECT_EQ(files(), count) << "nothing written";
  EXPECT_EQ(TableScores(), (std::vector<uint32_t>{50, 0, 0, 0, 0}));
  EXPECT_FALSE(replayState.recording);
  EXPECT_EQ(said, "quillmarsh: no free replay name in a day of seconds; this game is not recorded\n");
  if (inMemory) {
    fs::remove("data/sd");
    fs::remove_all(shm);
    fs::create_directories("data/sd");
  }
}

// A save replaces its file by a rename: a link in place of the table becomes
// the table itself, and what it pointed to is left as it was.
TEST_F(SaveTest, ALinkInPlaceOfASaveFileIsReplacedAndItsTargetLeftAlone) {
  InstallTable({{50, "2026_03_04_05_06_00", 1}});
  fs::rename(ScoreTablePath, "data/elsewhere.zq");
  fs::create_symlink("../elsewhere.zq", ScoreTablePath);
  const Bytes target = qmtest::ReadFileBytes("data/elsewhere.zq");
  LoadScoreTable();
  PlayGame(GameSeconds, 60, 1);
  EXPECT_FALSE(fs::is_symlink(ScoreTablePath));
  EXPECT_EQ(qmtest::ReadFileBytes("data/elsewhere.zq"), target);
  LoadScoreTable();
  EXPECT_EQ(TableScores(), (std::vector<uint32_t>{60, 50, 0, 0, 0}));
}

// A table written before stamps were kept apart may name one replay twice;
// when one of the two records drops out, the other keeps the file.
TEST_F(SaveTest, ADroppedRecordsReplayStaysWhileAnotherRecordNamesIt) {
  const char* shared = "2025_01_01_00_00_04";
  InstallTable({{50, "2025_01_01_00_00_01", 1},
                {40, "2025_01_01_00_00_02", 2},
                {30, "2025_01_01_00_00_03", 0},
                {20, shared, 3},
                {10, shared, 3}});
  PlayGame(GameSeconds, 35, 3);
  EXPECT_EQ(TableScores(), (std::vector<uint32_t>{50, 40, 35, 30, 20}));
  EXPECT_TRUE(fs::exists(ReplayFile(shared)));
}

// A game that outgrew what a replay holds (or whose events memory refused)
// cannot be played back: it stays out of the table, with one line saying so.
TEST_F(SaveTest, AGameThatOutgrewItsReplayIsNotKept) {
  InstallTable({{10, "2025_01_01_00_00_01", 1}});
  const auto before = Snapshot();
  headless::SetCalendarSeconds(GameSeconds);
  BeginScoredGame();
  replayState.overflowed = true;
  SetCurrentScore(500);
  testing::internal::CaptureStderr();
  EndScoredGame();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(TableScores(), (std::vector<uint32_t>{10, 0, 0, 0, 0}));
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(replayState.recording);
  EXPECT_NE(said.find("not entered"), std::string::npos) << said;
}

// The clean-up at start-up: only the holder of the lock, only regular files,
// only "*.tmp" files and replay files that no record names.
TEST_F(SaveTest, TheStartCleansWhatInterruptedWritesLeft) {
  InstallTable({{50, "2025_01_01_00_00_01", 1}, {40, "2025_01_01_00_00_02", 0}});
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {
      {"sd.zq.tmp", true},
      {"cfg.zq.tmp", true},
      {"r2025_01_01_00_00_09.zq.tmp", true},
      {"r2025_01_01_00_00_09.zq", true},
      {"r2024_12_31_23_59_59.zq", true},
      {"r2025_01_01_00_00_01.zq", false},  // named by a record
      {"r2025_01_01_00_00_02.zq", false},
      {"sd.zq", false},
      {"cfg.zq", false},
      {"notes.txt", false},
      {"rsomething.zq", false},  // not a stamp
      {"r.zq", false},
  };
  for (const Case& c : cases)
    if (!fs::exists(std::string("data/sd/") + c.name)) dir.Write(std::string("data/sd/") + c.name, "left");
  fs::create_directory("data/sd/r2025_01_01_00_00_07.zq");         // a folder under a replay's name
  fs::create_symlink("sd.zq", "data/sd/r2025_01_01_00_00_08.zq");  // a link likewise

  EXPECT_EQ(CleanSaveFolder(), 0) << "nothing without the lock";
  ASSERT_EQ(LockSaveFolder(), SaveFolderLock::Held);
  EXPECT_EQ(CleanSaveFolder(), 5);
  UnlockSaveFolder();
  for (const Case& c : cases) EXPECT_EQ(fs::exists(std::string("data/sd/") + c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory("data/sd/r2025_01_01_00_00_07.zq"));
  EXPECT_TRUE(fs::is_symlink("data/sd/r2025_01_01_00_00_08.zq"));
  EXPECT_TRUE(fs::exists(SaveFolderLockPath)) << "the lock file stays for the next start";
  LoadScoreTable();
  EXPECT_EQ(TableScores(), (std::vector<uint32_t>{50, 40, 0, 0, 0}));
}

// One process at a time holds the save folder, whatever else differs
// between them; the lock goes with the unlock or with the process.
TEST_F(SaveTest, TheSaveFolderHasOneHolder) {
  // Another process that holds the lock file, as a second copy of the game does.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t other = fork();
  if (other == 0) {
    const int fd = open(SaveFolderLockPath, O_RDWR | O_CREAT, 0644);
    flock(fd, LOCK_EX);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(LockSaveFolder(), SaveFolderLock::Busy);
  EXPECT_FALSE(SaveFolderLocked());
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(LockSaveFolder(), SaveFolderLock::Held) << "the lock went with the process";
  EXPECT_TRUE(SaveFolderLocked());
  // Held here, the file is locked for every other process too.
  const int fd = open(SaveFolderLockPath, O_RDWR);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  UnlockSaveFolder();
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
  // Anything under the lock's name that is no file the game can lock would
  // let two copies run on one folder: refused, and left as it is.
  fs::remove(SaveFolderLockPath);
  dir.Write("data/sd/elsewhere", "x");
  const std::function<void()> makers[] = {
      [] { fs::create_directory(SaveFolderLockPath); },
      [] { fs::create_symlink("elsewhere", SaveFolderLockPath); },
      [] { fs::create_symlink("gone", SaveFolderLockPath); },
      [] { ASSERT_EQ(mkfifo(SaveFolderLockPath, 0644), 0); },
  };
  for (const auto& make : makers) {
    make();
    EXPECT_EQ(LockSaveFolder(), SaveFolderLock::NotAFile);
    EXPECT_FALSE(SaveFolderLocked());
    EXPECT_EQ(LockSaveFolder(), SaveFolderLock::NotAFile) << "nor for a second copy";
    EXPECT_TRUE(fs::exists(fs::symlink_status(SaveFolderLockPath)));
    fs::remove(SaveFolderLockPath);
  }
  // A folder where no lock file can be made keeps nobody out.
  fs::remove_all("data/sd");
  EXPECT_EQ(LockSaveFolder(), SaveFolderLock::Unlocked);
  fs::create_directories("data/sd");
}

}  // namespace
