// Data-file operations: handles, the archive look-up walk, member reads,
// archive settings and damaged archives, through the public operations.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file/archive_fixture.h"
#include "media/file/file_internal.h"
#include "media/layer.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "support/test_support.h"

namespace ar = media::archive;
using qmtest::ArchiveSpec;
using qmtest::BuildArchive;
using qmtest::Bytes;
using qmtest::ToBytes;

namespace {

// Whole contents read in chunks of `chunk` bytes; "<closed>" when the open fails.
std::string ReadAll(const std::string& path, size_t chunk = 4096) {
  // Mode 0 is used for every open here; a zero handle means the look-up found no archive member
  // and no plain file, and the helper turns that into "<closed>" so table cases can expect a
  // failed open as a string.
  DataFileHandle h = DataFileOpen(path.c_str(), 0);
  if (!h) return "<closed>";
  std::string out;
  std::vector<char> buffer(chunk);
  for (;;) {
    // Reads until a call returns 0; with the default chunk a 5004-byte member takes two reads
    // (4096, then 908) and a third read of 0 ends the loop.
    size_t n = DataFileRead(buffer.data(), buffer.size(), h);
    if (n == 0) break;
    out.append(buffer.data(), n);
  }
  // Every caller thereby checks that a zero-length read leaves the handle at end of file and that
  // it still closes cleanly.
  EXPECT_EQ(DataFileEof(h), 1);
  EXPECT_EQ(DataFileClose(h), 0);
  return out;
}

// Each test runs with archive extension "zq" and the game key; TearDown passes null to both, which
// restores the defaults so other suites are not affected.
class DataFileTest : public qmtest::MediaTest {
 protected:
  void SetUp() override {
    qmtest::MediaTest::SetUp();
    SetArchiveExtension("zq");
    SetArchiveKey(ar::GameKey);
  }
  void TearDown() override {
    qmtest::MediaTest::TearDown();
    SetArchiveExtension(nullptr);
    SetArchiveKey(nullptr);
  }
  // The relative paths opened in these tests resolve inside this folder, as the absolute `dir /
  // ...` open in RememberedArchiveServesOnlyPathsBelowIt shows.
  qmtest::ScratchDir dir{true};
};

TEST_F(DataFileTest, InvalidHandlesAreRefusedWithoutSideEffects) {
  dir.Write("a.txt", "abc");
  DataFileHandle live = DataFileOpen("a.txt", 0);
  ASSERT_NE(live, 0u);
  DataFileHandle closed = DataFileOpen("a.txt", 0);
  ASSERT_EQ(DataFileClose(closed), 0);
  // Zero, a small untagged value, tagged values at 511 and 512, all ones, and a handle that was
  // already closed; if the closed handle ever equalled the live one, 0 is used instead so the loop
  // never closes the live handle.
  for (DataFileHandle bad :
       {0u, 1u, 0xF0000000u + 511u, 0xF0000000u + 512u, 0xFFFFFFFFu, closed == live ? 0u : closed}) {
    char buffer[4];
    // Each operation must fail with its error value (-1, or 0 bytes read) for every bad handle.
    EXPECT_EQ(DataFileClose(bad), -1) << bad;
    EXPECT_EQ(DataFileRead(buffer, sizeof buffer, bad), 0u) << bad;
    EXPECT_EQ(DataFileEof(bad), -1) << bad;
    EXPECT_EQ(DataFileTell(bad), -1) << bad;
    EXPECT_EQ(DataFileSeek(bad, 0, SEEK_SET), -1) << bad;
    EXPECT_EQ(DataFileSize(bad), -1) << bad;
  }
  char buffer[4] = {};
  // The live handle still reads from offset 0, so none of the refused calls moved or closed it.
  EXPECT_EQ(DataFileRead(buffer, 3, live), 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(DataFileClose(live), 0);
  // A second close of the same handle is refused.
  EXPECT_EQ(DataFileClose(live), -1);
}

TEST_F(DataFileTest, AtMost512FilesOpenAndSlotsAreReused) {
  dir.Write("a.txt", "abc");
  std::vector<DataFileHandle> handles;
  // Fills all 512 slots; each handle carries the 0xF0000000 bits in its top nibble.
  for (int i = 0; i < 512; ++i) {
    DataFileHandle h = DataFileOpen("a.txt", 0);
    ASSERT_NE(h, 0u) << i;
    EXPECT_EQ(h & 0xF0000000u, 0xF0000000u);
    handles.push_back(h);
  }
  // The 513th open fails with 0 while all slots are taken.
  EXPECT_EQ(DataFileOpen("a.txt", 0), 0u);
  ASSERT_EQ(DataFileClose(handles[100]), 0);
  // Closing slot 100 frees it, and the next open returns exactly that handle value again.
  EXPECT_EQ(DataFileOpen("a.txt", 0), handles[100]);
  for (DataFileHandle h : handles) EXPECT_EQ(DataFileClose(h), 0);
}

// Which of the archives and plain files present a look-up reads.
TEST(DataFileLookup, ArchiveLookUpOrder) {
  // Each case builds its archives and plain files under a fresh scratch root and opens `path` with
  // root/game as the working folder, so game.zq sits beside that folder and data.zq inside it.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> archives;
    std::vector<std::pair<std::string, std::string>> plainFiles;
    const char* path;  // opened from <scratch>/game
    std::string expected;
  } cases[] = {
      {"plain file without archives", {}, {{"game/data/res/x.txt", "plain"}}, "data/res/x.txt", "plain"},
      {"archive before plain file",
       {{"game/data.zq", {{"res/x.txt", "member"}}}},
       {{"game/data/res/x.txt", "plain"}},
       "data/res/x.txt",
       "member"},
      {"missing member does not fall back",
       {{"game/data.zq", {{"res/y.txt", "other"}}}},
       {{"game/data/res/x.txt", "plain"}},
       "data/res/x.txt",
       "<closed>"},
      {"names ignore ASCII case",
       {{"game/data.zq", {{"Res/GAME/Stage.Txt", "member"}}}},
       {},
       "data/RES/game/sTAGE.txt",
       "member"},
      {"shorter prefix wins over a deeper archive",
       {{"game/data.zq", {{"res/x.txt", "outer"}}}, {"game/data/res.zq", {{"x.txt", "inner"}}}},
       {},
       "data/res/x.txt",
       "outer"},
      {"deeper archive when the outer is absent",
       {{"game/data/res.zq", {{"x.txt", "inner"}}}},
       {},
       "data/res/x.txt",
       "inner"},
      {"archive named after the current folder captures",
       {{"game.zq", {{"data/res/x.txt", "captured"}}}, {"game/data.zq", {{"res/x.txt", "member"}}}},
       {{"game/data/res/x.txt", "plain"}},
       "data/res/x.txt",
       "captured"},
      {"dot parts and separators are folded",
       {{"game/data.zq", {{"res/x.txt", "member"}}}},
       {},
       ".\\data\\sd\\..\\res/./x.txt",
       "member"},
      // 0x83 0x41 is one Shift-JIS character: its second byte is not a letter to fold.
      {"Shift-JIS pairs match exactly",
       {{"game/data.zq", {{"res/\x83\x41.txt", "sjis"}}}},
       {},
       "data/res/\x83\x41.TXT",
       "sjis"},
      {"Shift-JIS pairs are not case-folded",
       {{"game/data.zq", {{"res/\x83\x41.txt", "sjis"}}}},
       {},
       "data/res/\x83\x61.txt",
       "<closed>"},
      // 0x95 0x5C: a second byte of "\\" does not split the name.
      {"Shift-JIS pair ending in a backslash",
       {{"game/data.zq", {{"res/\x95\x5C.txt", "sjis"}}}},
       {},
       "data/res/\x95\x5C.txt",
       "sjis"},
      // UTF-8 folder names: a last byte in the Shift-JIS lead range must not swallow the separator.
      {"UTF-8 folder name",
       {{"game/data.zq", {{"res/\xE3\x81\x82/x.txt", "utf8"}}}},
       {},
       "data/res/\xE3\x81\x82/x.txt",
       "utf8"},
      {"archive of another extension is ignored",
       {{"game/data.kwa", {{"res/x.txt", "member"}}}},
       {{"game/data/res/x.txt", "plain"}},
       "data/res/x.txt",
       "plain"},
  };
  for (const Case& c : cases) {
    qmtest::ScratchDir root;
    std::filesystem::create_directories(root / "game");
    for (const auto& [name, members] : c.archives) {
      ArchiveSpec spec;
      for (const auto& [path, text] : members) spec.files.push_back({path, ToBytes(text)});
      // Archives use the default spec: compressed members, version 2, game key.
      root.Write(name, BuildArchive(spec));
    }
    for (const auto& [name, text] : c.plainFiles) root.Write(name, text);
    std::string previous = std::filesystem::current_path().string();
    // The extension and key are set after the folder change, and again for each case, so every
    // case starts from the same settings.
    std::filesystem::current_path(root / "game");
    SetArchiveExtension("zq");
    SetArchiveKey(ar::GameKey);
    EXPECT_EQ(ReadAll(c.path), c.expected) << c.name;
    media::FileShutdown();  // forget the remembered archive before the next folder
    // Restores the working folder before the scratch root is removed at the end of the iteration.
    std::filesystem::current_path(previous);
  }
  SetArchiveExtension(nullptr);
  SetArchiveKey(nullptr);
}

TEST_F(DataFileTest, RememberedArchiveServesOnlyPathsBelowIt) {
  ArchiveSpec spec;
  spec.files = {{"res/a.txt", ToBytes("A")}, {"res/b.txt", ToBytes("B")}};
  dir.Write("data.zq", BuildArchive(spec));
  dir.Write("database/res/a.txt", "plain A");  // shares the prefix "DATA" but not "DATA\\"
  // The first open finds data.zq and remembers it; the next open, given as an absolute path, is
  // served from the same archive.
  EXPECT_EQ(ReadAll("data/res/a.txt"), "A");
  EXPECT_EQ(ReadAll(dir / "data/res/b.txt"), "B");
  // "database" only shares a prefix with the remembered archive's folder, so the plain file is
  // read.
  EXPECT_EQ(ReadAll("database/res/a.txt"), "plain A");
  // Upper-case parts still match the archive's members.
  EXPECT_EQ(ReadAll("DATA/RES/A.TXT"), "A");
}

// Byte-at-a-time reads return exactly the file, and DataFileEof turns 1 only
// after the last byte, for every kind of data file.
TEST_F(DataFileTest, ByteAtATimeUntilEof) {
  // 3000 lines of 7 bytes each give 21000 bytes of repeating text.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 7) + "\n";
  ArchiveSpec stored, compressed;
  // `store` keeps member bytes as they are; the other archive LZ-encodes them.
  stored.store = true;
  // The empty member checks that Eof is already 1 right after the open, so the read loop never
  // runs.
  stored.files = compressed.files = {{"res/t.txt", ToBytes(text)}, {"res/empty.txt", {}}};
  dir.Write("stored/data.zq", BuildArchive(stored));
  dir.Write("packed/data.zq", BuildArchive(compressed));
  dir.Write("plain/data/res/t.txt", text);
  dir.Write("plain/data/res/empty.txt", "");
  for (const char* kind : {"stored", "packed", "plain"}) {
    for (const auto& [name, expected] : {std::pair<std::string, std::string>{"t.txt", text}, {"empty.txt", ""}}) {
      std::string path = std::string(kind) + "/data/res/" + name;
      DataFileHandle h = DataFileOpen(path.c_str(), 0);
      ASSERT_NE(h, 0u) << path;
      // The size is known before any read and equals the decoded length, for stored, packed and
      // plain files alike.
      EXPECT_EQ(DataFileSize(h), static_cast<int64_t>(expected.size())) << path;
      std::string got;
      while (DataFileEof(h) == 0) {
        char c;
        ASSERT_EQ(DataFileRead(&c, 1, h), 1u) << path << " at " << got.size();
        got += c;
      }
      EXPECT_EQ(got, expected) << path;
      char c;
      // A read past the end returns 0 and leaves Eof at 1.
      EXPECT_EQ(DataFileRead(&c, 1, h), 0u) << path;
      EXPECT_EQ(DataFileEof(h), 1) << path;
      EXPECT_EQ(DataFileClose(h), 0);
    }
  }
}

TEST_F(DataFileTest, SeekAndTellWithinMembers) {
  std::string text;
  // 100000 lowercase letters whose pattern shifts every 300 bytes.
  for (int i = 0; i < 100000; ++i) text += static_cast<char>('a' + (i * 7 + i / 300) % 26);
  ArchiveSpec stored, compressed;
  stored.store = true;
  stored.files = compressed.files = {{"res/t.txt", ToBytes(text)}};
  dir.Write("stored/data.zq", BuildArchive(stored));
  dir.Write("packed/data.zq", BuildArchive(compressed));
  dir.Write("plain/data/res/t.txt", text);
  for (const char* kind : {"stored", "packed", "plain"}) {
    std::string path = std::string(kind) + "/data/res/t.txt";
    DataFileHandle h = DataFileOpen(path.c_str(), 0);
    ASSERT_NE(h, 0u) << path;
    // A failed seek returns -1 and keeps the previous position: after the SEEK_END step at 99999,
    // seeking past the end, before the start, by INT64_MIN from there, or with unknown origin 7
    // all leave Tell at 99999.
    struct Step {
      int64_t offset;
      int origin;
      int result;
      int64_t position;
    } steps[] = {{70000, SEEK_SET, 0, 70000}, {-5, SEEK_CUR, 0, 69995},  {-1, SEEK_END, 0, 99999},
                 {1, SEEK_END, -1, 99999},    {-1, SEEK_SET, -1, 99999}, {INT64_MIN, SEEK_CUR, -1, 99999},
                 {0, 7, -1, 99999},           {10, SEEK_SET, 0, 10}};
    for (const Step& s : steps) {
      EXPECT_EQ(DataFileSeek(h, s.offset, s.origin), s.result) << path << " " << s.offset;
      EXPECT_EQ(DataFileTell(h), s.position) << path << " " << s.offset;
    }
    char buffer[20];
    ASSERT_EQ(DataFileRead(buffer, sizeof buffer, h), sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), text.substr(10, 20)) << path;
    ASSERT_EQ(DataFileSeek(h, 65530, SEEK_SET), 0);  // across the read cache's edge
    std::vector<char> big(100000);
    // The read asks for 100000 bytes but gets only the 34470 left after offset 65530.
    EXPECT_EQ(DataFileRead(big.data(), big.size(), h), 100000u - 65530u);
    EXPECT_EQ(std::string(big.data(), 100000 - 65530), text.substr(65530)) << path;
    EXPECT_EQ(DataFileClose(h), 0);
  }
}

TEST(ArchiveSettings, ExtensionResetRules) {
  struct Case {
    const char* name;
    const char* extension;
    std::string expected;
  } cases[] = {
      {"game's extension", "zq", "zq"},
      {"empty restores default", "", "KWA"},
      {"null restores default", nullptr, "KWA"},
      {"63 bytes kept", nullptr, std::string(63, 'e')},
      {"64 bytes restore default", nullptr, "KWA"},
  };
  // The 63- and 64-byte strings are chosen by case name, since the table cannot hold their c_str
  // pointers.
  std::string long63(63, 'e'), long64(64, 'e');
  for (const Case& c : cases) {
    // Each case starts from "zq", so a "KWA" result shows that the call restored the default and
    // did not keep the previous extension.
    SetArchiveExtension("zq");
    const char* ext = c.extension;
    if (std::string(c.name) == "63 bytes kept") ext = long63.c_str();
    if (std::string(c.name) == "64 bytes restore default") ext = long64.c_str();
    // The call returns 0 even when it falls back to the default.
    EXPECT_EQ(SetArchiveExtension(ext), 0) << c.name;
    EXPECT_EQ(media::CurrentArchiveExtension(), c.expected) << c.name;
  }
  SetArchiveExtension(nullptr);
}

// Archives that cannot be read are passed over as absent (the plain file is
// then used); an archive that opens but whose member is damaged fails the open.
TEST_F(DataFileTest, DamagedArchives) {
  ArchiveSpec spec;
  // The member holds 5004 bytes: 5000 'm' plus "tail".
  spec.files = {{"res/x.txt", ToBytes(std::string(5000, 'm') + "tail")}};
  Bytes good = BuildArchive(spec);
  ar::KeyTable key = ar::MakeKeyTable(ar::GameKey, 8);
  // Scrambling twice gives the original bytes back, so the lambda unscrambles, writes a 32-bit
  // little-endian value at a header offset (the case names tell which field), then scrambles
  // again.
  auto patched = [&](size_t offset, uint32_t value) {
    Bytes b = good;
    ar::Scramble(b.data(), b.size(), 0, key);
    memcpy(b.data() + offset, &value, 4);
    ar::Scramble(b.data(), b.size(), 0, key);
    return b;
  };
  ArchiveSpec otherKey = spec;
  otherKey.key = "another";
  ArchiveSpec fallback = spec;
  fallback.fallbackKey = true;
  ArchiveSpec version1 = spec;
  version1.version = 1;
  struct Case {
    const char* name;
    Bytes archive;
    std::string expected;
  } cases[] = {
      {"empty file", {}, "plain"},
      {"truncated header", Bytes(good.begin(), good.begin() + 20), "plain"},
      {"table offset out of range", patched(12, 0x7FFFFFFF), "plain"},
      {"table size out of range", patched(4, 0xFFFFFFFF), "plain"},
      {"other key", BuildArchive(otherKey), "plain"},
      {"all-0xFF fall-back key", BuildArchive(fallback), std::string(5000, 'm') + "tail"},
      {"version 1 entries", BuildArchive(version1), std::string(5000, 'm') + "tail"},
      {"data area beyond the file", patched(8, 0x7FFFFFFF), "<closed>"},
      {"table cut short", Bytes(good.begin(), good.end() - 3), "plain"},
  };
  // The plain file lets an archive that is treated as absent fall through to "plain"; "<closed>"
  // means the archive opened but the member failed.
  dir.Write("data/res/x.txt", "plain");
  for (const Case& c : cases) {
    dir.Write("data.zq", c.archive);
    EXPECT_EQ(ReadAll("data/res/x.txt"), c.expected) << c.name;
    media::FileShutdown();  // the next case rewrites the archive file
  }
}

TEST_F(DataFileTest, CompressedMemberDamageFailsTheOpen) {
  ArchiveSpec spec;
  spec.files = {{"res/x.txt", ToBytes(std::string(5000, 'm'))}, {"res/y.txt", ToBytes("y")}};
  Bytes archive = BuildArchive(spec);
  ar::KeyTable key = ar::MakeKeyTable(ar::GameKey, 8);
  // Member x's LZ head sits at the start of the data area: claim one more decoded byte.
  Bytes plain = archive;
  ar::Scramble(plain.data(), plain.size(), 0, key);
  // Adds one to the low byte of the little-endian decoded size in the LZ head: 5000 is 0x1388, so
  // it becomes 0x1389, 5001, which no longer matches the stream.
  plain[ar::HeaderSize] += 1;
  ar::Scramble(plain.data(), plain.size(), 0, key);
  dir.Write("data.zq", plain);
  // Only this member's open fails.
  EXPECT_EQ(DataFileOpen("data/res/x.txt", 0), 0u);
  // The other member, stored uncompressed, still reads from the same archive.
  EXPECT_EQ(ReadAll("data/res/y.txt"), "y");
}

// A refused allocation while opening a member (255 MiB of LZ data in a
// 130 KB archive, under an address-space limit) fails the open with the log
// line; without the limit the same member opens.
TEST_F(DataFileTest, RefusedAllocationFailsTheOpenWithALogLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit and the sanitizer's shadow memory do not mix";
#else
  // 255 MiB is 267386880 bytes; ZeroRunStream codes it as one literal plus matches of 8195 bytes
  // at 4 stream bytes each, roughly 130 KB, hence the 140 KiB check.
  const uint32_t size = 255u << 20;
  Bytes archive = qmtest::BuildLzMemberArchive("big.bin", qmtest::ZeroRunStream(size), size);
  ASSERT_LT(archive.size(), 140u * 1024);
  dir.Write("data.zq", archive);
  std::string log;
  // The listener appends each logged text to `log` through the user pointer.
  SetLogListener([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &log);
  // The limit sits 128 MiB above what the process maps now.
  FILE* statm = fopen("/proc/self/statm", "r");
  ASSERT_NE(statm, nullptr);
  unsigned long pages = 0;
  ASSERT_EQ(fscanf(statm, "%lu", &pages), 1);
  fclose(statm);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  struct rlimit tight = old;
  // Current mapping plus 128 MiB is less than the 255 MiB buffer the member needs, so that
  // allocation is refused while smaller ones still succeed.
  tight.rlim_cur = pages * uint64_t(sysconf(_SC_PAGESIZE)) + (uint64_t(128) << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  DataFileHandle limited = DataFileOpen("data/big.bin", 0);
  // The old limit and the listener are restored before the results are checked, so a failing
  // expectation does not leave the process under the tight limit.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
  SetLogListener(nullptr, nullptr);
  EXPECT_EQ(limited, 0u);
  // The open must have written this message through the log listener.
  EXPECT_NE(log.find("ファイルの情報を格納するメモリの確保に失敗しました"), std::string::npos) << log;
  // With the limit lifted, the same member opens and reports its full decoded size.
  DataFileHandle h = DataFileOpen("data/big.bin", 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(DataFileSize(h), int64_t(size));
  DataFileClose(h);
#endif
}

// With archives off, only plain files are read.
TEST(DataFilePlainTable, ArchivesOffReadsPlainFiles) {
  qmtest::ScratchDir dir(true);
  ArchiveSpec spec;
  spec.files = {{"res/x.txt", ToBytes("member")}};
  dir.Write("data.zq", BuildArchive(spec));
  dir.Write("data/res/x.txt", "plain");
  // Archive use is switched off before MediaInit; the headless setup that follows starts the media
  // layer without a real window.
  SetUseArchives(0);
  headless::Reset(1000);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  ASSERT_EQ(MediaInit(), 0);
  // The extension and key match data.zq, yet the plain file is read, because archives are off.
  SetArchiveExtension("zq");
  SetArchiveKey(ar::GameKey);
  EXPECT_EQ(ReadAll("data/res/x.txt"), "plain");
  MediaEnd();
  // Archive use is switched back on for the tests that follow.
  SetUseArchives(1);
  SetArchiveExtension(nullptr);
  SetArchiveKey(nullptr);
}

// Tools read data files without MediaInit.
TEST(DataFileWithoutInit, OpensMembersLazily) {
  qmtest::ScratchDir dir(true);
  ArchiveSpec spec;
  spec.files = {{"res/x.txt", ToBytes("member")}};
  dir.Write("data.zq", BuildArchive(spec));
  SetArchiveExtension("zq");
  SetArchiveKey(ar::GameKey);
  // No MediaInit has run here; the member is still read through the archive.
  EXPECT_EQ(ReadAll("data/res/x.txt"), "member");
  // Drops the remembered archive before the scratch folder is removed.
  media::FileShutdown();
  SetArchiveExtension(nullptr);
  SetArchiveKey(nullptr);
}

}  // namespace
