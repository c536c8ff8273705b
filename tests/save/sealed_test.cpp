// Sealed files: the stored layout, the checks that refuse damaged files, the
// crash-safe replacement and the fatal read's message and exit status.
#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/headless/headless.h"
#include "save/save_fixture.h"
#include "shell/shell.h"

namespace fs = std::filesystem;
using namespace savetest;

namespace {

// Seals with a seed the test chooses, into a buffer of payload size plus SealedOverhead. Four
// payload bytes give the 80 asserted below.
Bytes Sealed(const Bytes& payload, uint32_t seed) {
  Bytes image(payload.size() + SealedOverhead);
  SealPayload(payload.data(), static_cast<uint32_t>(payload.size()), seed, image.data());
  return image;
}

// Unseals against an expected payload size. The scratch buffer is copied out only when `out` is
// given, whatever the check returned.
SealedCheck Unseal(const Bytes& image, uint32_t size, Bytes* out = nullptr) {
  Bytes buffer(size);
  SealedCheck check = UnsealImage(image.data(), image.size(), buffer.data(), size);
  if (out) *out = buffer;
  return check;
}

// The stored file, unscrambled by the layout alone.
TEST(SealedLayout, PayloadReversedThenCheckBlockVersionSumAndPlainSeed) {
  // Unscrambled, the image is laid out as follows: bytes 0–3 hold the payload reversed; 4–67 hold
  // 64 values of GetRandom(255) after SeedRandom(seed); 68–71 hold version 1; 72–75 hold the sum
  // of bytes 0–71; 76–79 hold the seed.
  const uint32_t seed = 123456789;
  Bytes image = Sealed({1, 2, 3, 4}, seed);
  ASSERT_EQ(image.size(), 80u);
  // The seed is read from the image before any unscrambling, so the last four bytes are stored in
  // the clear.
  EXPECT_EQ(Le32(image.data() + 76), seed);
  Bytes plain = image;
  XorKeyStream(&plain);
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 4), (Bytes{4, 3, 2, 1}));
  SeedRandom(seed);
  for (int j = 0; j < 64; ++j) EXPECT_EQ(plain[4 + j], GetRandom(255)) << j;
  EXPECT_EQ(Le32(plain.data() + 68), 1u);
  uint32_t sum = 0;
  // The sum adds the 72 bytes before it (4 payload, 64 check, 4 version) as a wrapping 32-bit
  // total.
  for (int i = 0; i < 4 + 68; ++i) sum += plain[i];
  EXPECT_EQ(Le32(plain.data() + 72), sum);
  Bytes back;
  EXPECT_EQ(Unseal(image, 4, &back), SealedCheck::Passed);
  EXPECT_EQ(back, (Bytes{1, 2, 3, 4}));
  // Bytes N to N+63 hold r(N+j) XOR r(j): the key stream is the check block's sequence.
  SeedRandom(seed);
  // 72 values, so indices up to 4 + 63 = 67 exist for the key bytes over the check block.
  std::vector<int> r(72);
  for (int& v : r) v = GetRandom(255);
  for (int j = 0; j < 64; ++j) EXPECT_EQ(image[4 + j], r[4 + j] ^ r[j]) << j;
}

// Sizes include an empty payload and the full table. Every bit of the first size+72 bytes, which
// is everything but the seed, is flipped once and must be refused. The clear seed is instead
// changed by adding deltas that reach each of its bytes and its top bit.
TEST(SealedLayout, AnyFlippedBitOrChangedSeedIsRefused) {
  for (uint32_t size : {0u, 4u, 8u, ScoreTablePayloadSize}) {
    SCOPED_TRACE(size);
    Bytes payload(size);
    for (uint32_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 37 + 5);
    const Bytes image = Sealed(payload, 999999999);
    ASSERT_EQ(Unseal(image, size), SealedCheck::Passed);
    for (uint32_t byte = 0; byte < size + 72; ++byte)
      for (int bit = 0; bit < 8; ++bit) {
        Bytes bad = image;
        bad[byte] ^= static_cast<uint8_t>(1 << bit);
        ASSERT_NE(Unseal(bad, size), SealedCheck::Passed) << "byte " << byte << " bit " << bit;
      }
    for (uint32_t delta : {1u, 2u, 0x100u, 0x10000u, 0x1000000u, 0x80000000u}) {
      Bytes bad = image;
      // The seed sits right after the sum, at offset size + 72.
      PutLe32(bad.data() + size + 72, Le32(bad.data() + size + 72) + delta);
      EXPECT_NE(Unseal(bad, size), SealedCheck::Passed) << delta;
    }
  }
}

// Each check in its order, each failure named.
TEST(SealedLayout, EachCheckRefusesItsOwnFault) {
  const Bytes payload = {9, 8, 7, 6, 5, 4, 3, 2};
  const Bytes image = Sealed(payload, 4242);
  // Unscrambles, edits the plain bytes, then scrambles again. Because the key comes from the clear
  // seed, a second XorKeyStream restores the stored form and only the edit differs.
  auto rescrambled = [&](void (*edit)(Bytes*)) {
    Bytes plain = image;
    XorKeyStream(&plain);
    edit(&plain);
    XorKeyStream(&plain);
    return plain;
  };
  struct Case {
    const char* name;
    Bytes image;
    uint32_t size;
    SealedCheck check;
  } cases[] = {
      {"intact", image, 8, SealedCheck::Passed},
      {"one byte short", Bytes(image.begin(), image.end() - 1), 8, SealedCheck::Size},
      {"one byte long",
       [&] {
         Bytes b = image;
         b.push_back(0);
         return b;
       }(),
       8, SealedCheck::Size},
      {"payload size differs", image, 4, SealedCheck::Size},
      {"payload byte changed", rescrambled([](Bytes* p) { (*p)[0] ^= 1; }), 8, SealedCheck::Sum},
      {"check block changed, sum mended", rescrambled([](Bytes* p) {
         (*p)[8 + 5] ^= 1;
         // Recomputes the sum so that only the check block is wrong. Without it, the sum check
         // would refuse the file first and name Sum.
         FixSum(p);
       }),
       8, SealedCheck::CheckBlock},
      {"version 2, sum mended", rescrambled([](Bytes* p) {
         // For an 8-byte payload the version word starts after the payload and the 64 check bytes.
         // Size is checked before sum, and sum before check block or version.
         PutLe32(p->data() + 8 + 64, 2);
         FixSum(p);
       }),
       8, SealedCheck::Version},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 0xEE fill shows whether a refused unseal wrote anything into the caller's buffer.
    Bytes out(c.size, 0xEE);
    EXPECT_EQ(UnsealImage(c.image.data(), c.image.size(), out.data(), c.size), c.check);
    if (c.check == SealedCheck::Passed) {
      EXPECT_EQ(out, payload);
    } else {
      EXPECT_EQ(out, Bytes(c.size, 0xEE)) << "a refused file leaves the buffer alone";
    }
  }
  EXPECT_STREQ(SealedCheckName(SealedCheck::CheckBlock), "check block");
}

// The seed comes from the clock's seconds. Writes a second apart differ in their seeds and so in
// their bytes, while c, written in the same second as b, is byte-for-byte the same.
TEST_F(SaveTest, WritesASecondApartDifferAndBothReadBack) {
  const Bytes payload = {1, 2, 3, 4};
  ASSERT_TRUE(WriteSealedFile("data/sd/a.zq", payload.data(), 4));
  headless::AdvanceMs(1000);
  ASSERT_TRUE(WriteSealedFile("data/sd/b.zq", payload.data(), 4));
  ASSERT_TRUE(WriteSealedFile("data/sd/c.zq", payload.data(), 4));
  Bytes a = qmtest::ReadFileBytes("data/sd/a.zq"), b = qmtest::ReadFileBytes("data/sd/b.zq");
  EXPECT_NE(a, b);
  EXPECT_NE(Le32(a.data() + 76), Le32(b.data() + 76));
  EXPECT_EQ(b, qmtest::ReadFileBytes("data/sd/c.zq")) << "the same second gives the same seed";
  for (const char* path : {"data/sd/a.zq", "data/sd/b.zq"}) {
    Bytes back(4);
    EXPECT_EQ(ReadSealedFileChecked(path, back.data(), 4), SealedCheck::Passed) << path;
    EXPECT_EQ(back, payload) << path;
  }
  EXPECT_LE(Le32(a.data() + 76), SealedMaxSeed);
}

// ---- crash-safe replacement ----

// The injected write step: lets `budget` bytes through, `chunk` at a time at
// most, then fails as a full disk does.
long budget, chunk;
// Like a full disk, this write step fails with ENOSPC once `budget` is spent. It also caps each
// call at `chunk` bytes, so a budget of 1 << 20 with a chunk of 7 gives many short writes that
// still finish.
long LimitedWrite(int fd, const void* bytes, unsigned long size) {
  if (budget <= 0) {
    errno = ENOSPC;
    return -1;
  }
  long n = static_cast<long>(size);
  if (n > budget) n = budget;
  if (n > chunk) n = chunk;
  n = write(fd, bytes, static_cast<size_t>(n));
  if (n > 0) budget -= n;
  return n;
}

// The sealed table file is 216 bytes, so a budget of 215 stops one byte short of the end.
TEST_F(SaveTest, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
  InstallTable({{50, "2025_05_05_05_05_05", 2}, {40, "2025_04_04_04_04_04", 0}});
  const Bytes oldTable = qmtest::ReadFileBytes(ScoreTablePath);
  struct Case {
    const char* name;
    long budget, chunk;
    bool written;
  } cases[] = {
      {"nothing written", 0, 1 << 20, false},
      {"one byte", 1, 1 << 20, false},
      {"all but the last byte", 215, 1 << 20, false},
      {"all but the last byte, seven at a time", 215, 7, false},
      {"short writes that go on to the end", 1 << 20, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(qmtest::ReadFileBytes(ScoreTablePath), oldTable);
    const auto before = Snapshot();
    budget = c.budget;
    chunk = c.chunk;
    saveWriteStep = LimitedWrite;
    uint8_t table[ScoreTablePayloadSize] = {7};
    EXPECT_EQ(WriteSealedFile(ScoreTablePath, table, sizeof table), c.written);
    saveWriteStep = nullptr;
    Bytes back(ScoreTablePayloadSize);
    // Whether the write failed or finished, the file under the path always passes every check; no
    // partly written table ever replaces it.
    ASSERT_EQ(ReadSealedFileChecked(ScoreTablePath, back.data(), ScoreTablePayloadSize), SealedCheck::Passed);
    auto after = Snapshot();
    if (c.written) {
      EXPECT_EQ(back[0], 7);
      // Only the table file may change on success. Dropping it from both snapshots shows no
      // temporary file was left beside it.
      after.erase("sd.zq");
      auto expected = before;
      expected.erase("sd.zq");
      EXPECT_EQ(after, expected);
      ASSERT_TRUE(WriteSaveFile(ScoreTablePath, oldTable.data(), static_cast<uint32_t>(oldTable.size())));
    } else {
      EXPECT_EQ(after, before) << "the old table and nothing else";
    }
  }
  // A folder that is not there: nothing is made, the game goes on.
  uint8_t payload[4] = {};
  // A write into a folder that does not exist returns false and creates no folders.
  EXPECT_FALSE(WriteSealedFile("data/nothere/x.zq", payload, 4));
  EXPECT_FALSE(fs::exists("data/nothere"));
}

// A kill in the middle of the write: run the write in a child process that
// dies after `budget` bytes.
long killAfter;
// Writes at most `killAfter` bytes in all, then raises SIGKILL. The process dies with the file
// partly written and runs no cleanup, since SIGKILL cannot be caught.
long KillingWrite(int fd, const void* bytes, unsigned long size) {
  long n = static_cast<long>(size) < killAfter ? static_cast<long>(size) : killAfter;
  if (n > 0) n = write(fd, bytes, static_cast<size_t>(n));
  killAfter -= n > 0 ? n : 0;
  if (killAfter <= 0) raise(SIGKILL);
  return n;
}

TEST_F(SaveTest, AWriterKilledMidwayLeavesTheOldTableAndNothingElse) {
  InstallTable({{50, "2025_05_05_05_05_05", 3}, {10, "2025_01_01_01_01_01", 1}});
  const auto before = Snapshot();
  // The child only writes; the layer's threads are not running in it, and it
  // takes no lock another thread could have held at the fork.
  MediaEnd();
  for (long after : {1L, 100L, 215L}) {
    SCOPED_TRACE(after);
    // Flushes stdio before the fork so output still buffered is not written a second time by the
    // child.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      killAfter = after;
      saveWriteStep = KillingWrite;
      uint8_t table[ScoreTablePayloadSize] = {1, 2, 3};
      WriteSealedFile(ScoreTablePath, table, sizeof table);
      _exit(0);  // not reached: the write step kills the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have died from the signal, not reached its _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // For kills after 1, 100 and 215 bytes, the folder and the reloaded scores stay exactly as
    // before.
    EXPECT_EQ(Snapshot(), before) << "the old table and nothing else under data/sd/";
    LoadScoreTable();
    EXPECT_EQ(TableScores(), (std::vector<uint32_t>{50, 10, 0, 0, 0}));
  }
  SetLogOutput(0);
  // Starts the media layer again after the forks, for the tests that follow.
  ASSERT_EQ(MediaInit(), 0);
}

// ---- the fatal read ----

TEST(SealedFatal, AFileThatFailsACheckEndsWithOneLineAndStatusOne) {
  qmtest::ScratchDir dir(true);
  fs::create_directories("data/sd");
  headless::Reset(1000);
  uint8_t table[ScoreTablePayloadSize] = {};
  // Writes a good table first, so that each case damages a known image.
  ASSERT_TRUE(WriteSealedFile(ScoreTablePath, table, sizeof table));
  const Bytes good = qmtest::ReadFileBytes(ScoreTablePath);
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* check;
  } cases[] = {
      {"truncated", [&] { dir.Write(ScoreTablePath, Bytes(good.begin(), good.begin() + 100)); }, "size"},
      {"flipped bit",
       [&] {
         Bytes b = good;
         // Byte 3 lies in the payload region, so the flip changes a payload byte and the sum check
         // names it.
         b[3] ^= 0x10;
         dir.Write(ScoreTablePath, b);
       },
       "sum"},
      {"version 2",
       [&] {
         Bytes b = good;
         XorKeyStream(&b);
         // In the unscrambled table the version word follows the payload and its 64 check bytes;
         // FixSum then keeps the sum from failing first.
         PutLe32(b.data() + ScoreTablePayloadSize + 64, 2);
         FixSum(&b);
         XorKeyStream(&b);
         dir.Write(ScoreTablePath, b);
       },
       "version"},
      {"unreadable",
       [&] {
         fs::remove(ScoreTablePath);
         fs::create_directory(ScoreTablePath);
       },
       "open"},
      // Neither hangs the start nor counts as a missing table (which the
      // next ranked game would write over).
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(ScoreTablePath, 0644), 0); }, "open"},
      {"a dangling link", [&] { fs::create_symlink("gone.zq", ScoreTablePath); }, "open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The error_code overload lets a missing path pass silently. A directory left by an earlier
    // case is empty, so it is removed too.
    fs::remove(ScoreTablePath, ec);
    c.damage();
    // The pattern is anchored at both ends and ends with one newline, so standard error must be
    // exactly this one line.
    const std::string message = std::string("^quillmarsh: data/sd/sd.zq: check failed: ") + c.check + "\n$";
    // EXPECT_EXIT runs the load in a child process and requires exit status 1 with matching
    // standard error.
    EXPECT_EXIT(LoadScoreTable(), ::testing::ExitedWithCode(1), message);
    // symlink_status makes a dangling link count as present: the damaged file is left where it
    // was.
    EXPECT_TRUE(fs::exists(fs::symlink_status(ScoreTablePath))) << "the file stays in place";
  }
}

// The settings and language files likewise: what is under their names and
// is not a sealed file (a FIFO, a dangling link) ends the start with one
// line, without waiting on it.
TEST_F(SaveTest, SettingsAndLanguageThatAreNoFilesEndWithOneLine) {
  struct Case {
    const char* path;
    std::function<void()> load;
  } files[] = {{SettingsPath, [] { LoadSettings(); }}, {LanguagePath, [] { LoadLanguageChoice(); }}};
  for (const Case& c : files) {
    for (bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(c.path) + (fifo ? " FIFO" : " dangling link"));
      std::error_code ec;
      fs::remove(c.path, ec);
      if (fifo) {
        // A FIFO with no writer would block an ordinary open; the load must report it as an open
        // failure instead of waiting.
        ASSERT_EQ(mkfifo(c.path, 0644), 0);
      } else {
        fs::create_symlink("gone.zq", c.path);
      }
      const std::string message = std::string("^quillmarsh: ") + c.path + ": check failed: open\n$";
      // Each file's load ends the start the same way as the table's, naming its own path and the
      // open check.
      EXPECT_EXIT(c.load(), ::testing::ExitedWithCode(1), message);
      fs::remove(c.path, ec);
    }
  }
}

}  // namespace
