// `qmtool check` end to end: pictures, sounds and archives judged by their
// content through the game's loaders, one line per file, status 0 only when
// every file is ok; a refused allocation is a "bad" line, not an abort.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "file/archive_fixture.h"
#include "support/test_support.h"

namespace {

struct CheckRun {
  int status;
  std::string out;
};

// `shellPrefix` runs before the tool in the same shell (a ulimit).
CheckRun Check(const std::string& args, const std::string& shellPrefix = "") {
  std::string command = shellPrefix + std::string(QMTOOL_PATH) + " check " + args + " 2>/dev/null";
  CheckRun r{};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {-1, "popen failed"};
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

void Put(qmtest::Bytes* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 24-bit bottom-up BMP of w x h grey pixels.
qmtest::Bytes Bmp(int w, int h) {
  const uint32_t stride = (uint32_t(w) * 3 + 3) / 4 * 4;
  qmtest::Bytes b{'B', 'M'};
  Put(&b, 54 + stride * uint32_t(h), 4);
  Put(&b, 0, 4);
  Put(&b, 54, 4);
  Put(&b, 40, 4);
  Put(&b, uint32_t(w), 4);
  Put(&b, uint32_t(h), 4);
  Put(&b, 1, 2);
  Put(&b, 24, 2);
  for (int i = 0; i < 6; ++i) Put(&b, 0, 4);
  b.resize(b.size() + stride * uint32_t(h), 0x80);
  return b;
}

// A 16-bit PCM WAVE of `frames` silent frames.
qmtest::Bytes Wav(int channels, uint32_t rate, uint32_t frames) {
  const uint32_t data = frames * uint32_t(channels) * 2;
  qmtest::Bytes b{'R', 'I', 'F', 'F'};
  Put(&b, 36 + data, 4);
  for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
  Put(&b, 16, 4);
  Put(&b, 1, 2);
  Put(&b, uint32_t(channels), 2);
  Put(&b, rate, 4);
  Put(&b, rate * uint32_t(channels) * 2, 4);
  Put(&b, uint32_t(channels) * 2, 2);
  Put(&b, 16, 2);
  for (char c : std::string("data")) b.push_back(uint8_t(c));
  Put(&b, data, 4);
  b.resize(b.size() + data, 0);
  return b;
}

TEST(QmtoolCheck, OneLinePerFileByContent) {
  qmtest::ScratchDir dir(true);
  dir.Write("pic.png", Bmp(5, 3));  // judged by content, not by name
  dir.Write("tone.wav", Wav(2, 22050, 33075));
  qmtest::ArchiveSpec spec;
  spec.files = {{"res/a.txt", qmtest::ToBytes(std::string(3000, 'a'))}, {"res/b.bmp", Bmp(2, 2)}};
  dir.Write("pack.zq", qmtest::BuildArchive(spec));
  qmtest::Bytes cutBmp = Bmp(5, 3);
  cutBmp.resize(cutBmp.size() - 10);
  dir.Write("cut.bmp", cutBmp);
  qmtest::Bytes cutArchive = qmtest::BuildArchive(spec);
  cutArchive.resize(cutArchive.size() - 8);
  dir.Write("cut.zq", cutArchive);
  // Two members whose names differ only in case: the second cannot be found by name.
  qmtest::ArchiveSpec twins;
  twins.files = {{"A.txt", qmtest::ToBytes("upper")}, {"a.txt", qmtest::ToBytes("lower")}};
  dir.Write("twins.zq", qmtest::BuildArchive(twins));
  dir.Write("notes.txt", "just text");
  struct Case {
    const char* file;
    std::string line;  // after "FILE "
  } cases[] = {
      {"pic.png", "ok picture 5x3"},
      {"tone.wav", "ok sound 2 22050 1.50"},
      {"pack.zq", "ok archive 2"},
      {"pack/res/b.bmp", "ok picture 2x2"},  // found inside pack.zq, as the game finds it
      {"cut.bmp", "bad 右記のグラフィックファイルのロードに失敗しました：cut.bmp "},
      {"cut.zq", "bad damaged table"},
      {"twins.zq", "bad member a.txt cannot be found by its name"},
      {"notes.txt", "bad not a picture, sound or archive"},
      {"missing.wav", "bad ファイルのオープンに失敗しました"},
  };
  std::string all, expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string line = std::string(c.file) + " " + c.line + "\n";
    CheckRun r = Check(c.file);
    EXPECT_EQ(r.out, line);
    EXPECT_EQ(r.status, c.line.compare(0, 3, "ok ") == 0 ? 0 : 1);
    all += std::string(" ") + c.file;
    expected += line;
  }
  CheckRun both = Check("pic.png tone.wav pack.zq");
  EXPECT_EQ(both.status, 0);
  CheckRun many = Check(all);
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(many.out, expected);
  EXPECT_EQ(Check("").status, 2);
}

// 255 MiB of LZ data in a 130 KB archive, under an address-space limit: the
// member cannot be opened, and that is a "bad" line with the log's reason.
TEST(QmtoolCheck, RefusedAllocationIsABadLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit and the sanitizer's shadow memory do not mix";
#else
  qmtest::ScratchDir dir(true);
  const uint32_t size = 255u << 20;
  dir.Write("big.zq", qmtest::BuildLzMemberArchive("huge.bmp", qmtest::ZeroRunStream(size), size));
  CheckRun r = Check("big/huge.bmp big.zq", "ulimit -v 200000; ");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "big/huge.bmp bad ファイルの情報を格納するメモリの確保に失敗しました\n"
            "big.zq bad not enough memory for member huge.bmp\n");
#endif
}

}  // namespace
