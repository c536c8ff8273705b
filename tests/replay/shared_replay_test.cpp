// A score table line shared as one file: qmtool replay-export writes it,
// qmtool replay-verify plays it on its own, and whatever was damaged,
// doctored or made with another data set is refused with a line.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/media.h"
#include "save/shared_replay.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The data set the game folder links to; when it does not exist, SetUp skips every
// SharedReplayFile test.
const std::string DataSetPath = std::string(QM_RUN_DIR) + "/data.zq";

// status stays -1 unless filled from the command result; err is read back from the file the shell
// sent standard error to.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// qmtool with `arguments`, started in `folder`.
ToolRun Tool(const qmtest::ScratchDir& dir, const std::string& folder, const std::string& arguments) {
  // Every call uses the same path, so each run overwrites the previous error text.
  const std::string errPath = dir / "stderr.txt";
  // The cd runs first, so relative paths in arguments resolve from folder, and && keeps the tool
  // from starting if the cd fails.
  const qmtest::CommandOutput r =
      qmtest::RunCommand("cd " + folder + " && " + QMTOOL_PATH + " " + arguments + " 2>" + errPath);
  std::ifstream in(errPath);
  std::stringstream err;
  err << in.rdbuf();
  return {r.status, r.out, err.str()};
}

// Writes the vector in binary mode; an empty vector leaves an empty file, which the "empty" case
// relies on.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Each test starts from a freshly played game folder whose first score table line has a score
// above zero.
class SharedReplayFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built";
    // The symlink and the data/sd folder make the scratch folder look like a game folder; the
    // refusal tests later read game/data/sd/sd.zq as a file that is not a replay.
    fs::create_directories(dir / "game/data/sd");
    fs::create_symlink(DataSetPath, dir / "game/data.zq");
    // Two games: Ok tapped through the start and the opening scene, the
    // runner left to itself until it dies, the result confirmed.
    {
      std::ofstream keys(dir / "keys.txt");
      // Z goes down on frames 121, 133, up to 1393 and is released on the following frame, which
      // makes 107 separate taps.
      for (int frame = 121; frame < 1401; frame += 12) keys << frame << " Z\n" << frame + 1 << " none\n";
    }
    // Running 4000 frames leaves room after the last tap at frame 1393 for the run to end; the run
    // must exit with 0.
    const ToolRun played = Tool(dir, dir.path(), "run game --keys keys.txt --frames 4000 --no-draw");
    ASSERT_EQ(played.status, 0) << played.err;
    const ToolRun table = Tool(dir, dir.path(), "scores game");
    std::istringstream first(table.out);
    int rank = 0;
    // Reads the first two fields of the table output as rank and score; if parsing fails, score
    // stays 0 and the assertion below stops the test.
    first >> rank >> score;
    ASSERT_GT(score, 0u) << table.out;
  }
  qmtest::ScratchDir dir;
  unsigned score = 0;
};

TEST_F(SharedReplayFile, AnExportedLineVerifiesOnItsOwnFromAnyFolder) {
  const ToolRun exported = Tool(dir, dir.path(), "replay-export game 1 best.qmreplay");
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "");
  EXPECT_EQ(exported.err, "");
  // A verify line holds the rank, the score the file claims, the score the replay reached and a
  // verdict, so an honest file shows the score twice.
  const std::string line = "1 " + std::to_string(score) + " " + std::to_string(score) + " ok\n";
  // With the data set named, or from inside the game folder.
  for (const auto& [folder, arguments] :
       {std::pair<std::string, std::string>{dir.path(), "replay-verify best.qmreplay --game game"},
        {dir / "game", "replay-verify ../best.qmreplay"},
        {dir / "game", "replay-verify ../best.qmreplay --draw"}}) {
    SCOPED_TRACE(arguments);
    const ToolRun verified = Tool(dir, folder, arguments);
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out, line);
  }
  // The file holds the table's record.
  SharedReplay shared;
  std::string why;
  ASSERT_TRUE(ReadSharedReplay((dir / "best.qmreplay").c_str(), &shared, &why)) << why;
  EXPECT_EQ(shared.record.score, score);
  // The payload is 4 bytes plus 8 for each event the record counts; 100 events, for example, would
  // give 804 bytes.
  EXPECT_EQ(shared.payload.size(), 4 + 8 * shared.record.replayEventCount);
}

TEST_F(SharedReplayFile, ExportWithoutSuchALineOrAPlaceToWriteFailsWithOneLine) {
  struct Case {
    std::string arguments;
    int status;
  } cases[] = {
      {"game 3 out.qmreplay", 1},  // an empty line
      {"game 6 out.qmreplay", 1},  // no such line
      {"game 0 out.qmreplay", 1},
      {"nowhere 1 out.qmreplay", 1},       // no game folder
      {"game 1 missing/out.qmreplay", 1},  // no folder to write in
      {"game 1 game", 1},                  // a folder in the way
      {"game one out.qmreplay", 2},
      {"game 1", 2},
  };
  // Each failure prints one line on standard error and nothing on standard output. Refusals exit
  // with 1; a rank that is not a number or a missing output path exits with 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun r = Tool(dir, dir.path(), "replay-export " + c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Checked after every case, so no case may leave a partial output file behind.
    EXPECT_FALSE(fs::exists(dir / "out.qmreplay"));
  }
  // The "game 1 game" case must not have replaced the game folder.
  EXPECT_TRUE(fs::is_directory(dir / "game"));
}

// Damaged, doctored, foreign: never played wrong, each with its line.
TEST_F(SharedReplayFile, ADamagedDoctoredOrForeignFileIsRefused) {
  ASSERT_EQ(Tool(dir, dir.path(), "replay-export game 1 best.qmreplay").status, 0);
  const std::vector<uint8_t> good = qmtest::ReadFileBytes(dir / "best.qmreplay");
  SharedReplay shared;
  // Unpacking gives fields to alter. PackSharedReplay then seals the altered fields again, so the
  // foreign and doctored files still pass the byte checks and are caught only by the data set
  // identity or by the replay itself.
  ASSERT_EQ(UnpackSharedReplay(good.data(), good.size(), &shared), SharedReplayCheck::Passed);

  SharedReplay foreign = shared;
  foreign.dataSetId ^= 1;
  SharedReplay doctored = shared;
  doctored.record.score += 1;
  std::vector<uint8_t> flipped = good;
  // One bit just past the header changes without resealing, so the sum no longer matches.
  flipped[SharedReplayHeaderSize + 2] ^= 0x10;
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  SharedReplay badMask = shared;
  // Only when the payload holds at least one event (4 + 8 = 12 bytes): bit 0x80 of byte 8, inside
  // the first event, is set, and the file is resealed so that only the event check can refuse it.
  if (badMask.payload.size() >= 12) badMask.payload[8] |= 0x80;

  const std::string s = std::to_string(score);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string out;
    std::string err;  // a part of the line on standard error
  } cases[] = {
      {"foreign", PackSharedReplay(foreign), "1 " + s + " - MISMATCH\n", "made with another data set"},
      {"doctored", PackSharedReplay(doctored), "1 " + std::to_string(score + 1) + " " + s + " MISMATCH\n", ""},
      {"flipped", flipped, "", "check failed: sum"},
      {"truncated", truncated, "", "check failed: size"},
      {"events", PackSharedReplay(badMask), "", "check failed: events"},
      {"table", qmtest::ReadFileBytes(dir / "game/data/sd/sd.zq"), "", "check failed: not a replay file"},
      {"empty", {}, "", "check failed: size"},
  };
  // Every case exits with 1. Files refused before play print nothing on standard output, while the
  // foreign and doctored files still print a MISMATCH line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir / "case.qmreplay", c.bytes);
    const ToolRun r = Tool(dir, dir.path(), "replay-verify case.qmreplay --game game");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    // An empty c.err is found at position 0, so the doctored case accepts any error text.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

#ifdef QM_GAME_PATH
// `quillmarsh --replay FILE` refuses what it must not play with one line,
// before or just after its window opens, and plays nothing.
TEST_F(SharedReplayFile, TheGameRefusesAFileItMustNotPlay) {
  ASSERT_EQ(Tool(dir, dir.path(), "replay-export game 1 best.qmreplay").status, 0);
  const std::vector<uint8_t> good = qmtest::ReadFileBytes(dir / "best.qmreplay");
  SharedReplay shared;
  ASSERT_EQ(UnpackSharedReplay(good.data(), good.size(), &shared), SharedReplayCheck::Passed);
  // Flipping the lowest bit of the identity makes the file foreign while its sum, resealed by
  // PackSharedReplay, still holds.
  shared.dataSetId ^= 1;
  WriteBytes(dir / "foreign.qmreplay", PackSharedReplay(shared));
  struct Case {
    std::string file, line;
  } cases[] = {
      {"../foreign.qmreplay",
       "quillmarsh: ../foreign.qmreplay: made with another version of the data set: not played\n"},
      {"data/sd/sd.zq", "quillmarsh: data/sd/sd.zq: check failed: not a replay file\n"},
      {"../missing.qmreplay", "quillmarsh: ../missing.qmreplay: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string errPath = dir / "game-stderr.txt";
    // The dummy SDL video and audio drivers let the game start without a display or an audio
    // device.
    const qmtest::CommandOutput r =
        qmtest::RunCommand("cd " + (dir / "game") + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + QM_GAME_PATH +
                           " --replay " + c.file + " 2>" + errPath);
    EXPECT_EQ(r.status, 1);
    std::ifstream in(errPath);
    std::stringstream err;
    err << in.rdbuf();
    // The whole standard error must be exactly that one line, naming the file as it was given.
    EXPECT_EQ(err.str(), c.line);
  }
}
#endif

// The identity follows what decides play, wherever the data set is read from.
class DataSetIdentityTest : public qmtest::MediaTest {
 protected:
  qmtest::ScratchDir dir{true};
};

TEST_F(DataSetIdentityTest, ChangesWithAnyFileThatDecidesPlayAndNothingElse) {
  dir.Write("data/res/game/ss.txt", "start");
  dir.Write("data/res/game/sxnum.txt", "1");
  dir.Write("data/res/game/sx0.txt", "pattern");
  dir.Write("data/res/game/nv0.txt", "scene");
  const uint64_t first = DataSetIdentity();
  // Two calls with nothing changed give the same value.
  EXPECT_EQ(DataSetIdentity(), first);
  dir.Write("data/res/game/back.png", "a picture decides nothing");
  // Adding a picture leaves the identity as it was.
  EXPECT_EQ(DataSetIdentity(), first);
  // Each write must change the identity from the value before it, whether it edits a file, adds a
  // new one, or writes outside res/game.
  uint64_t last = first;
  for (const auto& [file, text] : {std::pair<const char*, const char*>{"data/res/game/ss.txt", "start!"},
                                   {"data/res/game/sx1.txt", "another pattern"},
                                   {"data/res/game/sb.txt", "a route"},
                                   {"data/res/game/tblpanel.txt", "1 2"},
                                   {"data/res/roll/roll.txt", "names"}}) {
    SCOPED_TRACE(file);
    dir.Write(file, text);
    const uint64_t now = DataSetIdentity();
    EXPECT_NE(now, last);
    last = now;
  }
}

}  // namespace
