// Development of the three-layer sensor against the independent rendering made by
// tests/fixtures/imaging/raw/foveon_reference.py.
#include <gtest/gtest.h>

#include "common/test_paths.h"
#include "platform/rtl/binary_io.h"
#include "raw_test_util.h"

using namespace imaging;

namespace {

// Checks foveon_interpolate by running it on a synthetic frame and comparing each 16-bit sample
// with a stored rendering, then by running it on frames of 1, 2 and 4 pixels a side. Both tests
// first call Load with a loader that does nothing, so that the image is there to be filled by hand
// before the development rewrites it in place.
TEST(RAWThreeLayer, DevelopmentGivesTheReferenceValues) {
  const int32_t w = 16, h = 12;
  platform::TMemoryStream expected;
  expected.LoadFromFile(testing_support::FixturePath("imaging/raw/foveon_interpolated.bin"));
  // Three 16-bit samples a pixel make 6 bytes, so 16 by 12 pixels need 1152; a shorter fixture
  // would let the comparison below read past its end.
  ASSERT_EQ(expected.Size(), int64_t(w) * h * 6);

  rawtest::TRAWRun r(std::vector<uint8_t>(16));
  TIERAWState& s = *r.S;
  s.Width = s.RawWidth = w;
  s.Height = s.RawHeight = h;
  s.Filters = 0;
  s.DataOffset = 0;
  ASSERT_TRUE(r.Load([](TIERAWState&) {}));
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col)
      for (int32_t c = 0; c < 3; ++c) s.Image[row * w + col][c] = uint16_t(200 + ((row * 29 + col * 13 + c * 71) % 97) * 30);
  foveon_interpolate(s);
  const uint8_t* want = expected.Memory();
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col)
      for (int32_t c = 0; c < 3; ++c)
        ASSERT_EQ(s.Image[row * w + col][c], platform::GetLE16(want + ((row * w + col) * 3 + c) * 2))
            << "row " << row << ", column " << col << ", colour " << c;
}

TEST(RAWThreeLayer, TinyPicturesDevelopWithoutTouchingOutside) {
  for (int32_t size : {1, 2, 4}) {
    rawtest::TRAWRun r(std::vector<uint8_t>(16));
    r.S->Width = r.S->RawWidth = r.S->Height = r.S->RawHeight = size;
    r.S->Filters = 0;
    ASSERT_TRUE(r.Load([](TIERAWState&) {}));
    for (int32_t i = 0; i < size * size; ++i)
      for (int32_t c = 0; c < 3; ++c) r.S->Image[i][c] = 1000;
    foveon_interpolate(*r.S);  // sanitizers watch the work rows
  }
}

}  // namespace
