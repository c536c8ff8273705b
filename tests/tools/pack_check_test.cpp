// `qmtool pack check` and `pack make` end to end: the example pack in docs/
// is proven stage by stage; a pack without pack.txt plays in file-name order;
// a pack file made from a folder checks as the folder does; and hostile packs
// (huge files, bad tokens, deep folders, links out of the folder, FIFOs,
// thousands of stages, damaged pack files) get a line each, never a crash or
// a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct PackRun {
  int status;
  std::string out, err;
  std::vector<std::string> lines;  // standard output's lines, comments ('#') left out
};

PackRun Pack(const qmtest::ScratchDir& dir, const std::string& args, int seconds = 120) {
  const std::string errPath = dir / "pack-stderr.txt";
  const qmtest::CommandOutput r =
      qmtest::RunCommand("timeout -s KILL " + std::to_string(seconds) + " " + std::string(QMTOOL_PATH) + " pack " +
                         args + " </dev/null 2>" + errPath);
  const std::vector<uint8_t> err = qmtest::ReadFileBytes(errPath);
  PackRun run{r.status == 137 ? 124 : r.status, r.out, std::string(err.begin(), err.end()), {}};
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') run.lines.push_back(line);
  return run;
}

std::string Check(const std::string& pack) { return "check '" + pack + "' --game '" + std::string(QM_RUN_DIR) + "'"; }

// A stage of `width` floor columns, the start at (1, 3), an exit at the end
// of row 3, and column `wall` (if any) all holes.
std::string Stage(int theme, int width, int wall = -1) {
  std::string text = std::to_string(theme) + " " + std::to_string(width) + " 7\n";
  for (int row = 0; row < 7; ++row) {
    std::string cells(width, 'o');
    if (row == 3) {
      cells[1] = 's';
      cells[width - 1] = 'w';
    }
    if (row == 1) cells[4] = '$';
    if (wall >= 0) cells[wall] = '.';
    text += cells + "\n";
  }
  return text;
}

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

class PackCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(std::string(QM_RUN_DIR) + "/data.zq") && !fs::exists(std::string(QM_RUN_DIR) + "/data/res"))
      GTEST_SKIP() << "the data set was not built";
  }
  qmtest::ScratchDir dir;
};

TEST_F(PackCheck, ExamplePackIsProven) {
  const std::string example = std::string(QM_SOURCE_DIR) + "/docs/packs/first-steps";
  const PackRun r = Pack(dir, Check(example));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> names = {"01-meadow.txt", "02-gap.txt", "03-guarded.txt"};
  ASSERT_EQ(r.lines.size(), names.size()) << r.out;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(StartsWith(r.lines[i], names[i] + " proven steps ")) << r.lines[i];
    EXPECT_EQ(r.lines[i].find("<="), std::string::npos) << "par not exact: " << r.lines[i];
  }
  EXPECT_NE(r.out.find("# pack First Steps by "), std::string::npos) << r.out;
}

// Without pack.txt the stages play in file-name order, each in its own theme;
// one line per stage whatever becomes of it, and status 1 when any is not
// proven.
TEST_F(PackCheck, FolderWithoutListInNameOrder) {
  dir.Write("pack/b-walled.txt", Stage(2, 14, 8));
  dir.Write("pack/a-open.txt", Stage(1, 14));
  dir.Write("pack/c-broken.txt", "1 14 seven\n");
  dir.Write("pack/notes.md", "not a stage");
  const PackRun r = Pack(dir, Check(dir / "pack"));
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  ASSERT_EQ(r.lines.size(), 3u) << r.out;
  EXPECT_EQ(r.lines[0], "a-open.txt proven steps 12 items 1 of 1 frames 240");
  EXPECT_TRUE(StartsWith(r.lines[1], "b-walled.txt impossible: furthest column ")) << r.lines[1];
  EXPECT_EQ(r.lines[2], "c-broken.txt refused: the height 'seven' is not a number");
}

// pack make bundles the folder into one file that checks line for line as
// the folder does, pack.txt's order, themes and name included.
TEST_F(PackCheck, MadeFileChecksAsTheFolder) {
  dir.Write("pack/pack.txt", "name Two\nstage z.txt 3\nstage y.txt\nstage gone.txt\n");
  dir.Write("pack/y.txt", Stage(1, 14, 8));
  dir.Write("pack/z.txt", Stage(0, 14));
  dir.Write("pack/unlisted.txt", Stage(0, 14));
  const PackRun made = Pack(dir, "make '" + dir / "pack" + "' '" + dir / "two.qmpack" + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "packed 2 stages into " + dir / "two.qmpack" + "\n");
  const PackRun folder = Pack(dir, Check(dir / "pack"));
  const PackRun file = Pack(dir, Check(dir / "two.qmpack"));
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(file.status, 1);
  ASSERT_EQ(folder.lines.size(), 3u) << folder.out;
  EXPECT_TRUE(StartsWith(folder.lines[0], "z.txt proven ")) << folder.out;
  EXPECT_TRUE(StartsWith(folder.lines[1], "y.txt impossible: ")) << folder.out;
  EXPECT_EQ(folder.lines[2], "gone.txt refused: not in the pack");
  EXPECT_EQ(file.lines, folder.lines) << file.out << file.err;
  EXPECT_NE(folder.out.find("# 1 stage file(s) not named in pack.txt"), std::string::npos) << folder.out;
}

// Stages that cannot be played are refused with the reason, one line each;
// the rest of the pack is checked as usual.
TEST_F(PackCheck, HostileStagesRefusedWithAReason) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* verdict;
  };
  const std::vector<Case> cases = {
      {"a-huge.txt", std::string(300 * 1024, 'o'), "refused: larger than 262144 bytes"},
      {"b-theme.txt", "9 14 7\n" + std::string(98, 'o'), "refused: theme outside 0..7 (9)"},
      {"c-width.txt", "0 5000 7\n", "refused: width outside 1..4096 (5000)"},
      {"d-height.txt", "0 14 8\n", "refused: height is not 7 (8)"},
      {"e-token.txt", "0 0000000000000000014 7\n", "refused: the width is longer than 15 bytes"},
      {"f-word.txt", "zero 14 7\n", "refused: the theme 'zero' is not a number"},
      {"g-short.txt", "0 14 7\nooo\n", "refused: the file ends after 3 of its 98 cells"},
      {"h-byte.txt", "0 2 7\no\xffoooooooooooo",
       "refused: the cell at column 1 row 0 is the byte 0xff, not a stage letter"},
      {"i-empty.txt", "", "refused: the file ends before its theme"},
      {"j-fine.txt", Stage(0, 14), "proven steps 12 items 1 of 1 frames 240"},
  };
  for (const Case& c : cases) dir.Write(std::string("pack/") + c.name, c.bytes);
  // A link out of the folder, a link inside it, a FIFO and a deep tree of
  // folders holding a stage of its own.
  dir.Write("outside.txt", Stage(0, 14));
  fs::create_symlink(dir / "outside.txt", dir / "pack/k-link-out.txt");
  fs::create_symlink("j-fine.txt", dir / "pack/l-link-in.txt");
  ASSERT_EQ(mkfifo((dir / "pack/m-fifo.txt").c_str(), 0600), 0);
  std::string deep = dir / "pack";
  for (int i = 0; i < 60; ++i) deep += "/d";
  fs::create_directories(deep);
  dir.Write(deep.substr(dir.path().size() + 1) + "/deep.txt", Stage(0, 14));
  const PackRun r = Pack(dir, Check(dir / "pack"));
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  ASSERT_EQ(r.lines.size(), cases.size() + 3) << r.out;
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(r.lines[i], std::string(cases[i].name) + " " + cases[i].verdict);
  EXPECT_EQ(r.lines[cases.size()], "k-link-out.txt refused: a link out of the pack folder");
  EXPECT_EQ(r.lines[cases.size() + 1], "l-link-in.txt proven steps 12 items 1 of 1 frames 240");
  EXPECT_EQ(r.lines[cases.size() + 2], "m-fifo.txt refused: not a regular file");
  EXPECT_NE(r.out.find("# 1 folder(s) inside not read"), std::string::npos) << r.out;
}

// Thousands of stages are clipped with a line, and the check still ends in
// time; pack.txt cannot name a file outside the pack.
TEST_F(PackCheck, ThousandsOfStagesClipped) {
  std::string list = "stage ../../etc/passwd\n";
  for (int i = 0; i < 3000; ++i) {
    char name[32];
    snprintf(name, sizeof name, "s%04d.txt", i);
    dir.Write(std::string("pack/") + name, "0 1 7\n");
    list += std::string("stage ") + name + "\n";
  }
  dir.Write("pack/pack.txt", list);
  const PackRun r = Pack(dir, Check(dir / "pack"));
  EXPECT_EQ(r.status, 1) << r.err;
  ASSERT_EQ(r.lines.size(), 200u);
  EXPECT_EQ(r.lines[0], "../../etc/passwd refused: not a stage file's name");
  EXPECT_EQ(r.lines[1], "s0000.txt refused: the file ends after 0 of its 7 cells");
  EXPECT_NE(r.out.find("# 3001 stages: only the first 200 are played"), std::string::npos) << r.out;
  // A folder of more entries than are looked at: the listing stops there.
  for (int i = 0; i < 4200; ++i) dir.Write("many/" + std::to_string(i) + ".txt", "0 1 7\n");
  const PackRun many = Pack(dir, Check(dir / "many"));
  EXPECT_EQ(many.status, 1) << many.err;
  EXPECT_EQ(many.lines.size(), 200u);
  EXPECT_NE(many.out.find("# more than 4096 entries in the folder: the rest not read"), std::string::npos) << many.out;
}

// A pack that cannot be read at all is one line on standard error, status 2.
TEST_F(PackCheck, UnreadablePacks) {
  const std::string stage = Stage(0, 14);
  const std::string good = "quillmarsh-pack 1\na.txt " + std::to_string(stage.size()) + "\n" + stage + "\nend\n";
  struct Case {
    const char* name;
    std::string bytes;  // the pack file; empty for a folder without stages
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"not a pack", "hello\n", "not a pack folder nor a pack file"},
      {"ends early", good.substr(0, good.size() - 4), "damaged pack file: it ends early"},
      {"name out", "quillmarsh-pack 1\n../a.txt 1\no\nend\n", "damaged pack file: a bad or repeated file name"},
      {"twice", "quillmarsh-pack 1\na.txt 1\no\na.txt 1\no\nend\n", "damaged pack file: a bad or repeated file name"},
      {"size past end", "quillmarsh-pack 1\na.txt 999999\no\nend\n", "damaged pack file: a file runs past its end"},
      {"size word", "quillmarsh-pack 1\na.txt -1\no\nend\n", "damaged pack file: a bad size"},
      {"empty folder", "", "no stage file in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "p";
    fs::remove_all(path);
    if (c.bytes.empty())
      fs::create_directory(path);
    else
      dir.Write("p", c.bytes);
    const PackRun r = Pack(dir, Check(path));
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qmtool pack: cannot read the pack " + path + " (" + c.reason + ")\n");
  }
  dir.Write("good.qmpack", good);
  const PackRun r = Pack(dir, Check(dir / "good.qmpack"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.lines, std::vector<std::string>{"a.txt proven steps 12 items 1 of 1 frames 240"});
  EXPECT_EQ(Pack(dir, Check(dir / "missing")).status, 2);
}

}  // namespace

namespace {
// quillmarsh-stage plays a pack file's stages in order, on to the next after
// a clear (after the last, the first again); a stage that does not load is
// left out with a line.
TEST_F(PackCheck, StagePlayerPlaysThePackInOrder) {
  if (!fs::exists(QMSTAGE_PATH)) GTEST_SKIP() << "the stage player was not built";
  dir.Write("pack/pack.txt", "stage b.txt\nstage bad.txt\nstage a.txt 3\n");
  dir.Write("pack/a.txt", Stage(1, 5));
  dir.Write("pack/b.txt", Stage(0, 5));
  dir.Write("pack/bad.txt", "0 5 6\n");
  ASSERT_EQ(Pack(dir, "make '" + dir / "pack" + "' '" + dir / "p.qmpack" + "'").status, 0);
  const std::string errPath = dir / "player-stderr.txt";
  const qmtest::CommandOutput r = qmtest::RunCommand(
      "cd '" + std::string(QM_RUN_DIR) + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 20 " +
      std::string(QMSTAGE_PATH) + " '" + dir / "p.qmpack" + "' </dev/null 2>" + errPath);
  EXPECT_EQ(r.status, 124) << "it plays on until stopped";
  const std::string order = "stage b.txt\nexit l\nstage a.txt\nexit x\nstage b.txt\n";
  EXPECT_EQ(r.out.compare(0, order.size(), order), 0) << r.out;
  const std::vector<uint8_t> err = qmtest::ReadFileBytes(errPath);
  EXPECT_EQ(std::string(err.begin(), err.end()), "quillmarsh-stage: bad.txt left out (height is not 7 (6))\n");
}
}  // namespace
