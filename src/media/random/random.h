// The layer's pseudo-random generator: MT19937 with the 1998 seeding. Stored
// data and recorded play depend on the exact sequence.
#pragma once

#include <cstdint>

// A value from 0 to n inclusive: floor(r * (n + 1) / 2^32) of the next 32-bit output r.
int GetRandom(int n);
// Restarts the sequence from `seed`. 0.
int SeedRandom(uint32_t seed);
// `count` successive values of GetRandom(255) into `out`, under one lock:
// the key streams of sealed files. 0.
int GetRandomBytes(uint8_t* out, uint32_t count);
