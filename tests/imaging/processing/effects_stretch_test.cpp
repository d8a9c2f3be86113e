// Stretch drawing into an ie24RGB image.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "imaging/display/ie_startup.h"
#include "platform/graphics/bitmap.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

// Doubling 4 x 4 to 8 x 8 makes each source pixel a 2 x 2 block, so destination (5, 3) shows
// source (2, 1). Rows 2k and 2k + 1 are then alike, which is the case the reuse flag is about;
// both of its settings have to give the same picture, here in a destination with file storage.
TEST(EffectsStretch, EnlargingDuplicatesRowsAndColumns) {
  for (bool reuse : {false, true}) {
    auto src = NewImage(Storage::Memory, 4, 4, ie24RGB);
    FillPattern(*src);
    auto dst = NewImage(Storage::File, 8, 8, ie24RGB);
    dst->Fill(0);
    src->StretchRectTo(dst.get(), nullptr, 0, 0, 8, 8, 0, 0, 4, 4, true, reuse, 255, rfNone, 0);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(GetBytes(*dst, x, y), GetBytes(*src, x / 2, y / 2)) << x << "," << y;
  }
}

TEST(EffectsStretch, OpacityAndAlphaBlend) {
  // White over black makes the rounding visible: 0 + floor(128 * 255 / 256) = floor(127.5) = 127.
  // The divisor is 256, not 255, which is also why alpha 255 below gives floor(255 * 255 / 256) =
  // 254.
  auto src = NewImage(Storage::Memory, 1, 1, ie24RGB);
  SetBytes(*src, 0, 0, {255, 255, 255});
  auto dst = NewImage(Storage::Memory, 1, 1, ie24RGB);
  dst->Fill(0);
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 128, rfNone, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 0), (std::vector<uint8_t>{127, 127, 127}));
  // Even full opacity through the alpha channel stops one step short.
  src->GetAlphaChannel()->Fill(255);
  // The alpha values count only while Full is false; FullAlphaDrawsPlain below shows the other
  // case, where the same opacity gives 255 instead of 254.
  src->GetAlphaChannel()->Full = false;
  dst->Fill(0);
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 255, rfNone, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 0), (std::vector<uint8_t>{254, 254, 254}));
}

TEST(EffectsStretch, NegativeDestinationClipsTheSource) {
  auto src = NewImage(Storage::Memory, 40, 1, ie8g);
  // Each pixel holds its own column number, so a destination value names the source column it came
  // from.
  for (int32_t x = 0; x < 40; ++x) SetBytes(*src, x, 0, {uint8_t(x)});
  auto dst = NewImage(Storage::Memory, 10, 1, ie24RGB);
  dst->Fill(0);
  // rx = 2: destination column 0 shows source column 20.
  src->StretchRectTo(dst.get(), nullptr, -10, 0, 20, 1, 0, 0, 40, 1, true, false, 255, rfNone, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 0)[0], 20);
  // Column 9 is column 19 of the 20-wide rectangle that starts at -10, hence source column 2 * 19
  // = 38. Moving the rectangle to 0 without moving the source start would show 18 here.
  EXPECT_EQ(GetBytes(*dst, 9, 0)[0], 38);
}

TEST(EffectsStretch, OddEvenRowOperation) {
  auto src = NewImage(Storage::Memory, 1, 4, ie24RGB);
  src->Fill(double(0xFFFFFF));
  auto dst = NewImage(Storage::Memory, 1, 4, ie24RGB);
  dst->Fill(0);
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 4, 0, 0, 1, 4, true, false, 255, rfNone, 41);
  // Operation 41 draws the even destination rows and leaves the odd ones as they were, so the
  // black fill stays in rows 1 and 3.
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(GetBytes(*dst, 0, y)[0], y % 2 == 0 ? 255 : 0) << y;
}

// One source pixel combined with one destination pixel by Operation.
std::vector<uint8_t> Combined(int32_t op, std::vector<uint8_t> s, std::vector<uint8_t> d,
                              TIEPixelFormat pf = ie24RGB) {
  auto src = NewImage(Storage::Memory, 1, 1, pf);
  if (pf == ieRGB48) {
    // s is given as blue, green, red, but an ieRGB48 row holds red first in 16-bit words. The
    // order is therefore turned round and each byte goes into the high half, so 200 is stored as
    // 0xC800 and displays as 200 again.
    const uint16_t w[3] = {uint16_t(s[2] << 8), uint16_t(s[1] << 8), uint16_t(s[0] << 8)};
    std::memcpy(src->ScanLine(0), w, 6);
  } else {
    SetBytes(*src, 0, 0, s);
  }
  auto dst = NewImage(Storage::Memory, 1, 1, ie24RGB);
  SetBytes(*dst, 0, 0, d);
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 255, rfNone, op);
  return GetBytes(*dst, 0, 0);
}

// Each operation is tried with a source brighter than the destination and with one darker, so that
// results depending on which of the two is larger are covered on both sides.
TEST(EffectsStretch, ChannelCombineOperations) {
  IEBuildCosineTable();
  // {op, result of s 200 over d 100, result of s 60 over d 180}
  const int32_t cases[][3] = {
      {0, 200, 60},   {1, 255, 240},  {2, 100, 120},  {3, 0, 3},      {4, 78, 42},    {5, 236, 188},
      {6, 64, 52},    {7, 172, 136},  {8, 200, 180},  {9, 100, 60},   {10, 150, 120}, {11, 221, 197},
      {12, 210, 240}, {13, 144, 156}, {14, 156, 141}, {15, 189, 84},  {16, 133, 151}, {17, 134, 151},
      {18, 255, 236}, {19, 57, 0},    {20, 255, 204}, {21, 115, 0},   {22, 185, 118}, {23, 156, 102},
      {24, 181, 166}, {25, 255, 48},  {26, 135, 162}, {27, 225, 44},  {28, 44, 0},    {29, 157, 120},
      {30, 244, 44},  {43, 100, 180}, {-1, 100, 180}};
  // Many rows can be checked by hand. Operation 1 adds and stops at 255 (200 + 100 gives 255, 60 +
  // 180 gives 240), 2 is the absolute difference, 4 is s * d / 255 (20000 / 255 gives 78), 8 the
  // larger, 9 the smaller and 10 the mean. Operations 43 and -1 leave the destination value.
  for (const auto& c : cases)
    for (TIEPixelFormat pf : {ie24RGB, ie32RGB, ieRGB48}) {
      // The pixels are grey, so the green byte speaks for all three channels. The expected value
      // is the same for the three formats because the source is brought to 8 bits per channel
      // before it is combined.
      EXPECT_EQ(Combined(c[0], {200, 200, 200}, {100, 100, 100}, pf)[1], c[1]) << "op " << c[0] << " pf " << pf;
      EXPECT_EQ(Combined(c[0], {60, 60, 60}, {180, 180, 180}, pf)[1], c[2]) << "op " << c[0] << " pf " << pf;
    }
}

TEST(EffectsStretch, PixelCombineOperations) {
  // All six values differ, so taking a channel from the wrong pixel or the wrong position changes
  // the result.
  const std::vector<uint8_t> s{10, 20, 30}, d{40, 50, 60};  // blue, green, red
  struct Case {
    int32_t op;
    std::vector<uint8_t> want;
  };
  // For operation 38 the red of the result is (21 * 60 + 71 * 50 + 8 * 40) / 100 = 51 from d, and
  // green and blue are (21 * 30 + 71 * 20 + 8 * 10) / 100 = 21 from s. The weights apply to red,
  // green and blue in that order, while the vectors start with blue.
  const Case cases[] = {
      {31, {40, 50, 30}},  // red from the source
      {32, {40, 20, 60}},
      {33, {10, 50, 60}},
      {38, {21, 21, 51}},  // red: grey of d; green and blue: grey of s (weights 21, 71, 8)
      {39, {10, 20, 60}},
      {40, {6, 21, 56}},  // anaglyph, d left and s right
  };
  for (const Case& c : cases) EXPECT_EQ(Combined(c.op, s, d), c.want) << "op " << c.op;
  // Hue, saturation and lightness from either pixel; a grey source has no saturation.
  const std::vector<uint8_t> grey{200, 200, 200};
  // Going to hue, saturation and lightness and back rounds, so a channel may be one step off. The
  // uint8_t operands are promoted to int before the subtraction, so a negative difference does not
  // wrap.
  auto near = [](std::vector<uint8_t> a, std::vector<uint8_t> b) {
    for (size_t i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > 1) return false;
    return true;
  };
  // d has lightness (60 + 40) / 2 = 50 and saturation 20 / 100 = 0.2, which spreads its channels
  // 10 either side of 50. With a red hue, green and blue both take the low end, 40, and red takes
  // 60.
  EXPECT_TRUE(near(Combined(34, grey, d), {40, 40, 60}));  // red hue of grey, saturation and lightness of d
  // Without saturation all three channels fall together on the lightness of d, 50.
  EXPECT_TRUE(near(Combined(35, grey, d), {50, 50, 50}));
  EXPECT_TRUE(near(Combined(36, grey, d), {50, 50, 50}));
  // At lightness 200 there are 55 steps left to white, and saturation 0.2 of that is 11 either
  // side: 189 and 211. Green sits at the low end with blue, as a red hue gives.
  EXPECT_TRUE(near(Combined(37, grey, d), {189, 189, 211}));  // lightness of the grey
}

// The order matters: the operation runs on the full source value and only its result is blended.
// Blending first would give 150, and adding 100 to that would give 250.
TEST(EffectsStretch, CombinedValueIsBlendedWithOpacity) {
  auto src = NewImage(Storage::Memory, 1, 1, ie24RGB);
  SetBytes(*src, 0, 0, {200, 200, 200});
  auto dst = NewImage(Storage::Memory, 1, 1, ie24RGB);
  SetBytes(*dst, 0, 0, {100, 100, 100});
  // op 1 gives 255; half of the way from 100 is 100 + floor(128 * 155 / 256) = 177.
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 128, rfNone, 1);
  EXPECT_EQ(GetBytes(*dst, 0, 0)[0], 177);
}

TEST(EffectsStretch, RenderersOfEveryFormat) {
  struct Case {
    const char* what;
    TIEPixelFormat pf;
    std::vector<uint8_t> pixel;
    std::vector<uint8_t> want;
  };
  // 1.5 * 255 = 382.5 is cut to 382, and 382 - 256 = 126. Values above 1 in this format thus wrap
  // round instead of stopping at 255.
  const float f15 = 1.5f;
  std::vector<uint8_t> fbytes(4);
  std::memcpy(fbytes.data(), &f15, 4);
  // The pixel bytes are in storage order. The 16-bit words are little-endian, so {0x34, 0x12} is
  // 0x1234 and shows its high byte 0x12; the fourth byte of ie32RGB does not reach the result; and
  // CMYK counts 255 as no ink.
  const Case cases[] = {
      {"1g set", ie1g, {0x80}, {255, 255, 255}},
      {"8g", ie8g, {77}, {77, 77, 77}},
      {"16g", ie16g, {0x34, 0x12}, {0x12, 0x12, 0x12}},
      {"32f 1.5 shows the low byte of 382", ie32f, fbytes, {126, 126, 126}},
      {"32RGB", ie32RGB, {1, 2, 3, 4}, {1, 2, 3}},
      {"RGB48", ieRGB48, {0, 0x11, 0, 0x22, 0, 0x33}, {0x33, 0x22, 0x11}},
      {"CMYK stored inverted, no ink", ieCMYK, {255, 255, 255, 255}, {255, 255, 255}},
      {"CMYK full black", ieCMYK, {255, 255, 255, 0}, {0, 0, 0}},
      {"Lab white", ieCIELab, {255, 0, 0}, {255, 255, 255}},
      {"Lab black", ieCIELab, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto src = NewImage(Storage::Memory, 1, 1, c.pf);
    // The bytes are copied straight into the row, so a case fixes the memory layout of its format
    // and does not depend on how a pixel setter would convert it.
    std::memcpy(src->ScanLine(0), c.pixel.data(), c.pixel.size());
    auto dst = NewImage(Storage::Memory, 2, 1, ie24RGB);
    // The fill colour has red in its lowest byte, so 0x0000FF reads back as blue 0, green 0, red
    // 255. No case expects that colour, so an undrawn column 0 or an overdrawn column 1 would be
    // noticed.
    dst->Fill(double(0x0000FF));
    src->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 255, rfNone, 0);
    EXPECT_EQ(GetBytes(*dst, 0, 0), c.want) << c.what;
    EXPECT_EQ(GetBytes(*dst, 1, 0), (std::vector<uint8_t>{0, 0, 255})) << c.what << ": outside the rectangle";
  }
}

TEST(EffectsStretch, DisplayRangeAndAdjustments) {
  auto g = NewImage(Storage::Memory, 3, 1, ie16g);
  const uint16_t w[3] = {100, 300, 500};
  std::memcpy(g->ScanLine(0), w, 6);
  // The range 100 to 500 is spread over 0 to 255: 300 gives (300 - 100) * 255 / 400 = 127.5, cut
  // to 127.
  g->GrayRangeLow = 100;
  g->GrayRangeHigh = 500;
  auto dst = NewImage(Storage::Memory, 3, 1, ie24RGB);
  g->StretchRectTo(dst.get(), nullptr, 0, 0, 3, 1, 0, 0, 3, 1, true, false, 255, rfNone, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 0)[0], 0);
  EXPECT_EQ(GetBytes(*dst, 1, 0)[0], 127);
  EXPECT_EQ(GetBytes(*dst, 2, 0)[0], 255);
  // Contrast 10 doubles the distance from 128; the red offset moves red only.
  auto c = NewImage(Storage::Memory, 1, 1, ie24RGB);
  SetBytes(*c, 0, 0, {138, 138, 138});
  // The offset is added before the contrast is applied: red is 128 + 2 * (138 + 5 - 128) = 158,
  // where adding it afterwards would give 153. Green and blue are 128 + 2 * 10 = 148.
  c->Contrast = 10;
  c->ChannelOffset[0] = 5;
  c->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 255, rfNone, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 0), (std::vector<uint8_t>{148, 148, 158}));
  // Offsets without the enable byte or a contrast count only under a combine operation.
  auto o = NewImage(Storage::Memory, 1, 1, ie24RGB);
  SetBytes(*o, 0, 0, {100, 100, 100});
  o->ChannelOffset[0] = 20;
  dst->Fill(double(0xFFFFFF));
  o->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 255, rfNone, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 0), (std::vector<uint8_t>{100, 100, 100}));
  // Over white, the smaller value is always the adjusted source, so operation 9 shows it
  // unchanged: red 100 + 20 = 120.
  dst->Fill(double(0xFFFFFF));
  o->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 255, rfNone, 9);  // min
  EXPECT_EQ(GetBytes(*dst, 0, 0), (std::vector<uint8_t>{100, 100, 120}));
  // A 48-bit channel pushed below zero is black, not wrapped to white.
  auto h = NewImage(Storage::Memory, 1, 1, ieRGB48);
  std::memset(h->ScanLine(0), 0, 6);
  // Doubling the distance of 0 from the middle of the range lands below zero, which is the value
  // that has to be held at 0 before it is stored as unsigned.
  h->EnableChannelOffset = 1;
  h->Contrast = 10;
  h->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 255, rfNone, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(EffectsStretch, FullAlphaDrawsPlain) {
  auto src = NewImage(Storage::Memory, 1, 1, ie24RGB);
  SetBytes(*src, 0, 0, {255, 255, 255});
  src->GetAlphaChannel()->Fill(0);
  // With Full set the drawing does not consult the alpha values: the zeros filled in above would
  // otherwise hide the pixel altogether.
  src->GetAlphaChannel()->Full = true;
  auto dst = NewImage(Storage::Memory, 1, 1, ie24RGB);
  dst->Fill(0);
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, true, false, 255, rfNone, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 0)[0], 255);
}

TEST(EffectsStretch, FilteredEnlargingInterpolates) {
  // Black and white side by side: nearest neighbour keeps the two levels, a filter makes
  // the steps between them.
  auto src = NewImage(Storage::Memory, 2, 2, ie24RGB);
  SetBytes(*src, 0, 0, {0, 0, 0});
  SetBytes(*src, 0, 1, {0, 0, 0});
  SetBytes(*src, 1, 0, {255, 255, 255});
  SetBytes(*src, 1, 1, {255, 255, 255});
  for (TResampleFilter f : {rfNone, rfBilinear, rfTriangle, rfLanczos3}) {
    for (Storage s : {Storage::Memory, Storage::File}) {
      auto dst = NewImage(s, 16, 4, ie24RGB);
      dst->Fill(0);
      src->StretchRectTo(dst.get(), nullptr, 0, 0, 16, 4, 0, 0, 2, 2, true, false, 255, f, 0);
      // Counts the pixels of row 1 that are neither black nor white; such a level can come only
      // from mixing the two source columns.
      int32_t between = 0;
      for (int32_t x = 0; x < 16; ++x) {
        const uint8_t v = GetBytes(*dst, x, 1)[0];
        if (v != 0 && v != 255) ++between;
        // Both source rows are the same, so filtering in the vertical direction must not bring in
        // any difference between destination rows.
        EXPECT_EQ(GetBytes(*dst, x, 0), GetBytes(*dst, x, 3)) << "rows stay alike, filter " << f;
      }
      if (f == rfNone)
        EXPECT_EQ(between, 0);
      else
        EXPECT_GT(between, 0) << "filter " << f;
      // The outer columns lie nearest to one source colour each. The wide limits 64 and 192 let
      // every filter weigh its neighbours differently, yet still catch a mirrored or shifted
      // picture.
      EXPECT_LT(GetBytes(*dst, 0, 0)[0], 64) << f;
      EXPECT_GT(GetBytes(*dst, 15, 0)[0], 192) << f;
    }
  }
}

TEST(EffectsStretch, FilteredDrawingKeepsAlphaAndClips) {
  // Left half transparent: the destination keeps its colour there.
  auto src = NewImage(Storage::Memory, 4, 4, ie24RGB);
  src->Fill(double(0xFFFFFF));
  TIEBitmap* a = src->GetAlphaChannel();
  a->Fill(255);
  // The second corner is included: columns 0 to 1 and rows 0 to 3 are the left half of the 4 x 4
  // alpha channel.
  a->FillRect(0, 0, 1, 3, 0);
  a->Full = false;
  auto dst = NewImage(Storage::Memory, 8, 8, ie24RGB);
  dst->Fill(double(0x0000FF));
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 8, 8, 0, 0, 4, 4, true, false, 255, rfBilinear, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 4), (std::vector<uint8_t>{0, 0, 255}));
  // The limit stays under 255 because alpha 255 itself stops at 254 when blended.
  EXPECT_GT(GetBytes(*dst, 7, 4)[0], 240);
  // The part left of the destination is dropped; nothing is drawn beyond its right edge.
  auto small = NewImage(Storage::Memory, 6, 2, ie24RGB);
  small->Fill(double(0x0000FF));
  src->StretchRectTo(small.get(), nullptr, -4, 0, 8, 2, 0, 0, 4, 4, false, false, 255, rfLanczos3, 0);
  // The rectangle runs from -4 to 3, so the visible columns 0 to 3 show the opaque right half of
  // the source, and columns 4 and 5 keep the red fill.
  EXPECT_GT(GetBytes(*small, 3, 0)[0], 200);
  EXPECT_EQ(GetBytes(*small, 5, 0), (std::vector<uint8_t>{0, 0, 255}));
}

TEST(EffectsStretch, ShrunkOneBitImageTurnsGrey) {
  // Alternate columns set: reduced to half width, every pixel is the average grey.
  auto src = NewImage(Storage::Memory, 8, 2, ie1g);
  // Only the set bits are written below, so the rows have to start at zero for the other columns
  // to be black.
  ZeroRows(*src);
  for (int32_t x = 0; x < 8; x += 2) {
    SetBytes(*src, x, 0, {1});
    SetBytes(*src, x, 1, {1});
  }
  auto dst = NewImage(Storage::Memory, 4, 1, ie24RGB);
  dst->Fill(0);
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 4, 1, 0, 0, 8, 2, true, false, 255, rfLanczos3, 0);
  // Each destination pixel covers one set and one clear column, about 127. The bounds allow for
  // the filter's reach but rule out both black and white, so the reduced picture cannot have
  // stayed one bit deep.
  for (int32_t x = 0; x < 4; ++x) {
    const uint8_t v = GetBytes(*dst, x, 0)[0];
    EXPECT_GT(v, 64) << x;
    EXPECT_LT(v, 192) << x;
  }
  // The projection filters keep black and white.
  src->StretchRectTo(dst.get(), nullptr, 0, 0, 4, 1, 0, 0, 8, 2, true, false, 255, rfProjectWB, 0);
  // Which of the two levels a pixel gets is left open; only an in-between grey would fail.
  for (int32_t x = 0; x < 4; ++x) {
    const uint8_t v = GetBytes(*dst, x, 0)[0];
    EXPECT_TRUE(v == 0 || v == 255) << x;
  }
}

TEST(EffectsStretch, CachesAreHandedBackAndReused) {
  auto src = NewImage(Storage::Memory, 4, 4, ie8g);
  // A value y * 4 + x names its source position, so 15 can come only from (3, 3).
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) SetBytes(*src, x, y, {uint8_t(y * 4 + x)});
  auto dst = NewImage(Storage::Memory, 8, 8, ie24RGB);
  dst->Fill(0);
  std::vector<uint8_t*> rowCache;
  std::vector<int32_t> cols, rows;
  // Empty caches passed by pointer are filled by the call: one row pointer per destination row,
  // and one source index per destination column and row, here x * 4 / 8.
  src->StretchRectTo(dst.get(), &rowCache, &cols, &rows, nullptr, 0, 0, 8, 8, 0, 0, 4, 4, true, false, 255, rfNone,
                     false, 0);
  ASSERT_EQ(rowCache.size(), 8u);
  EXPECT_EQ(rowCache[3], dst->ScanLine(3));
  EXPECT_EQ(cols, (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(rows, cols);
  // Passed back they are used as given: a column map that repeats column 3 draws it.
  cols.assign(8, 3);
  dst->Fill(0);
  src->StretchRectTo(dst.get(), &rowCache, &cols, &rows, nullptr, 0, 0, 8, 8, 0, 0, 4, 4, true, false, 255, rfNone,
                     true, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 7)[0], 15);
  // Stale entries beyond the source (the image shrank) are trimmed, not read.
  EXPECT_TRUE(src->Allocate(2, 2, ie8g));
  src->Fill(9);
  dst->Fill(0);
  src->StretchRectTo(dst.get(), &rowCache, &cols, &rows, nullptr, 0, 0, 8, 8, 0, 0, 2, 2, true, false, 255, rfNone,
                     true, 0);
  // The column map still holds eight 3s, past the new width of 2, so every column is skipped and
  // the black fill remains. A rebuilt map would have drawn 9.
  EXPECT_EQ(GetBytes(*dst, 0, 0)[0], 0);
  // A row cache of a destination that was reallocated since is rebuilt, not written through.
  EXPECT_TRUE(dst->Allocate(8, 8, ie24RGB));
  dst->Fill(0);
  // Null maps make the call work out columns and rows from the rectangles. That keeps the outdated
  // maps from above out of the result, so this step tests the row cache alone.
  src->StretchRectTo(dst.get(), &rowCache, nullptr, nullptr, nullptr, 0, 0, 8, 8, 0, 0, 2, 2, true, false, 255,
                     rfNone, false, 0);
  EXPECT_EQ(GetBytes(*dst, 7, 7)[0], 9);
  EXPECT_EQ(rowCache[7], dst->ScanLine(7));
  // FreeCaches True leaves empty caches empty.
  std::vector<int32_t> none;
  src->StretchRectTo(dst.get(), nullptr, &none, nullptr, nullptr, 0, 0, 8, 8, 0, 0, 2, 2, true, false, 255, rfNone,
                     true, 0);
  EXPECT_TRUE(none.empty());
}

TEST(EffectsStretch, ReusedRowsStayInsideTheClip) {
  auto src = NewImage(Storage::Memory, 2, 2, ie24RGB);
  src->Fill(double(0xFFFFFF));
  auto dst = NewImage(Storage::Memory, 4, 4, ie24RGB);
  dst->Fill(0);
  // A marker pixel. Destination rows 0 and 1 show the same source row, so row 1 may be taken over
  // from row 0; copying the whole row instead of the clipped part would carry 1, 2, 3 to (0, 1).
  SetBytes(*dst, 0, 0, {1, 2, 3});  // outside the clip, above a reused row
  const int32_t clip[4] = {1, 0, 3, 3};
  src->StretchRectTo(dst.get(), clip, 0, 0, 4, 4, 0, 0, 2, 2, true, true, 255, rfNone, 0);
  EXPECT_EQ(GetBytes(*dst, 0, 1), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(GetBytes(*dst, 1, 1), (std::vector<uint8_t>{255, 255, 255}));
}

// A clip rectangle wholly outside the destination, or empty, draws nothing (held into the
// destination it became its edge row or column, which was drawn).
TEST(EffectsStretch, ClipOutsideTheDestinationDrawsNothing) {
  auto src = NewImage(Storage::Memory, 3, 3, ie24RGB);
  src->Fill(double(0xFFFFFF));
  // The clips cover each side of the 6 x 4 destination, two of them starting exactly at its width
  // or height, then rectangles whose second corner lies before the first, and the lowest integers,
  // where a careless subtraction would overflow.
  const int32_t clips[][4] = {{-5, 0, 67, -60}, {0, -9, 5, -1}, {-9, 0, -1, 3},   {6, 0, 9, 3},
                              {0, 4, 5, 9},     {2, 2, 1, 3},   {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}};
  for (const auto& clip : clips)
    for (TResampleFilter f : {rfNone, rfBilinear, rfProjectWB}) {
      auto dst = NewImage(Storage::Memory, 6, 4, ie24RGB);
      dst->Fill(0);
      // The rectangle covers the whole destination with opaque white, so any pixel let through by
      // the clip shows up against the black.
      src->StretchRectTo(dst.get(), clip, 0, 0, 6, 4, 0, 0, 3, 3, true, true, 255, f, 0);
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
          ASSERT_EQ(GetBytes(*dst, x, y), (std::vector<uint8_t>{0, 0, 0}))
              << clip[0] << "," << clip[1] << "," << clip[2] << "," << clip[3] << " filter " << int(f) << " at "
              << x << "," << y;
    }
}

// An image given a size while it had no pixels has no rows: drawn from, or drawn into, it
// gives nothing and takes nothing (the drawing read and wrote the rows it did not have).
TEST(EffectsStretch, ImagesSizedWithoutPixelsDrawNothing) {
  for (TIEPixelFormat pf : {ie1g, ie24RGB})
    for (TResampleFilter f : {rfNone, rfBilinear, rfFastLinear}) {
      TIEBitmap rowless;
      EXPECT_TRUE(rowless.SetPixelFormat(pf));
      EXPECT_TRUE(rowless.SetWidth(8));
      EXPECT_TRUE(rowless.SetHeight(8));
      // The case depends on this state: the image reports 8 x 8 but holds no rows, so a size above
      // zero does not prove that there is a row to read.
      ASSERT_TRUE(rowless.IsEmpty());
      auto dst = NewImage(Storage::Memory, 6, 4, ie24RGB);
      dst->Fill(0x102030);
      rowless.StretchRectTo(dst.get(), nullptr, 0, 0, 6, 4, 0, 0, 8, 8, true, false, 255, f, 0);
      // The arguments are ordered differently from StretchRectTo: destination position, opacity,
      // filter, source rectangle, and the destination size last.
      rowless.CopyRectWithAlphaTo(dst.get(), 0, 0, 255, f, 0, 0, 8, 8, 6, 4);
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
          ASSERT_EQ(GetBytes(*dst, x, y), (std::vector<uint8_t>{0x10, 0x20, 0x30})) << int(pf) << " " << int(f);
      TIEBitmap into;
      EXPECT_TRUE(into.SetPixelFormat(ie24RGB));
      EXPECT_TRUE(into.SetWidth(8));
      EXPECT_TRUE(into.SetHeight(8));
      auto src = NewImage(Storage::Memory, 4, 4, pf);
      src->Fill(0);
      src->StretchRectTo(&into, nullptr, 0, 0, 8, 8, 0, 0, 4, 4, true, false, 255, f, 0);
      src->CopyRectWithAlphaTo(&into, 0, 0, 255, f, 0, 0, 4, 4, 8, 8);
      // Drawing into such an image must not give it pixels either.
      EXPECT_TRUE(into.IsEmpty()) << int(pf) << " " << int(f);
    }
}

TEST(EffectsStretch, ShortFormsDrawIntoImagesAndGUIBitmaps) {
  auto src = NewImage(Storage::Memory, 2, 1, ie24RGB);
  SetBytes(*src, 0, 0, {1, 2, 3});
  SetBytes(*src, 1, 0, {4, 5, 6});
  auto dst = NewImage(Storage::Memory, 4, 1, ie24RGB);
  dst->Fill(0);
  EXPECT_TRUE(src->StretchTo(dst.get(), 0, 0, 4, 1, 0, 0, 2, 1, 255, rfNone, 0));
  EXPECT_EQ(GetBytes(*dst, 3, 0), (std::vector<uint8_t>{4, 5, 6}));
  auto grey = NewImage(Storage::Memory, 4, 1, ie8g);
  // The destination has to be ie24RGB; for another format the call reports false.
  EXPECT_FALSE(src->StretchTo(grey.get(), 0, 0, 4, 1, 0, 0, 2, 1, 255, rfNone, 0));
  platform::TBitmap bmp;
  bmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
  bmp.SetSize(4, 2);
  EXPECT_TRUE(src->StretchToTBitmap(&bmp, 0, 0, 4, 2, 0, 0, 2, 1, 255, rfNone, 0));
  // Byte 9 is the blue of column 3, which shows source column 1; row 1 repeats the only source
  // row. Byte 2 below is the red of column 0.
  EXPECT_EQ(bmp.ScanLine(1)[9], 4);
  EXPECT_EQ(bmp.ScanLine(0)[2], 3);
}

TEST(EffectsStretch, ExtremeRectanglesStayInside) {
  // Rectangles far outside either image, huge or negative, draw at most inside the
  // destination and never read outside the source.
  auto src = NewImage(Storage::Memory, 3, 3, ie24RGB);
  src->Fill(double(0xFFFFFF));
  // The lowest value is written as a difference because 2147483648 does not fit a 32-bit int
  // before the minus sign is applied.
  const int32_t big = 2147483647, small = -2147483647 - 1;
  // Each case lists destination x, y, width, height and then the same for the source. Sums such as
  // x + width exceed 32 bits in several of them, and negative sizes stand for empty rectangles.
  const int32_t cases[][8] = {
      {0, 0, big, big, 0, 0, 3, 3},         {small, small, big, big, 0, 0, 3, 3},
      {0, 0, 4, 4, small, small, big, big}, {0, 0, 4, 4, 2, 2, 100, 100},
      {-5, -5, 4, 4, 0, 0, 3, 3},           {3, 3, 4, 4, 0, 0, 3, 3},
      {0, 0, -4, 4, 0, 0, 3, 3},            {0, 0, 4, 4, 0, 0, -3, -3},
      {1, 1, 2, 2, big, big, 1, 1},         {small, 0, 5, 5, 0, 0, 3, 3},
  };
  for (const auto& c : cases)
    for (TResampleFilter f : {rfNone, rfBilinear, rfLanczos3}) {
      auto dst = NewImage(Storage::Memory, 4, 4, ie24RGB);
      dst->Fill(0);
      // Opacity 200 makes the drawing blend, so the destination pixels are read as well as
      // written.
      src->StretchRectTo(dst.get(), nullptr, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], true, true, 200, f, 0);
      src->CopyRectWithAlphaTo(dst.get(), c[0], c[1], 200, f, c[4], c[5], c[6], c[7], c[2], c[3]);
      // What counts is that both calls return; an access outside the rows would show as a crash or
      // in a memory checker, not in this comparison.
      EXPECT_EQ(dst->Width(), 4);
    }
}

}  // namespace
