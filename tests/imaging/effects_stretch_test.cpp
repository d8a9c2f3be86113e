// Stretch drawing into an ie24RGB image.
#include <gtest/gtest.h>

#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

// Each source pixel must cover a 2 x 2 block, so destination (5, 3) shows source (2, 1). At
// opacity 255 the bytes must match exactly, and both values of reuse must give the same picture.
TEST(EffectsStretch, EnlargingDuplicatesRowsAndColumns) {
  for (bool reuse : {false, true}) {
    auto src = NewImage(Storage::Memory, 4, 4, ie24RGB);
    FillPattern(*src);
    auto dst = NewImage(Storage::File, 8, 8, ie24RGB);
    dst->Fill(0);
    src->StretchRectTo(dst.get(), nullptr, 0, 0, 8, 8, 0, 0, 4, 4, true, reuse, 255, rfNone, 0);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(GetBytes(*dst, x, y), GetBytes(*src, x / 2, y / 2)) << x << "," << y;
  }
}

TEST(EffectsStretch, OpacityAndAlphaBlend) {
  auto src = NewImage(Storage::Memory, 1, 1, ie24RGB);
  SetBytes(*src, 0, 0, {255, 255, 255});
  auto dst = NewImage(Storage::Memory, 1, 1, ie24RGB);
  dst->Fill(0);
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 128, rfNone, 0);
  // White at opacity 128 over black gives 127, which is 255 * 128 / 256 = 127.5 rounded down.
  EXPECT_EQ(GetBytes(*dst, 0, 0), (std::vector<uint8_t>{127, 127, 127}));
  // Even full opacity through the alpha channel stops one step short.
  src->GetAlphaChannel()->Fill(255);
  // A plain copy would leave 255 here. With Full cleared, the all-255 alpha values are still
  // blended, hence 254: 255 * 255 / 256 rounded down.
  src->GetAlphaChannel()->Full = false;
  dst->Fill(0);
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 255, rfNone, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 0), (std::vector<uint8_t>{254, 254, 254}));
}

TEST(EffectsStretch, NegativeDestinationClipsTheSource) {
  auto src = NewImage(Storage::Memory, 40, 1, ie8g);
  // Each source byte holds its own column number, so a destination byte tells which column was
  // drawn.
  for (int32_t x = 0; x < 40; ++x) SetBytes(*src, x, 0, {uint8_t(x)});
  auto dst = NewImage(Storage::Memory, 10, 1, ie24RGB);
  dst->Fill(0);
  // rx = 2: destination column 0 shows source column 20.
  src->StretchRectTo(dst.get(), nullptr, -10, 0, 20, 1, 0, 0, 40, 1, true, false, 255, rfNone, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 0)[0], 20);
  // Column 9 lies 19 columns into the stretched picture, and 19 * 2 = 38.
  EXPECT_EQ(GetBytes(*dst, 9, 0)[0], 38);
}

TEST(EffectsStretch, OddEvenRowOperation) {
  auto src = NewImage(Storage::Memory, 1, 4, ie24RGB);
  src->Fill(double(0xFFFFFF));
  auto dst = NewImage(Storage::Memory, 1, 4, ie24RGB);
  dst->Fill(0);
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 4, 0, 0, 1, 4, true, false, 255, rfNone, 41);
  // Rows 0 and 2 take the white source, while rows 1 and 3 keep the black from Fill.
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(GetBytes(*dst, 0, y)[0], y % 2 == 0 ? 255 : 0) << y;
}

}  // namespace
