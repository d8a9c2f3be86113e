// Flips, right-angle turns and rotation sizes, checked against reference images made by
// ImageMagick (tests/fixtures/imaging/geom/make_fixtures.sh).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "imaging/processing/ie_geometry_ops.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_proc_geometry.h"
#include "imaging/processing/ie_rotate.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

std::string GeomFixture(const std::string& name) {
  return std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/imaging/geom/" + name;
}

// Binary PPM (P6) into ie24RGB, binary PBM (P4) into ie1g (set bit = white, so PBM's 1 = clear).
std::unique_ptr<TIEBitmap> LoadPNM(const std::string& name, Storage s = Storage::Memory) {
  std::ifstream f(GeomFixture(name), std::ios::binary);
  std::string magic;
  int32_t w = 0, h = 0, maxv = 1;
  f >> magic >> w >> h;
  // A P4 header ends after the height. Reading a maximum value there as well would swallow pixel
  // data.
  if (magic == "P6") f >> maxv;
  // Exactly one whitespace byte parts the header from the pixels. Skipping whitespace in general
  // would also drop leading pixel bytes that happen to look like blanks.
  f.get();
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const bool bits = magic == "P4";
  auto b = NewImage(s, w, h, bits ? ie1g : ie24RGB);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (bits) {
        // P4 rows are padded to whole bytes, so a width of 9 takes 2 bytes a row.
        const int32_t rb = (w + 7) / 8;
        // The leftmost pixel is the top bit: x = 9 reads byte 1 of the row, shifted right by 6. A
        // file shorter than its header promises makes at() throw instead of reading past the end.
        const bool black = (data.at(size_t(y * rb + x / 8)) >> (7 - x % 8)) & 1;
        SetBytes(*b, x, y, {uint8_t(black ? 0 : 1)});
      } else {
        const size_t o = size_t(y * w + x) * 3;
        // The file stores red first, while ie24RGB rows hold blue first, hence the reversed order.
        SetBytes(*b, x, y, {data.at(o + 2), data.at(o + 1), data.at(o)});
      }
    }
  return b;
}

// Sizes and format are compared before any pixel, so the loop never asks b for a pixel outside it.
// A failing ASSERT leaves only this helper; the calling test goes on with its next statement.
void ExpectSamePixels(TIEBitmap& a, TIEBitmap& b, const std::string& what) {
  ASSERT_EQ(a.Width(), b.Width()) << what;
  ASSERT_EQ(a.Height(), b.Height()) << what;
  ASSERT_EQ(a.PixelFormat(), b.PixelFormat()) << what;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) {
      auto pa = GetBytes(a, x, y), pb = GetBytes(b, x, y);
      // A set bit may be reported as any non-zero value, so both sides are reduced to 0 or 1
      // before they are compared.
      if (a.PixelFormat() == ie1g) {
        pa[0] = pa[0] != 0;
        pb[0] = pb[0] != 0;
      }
      ASSERT_EQ(pa, pb) << what << " at " << x << "," << y;
    }
}

TEST(GeomRotateFlip, RightAnglesAndFlipsEqualReference) {
  struct Case {
    const char* suffix;
    int kind;  // 0 rotate, 1 flip
    double arg;
  };
  // Rotate turns counter-clockwise for positive angles and ImageMagick clockwise, so 90 is checked
  // against rot_m90 and -90 against rot_90. For flips the argument is the direction: 0 mirrors
  // left to right (flop), 1 top to bottom (flip).
  const Case cases[] = {{"rot_m90", 0, 90},  {"rot_90", 0, -90},   {"rot_90", 0, 270}, {"rot_180", 0, 180},
                        {"rot_180", 0, -180}, {"flop", 1, 0},      {"flip", 1, 1}};
  for (const char* base : {"src.ppm", "src.pbm"})
    for (Storage s : {Storage::Memory, Storage::File})
      for (const Case& c : cases) {
        // Dropping the three letters of "src" leaves the extension, so "src.pbm" with "flop" gives
        // the reference "src.flop.pbm".
        const std::string ext = std::string(base).substr(3);
        const std::string what = std::string(base) + " " + c.suffix + " " + StorageName(s);
        auto img = LoadPNM(base, s);
        // The reference stays in memory for both storages, so a file-backed result is compared
        // with pixels that did not pass through the same storage.
        auto ref = LoadPNM(std::string("src.") + c.suffix + ext);
        TVoradIrProc proc(nullptr);
        proc.SetAttachedIEBitmap(img.get());
        if (c.kind == 0)
          proc.Rotate(c.arg, false, 0, 0xFFFFFF);
        else
          proc.Flip(uint8_t(c.arg));
        ExpectSamePixels(*img, *ref, what);
        // The shear rotation reduces right angles to exact turns as well.
        if (c.kind == 0) {
          // Loaded afresh, because the processor has already turned img in place.
          auto img2 = LoadPNM(base, s);
          IEShearRotate(img2.get(), true, nullptr, nullptr, 0xFFFFFF, c.arg);
          ExpectSamePixels(*img2, *ref, what + " shear");
        }
      }
}

// An angle of 0 returns without the finish event, whereas 360 runs as an operation: it raises the
// event once and must give back the same pixels.
TEST(GeomRotateFlip, Rotate360IsCopyAndZeroDoesNothing) {
  auto img = LoadPNM("src.ppm");
  auto ref = LoadPNM("src.ppm");
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(img.get());
  int finished = 0;
  proc.OnFinishWork = [&](platform::TObject*) { ++finished; };
  proc.Rotate(0, false, 0, 0);
  EXPECT_EQ(finished, 0);
  proc.Rotate(360, false, 0, 0);
  EXPECT_EQ(finished, 1);
  ExpectSamePixels(*img, *ref, "360");
}

// Rows laid out wider than their pixels (a row alignment of many bits) flip as any others: the
// mirror was written a whole source row, padding included, into each row of a work image of
// the default layout, past the end of its block.
TEST(GeomRotateFlip, FlipOfRowsWiderThanTheirPixels) {
  for (TIEPixelFormat pf : {ie1g, ie8g, ie24RGB})
    for (uint8_t direction : {uint8_t(0), uint8_t(1)}) {
      SCOPED_TRACE(std::to_string(int(pf)) + " direction " + std::to_string(int(direction)));
      auto img = NewImage(Storage::Memory, 13, 6, pf);
      // 8192 bits are 1024 bytes a row, though 13 pixels need only 39 bytes even in ie24RGB.
      ASSERT_TRUE(img->SetRowAlignment(8192));
      FillPattern(*img);
      auto mirror = NewImage(Storage::Memory, 13, 6, pf);
      // The expected image is built pixel by pixel in the default layout, so it does not depend on
      // row length. Direction 1 reads row 5 - y, direction 0 reads column 12 - x.
      for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 13; ++x)
          SetBytes(*mirror, x, y, GetBytes(*img, direction == 1 ? x : 12 - x, direction == 1 ? 5 - y : y));
      IEFlipBitmap(img.get(), direction);
      ExpectSamePixels(*img, *mirror, "flip");
    }
}

TEST(GeomRotateFlip, FlipAndRotateCarryAlpha) {
  auto img = NewImage(Storage::Memory, 3, 2, ie24RGB);
  FillPattern(*img);
  img->GetAlphaChannel()->Fill(255);
  // One pixel with alpha 10 among opaque ones serves as a marker that can be followed through both
  // operations.
  img->SetAlphaValue(0, 0, 10);
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(img.get());
  proc.Flip(1);
  // With two rows, the vertical flip moves the marker from (0, 0) to (0, 1).
  EXPECT_EQ(img->GetAlphaValue(0, 1), 10);
  proc.Rotate(90, false, 0, 0);
  // The alpha channel has to turn along with the image, from 3 x 2 to 2 x 3.
  ASSERT_EQ(img->GetAlphaChannel()->Width(), 2);
  // (0, 1) turns counter-clockwise to (1, 2).
  EXPECT_EQ(img->GetAlphaValue(1, 2), 10);
}

TEST(GeomRotateFlip, Rotate45SizeCornersAndAlpha) {
  auto img = NewImage(Storage::Memory, 100, 100, ie24RGB);
  img->Fill(double(0x000000));
  img->GetAlphaChannel()->Fill(255);
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(img.get());
  proc.SetBackground(0x0000FF);  // red
  // The side becomes 100 * (cos 45 + sin 45) = 141.4, kept as 141. With -1 as the fill colour, the
  // corners take the processor's background set above.
  proc.Rotate(45, false, 0, -1);
  ASSERT_EQ(img->Width(), 141);
  ASSERT_EQ(img->Height(), 141);
  // Red is the low byte of the packed colour but the last byte of the stored pixel.
  EXPECT_EQ(GetBytes(*img, 0, 0), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(GetBytes(*img, 140, 140), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(GetBytes(*img, 70, 70), (std::vector<uint8_t>{0, 0, 0}));
  // Corners that no source pixel covers become transparent, while the middle keeps its opacity.
  EXPECT_EQ(img->GetAlphaValue(0, 0), 0);
  EXPECT_EQ(img->GetAlphaValue(70, 70), 255);
}

TEST(GeomRotateFlip, OneBitRotationKeepsBlackCorners) {
  auto img = NewImage(Storage::Memory, 20, 20, ie1g);
  img->Fill(1);
  // White is asked for, yet a 1-bit image gets clear bits in the uncovered corners. As all source
  // bits are set, a clear corner cannot come from the source.
  IERotateSimple(img.get(), 0xFFFFFF, nullptr, nullptr, 30);
  EXPECT_EQ(GetBytes(*img, 0, 0)[0], 0);
  EXPECT_NE(GetBytes(*img, img->Width() / 2, img->Height() / 2)[0], 0);
}

TEST(GeomRotateFlip, ShearAndInterpolatedSizes) {
  auto a = NewImage(Storage::Memory, 100, 50, ie24RGB);
  a->Fill(double(0x808080));
  IEShearRotate(a.get(), true, nullptr, nullptr, 0xFFFFFF, 30);
  // The shear rounds its size up: 100 * cos 30 + 50 * sin 30 = 111.6 gives 112, and 100 * sin 30 +
  // 50 * cos 30 = 93.3 gives 94.
  EXPECT_EQ(a->Width(), 112);
  EXPECT_EQ(a->Height(), 94);
  auto b = NewImage(Storage::Memory, 100, 100, ie24RGB);
  b->Fill(double(0x808080));
  IERotateInterpolated(b.get(), 0xFFFFFF, 1, nullptr, nullptr, 30);
  // 100 * (cos 30 + sin 30) = 136.6, which becomes 137; pixel (68, 68) is then the exact centre.
  EXPECT_EQ(b->Width(), 137);
  EXPECT_EQ(b->Height(), 137);
  // The middle of a uniform image stays uniform under both samplings.
  EXPECT_EQ(GetBytes(*b, 68, 68), (std::vector<uint8_t>{0x80, 0x80, 0x80}));
  auto c = NewImage(Storage::Memory, 100, 100, ie24RGB);
  c->Fill(double(0x808080));
  IERotateInterpolated(c.get(), 0xFFFFFF, 2, nullptr, nullptr, 30);
  EXPECT_EQ(GetBytes(*c, 68, 68), (std::vector<uint8_t>{0x80, 0x80, 0x80}));
}

// Without antialiasing, pixels are moved but never blended, so a colour between source and
// background would show that mixing took place. Both colours read the same in packed and stored
// order.
TEST(GeomRotateFlip, ShearWithoutAntialiasKeepsOnlySourceAndBackground) {
  auto a = NewImage(Storage::Memory, 40, 30, ie24RGB);
  a->Fill(double(0x112233));
  IEShearRotate(a.get(), false, nullptr, nullptr, 0xFFFFFF, -20);
  for (int32_t y = 0; y < a->Height(); ++y)
    for (int32_t x = 0; x < a->Width(); ++x) {
      const auto p = GetBytes(*a, x, y);
      const bool ok = p == std::vector<uint8_t>{0x11, 0x22, 0x33} || p == std::vector<uint8_t>{0xFF, 0xFF, 0xFF};
      ASSERT_TRUE(ok) << x << "," << y;
    }
}

TEST(GeomRotateFlip, ResampleSizes) {
  auto img = NewImage(Storage::Memory, 400, 200, ie24RGB);
  img->Fill(double(0x404040));
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(img.get());
  proc.Resample(-1, -1, rfLanczos3);
  EXPECT_EQ(img->Width(), 400);
  // A width of -1 follows the proportions of the current image: 300 * 400 / 200 = 600.
  proc.Resample(-1, 300, rfLanczos3);
  EXPECT_EQ(img->Width(), 600);
  EXPECT_EQ(img->Height(), 300);
  // A width of 0 keeps the present 600. Following the proportions would have given 200.
  proc.Resample(0, 100, rfLanczos3);
  EXPECT_EQ(img->Width(), 600);
  EXPECT_EQ(img->Height(), 100);
}

TEST(GeomRotateFlip, QuarterTurnRoutines) {
  // 3 x 2 source; (x, y) goes clockwise to (1 - y, x) and counter-clockwise to (y, 2 - x).
  for (TIEPixelFormat pf : {ie24RGB, ie8g, ie8p}) {
    auto src = NewImage(Storage::Memory, 3, 2, pf);
    FillPattern(*src);
    // The targets start empty; the routines give them their size and pixel format.
    TIEBitmap cw, ccw;
    const bool three = pf == ie24RGB;
    // The routines are chosen by bytes per pixel, so ie8p goes through the same one as ie8g.
    ASSERT_TRUE(three ? IERotate90CW24(src.get(), &cw) : IERotate90CW8(src.get(), &cw));
    ASSERT_TRUE(three ? IERotate90CCW24(src.get(), &ccw) : IERotate90CCW8(src.get(), &ccw));
    ASSERT_EQ(cw.Width(), 2);
    ASSERT_EQ(cw.Height(), 3);
    ASSERT_EQ(cw.PixelFormat(), pf);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        // For example, source (2, 0) lands on (1, 2) clockwise and on (0, 0) counter-clockwise.
        EXPECT_EQ(GetBytes(cw, 1 - y, x), GetBytes(*src, x, y)) << pf;
        EXPECT_EQ(GetBytes(ccw, y, 2 - x), GetBytes(*src, x, y)) << pf;
      }
    // The other width refuses.
    TIEBitmap none;
    // A refused call returns false and leaves the target empty.
    EXPECT_FALSE(three ? IERotate90CW8(src.get(), &none) : IERotate90CW24(src.get(), &none));
    EXPECT_EQ(none.Width(), 0);
  }
}

}  // namespace
