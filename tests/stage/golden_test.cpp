// A golden picture: frame 150 of the first stage (data/res/game/ss.txt of the
// built data set, played alone from its first frame by `qmtool run --stage`,
// no keys) against the picture kept in tests/golden/, pixel for pixel.
// The kept PNG is 110 KB, so the test compares a hash of its pixels, kept in
// tests/golden/stage_frame150.hash; the PNG is there for humans (and is checked
// against the hash too).
//
// Re-bless (after a deliberate change to what a stage frame looks like):
//   mkdir -p /tmp/bless/data/sd && cp build/run/data.zq /tmp/bless/
//   build/release/tools/qmtool/qmtool run /tmp/bless --stage build/run/data/res/game/ss.txt --frames 151 --shot
//   150:$PWD/tests/golden/stage_frame150.png QM_BLESS=1 build/release/tests/test_stage --gtest_filter=Golden.*
// (QM_BLESS=1 rewrites the hash file from the kept PNG.)
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string GoldenPicture = std::string(QM_SOURCE_DIR) + "/tests/golden/stage_frame150.png";
const std::string GoldenHashFile = std::string(QM_SOURCE_DIR) + "/tests/golden/stage_frame150.hash";

// The RGB pixels of a PNG, or empty.
std::vector<uint8_t> Pixels(const std::string& path, int* w, int* h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  return out;
}

std::string Hash(const std::vector<uint8_t>& pixels) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : pixels) {
    h ^= b;
    h *= 1099511628211ull;
  }
  char text[17];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

TEST(Golden, StageFrameMatchesTheKeptPicture) {
  const std::string zq = std::string(QM_RUN_DIR) + "/data.zq";
  if (access(zq.c_str(), R_OK) != 0) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)";
  int gw = 0, gh = 0;
  const std::vector<uint8_t> golden = Pixels(GoldenPicture, &gw, &gh);
  ASSERT_FALSE(golden.empty()) << GoldenPicture;
  ASSERT_EQ(gw, 640);
  ASSERT_EQ(gh, 480);
  if (getenv("QM_BLESS")) std::ofstream(GoldenHashFile) << Hash(golden) << "\n";
  std::string kept;
  std::ifstream(GoldenHashFile) >> kept;
  ASSERT_EQ(Hash(golden), kept) << "the kept PNG and its hash disagree";

  qmtest::ScratchDir dir;
  ASSERT_EQ(symlink(zq.c_str(), (dir / "data.zq").c_str()), 0);
  // A private runtime folder: another headless run on the machine holds the
  // one-instance lock of the shared one.
  const std::string env = "XDG_RUNTIME_DIR=" + dir.path() + " ";
  // The first stage from its first frame, whatever the program shows before it.
  const std::string stage = std::string(QM_RUN_DIR) + "/data/res/game/ss.txt";
  ASSERT_EQ(access(stage.c_str(), R_OK), 0) << stage;
  for (const char* shot : {"a.png", "b.png"}) {
    const std::string args = dir.path() + " --stage " + stage + " --frames 151 --shot 150:" + (dir / shot);
    ASSERT_EQ(system((env + std::string(QMTOOL_PATH) + " run " + args + " >/dev/null 2>&1").c_str()), 0) << args;
  }
  int w = 0, h = 0;
  const std::vector<uint8_t> a = Pixels(dir / "a.png", &w, &h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  EXPECT_EQ(Hash(a), kept);
  if (a != golden) {
    size_t first = 0;
    while (first < a.size() && first < golden.size() && a[first] == golden[first]) ++first;
    ADD_FAILURE() << "first differing pixel at x " << first / 3 % 640 << " y " << first / 3 / 640;
  }
  // Two runs with the same arguments write the same picture byte for byte.
  EXPECT_EQ(qmtest::ReadFileBytes(dir / "a.png"), qmtest::ReadFileBytes(dir / "b.png"));
}

// The gunner's shot kills anywhere in the column below it, and is drawn
// there: on the lowest row, four rows under the gunner, the column shows the
// beam's red while it fires, and no red before it has fired.
TEST(Golden, GunnerShotIsDrawnDownItsColumnToTheFootOfTheBoard) {
  const std::string zq = std::string(QM_RUN_DIR) + "/data.zq";
  if (access(zq.c_str(), R_OK) != 0) GTEST_SKIP() << "the data set was not built (QM_BUILD_DATA is OFF)";
  qmtest::ScratchDir dir;
  ASSERT_EQ(symlink(zq.c_str(), (dir / "data.zq").c_str()), 0);
  // A hub whose red route was run: the 'B' at (7, 2) is a gunner. The runner
  // starts at (1, 3) and runs right, under the gunner at its sixth step.
  dir.Write("t.txt",
            "0 14 7\noooooooooooooo\noooooooooooooo\noooooooBoooooo\nosoooooooooooo\n"
            "oooooooooooooo\noooooooooooooo\noooooooooooooo\n");
  const std::string env = "XDG_RUNTIME_DIR=" + dir.path() + " ";
  const std::string args = dir.path() + " --stage " + (dir / "t.txt") +
                           " --visited r --frames 135 --shot 100:" + (dir / "before.png") +
                           " --shot 134:" + (dir / "shot.png");
  ASSERT_EQ(system((env + std::string(QMTOOL_PATH) + " run " + args + " >/dev/null 2>&1").c_str()), 0) << args;
  // Red pixels on the lowest row's face (screen y 360) within the camera's
  // reach of column 7 (screen x 150 to 320 at these frames).
  auto redOnLowestRow = [&](const std::string& shot) {
    int w = 0, h = 0;
    const std::vector<uint8_t> px = Pixels(dir / shot, &w, &h);
    EXPECT_EQ(w, 640);
    int red = 0;
    for (int x = 150; x < 320 && w == 640 && h == 480; ++x) {
      const uint8_t* p = &px[(360 * 640 + x) * 3];
      if (p[0] > 180 && p[1] < 110 && p[2] < 120) ++red;
    }
    return red;
  };
  EXPECT_EQ(redOnLowestRow("before.png"), 0) << "red on the lowest row before any shot";
  EXPECT_GE(redOnLowestRow("shot.png"), 6) << "the shot does not reach the lowest row";
}

}  // namespace
