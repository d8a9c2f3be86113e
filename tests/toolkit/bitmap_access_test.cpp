// The bitmap's pixel reads, the gamma table and the measuring pair.
#include <gtest/gtest.h>

#include "blend_models.h"
#include "toolkit/blend.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/gamma_table.h"
#include "toolkit/interpolate_quad.h"

namespace {

using namespace toolkit;

// Pixel (x, y) of a test bitmap: distinct and opaque.
TColor32 At(int32_t X, int32_t Y) { return 0xFF000000u | (uint32_t(X) << 16) | (uint32_t(Y) << 8) | 0x40; }

// Covers the full width and height through raw pixel pointers, so it does not depend on the read
// functions under test.
void Fill(TBT32Bitmap& B) {
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x) *BT32BitmapPixelPtr(&B, x, y) = At(x, y);
}

TEST(GammaTable, ValuesForGamma07) {
  // The environment set gamma 0.7, as the toolkit's start-up does.
  const int idx[] = {0, 1, 64, 128, 192, 254, 255};
  // The values follow 255 * (i / 255) ^ 0.7, rounded. For 64 that is about 96.9, hence 97, and
  // both ends stay fixed at 0 and 255.
  const int want[] = {0, 5, 97, 157, 209, 254, 255};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(GammaTable[idx[i]], want[i]) << idx[i];
}

TEST(BitmapReads, IntegerReads) {
  TBT32Bitmap b(10, 10);
  Fill(b);
  b.OuterColor = 0x12345678;
  EXPECT_EQ(BT32BitmapPixel(&b, 3, 4), At(3, 4));
  EXPECT_EQ(BT32BitmapScanLine(&b, 2)[5], At(5, 2));
  EXPECT_EQ(BT32BitmapBounds(&b), MakeRect(0, 0, 10, 10));
  // The safe read is limited by the clip rectangle and not by the bitmap, so column 0 gives the
  // outer colour although the pixel exists.
  b.SetClipRect(MakeRect(1, 1, 9, 9));
  EXPECT_EQ(BT32BitmapPixelSafe(&b, 1, 8), At(1, 8));
  EXPECT_EQ(BT32BitmapPixelSafe(&b, 9, 8), 0x12345678u);  // right edge excluded
  EXPECT_EQ(BT32BitmapPixelSafe(&b, 0, 4), 0x12345678u);
}

TEST(BitmapReads, WrappedWithRepeat) {
  TBT32Bitmap b(4, 4);
  Fill(b);
  b.SetWrapMode(TEdgeMode::emRepeat);
  // Repeat takes 5 to 1 and -1 to 3 in a size of 4. Clamp, below, stops the same position at
  // column 3 and row 0.
  EXPECT_EQ(BT32BitmapPixelWrapped(&b, 5, -1), At(1, 3));
  b.SetWrapMode(TEdgeMode::emClamp);
  EXPECT_EQ(BT32BitmapPixelWrapped(&b, 5, -1), At(3, 0));
}

// Records what the bitmap read hands to the bilinear routine.
struct QuadCall {
  uint32_t WX = 0, WY = 0;
  const TColor32 *Upper = nullptr, *Lower = nullptr;
};
QuadCall LastQuad;
TColor32 RecordQuad(uint32_t WX, uint32_t WY, const TColor32* Upper, const TColor32* Lower) {
  LastQuad = {WX, WY, Upper, Lower};
  // A colour the bitmap does not contain, so getting it back proves that the routine's result is
  // returned unchanged.
  return 0x0BADF00D;
}

TEST(BitmapReads, Sample256PassesGammaWeightsAndTheBlock) {
  TBT32Bitmap b(3, 3);
  Fill(b);
  // The variable is shared by the whole program, so the real routine must be put back at the end.
  const TInterpolateQuadProc saved = InterpolateQuad;
  InterpolateQuad = RecordQuad;
  EXPECT_EQ(BT32BitmapSample256(&b, 1 * 256, 1 * 256), 0x0BADF00Du);
  EXPECT_EQ(LastQuad.WX, 255u);  // GammaTable[255] at a whole pixel
  EXPECT_EQ(LastQuad.WY, 255u);
  EXPECT_EQ(LastQuad.Upper, BT32BitmapPixelPtr(&b, 1, 1));
  EXPECT_EQ(LastQuad.Lower, BT32BitmapPixelPtr(&b, 1, 2));
  // x is 320, which is pixel 1 and fraction 64, and y is pixel 0 and fraction 128. The weights are
  // looked up at 255 minus the fraction, so at 191 and 127.
  BT32BitmapSample256(&b, 256 + 64, 128);
  EXPECT_EQ(LastQuad.WX, GammaTable[255 - 64]);
  EXPECT_EQ(LastQuad.WY, GammaTable[255 - 128]);
  EXPECT_EQ(LastQuad.Upper, BT32BitmapPixelPtr(&b, 1, 0));
  InterpolateQuad = saved;
}

TEST(BitmapReads, Sample256SafeEdges) {
  TBT32Bitmap b(10, 10);
  Fill(b);
  b.OuterColor = 0xDEADBEEF;
  // 9 * 256 lies exactly on the last column and still counts as inside. One 256th further there is
  // no right neighbour, so the outer colour comes back.
  EXPECT_EQ(BT32BitmapSample256Safe(&b, 9 * 256, 4 * 256), At(9, 4));
  EXPECT_EQ(BT32BitmapSample256Safe(&b, 9 * 256 + 1, 0), 0xDEADBEEFu);
  EXPECT_EQ(BT32BitmapSample256Safe(&b, -1, 0), 0xDEADBEEFu);
  // On the last row there is no lower neighbour, and the pixel is returned as it is in spite of
  // the x fraction of 7.
  EXPECT_EQ(BT32BitmapSample256Safe(&b, 3 * 256 + 7, 9 * 256), At(3, 9));
  EXPECT_EQ(BT32BitmapSample256Safe(&b, 2 * 256, 2 * 256), BT32BitmapSample256(&b, 512, 512));
}

TEST(BitmapReads, FixedFormsRoundToTheNearest24_8Position) {
  TBT32Bitmap b(4, 4);
  Fill(b);
  // 16.16 0x18080 is 24.8 (0x18080 + 127) shr 8 = 0x180.
  EXPECT_EQ(BT32BitmapSampleFixed(&b, 0x18080, 0x10000), BT32BitmapSample256(&b, 0x180, 0x100));
  EXPECT_EQ(BT32BitmapSampleFixedSafe(&b, 0x18080, 0x10000), BT32BitmapSample256Safe(&b, 0x180, 0x100));
  b.OuterColor = 0x01020304;
  // -0x10000 is one whole pixel to the left of the bitmap.
  EXPECT_EQ(BT32BitmapSampleFixedSafe(&b, -0x10000, 0), 0x01020304u);
}

TEST(BitmapReads, FixedWrappedMixesTowardsTheRightAndLowerPixels) {
  // With a single row, the lower neighbour wraps to the same row, so only the horizontal mix can
  // change the colour.
  TBT32Bitmap b(2, 1);
  const TColor32 left = 0xFF000000, right = 0xFFC8C8C8;
  *BT32BitmapPixelPtr(&b, 0, 0) = left;
  *BT32BitmapPixelPtr(&b, 1, 0) = right;
  b.SetWrapMode(TEdgeMode::emRepeat);
  // 0x8000 is half a pixel, or 128 of 256. The channels are 0 and 200, so the mix should be close
  // to 100.
  const TColor32 mid = BT32BitmapSampleFixedWrapped(&b, 0x8000, 0);
  EXPECT_EQ(mid, MixValue(right, left, 128));
  EXPECT_NEAR(double((mid >> 16) & 0xFF), 100.0, 1.0);  // weight 128 for the right pixel
  // A quarter further the right pixel weighs 192.
  EXPECT_EQ(BT32BitmapSampleFixedWrapped(&b, 0xC000, 0), MixValue(right, left, 192));
}

TEST(BitmapReads, MeasuringRestoresTheAreaHandler) {
  TBT32Bitmap b(2, 2);
  int first = 0, second = 0;
  b.OnAreaChanged = TAreaChangedEvent([&](platform::TObject*, const TRect&, uint32_t) { ++first; });
  // Kept as a copy, because the member itself is replaced while measuring.
  const TAreaChangedEvent original = b.OnAreaChanged;
  BT32BitmapBeginMeasuring(&b, TAreaChangedEvent([&](platform::TObject*, const TRect&, uint32_t) { ++second; }));
  EXPECT_TRUE(b.Measuring);
  // Goes to the temporary handler. The same call after the end goes to the original, so both
  // counters finish at 1.
  b.OnAreaChanged(&b, MakeRect(0, 0, 1, 1), 0);
  BT32BitmapEndMeasuring(&b);
  EXPECT_FALSE(b.Measuring);
  EXPECT_TRUE(b.OnAreaChanged == original);
  b.OnAreaChanged(&b, MakeRect(0, 0, 1, 1), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

}  // namespace
