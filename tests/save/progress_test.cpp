// The progress file: stages reached, kept once each, read back whatever else
// the file holds, and written whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "save/progress.h"
#include "save/save.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {
// Builds an entry field by field; an entry given no seed gets -1, which is what a file line
// without a seed field reads back as (the "stage s ..." line below loads equal to Entry('s', 0)).
ProgressEntry Entry(char stage, int mode, uint8_t visited = 0, uint16_t taken = 0, int64_t seed = -1) {
  ProgressEntry e;
  e.stage = stage;
  e.mode = mode;
  e.visited = visited;
  e.taken = taken;
  e.seed = seed;
  return e;
}

// Reads the whole file in binary mode, so line ends come back byte for byte.
std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

long budget = 0;
// Passes on at most `budget` bytes per call and returns -1 once it is spent. With a budget of 20,
// a 30-byte call returns 20 and the next call fails, so a write fails part-way rather than at
// once.
long LimitedWrite(int, const void*, unsigned long size) {
  if (budget <= 0) return -1;
  const long n = static_cast<long>(size) < budget ? static_cast<long>(size) : budget;
  budget -= n;
  return n;
}

// Forgetting loaded progress before and after each test makes every test start from the file
// alone. Clearing saveWriteStep in TearDown keeps the failing writer out of later tests even if a
// check stops one early.
class Progress : public ::testing::Test {
 protected:
  void SetUp() override { ForgetLoadedProgress(); }
  void TearDown() override {
    ForgetLoadedProgress();
    saveWriteStep = nullptr;
  }
  qmtest::ScratchDir dir;
  std::string path = dir / "progress.txt";
};

TEST_F(Progress, EachStageAndWayInKeptOnce) {
  const std::vector<ProgressEntry> notes = {
      Entry('s', 0),          Entry('r', 2, 1),       Entry('s', 0),  // the same again
      Entry('x', 0, 1, 0, 7), Entry('x', 0, 1, 0, 8),                 // another pattern's seed
      Entry('0', 0, 5, 1023), Entry('r', 2, 1),
  };
  // Every call returns true, repeats included: the result reports a good write, not whether an
  // entry was new.
  for (const ProgressEntry& e : notes) EXPECT_TRUE(NoteStageReached(e, path.c_str()));
  // Repeats are dropped and first-seen order kept. The two 'x' entries differ only in seed, so
  // both stay.
  const std::vector<ProgressEntry> expected = {Entry('s', 0), Entry('r', 2, 1), Entry('x', 0, 1, 0, 7),
                                               Entry('x', 0, 1, 0, 8), Entry('0', 0, 5, 1023)};
  EXPECT_EQ(LoadProgress(path.c_str()), expected);
  // The leading and trailing line ends make this match a whole line of the file, not a part of
  // one.
  EXPECT_NE(Text(path).find("\nstage x mode 0 visited 1 taken 0 seed 8\n"), std::string::npos) << Text(path);
  // A later program run reads the file and adds to it.
  ForgetLoadedProgress();
  // With nothing in memory, this call must first read the five entries back from the file, so the
  // count becomes six.
  EXPECT_TRUE(NoteStageReached(Entry('l', 0, 15, 0, 99), path.c_str()));
  EXPECT_EQ(LoadProgress(path.c_str()).size(), expected.size() + 1);
}

TEST_F(Progress, LinesThatDoNotReadAreLeftOut) {
  // Only the 's' and 'g' lines survive. The comment, the bad mode, route 16, the negative seed,
  // the trailing word, the 0xff stage, the 5000-character line and the last line without an end
  // are each skipped, and reading goes on past them.
  dir.Write("progress.txt",
            "# a comment\n"
            "stage s mode 0 visited 0 taken 0\n"
            "stage r mode 9 visited 0 taken 0\n"   // no such mode
            "stage r mode 1 visited 16 taken 0\n"  // no such route
            "stage x mode 0 visited 0 taken 0 seed -4\n"
            "stage x mode 0 visited 0 taken 0 seed 5 more\n"
            "stage \xff mode 0 visited 0 taken 0\n" +
                std::string(5000, 'a') + "\n" +
                "stage g mode 3 visited 2 taken 1\n"
                "stage y mode 1 visited 0 taken 0");  // no line end: cut short
  EXPECT_EQ(LoadProgress(path.c_str()), (std::vector<ProgressEntry>{Entry('s', 0), Entry('g', 3, 2, 1)}));
  // A file that is not there loads as no entries.
  EXPECT_TRUE(LoadProgress((dir / "missing.txt").c_str()).empty());
}

// A write that fails part-way leaves the file as it was.
TEST_F(Progress, AFailedWriteLeavesTheOldFile) {
  // Asserted, since the comparison below means nothing if the first write failed.
  ASSERT_TRUE(NoteStageReached(Entry('s', 0), path.c_str()));
  const std::string before = Text(path);
  budget = 20;
  saveWriteStep = LimitedWrite;
  EXPECT_FALSE(NoteStageReached(Entry('r', 1), path.c_str()));
  saveWriteStep = nullptr;
  EXPECT_EQ(Text(path), before);
  // No ".tmp" name may remain, so the partly written temporary file was removed and not left
  // beside the old one.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}
}  // namespace
