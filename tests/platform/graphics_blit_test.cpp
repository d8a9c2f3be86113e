// Blits, stretch modes, packed DIBs and TPicture.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/picture.h"

using namespace platform;

namespace {

// A plain (P3) or raw (P6) PPM as a pf24bit bitmap.
std::unique_ptr<TBitmap> ReadPPM(const std::string& path) {
  // Binary mode keeps raw samples from being altered by newline translation. If the file is
  // missing, w and h stay 0 and the result is an empty bitmap, which Diff then reports as a size
  // difference.
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  f >> magic >> w >> h >> maxv;
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf24bit);
  b->SetSize(w, h);
  // Exactly one whitespace byte separates the header from raw samples. Left unread, it would
  // become the first red value and shift all the others by one. Plain files don't need this, as >>
  // skips whitespace.
  if (magic == "P6") f.get();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int rgb[3];
      for (int& c : rgb) {
        if (magic == "P6") c = f.get();
        else f >> c;
      }
      // The file runs from the top row down while memory runs from the bottom up; going through
      // ScanLine settles that. The channels are turned from red, green, blue to blue, green, red.
      uint8_t* p = b->ScanLine(y) + 3 * x;
      p[0] = uint8_t(rgb[2]);
      p[1] = uint8_t(rgb[1]);
      p[2] = uint8_t(rgb[0]);
    }
  // This also fails when a plain file ends right after its last digit, because reading that number
  // reaches the end of the file. Fixtures need a newline at the end.
  EXPECT_TRUE(f.good()) << path;
  return b;
}

// Worst pixel difference, with its place, for a useful failure message.
std::string Diff(TBitmap& a, TBitmap& b) {
  // Sizes come first, since the loops use the bounds of a for both bitmaps. Pixels are compared as
  // colours, so padding bytes don't count, and the search stops at the first mismatch in reading
  // order. An empty string means equal.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return "size differs";
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (a.Canvas()->Pixels(x, y) != b.Canvas()->Pixels(x, y))
        return "first difference at " + std::to_string(x) + "," + std::to_string(y);
  return "";
}

// The format is set before the size so that the pixels are allocated in it from the start. Fresh
// pixels are white, and several tests below use that as their background.
std::unique_ptr<TBitmap> Make(int32_t w, int32_t h, TPixelFormat pf = TPixelFormat::pf24bit) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf);
  b->SetSize(w, h);
  return b;
}

// Fills whole rows byte by byte, padding included, so it works for any format. Bytes step by 13
// along a row and by 29 between rows, modulo 256 (row 0 starts 5, 18, row 1 starts 34, 47), so a
// copy that is shifted by a row or column shows up.
void Pattern(TBitmap& b) {
  for (int32_t y = 0; y < b.Height(); ++y) {
    uint8_t* r = b.ScanLine(y);
    for (int32_t i = 0; i < b.Surface().Stride(); ++i) r[i] = static_cast<uint8_t>(y * 29 + i * 13 + 5);
  }
}

}  // namespace

TEST(GraphicsBlit, ColorOnColorStretchMatchesImageMagickSample) {
  auto src = ReadPPM(testing_support::FixturePath("graphics/source.ppm"));
  struct Case { const char* File; int32_t W, H; bool FlipX, FlipY; };
  const Case cases[] = {{"sample_up.ppm", 29, 20, false, false},   {"sample_down.ppm", 5, 4, false, false},
                        {"sample_mixed.ppm", 31, 4, false, false}, {"sample_flop.ppm", 29, 20, true, false},
                        {"sample_flip.ppm", 29, 20, false, true}};
  for (const Case& c : cases) {
    auto want = ReadPPM(testing_support::FixturePath(std::string("graphics/") + c.File));
    auto got = Make(c.W, c.H);
    // The stretch mode belongs to the destination's context and has to be set before the call.
    SetStretchBltMode(got->Canvas()->Handle(), COLORONCOLOR);
    // A negative extent mirrors: the first source pixel lands at the given origin.
    const int32_t x = c.FlipX ? c.W - 1 : 0, w = c.FlipX ? -c.W : c.W;
    // For the flipped sample y = 19 and h = -20, which covers rows 19 down to 0, the origin row
    // included.
    const int32_t y = c.FlipY ? c.H - 1 : 0, h = c.FlipY ? -c.H : c.H;
    ASSERT_TRUE(StretchBlt(got->Canvas()->Handle(), x, y, w, h, src->Canvas()->Handle(), 0, 0, src->Width(),
                           src->Height(), SRCCOPY));
    EXPECT_EQ(Diff(*got, *want), "") << c.File;
  }
}

TEST(GraphicsBlit, SameSurfaceOverlapReadsTheSourceFirst) {
  struct Case { int32_t dx, dy, sx, sy; };
  // Shifts down or right go wrong if rows or pixels are copied from the start, shifts up or left
  // if they are copied from the end. With {1, 0}, a plain forward copy would smear column 0 along
  // the row. All rectangles stay inside 20 x 16: at most 3 + 12 and 2 + 10.
  const Case cases[] = {{3, 2, 0, 0}, {0, 0, 3, 2}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
  // At one bit a shift by 1 or 3 columns doesn't fall on byte borders.
  for (TPixelFormat pf : {TPixelFormat::pf24bit, TPixelFormat::pf8bit, TPixelFormat::pf1bit}) {
    for (const Case& c : cases) {
      auto b = Make(20, 16, pf);
      Pattern(*b);
      auto copy = Make(20, 16, pf);
      copy->Assign(b.get());
      auto ref = Make(20, 16, pf);
      ref->Assign(b.get());
      // The reference reads from a separate copy, so here source and destination cannot overlap.
      // The same blit within b must give the same picture.
      BitBlt(ref->Canvas()->Handle(), c.dx, c.dy, 12, 10, copy->Canvas()->Handle(), c.sx, c.sy, SRCCOPY);
      BitBlt(b->Canvas()->Handle(), c.dx, c.dy, 12, 10, b->Canvas()->Handle(), c.sx, c.sy, SRCCOPY);
      EXPECT_EQ(Diff(*b, *ref), "") << static_cast<int>(pf) << " " << c.dx << "," << c.dy;
    }
  }
}

TEST(GraphicsBlit, RasterOperations) {
  // Written as 0xRRGGBB, the value that three bytes in memory give when the first, blue, is the
  // lowest.
  const uint32_t S = 0x3C5AA5, D = 0x0FF00F, P = 0x123456;
  struct Case { uint32_t Rop; uint32_t Want; };
  // For example S ^ D = 0x33AAAA and P & S = 0x101004. The complements are masked to 24 bits
  // because the fourth byte is checked on its own.
  const Case cases[] = {{SRCCOPY, S},      {SRCINVERT, S ^ D},       {SRCAND, S & D},   {SRCPAINT, S | D},
                        {DSTINVERT, ~D & 0xFFFFFF}, {PATCOPY, P},   {BLACKNESS, 0},    {WHITENESS, 0xFFFFFF},
                        {NOTSRCCOPY, ~S & 0xFFFFFF}, {PATINVERT, P ^ D}, {MERGECOPY, P & S}};
  // A 24-bit source goes through colours; a 32-bit one is combined byte by byte.
  for (TPixelFormat spf : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    auto src = Make(1, 1, spf);
    // TColor has red in the low byte, so the outer bytes are swapped: 0x3C5AA5 becomes 0xA55A3C.
    src->Canvas()->SetPixels(0, 0, static_cast<TColor>(((S & 0xFF) << 16) | (S & 0xFF00) | (S >> 16)));
    for (const Case& c : cases) {
      // A new destination for each operation, as the previous one has overwritten D.
      auto dst = Make(1, 1, TPixelFormat::pf32bit);
      dst->ScanLine(0)[0] = uint8_t(D);
      dst->ScanLine(0)[1] = uint8_t(D >> 8);
      dst->ScanLine(0)[2] = uint8_t(D >> 16);
      dst->ScanLine(0)[3] = 0x77;  // the fourth byte is kept
      // The brush supplies P for the operations that use a pattern.
      dst->Canvas()->Brush()->SetColor(static_cast<TColor>(((P & 0xFF) << 16) | (P & 0xFF00) | (P >> 16)));
      BitBlt(dst->Canvas()->Handle(), 0, 0, 1, 1, src->Canvas()->Handle(), 0, 0, c.Rop);
      const uint8_t* p = dst->ScanLine(0);
      EXPECT_EQ(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16), c.Want) << std::hex << c.Rop;
      // A plain copy between two 32-bit surfaces is left out: there the source's own fourth byte
      // may come along.
      if (c.Rop != SRCCOPY || spf != TPixelFormat::pf32bit) {
        EXPECT_EQ(p[3], 0x77) << std::hex << c.Rop;
      }
    }
  }
}

TEST(GraphicsBlit, HalftoneAveragesWhenShrinkingAndInterpolatesWhenEnlarging) {
  auto src = Make(4, 1);
  const uint8_t grey[4] = {0, 100, 200, 255};
  // With grey pixels one byte stands for all three channels, so the checks read only the blue one.
  for (int x = 0; x < 4; ++x) src->Canvas()->SetPixels(x, 0, RGB(grey[x], grey[x], grey[x]));
  auto small = Make(2, 1);
  SetStretchBltMode(small->Canvas()->Handle(), HALFTONE);
  StretchBlt(small->Canvas()->Handle(), 0, 0, 2, 1, src->Canvas()->Handle(), 0, 0, 4, 1, SRCCOPY);
  // Each new pixel averages two old ones: (0 + 100) / 2 = 50.
  EXPECT_EQ(small->ScanLine(0)[0], 50);
  EXPECT_EQ(small->ScanLine(0)[3], 228);  // (200 + 255) / 2 = 227.5, rounded up
  auto two = Make(2, 1);
  two->Canvas()->SetPixels(0, 0, clBlack);
  two->Canvas()->SetPixels(1, 0, clWhite);
  auto big = Make(4, 1);
  SetStretchBltMode(big->Canvas()->Handle(), HALFTONE);
  StretchBlt(big->Canvas()->Handle(), 0, 0, 4, 1, two->Canvas()->Handle(), 0, 0, 2, 1, SRCCOPY);
  // The centre of new pixel x lies at (x + 0.5) / 2 - 0.5 in the source: -0.25, 0.25, 0.75 and
  // 1.25. The outer two are held to the end pixels; the inner two give 63.75 and 191.25, rounded
  // to 64 and 191.
  const uint8_t want[4] = {0, 64, 191, 255};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(big->ScanLine(0)[3 * x], want[x]) << x;
}

// A HALFTONE stretch that runs off the surface (also mirrored) draws the same pixels as the
// same stretch into a surface large enough to hold all of it.
TEST(GraphicsBlit, HalftoneOffTheSurfaceMatchesTheSameStretchOnALargerOne) {
  auto src = Make(9, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) src->Canvas()->SetPixels(x, y, RGB(x * 28, y * 60, (x * y * 7) & 0xFF));
  // The first case spills over all four sides of the 20 x 8 surface: columns -13 to 26, rows -2 to
  // 8. The second mirrors through a negative destination size, the third through a negative source
  // size.
  struct {
    int32_t x, y, w, h, sx, sy, sw, sh;
  } cases[] = {{-13, -2, 40, 11, 0, 0, 9, 5}, {27, 12, -30, -9, 1, 0, 7, 5}, {-5, 1, 31, 3, 8, 4, -6, -4},
               {3, -4, 6, 15, 0, 0, 9, 5}};
  for (const auto& c : cases) {
    for (TPixelFormat pf : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
      auto small = Make(20, 8);
      small->SetPixelFormat(pf);
      // Moved by 40, 20, every case fits: columns stay within 27 to 67 and rows within 16 to 32.
      auto large = Make(100, 60);
      large->SetPixelFormat(pf);
      for (TBitmap* b : {small.get(), large.get()}) {
        // Fuchsia marks what the stretch leaves alone, so a pixel drawn outside its rectangle is
        // noticed too.
        b->Canvas()->Brush()->SetColor(clFuchsia);
        b->Canvas()->FillRect(TRect{0, 0, b->Width(), b->Height()});
        SetStretchBltMode(b->Canvas()->Handle(), HALFTONE);
      }
      StretchBlt(small->Canvas()->Handle(), c.x, c.y, c.w, c.h, src->Canvas()->Handle(), c.sx, c.sy, c.sw, c.sh,
                 SRCCOPY);
      StretchBlt(large->Canvas()->Handle(), c.x + 40, c.y + 20, c.w, c.h, src->Canvas()->Handle(), c.sx, c.sy, c.sw,
                 c.sh, SRCCOPY);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x)
          ASSERT_EQ(small->Canvas()->Pixels(x, y), large->Canvas()->Pixels(x + 40, y + 20))
              << c.x << "," << c.y << " " << c.w << "x" << c.h << " at " << x << "," << y;
    }
  }
}

// A same-format true-colour HALFTONE copy takes its own row-at-a-time route; a source of the
// other true-colour format with the same pixels goes pixel by pixel. Both draw the same bytes.
TEST(GraphicsBlit, HalftoneSameFormatCopyMatchesTheConvertingPath) {
  const int32_t sw = 37, sh = 23;
  std::vector<TColor> pixels(size_t(sw * sh));
  // A fixed seed gives the same pixels on every run. The lowest 8 bits are dropped because in a
  // generator of this kind they repeat after very few steps.
  uint32_t seed = 12345;
  for (TColor& c : pixels) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<TColor>((seed >> 8) & 0xFFFFFF);
  }
  // Covers shrinking (down to one pixel averaging all 37 x 23), enlarging, one axis of each,
  // mirroring from either side and a one-pixel source. Two have whole ratios: 111 x 69 is three
  // times the source, and 34 x 26 to 17 x 13 is exactly half.
  struct {
    int32_t x, y, w, h, sx, sy, sw, sh;
  } cases[] = {
      {0, 0, 10, 7, 0, 0, sw, sh},       {2, 3, 5, 3, 0, 0, sw, sh},        {0, 0, 1, 1, 0, 0, sw, sh},
      {0, 0, 60, 45, 0, 0, sw, sh},      {-7, -5, 111, 69, 0, 0, sw, sh},   {1, 1, 62, 9, 0, 0, sw, sh},
      {4, 0, 9, 46, 0, 0, sw, sh},       {50, 40, -44, -31, 0, 0, sw, sh},  {3, 2, 40, 30, 30, 20, -25, -17},
      {-20, 5, 120, 30, 5, 4, 13, 11},   {0, 0, 64, 48, 36, 22, 1, 1},      {10, 10, 17, 13, 0, 0, 34, 26},
  };
  for (const auto& c : cases) {
    for (TPixelFormat dpf : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
      const TPixelFormat other = dpf == TPixelFormat::pf24bit ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
      std::unique_ptr<TBitmap> out[2];
      // Round 0 has a source in the destination's format, round 1 in the other one. The colours
      // are equal, so a difference can come only from the route taken.
      for (int k = 0; k < 2; ++k) {
        auto src = Make(sw, sh, k == 0 ? dpf : other);
        for (int32_t y = 0; y < sh; ++y)
          for (int32_t x = 0; x < sw; ++x) src->Canvas()->SetPixels(x, y, pixels[size_t(y * sw + x)]);
        out[k] = Make(64, 48, dpf);
        out[k]->Canvas()->Brush()->SetColor(clFuchsia);
        out[k]->Canvas()->FillRect(TRect{0, 0, 64, 48});
        SetStretchBltMode(out[k]->Canvas()->Handle(), HALFTONE);
        StretchBlt(out[k]->Canvas()->Handle(), c.x, c.y, c.w, c.h, src->Canvas()->Handle(), c.sx, c.sy, c.sw, c.sh,
                   SRCCOPY);
      }
      EXPECT_EQ(Diff(*out[0], *out[1]), "") << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.sw
                                            << "x" << c.sh << (dpf == TPixelFormat::pf32bit ? " 32-bit" : " 24-bit");
    }
  }
}

TEST(GraphicsBlit, StretchDIBitsFromPackedMemory) {
  // An 8 x 4 one-bit DIB, bottom-up: header, black and white, then rows from the bottom.
  std::vector<uint8_t> dib(40 + 8 + 4 * 4, 0);
  TBitmapInfoHeader h;
  h.biWidth = 8;
  h.biHeight = 4;
  h.biBitCount = 1;
  // The header is copied into the block as it stands now; later changes to h need another WriteTo.
  h.WriteTo(dib.data());
  // Colour 0, at bytes 40 to 43, stays zero and so black.
  dib[44] = dib[45] = dib[46] = 255;  // colour 1 white
  const uint8_t rows[4] = {0x80, 0x40, 0x20, 0x10};  // bottom row first
  // Eight one-bit pixels fill one byte, but rows are padded to 4, and they begin after 40 + 8
  // bytes.
  for (int i = 0; i < 4; ++i) dib[48 + 4 * i] = rows[i];
  auto dst = Make(8, 4);
  HDC dc = dst->Canvas()->Handle();
  // The destination starts white, so SRCINVERT turns it black under white source pixels and leaves
  // it white under black ones. The result is the number of rows.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 4, 0, 0, 8, 4, dib.data() + 48, dib.data(), DIB_RGB_COLORS, SRCINVERT), 4);
  // White where the bit is set turns black; the picture's top row is the last in memory.
  EXPECT_EQ(dst->Canvas()->Pixels(3, 0), clBlack);
  EXPECT_EQ(dst->Canvas()->Pixels(0, 3), clBlack);
  EXPECT_EQ(dst->Canvas()->Pixels(1, 3), clWhite);
  // Source rectangle counted from the bottom: ySrc = 1, one row, is memory row 1 (0x40).
  auto one = Make(8, 1);
  StretchDIBits(one->Canvas()->Handle(), 0, 0, 8, 1, 0, 1, 8, 1, dib.data() + 48, dib.data(), DIB_RGB_COLORS, SRCCOPY);
  // 0x40 is binary 01000000: only column 1 is set.
  EXPECT_EQ(one->Canvas()->Pixels(1, 0), clWhite);
  EXPECT_EQ(one->Canvas()->Pixels(0, 0), clBlack);
  // Formats it cannot draw are refused.
  h.biCompression = BI_RLE8;
  h.biBitCount = 8;
  h.WriteTo(dib.data());
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 4, 0, 0, 8, 4, dib.data() + 48, dib.data(), DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(GraphicsBlit, DIBSectionInAMemoryContext) {
  std::vector<uint8_t> info(40 + 8, 0);
  TBitmapInfoHeader h;
  h.biWidth = 3;
  h.biHeight = 2;
  h.biBitCount = 24;
  h.WriteTo(info.data());
  void* bits = nullptr;
  // The section owns the memory that bits points to, so the pointer is good only until the bitmap
  // is deleted. At 24 bits no colour table is read.
  HBITMAP dib = CreateDIBSection(nullptr, info.data(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // The previous object is kept, since selecting it again is what releases dib from the context.
  HGDIOBJ old = SelectObject(dc, dib);
  SetPixelV(dc, 0, 1, RGB(9, 8, 7));  // bottom-left: the first bytes in memory
  // Blue is stored first, and the bottom row starts the block.
  EXPECT_EQ(static_cast<uint8_t*>(bits)[0], 7);
  EXPECT_FALSE(DeleteObject(dib));  // still selected
  SelectObject(dc, old);
  // The refused call above must have left the bitmap whole, or this one could not succeed.
  EXPECT_TRUE(DeleteObject(dib));
  DeleteDC(dc);
}

TEST(GraphicsBlit, CanvasCopyRectDrawStretchDrawAndPicture) {
  auto src = Make(2, 2);
  src->Canvas()->SetPixels(1, 1, clRed);
  auto dst = Make(6, 6);
  dst->Canvas()->Draw(3, 2, src.get());
  // Source pixel (1, 1) drawn at 3, 2 lands on (4, 3).
  EXPECT_EQ(dst->Canvas()->Pixels(4, 3), clRed);
  dst->Canvas()->StretchDraw(Rect(0, 0, 4, 4), src.get());
  // At double size source pixel (1, 1) covers columns and rows 2 to 3, while (0, 0), still white,
  // covers 0 to 1.
  EXPECT_EQ(dst->Canvas()->Pixels(3, 3), clRed);
  EXPECT_EQ(dst->Canvas()->Pixels(1, 1), clWhite);
  auto third = Make(6, 6);
  third->Canvas()->CopyRect(Rect(0, 0, 6, 6), *dst->Canvas(), Rect(0, 0, 6, 6));
  EXPECT_EQ(Diff(*third, *dst), "");
  // Palette source into a true-colour destination goes through the colours.
  auto grey = Make(1, 1, TPixelFormat::pf8bit);
  // No palette was set, so this relies on the one the format starts with, where entry 200 is grey
  // 200.
  grey->ScanLine(0)[0] = 200;
  BitBlt(third->Canvas()->Handle(), 0, 0, 1, 1, grey->Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(third->Canvas()->Pixels(0, 0), RGB(200, 200, 200));

  TPicture pic;
  int changes = 0;
  pic.OnChange = [&](TObject*) { ++changes; };
  pic.Bitmap()->SetSize(5, 4);
  EXPECT_EQ(pic.Width(), 5);
  // A lower bound: the single statement above must raise two notifications, and more are allowed.
  EXPECT_GE(changes, 2);
  TPicture other;
  other.Assign(&pic);
  // Assign gives the second picture a graphic of its own instead of sharing the first one's.
  EXPECT_NE(other.Graphic(), pic.Graphic());
  EXPECT_EQ(other.Height(), 4);
  // src remains owned by its unique_ptr, so the picture must not take the pointer over. The new
  // graphic replaces the 5 x 4 one.
  other.SetGraphic(src.get());
  EXPECT_EQ(other.Bitmap()->Canvas()->Pixels(1, 1), clRed);
  other.Assign(nullptr);
  EXPECT_EQ(other.Graphic(), nullptr);
}
