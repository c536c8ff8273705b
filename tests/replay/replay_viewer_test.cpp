// The score browser's replay viewer: whatever the viewer does (pause, step,
// change the speed, jump back to a stage and play it again), the run it shows
// is the recorded one, and every picture after a seek is the one the
// straight playback draws on that frame.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string DataSetPath = std::string(QM_RUN_DIR) + "/data.zq";

qmtest::CommandOutput Tool(const std::string& arguments) {
  return qmtest::RunCommand(std::string(QMTOOL_PATH) + " " + arguments + " 2>/dev/null");
}

// The counter of the last `kind` line of a trace ("FRAME KIND ..."), or -1.
long LastEvent(const std::string& trace, const std::string& kind) {
  long found = -1;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    long frame = 0;
    std::string k;
    if (words >> frame >> k && k == kind) found = frame;
  }
  return found;
}

class ReplayViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(DataSetPath)) GTEST_SKIP() << "the data set was not built";
    fs::create_directories(dir / "game/data/sd");
    fs::create_symlink(DataSetPath, dir / "game/data.zq");
    // One game: Ok tapped through the start and the opening scene, the
    // runner left to itself until it dies.
    {
      std::ofstream keys(dir / "keys.txt");
      for (int frame = 121; frame < 1401; frame += 12) keys << frame << " Z\n" << frame + 1 << " none\n";
    }
    ASSERT_EQ(Tool("run " + Game() + " --keys " + (dir / "keys.txt") + " --frames 1500 --no-draw").status, 0);
  }
  std::string Game() const { return dir / "game"; }

  // Language, title, the score browser, Ok on line 1; then `viewer` (lines
  // "OFFSET KEY", OFFSET counted from the stage's start in the first watched
  // pass) and shots 25 and 90 frames before the runner's death in the pass
  // watched last (the bar has gone by then, the runner still runs): their
  // bytes.
  std::vector<std::vector<uint8_t>> Watch(const std::string& name,
                                          const std::vector<std::pair<long, std::string>>& viewer) {
    const std::string keys = dir / (name + ".txt");
    const std::string start =
        "120 Z\n121 none\n150 Z\n151 none\n180 Down\n181 none\n190 Z\n191 none\n230 Z\n231 none\n";
    if (stage < 0) {
      // Where the watched pass's stage begins (after the first, undrawn pass).
      std::ofstream(keys) << start;
      const qmtest::CommandOutput probe =
          Tool("run " + Game() + " --keys " + keys + " --frames 1400 --no-draw --trace");
      stage = LastEvent(probe.out, "stage");
      EXPECT_GT(stage, 0) << probe.out;
    }
    {
      std::ofstream out(keys);
      out << start;
      for (const auto& [offset, key] : viewer)
        out << stage + offset << " " << key << "\n" << stage + offset + 1 << " none\n";
    }
    const qmtest::CommandOutput traced = Tool("run " + Game() + " --keys " + keys + " --frames 5000 --no-draw --trace");
    const long death = LastEvent(traced.out, "death");
    EXPECT_GT(death, stage) << traced.out;
    std::vector<std::vector<uint8_t>> shots;
    std::string arguments;
    for (long before : {25, 90})
      arguments += " --shot " + std::to_string(death - before) + ":" + (dir / (name + std::to_string(before) + ".png"));
    const qmtest::CommandOutput shown =
        Tool("run " + Game() + " --keys " + keys + " --frames " + std::to_string(death) + arguments);
    EXPECT_EQ(shown.status, 0);
    for (long before : {25, 90}) {
      const std::string shot = dir / (name + std::to_string(before) + ".png");
      shots.push_back(fs::exists(shot) ? qmtest::ReadFileBytes(shot) : std::vector<uint8_t>());
      fs::remove(shot);
    }
    return shots;
  }
  long stage = -1;
  qmtest::ScratchDir dir;
};

TEST_F(ReplayViewer, EveryWayOfWatchingShowsTheStraightPlaybacksPictures) {
  // A step or a resume may move the frame counter on by up to 240 frames
  // (the animations' phase): the keys after one wait that long.
  struct Case {
    const char* name;
    std::vector<std::pair<long, std::string>> viewer;
  } cases[] = {
      {"back to the stage's start", {{100, "Left"}}},
      {"back twice: to the run's start", {{100, "Left"}, {104, "Left"}}},
      {"paused, stepped, resumed", {{100, "X"}, {110, "Right"}, {360, "Right"}, {610, "X"}}},
      {"paused across a seek", {{60, "X"}, {70, "Left"}}},
      {"fast, then normal", {{40, "Up"}, {44, "Up"}, {48, "Up"}, {100, "Down"}, {104, "Down"}, {108, "Down"}}},
      {"slow, then normal", {{40, "Down"}, {44, "Down"}, {100, "Up"}, {104, "Up"}}},
  };
  const std::vector<std::vector<uint8_t>> straight = Watch("straight", {});
  ASSERT_EQ(straight.size(), 2u);
  ASSERT_FALSE(straight[0].empty());
  ASSERT_FALSE(straight[1].empty());
  EXPECT_FALSE(straight[0] == straight[1]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::vector<uint8_t>> watched = Watch("watched", c.viewer);
    ASSERT_EQ(watched.size(), 2u);
    EXPECT_TRUE(watched[0] == straight[0]);
    EXPECT_TRUE(watched[1] == straight[1]);
  }
}

}  // namespace
