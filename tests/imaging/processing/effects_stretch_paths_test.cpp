// Stretch drawing through its specialised loops: every plainly drawn format under opacity
// and alpha with a column map that is not the identity and with one that is (the 24-bit
// blend then runs without it), and supplied maps that point outside the source.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "imaging/display/ie_startup.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

std::unique_ptr<TIEBitmap> Noise(int32_t w, int32_t h, TIEPixelFormat pf, uint32_t seed) {
  auto b = NewImage(Storage::Memory, w, h, pf);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y) {
    auto* p = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t i = 0; i < b->RowLen(); ++i) p[i] = uint8_t(rng());
  }
  return b;
}

// Blue, green, red the source pixel shows as.
std::vector<int32_t> Shown(TIEBitmap& src, int32_t x, int32_t y) {
  const auto p = GetBytes(src, x, y);
  switch (src.PixelFormat()) {
    case ie1g: return std::vector<int32_t>(3, p[0] ? 255 : 0);
    case ie8g: return std::vector<int32_t>(3, p[0]);
    case ie8p: {
      const TRGB c = src.GetPaletteColor(p[0]);
      return {c.b, c.g, c.r};
    }
    default: return {p[0], p[1], p[2]};
  }
}

TEST(EffectsStretchPaths, PlainFormatsBlendByOpacityAndAlphaOfTheSourceColumn) {
  // 21 x 9 source columns 3.. drawn to 8 x 4 at (1, 1), shrunk by Step: destination x shows
  // source 3 + Step (x - 1).
  for (int32_t step : {2, 1})
  for (TIEPixelFormat pf : {ie1g, ie8g, ie8p, ie24RGB, ie32RGB})
    for (int32_t opacity : {255, 100})
      for (bool alpha : {false, true}) {
        const std::string what = std::to_string(pf) + " step " + std::to_string(step) + " opacity " +
                                 std::to_string(opacity) + (alpha ? " alpha" : "");
        auto src = Noise(21, 9, pf, uint32_t(pf));
        if (pf == ie8p)
          for (int32_t i = 0; i < 256; ++i) src->SetPaletteColor(i, TRGB{uint8_t(i * 20), uint8_t(200 - i), uint8_t(i)});
        if (alpha) {
          auto a = Noise(21, 9, ie8g, 5);
          EXPECT_TRUE(src->GetAlphaChannel()->Assign(a.get()));
          src->GetAlphaChannel()->Full = false;
        }
        auto before = Noise(12, 7, ie24RGB, 7);
        auto dst = NewImage(Storage::Memory, 12, 7, ie24RGB);
        EXPECT_TRUE(dst->Assign(before.get()));
        src->StretchRectTo(dst.get(), nullptr, 1, 1, 8, 4, 3, 0, 8 * step, 4 * step, true, false, opacity, rfNone, 0);
        for (int32_t y = 0; y < 7; ++y)
          for (int32_t x = 0; x < 12; ++x) {
            const auto old = GetBytes(*before, x, y);
            std::vector<uint8_t> want = old;
            if (x >= 1 && x <= 8 && y >= 1 && y <= 4) {
              const int32_t sx = 3 + step * (x - 1), sy = step * (y - 1);
              const auto v = Shown(*src, sx, sy);
              const int32_t a =
                  std::min(opacity, alpha ? int32_t(GetBytes(*src->GetAlphaChannel(), sx, sy)[0]) : opacity);
              for (int c = 0; c < 3; ++c)
                want[size_t(c)] = a == 255 && !alpha ? uint8_t(v[size_t(c)])
                                  : uint8_t(old[size_t(c)] + int32_t(std::floor(a * (v[size_t(c)] - old[size_t(c)]) / 256.0)));
            }
            ASSERT_EQ(GetBytes(*dst, x, y), want) << what << " at " << x << "," << y;
          }
      }
}

TEST(EffectsStretchPaths, SuppliedMapsPointingOutsideTheSourceSkipThosePixels) {
  // Column and row maps as a caller might keep them from a larger image: entries in the middle
  // fall outside the 4 x 4 source and are left undrawn, the others are drawn as mapped.
  for (TIEPixelFormat pf : {ie8g, ie24RGB, ie16g})
    for (int32_t operation : {0, 11}) {
      const std::string what = std::to_string(pf) + " op " + std::to_string(operation);
      auto src = NewImage(Storage::Memory, 4, 4, pf);
      src->Fill(double(0xFFFFFF));
      auto dst = NewImage(Storage::Memory, 6, 6, ie24RGB);
      dst->Fill(0);
      std::vector<uint8_t*> rowCache;
      std::vector<int32_t> cols{0, -5, 1, 1000000, 3, 2}, rows{0, 1, -1, 3, 99, 2};
      src->StretchRectTo(dst.get(), &rowCache, &cols, &rows, nullptr, 0, 0, 6, 6, 0, 0, 4, 4, true, true, 255, rfNone,
                         false, operation);
      for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
          const bool drawn = cols[size_t(x)] >= 0 && cols[size_t(x)] < 4 && rows[size_t(y)] >= 0 && rows[size_t(y)] < 4;
          EXPECT_EQ(GetBytes(*dst, x, y)[0], drawn ? 255 : 0) << what << " at " << x << "," << y;
        }
    }
}

}  // namespace
