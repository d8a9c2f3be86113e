// Colour operations of TVoradIrProc and the colour routines beside them.
#include <gtest/gtest.h>

#include <set>

#include "imaging/core/convert/ie_threshold.h"
#include "imaging/processing/ie_color_ops.h"
#include "imaging/processing/ie_proc.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

std::unique_ptr<TIEBitmap> Solid(int32_t w, int32_t h, TRGB c, Storage s = Storage::Memory) {
  auto b = NewImage(s, w, h, ie24RGB);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->SetPixel24(x, y, c);
  return b;
}

// Any non-zero value counts as a set bit. Only pixels inside the width are visited, so row padding
// does not affect the count.
int32_t CountBits(TIEBitmap& b, bool value) {
  int32_t n = 0;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) n += (GetBytes(b, x, y)[0] != 0) == value;
  return n;
}

// Dithering must not put stray dots into pure white or pure black. A width of 19 ends each row in
// a partial byte, so the last three pixels are covered too.
TEST(ProcColorOps, OrderedDitherOfWhiteAndBlack) {
  for (Storage s : {Storage::Memory, Storage::File}) {
    auto white = Solid(19, 9, IECreateRGB(255, 255, 255), s);
    TVoradIrProc proc(nullptr);
    proc.SetAttachedIEBitmap(white.get());
    // With two colours, false selects the ordered dither and true the mean threshold used in the
    // next test.
    proc.ConvertTo(2, false);
    ASSERT_EQ(white->PixelFormat(), ie1g);
    EXPECT_EQ(CountBits(*white, true), 19 * 9);
    auto black = Solid(19, 9, IECreateRGB(0, 0, 0), s);
    // One processor can be moved to another image; the second conversion works on black alone.
    proc.SetAttachedIEBitmap(black.get());
    proc.ConvertTo(2, false);
    EXPECT_EQ(CountBits(*black, false), 19 * 9);
  }
}

TEST(ProcColorOps, MeanThresholdOnHalfBlackHalfWhite) {
  auto img = Solid(8, 4, IECreateRGB(255, 255, 255));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) img->SetPixel24(x, y, IECreateRGB(0, 0, 0));
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(img.get());
  // Half the pixels are 0 and half 255, so the mean lies between them and the left four columns
  // become clear bits.
  proc.ConvertTo(2, true);
  ASSERT_EQ(img->PixelFormat(), ie1g);
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(GetBytes(*img, x, 2)[0], x < 4 ? 0 : 1) << x;
}

// Gray levels 10 (8 pixels), 40 (4) and 250 (4) in one row of 16: the maximum-entropy
// threshold (11) separates 10 from 40, the mean one (77) puts 40 with 10.
std::unique_ptr<TIEBitmap> ThreeGrays(TIEPixelFormat pf) {
  // The levels are painted in ie24RGB and converted afterwards, so each format starts from the
  // same picture. The mean is (8 * 10 + 4 * 40 + 4 * 250) / 16 = 77.5, cut to 77.
  auto b = NewImage(Storage::Memory, 16, 1, ie24RGB);
  for (int32_t x = 0; x < 16; ++x) {
    const uint8_t v = x < 8 ? 10 : x < 12 ? 40 : 250;
    b->SetPixel24(x, 0, IECreateRGB(v, v, v));
  }
  // EXPECT is used because ASSERT cannot stand in a function that returns a value.
  if (pf != ie24RGB) { EXPECT_TRUE(b->ConvertToPixelFormat(pf)) << IEPixelFormatName(pf); }
  return b;
}

// Reads row 0 only, leftmost pixel first, so a result can be compared with a string of 0 and 1.
std::string Bits(TIEBitmap& b) {
  std::string s;
  for (int32_t x = 0; x < b.Width(); ++x) s += GetBytes(b, x, 0)[0] ? '1' : '0';
  return s;
}

TEST(ProcColorOps, OneBitThresholdsAndTheirSources) {
  TIEProgressRec progress;
  struct Case {
    int32_t Threshold;
    const char* Bits;
  };
  // -2 asks for the maximum-entropy threshold and -1 for the mean, while 100 is taken as it
  // stands. Only the first sets the four pixels of gray 40, since 40 is above 11 but below 77 and
  // 100.
  for (const Case c : {Case{-2, "0000000011111111"}, Case{-1, "0000000000001111"}, Case{100, "0000000000001111"}}) {
    auto src = ThreeGrays(ie8g);
    auto dst = NewImage(Storage::Memory, 16, 1, ie1g);
    EXPECT_TRUE(IEThresholdTo1Bit(*src, *dst, c.Threshold, progress));
    EXPECT_EQ(Bits(*dst), c.Bits) << c.Threshold;
  }
  // Every source format gives its pixels' gray: a fixed threshold between 40 and 250.
  for (TIEPixelFormat pf : {ie8p, ie16g, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32RGB}) {
    auto src = ThreeGrays(pf);
    auto dst = NewImage(Storage::Memory, 16, 1, ie1g);
    // 100 is well away from both 40 and 250, so small rounding differences in a format's gray
    // cannot move a pixel across the threshold.
    EXPECT_TRUE(IEThresholdTo1Bit(*src, *dst, 100, progress));
    EXPECT_EQ(Bits(*dst), "0000000000001111") << IEPixelFormatName(pf);
  }
  // One gray level: no threshold between levels, so maximum entropy leaves every pixel white.
  auto flat = Solid(5, 2, IECreateRGB(90, 90, 90));
  auto dst = NewImage(Storage::Memory, 5, 2, ie1g);
  EXPECT_TRUE(IEThresholdTo1Bit(*flat, *dst, -2, progress));
  EXPECT_EQ(Bits(*dst), "11111");
}

TEST(ProcColorOps, ConvertToGrayUsesTheStartupWeights) {
  auto img = Solid(3, 2, IECreateRGB(200, 100, 50));
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(img.get());
  proc.ConvertToGray();
  // The sum is 11700, which divides evenly, so the expected gray does not depend on rounding.
  EXPECT_EQ(img->GetPixel24(2, 1), IECreateRGB(117, 117, 117));  // (200*21 + 100*71 + 50*8) div 100
}

TEST(ProcColorOps, ClearTakesTheBackgroundAndFillTheColour) {
  auto img = Solid(3, 2, IECreateRGB(1, 2, 3));
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(img.get());
  proc.SetBackground(0x0000FF);  // red in the packed colour
  // Clear takes no colour of its own and paints with the background, whereas Fill uses its
  // argument and ignores the background.
  proc.Clear();
  EXPECT_EQ(img->GetPixel24(0, 0), IECreateRGB(255, 0, 0));
  proc.Fill(IECreateRGB(4, 5, 6));
  EXPECT_EQ(img->GetPixel24(2, 1), IECreateRGB(4, 5, 6));
  // ie1g: the red byte alone decides.
  auto bits = NewImage(Storage::Memory, 9, 2, ie1g);
  // All bits are set first, so that the clear ones counted below must come from Fill.
  bits->Fill(1);
  proc.SetAttachedIEBitmap(bits.get());
  // Cyan has full green and blue but no red, so all 9 * 2 = 18 pixels become clear.
  proc.Fill(IECreateRGB(0, 255, 255));
  EXPECT_EQ(CountBits(*bits, false), 18);
}

TEST(ProcColorOps, TooManyColoursChangeNothingButSaveAndFinish) {
  platform::TComponent owner(nullptr);
  auto* proc = new TVoradIrProc(&owner);
  auto img = NewImage(Storage::Memory, 5, 5, ie24RGB);
  FillPattern(*img);
  // The conversion works on the attached image itself, so a copy is needed to show that nothing
  // changed.
  auto before = NewImage(Storage::Memory, 5, 5, ie24RGB);
  EXPECT_TRUE(before->Assign(img.get()));
  proc->SetAttachedIEBitmap(img.get());
  int32_t finished = 0;
  proc->OnFinishWork = [&](platform::TObject*) { ++finished; };
  // 1025 is more colours than ConvertTo will reduce to. The pixels stay as they are, but the call
  // still records an undo step under its caption and raises the finish event once.
  proc->ConvertTo(1025, false);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(proc->GetUndoCaption(0), "ConvertTo 1025");
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(img->GetPixel24(x, y), before->GetPixel24(x, y));
}

TEST(ProcColorOps, ReductionAndPalette) {
  auto img = NewImage(Storage::Memory, 32, 16, ie24RGB);
  FillPattern(*img);
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(img.get());
  // Left unset on purpose of the call: ConvertToPalette writes the palette it chose into this
  // array, which must have room for the requested number of colours.
  TRGB pal[16];
  proc.ConvertToPalette(16, pal, false);
  std::set<uint32_t> colours;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const TRGB c = img->GetPixel24(x, y);
      // Packed into one number, because the set needs values it can order.
      colours.insert(IERGBToDWord(c));
      EXPECT_NE(std::find(pal, pal + 16, c), pal + 16);
    }
  // Sixteen is an upper limit; the picture need not use every palette entry.
  EXPECT_LE(colours.size(), 16u);
  // Both entries start as the same gray, so the black and white expected below can only have been
  // written by the call. For two colours the palette is fixed, whatever the image holds.
  TRGB two[2] = {IECreateRGB(9, 9, 9), IECreateRGB(9, 9, 9)};
  proc.ConvertToPalette(2, two, false);
  EXPECT_EQ(two[0], IECreateRGB(0, 0, 0));
  EXPECT_EQ(two[1], IECreateRGB(255, 255, 255));
}

TEST(ProcColorOps, TwoColourDetectionPutsTheDarkerAtBitZero) {
  // Red is met before white in one run and after it in the other. The result must be the same, so
  // the order comes from brightness and not from which colour is found first.
  for (bool redFirst : {true, false}) {
    auto img = Solid(4, 2, IECreateRGB(255, 255, 255));
    img->SetPixel24(redFirst ? 0 : 3, 0, IECreateRGB(255, 0, 0));
    TRGB first, second;
    auto bits = IEConvertTwoColorsTo1Bit(img.get(), first, second);
    // A null result has to stop the test here, as bits is dereferenced below.
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(first, IECreateRGB(255, 0, 0));
    EXPECT_EQ(second, IECreateRGB(255, 255, 255));
    EXPECT_EQ(GetBytes(*bits, redFirst ? 0 : 3, 0)[0], 0);
    EXPECT_EQ(GetBytes(*bits, 1, 1)[0], 1);
  }
  // A single colour is not a two-colour image, so the result is null and callers must check for
  // it.
  auto one = Solid(4, 2, IECreateRGB(5, 5, 5));
  TRGB first, second;
  EXPECT_EQ(IEConvertTwoColorsTo1Bit(one.get(), first, second), nullptr);
}

TEST(ProcColorOps, PaletteIndexAndHSL) {
  const TRGB pal[3] = {IECreateRGB(10, 0, 0), IECreateRGB(0, 10, 0), IECreateRGB(0, 0, 0)};
  // All three entries are equally far away, with a squared distance of 5 * 5 + 5 * 5 = 50, and the
  // lowest index wins the tie.
  EXPECT_EQ(IENearestPaletteIndex(pal, 3, IECreateRGB(5, 5, 0)), 0);
  // An empty palette also gives 0, so the result is a usable index only when the count is above
  // zero.
  EXPECT_EQ(IENearestPaletteIndex(pal, 0, IECreateRGB(5, 5, 0)), 0);
  EXPECT_EQ(IENearestPaletteIndex(pal, 3, IECreateRGB(0, 0, 1)), 2);
  double h, s, l;
  IERGB2HSL(IECreateRGB(255, 0, 0), h, s, l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 1);
  // Lightness is the middle of the largest and smallest channel: (1 + 0) / 2 = 0.5.
  EXPECT_EQ(l, 0.5);
  IERGB2HSL(IECreateRGB(128, 128, 128), h, s, l);
  // A gray has no hue, as its channels are equal; hue and saturation are both set to 0 rather than
  // left undefined.
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(IEHSL2RGB(0, 1, 0.5), IECreateRGB(255, 0, 0));
  // Three different channels must come back exactly, so the way through doubles may not lose a
  // single level.
  IERGB2HSL(IECreateRGB(30, 200, 90), h, s, l);
  EXPECT_EQ(IEHSL2RGB(h, s, l), IECreateRGB(30, 200, 90));
  uint8_t buf[3] = {0, 0xF0, 0xFF};
  IEInvertBuffer(buf, 3);
  // Each byte becomes 255 minus itself: 0xF0 turns into 0x0F.
  EXPECT_EQ(buf[1], 0x0F);
}

}  // namespace
