// The process-wide pseudo-random generator of the runtime: a 32-bit linear congruential
// sequence whose seed can be read, set and restored, so a fixed seed repeats the sequence.
#pragma once

#include <cstdint>

namespace platform {

uint32_t RandSeed();
void SetRandSeed(uint32_t Seed);
// Seeds the generator from the clock.
void Randomize();
// Steps the seed, then returns an integer in 0..Range-1 (0 when Range <= 0).
int32_t Random(int32_t Range);
// Steps the seed, then returns a double in [0, 1).
double Random();

}  // namespace platform
