#include "imaging/processing/ie_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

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

void IEGaussianBlurRow(const uint8_t* Source, uint8_t* Dest, int32_t Length, const IEGaussianKernel& Kernel) {
  const int32_t n = Kernel.N;
  const int32_t* w = Kernel.Weights + 100;
  auto edge = [&](int32_t k) {
    uint64_t sum = 0;
    for (int32_t j = -n; j <= n; ++j) sum += uint64_t(uint32_t(w[j])) * Source[std::clamp(k + j, 0, Length - 1)];
    Dest[k] = uint8_t(std::min<uint64_t>((sum + 32768) >> 16, 255));
  };
  // Away from the ends every tap lies inside the run: no clamping there.
  const int32_t inFrom = std::min(n, Length), inTo = Length - n;
  for (int32_t k = 0; k < inFrom; ++k) edge(k);
  for (int32_t k = inFrom; k < inTo; ++k) {
    const uint8_t* at = Source + k;
    uint64_t sum = 0;
    for (int32_t j = -n; j <= n; ++j) sum += uint64_t(uint32_t(w[j])) * at[j];
    Dest[k] = uint8_t(std::min<uint64_t>((sum + 32768) >> 16, 255));
  }
  for (int32_t k = std::max(inTo, inFrom); k < Length; ++k) edge(k);
}

namespace {
// Bytes of columns the column pass of the blur holds at once.
constexpr int64_t ColumnBandBytes = int64_t(8) << 20;
}  // namespace

void IEGaussianBlurGray(TIEBitmap* Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Radius) {
  if (Bitmap->PixelFormat() != ie8g || !(Radius > 0) || Bitmap->IsEmpty()) return;
  const int32_t W = Bitmap->Width(), H = Bitmap->Height();
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, W - 1);
  y2 = std::min(y2, H - 1);
  if (x1 > x2 || y1 > y2) return;
  const IEGaussianKernel k = IEMakeGaussianKernel(Radius);
  const int32_t L = x2 - x1 + 1, C = y2 - y1 + 1;
  std::vector<uint8_t> in(static_cast<size_t>(std::max(L, C))), out(in.size());
  for (int32_t y = y1; y <= y2; ++y) {
    uint8_t* row = static_cast<uint8_t*>(Bitmap->ScanLine(y)) + x1;
    std::memcpy(in.data(), row, size_t(L));
    IEGaussianBlurRow(in.data(), out.data(), L, k);
    std::memcpy(static_cast<uint8_t*>(Bitmap->ScanLine(y)) + x1, out.data(), size_t(L));
  }
  // The columns go in bands, each band's rows gathered in one pass and written back in another:
  // a row is reached twice per band, not twice per pixel (an image kept in a file maps a whole
  // row for each reach).
  const int32_t band = int32_t(std::clamp<int64_t>(ColumnBandBytes / C, 1, L));
  std::vector<uint8_t> columns(size_t(band) * size_t(C));
  for (int32_t bx = x1; bx <= x2; bx += band) {
    const int32_t n = std::min(band, x2 - bx + 1);
    for (int32_t y = y1; y <= y2; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(Bitmap->ScanLine(y)) + bx;
      for (int32_t i = 0; i < n; ++i) columns[size_t(i) * C + size_t(y - y1)] = row[i];
    }
    for (int32_t i = 0; i < n; ++i) {
      uint8_t* column = columns.data() + size_t(i) * C;
      IEGaussianBlurRow(column, out.data(), C, k);
      std::memcpy(column, out.data(), size_t(C));
    }
    for (int32_t y = y1; y <= y2; ++y) {
      uint8_t* row = static_cast<uint8_t*>(Bitmap->ScanLine(y)) + bx;
      for (int32_t i = 0; i < n; ++i) row[i] = columns[size_t(i) * C + size_t(y - y1)];
    }
  }
}

void IEFilter3x3Gray(TIEBitmap* Bitmap, const IENamedFilter& Filter, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (Bitmap->PixelFormat() != ie8g || Bitmap->IsEmpty()) return;
  const int32_t W = Bitmap->Width(), H = Bitmap->Height();
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, W);
  y2 = std::min(y2, H);
  if (x1 >= x2 || y1 >= y2) return;
  const int32_t div = Filter.Divisor == 0 ? 1 : Filter.Divisor;
  // The rectangle reads its own pixels and one around them (the image's edge repeated): only
  // that window is copied, not the whole image.
  const int32_t wx1 = std::max(x1 - 1, 0), wx2 = std::min(x2, W - 1);
  const int32_t wy1 = std::max(y1 - 1, 0), wy2 = std::min(y2, H - 1);
  const int32_t ww = wx2 - wx1 + 1;
  std::vector<uint8_t> window(size_t(ww) * size_t(wy2 - wy1 + 1));
  for (int32_t y = wy1; y <= wy2; ++y)
    std::memcpy(window.data() + size_t(y - wy1) * size_t(ww), static_cast<const uint8_t*>(Bitmap->ScanLine(y)) + wx1,
                size_t(ww));
  auto at = [&](int32_t x, int32_t y) {
    return window[size_t(std::clamp(y, 0, H - 1) - wy1) * size_t(ww) + size_t(std::clamp(x, 0, W - 1) - wx1)];
  };
  std::vector<uint8_t> out(size_t(x2 - x1));
  for (int32_t y = y1; y < y2; ++y) {
    for (int32_t x = x1; x < x2; ++x) {
      int64_t sum = 0;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) sum += int64_t(Filter.Values[dy + 1][dx + 1]) * at(x + dx, y + dy);
      out[size_t(x - x1)] = uint8_t(std::clamp<int64_t>(std::llabs(sum) / div, 0, 255));
    }
    std::memcpy(static_cast<uint8_t*>(Bitmap->ScanLine(y)) + x1, out.data(), out.size());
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
      const uint8_t mask = uint8_t(0xFF << (8 - tailBits));
      if ((ra[size_t(n)] & mask) != (rb[n] & mask)) return false;
    }
  }
  return true;
}
}  // namespace

bool IEBitmapsEqual(TIEBitmap* a, TIEBitmap* b) {
  if (a->Width() != b->Width() || a->Height() != b->Height() || a->HasAlphaChannel() != b->HasAlphaChannel() ||
      a->PixelFormat() != b->PixelFormat())
    return false;
  // Images given a size while they had no pixels hold none to compare.
  if (a->IsEmpty() || b->IsEmpty()) return a->IsEmpty() == b->IsEmpty();
  if (!PixelRowsEqual(a, b)) return false;
  if (a->HasAlphaChannel()) return IEBitmapsEqual(a->GetAlphaChannel(), b->GetAlphaChannel());
  return true;
}

namespace {

// The margin of a shadow: twice the larger offset and five times the radius (the box blur
// counting as radius 2), at least 1; a radius that is not a number counts as 0.
int32_t ShadowMargin(int32_t OffsetX, int32_t OffsetY, double Radius) {
  const double r = Radius == 0 ? 2 : std::isnan(Radius) ? 0 : Radius;
  const int64_t reach = 2 * int64_t(std::max(std::abs(int64_t(OffsetX)), std::abs(int64_t(OffsetY)))) +
                        int64_t(std::clamp(std::trunc(r * 5), -1e9, 1e9));
  return int32_t(std::clamp<int64_t>(reach, 1, 1 << 28));
}

// An inclusive rectangle held to the image; empty (Right < Left) when nothing of it is there.
platform::TRect ClampToImage(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t W, int32_t H) {
  if (x2 < 0 || y2 < 0 || x1 > W - 1 || y1 > H - 1 || x1 > x2 || y1 > y2) return platform::TRect{0, 0, -1, -1};
  return platform::TRect{int32_t(std::max<int64_t>(x1, 0)), int32_t(std::max<int64_t>(y1, 0)),
                         int32_t(std::min<int64_t>(x2, W - 1)), int32_t(std::min<int64_t>(y2, H - 1))};
}

bool Empty(const platform::TRect& R) { return R.Right < R.Left || R.Bottom < R.Top; }

// Alpha bytes of an inclusive rectangle, kept before the blur changes them.
class TSavedAlpha {
public:
  TSavedAlpha(TIEBitmap& Alpha, const platform::TRect& R) : FRect(R) {
    if (Empty(R)) return;
    FWidth = R.Right - R.Left + 1;
    FBytes.resize(size_t(FWidth) * size_t(R.Bottom - R.Top + 1));
    for (int32_t y = R.Top; y <= R.Bottom; ++y)
      std::memcpy(FBytes.data() + size_t(y - R.Top) * size_t(FWidth),
                  static_cast<const uint8_t*>(Alpha.ScanLine(y)) + R.Left, size_t(FWidth));
  }
  bool Has(int32_t x, int32_t y) const {
    return !Empty(FRect) && x >= FRect.Left && x <= FRect.Right && y >= FRect.Top && y <= FRect.Bottom;
  }
  uint8_t At(int32_t x, int32_t y) const {
    return FBytes[size_t(y - FRect.Top) * size_t(FWidth) + size_t(x - FRect.Left)];
  }
  void RestoreTo(TIEBitmap& Alpha) const {
    if (Empty(FRect)) return;
    for (int32_t y = FRect.Top; y <= FRect.Bottom; ++y)
      std::memcpy(static_cast<uint8_t*>(Alpha.ScanLine(y)) + FRect.Left,
                  FBytes.data() + size_t(y - FRect.Top) * size_t(FWidth), size_t(FWidth));
    Alpha.FlushMappedRows();
  }

private:
  platform::TRect FRect;
  int32_t FWidth = 0;
  std::vector<uint8_t> FBytes;
};

}  // namespace

TIESoftShadowArea IESoftShadowArea(int32_t Width, int32_t Height, int32_t OffsetX, int32_t OffsetY, int32_t x1,
                                   int32_t y1, int32_t x2, int32_t y2, double Radius) {
  TIESoftShadowArea a;
  a.Margin = ShadowMargin(OffsetX, OffsetY, Radius);
  a.Object = a.Blur = a.Shadow = platform::TRect{0, 0, -1, -1};
  if (Width <= 0 || Height <= 0) return a;
  // The blur changes nothing farther from the object than its kernel reaches (the object
  // being alone in its alpha channel): the box blur one pixel, a Gaussian at most 100. One
  // pixel more keeps an empty border, as the blur of the whole rectangle would see it.
  int64_t reach = 0;
  if (Radius == 0)
    reach = 2;
  else if (Radius > 0)
    reach = int64_t(IEMakeGaussianKernel(Radius).N) + 1;
  reach = std::min<int64_t>(reach, a.Margin / 2);
  a.Object = ClampToImage(x1, y1, x2, y2, Width, Height);
  a.Blur = ClampToImage(int64_t(x1) - reach, int64_t(y1) - reach, int64_t(x2) + reach, int64_t(y2) + reach, Width,
                        Height);
  if (Empty(a.Blur)) return a;
  a.Shadow = ClampToImage(int64_t(a.Blur.Left) + OffsetX, int64_t(a.Blur.Top) + OffsetY,
                          int64_t(a.Blur.Right) + OffsetX, int64_t(a.Blur.Bottom) + OffsetY, Width, Height);
  return a;
}

int32_t IEAddSoftShadow(TIEBitmap* Bitmap, int32_t OffsetX, int32_t OffsetY, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, const TRGB& Colour, int32_t Intensity, double Radius, platform::TRect* Changed) {
  if (Changed) *Changed = platform::TRect{0, 0, -1, -1};
  const int32_t margin = ShadowMargin(OffsetX, OffsetY, Radius);
  if (!Bitmap) return margin;
  const TIEPixelFormat pf = Bitmap->PixelFormat();
  const int32_t W = Bitmap->Width(), H = Bitmap->Height();
  if ((pf != ie1g && pf != ie24RGB) || W <= 0 || H <= 0 || Bitmap->IsEmpty()) return margin;
  // A channel that cannot be made has no shadow to hold: that is a failure, not an image without one.
  const bool hadAlpha = Bitmap->HasAlphaChannel();
  TIEBitmap* alpha = Bitmap->GetAlphaChannel();
  if (!alpha || alpha->IsEmpty() || alpha->Width() != W || alpha->Height() != H) {
    if (!hadAlpha) Bitmap->RemoveAlphaChannel();
    throw platform::EOutOfMemory("Out of memory");
  }
  alpha->Full = false;
  // Only where the object is and where its blurred alpha lands can anything change: a radius
  // of a million or an offset of a billion costs no more than the object's own surroundings.
  const TIESoftShadowArea area = IESoftShadowArea(W, H, OffsetX, OffsetY, x1, y1, x2, y2, Radius);
  if (Empty(area.Blur)) return margin;
  const TSavedAlpha savedObject(*alpha, area.Blur), savedShadow(*alpha, area.Shadow);
  const platform::TRect& b = area.Blur;
  if (Radius == 0)
    IEFilter3x3Gray(alpha, IENamedFilters[1], b.Left, b.Top, b.Right, b.Bottom);
  else
    IEGaussianBlurGray(alpha, b.Left, b.Top, b.Right, b.Bottom, Radius);
  if (OffsetX != 0 || OffsetY != 0) {
    if (!Empty(area.Shadow)) {
      if (!alpha->MoveRect(b.Left, b.Top, b.Right, b.Bottom, int32_t(int64_t(b.Left) + OffsetX),
                           int32_t(int64_t(b.Top) + OffsetY), true, 0)) {
        // The move's work image cannot be had: the alpha goes back as it was before the blur (a
        // channel made for the shadow goes), and nothing of the picture has changed yet.
        if (hadAlpha)
          savedObject.RestoreTo(*alpha);
        else
          Bitmap->RemoveAlphaChannel();
        throw platform::EOutOfMemory("Out of memory");
      }
    } else
      alpha->FillRect(b.Left, b.Top, b.Right, b.Bottom, 0);  // moved out of the image entirely
  }
  Intensity = std::clamp(Intensity, 0, 100);
  const double k = 3 - Intensity / 100.0 * 2;
  const uint8_t colour[3] = {Colour.b, Colour.g, Colour.r};
  auto combine = [&](int32_t x, int32_t y, uint8_t* px, uint8_t* sh) {
    const int32_t a = savedObject.Has(x, y) ? savedObject.At(x, y) : savedShadow.At(x, y), s = sh[x];
    const bool object = a != 0 || a == s;
    if (pf == ie1g) {
      if (object) {
        sh[x] = uint8_t(a);
      } else {
        px[x >> 3] = uint8_t(px[x >> 3] & ~(0x80 >> (x & 7)));  // black shadow
        sh[x] = uint8_t(s);
      }
      return;
    }
    uint8_t* p = px + size_t(x) * 3;
    if (object) {
      if (a > 0 && a < 255) {
        const double L = s / 255.0, P = a / 255.0;
        for (int c = 0; c < 3; ++c) {
          const double m = std::trunc(L * colour[c] + (1 - L) * p[c]);
          p[c] = uint8_t(std::trunc(P * p[c] + (1 - P) * m));
        }
        sh[x] = uint8_t(std::clamp(std::trunc((P + L * (1 - P)) * 255), 0.0, 255.0));
      } else {
        sh[x] = uint8_t(a);
      }
    } else {
      std::memcpy(p, colour, 3);
      sh[x] = k == 1 ? uint8_t(s) : uint8_t(std::trunc(s / k));
    }
  };
  // The blurred rectangle (the object inside it) and where the shadow landed, each pixel
  // once, within the margin around the object (a negative radius leaves a margin smaller than
  // the offset).
  const platform::TRect bound = ClampToImage(int64_t(x1) - margin, int64_t(y1) - margin, int64_t(x2) + margin,
                                             int64_t(y2) + margin, W, H);
  auto within = [&](const platform::TRect& R) {
    return platform::TRect{std::max(R.Left, bound.Left), std::max(R.Top, bound.Top), std::min(R.Right, bound.Right),
                           std::min(R.Bottom, bound.Bottom)};
  };
  const platform::TRect bw = Empty(bound) ? platform::TRect{0, 0, -1, -1} : within(b);
  const platform::TRect sr = Empty(bound) || Empty(area.Shadow) ? platform::TRect{0, 0, -1, -1} : within(area.Shadow);
  const bool blurred = !Empty(bw), landed = !Empty(sr);
  if (blurred || landed) {
    const int32_t top = !blurred ? sr.Top : !landed ? bw.Top : std::min(bw.Top, sr.Top);
    const int32_t bottom = !blurred ? sr.Bottom : !landed ? bw.Bottom : std::max(bw.Bottom, sr.Bottom);
    for (int32_t y = top; y <= bottom; ++y) {
      const bool inBlur = blurred && y >= bw.Top && y <= bw.Bottom, inShadow = landed && y >= sr.Top && y <= sr.Bottom;
      if (!inBlur && !inShadow) continue;
      uint8_t* sh = static_cast<uint8_t*>(alpha->ScanLine(y));
      uint8_t* px = static_cast<uint8_t*>(Bitmap->ScanLine(y));
      int32_t from1 = inBlur ? bw.Left : sr.Left, to1 = inBlur ? bw.Right : sr.Right;
      int32_t from2 = 1, to2 = 0;
      if (inBlur && inShadow) {
        if (sr.Left <= bw.Right + 1 && sr.Right >= bw.Left - 1) {
          from1 = std::min(from1, sr.Left);
          to1 = std::max(to1, sr.Right);
        } else {
          from2 = sr.Left;
          to2 = sr.Right;
        }
      }
      for (int32_t x = from1; x <= to1; ++x) combine(x, y, px, sh);
      for (int32_t x = from2; x <= to2; ++x) combine(x, y, px, sh);
    }
  }
  Bitmap->FlushMappedRows();
  alpha->FlushMappedRows();
  if (Changed) {
    // The alpha changed over the blurred rectangle and where it landed; the colour within.
    *Changed = b;
    if (!Empty(area.Shadow)) {
      const platform::TRect& l = area.Shadow;
      Changed->Left = std::min(b.Left, l.Left), Changed->Top = std::min(b.Top, l.Top);
      Changed->Right = std::max(b.Right, l.Right), Changed->Bottom = std::max(b.Bottom, l.Bottom);
    }
  }
  return margin;
}

void IEMatchChannel(TIEBitmap* Target, int32_t Channel, const uint32_t* ReferenceHistogram, int64_t N) {
  if (!Target || !ReferenceHistogram || Channel < 0 || Channel > 2 || N <= 0) return;
  const TIEPixelFormat pf = Target->PixelFormat();
  const int32_t W = Target->Width(), H = Target->Height();
  if ((pf != ie24RGB && pf != ieRGB48) || W <= 0 || H <= 0 || Target->IsEmpty()) return;
  const bool words = pf == ieRGB48;
  // ieRGB48 keeps red, green, blue words: blue is the third.
  const int32_t idx = words ? 2 - Channel : Channel, step = 3;
  auto level = [&](const uint8_t* row, int32_t x) -> int32_t {
    if (!words) return row[size_t(x) * step + size_t(idx)];
    uint16_t w;
    std::memcpy(&w, row + (size_t(x) * step + size_t(idx)) * 2, 2);
    return w >> 8;
  };
  auto store = [&](uint8_t* row, int32_t x, int32_t v) {
    if (!words) {
      row[size_t(x) * step + size_t(idx)] = uint8_t(v);
      return;
    }
    const uint16_t w = uint16_t(v * 257);
    std::memcpy(row + (size_t(x) * step + size_t(idx)) * 2, &w, 2);
  };
  int64_t h[256] = {};
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(Target->ScanLine(y));
    for (int32_t x = 0; x < W; ++x) ++h[level(row, x)];
  }
  // Equalised levels, then the level of the reference curve nearest to each.
  int32_t eq[256];
  double r[256];
  int64_t sum = 0, rsum = 0;
  const double total = double(W) * H;
  for (int i = 0; i < 256; ++i) {
    sum += h[i];
    eq[i] = int32_t(std::trunc(sum * (255 / total)));
    rsum += ReferenceHistogram[i];
    r[i] = (255.0 / N) * rsum;
  }
  int32_t inv[256];
  for (int i = 0; i < 256; ++i) {
    int32_t best = 0;
    for (int j = 1; j < 256; ++j)
      if (std::fabs(i - r[j]) < std::fabs(i - r[best])) best = j;
    inv[i] = best;
  }
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = static_cast<uint8_t*>(Target->ScanLine(y));
    for (int32_t x = 0; x < W; ++x) store(row, x, inv[std::clamp(eq[level(row, x)], 0, 255)]);
  }
  Target->FlushMappedRows();
}

void IEMatchHistogram(TIEBitmap* Reference, TIEBitmap* Target) {
  if (!Reference || !Target || Reference->PixelFormat() != ie24RGB) return;
  const int32_t W = Reference->Width(), H = Reference->Height();
  if (W <= 0 || H <= 0 || Target->Width() <= 0 || Target->Height() <= 0) return;
  if (Reference->IsEmpty() || Target->IsEmpty()) return;
  uint32_t hist[3][256] = {};
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(Reference->ScanLine(y));
    for (int32_t x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) ++hist[c][row[size_t(x) * 3 + size_t(c)]];
  }
  for (int c = 0; c < 3; ++c) IEMatchChannel(Target, c, hist[c], int64_t(W) * H);
}

void IEReorderChannels(TIEBitmap* Bitmap, const std::string& Order, platform::TObject* Sender,
                       const TIEProgressEvent& OnProgress) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  const TIEPixelFormat pf = Bitmap->PixelFormat();
  if (pf != ie24RGB && pf != ieRGB48) return;
  // Source channel of each place: 0 blue, 1 green, 2 red, 3 zero.
  int32_t from[3];
  for (size_t i = 0; i < 3; ++i) {
    const char c = i < Order.size() ? char(std::toupper(static_cast<unsigned char>(Order[i]))) : '\0';
    from[i] = c == 'G' ? 1 : c == 'R' ? 2 : c == '0' ? 3 : 0;
  }
  const int32_t W = Bitmap->Width(), H = Bitmap->Height();
  const TIEBitmapGuard guard{Bitmap};
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = static_cast<uint8_t*>(Bitmap->ScanLine(y));
    for (int32_t x = 0; x < W; ++x) {
      if (pf == ie24RGB) {
        uint8_t* p = row + size_t(x) * 3;
        const uint8_t ch[4] = {p[0], p[1], p[2], 0};
        for (int i = 0; i < 3; ++i) p[i] = ch[from[i]];
      } else {
        uint16_t w[3];
        std::memcpy(w, row + size_t(x) * 6, 6);
        const uint16_t ch[4] = {w[2], w[1], w[0], 0};  // blue, green, red, zero
        w[2] = ch[from[0]];
        w[1] = ch[from[1]];
        w[0] = ch[from[2]];
        std::memcpy(row + size_t(x) * 6, w, 6);
      }
    }
    if (OnProgress.Assigned() &&
        !IEGuardedProgress(guard, OnProgress, Sender, int32_t(std::trunc(double(y) / H * 100))))
      return;
  }
  Bitmap->FlushMappedRows();
}

}  // namespace imaging
