#include <gtest/gtest.h>

#include <vector>

#include "media/random/random.h"

namespace media {
uint32_t RandomNext32();
}

namespace {

// Must run before anything seeds the generator (each test runs in a process
// of its own under CTest, and this is the first test of the program).
TEST(Random, UnseededGeneratorStartsAsSeed4357) {
  std::vector<uint32_t> unseeded;
  for (int i = 0; i < 3; ++i) unseeded.push_back(media::RandomNext32());
  SeedRandom(4357);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(media::RandomNext32(), unseeded[i]);
}

// The reference values of the 1998 seeding with seed 4357. The later seeding
// (mt[i] = 1812433253 * ... or 69069 * mt[i-1]) would give 3510405877 first.
TEST(Random, SeedingGivesTheReferenceSequence) {
  SeedRandom(4357);
  EXPECT_EQ(media::RandomNext32(), 2867219139u);
  EXPECT_EQ(media::RandomNext32(), 1585203162u);
  EXPECT_EQ(media::RandomNext32(), 3113124129u);
}

TEST(Random, SameSeedSameSequenceAcrossABlockBoundary) {
  SeedRandom(20261212);
  std::vector<uint32_t> first;
  for (int i = 0; i < 1300; ++i) first.push_back(media::RandomNext32());
  SeedRandom(20261212);
  for (int i = 0; i < 1300; ++i) ASSERT_EQ(media::RandomNext32(), first[i]) << "value " << i;
  // The 625th value comes from a second block, not a repeat of the first.
  EXPECT_NE(first[624], first[0]);
  SeedRandom(20261213);
  EXPECT_NE(media::RandomNext32(), first[0]);
}

TEST(Random, GetRandomScalesTheTopBits) {
  for (int i = 0; i < 100; ++i) EXPECT_EQ(GetRandom(0), 0);
  // GetRandom(255) is the top byte of the next value; GetRandom(999) is
  // floor(r * 1000 / 2^32).
  SeedRandom(4357);
  EXPECT_EQ(GetRandom(255), static_cast<int>(2867219139u >> 24));
  EXPECT_EQ(GetRandom(999), static_cast<int>((1585203162ull * 1000) >> 32));
  for (int i = 0; i < 2000; ++i) {
    int v = GetRandom(639);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 639);
  }
}

// The bulk draw is GetRandom(255) value for value, across block boundaries.
TEST(Random, GetRandomBytesMatchesGetRandom255) {
  for (uint32_t count : {0u, 1u, 64u, 700u, 2000u}) {
    SeedRandom(123456789);
    std::vector<uint8_t> bulk(count + 1);
    GetRandomBytes(bulk.data(), count);
    bulk[count] = static_cast<uint8_t>(GetRandom(255));
    SeedRandom(123456789);
    for (uint32_t i = 0; i <= count; ++i) ASSERT_EQ(bulk[i], GetRandom(255)) << count << " " << i;
  }
}

}  // namespace
