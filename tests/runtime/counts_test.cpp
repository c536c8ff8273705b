// GetMediaCounts follows every kind of handle and block as it is taken and
// given back, and leaves nothing counted after MediaEnd.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/counts.h"
#include "media/media.h"
#include "media/sound/sound_internal.h"
#include "support/test_support.h"

namespace {

// A short 16-bit mono PCM WAVE file in memory (silence).
std::vector<uint8_t> TinyWave() {
  // 441 samples at 44100 Hz is 10 ms of sound; at two bytes a sample that makes 882 data bytes
  // after the 44-byte header.
  const uint32_t samples = 441, rate = 44100, dataBytes = samples * 2;
  std::vector<uint8_t> w(44 + dataBytes, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) w[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  memcpy(&w[0], "RIFF", 4);
  // The RIFF size counts everything after its first 8 bytes: the 36 remaining header bytes plus
  // the data.
  put32(4, 36 + dataBytes);
  memcpy(&w[8], "WAVEfmt ", 8);
  put32(16, 16);
  put32(20, 1 | 1 << 16);  // PCM, one channel
  put32(24, rate);
  // Byte rate is the sample rate times the block align of 2, here 88200.
  put32(28, rate * 2);
  put32(32, 2 | 16 << 16);  // block align 2, 16 bits
  memcpy(&w[36], "data", 4);
  put32(40, dataBytes);
  return w;
}

class MediaCountsTest : public qmtest::MediaTest {};

TEST_F(MediaCountsTest, EachKindIsCountedWhileHeldAndNotAfterwards) {
  qmtest::ScratchDir dir;
  dir.Write("plain.txt", std::string("some bytes"));
  // Counts are compared against this baseline, so anything the fixture already holds does not
  // affect the result.
  const MediaCounts before = GetMediaCounts();

  void* block = TrackedAlloc(100, nullptr, -1);
  const int surface = CreateDrawSurface(16, 16);
  const int sub = CreateSubImage(0, 0, 8, 8, surface);
  const std::vector<uint8_t> wave = TinyWave();
  const int sound = media::LoadSoundFromMemory(wave.data(), wave.size(), 1);
  const DataFileHandle file = DataFileOpen((dir / "plain.txt").c_str(), 0);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(surface, -1);
  ASSERT_NE(sub, -1);
  ASSERT_NE(sound, -1);
  ASSERT_NE(file, 0u);

  const MediaCounts held = GetMediaCounts();
  EXPECT_EQ(held.trackedBlocks, before.trackedBlocks + 1);
  // The sub-image counts as an image of its own, so the count goes up by two.
  EXPECT_EQ(held.images, before.images + 2);
  EXPECT_EQ(held.sounds, before.sounds + 1);
  EXPECT_EQ(held.dataFiles, before.dataFiles + 1);

  TrackedFree(block);
  // The sub-image is freed before the surface it was cut from.
  FreeImage(sub, ImageFreeQuiet);
  FreeImage(surface, ImageFreeQuiet);
  FreeSound(sound, SoundFreeQuiet);
  DataFileClose(file);
  const MediaCounts after = GetMediaCounts();
  EXPECT_EQ(after.trackedBlocks, before.trackedBlocks);
  EXPECT_EQ(after.images, before.images);
  EXPECT_EQ(after.sounds, before.sounds);
  EXPECT_EQ(after.dataFiles, before.dataFiles);
  // Archives are never taken here, but they must still be back at the baseline.
  EXPECT_EQ(after.archives, before.archives);
}

TEST_F(MediaCountsTest, MediaEndLeavesNoHandlesCounted) {
  qmtest::ScratchDir dir;
  dir.Write("plain.txt", std::string("x"));
  // The handles are left unreleased on purpose; MediaEnd alone has to bring every count to zero.
  CreateDrawSurface(4, 4);
  const std::vector<uint8_t> wave = TinyWave();
  media::LoadSoundFromMemory(wave.data(), wave.size(), 1);
  DataFileOpen((dir / "plain.txt").c_str(), 0);
  MediaEnd();
  const MediaCounts after = GetMediaCounts();
  EXPECT_EQ(after.images, 0);
  EXPECT_EQ(after.sounds, 0);
  EXPECT_EQ(after.dataFiles, 0);
  EXPECT_EQ(after.archives, 0);
  // The fixture's own MediaEnd finds the layer down already.
}

}  // namespace
