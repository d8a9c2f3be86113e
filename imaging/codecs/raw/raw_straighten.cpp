// Straightening of a picture developed from a diagonal sensor layout: the picture stands
// on its corner inside the bitmap; every second pixel of the upright result is a sensor
// pixel and the others are the average of their four neighbours.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/codecs/raw/raw_develop.h"
#include "imaging/core/ie_bitmap.h"

namespace imaging {

namespace {

// Pixels of 3 bytes (8-bit) or 3 words (16-bit): the averaging is per channel either way.
template <typename T>
class TDiagonalPicture {
public:
  explicit TDiagonalPicture(TIEBitmap& Bitmap) : FBitmap(Bitmap), FWidth(Bitmap.Width()), FHeight(Bitmap.Height()) {}

  void Straighten() {
    if (FWidth <= 0 || FHeight <= 0) return;
    const T* top = Row(0);
    int32_t first = 0;
    while (first < FWidth && Blank(top + size_t(first) * 3)) ++first;
    int32_t last = FWidth - 1;
    while (last > 0 && Blank(top + size_t(last) * 3)) --last;
    const int32_t n = last;
    const int32_t f = 2 * (FWidth - first) - 4;
    if (n <= 0 || f < 2) return;  // no corner to stand on

    TIEBitmap result;
    if (!result.Allocate(2 * n, f, FBitmap.PixelFormat())) RAWOutOfMemory("RAWStraightenDiagonal");
    FN = n;
    FWork.assign(size_t(f) * n * 3, 0);
    for (int32_t i = 0; i < FHeight; ++i) {
      const T* src = Row(i);
      for (int32_t g = 0; g < FWidth; ++g) {
        const int32_t h = i + g - (last + 1) + 6;
        const int32_t t = (g + n - i - 1) / 2;
        if (h >= 0 && h < f && t >= 0 && t < n) std::memcpy(Work(h, t), src + size_t(g) * 3, 3 * sizeof(T));
      }
    }

    // Positions neither copied nor averaged keep what the previous row left in the buffer.
    std::vector<T> line(size_t(2) * n * 3, 0);
    for (int32_t k = 0; k + 1 < f; ++k) {
      const int32_t j = k + 1;
      for (int32_t l = 1; l < 2 * n; ++l) {
        T* out = &line[size_t(l) * 3];
        if ((j + l) % 2 == 0) {
          std::memcpy(out, Work(j, l / 2), 3 * sizeof(T));
        } else if (j - 1 < f - 2 && l - 1 < 2 * n - 2) {
          const T* a = Work(j - 1, l / 2);
          const T* b = Work(j + 1, l / 2);
          const T* c = j % 2 == 0 ? Work(j, l / 2) : Work(j, l / 2 - 1);
          const T* d = j % 2 == 0 ? Work(j, l / 2 + 1) : Work(j, l / 2);
          for (int32_t ch = 0; ch < 3; ++ch) out[ch] = T((uint32_t(a[ch]) + b[ch] + c[ch] + d[ch]) >> 2);
        }
      }
      std::memcpy(result.ScanLine(k), line.data(), line.size() * sizeof(T));
    }
    // The last row has no sensor row below it to come from.
    std::memset(result.ScanLine(f - 1), 0, line.size() * sizeof(T));
    if (!FBitmap.Assign(&result)) RAWOutOfMemory("RAWStraightenDiagonal");
  }

private:
  const T* Row(int32_t Y) { return static_cast<const T*>(FBitmap.ScanLine(Y)); }
  static bool Blank(const T* P) { return P[0] == 0 && P[1] == 0 && P[2] == 0; }
  T* Work(int32_t H, int32_t X) { return &FWork[(size_t(H) * FN + X) * 3]; }

  TIEBitmap& FBitmap;
  int32_t FWidth, FHeight, FN = 0;
  std::vector<T> FWork;
};

}  // namespace

void RAWStraightenDiagonal(TIEBitmap& Bitmap) {
  try {
    if (Bitmap.PixelFormat() == ieRGB48)
      TDiagonalPicture<uint16_t>(Bitmap).Straighten();
    else if (Bitmap.PixelFormat() == ie24RGB)
      TDiagonalPicture<uint8_t>(Bitmap).Straighten();
  } catch (const std::bad_alloc&) {
    RAWOutOfMemory("RAWStraightenDiagonal");
  }
}

}  // namespace imaging
