// Small helpers for tests that fill and compare toolkit bitmaps.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "toolkit/bt32_bitmap.h"

namespace toolkit_test {

inline void FillRandom(toolkit::TBT32Bitmap& B, std::mt19937& Rng) {
  for (int32_t i = 0; i < B.Width() * B.Height(); ++i) B.Bits()[i] = static_cast<uint32_t>(Rng());
}

inline void FillConstant(toolkit::TBT32Bitmap& B, toolkit::TColor32 C) {
  for (int32_t i = 0; i < B.Width() * B.Height(); ++i) B.Bits()[i] = C;
}

// Empty when equal inside R, otherwise the first differing pixel.
inline std::string DiffInside(const toolkit::TBT32Bitmap& A, const toolkit::TBT32Bitmap& B, const toolkit::TRect& R) {
  for (int32_t y = R.Top; y < R.Bottom; ++y)
    for (int32_t x = R.Left; x < R.Right; ++x) {
      const uint32_t a = toolkit::BT32BitmapPixel(&A, x, y), b = toolkit::BT32BitmapPixel(&B, x, y);
      if (a != b) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%d,%d): %08X vs %08X", x, y, a, b);
        return buf;
      }
    }
  return {};
}

}  // namespace toolkit_test
