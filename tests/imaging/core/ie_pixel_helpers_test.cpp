/*
 * Checks the small pixel, colour, bit, power and row-length helpers against worked values, then a
 * hash table that tells new values from known ones. The cases lean on the edges: sizes past 32
 * bits, clamps with swapped bounds, widths around block copies, and buckets that collide. Most
 * tests build their own data and call the helpers directly. The grey weights are the exception:
 * they are global state, which one test changes and has to put back for whatever runs after it in
 * the same process.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "imaging/core/ie_defaults.h"
#include "imaging/core/ie_hash.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_tbitmap_helpers.h"

using namespace imaging;

// Bits are rounded up to the alignment, then to whole bytes: 10 pixels of 24 bits make 240 bits,
// 256 after alignment, so 32 bytes. Width 178956971 needs 4294967304 bits, just over 2^32, yet its
// 536870916 bytes fit, so only the final byte count decides whether a row has a length. Zero also
// answers a negative width and an alignment of zero or less.
TEST(PixelHelpers, RowLengths) {
  struct Case { int32_t w, bits, align, len; };
  // Rows that do not fit 32 bits have no length (they wrapped to a few bytes); alignments that
  // are not whole bytes still give rows that hold their pixels.
  const Case cases[] = {{10, 24, 32, 32},       {10, 1, 32, 4},         {3, 8, 8, 3},         {0, 24, 32, 0},
                        {1, 1, 32, 4},          {3, 24, 8, 9},          {5, 48, 32, 32},      {7, 1, 8, 1},
                        {INT32_MAX, 24, 32, 0}, {INT32_MAX, 48, 8, 0},  {178956971, 24, 32, 536870916},
                        {INT32_MAX, 1, 32, 268435456}, {89478485, 24, 32, 268435456}, {-1, 24, 32, 0},
                        {5, 24, -8, 0},         {3, 24, 12, 9},         {1, 12, 12, 2},       {5, 1, 1, 1},
                        {100, 24, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(IEBitmapRowLen(c.w, c.bits, c.align), c.len) << c.w << "x" << c.bits << " align " << c.align;
}

// The three primaries add up to 53 + 181 + 20 = 254 while white gives 255, so the fraction may be
// dropped only from the weighted sum, not from the separate channels.
TEST(PixelHelpers, GrayOfPrimariesWithStartupWeights) {
  EXPECT_EQ(IERGBToGray(IECreateRGB(255, 0, 0)), 53);
  EXPECT_EQ(IERGBToGray(IECreateRGB(0, 255, 0)), 181);
  EXPECT_EQ(IERGBToGray(IECreateRGB(0, 0, 255)), 20);
  EXPECT_EQ(IERGBToGray(IECreateRGB(255, 255, 255)), 255);
  // The weights are read at the time of use.
  const int32_t r = IEGrayWeightR;
  IEGrayWeightR = 0;
  EXPECT_EQ(IERGBToGray(IECreateRGB(255, 0, 0)), 0);
  // The weight is shared by the whole process, so it must be restored. The check before it is an
  // EXPECT, which lets the test go on to this line even when it fails.
  IEGrayWeightR = r;
}

TEST(PixelHelpers, MinMaxClamp) {
  EXPECT_EQ(IEClampToByte(-1), 0);
  EXPECT_EQ(IEClampToByte(256), 255);
  EXPECT_EQ(IEClampToByte(255), 255);
  EXPECT_EQ(IEClamp(5, 5, 10), 5);
  EXPECT_EQ(IEClamp(10, 5, 10), 10);
  EXPECT_EQ(IEClamp(7, 5, 10), 7);
  EXPECT_EQ(IEClamp(3, 10, 5), 10);  // lo > hi: lo for v <= lo
  EXPECT_EQ(IEClamp(12, 10, 5), 5);  // hi otherwise
  EXPECT_EQ(IEMin(-3, 2), -3);
  EXPECT_EQ(IEMax(-3, 2), 2);
  EXPECT_EQ(IECeil(1.2L), 2);
  EXPECT_EQ(IECeil(-1.2L), -1);
  // A plain cast to integer cuts towards zero and would give -1 here; the floor has to step down
  // to -2.
  EXPECT_EQ(IEFloor(-1.2L), -2);
  EXPECT_EQ(IEFloor(3.0L), 3);
  int32_t x1 = 5, y1 = 1, x2 = 2, y2 = 4;
  // The x pair and the y pair are ordered independently: 5 and 2 change places while 1 and 4 stay,
  // so the result is the same rectangle given by its top left and bottom right corners.
  IEOrderCorners(x1, y1, x2, y2);
  EXPECT_EQ((std::vector<int32_t>{x1, y1, x2, y2}), (std::vector<int32_t>{2, 1, 5, 4}));
}

TEST(PixelHelpers, ColourPacking) {
  // Runs through all 16,777,216 plain colours; FAIL leaves the test at the first one that does not
  // survive the round trip.
  for (TColor v = 0; v <= 0xFFFFFF; ++v)
    if (IERGBToTColor(IETColorToRGB(v)) != v) FAIL() << v;
  // System colours resolve through the platform's table first.
  const TRGB face = IETColorToRGB(platform::clBtnFace);
  EXPECT_EQ(IERGBToTColor(face), TColor(platform::ColorToRGB(platform::clBtnFace)));
  const TRGB red = IETColorToRGB(0x0000FF);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.b, 0);
  // A TColor keeps red in its lowest byte, so 0x030201 reads as blue 3, green 2, red 1. The record
  // below lies in memory as blue, green, red, while IERGBToDWord puts red in the highest of its
  // three bytes; mixing up these orders swaps red and blue.
  const TRGBA a = IETColorToRGBA(0x030201, 9);
  EXPECT_EQ((std::vector<int>{a.b, a.g, a.r, a.a}), (std::vector<int>{3, 2, 1, 9}));
  const TRGB c = IECreateRGB(1, 2, 3);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&c);
  EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2]}), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(IERGBToDWord(c), 0x010203u);
}

TEST(PixelHelpers, BitsAndWords) {
  // Only the one bits count, not the zeros below them: 0xF800 is five ones followed by eleven
  // zeros.
  EXPECT_EQ(IEMaskBitLength(0xF800), 5);
  EXPECT_EQ(IEMaskBitLength(0xFFFFFFFF), 32);
  EXPECT_EQ(IEMaskBitLength(0), 0);
  EXPECT_EQ(IEMaskBitLength(0x80000000u), 1);
  EXPECT_EQ(IEMaskBitLength(0x07E0), 6);
  // The logarithm is rounded up, so 256 gives 8 but 257 already needs 9. Zero has no logarithm and
  // is answered with -1.
  const std::pair<int32_t, int32_t> logs[] = {{1, 0}, {2, 1}, {3, 2}, {256, 8}, {257, 9}, {0, -1}};
  for (auto [n, k] : logs) EXPECT_EQ(IECeilLog2(n), k) << n;
  // Starting from 0x01 tells a full reversal from a mere swap of the two halves, which would give
  // 0x10; 0x0F alone could not show the difference.
  uint8_t b = 0x01;
  IEReverseBits8(b);
  EXPECT_EQ(b, 0x80);
  b = 0x0F;
  IEReverseBits8(b);
  EXPECT_EQ(b, 0xF0);
  uint32_t w = 1;
  IEReverseBits32(w);
  EXPECT_EQ(w, 0x80000000u);
  EXPECT_EQ(IESwapWord(0x1234), 0x3412);
  EXPECT_EQ(IESwapDWord(0x12345678u), 0x78563412u);
  uint16_t arr[2] = {0x0102, 0xA0B0};
  // The count is in words, not bytes: 2 covers the whole array.
  IESwapWordArray(arr, 2);
  EXPECT_EQ(arr[0], 0x0201);
  EXPECT_EQ(arr[1], 0xB0A0);
}

// Widths around the 16- and 64-pixel steps, whose 24-bit stores reach past the group: every
// pixel lands in its place and nothing is written past the row's last byte.
TEST(PixelHelpers, SplitAndJoinFourBytePixels) {
  for (const int32_t w : {0, 1, 2, 15, 16, 17, 18, 19, 33, 34, 35, 50, 63, 64, 65, 81, 127, 128, 147, 1024}) {
    for (const bool withAlpha : {true, false}) {
      SCOPED_TRACE(testing::Message() << "width " << w << (withAlpha ? " with alpha" : " without alpha"));
      std::vector<uint8_t> bgra(size_t(w) * 4);
      // The product alone repeats after 256 bytes, which is 64 pixels. The second term shifts each
      // such stretch by 11, so byte 0 is 1 and byte 256 is 12, and a group copied from 64 pixels
      // away is noticed.
      for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = uint8_t(i * 37 + (i >> 8) * 11 + 1);
      constexpr uint8_t kGuard = 0xA5;
      // Eight spare bytes follow each row and must keep the guard value. With a null alpha pointer
      // the whole alpha buffer must keep it too.
      std::vector<uint8_t> bgr(size_t(w) * 3 + 8, kGuard), alpha(size_t(w) + 8, kGuard);
      IESplitBGRARow(bgra.data(), bgr.data(), withAlpha ? alpha.data() : nullptr, w);
      for (int32_t x = 0; x < w; ++x) {
        ASSERT_EQ(bgr[x * 3], bgra[x * 4]) << x;
        ASSERT_EQ(bgr[x * 3 + 1], bgra[x * 4 + 1]) << x;
        ASSERT_EQ(bgr[x * 3 + 2], bgra[x * 4 + 2]) << x;
        ASSERT_EQ(alpha[x], withAlpha ? bgra[x * 4 + 3] : kGuard) << x;
      }
      for (size_t i = size_t(w) * 3; i < bgr.size(); ++i) ASSERT_EQ(bgr[i], kGuard) << i;
      for (size_t i = size_t(w); i < alpha.size(); ++i) ASSERT_EQ(alpha[i], kGuard) << i;

      // The same pixels read as red, green, blue, alpha.
      std::vector<uint8_t> swapped(bgr.size(), kGuard), swappedAlpha(alpha.size(), kGuard);
      IESplitRGBARow(bgra.data(), swapped.data(), withAlpha ? swappedAlpha.data() : nullptr, w);
      for (int32_t x = 0; x < w; ++x) {
        ASSERT_EQ(swapped[x * 3], bgra[x * 4 + 2]) << x;
        ASSERT_EQ(swapped[x * 3 + 1], bgra[x * 4 + 1]) << x;
        ASSERT_EQ(swapped[x * 3 + 2], bgra[x * 4]) << x;
      }
      for (size_t i = size_t(w) * 3; i < swapped.size(); ++i) ASSERT_EQ(swapped[i], kGuard) << i;
      // Compares the guard bytes as well, so it covers both the alpha values and the untouched
      // buffer of the case without alpha.
      EXPECT_TRUE(swappedAlpha == alpha);

      std::vector<uint8_t> joined(size_t(w) * 4 + 8, kGuard);
      // The input is the output of the split above, which the assertions have already checked, so
      // a difference found here belongs to the join. Without alpha the fourth byte is filled with
      // 255.
      IEJoinBGRARow(bgr.data(), withAlpha ? alpha.data() : nullptr, joined.data(), w);
      for (int32_t x = 0; x < w; ++x) {
        ASSERT_EQ(std::vector<uint8_t>(joined.begin() + x * 4, joined.begin() + x * 4 + 3),
                  std::vector<uint8_t>(bgra.begin() + x * 4, bgra.begin() + x * 4 + 3))
            << x;
        ASSERT_EQ(joined[x * 4 + 3], withAlpha ? bgra[x * 4 + 3] : 255) << x;
      }
      for (size_t i = size_t(w) * 4; i < joined.size(); ++i) ASSERT_EQ(joined[i], kGuard) << i;
    }
  }
}

TEST(PixelHelpers, Powers) {
  // Zero to a negative power is defined as 0 here, where the standard pow gives infinity.
  EXPECT_DOUBLE_EQ(IEPowerDouble(0, -1), 0);
  EXPECT_DOUBLE_EQ(IEPowerDouble(0, 0), 1);
  EXPECT_DOUBLE_EQ(IEPowerDouble(2, 10), 1024);
  EXPECT_DOUBLE_EQ(IEPowerDouble(2, -2), 0.25);
  EXPECT_DOUBLE_EQ(IEPowerDouble(2, -3), 0.125);
  EXPECT_NEAR(IEPowerDouble(4, 0.5), 2, 1e-15);
  // This exponent lies above the 32-bit integer range, so it must not be forced into an int32_t on
  // the way.
  EXPECT_DOUBLE_EQ(IEPowerDouble(0, 3e9), 0);
  // IEIntPower takes the exponent first: (-3, 2) is 2^-3 = 0.125 and (5, 3) is 3^5 = 243. IEPower
  // below takes the base first.
  EXPECT_EQ(double(IEIntPower(-3, 2)), 0.125);
  EXPECT_EQ(double(IEIntPower(5, 3)), 243);
  EXPECT_EQ(double(IEPower(3, 0)), 1);
  EXPECT_EQ(double(IEPower(0, 2)), 0);
  EXPECT_EQ(double(IEPower(2, 8)), 256);
  EXPECT_NEAR(double(IEPower(9, 0.5)), 3, 1e-15);
}

TEST(PixelHelpers, YCbCr) {
  TRGB c;
  IEYCbCrToRGB(c, 128, 128, 128);
  EXPECT_EQ(c, IECreateRGB(128, 128, 128));
  // With the usual JPEG weights red comes to 255 + 1.402 * 127, about 433, and has to be clamped.
  // The all-zero colour below drives red and blue under 0 instead.
  IEYCbCrToRGB(c, 255, 128, 255);
  EXPECT_EQ(c.r, 255);
  IEYCbCrToRGB(c, 0, 0, 0);
  EXPECT_EQ(c.r, 0);
  EXPECT_EQ(c.b, 0);
}

TEST(PixelHelpers, PixelFormatTables) {
  // Both lists are indexed by the numeric value of the pixel format and must have an entry for
  // each of the IEPixelFormatCount formats, in the same order as the enumeration.
  const int32_t bits[] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
  const int32_t channels[] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};
  for (int i = 0; i < IEPixelFormatCount; ++i) {
    EXPECT_EQ(IEPixelFormatBits[i], bits[i]) << i;
    EXPECT_EQ(IEPixelFormatChannels[i], channels[i]) << i;
  }
  EXPECT_STREQ(IEPixelFormatName(ieCIELab), "ieCIELab");
}

// A table of 2^bits buckets: counts of bits outside 0 .. 16 are brought into it (1 << 32 and
// more is no number of buckets; 2^31 of them wrapped negative).
TEST(Hash1, BucketBitsOutsideTheirRange) {
  const int32_t cases[][2] = {{-1, 1}, {INT32_MIN, 1}, {13, 1 << 13}, {16, 1 << 16}, {31, 1 << 16}, {32, 1 << 16}, {INT32_MAX, 1 << 16}};
  for (const auto& c : cases) {
    THash1 h(c[0]);
    EXPECT_EQ(h.BucketCount(), c[1]) << c[0];
    EXPECT_EQ(h.Insert(0xABCDEF), 1);
    EXPECT_EQ(h.Insert(0xABCDEF), 0);
  }
}

// Zero bits leave a single bucket, so two different values have to share it; inserting 1 again
// returns 0 and leaves the count at 2.
TEST(Hash1, CountsDistinctValuesAndChains) {
  THash1 one(0);
  EXPECT_EQ(one.BucketCount(), 1);
  EXPECT_EQ(one.Insert(1), 1);
  EXPECT_EQ(one.Insert(2), 1);
  EXPECT_EQ(one.Insert(1), 0);
  EXPECT_EQ(one.Count(), 2);
  EXPECT_EQ(one.State(0), 2);

  // Four bits make 16 buckets, and 0x13, 0x23 and 0x33 all land in bucket 3. A null item means
  // that the value sits in the bucket itself, and its data word is then reached through the bucket
  // number.
  THash1 h(4);
  int32_t bucket;
  THash1Item* item;
  EXPECT_EQ(h.InsertItem(0x13, bucket, item), 1);
  EXPECT_EQ(bucket, 3);
  EXPECT_EQ(item, nullptr);  // held directly
  h.Data(3) = 77;
  EXPECT_EQ(h.InsertItem(0x23, bucket, item), 1);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->value, 0x23u);
  // The old direct value moved into the chain with its data word, first.
  ASSERT_EQ(h.State(3), 2);
  EXPECT_EQ(h.Chain(3)->value, 0x13u);
  EXPECT_EQ(h.Chain(3)->data, 77);
  EXPECT_EQ(h.Chain(3)->next, item);
  // Later values go to the end of the chain, so the order of insertion is kept.
  EXPECT_EQ(h.InsertItem(0x33, bucket, item), 1);
  EXPECT_EQ(h.Chain(3)->next->next, item);
  EXPECT_EQ(h.Insert(0x23), 0);
  EXPECT_EQ(h.Count(), 3);
}

TEST(PixelHelpers, GUIBitmapFormats) {
  using platform::TPixelFormat;
  const std::pair<TPixelFormat, int32_t> bits[] = {
      {TPixelFormat::pf1bit, 1},   {TPixelFormat::pf4bit, 4},   {TPixelFormat::pf8bit, 8},
      {TPixelFormat::pf15bit, 15}, {TPixelFormat::pf16bit, 16}, {TPixelFormat::pf24bit, 24},
      {TPixelFormat::pf32bit, 32}, {TPixelFormat::pfDevice, 0}, {TPixelFormat::pfCustom, 0}};
  for (auto [pf, b] : bits) EXPECT_EQ(IETPixelFormatBits(pf), b);
  EXPECT_EQ(IETPixelFormatToIE(TPixelFormat::pf1bit), ie1g);
  // Four-bit pixels map to the eight-bit palette format, so their depth changes on the way in.
  EXPECT_EQ(IETPixelFormatToIE(TPixelFormat::pf4bit), ie8p);
  EXPECT_EQ(IETPixelFormatToIE(TPixelFormat::pf8bit), ie8p);
  EXPECT_EQ(IETPixelFormatToIE(TPixelFormat::pf32bit), ie24RGB);
  EXPECT_EQ(IETBitmapRowLen(10, TPixelFormat::pf24bit), 32);
  // Three 4-bit pixels take 12 bits, rounded up to a 32-bit boundary: 4 bytes.
  EXPECT_EQ(IETBitmapRowLen(3, TPixelFormat::pf4bit), 4);
}
