// The colour engine layer: profiles it refuses, layouts that do not suit a profile, the
// byte order of the layouts, and the switch that makes the engine missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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
