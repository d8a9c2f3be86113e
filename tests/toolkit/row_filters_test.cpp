// Bit-mask row filters: every variant against the plain one over counts around the
// 16-word blocks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "toolkit/row_filters.h"

namespace {

using namespace toolkit;

// Each variant is checked against a one-word lambda model rather than against another variant, so
// a mistake shared by all variants of an operation still shows.
TEST(RowFilters, CopyingVariantsAgreeAndWriteExactlyCount) {
  struct Family {
    const char* Name;
    uint32_t (*Model)(uint32_t, uint32_t);
    std::vector<TLogicalOpTo> Variants;
  };
  const Family families[] = {
      {"And", [](uint32_t a, uint32_t m) { return a & m; },
       {AndRowToPlain, AndRowToInt, AndRowToMMX, AndRowToExtMMX, AndRowTo}},
      {"Or", [](uint32_t a, uint32_t m) { return a | m; },
       {OrRowToPlain, OrRowToInt, OrRowToMMX, OrRowToExtMMX, OrRowTo}},
      {"Xor", [](uint32_t a, uint32_t m) { return a ^ m; },
       {XorRowToPlain, XorRowToInt, XorRowToMMX, XorRowToExtMMX, XorRowTo}},
  };
  std::mt19937 rng(1);
  std::vector<uint32_t> src(300);
  for (auto& w : src) w = rng();
  for (const Family& f : families)
    for (TLogicalOpTo v : f.Variants)
      for (int32_t n : {-1, 0, 1, 15, 16, 17, 31, 32, 33, 257}) {
        // Refilled for every call, so words left by an earlier variant or count can't pass as this
        // one's output.
        std::vector<uint32_t> dst(300, 0x5EED5EED);
        // Starting at word 1 keeps index 0 as a guard; the largest count, 257, ends at index 257
        // and leaves 258 to 299 as the tail guard. Counts -1 and 0 must write nothing.
        v(src.data() + 1, dst.data() + 1, n, 0x00FF0F0F);
        for (int32_t i = 0; i < 300; ++i)
          ASSERT_EQ(dst[i], (i >= 1 && i <= n) ? f.Model(src[i], 0x00FF0F0F) : 0x5EED5EEDu)
              << f.Name << " count " << n << " index " << i;
      }
}

TEST(RowFilters, InPlaceVariantsAgree) {
  struct Family {
    const char* Name;
    uint32_t (*Model)(uint32_t, uint32_t);
    std::vector<TLogicalOp> Variants;
  };
  const Family families[] = {
      {"And", [](uint32_t a, uint32_t m) { return a & m; }, {AndRowPlain, AndRowInt, AndRow}},
      {"Or", [](uint32_t a, uint32_t m) { return a | m; }, {OrRowPlain, OrRowInt, OrRow}},
      {"Xor", [](uint32_t a, uint32_t m) { return a ^ m; }, {XorRowPlain, XorRowInt, XorRow}},
  };
  std::mt19937 rng(2);
  std::vector<uint32_t> orig(100);
  for (auto& w : orig) w = rng();
  for (const Family& f : families)
    for (TLogicalOp v : f.Variants)
      for (int32_t n : {-5, 0, 1, 16, 17, 33, 98}) {
        // A fresh copy is needed because the call overwrites its own input.
        std::vector<uint32_t> d = orig;
        // Here the mask comes before the count, the reverse of the copying signature. Count 98
        // ends at index 98, so index 99 still catches an overrun.
        v(d.data() + 1, 0xF0F000FF, n);
        for (int32_t i = 0; i < 100; ++i)
          ASSERT_EQ(d[i], (i >= 1 && i <= n) ? f.Model(orig[i], 0xF0F000FF) : orig[i]) << f.Name << " " << n;
      }
}

TEST(RowFilters, PixelExamples) {
  std::vector<uint32_t> row = {0x00123456, 0x7F000000, 0xFFFFFFFF};
  const std::vector<uint32_t> orig = row;
  XorRow(row.data(), 0xDEADBEEF, 3);
  // Applying the same XOR mask twice cancels out, restoring the row for the OR step.
  XorRow(row.data(), 0xDEADBEEF, 3);
  EXPECT_EQ(row, orig);
  // Only the top byte is forced on: 0x00123456 becomes 0xFF123456.
  OrRow(row.data(), 0xFF000000, 3);
  for (uint32_t c : row) EXPECT_EQ(c >> 24, 0xFFu);
}

}  // namespace
