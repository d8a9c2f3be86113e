// Drawing one TIEBitmap into another with opacity and alpha.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/core/ie_bitmap.h"

namespace imaging {

void TIEBitmap::CopyRectWithAlphaTo(TIEBitmap* Dest, int32_t DstX, int32_t DstY, int32_t Opacity,
                                    TResampleFilter /*Filter*/, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                                    int32_t SrcHeight, int32_t DstWidth, int32_t DstHeight) {
  if (!Dest || Dest->PixelFormat() != ie24RGB || DstWidth == 0 || DstHeight == 0) return;
  try {
    const int32_t rv = int32_t(double(SrcHeight) / DstHeight * 16384), rh = int32_t(double(SrcWidth) / DstWidth * 16384);
    const int32_t x1 = std::max(DstX, 0), x2 = std::min(DstX + DstWidth - 1, Dest->Width() - 1);
    const int32_t y1 = std::max(DstY, 0), y2 = std::min(DstY + DstHeight - 1, Dest->Height() - 1);
    if (x1 > x2 || y1 > y2) return;
    const int32_t SW = Width(), SH = Height();
    // Source column and row of each destination column and row, kept inside the source.
    std::vector<int32_t> cols(static_cast<size_t>(x2 - x1 + 1)), rows(static_cast<size_t>(y2 - y1 + 1));
    for (int32_t x = x1; x <= x2; ++x)
      cols[size_t(x - x1)] = std::clamp(SrcX + int32_t((int64_t(x - DstX) * rh) >> 14), 0, SW - 1);
    for (int32_t y = y1; y <= y2; ++y)
      rows[size_t(y - y1)] = std::clamp(SrcY + int32_t((int64_t(y - DstY) * rv) >> 14), 0, SH - 1);
    TIEBitmap* srcAlpha = HasAlphaChannel() ? GetAlphaChannel() : nullptr;
    TIEBitmap* dstAlpha = Dest->GetAlphaChannel();
    const uint8_t op = uint8_t(std::clamp(Opacity, 0, 255));
    if (srcAlpha && !srcAlpha->Full) {
      for (int32_t y = y1; y <= y2; ++y) {
        std::vector<uint8_t> a(static_cast<size_t>(srcAlpha->RowLen()));
        std::memcpy(a.data(), srcAlpha->ScanLine(rows[size_t(y - y1)]), a.size());
        uint8_t* d = static_cast<uint8_t*>(dstAlpha->ScanLine(y));
        for (int32_t x = x1; x <= x2; ++x) d[x] = std::min(a[size_t(cols[size_t(x - x1)])], op);
      }
      dstAlpha->Full = false;
    } else {
      dstAlpha->FillRect(x1, y1, x2, y2, op);
      if (op != 255) dstAlpha->Full = false;
    }
    dstAlpha->FlushMappedRows();
    const TIEPixelFormat pf = PixelFormat();
    if (pf != ie1g && pf != ie24RGB) return;
    std::vector<uint8_t> s(static_cast<size_t>(RowLen()));
    for (int32_t y = y1; y <= y2; ++y) {
      std::memcpy(s.data(), ScanLine(rows[size_t(y - y1)]), s.size());
      uint8_t* d = static_cast<uint8_t*>(Dest->ScanLine(y));
      for (int32_t x = x1; x <= x2; ++x) {
        const int32_t sx = cols[size_t(x - x1)];
        if (pf == ie1g)
          std::memset(d + size_t(x) * 3, (s[size_t(sx >> 3)] & (0x80 >> (sx & 7))) ? 255 : 0, 3);
        else
          std::memcpy(d + size_t(x) * 3, s.data() + size_t(sx) * 3, 3);
      }
    }
    Dest->FlushMappedRows();
  } catch (...) {
    // The copy never raises; whatever was drawn stays.
  }
}

}  // namespace imaging
