// The colour engine layer: profiles it refuses, layouts that do not suit a profile, the
// byte order of the layouts, and the switch that makes the engine missing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/test_paths.h"

#include "platform/color/color_engine.h"

namespace cms = platform::cms;

TEST(ColorEngine, RefusedProfilesAndLayoutsSayWhy) {
  std::string err;
  const std::vector<uint8_t> noise(400, 0x5A);
  EXPECT_EQ(cms::OpenProfileFromMemory(noise.data(), noise.size(), err), nullptr);
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(cms::OpenProfileFromMemory(nullptr, 0, err), nullptr);
  EXPECT_FALSE(err.empty());

  cms::HPROFILE srgb = cms::OpenSRGBProfile();
  ASSERT_NE(srgb, nullptr);
  for (const cms::TPixelLayout l : {cms::TPixelLayout::Gray8, cms::TPixelLayout::CMYK8Inverted,
                                    cms::TPixelLayout::CMYK8Padded, cms::TPixelLayout::Lab8}) {
    EXPECT_EQ(cms::CreateTransform(srgb, l, srgb, cms::TPixelLayout::BGR8, cms::TRenderingIntent::Perceptual, 0, err),
              nullptr);
    EXPECT_FALSE(err.empty());
  }
  // A colour space signature the engine does not know (any value a file may hold): no
  // three-channel layout is made for it.
  std::ifstream f(testing_support::FixturePath("imaging/color/adobergb.icc"), std::ios::binary);
  std::vector<uint8_t> odd{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  ASSERT_GT(odd.size(), 20u);
  const uint8_t sig[4] = {0xFF, 0xFF, 0x5F, 0x60};
  std::copy(sig, sig + 4, odd.begin() + 16);
  cms::HPROFILE p = cms::OpenProfileFromMemory(odd.data(), odd.size(), err);
  ASSERT_NE(p, nullptr) << err;
  EXPECT_EQ(cms::CreateTransform(p, cms::TPixelLayout::Three8, srgb, cms::TPixelLayout::BGR8,
                                 cms::TRenderingIntent::Perceptual, 0, err),
            nullptr);
  cms::CloseProfile(p);
  cms::CloseProfile(srgb);
}

// sRGB into itself changes no value by more than a level; each layout keeps its order.
TEST(ColorEngine, LayoutsKeepTheirByteOrder) {
  cms::HPROFILE srgb = cms::OpenSRGBProfile();
  std::string err;
  struct TCase {
    cms::TPixelLayout In;
    std::vector<uint8_t> Pixel;
  };
  const TCase cases[] = {
      {cms::TPixelLayout::RGB8, {200, 40, 10}},
      {cms::TPixelLayout::BGR8, {10, 40, 200}},
      {cms::TPixelLayout::RGB16, {0x11, 200, 0x22, 40, 0x33, 10}},  // host order, little-endian
      {cms::TPixelLayout::RGB16Swapped, {200, 0x11, 40, 0x22, 10, 0x33}},
      {cms::TPixelLayout::Three8, {200, 40, 10}},
  };
  for (const TCase& c : cases) {
    cms::HTRANSFORM t = cms::CreateTransform(srgb, c.In, srgb, cms::TPixelLayout::BGR8,
                                             cms::TRenderingIntent::Perceptual, cms::ctfBestQuality, err);
    ASSERT_NE(t, nullptr) << err;
    uint8_t out[3] = {};
    cms::TransformPixels(t, c.Pixel.data(), out, 1);
    EXPECT_LE(std::abs(out[0] - 10), 1) << int(c.In);
    EXPECT_LE(std::abs(out[1] - 40), 1) << int(c.In);
    EXPECT_LE(std::abs(out[2] - 200), 1) << int(c.In);
    cms::DeleteTransform(t);
  }
  cms::CloseProfile(srgb);
}

TEST(ColorEngine, SwitchedOffTheEngineIsMissing) {
  cms::HCOLORENGINE e = cms::LoadColorEngine();
  EXPECT_NE(e, nullptr);
  cms::FreeColorEngine(e);
  cms::SetColorEnginePresent(false);
  EXPECT_EQ(cms::LoadColorEngine(), nullptr);
  cms::SetColorEnginePresent(true);
}

namespace {

void PutBE(std::vector<uint8_t>& V, size_t At, uint32_t X, int Bytes) {
  for (int i = 0; i < Bytes; ++i) V[At + size_t(i)] = uint8_t(X >> (8 * (Bytes - 1 - i)));
}

long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

// A 208-byte profile whose 16-bit table declares 255 grid points on each of its three
// inputs (99 MB) that its bytes never hold: refused without the engine clearing that much.
TEST(ColorEngine, DeclaredTablesBeyondTheDataAreRefused) {
  std::vector<uint8_t> p(208, 0);
  PutBE(p, 0, uint32_t(p.size()), 4);
  PutBE(p, 8, 0x02100000, 4);
  std::copy_n("mntrRGB Lab ", 12, p.begin() + 12);
  std::copy_n("acsp", 4, p.begin() + 36);
  PutBE(p, 128, 1, 4);
  std::copy_n("A2B0", 4, p.begin() + 132);
  PutBE(p, 136, 144, 4);
  PutBE(p, 140, uint32_t(p.size() - 144), 4);
  std::copy_n("mft2", 4, p.begin() + 144);
  p[152] = 3, p[153] = 3, p[154] = 255;  // inputs, outputs, grid points
  for (int i = 0; i < 3; ++i) PutBE(p, 156 + 16 * size_t(i), 0x00010000, 4);  // identity matrix
  PutBE(p, 192, 2, 2);                                                        // input table entries
  PutBE(p, 194, 2, 2);                                                        // output table entries
  const long before = PeakKiB();
  std::string err;
  cms::HPROFILE h = cms::OpenProfileFromMemory(p.data(), p.size(), err);
  ASSERT_NE(h, nullptr) << err;
  cms::HPROFILE srgb = cms::OpenSRGBProfile();
  EXPECT_EQ(cms::CreateTransform(h, cms::TPixelLayout::RGB8, srgb, cms::TPixelLayout::BGR8,
                                 cms::TRenderingIntent::Perceptual, cms::ctfBestQuality, err),
            nullptr);
  EXPECT_FALSE(err.empty());
  EXPECT_LT(PeakKiB() - before, 32 * 1024);
  cms::CloseProfile(h);
  cms::CloseProfile(srgb);
}
