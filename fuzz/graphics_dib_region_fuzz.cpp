// Packed DIB headers, DIB sections and region rectangle data from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/region.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const uint8_t* d = Data + 1;
  const size_t n = Size - 1;
  if (Data[0] & 1) {
    if (HRGN r = ExtCreateRegion(nullptr, static_cast<uint32_t>(n), d)) {
      std::vector<uint8_t> out(GetRegionData(r, 0, nullptr));
      GetRegionData(r, static_cast<uint32_t>(out.size()), out.data());
      TBitmap b;
      b.SetSize(16, 16);
      FillRgn(b.Canvas()->Handle(), r, b.Canvas()->Handle()->Brush());
      DeleteObject(r);
    }
    return 0;
  }
  // Header (up to 124 bytes), masks and colour table in the first 1160 bytes, then the
  // rows, which must all be present (the call, like the platform's, takes no length).
  constexpr size_t kBits = 124 + 12 + 1024;
  if (n < kBits) return 0;
  TBitmapInfoHeader h;
  h.ReadFrom(d);
  const int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  const int64_t need = int64_t(TDIBSurface::BytesPerRow(h.biWidth > 0 ? h.biWidth : 0, h.biBitCount)) * rows;
  if (h.biWidth <= 0 || h.biWidth > 4096 || rows > 4096 || need > int64_t(n - kBits)) return 0;
  TBitmap dst;
  dst.SetSize(8, 8);
  HDC dc = dst.Canvas()->Handle();
  SetStretchBltMode(dc, (Data[0] >> 1) & 1 ? HALFTONE : COLORONCOLOR);
  StretchDIBits(dc, 0, 0, 8, 8, 0, 0, h.biWidth, static_cast<int32_t>(rows), d + kBits, d, DIB_RGB_COLORS,
                (Data[0] >> 2) & 1 ? SRCINVERT : SRCCOPY);
  if (HBITMAP s = CreateDIBSection(nullptr, d, DIB_RGB_COLORS, nullptr, nullptr, 0)) DeleteObject(s);
  return 0;
}
