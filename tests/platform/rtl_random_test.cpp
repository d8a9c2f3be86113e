/*
 * Pins down a random generator whose single 32-bit seed is shared between threads and advances one
 * step per draw. Setting the seed fixes the draws that follow, and reading it back shows where the
 * sequence stands.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/rtl/random.h"

using namespace platform;

// Values of the sequence RandSeed := RandSeed * 0x08088405 + 1 (mod 2^32), worked out
// by hand from its definition.
TEST(Random, FixedSeedGivesTheClassicSequence) {
  SetRandSeed(0);
  std::vector<int32_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(Random(100));
  // Each number is seed * range / 2^32, rounded down: the second seed, 134775814, times 100 gives
  // 3.13, so 3.
  EXPECT_EQ(got, (std::vector<int32_t>{0, 3, 86, 20, 27, 67}));

  SetRandSeed(12345);
  EXPECT_DOUBLE_EQ(Random(), 1655067934.0 / 4294967296.0);
  EXPECT_EQ(RandSeed(), 1655067934u);
  EXPECT_DOUBLE_EQ(Random(), 1242767767.0 / 4294967296.0);

  // The next seed has its top bit set, so scaling it as a signed number would give a negative
  // result.
  SetRandSeed(0xFFFFFFFFu);
  EXPECT_EQ(Random(2147483647), 2080095741);
  EXPECT_EQ(RandSeed(), 0xF7F77BFCu);
}

TEST(Random, SaveAndRestoreRepeatsTheSequence) {
  Randomize();
  const uint32_t saved = RandSeed();
  std::vector<int32_t> a, b;
  for (int i = 0; i < 50; ++i) a.push_back(Random(1000));
  SetRandSeed(saved);
  for (int i = 0; i < 50; ++i) b.push_back(Random(1000));
  EXPECT_EQ(a, b);
  for (int32_t v : a) {
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 1000);
  }
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
  const double d = Random();
  EXPECT_GE(d, 0.0);
  EXPECT_LT(d, 1.0);
}

TEST(Random, ConcurrentCallersEachTakeAStep) {
  SetRandSeed(7);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 10000; ++i) Random(10);
    });
  for (auto& th : threads) th.join();
  // 40000 steps, none lost: the same seed as one thread stepping 40000 times.
  const uint32_t concurrent = RandSeed();
  SetRandSeed(7);
  for (int i = 0; i < 40000; ++i) Random(10);
  // Only the number of steps matters, not which thread took them.
  EXPECT_EQ(RandSeed(), concurrent);
}
