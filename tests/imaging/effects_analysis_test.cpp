// Gaussian blur, named 3 x 3 filters and the exact image comparison.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/ie_analysis.h"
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

}  // namespace
