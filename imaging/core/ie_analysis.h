// One-channel filters (Gaussian blur, named 3 x 3 convolutions) and the exact comparison
// of two images.
#pragma once

#include <cstdint>

namespace imaging {

class TIEBitmap;

// 3 x 3 coefficients row by row (top-left first) and a divisor (0 counts as 1).
struct IENamedFilter {
  int32_t Values[3][3];
  int32_t Divisor;
};
constexpr int32_t IENamedFilterCount = 9;
// "None", "Blur", "Edges", "Emboss", "High Pass 1..3", "Low Pass 1..2".
extern const IENamedFilter IENamedFilters[IENamedFilterCount];
extern const char* const IENamedFilterNames[IENamedFilterCount];

// 201 taps for the offsets -100..100 in 16.16 fixed point, and the half-width 1..100.
struct IEGaussianKernel {
  int32_t Weights[201];
  uint8_t N;
};
IEGaussianKernel IEMakeGaussianKernel(double Radius);
// Blurs a run of Length bytes into Dest; the edge values extend beyond the run.
void IEGaussianBlurRow(const uint8_t* Source, uint8_t* Dest, int32_t Length, const IEGaussianKernel& Kernel);
// ie8g only; inclusive bounds, clamped to the image.
void IEGaussianBlurGray(TIEBitmap* Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Radius);
// ie8g only; exclusive bounds x2, y2.
void IEFilter3x3Gray(TIEBitmap* Bitmap, const IENamedFilter& Filter, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Same size, pixel format and alpha presence, and the same pixel bytes in every row and
// alpha row (row padding ignored).
bool IEBitmapsEqual(TIEBitmap* a, TIEBitmap* b);

}  // namespace imaging
