// EXIF orientations against ImageMagick's -orient <name> -auto-orient, on colour and grey images.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "imaging/core/ie_drawing_routines.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

// A binary PPM as ie24RGB, or as ie8g holding its green channel.
std::unique_ptr<TIEBitmap> LoadPPM(const std::string& name, TIEPixelFormat pf) {
  std::ifstream f(std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/imaging/geom/" + name, std::ios::binary);
  std::string magic;
  int32_t w = 0, h = 0, maxv = 0;
  f >> magic >> w >> h >> maxv;
  // One whitespace byte separates the header from the samples. Left unread, it would shift every
  // channel by one byte.
  f.get();
  // Stream-buffer iterators keep bytes that look like whitespace, which >> would skip.
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto b = NewImage(Storage::Memory, w, h, pf);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Samples are packed RGB without row padding: at width 7, pixel (2, 1) starts at (7 + 2) * 3
      // = 27. The bitmap stores blue first, hence the reversed order below, and at() throws if the
      // file is too short.
      const size_t o = size_t(y * w + x) * 3;
      if (pf == ie8g)
        SetBytes(*b, x, y, {d.at(o + 1)});
      else
        SetBytes(*b, x, y, {d.at(o + 2), d.at(o + 1), d.at(o)});
    }
  return b;
}

TEST(GeomExifOrientation, EqualsReferenceOnColourAndGrey) {
  for (TIEPixelFormat pf : {ie24RGB, ie8g})
    for (int32_t o = 2; o <= 8; ++o) {
      auto img = LoadPPM("src.ppm", pf);
      auto ref = LoadPPM("src.exif" + std::to_string(o) + ".ppm", pf);
      IEApplyEXIFOrientation(img.get(), o);
      // Orientations 5 to 8 swap width and height, so the 7 x 5 source becomes 5 x 7. Size and
      // format are settled before the pixel loop, which reads img within ref's bounds.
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
    // The orientation is applied in place, so the comparison needs a second, untouched load.
    auto ref = LoadPPM("src.ppm", ie24RGB);
    IEApplyEXIFOrientation(img.get(), o);
    // A quarter turn would make the width 5.
    ASSERT_EQ(img->Width(), 7);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(GetBytes(*img, x, y), GetBytes(*ref, x, y));
  }
}

}  // namespace
