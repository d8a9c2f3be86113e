// Pixel-format conversion: values fixed by the conversion rules, every pair of formats in
// memory and in a temporary file, alpha, failed allocation, and the CIELab conversions
// against ImageMagick's values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "imaging/core/convert/ie_color_conversion.h"
#include "imaging/core/convert/ie_pixel_conversion.h"
#include "imaging/core/ie_memory.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging_test;

namespace {

// Fills every pixel with the same raw bytes, laid out as the format stores them. In ie24RGB that
// is blue, green, red, so {0, 0, 255} is pure red; in ie16g the low byte comes first.
std::unique_ptr<TIEBitmap> Solid(Storage s, int32_t w, int32_t h, TIEPixelFormat pf, const std::vector<uint8_t>& px) {
  auto b = NewImage(s, w, h, pf);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) SetBytes(*b, x, y, px);
  return b;
}

std::vector<uint8_t> FloatBytes(float f) {
  std::vector<uint8_t> v(4);
  std::memcpy(v.data(), &f, 4);
  return v;
}

}  // namespace

TEST(ConvertPixelFormats, ValuesFromTheRules) {
  struct Case {
    TIEPixelFormat From;
    std::vector<uint8_t> In;
    TIEPixelFormat To;
    std::vector<uint8_t> Out;
  };
  // Fractions are cut, not rounded: 255 * 21 / 100 = 53.55 gives 53 and 0.5 * 255 = 127.5 gives
  // 127. White gives 257000 * 255 / 1000 = 65535, the full 16-bit range. In ieCMYK 255 means no
  // ink, so pure red is {255, 0, 0, 255}; ieRGB48 holds red first, whereas ie24RGB holds blue
  // first.
  const Case cases[] = {
      {ie24RGB, {255, 255, 255}, ie16g, {255, 255}},  // (54484 + 183241 + 19275) * 255 div 1000
      {ie24RGB, {0, 0, 255}, ie8g, {53}},             // red * 21 div 100
      {ie32f, FloatBytes(0.5f), ie8g, {127}},
      {ie32f, FloatBytes(1.0f), ie8g, {255}},
      {ie32f, FloatBytes(2.0f), ie8g, {254}},  // Trunc(510) keeps its low byte
      {ie1g, {1}, ie8g, {255}},
      {ie1g, {0}, ie16g, {0, 0}},
      {ie1g, {1}, ie32RGB, {255, 255, 255, 255}},
      {ie8g, {100}, ie16g, {0x64, 0x64}},  // v * 257
      {ie16g, {0x34, 0x12}, ie8g, {0x12}},
      {ieRGB48, {0, 0x80, 0, 0x40, 0, 0x20}, ie24RGB, {0x20, 0x40, 0x80}},
      {ieRGB48, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ie16g, {0xFF, 0xFF}},
      {ie24RGB, {10, 20, 30}, ie32RGB, {10, 20, 30, 255}},
      {ie32RGB, {10, 20, 30, 99}, ie24RGB, {10, 20, 30}},
      {ie24RGB, {0, 0, 255}, ieCMYK, {255, 0, 0, 255}},
      {ieCMYK, {255, 128, 0, 255}, ie24RGB, {0, 128, 255}},
      {ie24RGB, {255, 255, 255}, ieCIELab, {255, 0, 0}},
      {ie24RGB, {0, 0, 0}, ieCIELab, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto src = Solid(Storage::Memory, 3, 2, c.From, c.In);
    auto dst = NewImage(Storage::Memory, 3, 2, c.To);
    EXPECT_TRUE(dst->ConvertPixelsFrom(*src));
    EXPECT_EQ(GetBytes(*dst, 2, 1), c.Out) << IEPixelFormatName(c.From) << " -> " << IEPixelFormatName(c.To);
  }
}

// The gray is divided by 4 to a value of 0 to 63 and compared with an 8 x 8 matrix. 128 gives 32
// and so 32 white pixels in a block; 255 gives 63, and since white needs an entry below the value,
// one pixel of each block stays black.
TEST(ConvertPixelFormats, OrderedDitherOfConstantGrays) {
  struct Case {
    uint8_t Gray;
    int32_t WhitePerBlock;
  };
  for (const Case c : {Case{128, 32}, Case{0, 0}, Case{255, 63}}) {
    auto src = Solid(Storage::Memory, 16, 24, ie8g, {c.Gray});
    src->BWConversion = 0;
    ASSERT_TRUE(src->ConvertToPixelFormat(ie1g));
    for (int32_t by = 0; by < 24; by += 8)
      for (int32_t bx = 0; bx < 16; bx += 8) {
        int32_t white = 0;
        for (int32_t y = by; y < by + 8; ++y)
          for (int32_t x = bx; x < bx + 8; ++x) white += GetBytes(*src, x, y)[0];
        EXPECT_EQ(white, c.WhitePerBlock) << int(c.Gray) << " block " << bx << "," << by;
      }
  }
  // Gray 128 (value 32): white exactly where the matrix entry is below 32.
  auto src = Solid(Storage::Memory, 8, 8, ie8g, {128});
  src->BWConversion = 0;
  ASSERT_TRUE(src->ConvertToPixelFormat(ie1g));
  // The matrix is indexed by column first, then row; swapping the two would transpose the pattern
  // while the block counts above stayed the same.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(GetBytes(*src, x, y)[0], IEDitherMatrix[x][y] < 32 ? 1 : 0) << x << "," << y;
}

// A palette image may hold indices past a short palette (copied from a picture of two
// colours): the ordered dither takes them as black, as the row conversions do.
TEST(ConvertPixelFormats, OrderedDitherOfIndicesPastAShortPalette) {
  platform::TMemoryStream raw;
  TIEBitmap two;  // a gray picture with a two-entry colour table, as a raw stream
  auto put32 = [&](int32_t v) { raw.WriteBuffer(&v, 4); };
  // The order and width of the fields written here must match what LoadRawFromStream reads. The 2
  // is the length of the colour table whose six bytes follow it.
  raw.WriteBuffer("TIEBITMAPRAW", 12);
  put32(0);
  put32(2);
  const uint8_t pal[6] = {0, 0, 0, 255, 255, 255};
  raw.WriteBuffer(pal, 6);
  put32(8);
  put32(1);
  const uint8_t fmt[2] = {uint8_t(ie8g), 0};
  raw.WriteBuffer(fmt, 2);
  std::vector<uint8_t> rest(4 + 16 + 16 + 1 + 4, 0);
  raw.WriteBuffer(rest.data(), int64_t(rest.size()));
  put32(32);
  const uint8_t row[9] = {0};
  raw.WriteBuffer(row, 9);
  raw.SetPosition(0);
  ASSERT_TRUE(two.LoadRawFromStream(nullptr, &raw));
  ASSERT_EQ(two.PaletteLength(), 2);
  // Index 200 lies past the two entries that CopyPaletteTo brings in, so every pixel is out of
  // range until some in row 0 are set to index 1, which is white.
  auto src = Solid(Storage::Memory, 8, 8, ie8p, {200});
  two.CopyPaletteTo(src.get());
  ASSERT_EQ(src->PaletteLength(), 2);
  for (int32_t x = 0; x < 8; x += 2) SetBytes(*src, x, 0, {1});
  auto gray = NewImage(Storage::Memory, 8, 8, ie8g);
  EXPECT_TRUE(gray->ConvertPixelsFrom(*src));
  src->BWConversion = 0;
  ASSERT_TRUE(src->ConvertToPixelFormat(ie1g));
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const bool white = y == 0 && x % 2 == 0;
      EXPECT_EQ(GetBytes(*gray, x, y)[0], white ? 255 : 0) << x << "," << y;
      EXPECT_EQ(GetBytes(*src, x, y)[0], white && IEDitherMatrix[x][y] < 63 ? 1 : 0) << x << "," << y;
    }
}

TEST(ConvertPixelFormats, ThresholdUsesTheMeanGray) {
  // Left half black, right half white: the mean gray 127 separates them.
  auto src = NewImage(Storage::Memory, 8, 2, ie24RGB);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 8; ++x) SetBytes(*src, x, y, x < 4 ? std::vector<uint8_t>{0, 0, 0} : std::vector<uint8_t>{255, 255, 255});
  ASSERT_TRUE(src->ConvertToPixelFormat(ie1g));
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(GetBytes(*src, x, 1)[0], x < 4 ? 0 : 1) << x;
}

// GrayRangeLow maps to 0 and GrayRangeHigh to 255. 500 lies below the range and is clamped to 0;
// 1500 gives (1500 - 1000) * 255 / 1000 = 127.5, cut to 127.
TEST(ConvertPixelFormats, GrayRangeOf16BitImages) {
  auto src = NewImage(Storage::Memory, 4, 1, ie16g);
  const uint16_t values[4] = {1000, 2000, 500, 1500};
  for (int32_t x = 0; x < 4; ++x) SetBytes(*src, x, 0, {uint8_t(values[x]), uint8_t(values[x] >> 8)});
  src->GrayRangeLow = 1000;
  src->GrayRangeHigh = 2000;
  ASSERT_TRUE(src->ConvertToPixelFormat(ie24RGB));
  const uint8_t expected[4] = {0, 255, 0, 127};
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(GetBytes(*src, x, 0), std::vector<uint8_t>(3, expected[x])) << values[x];
}

// ieCMYK to ie8g goes through ie24RGB, and ConvertPixelsFrom does that step in the source itself:
// src ends up as ie24RGB. A caller that must keep its picture has to pass a copy.
TEST(ConvertPixelFormats, PairsWithoutDirectRuleConvertTheSourceFirst) {
  auto src = Solid(Storage::Memory, 2, 2, ieCMYK, {255, 255, 255, 255});
  auto dst = NewImage(Storage::Memory, 2, 2, ie8g);
  EXPECT_TRUE(dst->ConvertPixelsFrom(*src));
  EXPECT_EQ(src->PixelFormat(), ie24RGB);
  EXPECT_EQ(GetBytes(*dst, 1, 1), std::vector<uint8_t>{255});
  // Same format: nothing is written.
  auto a = Solid(Storage::Memory, 2, 2, ie32RGB, {1, 2, 3, 4});
  auto b = Solid(Storage::Memory, 2, 2, ie32RGB, {9, 9, 9, 9});
  // Equal formats count as success although no pixel is copied, so a true result does not mean
  // that the target holds the source's picture.
  EXPECT_TRUE(b->ConvertPixelsFrom(*a));
  EXPECT_EQ(GetBytes(*b, 0, 0), (std::vector<uint8_t>{9, 9, 9, 9}));
  // Sizes differ: nothing is written.
  auto small = NewImage(Storage::Memory, 1, 2, ie8g);
  ZeroRows(*small);
  EXPECT_FALSE(small->ConvertPixelsFrom(*a));
  EXPECT_EQ(GetBytes(*small, 0, 0), std::vector<uint8_t>{0});
}

class ConvertAllPairs : public ::testing::TestWithParam<Storage> {};

// The picture goes from ie24RGB to the first format, then to the second, then back to ie24RGB, so
// the comparison needs only one layout. Black and white are used because even a one-bit image can
// hold them without loss.
TEST_P(ConvertAllPairs, BlackAndWhiteSurviveEveryPair) {
  for (TIEPixelFormat from : AllFormats())
    for (TIEPixelFormat to : AllFormats()) {
      auto b = NewImage(GetParam(), 6, 3, ie24RGB);
      // In the file case the Location check below expects the converted image to be in a file
      // still, so the threshold is set below the size of these small images.
      if (GetParam() == Storage::File) b->FileThreshold = 1;
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x) SetBytes(*b, x, y, std::vector<uint8_t>(3, (x + y) % 2 ? 255 : 0));
      ASSERT_TRUE(b->ConvertToPixelFormat(from));
      ASSERT_TRUE(b->ConvertToPixelFormat(to)) << IEPixelFormatName(from) << " -> " << IEPixelFormatName(to);
      EXPECT_EQ(b->PixelFormat(), to);
      EXPECT_EQ(b->Location(), LocationOf(GetParam()));
      ASSERT_TRUE(b->ConvertToPixelFormat(ie24RGB));
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x)
          ASSERT_EQ(GetBytes(*b, x, y), std::vector<uint8_t>(3, (x + y) % 2 ? 255 : 0))
              << IEPixelFormatName(from) << " -> " << IEPixelFormatName(to) << " at " << x << "," << y;
    }
}

// The formats are applied one after another to the same image. The pixels may lose detail on the
// way, but the alpha bytes, at most 4 * 40 + 3 = 163, must match exactly after each step.
TEST_P(ConvertAllPairs, AlphaSurvivesConversion) {
  auto b = NewImage(GetParam(), 5, 4, ie24RGB);
  FillPattern(*b);
  TIEBitmap* alpha = b->GetAlphaChannel();
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) alpha->SetPixel8(x, y, uint8_t(x * 40 + y));
  for (TIEPixelFormat pf : {ie8g, ie32f, ie1g, ie8p, ieCIELab, ie24RGB}) {
    ASSERT_TRUE(b->ConvertToPixelFormat(pf));
    // This has to be asked before GetAlphaChannel, which already gave the fresh image above a
    // channel and could hide a lost one.
    ASSERT_TRUE(b->HasAlphaChannel()) << IEPixelFormatName(pf);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(b->GetAlphaChannel()->GetPixel8(x, y), uint8_t(x * 40 + y)) << IEPixelFormatName(pf);
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, ConvertAllPairs, ::testing::Values(Storage::Memory, Storage::File),
                         [](const auto& info) { return std::string(StorageName(info.param)); });

TEST(ConvertPixelFormats, FailedAllocationKeepsThePixels) {
  auto b = NewImage(Storage::Memory, 40, 30, ie8g);
  FillPattern(*b);
  const bool fallback = IEFileFallback, fragmented = IEFragmentedAlloc;
  // Both ways round a refused block are switched off, otherwise the conversion could still succeed
  // through a file or fragments. The result needs 40 * 30 * 3 = 3600 bytes, far over the limit of
  // 100.
  IEFileFallback = false;
  IEFragmentedAlloc = false;
  IESetAllocationLimit(100);
  // The result is kept and the three global settings are restored before the first check, because
  // a failing ASSERT returns at once and would leave the limit in force for later tests.
  const bool ok = b->ConvertToPixelFormat(ie24RGB);
  IESetAllocationLimit(-1);
  IEFileFallback = fallback;
  IEFragmentedAlloc = fragmented;
  EXPECT_FALSE(ok);
  EXPECT_EQ(b->PixelFormat(), ie8g);
  ASSERT_EQ(b->Width(), 40);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(GetBytes(*b, x, y), Pattern(ie8g, x, y));
}

// An image given a size while it had no pixels has none to convert: only its format changes,
// and it keeps its size fields without rows (the conversion read rows it did not have).
TEST(ConvertPixelFormats, ImageSizedWithoutPixelsTakesOnlyTheFormat) {
  for (Storage where : {Storage::Memory, Storage::File})
    for (TIEPixelFormat from : {ie1g, ie8p, ie24RGB, ie32f})
      for (TIEPixelFormat to : {ie1g, ie8g, ie16g, ie24RGB, ieCMYK, ieRGB48, ieCIELab}) {
        if (from == to) continue;
        auto b = NewImage(where);
        // Allocate reports false for a size of 0 x 0 but still takes the format. Setting width and
        // height afterwards creates no rows, as IsEmpty and the row length of 0 show.
        ASSERT_FALSE(b->Allocate(0, 0, from));  // the format without pixels
        EXPECT_TRUE(b->SetWidth(56));
        EXPECT_TRUE(b->SetHeight(39));
        ASSERT_TRUE(b->IsEmpty());
        EXPECT_TRUE(b->SetPixelFormat(to)) << StorageName(where) << " " << int(from) << " " << int(to);
        EXPECT_EQ(b->PixelFormat(), to);
        EXPECT_EQ(b->Width(), 56);
        EXPECT_EQ(b->Height(), 39);
        EXPECT_EQ(b->RowLen(), 0);
      }
}

TEST(CIELab, AgreesWithImageMagick) {
  std::ifstream f(std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/imaging/lab_colors.txt");
  ASSERT_TRUE(f.good());
  std::string line;
  int32_t n = 0;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    int32_t r, g, b;
    double L, A, B;
    ASSERT_TRUE(in >> r >> g >> b >> L >> A >> B) << line;
    uint8_t px[3];
    IERGBToCIELab(px, IECreateRGB(uint8_t(r), uint8_t(g), uint8_t(b)));
    // Both sides in the pixel's own units: truncated L * 255 / 100, a and b.
    EXPECT_LE(std::fabs(px[0] - std::trunc(L * 255 / 100)), 1.0) << line;
    // The a and b values are signed but stored in unsigned bytes, hence the cast: a stored 246 is
    // -10. L runs from 0 to 255 instead of 0 to 100, so 50 is stored as 127.
    EXPECT_LE(std::fabs(int8_t(px[1]) - std::trunc(A)), 1.0) << line;
    EXPECT_LE(std::fabs(int8_t(px[2]) - std::trunc(B)), 1.0) << line;
    ++n;
  }
  // Without the count, a shortened fixture would pass with fewer colours compared.
  EXPECT_EQ(n, 50);
}

TEST(CIELab, BlackAndWhiteRoundTrip) {
  for (const TRGB c : {IECreateRGB(0, 0, 0), IECreateRGB(255, 255, 255)}) {
    uint8_t px[3];
    IERGBToCIELab(px, c);
    TRGB back;
    IECIELabToRGB(back, px);
    EXPECT_EQ(back, c) << int(c.r);
  }
  uint8_t black[3];
  IERGBToCIELab(black, TRGB{});
  EXPECT_EQ(black[0] | black[1] | black[2], 0);
}

// A GUI bitmap image stays one through a conversion, as Location shows, which limits it to formats
// such a bitmap can hold. A refused format leaves the image in the format it had.
TEST(ConvertPixelFormats, GUIBitmapImagesConvertOnlyTheirPairs) {
  auto b = NewImage(Storage::GUIBitmap, 8, 2, ie24RGB);
  for (int32_t x = 0; x < 8; ++x) {
    SetBytes(*b, x, 0, std::vector<uint8_t>(3, x < 4 ? 0 : 255));
    SetBytes(*b, x, 1, std::vector<uint8_t>(3, 100));
  }
  ASSERT_TRUE(b->ConvertToPixelFormat(ie8g));
  EXPECT_EQ(b->Location(), ieTBitmap);
  EXPECT_EQ(b->PixelFormat(), ie8g);
  EXPECT_EQ(GetBytes(*b, 5, 0)[0], 255);
  EXPECT_EQ(GetBytes(*b, 5, 1)[0], 100);
  EXPECT_FALSE(b->ConvertToPixelFormat(ie32f));  // a GUI bitmap cannot hold it
  EXPECT_EQ(b->PixelFormat(), ie8g);

  auto c = NewImage(Storage::GUIBitmap, 8, 1, ie24RGB);
  for (int32_t x = 0; x < 8; ++x) SetBytes(*c, x, 0, std::vector<uint8_t>(3, x < 4 ? 0 : 255));
  ASSERT_TRUE(c->ConvertToPixelFormat(ie1g));
  EXPECT_EQ(c->Location(), ieTBitmap);
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(GetBytes(*c, x, 0)[0], x < 4 ? 0 : 1);
  ASSERT_TRUE(c->ConvertToPixelFormat(ie24RGB));
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(GetBytes(*c, x, 0), std::vector<uint8_t>(3, x < 4 ? 0 : 255));
}
