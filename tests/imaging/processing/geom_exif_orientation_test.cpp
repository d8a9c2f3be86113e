// EXIF orientations against ImageMagick's -orient <name> -auto-orient, on colour and grey images.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "imaging/processing/ie_drawing_routines.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

// A binary PPM as ie24RGB, as ie8g holding its green channel, or spread over the 4 bytes of
// ieCMYK and the 6 bytes of ieRGB48.
std::unique_ptr<TIEBitmap> LoadPPM(const std::string& name, TIEPixelFormat pf) {
  std::ifstream f(std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/imaging/geom/" + name, std::ios::binary);
  std::string magic;
  int32_t w = 0, h = 0, maxv = 0;
  f >> magic >> w >> h >> maxv;
  f.get();
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto b = NewImage(Storage::Memory, w, h, pf);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t o = size_t(y * w + x) * 3;
      const uint8_t r = d.at(o), g = d.at(o + 1), bl = d.at(o + 2);
      if (pf == ie8g)
        SetBytes(*b, x, y, {g});
      else if (pf == ieCMYK)  // four bytes, the fourth made from the others
        SetBytes(*b, x, y, {r, g, bl, uint8_t(r ^ g ^ bl)});
      else if (pf == ieRGB48)  // six bytes, each word with its own low byte
        SetBytes(*b, x, y, {uint8_t(r ^ 0x5A), r, uint8_t(g ^ 0x5A), g, uint8_t(bl ^ 0x5A), bl});
      else
        SetBytes(*b, x, y, {bl, g, r});
    }
  return b;
}

TEST(GeomExifOrientation, EqualsReferenceInEveryPixelSize) {
  for (TIEPixelFormat pf : {ie24RGB, ie8g, ieCMYK, ieRGB48})
    for (int32_t o = 2; o <= 8; ++o) {
      auto img = LoadPPM("src.ppm", pf);
      auto ref = LoadPPM("src.exif" + std::to_string(o) + ".ppm", pf);
      IEApplyEXIFOrientation(img.get(), o);
      ASSERT_EQ(img->Width(), ref->Width()) << o;
      ASSERT_EQ(img->Height(), ref->Height()) << o;
      ASSERT_EQ(img->PixelFormat(), pf);
      for (int32_t y = 0; y < ref->Height(); ++y)
        for (int32_t x = 0; x < ref->Width(); ++x)
          ASSERT_EQ(GetBytes(*img, x, y), GetBytes(*ref, x, y)) << "orientation " << o << " pf " << int(pf) << " at "
                                                                  << x << "," << y;
    }
}

TEST(GeomExifOrientation, OtherValuesLeaveTheImage) {
  for (int32_t o : {0, 1, 9, -3}) {
    auto img = LoadPPM("src.ppm", ie24RGB);
    auto ref = LoadPPM("src.ppm", ie24RGB);
    IEApplyEXIFOrientation(img.get(), o);
    ASSERT_EQ(img->Width(), 7);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(GetBytes(*img, x, y), GetBytes(*ref, x, y));
  }
}

}  // namespace
