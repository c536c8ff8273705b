// `qmtool seal` and `qmtool scores` through the built binary: what the tool
// seals the game reads and the reverse, and failures give one line and status 1.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "save/save_fixture.h"

namespace fs = std::filesystem;
using namespace savetest;

namespace {

// The tool's exit status (-1 when it did not exit normally) and everything it wrote to each
// stream.
struct ToolRun {
  int status;
  std::string out, err;
};

// Runs qmtool with `args` in the current folder, `input` on standard input.
ToolRun Tool(const std::string& args, const Bytes& input = {}) {
  // Standard input and standard error go through files in the current folder. The input file is
  // created even when empty, so the "<" redirection always has something to open.
  std::string inPath = fs::absolute("stdin.bin").string(), errPath = fs::absolute("stderr.txt").string();
  {
    FILE* f = fopen(inPath.c_str(), "wb");
    if (!input.empty()) fwrite(input.data(), 1, input.size(), f);
    fclose(f);
  }
  // The arguments go unquoted to the shell popen starts, so "scores a b" reaches the tool as two
  // separate arguments.
  std::string command = std::string(QMTOOL_PATH) + " " + args + " <" + inPath + " 2>" + errPath;
  ToolRun r{};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {-1, "", "popen failed"};
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  Bytes err = qmtest::ReadFileBytes(errPath);
  r.err.assign(err.begin(), err.end());
  fs::remove(inPath);
  fs::remove(errPath);
  return r;
}

TEST_F(SaveTest, QmtoolSealsWhatTheGameReadsAndReadsWhatTheGameSeals) {
  // Payload byte i is i*7+1 mod 256, so byte 2 is 15 and byte 37 is 4. Sizes run from empty to
  // 1000.
  for (size_t size : {0u, 4u, 140u, 1000u}) {
    SCOPED_TRACE(size);
    Bytes payload(size);
    for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 7 + 1);
    ToolRun w = Tool("seal write data/sd/t.zq", payload);
    ASSERT_EQ(w.status, 0) << w.err;
    // The sealed image is the payload plus 76 bytes; the fixture's offsets put the version at
    // n+64, the sum at n+68 and the seed at n+72. Here 140 gives 216.
    EXPECT_EQ(qmtest::ReadFileBytes("data/sd/t.zq").size(), size + 76);
    Bytes back(size);
    EXPECT_EQ(ReadSealedFileChecked("data/sd/t.zq", back.data(), static_cast<uint32_t>(size)), SealedCheck::Passed);
    EXPECT_EQ(back, payload);

    // The reverse direction: the game seals, and the tool's "seal read" prints the raw payload and
    // nothing on standard error.
    ASSERT_TRUE(WriteSealedFile("data/sd/g.zq", payload.data(), static_cast<uint32_t>(size)));
    ToolRun r = Tool("seal read data/sd/g.zq " + std::to_string(size));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(payload.begin(), payload.end()));
    EXPECT_EQ(r.err, "");
  }
  // Each round reuses the names t.zq and g.zq, so two files remain.
  EXPECT_EQ(Snapshot().size(), 2u) << "no temporary file left";
}

TEST_F(SaveTest, QmtoolSealReadNamesTheFailedCheck) {
  const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(WriteSealedFile("data/sd/g.zq", payload.data(), 8));
  const Bytes good = qmtest::ReadFileBytes("data/sd/g.zq");
  Bytes flipped = good;
  // A changed stored byte descrambles to a changed plain byte, which the byte sum catches first.
  flipped[2] ^= 0x40;
  dir.Write("data/sd/flipped.zq", flipped);
  Bytes block = good;
  // Descramble, change a byte of the check block (n+10 with n = 8), recompute the sum on the plain
  // bytes, and scramble again. The sum now passes, so the block check is the one that fails.
  XorKeyStream(&block);
  block[8 + 10] ^= 0x01;
  FixSum(&block);
  XorKeyStream(&block);
  dir.Write("data/sd/block.zq", block);
  Bytes version = good;
  // The same steps, putting 7 in the version field at n+64, so only the version check fails.
  XorKeyStream(&version);
  PutLe32(version.data() + 8 + 64, 7);
  FixSum(&version);
  XorKeyStream(&version);
  dir.Write("data/sd/version.zq", version);
  // Status 1 cases carry one exact line. Status 2 cases are argument errors: no size, a negative
  // size, a size with trailing text, no path.
  struct Case {
    std::string args;
    int status;
    std::string err;
  } cases[] = {
      {"seal read data/sd/none.zq 8", 1, "qmtool seal: data/sd/none.zq: check failed: open\n"},
      {"seal read data/sd/g.zq 9", 1, "qmtool seal: data/sd/g.zq: check failed: size\n"},
      {"seal read data/sd/flipped.zq 8", 1, "qmtool seal: data/sd/flipped.zq: check failed: sum\n"},
      {"seal read data/sd/block.zq 8", 1, "qmtool seal: data/sd/block.zq: check failed: check block\n"},
      {"seal read data/sd/version.zq 8", 1, "qmtool seal: data/sd/version.zq: check failed: version\n"},
      {"seal read data/sd/g.zq", 2, ""},
      {"seal read data/sd/g.zq -8", 2, ""},
      {"seal read data/sd/g.zq 8x", 2, ""},
      {"seal write", 2, ""},
      {"seal write data/nothere/x.zq", 1, "qmtool seal: data/nothere/x.zq: cannot write (the old file is kept)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    if (c.status == 1) {
      EXPECT_EQ(r.err, c.err);
    } else {
      // rfind at position 0 is a prefix test, so standard error must begin with the usage text.
      EXPECT_EQ(r.err.rfind("usage: qmtool seal", 0), 0u) << r.err;
    }
  }
}

TEST_F(SaveTest, QmtoolScoresPrintsTheTable) {
  ToolRun none = Tool("scores");
  EXPECT_EQ(none.status, 0) << none.err;
  // With no table file, each of the five places prints as rank, score 0, "-" for no stamp, and 0
  // events.
  EXPECT_EQ(none.out, "1 0 - 0\n2 0 - 0\n3 0 - 0\n4 0 - 0\n5 0 - 0\n");

  InstallTable({{999999999, "2026_12_01_10_00_00", 345}, {0, "2026_12_01_10_00_01", 0}});
  const std::string expected =
      "1 999999999 2026_12_01_10_00_00 345\n2 0 2026_12_01_10_00_01 0\n3 0 - 0\n4 0 - 0\n5 0 - 0\n";
  ToolRun here = Tool("scores");
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(here.out, expected);
  // Naming the folder gives the same table as running inside it.
  ToolRun there = Tool("scores " + dir.path());
  EXPECT_EQ(there.out, expected);

  // After a game entered at the third place.
  PlayGame(1772600767, 12, 2);
  // Score 12 ranks below 999999999 and above the 0 row, which moves down one; the new row's events
  // column is the 2 recorded.
  EXPECT_EQ(Tool("scores").out,
            "1 999999999 2026_12_01_10_00_00 345\n2 12 2026_03_04_05_06_07 2\n3 0 2026_12_01_10_00_01 0\n"
            "4 0 - 0\n5 0 - 0\n");

  Bytes table = qmtest::ReadFileBytes(ScoreTablePath);
  // One flipped stored byte fails the sum. The path in the message is the folder "." joined with
  // the table's path.
  table[10] ^= 1;
  dir.Write(ScoreTablePath, table);
  ToolRun bad = Tool("scores");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "qmtool scores: ./data/sd/sd.zq: check failed: sum\n");
  // Two arguments after "scores" is a usage error.
  EXPECT_EQ(Tool("scores a b").status, 2);
}

}  // namespace
