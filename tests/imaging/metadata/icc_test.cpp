// ICC profiles through the colour engine: the output profile, the engine switched off, the
// transform kept between calls, whole-bitmap conversion and the colour hook's use of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/color_hook.h"
#include "imaging/metadata/ie_icc.h"
#include "imaging/metadata/ie_params.h"
#include "tests/imaging/metadata/color_engine_off.h"

using namespace imaging;

namespace {

std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ColorFixture(const std::string& Name) {
  return ReadFile(testing_support::FixturePath("imaging/color/" + Name));
}

void Load(TIEICC& Icc, const std::vector<uint8_t>& Raw) { Icc.LoadFromBuffer(Raw.data(), int64_t(Raw.size())); }

}  // namespace

TEST(ICCProfile, OutputProfileIsTheEnginesSRGB) {
  EXPECT_TRUE(IELoadColorManagement());
  TIOParamsVals p(nullptr);
  TIEICC& out = *p.GetOutputICCProfile();
  EXPECT_TRUE(out.IsProfileOpen());
  EXPECT_TRUE(out.RawData().empty());
  // A copy of the parameters keeps an open sRGB profile, though it has no bytes to copy.
  TIOParamsVals q(nullptr);
  q.Assign(p);
  EXPECT_TRUE(q.GetOutputICCProfile()->IsProfileOpen());
}

TEST(ICCProfile, WithoutTheEngineProfilesStayClosed) {
  const std::vector<uint8_t> raw = ColorFixture("adobergb.icc");
  color_test::TColorEngineOff off;
  EXPECT_FALSE(IELoadColorManagement());
  TIEICC icc, srgb;
  Load(icc, raw);
  srgb.LoadSRGB();
  EXPECT_FALSE(icc.IsProfileOpen());
  EXPECT_FALSE(srgb.IsProfileOpen());
  EXPECT_EQ(icc.RawData(), raw);
  EXPECT_FALSE(icc.DescText.empty());
  EXPECT_TRUE(icc.Warning().empty());
  uint8_t in[3] = {1, 2, 3}, out[3] = {};
  EXPECT_FALSE(icc.Transform(srgb, iccBGR, 1, out, in, 0, 0, iccBGR));
}

// The transform is kept while the codes stay; another output code rebuilds it, and freeing
// the old one marks the profile applied. Codes with nothing to write give no transform.
TEST(ICCProfile, TransformIsKeptForTheSameCodes) {
  TIEICC adobe, srgb;
  Load(adobe, ColorFixture("adobergb.icc"));
  srgb.LoadSRGB();
  ASSERT_TRUE(adobe.IsProfileOpen());
  uint8_t in[3] = {30, 120, 200}, out[4] = {};
  EXPECT_TRUE(adobe.Transform(srgb, iccBGR, 1, out, in, 0, 0, iccBGR));
  EXPECT_TRUE(adobe.Transform(srgb, iccBGR, 1, out, in, 0, 0, iccBGR));
  EXPECT_FALSE(adobe.Applied());
  // sRGB cannot take CMYK pixels: no transform, and the old one was released.
  EXPECT_FALSE(adobe.Transform(srgb, iccBGR, 1, out, in, 0, 0, iccCMYK));
  EXPECT_TRUE(adobe.Applied());
  EXPECT_FALSE(adobe.HasTransform());
  EXPECT_FALSE(adobe.Warning().empty());

  TIEICC again;
  Load(again, ColorFixture("adobergb.icc"));
  uint8_t untouched[3] = {7, 7, 7};
  for (const int32_t code : {iccRGB, iccGray, iccRGB48, iccCIELab, 9})
    EXPECT_FALSE(again.Transform(srgb, iccBGR, 1, untouched, in, 0, 0, code)) << code;
  EXPECT_EQ(untouched[0], 7);
  // A closed destination gives no transform either.
  TIEICC closed;
  EXPECT_FALSE(again.Transform(closed, iccBGR, 1, out, in, 0, 0, iccBGR));
}

// A whole bitmap converts with its alpha kept; a target without a code changes nothing.
TEST(ICCProfile, ConvertBitmapReplacesThePixels) {
  TIEICC adobe, srgb;
  Load(adobe, ColorFixture("adobergb.icc"));
  srgb.LoadSRGB();
  TIEBitmap b;
  ASSERT_TRUE(b.Allocate(3, 2, ie24RGB));
  for (int32_t y = 0; y < 2; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < 3; ++x) row[3 * x] = 0x20, row[3 * x + 1] = 0x40, row[3 * x + 2] = 0x80;  // B, G, R
    std::memset(b.GetAlphaChannel()->ScanLine(y), 0x55, 3);
  }
  EXPECT_FALSE(adobe.ConvertBitmap(b, ie8g, srgb));
  EXPECT_EQ(static_cast<const uint8_t*>(b.ScanLine(1))[2], 0x80);
  EXPECT_FALSE(adobe.Applied());

  ASSERT_TRUE(adobe.ConvertBitmap(b, ie24RGB, srgb));
  EXPECT_TRUE(adobe.Applied());
  TIEICC copy;
  copy.Assign(adobe);
  EXPECT_TRUE(copy.Applied());
  EXPECT_EQ(b.PixelFormat(), ie24RGB);
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(static_cast<const uint8_t*>(b.GetAlphaChannel()->ScanLine(1))[2], 0x55);
  // Adobe RGB holds more saturated colours than sRGB: the same numbers become a more
  // saturated sRGB colour, red further from green and blue.
  const auto* px = static_cast<const uint8_t*>(b.ScanLine(1)) + 6;
  EXPECT_GT(px[2] - px[1], 0x80 - 0x40);
  EXPECT_LT(px[0], 0x20);
}

// Freeing a transform (as every whole-bitmap conversion does) does not stop the next call
// with the same settings: each conversion of a fresh copy of the same picture converts it.
TEST(ICCProfile, EveryConversionWithTheSameSettingsConverts) {
  TIEICC adobe, srgb;
  Load(adobe, ColorFixture("adobergb.icc"));
  srgb.LoadSRGB();
  uint8_t first[3] = {};
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    TIEBitmap b;
    ASSERT_TRUE(b.Allocate(2, 2, ie24RGB));
    for (int32_t y = 0; y < 2; ++y) {
      auto* row = static_cast<uint8_t*>(b.ScanLine(y));
      for (int32_t x = 0; x < 2; ++x) row[3 * x] = 0x20, row[3 * x + 1] = 0x40, row[3 * x + 2] = 0x80;  // B, G, R
    }
    ASSERT_TRUE(adobe.ConvertBitmap(b, ie24RGB, srgb));
    const auto* px = static_cast<const uint8_t*>(b.ScanLine(1)) + 3;
    if (pass == 0) std::memcpy(first, px, 3);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 3), std::vector<uint8_t>(first, first + 3));
    EXPECT_LT(px[0], 0x20);
  }
  uint8_t in[3] = {30, 120, 200}, out[3] = {};
  EXPECT_TRUE(adobe.Transform(srgb, iccBGR, 1, out, in, 0, 0, iccBGR));
  adobe.FreeTransform();
  EXPECT_TRUE(adobe.Transform(srgb, iccBGR, 1, out, in, 0, 0, iccBGR));
}

// CIE L*a*b* pixels keep a and b signed through the engine.
TEST(ICCProfile, LabPixelsThroughALabProfile) {
  const std::vector<uint8_t> lab = ReadFile("/usr/share/color/icc/LCMSLABI.ICM");
  if (lab.empty()) GTEST_SKIP() << "icc-profiles-free is not installed";
  TIEICC icc, srgb;
  Load(icc, lab);
  srgb.LoadSRGB();
  const uint8_t in[3][3] = {{255, 0, 0}, {140, 60, 0}, {140, uint8_t(-60), 0}};
  uint8_t out[3][3] = {};
  ASSERT_TRUE(icc.Transform(srgb, iccCIELab, 3, out, const_cast<uint8_t*>(&in[0][0]), 0, 0, iccBGR));
  for (int c = 0; c < 3; ++c) EXPECT_GE(out[0][c], 253);  // white
  EXPECT_GT(out[1][2], out[1][1] + 60);                   // a > 0: red
  EXPECT_GT(out[2][1], out[2][2] + 60);                   // a < 0: green
}

// The hook converts through the embedded profile until it is applied, then by the formulas.
TEST(ICCProfile, HookDoesNotApplyAProfileTwice) {
  TIOParamsVals p(nullptr);
  const std::vector<uint8_t> cmyk = ColorFixture("cmyk.icc");
  p.GetInputICCProfile()->LoadFromBuffer(cmyk.data(), int64_t(cmyk.size()));
  const uint8_t ink[4] = {100, 160, 220, 240};  // inverted: 255 = no ink
  uint8_t formula[3], managed[3], after[3];
  IEConvertColorRow(ink, iecCMYK, formula, &p, 1, iecBGR);
  IEEnableCMS = true;
  IEConvertColorRow(ink, iecCMYK, managed, &p, 1, iecBGR);
  p.GetInputICCProfile()->FreeTransform();
  IEConvertColorRow(ink, iecCMYK, after, &p, 1, iecBGR);
  IEEnableCMS = false;
  EXPECT_GT(std::abs(managed[2] - formula[2]) + std::abs(managed[1] - formula[1]), 20);
  EXPECT_EQ(std::vector<uint8_t>(after, after + 3), std::vector<uint8_t>(formula, formula + 3));
}
