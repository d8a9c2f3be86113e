// TBitmap storage, pixel formats, palettes and colour mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/screen.h"

using namespace platform;

// Each test builds its own bitmaps, usually setting the format before the size, then writes
// through one view of the pixels (raw ScanLine bytes or the canvas) and often reads back through
// the other. That pins colour values to exact byte positions: rows bottom-up, padded to four
// bytes, blue first. The expected depth of a device-format bitmap rests on screen settings shared
// by the whole process, so the test that alters them also puts them back.
TEST(GraphicsBitmap, Pf24bitRowsArePaddedAndBottomUp) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(10, 5);
  // 10 pixels of 3 bytes make 30, rounded up to the next multiple of 4.
  EXPECT_EQ(b.Surface().Stride(), 32);
  uint8_t* top = b.ScanLine(0);
  uint8_t* bottom = b.ScanLine(4);
  EXPECT_GT(top, bottom);
  EXPECT_EQ(top - b.ScanLine(1), 32);
  EXPECT_EQ(bottom, b.Surface().Bits());
  // Row 0 keeps its address while the bitmap is drawn on and its format re-set.
  b.Canvas()->FillRect(Rect(0, 0, 10, 5));
  // Setting the format it already has must not allocate again, or top would point at freed memory
  // in the byte checks below.
  b.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(b.ScanLine(0), top);
  // Pixels are blue, green, red.
  b.Canvas()->SetPixels(2, 0, RGB(10, 20, 30));
  // Pixel 2 starts at byte 2 * 3 = 6.
  EXPECT_EQ(top[6], 30);
  EXPECT_EQ(top[7], 20);
  EXPECT_EQ(top[8], 10);
}

TEST(GraphicsBitmap, RowLengthsOfEveryFormat) {
  struct Case { TPixelFormat PF; int32_t Width; int32_t Stride; };
  // A row is its bits rounded up to 32: 33 one-bit pixels need two 32-bit units, so 8 bytes, and 9
  // pixels at 4 bits (36 bits) also take 8. The pfDevice row assumes a 32-bit screen: 3 * 4 = 12.
  const Case cases[] = {{TPixelFormat::pf1bit, 33, 8}, {TPixelFormat::pf4bit, 9, 8}, {TPixelFormat::pf8bit, 5, 8},
                        {TPixelFormat::pf15bit, 3, 8}, {TPixelFormat::pf16bit, 2, 4}, {TPixelFormat::pf24bit, 1, 4},
                        {TPixelFormat::pf32bit, 3, 12}, {TPixelFormat::pfDevice, 3, 12}};
  for (const Case& c : cases) {
    TBitmap b;
    b.SetPixelFormat(c.PF);
    b.SetSize(c.Width, 2);
    EXPECT_EQ(b.Surface().Stride(), c.Stride) << static_cast<int>(c.PF);
    // pfDevice is reported as itself, not as the 32-bit layout it stands on.
    EXPECT_EQ(b.PixelFormat(), c.PF);
    // SetSize keeps the format.
    b.SetSize(c.Width + 1, 3);
    EXPECT_EQ(b.PixelFormat(), c.PF);
  }
}

TEST(GraphicsBitmap, ScanLineOutOfRangeRaises) {
  TBitmap b;
  b.SetSize(2, 2);
  EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
  EXPECT_THROW(b.SetPixelFormat(TPixelFormat::pfCustom), EInvalidGraphic);
}

TEST(GraphicsBitmap, GreyPaletteAndPaletteRelativeColours) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf8bit);
  b.SetSize(4, 1);
  std::vector<TPaletteEntry> pal(256);
  // With entry i holding grey i, a byte in the row reads directly as the grey that was chosen.
  for (int i = 0; i < 256; ++i) pal[size_t(i)] = TPaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  ASSERT_EQ(b.SetPaletteEntries(0, 256, pal.data()), 256);
  TCanvas& c = *b.Canvas();
  c.Brush()->SetColor(static_cast<TColor>(0x02000000 | RGB(255, 255, 255)));
  c.FillRect(Rect(0, 0, 1, 1));
  c.Brush()->SetColor(PALETTERGB(128, 128, 128));
  c.FillRect(Rect(1, 0, 2, 1));
  // The squared distance to a grey is least at the mean of the channels: (200 + 10 + 10) / 3 =
  // 73.3.
  c.Brush()->SetColor(RGB(200, 10, 10));  // nearest grey by squared distance: 73
  c.FillRect(Rect(2, 0, 3, 1));
  // An index is stored as it is, with no search for a colour.
  c.Brush()->SetColor(PALETTEINDEX(7));
  c.FillRect(Rect(3, 0, 4, 1));
  const uint8_t* row = b.ScanLine(0);
  EXPECT_EQ(row[0], 255);
  EXPECT_EQ(row[1], 128);
  EXPECT_EQ(row[2], 73);
  EXPECT_EQ(row[3], 7);
  // Entries come back red, green, blue.
  TPaletteEntry e{};
  pal[9] = TPaletteEntry{1, 2, 3, 0};
  b.SetPaletteEntries(9, 1, &pal[9]);
  ASSERT_EQ(b.GetPaletteEntries(9, 1, &e), 1);
  EXPECT_EQ(e.peRed, 1);
  EXPECT_EQ(e.peGreen, 2);
  EXPECT_EQ(e.peBlue, 3);
  // The colour table keeps blue first, unlike TPaletteEntry, so a missed swap would show 1 here.
  EXPECT_EQ(b.Surface().ColorTable()[9].rgbBlue, 3);
}

TEST(GraphicsBitmap, MonochromeHandleTypeAndDeviceFormat) {
  TBitmap b;
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pfDevice);
  EXPECT_EQ(b.HandleType(), TBitmapHandleType::bmDDB);
  b.SetSize(3, 3);
  b.SetMonochrome(true);
  EXPECT_TRUE(b.Monochrome());
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_EQ(b.PaletteSize(), 2);
  b.SetMonochrome(false);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pfDevice);
  // A DIB needs a definite format, so pfDevice turns into the one matching the 32-bit screen.
  b.SetHandleType(TBitmapHandleType::bmDIB);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf32bit);
  b.SetPixelFormat(TPixelFormat::pf8bit);
  // Going back to a DDB gives up the 8-bit layout for the screen's depth.
  b.SetHandleType(TBitmapHandleType::bmDDB);
  EXPECT_EQ(b.Surface().BitCount(), 32);
}

TEST(GraphicsBitmap, FormatConversionKeepsColours) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(2, 1);
  // Red and white have only full or empty channels, so they survive the coarser formats exactly.
  // At one bit only the white pixel is still checked.
  b.Canvas()->SetPixels(0, 0, clRed);
  b.Canvas()->SetPixels(1, 0, clWhite);
  b.SetPixelFormat(TPixelFormat::pf16bit);
  EXPECT_EQ(b.Canvas()->Pixels(0, 0), clRed);
  b.SetPixelFormat(TPixelFormat::pf4bit);
  EXPECT_EQ(b.Canvas()->Pixels(0, 0), clRed);  // in the VGA table
  b.SetPixelFormat(TPixelFormat::pf1bit);
  EXPECT_EQ(b.Canvas()->Pixels(1, 0), clWhite);
}

TEST(GraphicsBitmap, AssignIsDeepAndModifiedFiresOnChange) {
  TBitmap a;
  a.SetPixelFormat(TPixelFormat::pf8bit);
  a.SetSize(3, 2);
  a.ScanLine(1)[2] = 77;
  TBitmap b;
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  b.Assign(&a);
  // One notification for the whole assignment, although format, size and pixels all change.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(b.Modified());
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(b.ScanLine(1)[2], 77);
  EXPECT_NE(b.ScanLine(0), a.ScanLine(0));
  a.ScanLine(1)[2] = 1;
  EXPECT_EQ(b.ScanLine(1)[2], 77);
  b.SetModified(false);
  EXPECT_FALSE(b.Modified());
  b.Canvas()->FillRect(Rect(0, 0, 1, 1));
  EXPECT_TRUE(b.Modified());
  // One change from Assign and one from FillRect: clearing the modified flag must not fire
  // OnChange.
  EXPECT_EQ(changes, 2);
  b.Assign(nullptr);
  EXPECT_TRUE(b.Empty());
}

TEST(GraphicsBitmap, SetSizeKeepsTopLeftAndWhitensNewPixels) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(2, 2);
  // Growing to 3 x 3 moves this pixel in memory: its row goes from first to second in the block,
  // and the stride from 8 to 12. Rows therefore have to be carried over one by one, not as one
  // block.
  b.Canvas()->SetPixels(1, 1, clRed);
  b.SetSize(3, 3);
  EXPECT_EQ(b.Canvas()->Pixels(1, 1), clRed);
  EXPECT_EQ(b.Canvas()->Pixels(2, 2), clWhite);
}

// A size without columns has rows without memory: nothing is copied into them (a copy of no
// bytes to no address is undefined), and the next size is white again.
TEST(GraphicsBitmap, SetSizeToNoColumnsOrRows) {
  for (const auto& size : {std::pair{0, 3}, std::pair{5, 0}, std::pair{0, 0}}) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(5, 3);
    b.SetSize(size.first, size.second);
    EXPECT_EQ(b.Width(), size.first);
    EXPECT_EQ(b.Height(), size.second);
    // Pixel (3, 1) also lay inside the first 5 x 3 size, so it shows that the size in between left
    // a usable bitmap behind.
    b.SetSize(4, 2);
    EXPECT_EQ(b.Canvas()->Pixels(3, 1), clWhite);
  }
}

TEST(GraphicsBitmap, SetSizeWhitensEveryRowInEachFormat) {
  for (TPixelFormat pf : {TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    TBitmap b;
    b.SetPixelFormat(pf);
    // Five pixels leave padding at 15, 16 and 24 bits (10 bytes in 12, 15 in 16) and none at 32.
    b.SetSize(5, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(b.Canvas()->Pixels(x, y), clWhite) << static_cast<int>(pf) << " at " << x << "," << y;
  }
}

TEST(GraphicsBitmap, WrappedMemoryIsSharedWithItsOwner) {
  // The owner's block, 4 x 3 at 32 bits, bottom row first.
  std::vector<uint8_t> block(4 * 4 * 3, 0);
  TBitmap b;
  // The bitmap draws straight into the vector's memory, so block must neither be resized nor go
  // away while b uses it. The stride is 4 pixels * 4 bytes = 16.
  b.WrapBits(block.data(), 4, 3, TPixelFormat::pf32bit, 16);
  EXPECT_EQ(b.ScanLine(2), block.data());
  EXPECT_EQ(b.ScanLine(0), block.data() + 32);
  b.Canvas()->Brush()->SetColor(RGB(1, 2, 3));
  b.Canvas()->FillRect(Rect(0, 0, 1, 1));  // top-left pixel = last row in memory
  EXPECT_EQ(block[32], 3);
  EXPECT_EQ(block[33], 2);
  EXPECT_EQ(block[34], 1);
  block[0] = 0xFF;  // the owner draws; the canvas sees it (bottom-left pixel)
  EXPECT_EQ(GetBValue(static_cast<COLORREF>(b.Canvas()->Pixels(0, 2))), 0xFF);
}

TEST(GraphicsBitmap, SystemColoursResolveThroughTheTable) {
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xC0C0C0u);
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
  // Colours are 0xBBGGRR, so this is blue 128, not red.
  EXPECT_EQ(ColorToRGB(clHighlight), 0x800000u);
  // The palette flag in the high byte is dropped.
  EXPECT_EQ(ColorToRGB(PALETTERGB(1, 2, 3)), static_cast<COLORREF>(RGB(1, 2, 3)));
  TBitmap b;
  b.SetSize(1, 1);
  b.Canvas()->Brush()->SetColor(clBtnShadow);
  b.Canvas()->FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(b.Canvas()->Pixels(0, 0), RGB(128, 128, 128));
  EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
  EXPECT_EQ(StringToColor("clRed"), clRed);
  // The text is hexadecimal in the same order: blue 1, green 2, red 3.
  EXPECT_EQ(StringToColor("$00010203"), 0x010203);
}

TEST(GraphicsBitmap, ScreenFactsComeFromOneTable) {
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
  SetSwapButtons(true);
  EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
  SetSwapButtons(false);
  SetScreenColorDepth(24);
  TBitmap b;
  // The depth has to be set before this call, where the surface gets its memory.
  b.SetSize(3, 1);
  EXPECT_EQ(b.Surface().BitCount(), 24);  // device format follows the screen
  EXPECT_EQ(GetDeviceCaps(b.Canvas()->Handle(), BITSPIXEL), 24);
  SetScreenColorDepth(16);  // refused
  EXPECT_EQ(ScreenColorDepth(), 24);
  // Other tests count on a 32-bit screen, for example in the row length of pfDevice.
  SetScreenColorDepth(32);
  b.SetPixelFormat(TPixelFormat::pf8bit);
  EXPECT_EQ(GetDeviceCaps(b.Canvas()->Handle(), NUMCOLORS), 256);
}
