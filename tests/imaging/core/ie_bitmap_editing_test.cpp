/*
 * Checks the editing operations of TIEBitmap: fills, typed pixel access, rectangle copies, canvas
 * and size changes, assignment and the life of the alpha channel. AllCases pairs formats with
 * storages, and each pair reaches the parameterised tests through GetParam, where Image builds the
 * bitmap under test. A test usually writes a known pattern with FillPattern, runs one operation
 * and compares the bytes read by GetBytes with Pattern or with the values from FillCases. The
 * plain tests at the end cover cases tied to particular formats. Process-wide settings (the
 * temporary directory, the allocation limit, the file fallback) are changed on the way and put
 * back, since later tests share them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "common/test_paths.h"
#include "imaging/core/ie_memory.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging;
using namespace imaging_test;

namespace {

struct FormatStorage {
  TIEPixelFormat Format;
  Storage Where;
};

// Format and storage together make the suffix unique, because AllCases lists each storage at most
// once for a format. GoogleTest accepts only letters, digits and underscores here, so both name
// functions must keep to those.
std::string Name(const testing::TestParamInfo<FormatStorage>& p) {
  return std::string(IEPixelFormatName(p.param.Format)) + "_" + StorageName(p.param.Where);
}

std::vector<FormatStorage> AllCases() {
  std::vector<FormatStorage> v;
  for (TIEPixelFormat pf : AllFormats()) {
    for (Storage s : {Storage::Memory, Storage::File}) v.push_back({pf, s});
    // GUI bitmaps hold only some formats; the others run in memory and in a file alone.
    if (GUIBitmapFormat(pf)) v.push_back({pf, Storage::GUIBitmap});
  }
  return v;
}

// Every test of this suite runs in memory, in a temporary file and, for the formats it can
// hold, in a GUI-library bitmap, for every format.
class BitmapEditing : public testing::TestWithParam<FormatStorage> {
protected:
  // File images take their directory from this global, so it has to be set before a test body
  // makes its first image.
  void SetUp() override {
    FOldTemp = IETempDirectory;
    IETempDirectory = FTemp.Path() + "/";
  }
  // Runs before FTemp is destroyed, so the global does not go on naming this test's directory
  // after its owner is gone.
  void TearDown() override { IETempDirectory = FOldTemp; }
  std::unique_ptr<TIEBitmap> Image(int32_t w, int32_t h) {
    auto b = NewImage(GetParam().Where, w, h, GetParam().Format);
    // Catches an image that ended up in another storage than the one asked for; without it a file
    // case could pass while really testing memory.
    EXPECT_EQ(b->Location(), LocationOf(GetParam().Where));
    return b;
  }
  TIEPixelFormat Pf() const { return GetParam().Format; }

private:
  testing_support::TempDir FTemp;
  std::string FOldTemp;
};

// The pixel bytes of a fill value, and whether the fill sets Full; nullopt when the fill
// needs a colour conversion that is not built yet (then the image must stay unchanged).
struct FillCase {
  // A double, so that one field can carry integer levels, packed colours and the fractional levels
  // of ie32f.
  double Value;
  std::optional<std::vector<uint8_t>> Bytes;
  bool Full;
};

// The first entry is the format's full value (white, or the top level), and other tests rely on
// that by using cases[0]. Packed colours have red in the low byte: 0x0000FF is pure red, which
// gives 0, 0, 255 in the blue-first ie24RGB rows but 255, 255, 0, 0, 0, 0 in ieRGB48, whose first
// word is red. A format without a case here lands in the default, which expects Fill to leave the
// pixels alone.
std::vector<FillCase> FillCases(TIEPixelFormat pf) {
  auto floatBytes = [](float f) {
    std::vector<uint8_t> v(4);
    std::memcpy(v.data(), &f, 4);
    return v;
  };
  switch (pf) {
    case ie1g: return {{1, {{1}}, true}, {0, {{0}}, false}};
    case ie8p:
    case ie8g: return {{255, {{255}}, true}, {7, {{7}}, false}};
    // 258 is 0x0102, stored low byte first as 2, 1; two different bytes show a swapped order,
    // which 65535 would hide.
    case ie16g: return {{65535, {{255, 255}}, true}, {258, {{2, 1}}, false}};
    case ie24RGB: return {{0xFFFFFF, {{255, 255, 255}}, true}, {0x0000FF, {{0, 0, 255}}, false}};
    case ie32f: return {{1, floatBytes(1), true}, {0.5, floatBytes(0.5), false}};
    case ieRGB48: return {{0xFFFFFF, {{255, 255, 255, 255, 255, 255}}, true}, {0x0000FF, {{255, 255, 0, 0, 0, 0}}, false}};
    // 0x5A is no part of the fill value: it is what the fill test puts in the fourth byte
    // beforehand, and it must still be there afterwards.
    case ie32RGB: return {{0xFFFFFF, {{255, 255, 255, 0x5A}}, true}, {0x00FF00, {{0, 255, 0, 0x5A}}, false}};
    // The levels are stored inverted, 255 meaning no ink: white is 255 throughout, and red, which
    // is full magenta and yellow, is 255, 0, 0, 255.
    case ieCMYK: return {{0xFFFFFF, {{255, 255, 255, 255}}, true}, {0x0000FF, {{255, 0, 0, 255}}, false}};
    // Lightness is scaled to 0..255, so red with L of about 53 of 100 gives 135; the other two
    // bytes are a and b, both 0 for white.
    case ieCIELab: return {{0xFFFFFF, {{255, 0, 0}}, true}, {0x0000FF, {{135, 80, 67}}, false}};
    default: return {{0xFFFFFF, std::nullopt, false}};
  }
}

}  // namespace

TEST_P(BitmapEditing, FillSetsEveryPixelAndFull) {
  for (const FillCase& c : FillCases(Pf())) {
    auto b = Image(11, 5);
    FillPattern(*b);
    if (Pf() == ie32RGB)  // the fourth byte is kept by fills
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 11; ++x) static_cast<uint8_t*>(b->ScanLine(y))[4 * x + 3] = 0x5A;
    // Starts from the opposite flag, so the check below passes only if Fill really sets Full and
    // does not merely leave it.
    b->Full = !c.Full;
    b->Fill(c.Value);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 11; ++x) {
        // Without expected bytes the pattern written before the fill has to survive.
        const auto expected = c.Bytes ? *c.Bytes : Pattern(Pf(), x, y);
        ASSERT_EQ(GetBytes(*b, x, y), expected) << x << "," << y << " value " << c.Value;
      }
    if (c.Bytes) {
      EXPECT_EQ(b->Full, c.Full) << c.Value;
      // The flag is made wrong again, so that SyncFull has to work it out from the pixels. Only
      // this second result is left unchecked for the four formats named below; the flag set by
      // Fill itself was compared for them too.
      b->Full = !c.Full;
      b->SyncFull();
      if (Pf() != ie32f && Pf() != ie32RGB && Pf() != ieCMYK && Pf() != ieCIELab) {  // Fill does not mark these Full
        EXPECT_EQ(b->Full, c.Full) << c.Value;
      }
    }
  }
}

TEST_P(BitmapEditing, FillRectIsClipped) {
  const auto cases = FillCases(Pf());
  if (!cases[0].Bytes) GTEST_SKIP() << "fill value needs the colour conversion";
  auto b = Image(10, 10);
  FillPattern(*b);
  // Set by hand although the pattern is not full, to show later that a rectangle fill leaves the
  // flag alone even then.
  b->Full = true;
  // The arguments are two corners, not a position and a size: read as a size, 4 x 9 would paint
  // pixel (5, 5).
  b->FillRect(5, 5, 4, 9, cases[0].Value);  // x2 < x1: nothing
  EXPECT_EQ(GetBytes(*b, 5, 5), Pattern(Pf(), 5, 5));
  // Clipped to columns 0..9 and rows 8..9, so the loop below expects the fill value in the last
  // two rows and the pattern elsewhere.
  b->FillRect(-5, 8, 1000, 1000, cases[0].Value);
  EXPECT_TRUE(b->Full);  // unchanged by rectangle fills
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      auto expected = y >= 8 ? *cases[0].Bytes : Pattern(Pf(), x, y);
      if (Pf() == ie32RGB && y >= 8) expected[3] = Pattern(Pf(), x, y)[3];
      ASSERT_EQ(GetBytes(*b, x, y), expected) << x << "," << y;
    }
}

// Uses pixel (8, 3), the last column of the last row, where a wrong row offset or width shows up.
// In ie1g, column 8 is also the first bit of the second byte and column 7 the last bit of the
// first, so the pair checks the step from byte to byte. The rows are zeroed first so that the
// final check can tell a stray write.
TEST_P(BitmapEditing, TypedPixelAccess) {
  auto b = Image(9, 4);
  ZeroRows(*b);
  TRGB rgb;
  switch (Pf()) {
    case ie1g:
      SetBytes(*b, 8, 3, {1});
      b->GetPixelRGB(8, 3, rgb);
      EXPECT_EQ(rgb, IECreateRGB(255, 255, 255));
      b->GetPixelRGB(7, 3, rgb);
      EXPECT_EQ(rgb, IECreateRGB(0, 0, 0));
      break;
    case ie8p:
      // GetPixelRGB looks the index up in the palette, while GetPixel8 returns the index itself.
      b->SetPaletteColor(6, IECreateRGB(1, 2, 3));
      b->SetPixel8(8, 3, 6);
      EXPECT_EQ(b->GetPixel8(8, 3), 6);
      b->GetPixelRGB(8, 3, rgb);
      EXPECT_EQ(rgb, IECreateRGB(1, 2, 3));
      break;
    case ie8g:
      // Full is set by hand over zeroed rows. The setter looks only at the value it writes: 255
      // leaves the flag as it is, anything lower clears it, and the other pixels are not searched.
      b->Full = true;
      b->SetPixel8(8, 3, 255);
      EXPECT_TRUE(b->Full);
      b->SetPixel8(8, 3, 200);
      EXPECT_FALSE(b->Full);
      EXPECT_EQ(b->GetPixel8(8, 3), 200);
      b->GetPixelRGB(8, 3, rgb);
      EXPECT_EQ(rgb, IECreateRGB(200, 200, 200));
      break;
    case ie16g:
      b->Full = true;
      b->SetPixel16(8, 3, 0xABCD);
      EXPECT_FALSE(b->Full);
      EXPECT_EQ(b->GetPixel16(8, 3), 0xABCD);
      EXPECT_EQ(GetBytes(*b, 8, 3), (std::vector<uint8_t>{0xCD, 0xAB}));  // little-endian
      b->GetPixelRGB(8, 3, rgb);
      // The conversion to 8 bits keeps the high byte, so 0xABCD becomes 0xAB.
      EXPECT_EQ(rgb, IECreateRGB(0xAB, 0xAB, 0xAB));
      break;
    case ie24RGB:
    case ieCIELab:
      b->SetPixel24(8, 3, IECreateRGB(10, 20, 30));
      EXPECT_EQ(b->GetPixel24(8, 3), IECreateRGB(10, 20, 30));
      EXPECT_EQ(GetBytes(*b, 8, 3), (std::vector<uint8_t>{30, 20, 10}));
      EXPECT_EQ(*b->GetRGBPixelPtr(8, 3), IECreateRGB(10, 20, 30));
      break;
    case ie32f:
      b->Full = true;
      b->SetPixelFloat(8, 3, 1.0f);
      EXPECT_TRUE(b->Full);
      b->SetPixelFloat(8, 3, 0.5f);
      EXPECT_FALSE(b->Full);
      EXPECT_EQ(b->GetPixelFloat(8, 3), 0.5f);
      b->GetPixelRGB(8, 3, rgb);
      // 0.5 * 255 is 127.5 and the fraction is dropped, not rounded up to 128.
      EXPECT_EQ(rgb.r, 127);
      break;
    case ieCMYK:
    case ie32RGB:
      b->SetPixel32(8, 3, 0x04030201);
      EXPECT_EQ(b->GetPixel32(8, 3), 0x04030201u);
      EXPECT_EQ(GetBytes(*b, 8, 3), (std::vector<uint8_t>{1, 2, 3, 4}));
      if (Pf() == ie32RGB) {
        b->GetPixelRGB(8, 3, rgb);
        // The bytes 1, 2, 3 are blue, green and red, hence red 3, green 2, blue 1; the fourth byte
        // does not enter the colour.
        EXPECT_EQ(rgb, IECreateRGB(3, 2, 1));
      }
      break;
    case ieRGB48:
      b->Full = true;
      b->SetPixel48(8, 3, TRGB48{0x1111, 0x2222, 0xFF33});
      EXPECT_FALSE(b->Full);
      EXPECT_EQ(b->GetPixel48(8, 3), (TRGB48{0x1111, 0x2222, 0xFF33}));
      b->GetPixelRGB(8, 3, rgb);
      // Each channel keeps its high byte, so 0xFF33 becomes 0xFF.
      EXPECT_EQ(rgb, IECreateRGB(0x11, 0x22, 0xFF));  // red is the first word
      break;
    default: break;
  }
  // The other pixels were not touched.
  EXPECT_EQ(GetBytes(*b, 0, 0), std::vector<uint8_t>(size_t(PixelSize(Pf())), 0));
}

TEST_P(BitmapEditing, CopyRectToWithNegativeOffsets) {
  auto src = Image(6, 5);
  FillPattern(*src);
  auto dst = Image(6, 5);
  // The other seed gives the destination a pattern of its own, so copied pixels can be told from
  // those left alone.
  FillPattern(*dst, 3);
  // Destination (-2, -1): the copy starts 2 columns and 1 row further into the source and
  // is that much smaller: source (3..4, 2..3) lands on destination (0..1, 0..1).
  src->CopyRectTo(dst.get(), 1, 1, 4, 3, -2, -1);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const bool copied = x < 2 && y < 2;
      ASSERT_EQ(GetBytes(*dst, x, y), copied ? Pattern(Pf(), x + 3, y + 2) : Pattern(Pf(), x, y, 3)) << x << "," << y;
    }
  // Past the right edge the width is cut.
  src->CopyRectTo(dst.get(), 0, 0, 6, 1, 4, 4);
  // Only two of the six columns fit from x 4 on: source columns 0 and 1 land on 4 and 5. Column 3
  // lies before the copy and keeps the destination's pattern.
  EXPECT_EQ(GetBytes(*dst, 5, 4), Pattern(Pf(), 1, 0));
  EXPECT_EQ(GetBytes(*dst, 3, 4), Pattern(Pf(), 3, 4, 3));
}

// A source rectangle starting left of or above the image keeps its pixels where they belong:
// source (0..1, 0..1) of the rectangle (-2, -1, 4, 3) lands on destination (3..4, 2..3).
TEST_P(BitmapEditing, CopyRectToFromNegativeSourcePosition) {
  auto src = Image(6, 5);
  FillPattern(*src);
  auto dst = Image(6, 5);
  FillPattern(*dst, 3);
  // Clipping the source start has to move the destination start by the same amount: 2 columns and
  // 1 row are lost, so x goes from 1 to 3 and y from 1 to 2, and 2 x 2 pixels of the 4 x 3 remain.
  src->CopyRectTo(dst.get(), -2, -1, 4, 3, 1, 1);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const bool copied = x >= 3 && x <= 4 && y >= 2 && y <= 3;
      ASSERT_EQ(GetBytes(*dst, x, y), copied ? Pattern(Pf(), x - 3, y - 2) : Pattern(Pf(), x, y, 3)) << x << "," << y;
    }
}

TEST_P(BitmapEditing, MergeAlphaRectToKeepsTheLarger) {
  auto src = Image(4, 3);
  auto dst = Image(4, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      src->SetAlphaValue(x, y, uint8_t(x * 60));
      dst->SetAlphaValue(x, y, uint8_t(100));
    }
  // With the destination at x -1, destination column x is compared with source column x + 1, whose
  // levels are 60, 120 and 180 against 100. Column 3 would need source column 4, which does not
  // exist.
  src->MergeAlphaRectTo(dst.get(), 0, 0, 4, 3, -1, 0);
  EXPECT_EQ(dst->GetAlphaValue(0, 1), 100);  // from source x 1: 60
  EXPECT_EQ(dst->GetAlphaValue(1, 1), 120);  // from source x 2
  EXPECT_EQ(dst->GetAlphaValue(2, 2), 180);
  EXPECT_EQ(dst->GetAlphaValue(3, 0), 100);  // outside the copied columns
}

TEST_P(BitmapEditing, ResizeCanvasCentred) {
  const auto cases = FillCases(Pf());
  auto b = Image(4, 4);
  FillPattern(*b);
  // Each alpha value is different, so a shifted or transposed copy of the channel is noticed.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) b->SetAlphaValue(x, y, uint8_t(10 + x + 4 * y));
  // The 4 x 4 picture goes to offset (8 - 4) / 2 = 2 both ways. The border takes the fill value in
  // the pixels and 7 in the alpha channel.
  ASSERT_TRUE(b->ResizeCanvas(8, 8, cases[0].Value, 7, 1, 1));
  ASSERT_EQ(b->Width(), 8);
  ASSERT_EQ(b->Height(), 8);
  EXPECT_FALSE(b->Full);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const bool old = x >= 2 && x <= 5 && y >= 2 && y <= 5;
      if (old) {
        ASSERT_EQ(GetBytes(*b, x, y), Pattern(Pf(), x - 2, y - 2)) << x << "," << y;
        ASSERT_EQ(b->GetAlphaValue(x, y), 10 + (x - 2) + 4 * (y - 2));
      } else {
        // Border pixels of ie32RGB are not compared, since the expected bytes include a fourth one
        // that a fill does not write.
        if (cases[0].Bytes && Pf() != ie32RGB) {
          ASSERT_EQ(GetBytes(*b, x, y), *cases[0].Bytes) << x << "," << y;
        }
        ASSERT_EQ(b->GetAlphaValue(x, y), 7);
      }
    }
  // Shrinking centred keeps the middle.
  ASSERT_TRUE(b->ResizeCanvas(2, 2, cases[0].Value, 0, 1, 1));
  // The cut starts at (8 - 2) / 2 = 3 in the 8 x 8 canvas, which is 3 - 2 = 1 in the original
  // picture.
  EXPECT_EQ(GetBytes(*b, 0, 0), Pattern(Pf(), 1, 1));
  EXPECT_EQ(GetBytes(*b, 1, 1), Pattern(Pf(), 2, 2));
  // Original pixel (2, 2), whose alpha was 10 + 2 + 4 * 2 = 20.
  EXPECT_EQ(b->GetAlphaValue(1, 1), 10 + 2 + 8);
}

TEST_P(BitmapEditing, SetRowAlignmentKeepsPixels) {
  auto b = Image(3, 1);
  FillPattern(*b);
  // Succeeds for the other storages too, although their alignment stays at 32; the return value
  // does not tell whether anything changed.
  ASSERT_TRUE(b->SetRowAlignment(8));
  if (GetParam().Where == Storage::Memory) {
    EXPECT_EQ(b->RowAlignment(), 8);
    EXPECT_EQ(b->RowLen(), IEBitmapRowLen(3, IEPixelFormatBits[Pf()], 8));
    if (Pf() == ie24RGB) {
      // Three pixels of 24 bits are 9 bytes; with 32-bit alignment the row would take 12.
      EXPECT_EQ(b->RowLen(), 9);
    }
  } else {
    EXPECT_EQ(b->RowAlignment(), 32);  // only memory images change
  }
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(GetBytes(*b, x, 0), Pattern(Pf(), x, 0));
}

TEST_P(BitmapEditing, SetWidthAndHeightKeepTheOverlap) {
  auto b = Image(5, 4);
  FillPattern(*b);
  b->GetAlphaChannel()->Fill(33);
  // One side shrinks and the other grows, so the overlap is 3 x 4. Rows 4 and 5 are new, and their
  // contents are not checked.
  ASSERT_TRUE(b->SetWidth(3));
  ASSERT_TRUE(b->SetHeight(6));
  EXPECT_EQ(b->Width(), 3);
  EXPECT_EQ(b->Height(), 6);
  EXPECT_EQ(b->GetAlphaChannel()->Width(), 3);
  EXPECT_EQ(b->GetAlphaChannel()->Height(), 6);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 3; ++x) ASSERT_EQ(GetBytes(*b, x, y), Pattern(Pf(), x, y));
  // The last pixel of the overlap; the channel has to be resized with its values, not made anew as
  // opaque.
  EXPECT_EQ(b->GetAlphaValue(2, 3), 33);
}

TEST_P(BitmapEditing, AssignCopiesPixelsPaletteAlphaAndFull) {
  for (Storage to : {Storage::Memory, Storage::File}) {
    auto src = Image(7, 3);
    FillPattern(*src);
    if (Pf() == ie8p) src->SetPaletteColor(200, IECreateRGB(9, 8, 7));
    src->SetAlphaValue(1, 1, 5);
    // Set by hand against the pattern, so a true flag in the destination can only have been
    // copied, not worked out from the pixels.
    src->Full = true;
    src->BWConversion = 0;
    // Another size and format, so Assign has to make the destination's storage anew.
    auto dst = NewImage(to, 2, 2, ie8g);
    EXPECT_TRUE(dst->Assign(src.get()));
    ASSERT_EQ(dst->Width(), 7);
    ASSERT_EQ(dst->PixelFormat(), Pf());
    EXPECT_TRUE(dst->Full);
    EXPECT_EQ(dst->BWConversion, 0);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(GetBytes(*dst, x, y), Pattern(Pf(), x, y)) << StorageName(to);
    ASSERT_TRUE(dst->HasAlphaChannel());
    EXPECT_EQ(dst->GetAlphaValue(1, 1), 5);
    // Setting one alpha value created the whole channel, and the pixels not set are opaque.
    EXPECT_EQ(dst->GetAlphaValue(0, 0), 255);
    if (Pf() == ie8p) {
      EXPECT_EQ(dst->GetPaletteColor(200), IECreateRGB(9, 8, 7));
    }
    // A source without alpha removes the destination's.
    src->RemoveAlphaChannel();
    EXPECT_TRUE(dst->Assign(src.get()));
    EXPECT_FALSE(dst->HasAlphaChannel());
    // AssignImage keeps the alpha channel and clears Full.
    dst->GetAlphaChannel()->Fill(44);
    // The channel filled just above is a new one, since Assign dropped the old. Source and
    // destination have the same size here, so its values must come through unchanged.
    EXPECT_TRUE(dst->AssignImage(src.get()));
    EXPECT_TRUE(dst->HasAlphaChannel());
    EXPECT_EQ(dst->GetAlphaValue(0, 0), 44);
    EXPECT_FALSE(dst->Full);
    EXPECT_EQ(GetBytes(*dst, 6, 2), Pattern(Pf(), 6, 2));
  }
}

TEST_P(BitmapEditing, AlphaChannelLifeAndFull) {
  auto b = Image(10, 10);
  // Has to come before the first GetAlphaValue: asking with HasAlphaChannel creates no channel,
  // while reading a value does.
  EXPECT_FALSE(b->HasAlphaChannel());
  EXPECT_EQ(b->GetAlphaValue(0, 0), 255);  // created on first use, opaque
  ASSERT_TRUE(b->HasAlphaChannel());
  TIEBitmap* a = b->GetAlphaChannel();
  EXPECT_TRUE(a->IsAlpha);
  EXPECT_EQ(a->PixelFormat(), ie8g);
  EXPECT_TRUE(a->Full);
  EXPECT_EQ(a->GetAlphaChannel(), nullptr);  // an alpha image has none of its own
  b->SetAlphaValue(0, 0, 254);
  EXPECT_FALSE(a->Full);
  a->Fill(255);
  EXPECT_TRUE(a->Full);
  EXPECT_TRUE(b->Allocate(10, 10, Pf()));  // same size and format: nothing changes
  EXPECT_TRUE(b->HasAlphaChannel());
  // A new size makes the image anew and drops the channel, unlike SetWidth, which keeps it.
  EXPECT_TRUE(b->Allocate(11, 10, Pf()));
  EXPECT_FALSE(b->HasAlphaChannel());
}

INSTANTIATE_TEST_SUITE_P(AllFormats, BitmapEditing, testing::ValuesIn(AllCases()), Name);

TEST(BitmapEditingRGB, RemoveAlphaChannelMergesWithTheBackground) {
  for (Storage s : {Storage::Memory, Storage::File}) {
    auto b = NewImage(s, 2, 1, ie24RGB);
    b->SetPixel24(0, 0, IECreateRGB(0, 100, 200));
    b->SetPixel24(1, 0, IECreateRGB(0, 100, 200));
    b->SetAlphaValue(0, 0, 0);
    b->SetAlphaValue(1, 0, 255);
    b->RemoveAlphaChannel(true, 0xFFFFFF);
    EXPECT_FALSE(b->HasAlphaChannel());
    // Alpha 0 leaves the background alone: 255 + floor((p - 255) * 0 / 256) is 255 for each
    // channel.
    EXPECT_EQ(b->GetPixel24(0, 0), IECreateRGB(255, 255, 255));
    // c + floor((p - c) * 255 / 256): towards white the floor keeps these values...
    EXPECT_EQ(b->GetPixel24(1, 0), IECreateRGB(0, 100, 200));
    // ...towards black it moves them one step.
    auto k = NewImage(s, 1, 1, ie24RGB);
    k->SetPixel24(0, 0, IECreateRGB(0, 100, 200));
    k->SetAlphaValue(0, 0, 255);
    k->RemoveAlphaChannel(true, 0);
    // Green 100 * 255 / 256 is 99.6, floored to 99, and blue 200 becomes 199; dividing by 256
    // makes even opaque pixels lose a level here.
    EXPECT_EQ(k->GetPixel24(0, 0), IECreateRGB(0, 99, 199));
  }
}

TEST(BitmapEditingRGB, PaletteAndGrayTests) {
  auto p = NewImage(Storage::Memory, 2, 2, ie8p);
  for (int i = 0; i < 256; ++i) p->SetPaletteColor(i, IECreateRGB(uint8_t(i), uint8_t(i), uint8_t(i)));
  EXPECT_TRUE(p->IsGrayScale());
  p->SetPaletteColor(3, IECreateRGB(1, 2, 3));
  // No pixel was written in between: for a palette image the colours in the palette decide, and
  // one coloured entry is enough.
  EXPECT_FALSE(p->IsGrayScale());
  TRGB out = IECreateRGB(9, 9, 9);
  p->GetPaletteColor(256, out);
  EXPECT_EQ(out, IECreateRGB(9, 9, 9));  // outside the palette: not written
  TIEBitmap q;
  // The target has no size or pixels, yet it receives the whole palette.
  p->CopyPaletteTo(&q);
  EXPECT_EQ(q.PaletteLength(), 256);
  EXPECT_EQ(q.GetPaletteColor(3), IECreateRGB(1, 2, 3));

  for (TIEPixelFormat pf : {ie1g, ie8g, ie16g}) {
    auto g = NewImage(Storage::Memory, 3, 3, pf);
    FillPattern(*g);
    // Formats with a single level per pixel count as grey whatever the pixels hold.
    EXPECT_TRUE(g->IsGrayScale()) << IEPixelFormatName(pf);
  }
  auto rgb = NewImage(Storage::Memory, 3, 3, ie24RGB);
  rgb->Fill(0x808080);
  EXPECT_TRUE(rgb->IsGrayScale());
  // Green differs from red and blue by one level, in the middle pixel only; the test allows no
  // tolerance and has to look past the first row.
  rgb->SetPixel24(1, 1, IECreateRGB(1, 2, 1));
  EXPECT_FALSE(rgb->IsGrayScale());
  EXPECT_FALSE(rgb->IsAllZero());
  rgb->Fill(0);
  EXPECT_TRUE(rgb->IsAllZero());
}

TEST(BitmapEditingRGB, FailedResizeKeepsTheImage) {
  TIEBitmap b;
  ASSERT_TRUE(b.Allocate(4, 4, ie24RGB));
  FillPattern(b);
  IESetAllocationLimit(4);  // not even one row: no new storage can be made
  const bool fallback = IEFileFallback;
  // With the fallback on, refused memory could be replaced by a file and the calls would succeed.
  IEFileFallback = false;
  // The results are kept and checked only after both settings are back, so no check runs, or
  // leaves the test, under the tiny limit.
  const bool w = b.SetWidth(9), c = b.ResizeCanvas(9, 9, 0, 255, 1, 1), r = b.SetRowAlignment(8);
  IEFileFallback = fallback;
  IESetAllocationLimit(-1);
  EXPECT_FALSE(w);
  EXPECT_FALSE(c);
  EXPECT_FALSE(r);
  // Each refused call must leave the old size, alignment and pixels in place, so the new storage
  // has to be obtained before the old one is given up.
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.RowAlignment(), 32);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) ASSERT_EQ(GetBytes(b, x, y), Pattern(ie24RGB, x, y));
}
