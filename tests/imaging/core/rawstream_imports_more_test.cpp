// Imports from GUI-library bitmaps, DIBs and masks, exports to masks, and the filtered
// drawing of one image into another.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/dib/ie_dib_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "platform/graphics/bitmap.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;
using platform::TPixelFormat;

// Each case writes the first bytes of row 0 into a 3 x 2 bitmap, imports it and checks pixel (1,
// 0), which lies off the row's first pixel so that bit, nibble and byte offsets all matter.
TEST(RawStreamImports, CopyFromTBitmapByFormat) {
  struct Case {
    const char* what;
    TPixelFormat format;
    std::vector<uint8_t> row;                  // first bytes of row 0
    std::vector<platform::TPaletteEntry> pal;  // colour table to set, if any
    TIEPixelFormat want;
    std::vector<uint8_t> pixel;  // GetBytes of pixel (1, 0)
    TRGB colour1;                // palette entry of pixel (1, 0), ie8p only
  };
  const platform::TPaletteEntry red{255, 0, 0, 0}, blue{0, 0, 255, 0};
  // Worked values: 0x40 is 01000000, so column 1 holds bit 1. 0x21 gives column 0 the high nibble
  // 2 and column 1 the low nibble 1. A 15-bit 0x7FFF has 31 in each channel, and 31 x 8 = 248.
  // 16-bit colour has six green bits, so green becomes 63 x 4 = 252. Colours are listed blue
  // first, so {255, 0, 0} is the blue entry at index 1.
  const Case cases[] = {
      {"1 bit black and white", TPixelFormat::pf1bit, {0x40}, {}, ie1g, {1}, {}},
      {"1 bit in colours", TPixelFormat::pf1bit, {0x40}, {red, blue}, ie8p, {1}, {255, 0, 0}},
      {"4 bit: odd columns take the low nibble", TPixelFormat::pf4bit, {0x21}, {}, ie8p, {1}, {}},
      {"8 bit", TPixelFormat::pf8bit, {0, 7}, {}, ie8p, {7}, {}},
      {"15 bit", TPixelFormat::pf15bit, {0, 0, 0xFF, 0x7F}, {}, ie24RGB, {248, 248, 248}, {}},
      {"16 bit 0xFFFF", TPixelFormat::pf16bit, {0, 0, 0xFF, 0xFF}, {}, ie24RGB, {248, 252, 248}, {}},
      {"24 bit", TPixelFormat::pf24bit, {0, 0, 0, 1, 2, 3}, {}, ie24RGB, {1, 2, 3}, {}},
      {"32 bit", TPixelFormat::pf32bit, {0, 0, 0, 0, 1, 2, 3, 4}, {}, ie32RGB, {1, 2, 3, 4}, {}},
  };
  for (const Case& c : cases) {
    platform::TBitmap bmp;
    bmp.SetPixelFormat(c.format);
    bmp.SetSize(3, 2);
    if (!c.pal.empty()) bmp.SetPaletteEntries(0, int32_t(c.pal.size()), c.pal.data());
    // Just the listed bytes are set; the rest of the bitmap is not written here, so nothing past
    // pixel (1, 0) may be checked.
    std::memcpy(bmp.ScanLine(0), c.row.data(), c.row.size());
    // The target starts with another size, another format than any expected, and an alpha channel,
    // so the checks below fail if the import leaves any of these behind.
    auto img = NewImage(Storage::Memory, 1, 1, ie8g);
    img->GetAlphaChannel()->Fill(3);
    ASSERT_TRUE(img->CopyFromTBitmap(&bmp)) << c.what;
    EXPECT_EQ(img->Width(), 3) << c.what;
    EXPECT_EQ(img->Height(), 2) << c.what;
    // Stops here on a mismatch, because the number of bytes compared next depends on the format.
    ASSERT_EQ(img->PixelFormat(), c.want) << c.what;
    EXPECT_EQ(GetBytes(*img, 1, 0), c.pixel) << c.what;
    EXPECT_FALSE(img->HasAlphaChannel()) << c.what;
    EXPECT_FALSE(img->Full);
    if (c.want == ie8p && !c.pal.empty()) {
      const TRGB p = img->GetPaletteColor(1);
      EXPECT_EQ(p.r, c.colour1.r) << c.what;
      EXPECT_EQ(p.b, c.colour1.b) << c.what;
    }
  }
  // A device-format bitmap has no match: the image stays.
  platform::TBitmap dev;
  dev.SetSize(2, 2);
  // The check runs only where a bitmap given a size but no format still reports the device format.
  if (dev.PixelFormat() == TPixelFormat::pfDevice) {
    auto img = NewImage(Storage::Memory, 5, 5, ie8g);
    EXPECT_FALSE(img->CopyFromTBitmap(&dev));
    EXPECT_EQ(img->Width(), 5);
  }
}

TEST(RawStreamImports, CopyFromTBitmapIntoAGUIBitmapImage) {
  platform::TBitmap bmp;
  bmp.SetPixelFormat(TPixelFormat::pf8bit);
  bmp.SetSize(2, 1);
  const platform::TPaletteEntry green{0, 200, 0, 0};
  bmp.SetPaletteEntries(9, 1, &green);
  // Column 1 takes index 9, the one palette entry set above, so a wrong lookup would not give
  // green.
  bmp.ScanLine(0)[1] = 9;
  auto img = NewImage(Storage::GUIBitmap, 1, 1, ie24RGB);
  ASSERT_TRUE(img->CopyFromTBitmap(&bmp));
  EXPECT_EQ(img->PixelFormat(), ie24RGB);  // palette rows are shown as colours there
  EXPECT_EQ(GetBytes(*img, 1, 0), (std::vector<uint8_t>{0, 200, 0}));
  EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::pf8bit);  // the caller's bitmap is not touched
}

TEST(RawStreamImports, MasksAndDIBs) {
  // 8-bit: bytes, the Full flag and the selection box go both ways.
  auto g = NewImage(Storage::Memory, 5, 3, ie8g);
  g->Fill(0);
  SetBytes(*g, 3, 1, {77});
  g->Full = false;
  // One mask serves three exports, 8-bit 5 x 3, 1-bit 10 x 2 and 8-bit 2 x 1, so each export has
  // to replace the depth and size left by the one before.
  TIEMask mask;
  g->CopyToTIEMask(&mask);
  ASSERT_EQ(mask.BitsPerPixel(), 8);
  EXPECT_EQ(mask.GetPixel(3, 1), 77);
  EXPECT_FALSE(mask.IsEmpty());
  // Pixel (3, 1) is the only one that is not zero, so the left edge of the selection box must be
  // 3.
  EXPECT_EQ(mask.x1, 3);
  auto back = NewImage(Storage::File, 1, 1, ie24RGB);
  EXPECT_TRUE(back->CopyFromTIEMask(&mask));
  ASSERT_EQ(back->PixelFormat(), ie8g);
  EXPECT_EQ(GetBytes(*back, 3, 1)[0], 77);
  EXPECT_FALSE(back->Full);
  // 1-bit.
  auto b = NewImage(Storage::Memory, 10, 2, ie1g);
  ZeroRows(*b);
  // Column 9 lies in the second byte of the row, next to the clear column 8, so a wrong byte or
  // bit order shows up.
  SetBytes(*b, 9, 1, {1});
  b->CopyToTIEMask(&mask);
  ASSERT_EQ(mask.BitsPerPixel(), 1);
  EXPECT_TRUE(mask.IsPixelSet(9, 1));
  EXPECT_FALSE(mask.IsPixelSet(8, 1));
  // The image still holds the 8-bit import, so this one also has to change its format.
  EXPECT_TRUE(back->CopyFromTIEMask(&mask));
  ASSERT_EQ(back->PixelFormat(), ie1g);
  EXPECT_EQ(GetBytes(*back, 9, 1)[0], 1);
  // Colour: grey levels on the mask's full scale.
  auto c = NewImage(Storage::Memory, 2, 1, ie24RGB);
  c->Fill(double(0xFFFFFF));
  c->CopyToTIEMask(&mask);
  EXPECT_EQ(mask.GetPixel(1, 0), 255);
  EXPECT_FALSE(mask.Full);
  // No mask: everything selected.
  auto n = NewImage(Storage::Memory, 3, 3, ie8g);
  // Starting from 0 means the 255 below can only come from the import.
  n->Fill(0);
  EXPECT_TRUE(n->CopyFromTIEMask(nullptr));
  EXPECT_EQ(GetBytes(*n, 2, 2)[0], 255);
  EXPECT_TRUE(n->Full);

  TIEDibbitmap dib;
  ASSERT_TRUE(dib.CreateDIB(3, 2, 24));
  // At three bytes a pixel, byte 3 of row 1 is the first byte of pixel (1, 1).
  static_cast<uint8_t*>(dib.ScanLine(1))[3] = 42;
  auto d = NewImage(Storage::Memory, 1, 1, ie8g);
  EXPECT_TRUE(d->CopyFromTIEDibbitmap(&dib));
  ASSERT_EQ(d->PixelFormat(), ie24RGB);
  EXPECT_EQ(GetBytes(*d, 1, 1)[0], 42);
  // A null DIB reports success and leaves the image as it was, still 3 wide.
  EXPECT_TRUE(d->CopyFromTIEDibbitmap(nullptr));
  EXPECT_EQ(d->Width(), 3);
}

TEST(RawStreamImports, CopyRectWithAlphaFiltered) {
  // Black and white side by side, the white half transparent.
  auto src = NewImage(Storage::Memory, 2, 2, ie24RGB);
  SetBytes(*src, 0, 0, {0, 0, 0});
  SetBytes(*src, 0, 1, {0, 0, 0});
  SetBytes(*src, 1, 0, {255, 255, 255});
  SetBytes(*src, 1, 1, {255, 255, 255});
  src->GetAlphaChannel()->Fill(255);
  src->SetAlphaValue(1, 0, 0);
  src->SetAlphaValue(1, 1, 0);
  auto dst = NewImage(Storage::Memory, 16, 4, ie24RGB);
  dst->Fill(0);
  // The 2 x 2 source is stretched to 16 x 4, eight times in width and twice in height, at full
  // opacity, so any alpha below 255 comes from the source.
  src->CopyRectWithAlphaTo(dst.get(), 0, 0, 255, rfBilinear, 0, 0, 2, 2, 16, 4);
  // Unfiltered copying would give just 0 and 255; values in between show that neighbouring columns
  // were blended.
  int32_t between = 0;
  for (int32_t x = 0; x < 16; ++x) {
    const uint8_t v = GetBytes(*dst, x, 2)[0];
    if (v != 0 && v != 255) ++between;
  }
  EXPECT_GT(between, 0);
  EXPECT_EQ(dst->GetAlphaValue(0, 1), 255);
  // The right end lies over the transparent half. The limit of 64 leaves room for some blending
  // instead of demanding 0.
  EXPECT_LT(dst->GetAlphaValue(15, 1), 64);
  // A shrunk 1-bit image turns grey.
  auto bits = NewImage(Storage::Memory, 8, 2, ie1g);
  ZeroRows(*bits);
  // Even columns are set in both rows, so each 2 x 2 block that shrinks to one pixel is half
  // white. The result should be near 128, and the range 64 to 192 allows for the filter's weights.
  for (int32_t x = 0; x < 8; x += 2) SetBytes(*bits, x, 0, {1}), SetBytes(*bits, x, 1, {1});
  auto grey = NewImage(Storage::Memory, 4, 1, ie24RGB);
  bits->CopyRectWithAlphaTo(grey.get(), 0, 0, 255, rfLanczos3, 0, 0, 8, 2, 4, 1);
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_GT(GetBytes(*grey, x, 0)[0], 64);
    EXPECT_LT(GetBytes(*grey, x, 0)[0], 192);
  }
}

}  // namespace
