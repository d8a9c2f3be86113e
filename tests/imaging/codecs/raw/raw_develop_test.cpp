// Development stages on small frames whose results are worked out by hand in the comments.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "imaging/codecs/raw/raw_develop.h"
#include "imaging/core/ie_bitmap.h"
#include "raw_test_util.h"

using namespace imaging;

namespace {

constexpr uint32_t RGGB = 0x94949494;  // rows red, green, ... and green, blue, ...

// A developed-size frame with zeroed pixels (as a loader leaves them before storing), over as
// much data as the pixel array needs at least.
std::unique_ptr<rawtest::TRAWRun> Frame(int32_t W, int32_t H, uint32_t Filters = RGGB, int32_t Colors = 3) {
  auto r = std::make_unique<rawtest::TRAWRun>(std::vector<uint8_t>(size_t(int64_t(W) * H * 8 / 1024 + 16)));
  TIERAWState& s = *r->S;
  s.Width = s.RawWidth = W;
  s.Height = s.RawHeight = H;
  s.Filters = Filters;
  s.Colors = Colors;
  s.RgbMax = 0xFFFF;
  EXPECT_TRUE(r->Load([](TIERAWState&) {}));
  return r;
}

uint16_t* Pix(TIERAWState& S, int32_t Row, int32_t Col) { return S.Image[int64_t(Row) * S.Width + Col]; }
void SetSensor(TIERAWState& S, int32_t Row, int32_t Col, uint16_t V) { Pix(S, Row, Col)[RAWFC(S, Row, Col)] = V; }

TEST(RAWDevelop, ScalingSubtractsBlackMultipliesAndClamps) {
  auto r = Frame(6, 6);
  TIERAWState& s = *r->S;
  s.Black = 10;
  s.RgbMax = 1010;  // 1000 above black
  s.PreMul[0] = 2;
  s.PreMul[2] = 1.5f;
  s.BlueScale = 0.5f;  // no matrix: blue becomes 0.75
  struct {
    int32_t Row, Col;
    uint16_t Sensor, Scaled;
  } cases[] = {
      {0, 0, 110, 200},   // red (110 - 10) x 2
      {0, 1, 0, 0},       // zero marks a colour not interpolated yet: it stays
      {1, 1, 410, 300},   // blue (410 - 10) x 0.75
      {0, 2, 600, 1000},  // red (590 x 2) clamped to the white level
      {2, 0, 5, 0},       // below black
      {1, 0, 1000, 990},  // green x 1
      {1, 3, 11, 0},      // blue 1 x 0.75 truncated
  };
  for (const auto& c : cases) SetSensor(s, c.Row, c.Col, c.Sensor);
  RAWScaleColors(s);
  EXPECT_EQ(s.RgbMax, 1000);
  for (const auto& c : cases) EXPECT_EQ(r->At(c.Row, c.Col), c.Scaled) << c.Row << "," << c.Col;
  EXPECT_EQ(s.Filters, RGGB);
}

TEST(RAWDevelop, HalfSizeDropsTheFilterPattern) {
  auto r = Frame(4, 4);
  r->S->Shrink = 1;
  RAWScaleColors(*r->S);
  EXPECT_EQ(r->S->Filters, 0u);
  RAWInterpolate(*r->S);
  EXPECT_EQ(r->S->Trim, 0);
}

// Reds sit at 100 above black, greens at 200; blue has no usable sample at all.
void FillForBalance(TIERAWState& S, uint16_t Blue) {
  for (int32_t row = 0; row < S.Height; ++row)
    for (int32_t col = 0; col < S.Width; ++col) {
      const int32_t c = RAWFC(S, row, col);
      SetSensor(S, row, col, c == 0 ? 110 : c == 1 ? 210 : Blue);
    }
}

TEST(RAWDevelop, AutomaticBalanceKeepsAColourWithoutSamplesAtOne) {
  for (uint16_t blue : {uint16_t(0), uint16_t(1010)}) {  // all zero, all saturated
    auto r = Frame(6, 6);
    TIERAWState& s = *r->S;
    s.Black = 10;
    s.RgbMax = 1010;
    s.UseAutoWB = true;
    FillForBalance(s, blue);
    RAWScaleColors(s);
    EXPECT_FLOAT_EQ(s.PreMul[0], 2.0f) << blue;  // 200 / 100
    EXPECT_FLOAT_EQ(s.PreMul[1], 1.0f) << blue;
    EXPECT_FLOAT_EQ(s.PreMul[2], 1.0f) << blue;
    EXPECT_EQ(r->At(0, 0), 200);
    EXPECT_EQ(r->At(1, 1), blue ? 1000 : 0);
  }
}

TEST(RAWDevelop, CameraBalanceChoices) {
  struct {
    const char* Name;
    float CameraRed, CameraBlue;
    bool Samples;
    float Red, Green, Blue;
  } cases[] = {
      {"white samples", 3, 3, true, 1, 2, 4},            // averages 1000, 500, 250
      {"camera multipliers", 2, 1.5f, false, 2, 1, 1.5f},  // samples all zero
      {"no balance in the camera", -1, 0, false, 2, 1, 1},  // automatic: reds 100, greens 200
  };
  for (const auto& c : cases) {
    auto r = Frame(6, 6);
    TIERAWState& s = *r->S;
    s.Black = 10;
    s.RgbMax = 2000;
    s.UseCameraWB = true;
    s.CameraRed = c.CameraRed;
    s.CameraBlue = c.CameraBlue;
    if (c.Samples)
      for (int32_t row = 0; row < 8; ++row)
        for (int32_t col = 0; col < 8; ++col) {
          const int32_t k = RAWFC(s, row, col);
          s.WhiteSamples[row][col] = k == 0 ? 1010 : k == 1 ? 510 : 260;
        }
    FillForBalance(s, 0);
    RAWChooseMultipliers(s);
    EXPECT_FLOAT_EQ(s.PreMul[0], c.Red) << c.Name;
    EXPECT_FLOAT_EQ(s.PreMul[1], c.Green) << c.Name;
    EXPECT_FLOAT_EQ(s.PreMul[2], c.Blue) << c.Name;
  }
}

// Sensor values of a 6 x 6 red-green / green-blue frame.
constexpr uint16_t Mosaic[6][6] = {
    {100, 200, 104, 210, 108, 220},  // R G R G R G
    {202, 50, 206, 55, 210, 58},     // G B G B G B
    {112, 214, 116, 218, 120, 222},  //
    {226, 62, 230, 66, 234, 70},     //
    {124, 238, 128, 242, 132, 246},  //
    {250, 74, 254, 78, 258, 82},     //
};

TEST(RAWDevelop, InterpolationFromTheEightNeighbours) {
  auto r = Frame(6, 6);
  TIERAWState& s = *r->S;
  for (int32_t row = 0; row < 6; ++row)
    for (int32_t col = 0; col < 6; ++col) SetSensor(s, row, col, Mosaic[row][col]);
  RAWInterpolate(s);
  EXPECT_EQ(s.Trim, 1);
  struct {
    int32_t Row, Col;
    uint16_t R, G, B;
  } cases[] = {
      // Blue: red from the diagonals (100 + 104 + 112 + 116) / 4, green from the sides
      // 2 x (200 + 214 + 202 + 206) / 8 = 205.5.
      {1, 1, 108, 205, 50},
      // Green of a blue row: red above and below 2 x (104 + 116) / 4, blue left and right
      // 2 x (50 + 55) / 4 = 52.5.
      {1, 2, 110, 206, 52},
      // Red: green 2 x (206 + 230 + 214 + 218) / 8, blue (50 + 55 + 62 + 66) / 4 = 58.25.
      {2, 2, 116, 217, 58},
      // Green of a red row: red left and right, blue above and below.
      {2, 1, 114, 214, 56},
      {3, 3, 124, 231, 66},
      {4, 4, 132, 245, 74},
  };
  for (const auto& c : cases) {
    const uint16_t* p = Pix(s, c.Row, c.Col);
    EXPECT_EQ(p[0], c.R) << c.Row << "," << c.Col;
    EXPECT_EQ(p[1], c.G) << c.Row << "," << c.Col;
    EXPECT_EQ(p[2], c.B) << c.Row << "," << c.Col;
  }
  // The border keeps its own colour alone.
  for (int32_t i = 0; i < 6; ++i)
    for (const auto& [row, col] : {std::pair{0, i}, std::pair{5, i}, std::pair{i, 0}, std::pair{i, 5}}) {
      const uint16_t* p = Pix(s, row, col);
      EXPECT_EQ(p[0] + p[1] + p[2], Mosaic[row][col]) << row << "," << col;
    }
}

TEST(RAWDevelop, ConversionToRGBAndLuminance) {
  struct {
    const char* Name;
    int32_t Colors;
    bool Matrix, CMY;
    uint16_t In[4];
    uint16_t R, G, B, L;
  } cases[] = {
      // sqrt(300² + 400² + 1000²) / 2 = 559.02 (blue clamped to the white level)
      {"plain", 3, false, false, {300, 400, 1200, 0}, 300, 400, 1000, 559},
      {"gray", 1, false, false, {500, 0, 0, 0}, 500, 500, 500, 433},
      // 1.5 x 200 - 0.5 x 100, 100, -0.25 x 200 + 1.25 x 400
      {"matrix", 3, true, false, {200, 100, 400, 0}, 250, 100, 450, 262},
      {"matrix below zero", 3, true, false, {0, 400, 100, 0}, 0, 400, 125, 209},
      {"complementary", 3, false, true, {300, 200, 100, 0}, 400, 0, 200, 223},
      // the two greens averaged: (201 + 100) / 2
      {"four colours", 4, false, false, {100, 201, 300, 100}, 100, 150, 300, 175},
  };
  for (const auto& c : cases) {
    auto r = Frame(3, 3, RGGB, c.Colors);
    TIERAWState& s = *r->S;
    s.RgbMax = 1000;
    s.Trim = 1;
    s.IsCMY = c.CMY;
    if (c.Matrix) {
      s.UseCoeff = true;
      const float m[3][4] = {{1.5f, -0.5f, 0, 0}, {0, 1, 0, 0}, {-0.25f, 0, 1.25f, 0}};
      std::memcpy(s.Coeff, m, sizeof m);
    }
    std::memcpy(Pix(s, 1, 1), c.In, sizeof c.In);
    std::memcpy(Pix(s, 0, 0), c.In, sizeof c.In);
    RAWConvertToRGB(s);
    const uint16_t* p = Pix(s, 1, 1);
    EXPECT_EQ(p[0], c.R) << c.Name;
    EXPECT_EQ(p[1], c.G) << c.Name;
    EXPECT_EQ(p[2], c.B) << c.Name;
    EXPECT_EQ(p[3], c.L) << c.Name;
    EXPECT_EQ(s.Histogram[c.L >> 3], 1u) << c.Name;
    EXPECT_EQ(std::memcmp(Pix(s, 0, 0), c.In, sizeof c.In), 0) << c.Name << ": the border is left out";
  }
}

TEST(RAWDevelop, WhitePointFromTheHistogram) {
  struct {
    const char* Name;
    const char* Make;
    std::vector<std::pair<int32_t, uint32_t>> Bins;
    int32_t White;
  } cases[] = {
      // 1 % of 100 x 100 is 100 pixels: 30 + 40 stay within it, + 50 passes it at bin 300.
      {"one percent", "Leaf", {{500, 30}, {400, 40}, {300, 50}, {0, 9880}}, 300 * 16},
      {"half a percent", "FUJIFILM", {{500, 30}, {400, 40}, {300, 50}, {0, 9880}}, 400 * 16},
      // Exactly 100 is not past the share.
      {"equal is not past", "Leaf", {{500, 60}, {400, 40}, {300, 1}, {0, 9899}}, 300 * 16},
      {"nothing above bin 0", "Leaf", {{0, 10000}}, 1},
  };
  for (const auto& c : cases) {
    auto r = Frame(4, 4);
    TIERAWState& s = *r->S;
    RAWSetText(s.Make, c.Make);
    s.Width = s.Height = 100;
    for (const auto& [bin, count] : c.Bins) s.Histogram[bin] = count;
    EXPECT_EQ(RAWWhitePoint(s), c.White) << c.Name;
  }
}

TEST(RAWDevelop, GammaTable) {
  auto r = Frame(4, 4);
  // White 4800: 442 / 4800 = 0.0920833 at luminance 2400 (2 x 2400 / 4800 = 1), and
  // 4^0.4 = 1.7411011 times that at 600.
  const std::vector<double> narrow = RAWGammaTable(*r->S, 4800, false);
  const std::vector<double> wide = RAWGammaTable(*r->S, 4800, true);
  ASSERT_EQ(narrow.size(), 65536u);
  EXPECT_EQ(narrow[0], 0);
  EXPECT_NEAR(narrow[2400], 0.0920833, 1e-7);
  EXPECT_NEAR(narrow[600], 0.1603264, 1e-6);
  EXPECT_NEAR(wide[2400], 23.665417, 1e-5);  // x 65535 / 255
  r->S->Bright = 2;
  EXPECT_NEAR(RAWGammaTable(*r->S, 4800, false)[2400], 0.1841667, 1e-7);
}

// Two converted pixels inside a one-pixel border, through a table that doubles.
struct TOutputFrame {
  TOutputFrame() : R(Frame(4, 3)), Table(65536, 0.0) {
    TIERAWState& s = *R->S;
    s.Trim = 1;
    const uint16_t a[4] = {100, 20, 3, 7}, b[4] = {200, 40, 6, 9};
    std::memcpy(Pix(s, 1, 1), a, sizeof a);
    std::memcpy(Pix(s, 1, 2), b, sizeof b);
    Table[7] = 2;
    Table[9] = 400;  // every channel saturates
  }
  std::unique_ptr<rawtest::TRAWRun> R;
  std::vector<double> Table;
};

TEST(RAWDevelop, OutputRowsAndTheirRepetition) {
  for (int32_t ymag : {1, 2}) {
    TOutputFrame f;
    f.R->S->YMag = ymag;
    TIEBitmap b;
    ASSERT_TRUE(RAWWriteBitmap(*f.R->S, f.Table, false, b));
    ASSERT_EQ(b.PixelFormat(), ie24RGB);
    ASSERT_EQ(b.Width(), 2);
    ASSERT_EQ(b.Height(), ymag);
    for (int32_t y = 0; y < ymag; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(b.ScanLine(y));
      const uint8_t want[6] = {6, 40, 200, 255, 255, 255};  // blue, green, red
      EXPECT_EQ(std::memcmp(row, want, 6), 0) << "row " << y;
    }
  }
  TOutputFrame f;
  TIEBitmap b;
  ASSERT_TRUE(RAWWriteBitmap(*f.R->S, f.Table, true, b));
  ASSERT_EQ(b.PixelFormat(), ieRGB48);
  const TRGB48 first = b.GetPixel48(0, 0), second = b.GetPixel48(1, 0);
  EXPECT_EQ(first, (TRGB48{200, 40, 6}));
  EXPECT_EQ(second, (TRGB48{65535, 16000, 2400}));
}

TEST(RAWDevelop, NoPictureInsideTheBorder) {
  auto r = Frame(2, 2);
  std::atomic<bool>& aborting = r->Aborting;
  r->S->Trim = 1;
  TIEBitmap b;
  EXPECT_FALSE(RAWWriteBitmap(*r->S, std::vector<double>(65536, 1.0), false, b));
  EXPECT_TRUE(aborting);
  EXPECT_TRUE(b.IsEmpty());
}

// A 6 x 4 picture standing on its corner: the first row holds pixels in columns 1..4, so the
// upright picture is 2 x 4 wide and 2 x (6 - 1) - 4 high. Each sensor pixel (i, g) lands in
// work row i + g + 1, column (g + 3 - i) / 2; the upright rows interleave work pixels with
// averages of the four around them (worked out in full in the table).
TEST(RAWDevelop, StraighteningADiagonalPicture) {
  for (TIEPixelFormat format : {ie24RGB, ieRGB48}) {
    TIEBitmap b(6, 4, format);
    const auto value = [](int32_t i, int32_t g, int32_t ch) {
      return (i == 0 && (g == 0 || g == 5)) ? 0 : 10 * (i * 6 + g) + 10 + ch;
    };
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t g = 0; g < 6; ++g)
        for (int32_t ch = 0; ch < 3; ++ch) {
          if (format == ie24RGB)
            static_cast<uint8_t*>(b.ScanLine(i))[g * 3 + ch] = uint8_t(value(i, g, ch));
          else
            static_cast<uint16_t*>(b.ScanLine(i))[g * 3 + ch] = uint16_t(value(i, g, ch) * 257);
        }
    RAWStraightenDiagonal(b);
    ASSERT_EQ(b.Width(), 8);
    ASSERT_EQ(b.Height(), 6);
    // Each output pixel: the sensor pixel (i, g) it copies, or the four it averages (Z for
    // a position no sensor pixel reached); an empty list is black.
    using P = std::pair<int32_t, int32_t>;
    const P Z{-1, -1};
    const std::vector<P> black;
    const std::vector<std::vector<std::vector<P>>> want = {
        {black, black, {Z, {1, 0}, Z, Z}, black, {Z, {0, 1}, Z, Z}, black, black, black},
        {black, {Z, {2, 0}, Z, {1, 0}}, {{1, 0}}, {Z, {1, 1}, {1, 0}, {0, 1}}, {{0, 1}}, {Z, {0, 2}, {0, 1}, Z}, black,
         black},
        {black, {{2, 0}}, {{1, 0}, {2, 1}, {2, 0}, {1, 1}}, {{1, 1}}, {{0, 1}, {1, 2}, {1, 1}, {0, 2}}, {{0, 2}},
         {Z, {0, 3}, {0, 2}, Z}, black},
        {black, {{2, 0}, {3, 1}, {3, 0}, {2, 1}}, {{2, 1}}, {{1, 1}, {2, 2}, {2, 1}, {1, 2}}, {{1, 2}},
         {{0, 2}, {1, 3}, {1, 2}, {0, 3}}, {{0, 3}}, black},
        // No rows left to average: the averaged places keep the row before's values.
        {black, {{3, 1}}, {{2, 1}}, {{2, 2}}, {{1, 2}}, {{1, 3}}, {{0, 3}}, {{0, 4}}},
        {black, black, black, black, black, black, black, black},
    };
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 8; ++x)
        for (int32_t ch = 0; ch < 3; ++ch) {
          const std::vector<P>& from = want[size_t(y)][size_t(x)];
          int32_t expected = 0;
          if (from.size() == 1) expected = value(from[0].first, from[0].second, ch);
          if (from.size() == 4) {
            int32_t sum = 0;
            for (const P& p : from) sum += p == Z ? 0 : value(p.first, p.second, ch);
            expected = sum >> 2;
          }
          const int32_t got = format == ie24RGB ? static_cast<const uint8_t*>(b.ScanLine(y))[x * 3 + ch]
                                                : static_cast<const uint16_t*>(b.ScanLine(y))[x * 3 + ch] / 257;
          ASSERT_EQ(got, expected) << "row " << y << ", column " << x << ", channel " << ch;
        }
  }
}

// The same random frame developed in one band and in several gives the same bytes.
TEST(RAWDevelop, BandsDoNotChangeTheResult) {
  std::vector<uint8_t> results[2];
  for (int32_t run = 0; run < 2; ++run) {
    auto r = Frame(1031, 1029);
    TIERAWState& s = *r->S;
    s.Bands = run == 0 ? 1 : 4;
    s.Black = 64;
    s.UseAutoWB = true;
    std::mt19937 rng(42);
    for (int32_t row = 0; row < s.Height; ++row)
      for (int32_t col = 0; col < s.Width; ++col) SetSensor(s, row, col, uint16_t(rng() % 0x4000));
    RAWScaleColors(s);
    RAWInterpolate(s);
    RAWConvertToRGB(s);
    TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    ASSERT_TRUE(RAWWriteBitmap(s, RAWGammaTable(s, RAWWhitePoint(s), false), false, b));
    for (int32_t y = 0; y < b.Height(); ++y) {
      const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
      results[run].insert(results[run].end(), row, row + b.Width() * 3);
    }
  }
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
