/*
 * Checks the geometry behind the transitions with plain numbers, without an engine or a picture.
 * Each test calls a region or point function directly and reads the result back as a rectangle
 * list, by point lookups or as a bounding box. Regions handed to the caller are held in TOwned,
 * which deletes them at the end of the scope. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "imaging/display/transitions/ie_transition_regions.h"
#include "platform/graphics/dc.h"
#include "platform/graphics/region.h"

using imaging::TComplexRegion;
using platform::HRGN;
using platform::TRect;

namespace {

// The rectangles of a region, band by band, as the platform reports them.
std::vector<TRect> Rects(HRGN R) {
  // Called with no buffer, GetRegionData returns the size needed; the second call fills the
  // buffer.
  std::vector<uint8_t> data(platform::GetRegionData(R, 0, nullptr));
  platform::GetRegionData(R, uint32_t(data.size()), data.data());
  std::vector<TRect> out;
  // Joins four little-endian bytes. The top byte is widened to unsigned before the shift, so
  // negative edges come out right.
  auto le = [&](size_t o) { return int32_t(data[o] | data[o + 1] << 8 | data[o + 2] << 16 | uint32_t(data[o + 3]) << 24); };
  // The count is at byte 8 of the 32-byte header; 16-byte rectangles follow, the second one at
  // byte 48.
  for (int32_t i = 0; i < le(8); ++i) {
    const size_t o = 32 + 16 * size_t(i);
    out.push_back(TRect{le(o), le(o + 4), le(o + 8), le(o + 12)});
  }
  return out;
}

// Must not be copied, since both copies would delete the same handle.
struct TOwned {
  HRGN R;
  ~TOwned() { platform::DeleteObject(R); }
};

}  // namespace

TEST(TransitionGeometry, ProgressExtentFollowsTheLongerSide) {
  struct {
    int32_t W, H, Percent, cx, cy;
  } cases[] = {{400, 300, 25, 100, 75}, {300, 400, 25, 75, 100}, {400, 300, 0, 0, 0}, {400, 300, 100, 400, 300},
               {7, 3, 50, 4, 2}};  // halves round away from zero
  // In the last case 3.5 becomes 4 and 1.5 becomes 2.
  for (const auto& c : cases) {
    int32_t W, H, cx, cy;
    imaging::IEProgressExtent(TRect{0, 0, c.W, c.H}, c.Percent, W, H, cx, cy);
    EXPECT_EQ(std::vector<int32_t>({W, H, cx, cy}), std::vector<int32_t>({c.W, c.H, c.cx, c.cy}))
        << c.W << "x" << c.H << " at " << c.Percent;
  }
}

TEST(TransitionGeometry, TurnPointsTurnsClockwiseOnScreen) {
  platform::TPoint pts[4] = {{150, 162}, {250, 162}, {250, 138}, {150, 138}};
  // With y pointing down, a clockwise quarter turn takes an offset (dx, dy) to (-dy, dx): (-50,
  // 12) becomes (-12, -50), hence (188, 100).
  imaging::IETurnPoints(pts, 3, 200, 150, std::numbers::pi / 2);
  EXPECT_EQ(pts[0], (platform::TPoint{188, 100}));
  EXPECT_EQ(pts[1], (platform::TPoint{188, 200}));
  EXPECT_EQ(pts[2], (platform::TPoint{212, 200}));
}

TEST(TransitionRegions, ComplexRegionGrowsInBlocksAndBoundsTakeEveryRectangle) {
  TComplexRegion reg;
  EXPECT_EQ(reg.CreateRegion(), nullptr);
  // An empty row separates neighbouring rectangles, so the region cannot merge any of them.
  for (int32_t i = 0; i < 1200; ++i) reg.AddRect(i, 2 * i, i + 1, 2 * i + 1);
  reg.AddRect(-50, 4000, -60, 3000);  // inverted: stored, each edge taken into the bounds, no pixels
  EXPECT_EQ(reg.Count(), 1201);
  EXPECT_EQ(reg.Capacity(), 1500);
  // Left is the smallest left edge, -50, not the inverted rectangle's right edge of -60; bottom is
  // its 3000.
  EXPECT_EQ(reg.Bounds(), (TRect{-50, 0, 1200, 3000}));
  TOwned r{reg.CreateRegion()};
  ASSERT_NE(r.R, nullptr);
  // The indexes lie on both sides of the block limits at 500 and 1000.
  for (int32_t i : {0, 499, 500, 999, 1000, 1199}) EXPECT_TRUE(platform::PtInRegion(r.R, i, 2 * i)) << i;
  EXPECT_FALSE(platform::PtInRegion(r.R, 1, 3));
  EXPECT_EQ(Rects(r.R).size(), 1200u);
}

TEST(TransitionRegions, BarsFromLeftGrowEveryOtherBarThenTheRest) {
  TOwned first{imaging::IEBarsRegion(200, 0, 400, 300, 2, 0)};
  std::vector<TRect> want;
  // The last bar covers rows 294 to 300, one past the frame, as bars are not cut to its height.
  for (int32_t k = 0; k < 22; ++k) want.push_back(TRect{0, 14 * k, 200, 14 * k + 7});
  EXPECT_EQ(Rects(first.R), want);

  // Of 600, the first 400 complete the first set of bars and the other 200 are the width of those
  // between.
  TOwned second{imaging::IEBarsRegion(600, 0, 400, 300, 2, 0)};
  // Full bars at 14k and half bars at 14k + 7 make one band of two widths each.
  std::vector<TRect> got = Rects(second.R);
  ASSERT_FALSE(got.empty());
  for (int32_t k = 0; k < 22; ++k) {
    EXPECT_TRUE(platform::PtInRegion(second.R, 399, 14 * k)) << k;
    EXPECT_TRUE(platform::PtInRegion(second.R, 199, 14 * k + 7)) << k;
    EXPECT_FALSE(platform::PtInRegion(second.R, 200, 14 * k + 7)) << k;
  }
}

TEST(TransitionRegions, PieWithNStepsStopsOneStepShortOfTheEnd) {
  const double start = -std::numbers::pi / 2, end = start + 25 * std::numbers::pi / 50;
  TOwned r{imaging::IEPieRegion(0, 0, 1000, start, end, 25)};
  // 24 steps of 3.6 degrees: 86.4 degrees clockwise from 12 o'clock.
  auto inside = [&](double deg) {
    const double t = start + deg * std::numbers::pi / 180;
    return platform::PtInRegion(r.R, int32_t(std::lround(500 * std::cos(t))), int32_t(std::lround(500 * std::sin(t))));
  };
  EXPECT_TRUE(inside(1));
  EXPECT_TRUE(inside(85));
  EXPECT_FALSE(inside(88));
  EXPECT_FALSE(inside(-1));
  // No steps give an empty region, not a null handle.
  TOwned none{imaging::IEPieRegion(5, 5, 10, start, start, 0)};
  EXPECT_TRUE(none.R->IsEmpty());
}

TEST(TransitionRegions, SpeckleWithoutCellsAddsOnlyTheSolidPart) {
  // X at the frame width: no cells ahead of the edge; rows of 2 overlap by half, the last one past the frame.
  TOwned r{imaging::IESpeckleRegion(100, 0, 100, 20, 2, 0)};
  // The last row starts at 19 and is 2 high, so the bottom is 21.
  EXPECT_EQ(Rects(r.R), (std::vector<TRect>{TRect{0, 0, 100, 21}}));
}

TEST(TransitionRegions, ShredsAreExactOnceTheProgressReachesTheFrame) {
  TOwned r{imaging::IEShredRegion(0, 300, 400, 300, 0, 1)};
  EXPECT_EQ(Rects(r.R), (std::vector<TRect>{TRect{0, 0, 400, 300}}));
  // Halfway the edge is ragged, so only its limits are checked: a tenth of 300 either way.
  TOwned half{imaging::IEShredRegion(0, 150, 400, 300, 0, 2)};
  const TRect box = half.R->Box();
  EXPECT_EQ(box.Top, 0);
  EXPECT_GE(box.Bottom, 150 - 30);
  EXPECT_LE(box.Bottom, 150 + 30);
}
