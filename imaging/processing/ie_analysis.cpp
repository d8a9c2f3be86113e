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
  for (int32_t k = 0; k < Length; ++k) {
    uint64_t sum = 0;
    for (int32_t j = -n; j <= n; ++j) {
      const int32_t p = std::clamp(k + j, 0, Length - 1);
      sum += uint64_t(uint32_t(Kernel.Weights[100 + j])) * Source[p];
    }
    Dest[k] = uint8_t(std::min<uint64_t>((sum + 32768) >> 16, 255));
  }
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

int32_t IEAddSoftShadow(TIEBitmap* Bitmap, int32_t OffsetX, int32_t OffsetY, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, const TRGB& Colour, int32_t Intensity, double Radius) {
  const bool box = Radius == 0;
  const double r = box ? 2 : Radius;
  const int64_t reach = 2 * int64_t(std::max(std::abs(int64_t(OffsetX)), std::abs(int64_t(OffsetY)))) +
                        int64_t(std::clamp(std::trunc(r * 5), -1e9, 1e9));
  const int32_t margin = int32_t(std::clamp<int64_t>(reach, 1, 1 << 28)), half = margin / 2;
  if (!Bitmap) return margin;
  const TIEPixelFormat pf = Bitmap->PixelFormat();
  const int32_t W = Bitmap->Width(), H = Bitmap->Height();
  if ((pf != ie1g && pf != ie24RGB) || W <= 0 || H <= 0 || Bitmap->IsEmpty()) return margin;
  TIEBitmap* alpha = Bitmap->GetAlphaChannel();
  if (!alpha) return margin;
  alpha->Full = false;
  TIEBitmap saved;
  saved.Assign(alpha);
  if (saved.Width() != W || saved.Height() != H) return margin;
  // The blurred rectangle, clamped to the image.
  const int32_t bx1 = int32_t(std::clamp<int64_t>(int64_t(x1) - half, 0, W - 1));
  const int32_t by1 = int32_t(std::clamp<int64_t>(int64_t(y1) - half, 0, H - 1));
  const int32_t bx2 = int32_t(std::clamp<int64_t>(int64_t(x2) + half, 0, W - 1));
  const int32_t by2 = int32_t(std::clamp<int64_t>(int64_t(y2) + half, 0, H - 1));
  if (box)
    IEFilter3x3Gray(alpha, IENamedFilters[1], bx1, by1, bx2, by2);
  else
    IEGaussianBlurGray(alpha, bx1, by1, bx2, by2, Radius);
  if (OffsetX != 0 || OffsetY != 0) {
    const int64_t dx = int64_t(bx1) + OffsetX, dy = int64_t(by1) + OffsetY;
    if (dx > -W && dx < W && dy > -H && dy < H)
      alpha->MoveRect(bx1, by1, bx2, by2, int32_t(dx), int32_t(dy), true, 0);
    else
      alpha->FillRect(bx1, by1, bx2, by2, 0);  // moved out of the image entirely
  }
  Intensity = std::clamp(Intensity, 0, 100);
  const double k = 3 - Intensity / 100.0 * 2;
  const int32_t ox1 = int32_t(std::clamp<int64_t>(int64_t(x1) - margin, 0, W - 1));
  const int32_t oy1 = int32_t(std::clamp<int64_t>(int64_t(y1) - margin, 0, H - 1));
  const int32_t ox2 = int32_t(std::clamp<int64_t>(int64_t(x2) + margin, 0, W - 1));
  const int32_t oy2 = int32_t(std::clamp<int64_t>(int64_t(y2) + margin, 0, H - 1));
  const uint8_t colour[3] = {Colour.b, Colour.g, Colour.r};
  std::vector<uint8_t> arow(static_cast<size_t>(W)), srow(static_cast<size_t>(W));
  for (int32_t y = oy1; y <= oy2; ++y) {
    std::memcpy(arow.data(), saved.ScanLine(y), arow.size());
    uint8_t* sh = static_cast<uint8_t*>(alpha->ScanLine(y));
    std::memcpy(srow.data(), sh, srow.size());
    uint8_t* px = static_cast<uint8_t*>(Bitmap->ScanLine(y));
    for (int32_t x = ox1; x <= ox2; ++x) {
      const int32_t a = arow[size_t(x)], s = srow[size_t(x)];
      const bool object = a != 0 || a == s;
      if (pf == ie1g) {
        if (object) {
          sh[x] = uint8_t(a);
        } else {
          px[x >> 3] = uint8_t(px[x >> 3] & ~(0x80 >> (x & 7)));  // black shadow
          sh[x] = uint8_t(s);
        }
        continue;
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
    }
  }
  Bitmap->FlushMappedRows();
  alpha->FlushMappedRows();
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
