// Painting of a selection mask at a displayed size: inverted, as an animated outline, or by
// shading the unselected area.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/fill.h"

namespace imaging {

void IEScaleMaskRect(int32_t Depth, std::vector<uint8_t>& Buffer, int32_t W, int32_t H, int32_t SrcX, int32_t SrcY,
                     int32_t SrcWidth, int32_t SrcHeight, TIEMask& Mask) {
  const int32_t rowLen = IEBitmapRowLen(W, Depth, 32);
  Buffer.assign(size_t(rowLen) * size_t(std::max(H, 0)), 0);
  if (W <= 0 || H <= 0 || SrcWidth <= 0 || SrcHeight <= 0 || Mask.IsEmpty()) return;
  const int64_t ry = int64_t(std::trunc(double(SrcHeight) / H * 16384));
  const int64_t rx = int64_t(std::trunc(double(SrcWidth) / W * 16384));
  const int32_t j1 = std::max(int32_t(std::trunc(double(Mask.y1 - SrcY) * H / SrcHeight)), 0);
  const int32_t j2 = std::min(int32_t(std::trunc(double(Mask.y2 - SrcY + 1) * H / SrcHeight)), H - 1);
  const int32_t i1 = std::max(int32_t(std::trunc(double(Mask.x1 - SrcX) * W / SrcWidth)), 0);
  const int32_t i2 = std::min(int32_t(std::trunc(double(Mask.x2 - SrcX + 1) * W / SrcWidth)), W - 1);
  for (int32_t j = j1; j <= j2; ++j) {
    const int32_t my = int32_t(std::min<int64_t>(SrcY + ((j * ry) >> 14), Mask.Height() - 1));
    uint8_t* row = Buffer.data() + size_t(rowLen) * size_t(H - 1 - j);
    for (int32_t i = i1; i <= i2; ++i) {
      const int32_t v = Mask.GetPixel(int32_t(SrcX + ((i * rx) >> 14)), my);
      if (Depth == 1) {
        if (v) row[i >> 3] |= uint8_t(0x80 >> (i & 7));
      } else {
        row[i] = uint8_t(v);
      }
    }
  }
}

void TIEMask::ScaleToBuffer(int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t W, int32_t H) {
  FScaledWidth = W;
  FScaledHeight = H;
  FScaledRowLen = IEBitmapRowLen(W, FBitsPerPixel, 32);
  IEScaleMaskRect(FBitsPerPixel, FScaled, W, H, SrcX, SrcY, SrcWidth, SrcHeight, *this);
}

bool TIEMask::BufferPixel(int32_t i, int32_t j) const {
  const uint8_t* row = FScaled.data() + size_t(FScaledRowLen) * size_t(FScaledHeight - 1 - j);
  return FBitsPerPixel == 1 ? (row[i >> 3] & (0x80 >> (i & 7))) != 0 : row[i] != 0;
}

void TIEMask::DrawInverted(platform::TCanvas& Canvas, const platform::TRect& Dest, const platform::TRect& Source) {
  if (FBitsPerPixel != 1 || FBits.empty()) return;
  platform::TBitmapInfoHeader h;
  h.biWidth = FWidth;
  h.biHeight = FHeight;
  h.biBitCount = 1;
  h.biSizeImage = uint32_t(FRowLen * FHeight);
  uint8_t info[48] = {};
  h.WriteTo(info);
  std::memset(info + 44, 255, 3);  // colour 1 white, colour 0 black
  platform::StretchDIBits(Canvas.Handle(), Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Source.Left,
                          FHeight - Source.Bottom, Source.Width(), Source.Height(), FBits.data(), info,
                          platform::DIB_RGB_COLORS, platform::SRCINVERT);
}

void TIEMask::DrawOutline(platform::TCanvas& Canvas, int32_t DestX, int32_t DestY, platform::TRect* OutRect,
                          TColor Color1, TColor Color2, int32_t Phase, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                          int32_t SrcHeight, int32_t DisplayWidth, int32_t DisplayHeight) {
  if (IsEmpty() || FBits.empty() || DisplayWidth <= 0 || DisplayHeight <= 0 || SrcWidth <= 0 || SrcHeight <= 0) return;
  const int32_t W = DisplayWidth, H = DisplayHeight;
  ScaleToBuffer(SrcX, SrcY, SrcWidth, SrcHeight, W, H);
  // The box in buffer coordinates, through the same 2.14 steps.
  const int64_t ry = int64_t(std::trunc(double(SrcHeight) / H * 16384));
  const int64_t rx = int64_t(std::trunc(double(SrcWidth) / W * 16384));
  const int32_t bx1 = std::max(int32_t(((int64_t(x1 - SrcX)) << 14) / std::max<int64_t>(rx, 1)), 0);
  const int32_t by1 = std::max(int32_t(((int64_t(y1 - SrcY)) << 14) / std::max<int64_t>(ry, 1)), 0);
  const int32_t bx2 = std::min(int32_t(((int64_t(x2 - SrcX + 1)) << 14) / std::max<int64_t>(rx, 1)), W - 1);
  const int32_t by2 = std::min(int32_t(((int64_t(y2 - SrcY + 1)) << 14) / std::max<int64_t>(ry, 1)), H - 1);
  if (OutRect) *OutRect = platform::TRect{bx1 + 1 + DestX, by1 + 1 + DestY, bx2 - 1 + DestX, by2 - 1 + DestY};
  // Beyond the buffer's edge the selection ends only where its box reaches the mask's edge
  // inside the displayed rectangle.
  const bool openL = x1 <= SrcX && SrcX == 0, openT = y1 <= SrcY && SrcY == 0;
  const bool openR = x2 >= SrcX + SrcWidth - 1 && SrcX + SrcWidth >= FWidth;
  const bool openB = y2 >= SrcY + SrcHeight - 1 && SrcY + SrcHeight >= FHeight;
  for (int32_t j = by1; j <= by2; ++j)
    for (int32_t i = bx1; i <= bx2; ++i) {
      if (!BufferPixel(i, j)) continue;
      bool border = false;
      for (int32_t dj = -1; dj <= 1 && !border; ++dj)
        for (int32_t di = -1; di <= 1 && !border; ++di) {
          const int32_t ni = i + di, nj = j + dj;
          if (ni < 0)
            border = openL;
          else if (ni >= W)
            border = openR;
          else if (nj < 0)
            border = openT;
          else if (nj >= H)
            border = openB;
          else
            border = !BufferPixel(ni, nj);
        }
      if (!border) continue;
      const bool first = ((i + j + DestX + DestY + Phase) & 4) != 0;
      Canvas.SetPixels(DestX + i, DestY + j, first ? Color1 : Color2);
    }
}

void TIEMask::ShadeUnselected(platform::TBitmap& Bitmap, int32_t DestX, int32_t DestY, TColor Color, int32_t Intensity,
                              int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t DisplayWidth,
                              int32_t DisplayHeight) {
  if (IsEmpty() || FBits.empty() || DisplayWidth <= 0 || DisplayHeight <= 0 || SrcWidth <= 0 || SrcHeight <= 0) return;
  if (Bitmap.PixelFormat() != platform::TPixelFormat::pf24bit) return;
  int32_t W = DisplayWidth, H = DisplayHeight;
  if (DestX < 0) {
    const int32_t move = int32_t(std::nearbyint(double(-DestX) * SrcWidth / W));
    SrcX += move;
    SrcWidth -= move;
    W += DestX;
    DestX = 0;
  }
  if (DestY < 0) {
    const int32_t move = int32_t(std::nearbyint(double(-DestY) * SrcHeight / H));
    SrcY += move;
    SrcHeight -= move;
    H += DestY;
    DestY = 0;
  }
  if (W <= 0 || H <= 0 || SrcWidth <= 0 || SrcHeight <= 0) return;
  ScaleToBuffer(SrcX, SrcY, SrcWidth, SrcHeight, W, H);
  const TRGB c = IETColorToRGB(Color);
  const double w = Intensity / 255.0;
  const int32_t bw = Bitmap.Width(), bh = Bitmap.Height();
  for (int32_t j = 0; j < H && DestY + j < bh; ++j) {
    uint8_t* row = Bitmap.ScanLine(DestY + j);
    for (int32_t i = 0; i < W && DestX + i < bw; ++i) {
      if (BufferPixel(i, j)) continue;
      uint8_t* p = row + 3 * int64_t(DestX + i);
      if (Intensity == -1) {
        if ((i & 1) == 0 && (j & 1) == 0) p[0] = p[1] = p[2] = 97;
      } else {
        p[0] = uint8_t(std::trunc(w * c.b + (1 - w) * p[0]));
        p[1] = uint8_t(std::trunc(w * c.g + (1 - w) * p[1]));
        p[2] = uint8_t(std::trunc(w * c.r + (1 - w) * p[2]));
      }
    }
  }
}

}  // namespace imaging
