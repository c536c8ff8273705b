// `qmtool zq` end to end: the built tool packs a tree, and lists, prints and
// unpacks it; the layer reads what it packed; failures give one line and
// status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "file/archive_fixture.h"
#include "media/file/file.h"
#include "media/layer.h"
#include "support/test_support.h"

namespace {

// Exit status of the tool (or -1 when popen fails or the tool does not exit normally), its
// standard output, and its standard error text.
struct ToolRun {
  int status;
  std::string out, err;
};

// Runs the built tool's `zq` command with `args`, collecting standard output through the pipe and
// standard error through a file in `dir`, since popen gives only one stream.
ToolRun Tool(const std::string& args, const qmtest::ScratchDir& dir) {
  std::string errPath = dir / "stderr.txt";
  std::string command = std::string(QMTOOL_PATH) + " zq " + args + " 2>" + errPath;
  ToolRun r{};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {-1, "", "popen failed"};
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  // pclose waits for the tool and returns its raw wait status; a tool ended by a signal is
  // reported as -1 rather than as any exit code.
  int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // The error file is read only after pclose, so it holds everything the tool wrote.
  qmtest::Bytes err = qmtest::ReadFileBytes(errPath);
  r.err.assign(err.begin(), err.end());
  return r;
}

// 4000 short lines with only 13 distinct forms, so it compresses well: ten of every 13 lines are 8
// bytes and three are 9, giving 307 × 107 + 9 × 8 = 32921 bytes.
std::string BigText() {
  std::string s;
  for (int i = 0; i < 4000; ++i) s += "wait," + std::to_string(i % 13) + "\r\n";
  return s;
}

// Each test gets a fresh scratch folder holding the same four-file source tree under src/data.
class ZqTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("src/data/res/game/ss.txt", BigText());
    // 8 signature bytes plus "not really" make 18 bytes, the size the listing expects; the content
    // is not a real PNG, so the tool is expected to pack it without reading it as a picture.
    dir.Write("src/data/res/Title.PNG", std::string("\x89PNG\r\n\x1a\n", 8) + "not really");
    dir.Write("src/data/res/empty.txt", "");
    dir.Write("src/data/zirid.als", "ZRD1");
  }
  qmtest::ScratchDir dir{true};
};

TEST_F(ZqTool, PackListCatExtractRoundTrip) {
  // Only the `--key` variant changes how the archive must be read, so the other commands get the
  // key only in that case; stored and version-1 archives must read without any option.
  for (const char* options : {"", " --store", " --version 1", " --key other"}) {
    SCOPED_TRACE(options);
    std::string key = std::string(options) == " --key other" ? " --key other" : "";
    ToolRun pack = Tool("pack src/data data.zq" + std::string(options), dir);
    ASSERT_EQ(pack.status, 0) << pack.err;
    ToolRun list = Tool("list data.zq" + key, dir);
    EXPECT_EQ(list.status, 0) << list.err;
    // The expected order is plain byte order: "Title" sorts before "empty" because an upper-case T
    // is below a lower-case e.
    EXPECT_EQ(list.out, "res/Title.PNG 18\nres/empty.txt 0\nres/game/ss.txt " + std::to_string(BigText().size()) +
                            "\nzirid.als 4\n");
    // The member is asked for in upper case, so this only passes if member look-up ignores letter
    // case.
    ToolRun cat = Tool("cat data.zq RES/GAME/SS.TXT" + key, dir);
    EXPECT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, BigText());
    // Clearing the output folder keeps files from the previous option's run from satisfying the
    // comparisons.
    std::filesystem::remove_all(dir / "out");
    ASSERT_EQ(Tool("extract data.zq out" + key, dir).status, 0);
    for (const char* f : {"res/game/ss.txt", "res/Title.PNG", "res/empty.txt", "zirid.als"})
      EXPECT_EQ(qmtest::ReadFileBytes(dir / ("out/" + std::string(f))),
                qmtest::ReadFileBytes(dir / ("src/data/" + std::string(f))))
          << f;
  }
}

TEST_F(ZqTool, PackingIsDeterministicAndCompresses) {
  ToolRun pack = Tool("pack src/data a.zq", dir);
  ASSERT_EQ(pack.status, 0) << pack.err;
  ASSERT_EQ(Tool("pack src/data b.zq", dir).status, 0);
  ASSERT_EQ(Tool("pack src/data s.zq --store", dir).status, 0);
  qmtest::Bytes a = qmtest::ReadFileBytes(dir / "a.zq");
  // Two packs of the same tree must be byte-identical, so nothing varying between runs may enter
  // the archive.
  EXPECT_EQ(a, qmtest::ReadFileBytes(dir / "b.zq"));
  // Packing into the tree itself leaves the archive (and its partial copy) out.
  ASSERT_EQ(Tool("pack src/data src/data/self.zq", dir).status, 0);
  // Equal bytes show the tool skipped the archive being written inside its own source tree.
  EXPECT_EQ(qmtest::ReadFileBytes(dir / "src/data/self.zq"), a);
  // The compressed archive must be under a quarter of the stored one, which holds given how
  // repetitive BigText is.
  EXPECT_LT(a.size() * 4, qmtest::ReadFileBytes(dir / "s.zq").size());
}

// What the tool packs, the game's look-up reads, with the game's key and extension.
TEST_F(ZqTool, LayerReadsPackedArchive) {
  ASSERT_EQ(Tool("pack src/data data.zq", dir).status, 0);
  SetArchiveExtension("zq");
  // The tool packed with no `--key`, so this check also shows its default key is the one set here.
  SetArchiveKey("r736fern");
  for (const auto& [path, expected] :
       {std::pair<std::string, std::string>{"data/res/game/ss.txt", BigText()}, {"data/zirid.als", "ZRD1"}}) {
    // The first path component "data" names data.zq; the rest is the member path inside it.
    DataFileHandle h = DataFileOpen(path.c_str(), 0);
    ASSERT_NE(h, 0u) << path;
    // The buffer is 10 bytes larger than expected, so a read returning too many bytes would show
    // in the comparison.
    std::string got(expected.size() + 10, '\0');
    got.resize(DataFileRead(got.data(), got.size(), h));
    EXPECT_EQ(got, expected) << path;
    DataFileClose(h);
  }
  // Shutting the file layer down and clearing the extension and key keeps this archive setup from
  // leaking into later tests.
  media::FileShutdown();
  SetArchiveExtension(nullptr);
  SetArchiveKey(nullptr);
}

TEST_F(ZqTool, FailuresNameTheArchiveAndExitWithOne) {
  ASSERT_EQ(Tool("pack src/data data.zq", dir).status, 0);
  qmtest::Bytes good = qmtest::ReadFileBytes(dir / "data.zq");
  // Only the first 10 bytes remain, too few for a header.
  dir.Write("short.zq", qmtest::Bytes(good.begin(), good.begin() + 10));
  // Dropping the last 8 bytes keeps the header but is expected to be caught as a damaged table.
  dir.Write("cut.zq", qmtest::Bytes(good.begin(), good.end() - 8));
  dir.Write("text.zq", "this is not an archive at all");
  struct Case {
    const char* name;
    std::string args;
    std::string message;
  } cases[] = {
      {"missing archive", "list nothere.zq", "nothere.zq: cannot open"},
      {"truncated header", "list short.zq", "short.zq: truncated header"},
      {"bad magic", "list text.zq", "text.zq: not an archive"},
      {"wrong key", "cat data.zq zirid.als --key wrong", "data.zq: not an archive"},
      {"damaged table", "extract cut.zq out2", "cut.zq: damaged table"},
      {"missing member", "cat data.zq res/none.txt", "data.zq: no member res/none.txt"},
      {"missing source", "pack nowhere x.zq", "x.zq: source folder nowhere does not exist"},
  };
  for (const Case& c : cases) {
    ToolRun r = Tool(c.args, dir);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find("qmtool zq: " + c.message), std::string::npos) << c.name << ": " << r.err;
    // Exactly one newline: each failure is reported as a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
  }
  // An unknown command exits with 2, kept apart from the 1 of a failed operation.
  EXPECT_EQ(Tool("frobnicate data.zq", dir).status, 2);
}

// Links already in the target folder are never followed: a linked folder on
// a member's way or a link in a member's place is refused, with one line
// naming it, and nothing outside the target changes.
TEST_F(ZqTool, ExtractNeverWritesThroughLinks) {
  dir.Write("tree/c/hello.txt", "hello");
  dir.Write("tree/top.txt", "top");
  ASSERT_EQ(Tool("pack tree links.zq", dir).status, 0);
  struct Case {
    const char* name;
    const char* link;    // inside the target folder "out"
    const char* target;  // what it points to
    const char* named;   // the path the message names
  } cases[] = {
      {"linked folder on the way", "out/c", "../outside", "out/c"},
      {"link in a member's place", "out/top.txt", "../victim.txt", "out/top.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "out");
    std::filesystem::remove_all(dir / "outside");
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "outside");
    dir.Write("victim.txt", "victim");
    // The link target is relative to the link's own folder, so both targets land in the scratch
    // folder beside "out", outside the extraction target.
    std::filesystem::create_symlink(c.target, dir / c.link);
    ToolRun r = Tool("extract links.zq out", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("links.zq: refusing to write through the symbolic link " + std::string(c.named)),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Nothing may appear through the linked folder nor change in the file the link points at.
    EXPECT_FALSE(std::filesystem::exists(dir / "outside/hello.txt"));
    EXPECT_EQ(qmtest::ReadFileBytes(dir / "victim.txt"), qmtest::ToBytes("victim"));
  }
  // Files already there are replaced, not written through.
  std::filesystem::remove_all(dir / "out");
  // A plain file already at a member's place must be overwritten with the member's bytes.
  dir.Write("out/top.txt", "old");
  ASSERT_EQ(Tool("extract links.zq out", dir).status, 0);
  EXPECT_EQ(qmtest::ReadFileBytes(dir / "out/top.txt"), qmtest::ToBytes("top"));
}

// Trees whose archive the readers would refuse or could not use are refused
// before anything is written, with one line naming the file.
TEST_F(ZqTool, PackRefusesNamesTheReadersCannotUse) {
  struct Case {
    const char* name;
    std::function<void()> make;  // builds the tree "bad"
    std::string message;
  } cases[] = {
      {"backslash in a name", [&] { dir.Write("bad/res/a\\b.txt", "x"); },
       "bad/res/a\\b.txt: name contains a backslash"},
      {"backslash in a folder name", [&] { dir.Write("bad/we\\ird/a.txt", "x"); },
       "bad/we\\ird: name contains a backslash"},
      {"names equal in upper case",
       [&] {
         dir.Write("bad/res/A.txt", "upper");
         dir.Write("bad/res/a.txt", "lower");
       },
       "bad/res/a.txt: same name as bad/res/A.txt when letter case is ignored"},
      {"link to a file outside",
       [&] {
         dir.Write("secret.txt", "secret");
         dir.Write("bad/res/ok.txt", "ok");
         // From bad/res, two levels up reaches the scratch folder, so the link points outside the
         // source folder "bad".
         std::filesystem::create_symlink("../../secret.txt", dir / "bad/res/leak.txt");
       },
       "bad/res/leak.txt: symbolic link to a file outside the source folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "bad");
    c.make();
    ToolRun r = Tool("pack bad bad.zq", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("qmtool zq: bad.zq: " + c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Neither the archive nor its partial file may exist: the refusal comes before any writing
    // starts.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.zq"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.zq.part"));
  }
  // A link to a file inside the tree is packed with that file's bytes.
  std::filesystem::remove_all(dir / "bad");
  dir.Write("bad/res/ok.txt", "ok");
  // This link resolves to bad/res/ok.txt, inside the tree, so it is packed as a copy of that file.
  std::filesystem::create_symlink("ok.txt", dir / "bad/res/same.txt");
  ASSERT_EQ(Tool("pack bad good.zq", dir).status, 0);
  EXPECT_EQ(Tool("cat good.zq res/same.txt", dir).out, "ok");
}

// A member name with a line feed or another control byte lists as one line.
TEST_F(ZqTool, ListEscapesControlBytes) {
  qmtest::ArchiveSpec spec;
  spec.files = {{"res/two\nlines.txt", qmtest::ToBytes("a")}, {"res/bell\a.txt", qmtest::ToBytes("bc")}};
  dir.Write("odd.zq", qmtest::BuildArchive(spec));
  ToolRun r = Tool("list odd.zq", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // Each control byte becomes backslash, x and two lower-case hex digits: line feed is 0x0a, bell
  // 0x07.
  EXPECT_EQ(r.out, "res/two\\x0alines.txt 1\nres/bell\\x07.txt 2\n");
}

TEST_F(ZqTool, DamagedMemberIsReported) {
  dir.Write("one/a.txt", BigText());
  ASSERT_EQ(Tool("pack one one.zq", dir).status, 0);
  qmtest::Bytes bytes = qmtest::ReadFileBytes(dir / "one.zq");
  media::archive::KeyTable key = media::archive::MakeKeyTable("r736fern", 8);
  // The same Scramble call is applied before and after the bit flip, relying on it undoing itself,
  // so the archive stays readable while the member's recorded size is wrong.
  media::archive::Scramble(bytes.data(), bytes.size(), 0, key);
  bytes[media::archive::HeaderSize + 1] ^= 0x01;  // the member's decoded size
  media::archive::Scramble(bytes.data(), bytes.size(), 0, key);
  dir.Write("one.zq", bytes);
  // Printing and extracting must both notice the size mismatch and name the member.
  for (const char* args : {"cat one.zq a.txt", "extract one.zq out3"}) {
    ToolRun r = Tool(args, dir);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("one.zq: damaged member a.txt"), std::string::npos) << r.err;
  }
}

}  // namespace
