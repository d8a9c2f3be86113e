// Nearest-neighbour, fast linear, 1-bit to grey, projections and the area resampler.
#include <gtest/gtest.h>

#include <climits>

#include "imaging/processing/resample/ie_resample.h"
#include "imaging/processing/resample/ie_resample_interpolated.h"
#include "imaging/processing/resample/ie_resample_nearest.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

using Bytes = std::vector<uint8_t>;

// Each test fills a small source with known bytes, creates a target whose size sets the scale,
// runs one resampler from the first into the second and compares target bytes with values worked
// out by hand. The caller allocates both images, so scale and layout come from the target as it
// stands; only the 24-bit projection is expected to change its format. The resamplers place their
// samples differently, so an expected value holds for one of them and can't be carried over to
// another. Refusals are tested by what stays the same: empty images and targets of another layout
// must come back untouched.
TEST(ResampleNearest, FourToThreeColumnsSkipsTheLastInEveryStorage) {
  for (Storage s : {Storage::Memory, Storage::File}) {
    for (TIEPixelFormat pf : AllFormats()) {
      auto src = NewImage(s, 4, 2, pf);
      FillPattern(*src);
      auto dst = NewImage(s, 3, 2, pf);
      IEStretchNearest(src.get(), dst.get(), nullptr, TIEProgressEvent());
      // The scaled positions 0, 1.33 and 2.67 round down to columns 0, 1 and 2, so source column 3
      // is never read. Sampling at pixel centres would give column 3 for the last one and fail
      // here.
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
          EXPECT_EQ(GetBytes(*dst, x, y), GetBytes(*src, x, y)) << StorageName(s) << " " << IEPixelFormatName(pf);
    }
  }
}

TEST(ResampleNearest, PaletteImageKeepsIndicesAndPalette) {
  auto src = NewImage(Storage::Memory, 2, 2, ie8p);
  src->SetPaletteColor(7, IECreateRGB(1, 2, 3));
  SetBytes(*src, 1, 1, {7});
  auto dst = NewImage(Storage::Memory, 4, 4, ie8p);
  // The test never sets a palette on the target, so the colour checked at index 7 must have come
  // over with the pixels. Blending indices would give meaningless colours, hence rfNone.
  IEResampleBitmap(src.get(), dst.get(), rfNone, nullptr, TIEProgressEvent());
  EXPECT_EQ(GetBytes(*dst, 3, 3), Bytes{7});
  EXPECT_EQ(dst->GetPaletteColor(7), IECreateRGB(1, 2, 3));
}

TEST(ResampleFastLinear, EnlargingInterpolatesAndClampsTheLastColumn) {
  auto src = NewImage(Storage::Memory, 2, 1, ie24RGB);
  SetBytes(*src, 0, 0, {0, 100, 200});
  SetBytes(*src, 1, 0, {200, 100, 0});
  auto dst = NewImage(Storage::Memory, 4, 1, ie24RGB);
  IEResampleFastLinear24(src.get(), dst.get(), nullptr, TIEProgressEvent());
  // The scale is 2 / 4, so the targets sample at 0, 0.5, 1 and 1.5. The second is halfway: (0 +
  // 200) / 2 = 100 in the first channel. The fourth would need a column 2, which doesn't exist, so
  // column 1 is used alone.
  EXPECT_EQ(GetBytes(*dst, 0, 0), (Bytes{0, 100, 200}));
  EXPECT_EQ(GetBytes(*dst, 1, 0), (Bytes{100, 100, 100}));
  EXPECT_EQ(GetBytes(*dst, 2, 0), (Bytes{200, 100, 0}));
  EXPECT_EQ(GetBytes(*dst, 3, 0), (Bytes{200, 100, 0}));
}

TEST(ResampleFastLinear, SameWidthAveragesWithTheRightNeighbour) {
  auto src = NewImage(Storage::Memory, 3, 2, ie24RGB);
  for (int32_t y = 0; y < 2; ++y) {
    SetBytes(*src, 0, y, {10, 10, 10});
    SetBytes(*src, 1, y, {21, 21, 21});
    SetBytes(*src, 2, y, {40, 40, 40});
  }
  // Only the height changes, which keeps this call off the exact copy checked below. The two
  // source rows are equal, so whatever happens vertically leaves the values alone and the results
  // show the horizontal step by itself.
  auto dst = NewImage(Storage::Memory, 3, 1, ie24RGB);
  IEResampleFastLinear24(src.get(), dst.get(), nullptr, TIEProgressEvent());
  // (10 + 21) / 2 = 15.5 and (21 + 40) / 2 = 30.5 both lose their fraction; the last column has no
  // right neighbour and keeps 40.
  EXPECT_EQ(GetBytes(*dst, 0, 0)[0], 15);
  EXPECT_EQ(GetBytes(*dst, 1, 0)[0], 30);
  EXPECT_EQ(GetBytes(*dst, 2, 0)[0], 40);
  // Both scales 1: an exact copy.
  auto same = NewImage(Storage::Memory, 3, 2, ie24RGB);
  IEResampleFastLinear24(src.get(), same.get(), nullptr, TIEProgressEvent());
  EXPECT_EQ(GetBytes(*same, 1, 1), GetBytes(*src, 1, 1));
}

TEST(ResampleFastLinear, ZeroSizesTouchNothing) {
  auto src = NewImage(Storage::Memory, 3, 3, ie8g);
  FillPattern(*src);
  // A bitmap with no size serves once as target and then as source. A scale computed from it would
  // divide by zero or read missing rows, so each call has to return before that, leaving the size
  // and pattern of the other image intact.
  TIEBitmap empty;
  IEResampleFastLinear8(src.get(), &empty, nullptr, TIEProgressEvent());
  IEResampleFastLinear8(&empty, src.get(), nullptr, TIEProgressEvent());
  IEResampleFastLinear24(&empty, src.get(), nullptr, TIEProgressEvent());
  EXPECT_TRUE(empty.IsEmpty());
  ASSERT_EQ(src->Width(), 3);
  ASSERT_EQ(src->Height(), 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(GetBytes(*src, x, y), Pattern(ie8g, x, y)) << x << "," << y;
}

// A box over millions of samples sums past 32 bits: across a row, down the columns of the whole
// work image, and in the rows held while widening and shortening.
TEST(ResampleFastLinear, BoxesOfMillionsOfSamplesAverage) {
  struct TCase {
    int32_t W, H, W2, H2;
    TIEResampleWork Work;
  };
  // Half of 17,000,000 samples of 255 add up to 2,167,500,000, already above the signed 32-bit
  // maximum of 2,147,483,647. The third case widens 1 to 2 while it shortens, and forces the form
  // that holds rows.
  const TCase cases[] = {{1, 17000000, 1, 2, TIEResampleWork::Whole},
                         {17000000, 1, 2, 1, TIEResampleWork::Whole},
                         {1, 17000000, 2, 2, TIEResampleWork::Rows}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " to " + std::to_string(c.W2) + "x" +
                 std::to_string(c.H2));
    auto src = NewImage(Storage::Memory, c.W, c.H, ie8g);
    // With every sample at 255 the right average is 255 wherever a box begins or ends, so any
    // other value points to the sum.
    src->Fill(255);
    auto dst = NewImage(Storage::Memory, c.W2, c.H2, ie8g);
    IEResampleFastLinear8(src.get(), dst.get(), nullptr, TIEProgressEvent(), c.Work);
    for (int32_t y = 0; y < c.H2; ++y)
      for (int32_t x = 0; x < c.W2; ++x) EXPECT_EQ(GetBytes(*dst, x, y), Bytes{255}) << x << "," << y;
  }
}

TEST(ResampleOneBit, CheckerboardShrinksToBoxAverages) {
  auto src = NewImage(Storage::Memory, 8, 8, ie1g);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) SetBytes(*src, x, y, {uint8_t((x + y) % 2 == 0)});
  auto dst = NewImage(Storage::Memory, 2, 2, ie24RGB);
  IEResample1BitToGray24(src.get(), dst.get(), nullptr, TIEProgressEvent());
  // 141 is 255 * 5 / 9 and 132 is 255 * 13 / 25, fractions dropped: the white shares of a 3 x 3
  // and a 5 x 5 piece of the board. The boxes differ in size, as they do when the one at the
  // corner is cut off by the image edge.
  EXPECT_EQ(GetBytes(*dst, 0, 0), (Bytes{141, 141, 141}));
  EXPECT_EQ(GetBytes(*dst, 1, 1), (Bytes{132, 132, 132}));
}

// The box average of a 1-bit rectangle as wide as the range, as drawing with a filter asks
// for it: its sides are worked out in 64 bits (they wrapped, and the rectangle came out empty
// or all of one column).
TEST(ResampleOneBit, RectanglesAsWideAsTheRange) {
  auto src = NewImage(Storage::Memory, 8, 1, ie1g);
  // Only the last column is white, so a result tells which columns a box covered: all eight give
  // 255 / 8 = 31, the last one alone gives 255.
  for (int32_t x = 0; x < 8; ++x) SetBytes(*src, x, 0, {uint8_t(x == 7)});
  auto wide = NewImage(Storage::Memory, 4, 1, ie24RGB);
  IEStretch1BitToGray24(src.get(), INT32_MIN, 0, INT32_MAX, 0, wide.get());
  // 2^30 columns a target pixel: the third spans the whole row, the fourth lies past its end.
  EXPECT_EQ(GetBytes(*wide, 2, 0), Bytes(3, 255 / 8));
  // A box wholly past the end still has to yield a pixel, so it falls back on the last column, the
  // white one.
  EXPECT_EQ(GetBytes(*wide, 3, 0), Bytes(3, 255));
  // Drawn with a filter from x 1, 2^31 - 1 pixels wide: the far side saturates rather than wraps.
  auto white = NewImage(Storage::Memory, 8, 1, ie1g);
  for (int32_t x = 0; x < 8; ++x) SetBytes(*white, x, 0, {1});
  auto dst = NewImage(Storage::Memory, 2, 1, ie24RGB);
  // The far side is 1 + 2147483647 = 2147483648, one more than int32_t holds. An all-white source
  // makes 255 the answer for any box that isn't empty.
  white->CopyRectWithAlphaTo(dst.get(), 0, 0, 255, rfTriangle, 1, 0, INT32_MAX, 1, 2, 1);
  EXPECT_EQ(GetBytes(*dst, 0, 0), Bytes(3, 255));
  EXPECT_EQ(GetBytes(*dst, 1, 0), Bytes(3, 255));
}

TEST(ResampleProjection, BlackWinsKeepsASingleBlackPixel) {
  auto src = NewImage(Storage::Memory, 8, 8, ie1g);
  src->Fill(1);
  SetBytes(*src, 5, 5, {0});
  auto dst = NewImage(Storage::Memory, 4, 4, ie1g);
  // The third argument picks the winning colour: false lets one black pixel turn its whole target
  // pixel black, true does the same for white.
  IEProject1Bit(src.get(), dst.get(), false, nullptr, TIEProgressEvent());
  int32_t black = 0;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) black += GetBytes(*dst, x, y)[0] == 0;
  // The count catches a black pixel that spreads into neighbouring boxes, which the check of (3,
  // 3) alone would miss.
  EXPECT_EQ(black, 1);
  EXPECT_EQ(GetBytes(*dst, 3, 3), Bytes{0});  // box of (3, 3): columns and rows 4 .. 6
  // White wins on the same image: all white.
  IEProject1Bit(src.get(), dst.get(), true, nullptr, TIEProgressEvent());
  // That box holds nine pixels, eight of them white, so white takes it.
  EXPECT_EQ(GetBytes(*dst, 3, 3), Bytes{1});
}

TEST(ResampleProjection, A128ChannelIsNeitherWhiteNorBlack) {
  auto src = NewImage(Storage::Memory, 2, 2, ie24RGB);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) SetBytes(*src, x, y, {200, 200, 128});
  auto dst = NewImage(Storage::Memory, 2, 2, ie24RGB);
  // The target goes in as ie24RGB and comes back as ie1g, so the format is asserted before any bit
  // is read. The second call below then starts from a target that is already 1-bit.
  IEProject24To1Bit(src.get(), dst.get(), true, nullptr, TIEProgressEvent());
  ASSERT_EQ(dst->PixelFormat(), ie1g);
  // The winning colour needs a pixel that qualifies for it, otherwise the other colour stays. The
  // channel of exactly 128 keeps all four pixels from counting as white, though the other two
  // channels are 200.
  EXPECT_EQ(GetBytes(*dst, 1, 1), Bytes{0});  // white wins: stays black
  IEProject24To1Bit(src.get(), dst.get(), false, nullptr, TIEProgressEvent());
  EXPECT_EQ(GetBytes(*dst, 1, 1), Bytes{1});  // black wins: stays white
}

TEST(ResampleInterpolated, BilinearTwoToFourSamplesAtTheRightEdge) {
  auto src = NewImage(Storage::Memory, 2, 1, ie8g);
  SetBytes(*src, 0, 0, {10});
  SetBytes(*src, 1, 0, {50});
  auto dst = NewImage(Storage::Memory, 4, 1, ie8g);
  std::vector<int32_t> seen;
  IEResampleInterpolated8(src.get(), dst.get(), 0, nullptr,
                          TIEProgressEvent([&](platform::TObject*, int32_t p) { seen.push_back(p); }));
  // Samples lie at the right edge of each target pixel: 0.5, 1, 1.5 and 2 in source columns. The
  // first gives (10 + 50) / 2 = 30, and those past column 1 are held at 50. The fast linear form
  // starts at 0 instead and would give 10 first.
  EXPECT_EQ(GetBytes(*dst, 0, 0), Bytes{30});
  EXPECT_EQ(GetBytes(*dst, 1, 0), Bytes{50});
  EXPECT_EQ(GetBytes(*dst, 2, 0), Bytes{50});
  EXPECT_EQ(GetBytes(*dst, 3, 0), Bytes{50});
  // One target row means one progress call, which must already report 100.
  EXPECT_EQ(seen, std::vector<int32_t>{100});
}

TEST(ResampleInterpolated, ShrinkingAveragesAndEqualSizeCopies) {
  for (int32_t mode : {0, 1}) {
    auto src = NewImage(Storage::Memory, 4, 3, ie24RGB);
    FillPattern(*src);
    auto half = NewImage(Storage::Memory, 2, 3, ie24RGB);
    IEResampleInterpolated8(src.get(), half.get(), mode, nullptr, TIEProgressEvent());
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t a = GetBytes(*src, 2, 1)[size_t(k)], b = GetBytes(*src, 3, 1)[size_t(k)];
      // Target column 1 covers source columns 2 and 3, and the row is unchanged because the
      // heights match. An odd sum ends in .5, so the tolerance accepts rounding either way.
      EXPECT_NEAR(GetBytes(*half, 1, 1)[size_t(k)], (a + b) / 2.0, 0.5);
    }
    auto same = NewImage(Storage::Memory, 4, 3, ie24RGB);
    IEResampleInterpolated8(src.get(), same.get(), mode, nullptr, TIEProgressEvent());
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(GetBytes(*same, x, y), GetBytes(*src, x, y));
  }
}

TEST(ResampleInterpolated, BicubicOvershootIsClampedIn16Bits) {
  auto src = NewImage(Storage::Memory, 6, 2, ie16g);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 6; ++x) src->SetPixel16(x, y, x < 3 ? 0 : 65535);
  auto dst = NewImage(Storage::Memory, 23, 5, ie16g);
  IEResampleBitmap(src.get(), dst.get(), rfBicubic, nullptr, TIEProgressEvent());
  // Around the step from 0 to 65535 a cubic leaves the range on both sides. Stored unclamped in 16
  // bits, a value just below 0 would wrap to nearly 65535.
  EXPECT_EQ(dst->GetPixel16(0, 2), 0);
  EXPECT_EQ(dst->GetPixel16(22, 2), 65535);
  // With the common midpoint weights -1/16, 9/16, 9/16, -1/16 the sum is 286.875, cut to the upper
  // bound 255; the mirrored samples give -31.875, cut to 0.
  EXPECT_EQ(IEBicubicSample(0, 255, 255, 0, 0.5, 0, 255), 255.0);
  EXPECT_EQ(IEBicubicSample(255, 0, 0, 255, 0.5, 0, 255), 0.0);
}

}  // namespace

namespace {

TEST(ResampleGuards, TargetsOfAnotherLayoutAreNeverWritten) {
  auto src = NewImage(Storage::Memory, 8, 6, ieRGB48);
  FillPattern(*src);
  auto narrow = NewImage(Storage::Memory, 16, 12, ie8g);
  FillPattern(*narrow, 4);
  const auto before = GetBytes(*narrow, 15, 11);
  // At 6 bytes a pixel, 16 columns would take 96 bytes in a row that has 16 pixels of one byte.
  // The two calls after it produce 3 bytes a pixel, 48 a row, so each must compare layouts before
  // its first write.
  IEStretchNearest(src.get(), narrow.get(), nullptr, TIEProgressEvent());
  IEResampleFastLinear24(src.get(), narrow.get(), nullptr, TIEProgressEvent());
  IEResample1BitToGray24(src.get(), narrow.get(), nullptr, TIEProgressEvent());
  EXPECT_EQ(GetBytes(*narrow, 15, 11), before);
  // The format is checked as well, since converting the target to fit would also count as touching
  // it.
  EXPECT_EQ(narrow->PixelFormat(), ie8g);
}

}  // namespace
