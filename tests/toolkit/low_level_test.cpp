// Fixed point, range folding, word runs.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/fixed_point.h"
#include "toolkit/low_level.h"

namespace {

using namespace toolkit;

TEST(FixedPoint, ConversionsAndArithmetic) {
  EXPECT_EQ(FixedToIntRound(0x18000), 1);  // halves round down
  // -1.5 goes to -2, so a half moves toward minus infinity, not toward zero.
  EXPECT_EQ(FixedToIntRound(-0x18000), -2);
  EXPECT_EQ(FixedToIntCeil(0x10001), 2);
  EXPECT_EQ(FixedToIntFloor(-1), -1);
  EXPECT_EQ(FixedMultiply(0x18000, 0x20000), 0x30000);
  EXPECT_EQ(FixedMultiply(-0x18000, 0x20000), -0x30000);
  // One third is 65536 / 3 = 21845.33, and dropping the fraction leaves 0x5555 (21845).
  EXPECT_EQ(FixedDivide(0x10000, 0x30000), 0x5555);
  EXPECT_EQ(FixedDivide(-0x10000, 0x30000), -0x5555);  // truncated toward zero
  EXPECT_EQ(IntToFixedValue(-3), -0x30000);
}

TEST(EdgeProcs, Examples) {
  EXPECT_EQ(WrapRange(-1, 0, 9), 9);
  EXPECT_EQ(WrapRange(-10, 0, 9), 0);
  EXPECT_EQ(WrapRange(23, 0, 9), 3);
  // The reflection repeats the edge value: 10, 11 and 12 give 9, 8 and 7.
  EXPECT_EQ(MirrorRange(12, 0, 9), 7);
  EXPECT_EQ(MirrorRangePow2(9, 0, 7), 6);
  // An empty range (an empty clip rectangle's) gives its upper bound instead of dividing by
  // zero; callers do not read there.
  EXPECT_EQ(WrapRange(5, 0, -1), -1);
  EXPECT_EQ(MirrorRange(-7, 3, 1), 1);
  EXPECT_EQ(ClampRange(5, 10, 3), 3);
  EXPECT_EQ(ClampToMax(-4, 10), 0);
  EXPECT_EQ(ClampToMax(12, 10), 10);
  const int32_t mirrored[][2] = {{9, 9}, {10, 9}, {11, 8}, {12, 7}, {19, 0}, {20, 0}, {-1, 0}, {-2, 1}, {-11, 9}};
  for (auto& m : mirrored) EXPECT_EQ(MirrorRange(m[0], 0, 9), m[1]) << m[0];
}

// Independent models: the periodic and the reflected folding written as positions
// within a period.
int32_t WrapModel(int32_t v, int32_t lo, int32_t hi) {
  const int32_t n = hi - lo + 1;
  // In C++ % keeps the dividend's sign, so n is added before the second %: for -1 in 0..9, -1 + 10
  // = 9.
  return lo + (((v - lo) % n) + n) % n;
}
int32_t MirrorModel(int32_t v, int32_t lo, int32_t hi) {
  const int32_t n = hi - lo + 1;
  // A period is a rising and a falling run of n values each. For 12 in 0..9, p is 12, which lies
  // in the falling run and gives 9 - (12 - 10) = 7.
  const int32_t p = (((v - lo) % (2 * n)) + 2 * n) % (2 * n);
  return p < n ? lo + p : hi - (p - n);
}

TEST(EdgeProcs, FoldersAgreeWithTheirModelsAndMaskedForms) {
  for (int32_t lo = -5; lo <= 5; ++lo)
    for (int32_t hi = lo; hi <= lo + 17; ++hi)
      for (int32_t v = -70; v <= 70; ++v) {
        ASSERT_EQ(WrapRange(v, lo, hi), WrapModel(v, lo, hi)) << v << " " << lo << ".." << hi;
        ASSERT_EQ(MirrorRange(v, lo, hi), MirrorModel(v, lo, hi)) << v << " " << lo << ".." << hi;
        ASSERT_EQ(ClampRange(v, lo, hi), std::min(std::max(v, lo), hi));
        const int32_t n = hi - lo + 1;
        // True for powers of two, here widths 1, 2, 4, 8 and 16. The masked forms must then agree
        // for negative lower bounds as well.
        if ((n & (n - 1)) == 0) {
          ASSERT_EQ(WrapRangePow2(v, lo, hi), WrapModel(v, lo, hi));
          ASSERT_EQ(MirrorRangePow2(v, lo, hi), MirrorModel(v, lo, hi));
        }
      }
}

TEST(EdgeProcs, SelectEdgeProc) {
  EXPECT_EQ(SelectEdgeProc(TEdgeMode::emRepeat, 0, 255), &WrapRangePow2);
  EXPECT_EQ(SelectEdgeProc(TEdgeMode::emRepeat, 0, 99), &WrapRange);
  EXPECT_EQ(SelectEdgeProc(TEdgeMode::emRepeat, -1, 6), &WrapRange);  // 8 values, but Min < 0
  // A lower bound above 0 still allows the masked form: 4..7 holds 4 values.
  EXPECT_EQ(SelectEdgeProc(TEdgeMode::emMirror, 4, 7), &MirrorRangePow2);
  EXPECT_EQ(SelectEdgeProc(TEdgeMode::emMirror, 0, 2), &MirrorRange);
  EXPECT_EQ(SelectEdgeProc(TEdgeMode::emClamp, 0, 255), &ClampRange);
  // A value outside the enum falls back to clamping.
  EXPECT_EQ(SelectEdgeProc(static_cast<TEdgeMode>(7), 0, 255), &ClampRange);
}

TEST(SmallRoutines, SwapOrderDivide) {
  int32_t a = 3, b = 3;
  OrderInts(a, b);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 3);
  a = 5, b = -2;
  OrderInts(a, b);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 5);
  SwapInts(a, b);
  EXPECT_EQ(a, 5);
  int32_t r = 0;
  // The quotient truncates toward zero and the remainder takes the dividend's sign: -7 = -3 * 2 -
  // 1.
  EXPECT_EQ(DivideWithRemainder(-7, 2, r), -3);
  EXPECT_EQ(r, -1);
}

TEST(WordRuns, FillVariantsAgreeAndStayInTheirRun) {
  for (auto fill : {FillWords32Loop, FillWords32Rep, FillWords32MMX, FillWords32})
    for (int32_t n : {-3, 0, 1, 2, 3, 16, 17, 1001}) {
      // The run starts at index 1, so index 0 guards its front, and even the longest run, 1 to
      // 1001, leaves indexes 1002 to 1004 to catch writes past its end. Counts of 0 and below must
      // write nothing.
      std::vector<uint32_t> buf(1005, 0xAAAAAAAA);
      fill(buf.data() + 1, n, 0x12345678);
      for (int32_t i = 0; i < 1005; ++i)
        ASSERT_EQ(buf[i], (i >= 1 && i <= n) ? 0x12345678u : 0xAAAAAAAAu) << "count " << n << " index " << i;
    }
}

TEST(WordRuns, MoveCopiesForwardAndOverlapsDownwards) {
  std::vector<uint32_t> v = {1, 2, 3, 4, 5, 6};
  // The source comes first. The destination lies two words below it, so a forward copy reads each
  // source word before overwriting it.
  MoveWords32(v.data() + 2, v.data(), 4);
  EXPECT_EQ(v, (std::vector<uint32_t>{3, 4, 5, 6, 5, 6}));
  MoveWords32(v.data(), v.data(), 6);
  MoveWords32(v.data() + 1, v.data(), 0);
  EXPECT_EQ(v, (std::vector<uint32_t>{3, 4, 5, 6, 5, 6}));
}

}  // namespace
