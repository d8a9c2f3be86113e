// Variance-based median cut on a 32 x 32 x 32 colour cube (5 bits per channel).
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;

struct TIEMedianCutBox {
  double Variance = 0;
  double Mean[3] = {0, 0, 0};  // red, green, blue in cell units 0..31
  int32_t Count = 0;
  int32_t Hist[3][32] = {};
  int32_t Lo[3] = {0, 0, 0};
  int32_t Hi[3] = {0, 0, 0};  // the box holds cells Lo .. Hi-1
};

struct TIEMedianCut {
  std::unique_ptr<int32_t[]> Histogram;  // 32768 counters
  std::unique_ptr<TIEMedianCutBox[]> Boxes;  // 256
  std::unique_ptr<uint8_t[]> Map;  // 32768 palette indices
  int32_t PixelCount = 0;
  int32_t Wanted = 0;
  int32_t BoxCount = 0;
};

// Image: 24-bit rows (ie24RGB). Palette receives BoxCount entries (Wanted at most 256).
std::unique_ptr<TIEMedianCut> IEMedianCutCreate(TIEBitmap& Image, TRGB* Palette, int32_t Wanted);
int32_t IEMedianCutIndex(const TIEMedianCut& State, uint32_t Packed);

}  // namespace imaging
