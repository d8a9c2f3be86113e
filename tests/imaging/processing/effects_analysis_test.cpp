// Gaussian blur, named 3 x 3 filters and the exact image comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "imaging/processing/ie_analysis.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

TEST(EffectsAnalysis, GaussianKernelHalfWidth) {
  EXPECT_EQ(IEMakeGaussianKernel(1).N, 4);
  EXPECT_EQ(IEMakeGaussianKernel(2).N, 9);
  EXPECT_EQ(IEMakeGaussianKernel(50).N, 100);
}

TEST(EffectsAnalysis, UniformAreasStayUniform) {
  for (Storage s : {Storage::Memory, Storage::File}) {
    auto g = NewImage(s, 23, 17, ie8g);
    g->Fill(137);
    IEGaussianBlurGray(g.get(), 0, 0, 22, 16, 2.5);
    for (int32_t y = 0; y < 17; ++y)
      for (int32_t x = 0; x < 23; ++x) ASSERT_EQ(GetBytes(*g, x, y)[0], 137) << x << "," << y;
    IEFilter3x3Gray(g.get(), IENamedFilters[3], 0, 0, 23, 17);  // Emboss keeps v
    EXPECT_EQ(GetBytes(*g, 5, 5)[0], 137);
    IEFilter3x3Gray(g.get(), IENamedFilters[2], 0, 0, 23, 17);  // Edges gives 0
    for (int32_t y = 0; y < 17; ++y)
      for (int32_t x = 0; x < 23; ++x) ASSERT_EQ(GetBytes(*g, x, y)[0], 0);
  }
  EXPECT_STREQ(IENamedFilterNames[2], "Edges");
}

// The blur gives the same bytes whether the image is kept in memory or in a temporary file,
// and from a file it reads each row a few times, not twice for every pixel of its column.
TEST(EffectsAnalysis, BlurOfAFileBackedImageMatchesMemoryAndReadsRowsAFewTimes) {
  const int32_t w = 300, h = 200;
  auto mem = NewImage(Storage::Memory, w, h, ie8g);
  auto file = NewImage(Storage::File, w, h, ie8g);
  FillPattern(*mem, 3);
  FillPattern(*file, 3);
  IEGaussianBlurGray(mem.get(), 7, 3, 290, 196, 3.5);
  const int64_t before = ProcessBytesRead();
  IEGaussianBlurGray(file.get(), 7, 3, 290, 196, 3.5);
  const int64_t read = ProcessBytesRead() - before;
  for (int32_t y = 0; y < h; ++y)
    ASSERT_EQ(std::memcmp(mem->ScanLine(y), file->ScanLine(y), size_t(w)), 0) << "row " << y;
  if (before >= 0) { EXPECT_LE(read, int64_t(w) * h * 8); }
}

TEST(EffectsAnalysis, BlurSpreadsAPoint) {
  auto g = NewImage(Storage::Memory, 11, 11, ie8g);
  g->Fill(0);
  SetBytes(*g, 5, 5, {255});
  IEGaussianBlurGray(g.get(), 0, 0, 10, 10, 1);
  EXPECT_LT(GetBytes(*g, 5, 5)[0], 255);
  EXPECT_GT(GetBytes(*g, 6, 5)[0], 0);
  EXPECT_EQ(GetBytes(*g, 0, 0)[0], 0);
}

TEST(EffectsAnalysis, BitmapsEqualComparesFormatPixelsAndAlphaNotPadding) {
  auto a = NewImage(Storage::Memory, 3, 2, ie24RGB);
  FillPattern(*a);
  auto b = NewImage(Storage::Memory, 3, 2, ie24RGB);
  FillPattern(*b);
  // Different padding bytes after the 9 pixel bytes of a row do not count.
  static_cast<uint8_t*>(a->ScanLine(0))[10] = 1;
  static_cast<uint8_t*>(b->ScanLine(0))[10] = 2;
  EXPECT_TRUE(IEBitmapsEqual(a.get(), b.get()));
  SetBytes(*b, 2, 1, {9, 9, 9});
  EXPECT_FALSE(IEBitmapsEqual(a.get(), b.get()));
  // Same bytes in another pixel format are another image.
  auto g = NewImage(Storage::Memory, 4, 1, ie8g);
  auto p = NewImage(Storage::Memory, 4, 1, ie8p);
  g->Fill(0);
  p->Fill(0);
  EXPECT_FALSE(IEBitmapsEqual(g.get(), p.get()));
  // An alpha channel on one side only.
  auto c = NewImage(Storage::Memory, 3, 2, ie24RGB);
  FillPattern(*c);
  c->GetAlphaChannel()->Fill(255);
  EXPECT_FALSE(IEBitmapsEqual(a.get(), c.get()));
  // 1-bit rows: the bits past the width are padding.
  auto m = NewImage(Storage::Memory, 10, 1, ie1g);
  auto n = NewImage(Storage::Memory, 10, 1, ie1g);
  std::memset(m->ScanLine(0), 0xAA, 2);
  std::memset(n->ScanLine(0), 0xAA, 2);
  static_cast<uint8_t*>(n->ScanLine(0))[1] = 0xBF;  // bits 10..15 differ
  EXPECT_TRUE(IEBitmapsEqual(m.get(), n.get()));
  static_cast<uint8_t*>(n->ScanLine(0))[1] = 0x2A;  // bit 8 differs
  EXPECT_FALSE(IEBitmapsEqual(m.get(), n.get()));
}

TEST(EffectsAnalysis, SoftShadowUnderAnObject) {
  EXPECT_EQ(IEAddSoftShadow(nullptr, 5, 5, 0, 0, 1, 1, TRGB{}, 100, 4), 30);
  EXPECT_EQ(IEAddSoftShadow(nullptr, 0, -3, 0, 0, 1, 1, TRGB{}, 100, 0), 16);  // the box blur counts as radius 2
  auto make = [] {
    auto b = NewImage(Storage::Memory, 40, 40, ie24RGB);
    b->Fill(double(0xFFFFFF));
    TIEBitmap* a = b->GetAlphaChannel();
    a->Fill(0);
    a->FillRect(15, 15, 24, 24, 255);
    a->Full = true;
    return b;
  };
  auto strong = make(), weak = make();
  const TRGB black{0, 0, 0};
  const int32_t margin = IEAddSoftShadow(strong.get(), 3, 3, 15, 15, 24, 24, black, 100, 2);
  IEAddSoftShadow(weak.get(), 3, 3, 15, 15, 24, 24, black, 0, 2);
  EXPECT_EQ(margin, 16);
  EXPECT_FALSE(strong->GetAlphaChannel()->Full);
  // The object stays; the shadow shows below and right of it in the colour; far away
  // nothing changes.
  EXPECT_EQ(GetBytes(*strong, 20, 20), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(strong->GetAlphaValue(20, 20), 255);
  EXPECT_EQ(GetBytes(*strong, 26, 26), (std::vector<uint8_t>{0, 0, 0}));
  const int32_t s = strong->GetAlphaValue(26, 26);
  EXPECT_GT(s, 0);
  EXPECT_EQ(weak->GetAlphaValue(26, 26), s / 3);  // intensity 0 divides by 3
  EXPECT_EQ(strong->GetAlphaValue(0, 0), 0);
  EXPECT_EQ(GetBytes(*strong, 0, 0), (std::vector<uint8_t>{255, 255, 255}));
  // Other formats are left alone.
  auto g = NewImage(Storage::Memory, 8, 8, ie8g);
  g->Fill(5);
  EXPECT_EQ(IEAddSoftShadow(g.get(), 1, 1, 2, 2, 4, 4, black, 100, 1), 7);
  EXPECT_FALSE(g->HasAlphaChannel());
}

// A shadow works around its object and where it lands, however large its radius or offset:
// another object far away (its block of alpha and the empty pixels next to it) is as it was,
// and the rectangle reported as changed holds the object and the shadow but not it.
TEST(EffectsAnalysis, SoftShadowStaysWithinItsReach) {
  const struct {
    double Radius;
    int32_t OffsetX, OffsetY;
  } cases[] = {{1e6, 0, 0}, {1e6, 6, 6}, {4, 1000000000, 1000000000}, {0, -1000000000, 3}, {3, 5, -5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Radius << " " << c.OffsetX << "," << c.OffsetY);
    auto b = NewImage(Storage::Memory, 400, 300, ie24RGB);
    b->Fill(double(0xFFFFFF));
    TIEBitmap* a = b->GetAlphaChannel();
    a->Fill(0);
    a->FillRect(180, 130, 199, 149, 255);
    a->FillRect(0, 0, 19, 19, 255);
    platform::TRect changed;
    IEAddSoftShadow(b.get(), c.OffsetX, c.OffsetY, 180, 130, 199, 149, TRGB{0, 0, 0}, 100, c.Radius, &changed);
    for (auto [x, y] : {std::pair{10, 10}, std::pair{22, 22}, std::pair{5, 21}}) {
      EXPECT_EQ(a->GetPixel8(x, y), x == 10 ? 255 : 0) << x << "," << y;
      EXPECT_EQ(GetBytes(*b, x, y), (std::vector<uint8_t>{255, 255, 255})) << x << "," << y;
      EXPECT_FALSE(x >= changed.Left && x <= changed.Right && y >= changed.Top && y <= changed.Bottom) << x;
    }
    EXPECT_LE(changed.Left, 180);
    EXPECT_LE(changed.Top, 130);
    EXPECT_GE(changed.Right, 199);
    EXPECT_GE(changed.Bottom, 149);
    EXPECT_EQ(a->GetPixel8(190, 140), 255);
  }
}

TEST(EffectsAnalysis, HistogramMatching) {
  // A reference all at 200: the upper half of the target goes to 200, the lower to 0.
  auto ref = NewImage(Storage::Memory, 4, 4, ie24RGB);
  ref->Fill(double(0xC8C8C8));
  for (TIEPixelFormat pf : {ie24RGB, ieRGB48}) {
    auto t = NewImage(Storage::Memory, 4, 2, pf);
    for (int32_t x = 0; x < 4; ++x) {
      if (pf == ie24RGB) {
        SetBytes(*t, x, 0, {10, 10, 10});
        SetBytes(*t, x, 1, {100, 100, 100});
      } else {
        SetBytes(*t, x, 0, {0, 10, 0, 10, 0, 10});
        SetBytes(*t, x, 1, {0, 100, 0, 100, 0, 100});
      }
    }
    IEMatchHistogram(ref.get(), t.get());
    if (pf == ie24RGB) {
      EXPECT_EQ(GetBytes(*t, 1, 0), (std::vector<uint8_t>{0, 0, 0}));
      EXPECT_EQ(GetBytes(*t, 1, 1), (std::vector<uint8_t>{200, 200, 200}));
    } else {
      EXPECT_EQ(GetBytes(*t, 1, 0), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
      EXPECT_EQ(GetBytes(*t, 1, 1), (std::vector<uint8_t>{200, 200, 200, 200, 200, 200}));  // 200 * 257
    }
  }
  // A reference that is not 24-bit changes nothing.
  auto g = NewImage(Storage::Memory, 2, 2, ie8g);
  auto t = NewImage(Storage::Memory, 1, 1, ie24RGB);
  SetBytes(*t, 0, 0, {1, 2, 3});
  IEMatchHistogram(g.get(), t.get());
  EXPECT_EQ(GetBytes(*t, 0, 0), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(EffectsAnalysis, ReorderChannels) {
  struct Case {
    const char* order;
    std::vector<uint8_t> want;  // from blue 1, green 2, red 3
  };
  const Case cases[] = {{"rgb", {3, 2, 1}}, {"BGR", {1, 2, 3}}, {"00R", {0, 0, 3}},
                        {"GGx", {2, 2, 1}}, {"g", {2, 1, 1}},   {"", {1, 1, 1}}};
  for (const Case& c : cases) {
    auto b = NewImage(Storage::Memory, 2, 2, ie24RGB);
    b->Fill(double(0x010203));  // a colour value: red 3, green 2, blue 1
    int32_t last = -1;
    IEReorderChannels(b.get(), c.order, nullptr, [&](platform::TObject*, int32_t p) { last = p; });
    EXPECT_EQ(GetBytes(*b, 1, 1), c.want) << c.order;
    EXPECT_EQ(last, 50);
    auto w = NewImage(Storage::Memory, 1, 1, ieRGB48);
    SetBytes(*w, 0, 0, {0, 3, 0, 2, 0, 1});  // red, green, blue words
    IEReorderChannels(w.get(), c.order, nullptr, TIEProgressEvent());
    EXPECT_EQ(GetBytes(*w, 0, 0), (std::vector<uint8_t>{0, c.want[2], 0, c.want[1], 0, c.want[0]})) << c.order;
  }
}

}  // namespace
