// MT19937 with the 1998 seeding (the state filled by a linear congruential
// generator), generated a whole block of 624 tempered values at a time.
#include "media/random/random.h"

#include "media/layer.h"

namespace media {
namespace {

constexpr int N = 624;
constexpr int M = 397;

struct RandomState {
  uint32_t word[N];
  uint32_t output[N];
  int index = N;  // N = the output buffer is used up
  bool seeded = false;
};
RandomState rng;

void Seed(uint32_t s) {
  for (int i = 0; i < N; ++i) {
    rng.word[i] = s & 0xFFFF0000u;
    s = s * 69069u + 1u;
    rng.word[i] |= s >> 16;
    s = s * 69069u + 1u;
  }
  rng.seeded = true;
}

void GenerateBlock() {
  static const uint32_t mag01[2] = {0u, 0x9908B0DFu};
  uint32_t* mt = rng.word;
  int k = 0;
  for (; k < N - M; ++k) {
    uint32_t y = (mt[k] & 0x80000000u) | (mt[k + 1] & 0x7FFFFFFFu);
    mt[k] = mt[k + M] ^ (y >> 1) ^ mag01[y & 1u];
  }
  for (; k < N - 1; ++k) {
    uint32_t y = (mt[k] & 0x80000000u) | (mt[k + 1] & 0x7FFFFFFFu);
    mt[k] = mt[k + (M - N)] ^ (y >> 1) ^ mag01[y & 1u];
  }
  uint32_t y = (mt[N - 1] & 0x80000000u) | (mt[0] & 0x7FFFFFFFu);
  mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 1u];
  for (int i = 0; i < N; ++i) {
    y = mt[i];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    rng.output[i] = y;
  }
  rng.index = 0;
}

uint32_t Next() {
  if (rng.index >= N) {
    if (!rng.seeded) Seed(4357u);
    GenerateBlock();
  }
  return rng.output[rng.index++];
}

}  // namespace

void RandomSeedFromClock(uint32_t ms) {
  Seed(ms);
  GenerateBlock();
}

uint32_t RandomNext32() { return Next(); }

}  // namespace media

using namespace media;

int GetRandom(int n) {
  FacadeGuard guard;
  uint64_t r = Next();
  int64_t range = static_cast<int64_t>(n) + 1;
  return static_cast<int>(static_cast<int64_t>((static_cast<uint64_t>(range) * r) >> 32));
}

int SeedRandom(uint32_t seed) {
  FacadeGuard guard;
  Seed(seed);
  GenerateBlock();
  return 0;
}

int GetRandomBytes(uint8_t* out, uint32_t count) {
  FacadeGuard guard;
  // GetRandom(255) is floor(r * 256 / 2^32): the top byte of r.
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(Next() >> 24);
  return 0;
}
