// Painting of a selection mask at a displayed size: inverted, as an animated outline, or by
// shading the unselected area.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_rect_clip.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/fill.h"

namespace imaging {

namespace {
// A position worked out in floating point, brought into Lo .. Hi (NaN to Lo).
int32_t ClampTo(double v, int32_t Lo, int32_t Hi) {
  if (!(v > Lo)) return Lo;
  if (v > Hi) return Hi;
  return int32_t(v);
}

// The part of the scaled mask that can be seen: buffer columns I0 .. I0 + VisW - 1 and rows
// J0 .. J0 + VisH - 1 of the W x H scaling. The displayed size is the caller's (a zoom of
// thousands), so only the visible part is made, and not when the machine cannot hold it.
struct TScalePart {
  int32_t W, H, I0, J0, VisW, VisH;
};

bool ScaleMaskPart(int32_t Depth, std::vector<uint8_t>& Buffer, const TScalePart& P, int32_t SrcX, int32_t SrcY,
                   int32_t SrcWidth, int32_t SrcHeight, TIEMask& Mask) {
  Buffer.clear();
  if (P.W <= 0 || P.H <= 0 || P.VisW <= 0 || P.VisH <= 0) return false;
  const int64_t rowLen = (int64_t(P.VisW) * Depth + 31) / 32 * 4, bytes = rowLen * P.VisH;
  if (!IEAllocationAllowed(bytes)) return false;
  try {
    Buffer.assign(size_t(bytes), 0);
  } catch (const std::bad_alloc&) {
    Buffer.clear();
    return false;
  }
  if (SrcWidth <= 0 || SrcHeight <= 0 || Mask.IsEmpty()) return true;
  // Positions in 64 bits and floating point: the source rectangle is the caller's too.
  const int64_t ry = int64_t(std::trunc(double(SrcHeight) / P.H * 16384));
  const int64_t rx = int64_t(std::trunc(double(SrcWidth) / P.W * 16384));
  const int32_t j1 = ClampTo(std::trunc((double(Mask.y1) - SrcY) * P.H / SrcHeight), P.J0, P.J0 + P.VisH - 1);
  const int32_t j2 = ClampTo(std::trunc((double(Mask.y2) - SrcY + 1) * P.H / SrcHeight), P.J0 - 1, P.J0 + P.VisH - 1);
  const int32_t i1 = ClampTo(std::trunc((double(Mask.x1) - SrcX) * P.W / SrcWidth), P.I0, P.I0 + P.VisW - 1);
  const int32_t i2 = ClampTo(std::trunc((double(Mask.x2) - SrcX + 1) * P.W / SrcWidth), P.I0 - 1, P.I0 + P.VisW - 1);
  for (int32_t j = j1; j <= j2; ++j) {
    const int32_t my = IESaturate32(std::min<int64_t>(SrcY + ((j * ry) >> 14), Mask.Height() - 1));
    uint8_t* row = Buffer.data() + rowLen * (P.VisH - 1 - (j - P.J0));
    for (int32_t i = i1; i <= i2; ++i) {
      const int32_t v = Mask.GetPixel(IESaturate32(SrcX + ((i * rx) >> 14)), my);
      const int32_t k = i - P.I0;
      if (Depth == 1) {
        if (v) row[k >> 3] |= uint8_t(0x80 >> (k & 7));
      } else {
        row[k] = uint8_t(v);
      }
    }
  }
  return true;
}
}  // namespace

void IEScaleMaskRect(int32_t Depth, std::vector<uint8_t>& Buffer, int32_t W, int32_t H, int32_t SrcX, int32_t SrcY,
                     int32_t SrcWidth, int32_t SrcHeight, TIEMask& Mask) {
  ScaleMaskPart(Depth, Buffer, TScalePart{W, H, 0, 0, W, H}, SrcX, SrcY, SrcWidth, SrcHeight, Mask);
}

bool TIEMask::ScaleToBuffer(int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t W, int32_t H,
                            int32_t I0, int32_t J0, int32_t VisW, int32_t VisH) {
  const bool made =
      ScaleMaskPart(FBitsPerPixel, FScaled, TScalePart{W, H, I0, J0, VisW, VisH}, SrcX, SrcY, SrcWidth, SrcHeight, *this);
  FScaledLeft = made ? I0 : 0;
  FScaledTop = made ? J0 : 0;
  FScaledWidth = made ? VisW : 0;
  FScaledHeight = made ? VisH : 0;
  FScaledRowLen = made ? int32_t(int64_t(FScaled.size()) / VisH) : 0;
  return made;
}

bool TIEMask::BufferPixel(int32_t i, int32_t j) const {
  i -= FScaledLeft;
  j -= FScaledTop;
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
  // The box in buffer coordinates, through the same 2.14 steps (in 64 bits: the source
  // rectangle is the caller's).
  const int64_t ry = std::max<int64_t>(int64_t(std::trunc(double(SrcHeight) / H * 16384)), 1);
  const int64_t rx = std::max<int64_t>(int64_t(std::trunc(double(SrcWidth) / W * 16384)), 1);
  const int64_t bx1 = std::max<int64_t>(((int64_t(x1) - SrcX) << 14) / rx, 0);
  const int64_t by1 = std::max<int64_t>(((int64_t(y1) - SrcY) << 14) / ry, 0);
  const int64_t bx2 = std::min<int64_t>(((int64_t(x2) - SrcX + 1) << 14) / rx, W - 1);
  const int64_t by2 = std::min<int64_t>(((int64_t(y2) - SrcY + 1) << 14) / ry, H - 1);
  if (OutRect)
    *OutRect = platform::TRect{IESaturate32(bx1 + 1 + DestX), IESaturate32(by1 + 1 + DestY),
                               IESaturate32(bx2 - 1 + DestX), IESaturate32(by2 - 1 + DestY)};
  // Beyond the buffer's edge the selection ends only where its box reaches the mask's edge
  // inside the displayed rectangle.
  const int64_t srcRight = int64_t(SrcX) + SrcWidth, srcBottom = int64_t(SrcY) + SrcHeight;
  const bool openL = x1 <= SrcX && SrcX == 0, openT = y1 <= SrcY && SrcY == 0;
  const bool openR = x2 >= srcRight - 1 && srcRight >= FWidth;
  const bool openB = y2 >= srcBottom - 1 && srcBottom >= FHeight;
  // Only what the canvas shows is scaled and tested, with one buffer pixel around it for the
  // neighbourhood test.
  const platform::TRect clip = Canvas.ClipRect();
  const int64_t i1 = std::max<int64_t>(bx1, int64_t(clip.Left) - DestX), i2 = std::min<int64_t>(bx2, int64_t(clip.Right) - 1 - DestX);
  const int64_t j1 = std::max<int64_t>(by1, int64_t(clip.Top) - DestY), j2 = std::min<int64_t>(by2, int64_t(clip.Bottom) - 1 - DestY);
  if (i1 > i2 || j1 > j2) return;
  const int64_t pi0 = std::max<int64_t>(i1 - 1, 0), pj0 = std::max<int64_t>(j1 - 1, 0);
  const int64_t pi1 = std::min<int64_t>(i2 + 1, W - 1), pj1 = std::min<int64_t>(j2 + 1, H - 1);
  if (!ScaleToBuffer(SrcX, SrcY, SrcWidth, SrcHeight, W, H, int32_t(pi0), int32_t(pj0), int32_t(pi1 - pi0 + 1),
                     int32_t(pj1 - pj0 + 1)))
    return;
  for (int64_t j = j1; j <= j2; ++j)
    for (int64_t i = i1; i <= i2; ++i) {
      if (!BufferPixel(int32_t(i), int32_t(j))) continue;
      bool border = false;
      for (int32_t dj = -1; dj <= 1 && !border; ++dj)
        for (int32_t di = -1; di <= 1 && !border; ++di) {
          const int64_t ni = i + di, nj = j + dj;
          if (ni < 0)
            border = openL;
          else if (ni >= W)
            border = openR;
          else if (nj < 0)
            border = openT;
          else if (nj >= H)
            border = openB;
          else
            border = !BufferPixel(int32_t(ni), int32_t(nj));
        }
      if (!border) continue;
      const int64_t px = DestX + i, py = DestY + j;
      const bool first = ((i + j + DestX + DestY + Phase) & 4) != 0;
      Canvas.SetPixels(int32_t(px), int32_t(py), first ? Color1 : Color2);
    }
}

void TIEMask::ShadeUnselected(platform::TBitmap& Bitmap, int32_t DestX, int32_t DestY, TColor Color, int32_t Intensity,
                              int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t DisplayWidth,
                              int32_t DisplayHeight) {
  if (IsEmpty() || FBits.empty() || DisplayWidth <= 0 || DisplayHeight <= 0 || SrcWidth <= 0 || SrcHeight <= 0) return;
  if (Bitmap.PixelFormat() != platform::TPixelFormat::pf24bit) return;
  // A destination left of or above the bitmap moves the source rectangle by the proportional
  // amount; in 64 bits, as every position here is the caller's.
  int64_t W = DisplayWidth, H = DisplayHeight, sx = SrcX, sy = SrcY, sw = SrcWidth, sh = SrcHeight, dx = DestX,
          dy = DestY;
  if (dx < 0) {
    const int64_t move = int64_t(std::clamp(std::nearbyint(double(-dx) * double(sw) / double(W)), -4e18, 4e18));
    sx += move;
    sw -= move;
    W += dx;
    dx = 0;
  }
  if (dy < 0) {
    const int64_t move = int64_t(std::clamp(std::nearbyint(double(-dy) * double(sh) / double(H)), -4e18, 4e18));
    sy += move;
    sh -= move;
    H += dy;
    dy = 0;
  }
  const int32_t bw = Bitmap.Width(), bh = Bitmap.Height();
  if (W <= 0 || H <= 0 || sw <= 0 || sh <= 0 || dx >= bw || dy >= bh) return;
  // A position past the int32_t range lies past the mask's edge all the same.
  // Only the part inside the bitmap is scaled.
  if (!ScaleToBuffer(IESaturate32(sx), IESaturate32(sy), int32_t(std::min<int64_t>(sw, INT32_MAX)),
                     int32_t(std::min<int64_t>(sh, INT32_MAX)), int32_t(W), int32_t(H), 0, 0,
                     int32_t(std::min<int64_t>(W, bw - dx)), int32_t(std::min<int64_t>(H, bh - dy))))
    return;
  const TRGB c = IETColorToRGB(Color);
  // A blend beyond 0 .. 255 would take the channels out of their byte.
  if (Intensity != -1) Intensity = std::clamp(Intensity, 0, 255);
  const double w = Intensity / 255.0;
  for (int64_t j = 0; j < H && dy + j < bh; ++j) {
    uint8_t* row = Bitmap.ScanLine(int32_t(dy + j));
    for (int64_t i = 0; i < W && dx + i < bw; ++i) {
      if (BufferPixel(int32_t(i), int32_t(j))) continue;
      uint8_t* p = row + 3 * (dx + i);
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
