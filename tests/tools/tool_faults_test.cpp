// qmtool and the stage player given hostile inputs and outputs: a FIFO or a
// device where a file belongs, a full disk, a standard output that cannot be
// written, sizes that must be checked before anything is allocated, and a
// second copy of the game on one save folder. Nothing hangs (every command
// runs under a time limit), nothing that is not the tool's is replaced, and
// every failure is one line on standard error with a non-zero status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string DataSetPath = std::string(QM_RUN_DIR) + "/data.zq";

struct ToolRun {
  int status;
  std::string out, err;
};

// `command` in the shell under a time limit of `seconds` (status 124 when it
// did not end), standard error kept apart.
ToolRun Shell(const qmtest::ScratchDir& dir, const std::string& command, int seconds = 30) {
  const std::string errPath = dir / "stderr.txt";
  const qmtest::CommandOutput r =
      qmtest::RunCommand("timeout -s KILL " + std::to_string(seconds) + " " + command + " 2>" + errPath);
  const std::vector<uint8_t> err = qmtest::ReadFileBytes(errPath);
  fs::remove(errPath);
  // A kill by the time limit is reported as 137 by the shell.
  return {r.status == 137 ? 124 : r.status, r.out, std::string(err.begin(), err.end())};
}

ToolRun Tool(const qmtest::ScratchDir& dir, const std::string& args, int seconds = 30) {
  return Shell(dir, std::string(QMTOOL_PATH) + " " + args + " </dev/null", seconds);
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

class ToolFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built";
    fs::create_directories(dir / "game/data/sd");
    fs::create_symlink(DataSetPath, dir / "game/data.zq");
    std::string stage = "1 14 7\n";
    for (int y = 0; y < 7; ++y) stage += std::string(y == 3 ? "os" : "oo") + std::string(11, 'o') + "w\n";
    dir.Write("stage.txt", stage);
    dir.Write("three.bin", std::string("abc"));
    fs::create_directories(dir / "tree/sub");
    dir.Write("tree/a.txt", std::string(3000, 'a'));
    dir.Write("tree/sub/b.txt", std::string(5000, 'b'));
    ASSERT_EQ(Tool(dir, "zq pack " + (dir / "tree") + " " + (dir / "small.zq")).status, 0);
    const std::string seal = std::string(QMTOOL_PATH) + " seal write " + (dir / "sealed.zq");
    ASSERT_EQ(Shell(dir, seal + " <" + (dir / "three.bin")).status, 0);
  }
  // Expands GAME, STAGE, FIFO, FOLDER, SEALED, ARCHIVE, DIR in `args`.
  std::string Expand(const std::string& args) const {
    std::string out = args;
    for (const auto& [name, path] : std::vector<std::pair<std::string, std::string>>{{"GAME", dir / "game"},
                                                                                     {"STAGE", dir / "stage.txt"},
                                                                                     {"FIFO", dir / "fifo"},
                                                                                     {"FOLDER", dir / "folder"},
                                                                                     {"SEALED", dir / "sealed.zq"},
                                                                                     {"ARCHIVE", dir / "small.zq"},
                                                                                     {"THREE", dir / "three.bin"},
                                                                                     {"DIR", dir.path()}})
      out = Replace(out, name, path);
    return out;
  }
  qmtest::ScratchDir dir;
};

// A FIFO (or a folder) where a file is read: refused at once with one line,
// never waited on.
TEST_F(ToolFaults, AFifoInPlaceOfAFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir / "folder");
  struct Case {
    const char* args;
    const char* saveFile;  // made a FIFO under GAME/data/sd/ for this case
    int status;
    const char* said;
  } cases[] = {
      {"seal read FIFO 4", nullptr, 1, "check failed: open"},
      {"zq list FIFO", nullptr, 1, "not a regular file"},
      {"check FIFO", nullptr, 1, "bad"},  // its verdict line is on standard output
      {"run GAME --keys FIFO --frames 5", nullptr, 2, "not a regular file"},
      {"run GAME --keys FOLDER --frames 5", nullptr, 2, "not a regular file"},
      {"run --stage FIFO --game GAME --frames 5", nullptr, 2, "not a regular file"},
      {"stage-solve FIFO --game GAME", nullptr, 2, "not a regular file"},
      {"scores GAME", "sd.zq", 1, "check failed: open"},
      {"replay-verify GAME", "sd.zq", 1, "check failed: open"},
      {"run GAME --frames 5 --no-draw", "sd.zq", 1, "check failed: open"},
      {"run GAME --frames 5 --no-draw", "cfg.zq", 1, "check failed: open"},
      {"run GAME --frames 3000 --no-draw", "lng.zq", 1, "check failed: open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + (c.saveFile ? std::string(" with a FIFO as ") + c.saveFile : ""));
    const std::string saveFile = c.saveFile ? dir / (std::string("game/data/sd/") + c.saveFile) : "";
    if (c.saveFile) {
      ASSERT_EQ(mkfifo(saveFile.c_str(), 0644), 0);
    }
    const ToolRun r = Tool(dir, Expand(c.args));
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string& said = std::string(c.args).rfind("check", 0) == 0 ? r.out : r.err;
    EXPECT_EQ(Lines(said), 1) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    if (c.saveFile) {
      struct stat st;
      EXPECT_TRUE(lstat(saveFile.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "left as it was";
      fs::remove(saveFile);
    }
  }
  if (fs::exists(QMSTAGE_PATH)) {
    const ToolRun r = Shell(dir, std::string(QMSTAGE_PATH) + " " + (dir / "fifo"));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
  }
}

// An output name that holds something other than a regular file (a FIFO, a
// folder, a device node) is never replaced: the command fails with one line.
TEST_F(ToolFaults, AnOutputThatIsNoFileIsLeftAlone) {
  struct Target {
    const char* name;
    std::function<bool(const std::string&)> make;
    mode_t type;
  } targets[] = {
      {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }, S_IFIFO},
      {"a folder", [](const std::string& p) { return fs::create_directory(p); }, S_IFDIR},
      // The null device's numbers, made here: only root can.
      {"a device node", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       S_IFCHR},
  };
  const char* const commands[] = {
      "zq pack DIR/tree OUT",
      "seal write OUT <THREE",
      "icon 16 OUT",
      "run GAME --frames 3 --no-draw --shot 2:OUT",
  };
  for (const Target& t : targets) {
    const std::string out = dir / "out";
    if (!t.make(out)) {
      std::cerr << "skipped for " << t.name << ": cannot make one here (root only)\n";
      continue;
    }
    for (const char* command : commands) {
      SCOPED_TRACE(std::string(command) + " onto " + t.name);
      const ToolRun r = Shell(dir, std::string(QMTOOL_PATH) + " " + Replace(Expand(command), "OUT", out));
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_GE(Lines(r.err), 1) << r.err;
      struct stat st;
      ASSERT_EQ(lstat(out.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, t.type) << "still what it was";
    }
    fs::remove(out);
    // Nothing temporary is left beside it.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().rfind("out.", 0), std::string::npos) << entry.path();
  }
}

// A standard output that cannot be written (/dev/full) fails the command
// with one line, whatever it prints.
TEST_F(ToolFaults, AStandardOutputThatCannotBeWrittenFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const char* const commands[] = {
      "scores GAME",
      "seal read SEALED 3",
      "zq list ARCHIVE",
      "zq cat ARCHIVE sub/b.txt",
      "stage-solve STAGE --game GAME",
      "run --stage STAGE --game GAME --trace --no-draw",
      "run GAME --frames 200 --trace --no-draw",
      "check ARCHIVE",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const ToolRun r = Shell(dir, std::string(QMTOOL_PATH) + " " + Expand(command) + " >/dev/full");
    EXPECT_NE(r.status, 0) << r.err;
    EXPECT_NE(r.status, 124);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("write"), std::string::npos) << r.err;
  }
}

// A real full disk (a small tmpfs): every output is written whole or not at
// all, and the command fails with one line.
TEST_F(ToolFaults, AFullDiskLeavesNoPartOfAnOutput) {
  fs::create_directory(dir / "disk");
  qmtest::TmpfsMount disk(dir / "disk", 64);
  if (!disk.ok()) GTEST_SKIP() << disk.why();
  dir.Write("tree/big.bin", std::string(200000, 'x'));  // more than the disk holds
  ASSERT_EQ(Tool(dir, "zq pack " + (dir / "tree") + " " + (dir / "big.zq") + " --store").status, 0);
  struct Case {
    const char* command;
    long freeBytes;  // what the disk has left (a shot of a black frame is small)
  } cases[] = {
      {"run GAME --frames 3 --shot 2:DIR/disk/shot.png", 0}, {"icon 1024 DIR/disk/icon.png", 8192},
      {"zq pack DIR/tree DIR/disk/packed.zq --store", 8192}, {"seal write DIR/disk/sealed.zq <DIR/big.zq", 8192},
      {"zq extract DIR/big.zq DIR/disk/extracted", 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    disk.FillLeaving("filler", c.freeBytes);
    const ToolRun r = Shell(dir, std::string(QMTOOL_PATH) + " " + Expand(c.command));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    // No file but the filler, and under the extraction only whole members.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "disk")) {
      const std::string name = entry.path().filename().string();
      if (name == "filler" || entry.is_directory()) continue;
      if (name == "a.txt") {
        EXPECT_EQ(fs::file_size(entry.path()), 3000u);
      } else if (name == "b.txt") {
        EXPECT_EQ(fs::file_size(entry.path()), 5000u);
      } else {
        ADD_FAILURE() << "left behind: " << entry.path() << " (" << fs::file_size(entry.path()) << " bytes)";
      }
    }
    fs::remove_all(dir / "disk/extracted");
    fs::remove(dir / "disk/filler");
  }
}

// Sizes are weighed before anything is allocated or read without end; a
// missing folder or a key script that is no file is said so.
TEST_F(ToolFaults, SizesAndLinesAreBoundedBeforeAnythingGrows) {
  {
    std::ofstream endless(dir / "endless.txt");
    endless << std::string(1 << 20, '1');  // one line of a mebibyte, no line feed
  }
  // A 512 MiB file (sparse), far beyond the largest sealed file the game keeps.
  std::ofstream(dir / "huge.zq").close();
  // A game folder with its data set and no save folder: nothing to check.
  fs::create_directories(dir / "nosaves");
  fs::create_symlink(DataSetPath, dir / "nosaves/data.zq");
  ASSERT_EQ(truncate(Expand("DIR/huge.zq").c_str(), 512l << 20), 0);
  struct Case {
    const char* args;
    int status;
    const char* said;
  } cases[] = {
      {"seal read THREE 4294967219", 1, "check failed: size"},
      {"seal write DIR/zero.zq </dev/zero", 1, "payload too large"},
      {"run GAME --keys DIR/endless.txt --frames 5", 2, "line longer than"},
      {"run GAME --keys /dev/zero --frames 5", 2, "not a regular file"},
      {"scores DIR/nonexistent", 1, "no save folder"},
      {"replay-verify DIR/nosaves", 1, "no save folder"},
      {"seal read DIR/huge.zq 536870836", 1, "check failed: size"},
      {"seal read DIR/huge.zq 4294967000", 1, "check failed: size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r = Shell(dir, std::string(QMTOOL_PATH) + " " + Expand(c.args), 20);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(dir / "zero.zq"));
}

// A key script is read line by line as the run goes: a script of a million
// lines (11 MB) runs in a fraction of the memory that holding its lines
// would take, and a bad line at its very end is still refused before the run.
TEST_F(ToolFaults, AKeyScriptIsReadWithBoundedMemory) {
  {
    std::ofstream keys(dir / "long.txt");
    for (int frame = 1; frame <= 1000000; ++frame) keys << frame << (frame % 2 ? " Z\n" : " none\n");
  }
  // About 35 MB of address space is the program's own; the lines held would
  // need some 100 MB more.
  const ToolRun bounded =
      Shell(dir, "sh -c 'ulimit -v 80000; exec " + std::string(QMTOOL_PATH) + " run " + (dir / "game") + " --keys " +
                     (dir / "long.txt") + " --frames 40 --no-draw --trace' </dev/null");
  EXPECT_EQ(bounded.status, 0) << bounded.err;
  EXPECT_NE(bounded.out.find("scene SplashScene"), std::string::npos) << bounded.out;
  {
    std::ofstream keys(dir / "long.txt", std::ios::app);
    keys << "5 Z\n";  // a frame that does not rise
  }
  const ToolRun refused =
      Tool(dir, "run " + (dir / "game") + " --keys " + (dir / "long.txt") + " --frames 40 --no-draw");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "qmtool run: " + (dir / "long.txt") + ":1000001: malformed line (want FRAME KEY... with rising frames)\n");
  EXPECT_EQ(refused.out, "");
}

// QM_WINDOW below 1 (or no number) would make a window too small to show the
// picture: one line says so and the game runs full screen; a scale of 1 or
// more is taken silently.
TEST_F(ToolFaults, AWindowScaleBelowOneIsALineAndTheFullScreen) {
  struct Case {
    const char* value;
    bool said;
  } cases[] = {{"1e-300", true}, {"0.01", true}, {"0.99", true}, {"-2", true},
               {"two", true},    {"1", false},   {"1.5", false}, {"3", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const ToolRun r = Shell(dir, std::string("env QM_WINDOW=") + c.value + " " + QMTOOL_PATH + " run " +
                                     (dir / "game") + " --frames 5 --no-draw </dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.said ? std::string("quillmarsh: QM_WINDOW=") + c.value +
                                  " is not a scale of 1 or more; the game runs full screen\n"
                            : std::string())
        << r.err;
  }
}

// --help or -h, wherever it stands, is a question: the usage on standard
// output, status 0, nothing read, written or waited on, and never a file
// named after it.
TEST_F(ToolFaults, HelpInAnyPositionIsHelp) {
  struct Case {
    const char* args;
    const char* usage;
  } cases[] = {
      {"icon 16 --help", "usage: qmtool icon"},
      {"icon -h 16", "usage: qmtool icon"},
      {"zq pack DIR/tree -h", "usage: qmtool zq"},
      {"zq --help", "usage: qmtool zq"},
      {"seal write --help", "usage: qmtool seal"},
      {"seal read SEALED -h", "usage: qmtool seal"},
      {"scores --help", "usage: qmtool scores"},
      {"scores GAME -h", "usage: qmtool scores"},
      {"check -h", "usage: qmtool check"},
      {"check ARCHIVE --help", "usage: qmtool check"},
      {"replay-verify GAME --help", "usage: qmtool replay-verify"},
      {"run GAME --keys --help", "usage: qmtool run"},
      {"stage-solve STAGE -h", "usage: qmtool stage-solve"},
      {"-h", "usage: qmtool COMMAND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // In the scratch folder, where a file named after the word would land.
    const ToolRun r = Shell(
        dir, "sh -c 'cd " + dir.path() + " && exec " + QMTOOL_PATH + " " + Expand(c.args) + " 2>&1' </dev/null", 10);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "--help")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "-h")));
  }
#ifdef QMSTAGE_PATH
  for (const char* args : {"--help", "STAGE -h", "--mode -h"}) {
    SCOPED_TRACE(args);
    const ToolRun r = Shell(dir, std::string(QMSTAGE_PATH) + " " + Expand(args) + " </dev/null", 10);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage: quillmarsh-stage", 0), 0u) << r.out;
  }
#endif
}

// A second copy of the game on one save folder is refused, whatever its
// environment, while the folder's lock file is held; a checker that only
// reads may still run. A dangling link in place of the table is a damaged
// table, not a missing one: it is neither read as empty nor replaced.
TEST_F(ToolFaults, OneCopyPerSaveFolder) {
  const std::string lockPath = dir / "game/data/sd/lock";
  const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  fs::create_directory(dir / "runtime");
  for (const std::string& env : {std::string(), "env XDG_RUNTIME_DIR=" + (dir / "runtime") + " "}) {
    SCOPED_TRACE(env);
    const ToolRun r = Shell(dir, env + QMTOOL_PATH + " run " + (dir / "game") + " --frames 5 --no-draw");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "quillmarsh: another copy of the game is using data/sd/\n");
  }
  const ToolRun verify = Tool(dir, "replay-verify " + (dir / "game"));
  EXPECT_EQ(verify.status, 0) << verify.err;
  close(fd);
  const ToolRun free = Tool(dir, "run " + (dir / "game") + " --frames 5 --no-draw");
  EXPECT_EQ(free.status, 0) << free.err;
  // A folder or a link under the lock's name can be locked by nobody: the
  // game says so instead of running beside another copy.
  fs::remove(lockPath);
  for (const bool link : {false, true}) {
    if (link)
      fs::create_symlink("sd.zq", lockPath);
    else
      fs::create_directory(lockPath);
    const ToolRun r = Tool(dir, "run " + (dir / "game") + " --frames 5 --no-draw");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "quillmarsh: data/sd/lock is not a file the game can lock; remove it and start again\n");
    fs::remove(lockPath);
  }

  fs::create_symlink("elsewhere.zq", dir / "game/data/sd/sd.zq");
  const ToolRun dangling = Tool(dir, "run " + (dir / "game") + " --frames 5 --no-draw");
  EXPECT_EQ(dangling.status, 1) << dangling.err;
  EXPECT_EQ(dangling.err, "quillmarsh: data/sd/sd.zq: check failed: open\n");
  EXPECT_TRUE(fs::is_symlink(dir / "game/data/sd/sd.zq"));
}

// What interrupted writes left is gone at the next start; what a record
// names (and what is not the game's) stays.
TEST_F(ToolFaults, TheNextStartCleansOrphans) {
  for (const char* name : {"sd.zq.tmp", "r2026_01_01_00_00_05.zq", "r2026_01_01_00_00_05.zq.tmp", "notes.txt"})
    dir.Write(std::string("game/data/sd/") + name, "left");
  const ToolRun r = Tool(dir, "run " + (dir / "game") + " --frames 5 --no-draw");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir / "game/data/sd")) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"lock", "notes.txt"}));
}

}  // namespace
