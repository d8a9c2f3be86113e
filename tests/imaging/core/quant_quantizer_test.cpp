// Colour quantizers: exact colour lists, gray ramps, palette images, and the median cut and
// neural quantizers (palettes that fit the image, identical on every run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

#include "imaging/core/convert/ie_median_cut.h"
#include "imaging/core/convert/ie_neural_quant.h"
#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/processing/ie_color_ops.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging_test;

namespace {

// A fixed 64 x 64 picture with smooth gradients and a few sharp blocks: many colours.
std::unique_ptr<TIEBitmap> Picture() {
  auto b = NewImage(Storage::Memory, 64, 64, ie24RGB);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      TRGB c = IECreateRGB(uint8_t(x * 4), uint8_t(y * 4), uint8_t((x * y) % 256));
      if ((x / 16 + y / 16) % 3 == 0) c = IECreateRGB(uint8_t(200 - y), uint8_t(30 + x), 90);
      SetBytes(*b, x, y, {c.b, c.g, c.r});
    }
  return b;
}

struct Result {
  std::vector<TRGB> Palette;
  std::vector<int32_t> Indices;
};

Result Quantize(TIEBitmap& b, int32_t n) {
  Result r;
  r.Palette.assign(256, TRGB{1, 2, 3});
  TIEQuantizer q(b, r.Palette.data(), n);
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) r.Indices.push_back(q.RGBIndex(b.GetPixel24(x, y)));
  return r;
}

class AlgorithmSetting {
public:
  explicit AlgorithmSetting(int32_t a) { IEQuantizerAlgorithm = a; }
  ~AlgorithmSetting() { IEQuantizerAlgorithm = -1; }
};

}  // namespace

TEST(Quantizer, FewColoursGiveExactlyThoseColours) {
  auto b = NewImage(Storage::Memory, 7, 5, ie24RGB);
  std::vector<TRGB> colours;
  for (int32_t i = 0; i < 10; ++i) colours.push_back(IECreateRGB(uint8_t(i * 25), uint8_t(255 - i * 20), uint8_t(i * i)));
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const TRGB c = colours[size_t((y * 7 + x) % 10)];
      SetBytes(*b, x, y, {c.b, c.g, c.r});
    }
  Result r = Quantize(*b, 16);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(r.Palette[size_t(i)], colours[size_t(i)]) << i;
  EXPECT_EQ(r.Palette[10], (TRGB{1, 2, 3}));  // untouched
  for (size_t i = 0; i < r.Indices.size(); ++i) EXPECT_EQ(r.Indices[i], int32_t(i % 10));
  TRGB map[16];
  TIEQuantizer q(*b, map, 16);
  EXPECT_EQ(q.RGBIndex(IECreateRGB(1, 1, 1)), -1);
  // Exactly as many colours as asked still fit; one fewer asked does not.
  TIEQuantizer q10(*b, map, 10);
  EXPECT_EQ(q10.RGBIndex(colours[9]), 9);
  EXPECT_EQ(IEExactColorsCreate(*b, 9, map), nullptr);
}

TEST(Quantizer, GrayImagesGetTheGrayRamp) {
  auto b = NewImage(Storage::Memory, 4, 4, ie24RGB);
  FillPattern(*b);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) SetBytes(*b, x, y, std::vector<uint8_t>(3, uint8_t(x * 60 + y)));
  TRGB map[16];
  TIEQuantizer q(*b, map, 16);
  EXPECT_TRUE(q.Gray);
  EXPECT_EQ(q.RGBIndex(IECreateRGB(200, 200, 200)), 12);
  EXPECT_EQ(map[15], IECreateRGB(240, 240, 240));
}

// Counts of colours far beyond what a picture can hold: the gray index is worked out in 64
// bits (255 x 2^24 wrapped negative, so no pixel was mapped), and no table is made for more
// than 2^24 colours, the most that can differ.
TEST(Quantizer, ColourCountsBeyondTheColours) {
  auto b = NewImage(Storage::Memory, 4, 4, ie24RGB);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) SetBytes(*b, x, y, std::vector<uint8_t>(3, uint8_t(x * 60 + y * 5)));
  std::vector<TRGB> map(size_t(1) << 24);
  TIEQuantizer q(*b, map.data(), 1 << 24);
  ASSERT_TRUE(q.Gray);
  EXPECT_EQ(q.RGBIndex(IECreateRGB(255, 255, 255)), 255 << 16);
  EXPECT_EQ(map[size_t(255) << 16], IECreateRGB(255, 255, 255));
  TIEQuantizer capped(*b, map.data(), INT32_MAX);
  EXPECT_EQ(capped.NColors, 1 << 24);
  EXPECT_EQ(capped.RGBIndex(IECreateRGB(128, 128, 128)), 128 << 16);
  // Reducing to more colours than the picture has leaves them as they are.
  auto c = Picture();
  const auto before = GetBytes(*c, 10, 20);
  IEReduceColors(c.get(), INT32_MAX, nullptr, nullptr, TIEProgressEvent());
  EXPECT_EQ(GetBytes(*c, 10, 20), before);
}

TEST(Quantizer, PaletteImages) {
  auto b = NewImage(Storage::Memory, 2, 2, ie8p);
  b->SetPaletteColor(0, IECreateRGB(10, 0, 0));
  b->SetPaletteColor(1, IECreateRGB(0, 10, 0));
  b->SetPaletteColor(2, IECreateRGB(0, 10, 0));
  TRGB map[4];
  TIEQuantizer q(*b, map, 4);
  EXPECT_EQ(map[1], IECreateRGB(0, 10, 0));
  EXPECT_EQ(q.RGBIndex(IECreateRGB(0, 10, 0)), 1);
  EXPECT_EQ(q.RGBIndex(IECreateRGB(1, 2, 3)), b->PaletteLength());
}

TEST(Quantizer, AutomaticChoiceByColourCount) {
  auto b = Picture();
  Result mc = Quantize(*b, 127);  // median cut: every palette value a multiple of 8
  for (int32_t i = 0; i < 127; ++i) {
    const TRGB c = mc.Palette[size_t(i)];
    EXPECT_TRUE(c.r % 8 == 0 && c.g % 8 == 0 && c.b % 8 == 0) << i;
  }
  Result nq = Quantize(*b, 128);  // neural: indices are neuron numbers
  bool notMultipleOf8 = false;
  for (int32_t i = 0; i < 128; ++i) notMultipleOf8 |= nq.Palette[size_t(i)].r % 8 != 0 || nq.Palette[size_t(i)].g % 8 != 0;
  EXPECT_TRUE(notMultipleOf8);
}

TEST(Quantizer, MedianCutAndNeuralAreRepeatableAndFitTheImage) {
  auto b = Picture();
  for (int32_t algorithm : {1, 0}) {
    AlgorithmSetting setting(algorithm);
    for (int32_t n : {16, 64, 256}) {
      const Result first = Quantize(*b, n);
      const Result second = Quantize(*b, n);
      EXPECT_EQ(first.Indices, second.Indices) << algorithm << " " << n;
      for (int32_t i = 0; i < n; ++i) ASSERT_EQ(first.Palette[size_t(i)], second.Palette[size_t(i)]) << algorithm << " " << n;
      // Every index is inside the palette and the quantized picture stays close to it.
      int64_t err = 0;
      std::set<int32_t> used;
      for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
          const int32_t i = first.Indices[size_t(y * 64 + x)];
          ASSERT_GE(i, 0);
          ASSERT_LT(i, n);
          used.insert(i);
          const TRGB p = first.Palette[size_t(i)], c = b->GetPixel24(x, y);
          err += std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b);
        }
      const double mean = double(err) / (64 * 64 * 3);
      EXPECT_LT(mean, n == 16 ? 24 : n == 64 ? 14 : 11) << algorithm << " " << n;
      EXPECT_GT(int32_t(used.size()), n / 2) << algorithm << " " << n;
    }
  }
}

TEST(MedianCut, WhiteStaysBelow248AndFewCellsStopEarly) {
  auto b = NewImage(Storage::Memory, 4, 1, ie24RGB);
  const std::vector<uint8_t> px[4] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 200}, {0, 200, 0}};
  for (int32_t x = 0; x < 4; ++x) SetBytes(*b, x, 0, px[x]);
  std::vector<TRGB> pal(16, TRGB{7, 7, 7});
  auto s = IEMedianCutCreate(*b, pal.data(), 16);
  EXPECT_EQ(s->BoxCount, 4);
  EXPECT_EQ(pal[4], (TRGB{7, 7, 7}));
  const TRGB white = pal[size_t(IEMedianCutIndex(*s, 0xFFFFFF))];
  EXPECT_EQ(white, IECreateRGB(248, 248, 248));
}

// The network learns the same palette from an image kept in a temporary file as from memory,
// and reads each row of the file a few times, not once per sample.
TEST(NeuQuant, FileBackedImageLearnsTheSamePaletteReadingRowsAFewTimes) {
  const int32_t w = 300, h = 200;
  auto mem = NewImage(Storage::Memory, w, h, ie24RGB);
  auto file = NewImage(Storage::File, w, h, ie24RGB);
  FillPattern(*mem, 5);
  FillPattern(*file, 5);
  std::vector<TRGB> a(256), b(256);
  IENeuQuantCreate(*mem, a.data(), 256, 10);
  const int64_t before = ProcessBytesRead();
  IENeuQuantCreate(*file, b.data(), 256, 10);
  const int64_t read = ProcessBytesRead() - before;
  EXPECT_EQ(a, b);
  if (before >= 0) { EXPECT_LE(read, int64_t(w) * h * 3 * 4); }
}

TEST(NeuQuant, SampleFactor) {
  EXPECT_EQ(IENeuQuantSampleFactor(1999), 1);
  EXPECT_EQ(IENeuQuantSampleFactor(2000), 2);
  EXPECT_EQ(IENeuQuantSampleFactor(100000000), 30);
}

// A picture of 90,000 distinct colours (a linear search over its list took seconds, a million
// colours minutes): the exact list holds them all, in order of first appearance, and finds each.
TEST(Quantizer, ManyExactColoursInOrderOfFirstAppearance) {
  constexpr int32_t W = 300, H = 300;
  auto b = NewImage(Storage::Memory, W, H, ie24RGB);
  // An odd multiplier mod 2^24: distinct colours for distinct i < 2^24.
  auto colour = [](int32_t i) { return (uint32_t(i) * 0x9E3779u + 0x123u) & 0xFFFFFFu; };
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t c = colour(y * W + x);
      SetBytes(*b, x, y, {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    }
  std::vector<TRGB> map(W * H + 1, TRGB{1, 2, 3});
  TIEQuantizer q(*b, map.data(), W * H + 1);
  for (int32_t i = 0; i < W * H; i += 997) {
    const uint32_t c = colour(i);
    ASSERT_EQ(IEPackRGB(map[size_t(i)]), c) << i;
    ASSERT_EQ(q.RGBIndex(map[size_t(i)]), i) << i;
  }
  EXPECT_EQ(map[W * H], (TRGB{1, 2, 3}));
  EXPECT_EQ(q.RGBIndex(IECreateRGB(1, 1, 1)), -1);
  EXPECT_EQ(IEExactColorsCreate(*b, W * H - 1, map.data()), nullptr);
  // Only the first Count entries are searched.
  auto list = IEExactColorsCreate(*b, W * H, map.data());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(IEExactColorIndex(*list, 50, colour(49)), 49);
  EXPECT_EQ(IEExactColorIndex(*list, 50, colour(50)), -1);
}

// The network is held to IENeuQuantMaxNetSize neurons: room for 65536 colours on a picture of
// random colours overflowed its fixed-point steps and indexed outside its tables (SIGSEGV).
TEST(NeuQuant, NetworkHeldToItsLargestSize) {
  // More colours than the room given, so that the exact list does not hold them.
  constexpr int32_t W = 300, H = 300;
  auto b = NewImage(Storage::Memory, W, H, ie24RGB);
  std::mt19937 rng(4);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) SetBytes(*b, x, y, {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  AlgorithmSetting neural(0);
  std::vector<TRGB> map(65536, TRGB{1, 2, 3});
  TIEQuantizer q(*b, map.data(), 65536);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int32_t i = q.RGBIndex(b->GetPixel24(x, y));
      ASSERT_GE(i, 0);
      ASSERT_LT(i, IENeuQuantMaxNetSize);
    }
  EXPECT_EQ(map[IENeuQuantMaxNetSize], (TRGB{1, 2, 3}));
  EXPECT_EQ(IENeuQuantCreate(*b, map.data(), INT32_MAX, 100)->NetSize, IENeuQuantMaxNetSize);
}
