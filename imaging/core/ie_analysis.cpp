/*
 * Filters ie8g images in place and compares images pixel by pixel. IEGaussianBlurGray builds one
 * fixed-point kernel with IEMakeGaussianKernel and runs IEGaussianBlurRow along the rows and then
 * the columns, while IEFilter3x3Gray convolves against a copy of the image. Both filters leave an
 * image in another format as it is. IEBitmapsEqual compares the shapes first, then hands the rows
 * to PixelRowsEqual and calls itself for the alpha channels.
 */
#include "imaging/core/ie_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/numbers.h"

namespace imaging {

// Entries pair by index with IENamedFilterNames. The coefficient sum over the divisor decides what
// happens to flat areas: Low Pass 1 has 9 over 10, so 200 becomes 180, and Edges sums to 0, so
// they turn black.
const IENamedFilter IENamedFilters[IENamedFilterCount] = {
    {{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 1},       {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 9},
    {{{1, 1, 1}, {1, -8, 1}, {1, 1, 1}}, 1},      {{{-1, 0, 1}, {-1, 1, 1}, {-1, 0, 1}}, 1},
    {{{0, -1, 0}, {-1, 5, -1}, {0, -1, 0}}, 1},   {{{-1, -1, -1}, {-1, 9, -1}, {-1, -1, -1}}, 1},
    {{{1, -2, 1}, {-2, 5, -2}, {1, -2, 1}}, 1},   {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 10},
    {{{1, 2, 1}, {2, 4, 2}, {1, 2, 1}}, 16},
};
const char* const IENamedFilterNames[IENamedFilterCount] = {"None",        "Blur",        "Edges",
                                                            "Emboss",      "High Pass 1", "High Pass 2",
                                                            "High Pass 3", "Low Pass 1",  "Low Pass 2"};

// Radius is the standard deviation and must not be 0. For Radius 1 the weights from the centre
// outwards are 26145, 15858, 3538, 290, 9 and then 0, so N is 4 and all taps add up to 65535.
IEGaussianKernel IEMakeGaussianKernel(double Radius) {
  IEGaussianKernel k{};
  double g[201], S = 0;
  for (int32_t i = 0; i <= 200; ++i) {
    const double t = (i - 100) / Radius;
    g[i] = std::exp(-t * t / 2);
    S += g[i];
  }
  for (int32_t i = 0; i <= 200; ++i) k.Weights[i] = int32_t(platform::Round(g[i] * 65536 / S));
  int32_t n = 100;
  while (n > 1 && k.Weights[100 + n] == 0 && k.Weights[100 - n] == 0) --n;
  k.N = uint8_t(n);
  return k;
}

// Source and Dest must not overlap: later positions still read the unblurred bytes on their left.
void IEGaussianBlurRow(const uint8_t* Source, uint8_t* Dest, int32_t Length, const IEGaussianKernel& Kernel) {
  const int32_t n = Kernel.N;
  for (int32_t k = 0; k < Length; ++k) {
    uint64_t sum = 0;
    for (int32_t j = -n; j <= n; ++j) {
      const int32_t p = std::clamp(k + j, 0, Length - 1);
      sum += uint64_t(uint32_t(Kernel.Weights[100 + j])) * Source[p];
    }
    // Adding 32768 rounds to nearest before the 16 fraction bits go; the cap covers weights whose
    // rounding adds up to more than 65536.
    Dest[k] = uint8_t(std::min<uint64_t>((sum + 32768) >> 16, 255));
  }
}

void IEGaussianBlurGray(TIEBitmap* Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Radius) {
  if (Bitmap->PixelFormat() != ie8g || !(Radius > 0)) return;
  const int32_t W = Bitmap->Width(), H = Bitmap->Height();
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, W - 1);
  y2 = std::min(y2, H - 1);
  if (x1 > x2 || y1 > y2) return;
  const IEGaussianKernel k = IEMakeGaussianKernel(Radius);
  const int32_t L = x2 - x1 + 1, C = y2 - y1 + 1;
  // Sized for the longer side, so the same buffers serve rows and columns.
  std::vector<uint8_t> in(static_cast<size_t>(std::max(L, C))), out(in.size());
  for (int32_t y = y1; y <= y2; ++y) {
    uint8_t* row = static_cast<uint8_t*>(Bitmap->ScanLine(y)) + x1;
    std::memcpy(in.data(), row, size_t(L));
    IEGaussianBlurRow(in.data(), out.data(), L, k);
    std::memcpy(static_cast<uint8_t*>(Bitmap->ScanLine(y)) + x1, out.data(), size_t(L));
  }
  // The columns are blurred from the row results, which together gives a two-dimensional Gaussian
  // up to rounding. Pixels outside the rectangle are not read; its own edge values stand in for
  // them.
  for (int32_t x = x1; x <= x2; ++x) {
    for (int32_t y = y1; y <= y2; ++y) in[size_t(y - y1)] = static_cast<uint8_t*>(Bitmap->ScanLine(y))[x];
    IEGaussianBlurRow(in.data(), out.data(), C, k);
    for (int32_t y = y1; y <= y2; ++y) static_cast<uint8_t*>(Bitmap->ScanLine(y))[x] = out[size_t(y - y1)];
  }
}

void IEFilter3x3Gray(TIEBitmap* Bitmap, const IENamedFilter& Filter, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (Bitmap->PixelFormat() != ie8g) return;
  const int32_t W = Bitmap->Width(), H = Bitmap->Height();
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, W);
  y2 = std::min(y2, H);
  if (x1 >= x2 || y1 >= y2) return;
  const int32_t div = Filter.Divisor == 0 ? 1 : Filter.Divisor;
  // All rows are copied first, because results go into the bitmap while later rows still need
  // their original neighbours, including those outside the rectangle.
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(H));
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(Bitmap->ScanLine(y));
    rows[size_t(y)].assign(s, s + W);
  }
  for (int32_t y = y1; y < y2; ++y) {
    std::vector<uint8_t> out(rows[size_t(y)]);
    for (int32_t x = x1; x < x2; ++x) {
      int64_t sum = 0;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          sum += int64_t(Filter.Values[dy + 1][dx + 1]) *
                 rows[size_t(std::clamp(y + dy, 0, H - 1))][size_t(std::clamp(x + dx, 0, W - 1))];
      // The sign is dropped, not clamped to 0: with Edges a pixel of 100 among 90s gives 720 - 800
      // = -80 and is stored as 80.
      out[size_t(x)] = uint8_t(std::clamp<int64_t>(std::llabs(sum) / div, 0, 255));
    }
    std::memcpy(static_cast<uint8_t*>(Bitmap->ScanLine(y)) + x1, out.data() + x1, size_t(x2 - x1));
  }
}

namespace {
bool PixelRowsEqual(TIEBitmap* a, TIEBitmap* b) {
  const int32_t w = a->Width(), h = a->Height();
  const int32_t n = a->PixelFormat() == ie1g ? w / 8 : w * (a->BitCount() / 8);
  const int32_t tailBits = a->PixelFormat() == ie1g ? w % 8 : 0;
  std::vector<uint8_t> ra(static_cast<size_t>(n + 1));
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(ra.data(), a->ScanLine(y), size_t(n + (tailBits ? 1 : 0)));
    const uint8_t* rb = static_cast<const uint8_t*>(b->ScanLine(y));
    if (std::memcmp(ra.data(), rb, size_t(n)) != 0) return false;
    // Only the bits of the last pixels count, not the padding after them.
    if (tailBits) {
      // A 1-bit row of 13 pixels has one whole byte and 5 tail bits, so the mask is 0xF8.
      const uint8_t mask = uint8_t(0xFF << (8 - tailBits));
      if ((ra[size_t(n)] & mask) != (rb[n] & mask)) return false;
    }
  }
  return true;
}
}  // namespace

bool IEBitmapsEqual(TIEBitmap* a, TIEBitmap* b) {
  // Has to come before PixelRowsEqual, which takes the size and format from a alone.
  if (a->Width() != b->Width() || a->Height() != b->Height() || a->HasAlphaChannel() != b->HasAlphaChannel() ||
      a->PixelFormat() != b->PixelFormat())
    return false;
  if (!PixelRowsEqual(a, b)) return false;
  if (a->HasAlphaChannel()) return IEBitmapsEqual(a->GetAlphaChannel(), b->GetAlphaChannel());
  return true;
}

}  // namespace imaging
