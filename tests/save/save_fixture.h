// Shared by the save tests: a game folder with data/sd/, sealed images taken
// apart by the layout alone, score tables with their replay files, and a
// snapshot of data/sd/ to show what a write changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/media.h"
#include "platform/headless/headless.h"
#include "save/replay.h"
#include "save/save.h"
#include "save/shell_standin.h"
#include "support/test_support.h"

namespace savetest {

using Bytes = std::vector<uint8_t>;

inline uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// XORs bytes 0 to N+71 of a sealed image with the key stream of the seed it
// carries (applying it twice gives back the stored image).
void XorKeyStream(Bytes* image);
// Rebuilds the byte sum of a plain (unscrambled) image.
void FixSum(Bytes* plain);

// A file's name and bytes for every file under data/sd/.
std::map<std::string, Bytes> Snapshot();

struct Row {
  uint32_t score;
  const char* stamp;  // nullptr: an empty slot
  uint32_t events;
};

// The scratch game folder (current directory), a fresh shell stand-in and a
// running headless media layer.
class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes data/sd/sd.zq holding `rows` and, for each filled row, a replay file
  // of that many events; then loads the table.
  void InstallTable(const std::vector<Row>& rows);
  // A whole scored game: begins at `calendarSeconds`, records `events` button
  // changes, scores `score` and ends (the result screen ends after one frame).
  void PlayGame(int64_t calendarSeconds, uint32_t score, uint32_t events);
  std::vector<std::string> TableStamps();
  std::vector<uint32_t> TableScores();

  qmtest::ScratchDir dir{true};
};

}  // namespace savetest
