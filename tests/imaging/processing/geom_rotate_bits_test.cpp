// Turns of 1-bit images (done on whole bytes), quarter turns of wider pixels (done in
// tiles) and the image operation's right angles that use them, checked pixel by pixel
// against the turn's definition on sizes that leave partial bytes and partial tiles, with
// random bits in the row padding of the source.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_rotate.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

// Random pixels; the padding bytes and bits past the width get random values too.
std::unique_ptr<TIEBitmap> RandomImage(int32_t w, int32_t h, TIEPixelFormat pf, uint32_t seed,
                                       Storage st = Storage::Memory) {
  auto b = NewImage(st, w, h, pf);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y) {
    auto* p = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t i = 0; i < b->RowLen(); ++i) p[i] = uint8_t(rng());
  }
  return b;
}

// Source pixel that lands on target (x, y) for a turn by 90 (counter-clockwise), -90 or 180.
void SourceOf(int32_t turn, int32_t W, int32_t H, int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
  if (turn == 90) sx = W - 1 - y, sy = x;
  else if (turn == -90) sx = y, sy = H - 1 - x;
  else sx = W - 1 - x, sy = H - 1 - y;
}

struct Size {
  int32_t w, h;
};
// Partial bytes on either side, whole bytes, single rows and columns, more than one tile.
const Size Sizes[] = {{1, 1}, {7, 3}, {8, 8}, {9, 17}, {16, 5}, {23, 40}, {1, 19}, {30, 1}, {64, 9}, {70, 33}};

TEST(GeomRotateBits, OneBitTurnsMovePixelsAndLeavePaddingClear) {
  // Memory images are turned row to row in place, file-backed ones through buffers.
  for (Storage st : {Storage::Memory, Storage::File})
    for (const Size& s : Sizes)
      for (int32_t turn : {90, -90, 270, 180, -180}) {
        const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " by " + std::to_string(turn) +
                                 " " + StorageName(st);
        auto src = RandomImage(s.w, s.h, ie1g, uint32_t(s.w * 100 + s.h), st);
        auto imgp = NewImage(st);
        TIEBitmap& img = *imgp;
        EXPECT_TRUE(img.Assign(src.get()));
        IERotate1Bit(&img, 0, TIEProgressRec(), turn);
        const int32_t t = turn == 270 ? -90 : turn == -180 ? 180 : turn;
        const bool half = t == 180;
        ASSERT_EQ(img.Width(), half ? s.w : s.h) << what;
        ASSERT_EQ(img.Height(), half ? s.h : s.w) << what;
        for (int32_t y = 0; y < img.Height(); ++y) {
          for (int32_t x = 0; x < img.Width(); ++x) {
            int32_t sx, sy;
            SourceOf(t, s.w, s.h, x, y, sx, sy);
            ASSERT_EQ(GetBytes(img, x, y), GetBytes(*src, sx, sy)) << what << " at " << x << "," << y;
          }
          // Bits past the width stay clear, so that row-wise consumers see no stray pixels.
          const auto* row = static_cast<const uint8_t*>(img.ScanLine(y));
          const int32_t tail = img.Width() % 8;
          if (tail) {
            EXPECT_EQ(row[img.Width() / 8] & (0xFF >> tail), 0) << what << " row " << y;
          }
        }
      }
}

TEST(GeomRotateBits, OneBitAngleAgreesWithByteRotation) {
  // The nearest rotation of a 1-bit image and of the same picture as 0/255 bytes share
  // their geometry, so only the packing of bits can differ. One of the two lives in a file,
  // so that the in-place and the buffered ways are checked against each other.
  for (Storage st : {Storage::Memory, Storage::File})
    for (const Size& s : Sizes)
      for (double angle : {2.5, 30.0, -17.0, 135.0})
        for (int32_t bgBit : {0, 1}) {
          const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " by " + std::to_string(angle) +
                                   " bits in " + StorageName(st);
          auto bits = RandomImage(s.w, s.h, ie1g, uint32_t(s.w + s.h * 7), st);
          auto bytes = NewImage(st == Storage::Memory ? Storage::File : Storage::Memory, s.w, s.h, ie8g);
          for (int32_t y = 0; y < s.h; ++y)
            for (int32_t x = 0; x < s.w; ++x) SetBytes(*bytes, x, y, {uint8_t(GetBytes(*bits, x, y)[0] ? 255 : 0)});
          IERotate1Bit(bits.get(), bgBit, TIEProgressRec(), angle);
          IERotateNearest8(bytes.get(), uint8_t(bgBit ? 255 : 0), angle);
          ASSERT_EQ(bits->Width(), bytes->Width()) << what;
          ASSERT_EQ(bits->Height(), bytes->Height()) << what;
          for (int32_t y = 0; y < bits->Height(); ++y) {
            for (int32_t x = 0; x < bits->Width(); ++x)
              ASSERT_EQ(GetBytes(*bits, x, y)[0] * 255, GetBytes(*bytes, x, y)[0]) << what << " at " << x << "," << y;
            const auto* row = static_cast<const uint8_t*>(bits->ScanLine(y));
            const int32_t tail = bits->Width() % 8;
            if (tail) {
              EXPECT_EQ(row[bits->Width() / 8] & (0xFF >> tail), 0) << what << " row " << y;
            }
          }
        }
}

TEST(GeomRotateBits, WidePixelQuarterTurnsAcrossTiles) {
  // 1, 2, 3, 4 and 6 bytes a pixel; the shear rotation reduces right angles to exact turns.
  for (TIEPixelFormat pf : {ie8g, ie16g, ie24RGB, ie32RGB, ieRGB48})
    for (const Size& s : {Size{70, 33}, Size{33, 70}, Size{1, 40}})
      for (int32_t turn : {90, -90, 180}) {
        const std::string what = std::to_string(pf) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                                 " by " + std::to_string(turn);
        auto src = RandomImage(s.w, s.h, pf, uint32_t(pf * 31 + s.w));
        TIEBitmap img;
        EXPECT_TRUE(img.Assign(src.get()));
        IEShearRotate(&img, true, nullptr, TIEProgressEvent(), 0, turn);
        ASSERT_EQ(img.Width(), turn == 180 ? s.w : s.h) << what;
        for (int32_t y = 0; y < img.Height(); ++y)
          for (int32_t x = 0; x < img.Width(); ++x) {
            int32_t sx, sy;
            SourceOf(turn, s.w, s.h, x, y, sx, sy);
            ASSERT_EQ(GetBytes(img, x, y), GetBytes(*src, sx, sy)) << what << " at " << x << "," << y;
          }
      }
}

TEST(GeomRotateBits, ProcRightAngleRotationMatchesPixelTurn) {
  // Rotation without antialiasing by right angles, every pixel size, every storage (GUI
  // bitmaps hold fewer formats): the image is turned whole, its palette kept, and the
  // padding bits of 1-bit rows stay clear.
  const Size sizes[] = {{1, 1}, {9, 17}, {1, 19}, {30, 1}, {70, 33}, {33, 70}};
  const std::vector<TIEPixelFormat> all = {ie1g, ie8p, ie16g, ie24RGB, ie32f, ieRGB48}, gui = {ie1g, ie8p, ie24RGB};
  for (Storage st : {Storage::Memory, Storage::File, Storage::GUIBitmap})
    for (TIEPixelFormat pf : st == Storage::GUIBitmap ? gui : all)
      for (const Size& s : sizes)
        for (int32_t angle : {90, -90, 270, -270, 180, -180, 450}) {
          const std::string what = std::to_string(pf) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                                   " by " + std::to_string(angle) + " " + StorageName(st);
          auto src = RandomImage(s.w, s.h, pf, uint32_t(pf * 977 + s.w * 31 + s.h), st);
          if (pf == ie8p)
            for (int32_t i = 0; i < 256; ++i)
              src->SetPaletteColor(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
          auto img = NewImage(st);
          EXPECT_TRUE(img->Assign(src.get()));
          TVoradIrProc proc(nullptr);
          proc.SetAttachedIEBitmap(img.get());
          proc.Rotate(angle, false, 0, 0);
          const int32_t t = (angle % 360 + 540) % 360 - 180;  // -180..179
          const int32_t turn = t == -180 ? 180 : t;
          ASSERT_EQ(img->PixelFormat(), pf) << what;
          ASSERT_EQ(img->Width(), turn == 180 ? s.w : s.h) << what;
          ASSERT_EQ(img->Height(), turn == 180 ? s.h : s.w) << what;
          for (int32_t y = 0; y < img->Height(); ++y) {
            for (int32_t x = 0; x < img->Width(); ++x) {
              int32_t sx, sy;
              SourceOf(turn, s.w, s.h, x, y, sx, sy);
              ASSERT_EQ(GetBytes(*img, x, y), GetBytes(*src, sx, sy)) << what << " at " << x << "," << y;
            }
            const int32_t tail = img->Width() % 8;
            if (pf == ie1g && tail) {
              const auto* row = static_cast<const uint8_t*>(img->ScanLine(y));
              EXPECT_EQ(row[img->Width() / 8] & (0xFF >> tail), 0) << what << " row " << y;
            }
          }
          if (pf == ie8p)
            for (int32_t i : {0, 1, 128, 255}) {
              const TRGB a = img->GetPaletteColor(i), b = src->GetPaletteColor(i);
              EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << what << " palette " << i;
            }
        }
}

}  // namespace
