// Stretch drawing of any TIEBitmap into an ie24RGB image: an optional filtered resample of
// the visible source rectangle, then nearest-neighbour index tables, opacity and alpha
// blending, the display range of grey images, the display adjustments and the combine
// operations. Rows are gathered per source row so that file-backed sources work as in memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "imaging/core/convert/ie_color_conversion.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_defaults.h"
#include "imaging/core/ie_utils_values.h"
#include "imaging/processing/ie_color_ops.h"
#include "imaging/processing/resample/ie_resample.h"
#include "imaging/processing/resample/ie_resample_kernel.h"
#include "imaging/processing/resample/ie_resample_nearest.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {

constexpr int32_t NoClip = 2147483646;

// Display range: v in lo..hi spread over 0..255.
inline int32_t Ranged(double v, double low, double high) {
  const double lo = std::trunc(low), hi = std::trunc(high);
  return int32_t(std::trunc((std::clamp(v, lo, hi) - lo) / (high - low) * 255));
}

int32_t Gray(int32_t b, int32_t g, int32_t r) {
  return (r * IEGrayWeightR + g * IEGrayWeightG + b * IEGrayWeightB) / 100;
}

// Combine operations that work channel by channel (s source, d destination); -1 for the
// operations that take the whole pixel or are unknown.
int32_t CombineChannel(int32_t op, int32_t s, int32_t d) {
  switch (op) {
    case 0: return s;
    case 1: return std::min(s + d, 255);
    case 2: return std::abs(d - s);
    case 3: return std::min(d / std::max(s, 1), 255);
    case 4: return (s * d) >> 8;
    case 5: return d | s;
    case 6: return d & s;
    case 7: return d ^ s;
    case 8: return std::max(d, s);
    case 9: return std::min(d, s);
    case 10: return (s + d) >> 1;
    case 11: return int32_t(std::trunc(255 - (255 - d) * (255 - s) / 255.0));
    case 12: return 255 - std::abs(255 - s - d);
    case 13: return (s + d - ((s * d) >> 7)) & 255;
    case 14: return d >= 128 ? 255 - (((255 - d) * (255 - s)) >> 7) : (s * d) >> 7;
    case 15: return s >= 128 ? 255 - (((255 - d) * (255 - s)) >> 7) : (s * d) >> 7;
    case 16: {
      const double a = s / 255.0, b = d / 255.0;
      const double r = a >= 0.5 ? std::sqrt(b) * (2 * a - 1) + 2 * b * (1 - a) : b * b * (1 - 2 * a) + 2 * a * b;
      return int32_t(std::trunc(r * 255));
    }
    case 17: {
      const int32_t m = (d * s) >> 8, k = 255 - (((255 - d) * (255 - s)) >> 8);
      return m + (((k - m) * d) >> 8);
    }
    case 18: return s == 255 ? 255 : std::min((d << 8) / (255 - s), 255);
    case 19: return s == 0 ? 0 : std::max(255 - ((255 - d) << 8) / s, 0);
    case 20: return d == 255 ? 255 : std::min((s << 8) / (255 - d), 255);
    case 21: return d == 0 ? 0 : std::max(255 - ((255 - s) << 8) / d, 0);
    case 22:
      if (s + d < 256) return s == 255 ? 255 : std::min((d << 7) / (255 - s), 255);
      return std::max(255 - ((255 - s) << 7) / d, 0);
    case 23:
      if (s + d < 256) return d == 255 ? 255 : std::min((s << 7) / (255 - d), 255);
      return std::max(255 - ((255 - d) << 7) / s, 0);
    case 24: return s == 255 ? 255 : std::min(d * d / (255 - s), 255);
    case 25: return d == 255 ? 255 : std::min(s * s / (255 - d), 255);
    case 26: return s == 0 ? 0 : std::max(255 - (255 - d) * (255 - d) / s, 0);
    case 27: return d == 0 ? 0 : std::max(255 - (255 - s) * (255 - s) / d, 0);
    case 28: return std::clamp(s + d - 256, 0, 255);
    case 29: return std::min(IECosineTable[s] + IECosineTable[d], 255);
    case 30: {
      const int32_t a = d + 2 * s;
      return a <= 255 ? 0 : (a < 512 ? a - 256 : 255);
    }
    default: return -1;
  }
}

// Results of a channel-wise combine operation for every source and destination byte,
// indexed [s * 256 + d]; built on first use and kept. nullptr for whole-pixel operations.
const uint8_t* CombineTable(int32_t op) {
  constexpr int32_t Count = 31;  // operations 0..30 work channel by channel
  if (op < 0 || op >= Count) return nullptr;
  static std::once_flag once[Count];
  static std::unique_ptr<uint8_t[]> tables[Count];
  std::call_once(once[op], [op] {
    auto t = std::make_unique<uint8_t[]>(256 * 256);
    for (int32_t s = 0; s < 256; ++s)
      for (int32_t d = 0; d < 256; ++d) t[size_t(s * 256 + d)] = uint8_t(CombineChannel(op, s, d));
    tables[op] = std::move(t);
  });
  return tables[op].get();
}

inline int32_t NearestByte(double v) { return std::clamp(int32_t(platform::Round(v)), 0, 255); }

// Combines the source pixel v (blue, green, red) with the destination pixel d by Operation;
// the result replaces v. Unknown operations leave the destination as it is.
void CombinePixel(int32_t op, int32_t* v, const uint8_t* d, int32_t y) {
  const int32_t sb = v[0], sg = v[1], sr = v[2], db = d[0], dg = d[1], dr = d[2];
  switch (op) {
    case 31: v[0] = db; v[1] = dg; break;  // red from the source
    case 32: v[0] = db; v[2] = dr; break;  // green from the source
    case 33: v[1] = dg; v[2] = dr; break;  // blue from the source
    case 34:
    case 35:
    case 36:
    case 37: {
      double hs, ss, ls, hd, sd, ld;
      IERGB2HSL(TRGB{uint8_t(sb), uint8_t(sg), uint8_t(sr)}, hs, ss, ls);
      IERGB2HSL(TRGB{uint8_t(db), uint8_t(dg), uint8_t(dr)}, hd, sd, ld);
      const TRGB c = op == 34   ? IEHSL2RGB(hs, sd, ld)
                     : op == 35 ? IEHSL2RGB(hd, ss, ld)
                     : op == 36 ? IEHSL2RGB(hs, ss, ld)
                                : IEHSL2RGB(hs, sd, ls);
      v[0] = c.b;
      v[1] = c.g;
      v[2] = c.r;
      break;
    }
    case 38: {
      const int32_t gs = Gray(sb, sg, sr);
      v[2] = Gray(db, dg, dr);
      v[1] = v[0] = gs;
      break;
    }
    case 39: v[2] = dr; break;
    case 40:
      v[2] = NearestByte(0.4561 * dr + 0.500484 * dg + 0.176381 * db - 0.0434706 * sr - 0.0879388 * sg -
                         0.00155529 * sb);
      v[1] = NearestByte(-0.0400822 * dr - 0.0378246 * dg - 0.0157589 * db + 0.378476 * sr + 0.73364 * sg -
                         0.0184503 * sb);
      v[0] = NearestByte(-0.0152161 * dr - 0.0205971 * dg - 0.00546856 * db - 0.0721527 * sr - 0.112961 * sg +
                         1.2264 * sb);
      break;
    case 41:
    case 42:
      if ((y % 2 == 0) != (op == 41)) v[0] = db, v[1] = dg, v[2] = dr;
      break;
    default:
      for (int c = 0; c < 3; ++c) {
        const int32_t r = CombineChannel(op, v[c], d[c]);
        v[c] = r < 0 ? d[c] : uint8_t(r);
      }
      break;
  }
}

// Source pixel readers for the plain drawing loop: blue, green, red bytes of column sx.
struct TFetchRGB {
  const uint8_t* Row;
  size_t Step;  // 3 or 4 bytes a pixel
  void operator()(int32_t sx, uint8_t* v) const {
    const uint8_t* p = Row + size_t(sx) * Step;
    v[0] = p[0];
    v[1] = p[1];
    v[2] = p[2];
  }
};
struct TFetchBit {
  const uint8_t* Row;
  void operator()(int32_t sx, uint8_t* v) const {
    v[0] = v[1] = v[2] = (Row[sx >> 3] & (0x80 >> (sx & 7))) ? 255 : 0;
  }
};
struct TFetchGray {
  const uint8_t* Row;
  void operator()(int32_t sx, uint8_t* v) const { v[0] = v[1] = v[2] = Row[sx]; }
};
struct TFetchPalette {
  const uint8_t* Row;
  const uint8_t (*Table)[3];  // blue, green, red of every index; black past the palette
  void operator()(int32_t sx, uint8_t* v) const {
    const uint8_t* c = Table[Row[sx]];
    v[0] = c[0];
    v[1] = c[1];
    v[2] = c[2];
  }
};

// Draws n destination pixels from the source columns col[0..n-1] when nothing but opacity
// and alpha applies. a * (v - d) is an exact integer, so the shift floors as the division
// by 256 does in the general loop.
template <bool Blend, bool Alpha, typename Fetch>
void DrawSpan(uint8_t* o, const int32_t* col, int32_t n, const Fetch& fetch, int32_t Opacity, const uint8_t* arow) {
  for (int32_t i = 0; i < n; ++i, o += 3) {
    const int32_t sx = col[i];
    uint8_t v[3];
    fetch(sx, v);
    if constexpr (Blend) {
      const int32_t a = Alpha ? std::min<int32_t>(Opacity, arow[sx]) : Opacity;
      for (int c = 0; c < 3; ++c) o[c] = uint8_t(o[c] + ((a * (int32_t(v[c]) - o[c])) >> 8));
    } else {
      o[0] = v[0];
      o[1] = v[1];
      o[2] = v[2];
    }
  }
}

template <typename Fetch>
void DrawSpan(uint8_t* o, const int32_t* col, int32_t n, const Fetch& fetch, bool blend, bool alpha,
              int32_t Opacity, const uint8_t* arow) {
  if (!blend)
    DrawSpan<false, false>(o, col, n, fetch, Opacity, arow);
  else if (alpha)
    DrawSpan<true, true>(o, col, n, fetch, Opacity, arow);
  else
    DrawSpan<true, false>(o, col, n, fetch, Opacity, arow);
}

// The blend of a 24-bit source whose columns follow one another (drawing at 100 %): the same
// arithmetic as DrawSpan without the index table, which lets the compiler vectorise it.
void BlendRGBRun(uint8_t* __restrict o, const uint8_t* __restrict s, const uint8_t* __restrict a, int32_t n,
                 int32_t Opacity) {
  for (int32_t i = 0; i < n; ++i) {
    const int32_t al = a ? std::min<int32_t>(Opacity, a[i]) : Opacity;
    for (int c = 0; c < 3; ++c) {
      const int32_t d = o[3 * i + c];
      o[3 * i + c] = uint8_t(d + ((al * (int32_t(s[3 * i + c]) - d)) >> 8));
    }
  }
}

// Restores the source's access mode however the call ends.
struct TAccessRestore {
  TIEBitmap* Bitmap;
  uint8_t Saved;
  ~TAccessRestore() { Bitmap->Access = Saved; }
};

}  // namespace

void TIEBitmap::StretchRectTo(TIEBitmap* Dest, const int32_t* ClipRect, int32_t DstX, int32_t DstY, int32_t DstWidth,
                              int32_t DstHeight, int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight,
                              bool EnableAlpha, bool ReuseRows, int32_t Opacity, TResampleFilter Filter,
                              int32_t Operation) {
  StretchRectTo(Dest, nullptr, nullptr, nullptr, ClipRect, DstX, DstY, DstWidth, DstHeight, SrcX, SrcY, SrcWidth,
                SrcHeight, EnableAlpha, ReuseRows, Opacity, Filter, true, Operation);
}

void TIEBitmap::StretchRectTo(TIEBitmap* Dest, std::vector<uint8_t*>* RowCache, std::vector<int32_t>* ColumnMap,
                              std::vector<int32_t>* RowMap, const int32_t* ClipRect, int32_t DstX, int32_t DstY,
                              int32_t DstWidth, int32_t DstHeight, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                              int32_t SrcHeight, bool EnableAlpha, bool ReuseRows, int32_t Opacity,
                              TResampleFilter Filter, bool FreeCaches, int32_t Operation) {
  if (!Dest || Dest == this || Dest->PixelFormat() != ie24RGB) return;
  if (DstWidth == 0 || DstHeight == 0 || SrcWidth == 0 || SrcHeight == 0) return;
  const int32_t DW = Dest->Width(), DH = Dest->Height(), SW = Width(), SH = Height();
  if (DstY > DH - 1 || DstX > DW - 1 || SW <= 0 || SH <= 0) return;
  // An image given a size while it had no pixels has no rows to read or write.
  if (IsEmpty() || Dest->IsEmpty()) return;
  TAccessRestore restore{this, Access};
  Access = ieaRead;
  Opacity = std::clamp(Opacity, 0, 255);
  const double ry = double(SrcHeight) / DstHeight, rx = double(SrcWidth) / DstWidth;
  // Clipping in 64 bits: hostile rectangles must not overflow on the way to the clamps.
  auto near64 = [](double v) { return int64_t(std::clamp(std::nearbyint(v), -4e18, 4e18)); };
  auto trunc64 = [](double v) { return int64_t(std::clamp(std::trunc(v), -4e18, 4e18)); };
  int64_t dx = DstX, dy = DstY, dw = DstWidth, dh = DstHeight, sx = SrcX, sy = SrcY, sw = SrcWidth, sh = SrcHeight;
  if (dy < 0) {
    const int64_t k = -dy, m = near64(k * ry);
    dh -= k;
    sy += m;
    sh -= m;
    dy = 0;
  }
  if (dx < 0) {
    const int64_t k = -dx, m = near64(k * rx);
    dw -= k;
    sx += m;
    sw -= m;
    dx = 0;
  }
  if (dy + dh > DH) {
    const int64_t k = dy + dh - DH;
    dh = DH - dy;
    sh -= trunc64(k * ry);
  }
  if (dx + dw > DW) {
    const int64_t k = dx + dw - DW;
    dw = DW - dx;
    sw -= trunc64(k * rx);
  }
  DstX = int32_t(std::clamp<int64_t>(dx, 0, DW - 1));
  DstY = int32_t(std::clamp<int64_t>(dy, 0, DH - 1));
  DstWidth = int32_t(std::clamp<int64_t>(dw, 0, DW));
  DstHeight = int32_t(std::clamp<int64_t>(dh, 0, DH));
  SrcX = int32_t(std::clamp<int64_t>(sx, 0, SW - 1));
  SrcY = int32_t(std::clamp<int64_t>(sy, 0, SH - 1));
  SrcWidth = int32_t(std::clamp<int64_t>(sw, 0, SW));
  SrcHeight = int32_t(std::clamp<int64_t>(sh, 0, SH));
  if (DstWidth == 0 || DstHeight == 0 || SrcWidth == 0 || SrcHeight == 0) return;
  // The clamped source rectangle may still reach past the right or bottom edge.
  SrcWidth = std::min(SrcWidth, SW - SrcX);
  SrcHeight = std::min(SrcHeight, SH - SrcY);

  TIEBitmap* alpha = HasAlphaChannel() ? GetAlphaChannel() : nullptr;
  const TIEPixelFormat pf = FPixelFormat;

  // Filtered drawing: only the visible source rectangle is resampled to the destination
  // size, then drawn one to one. A single pixel has nothing to filter.
  if (Filter != rfNone && (DstWidth != SrcWidth || DstHeight != SrcHeight) && (pf == ie1g || pf == ie24RGB) &&
      (SrcWidth > 1 || SrcHeight > 1)) {
    const bool project = Filter == rfProjectBW || Filter == rfProjectWB;
    const bool withAlpha = EnableAlpha && alpha;
    // A shrunk 1-bit image is box-averaged to grey.
    const auto scaled =
        IEResampleRectForDrawing(this, withAlpha ? alpha : nullptr, SrcX, SrcY, SrcWidth, SrcHeight, DstWidth, DstHeight,
                                 Filter, pf == ie1g && SrcWidth >= DstWidth && !withAlpha && !project);
    if (!scaled) return;
    for (int i = 0; i < 3; ++i) scaled->ChannelOffset[i] = ChannelOffset[i];
    scaled->ChannelOffsetReserved = ChannelOffsetReserved;
    scaled->EnableChannelOffset = EnableChannelOffset;
    scaled->Contrast = Contrast;
    scaled->StretchRectTo(Dest, RowCache, nullptr, nullptr, ClipRect, DstX, DstY, DstWidth, DstHeight, 0, 0, DstWidth,
                          DstHeight, EnableAlpha, ReuseRows, Opacity, rfNone, true, Operation);
    return;
  }

  const int32_t cl = ClipRect ? ClipRect[0] : -NoClip, ct = ClipRect ? ClipRect[1] : -NoClip;
  const int32_t cr = ClipRect ? ClipRect[2] : NoClip, cb = ClipRect ? ClipRect[3] : NoClip;
  // The clip, the destination rectangle and the destination intersected: a clip that misses the
  // destination draws nothing (held into it, it became an edge row or column that was drawn).
  const int32_t x1 = std::max({cl, DstX, 0});
  int32_t x2 = std::min({cr, DstX + DstWidth - 1, DW - 1});
  const int32_t y1 = std::max({ct, DstY, 0});
  int32_t y2 = std::min({cb, DstY + DstHeight - 1, DH - 1});
  if (x1 > x2 || y1 > y2) return;
  if (pf == ie8p && FPaletteLength == 0) return;

  // Index tables: caller-supplied ones are indexed from the destination rectangle's edge;
  // missing ones are built for the whole clipped rectangle so that they can be handed back.
  std::vector<int32_t> ownCols, ownRows;
  const bool colsGiven = ColumnMap && !ColumnMap->empty(), rowsGiven = RowMap && !RowMap->empty();
  if (!colsGiven) {
    ownCols.resize(size_t(DstWidth));
    for (int32_t i = 0; i < DstWidth; ++i) ownCols[size_t(i)] = int32_t(std::clamp(std::trunc(i * rx + SrcX), 0.0, double(SW - 1)));
  }
  if (!rowsGiven) {
    ownRows.resize(size_t(DstHeight));
    for (int32_t i = 0; i < DstHeight; ++i) ownRows[size_t(i)] = int32_t(std::clamp(std::trunc(i * ry + SrcY), 0.0, double(SH - 1)));
  }
  const std::vector<int32_t>& cols = colsGiven ? *ColumnMap : ownCols;
  const std::vector<int32_t>& rows = rowsGiven ? *RowMap : ownRows;
  // A stale supplied map is trimmed: entries past its end or outside the source are not drawn.
  x2 = std::min(x2, DstX + int32_t(cols.size()) - 1);
  y2 = std::min(y2, DstY + int32_t(rows.size()) - 1);
  while (x2 >= x1 && (cols[size_t(x2 - DstX)] >= SW || cols[size_t(x2 - DstX)] < 0)) --x2;
  while (y2 >= y1 && (rows[size_t(y2 - DstY)] >= SH || rows[size_t(y2 - DstY)] < 0)) --y2;

  // Destination row addresses; only memory images have rows that stay where they are.
  std::vector<uint8_t*> ownRowCache;
  const bool stableRows = Dest->Location() == ieMemory;
  // A cache kept from before the destination was reallocated is not used.
  const bool rowCacheGiven = stableRows && RowCache && int32_t(RowCache->size()) == DH &&
                             RowCache->front() == Dest->ScanLine(0) && RowCache->back() == Dest->ScanLine(DH - 1);
  if (stableRows && !rowCacheGiven) {
    ownRowCache.resize(size_t(DH));
    for (int32_t y = 0; y < DH; ++y) ownRowCache[size_t(y)] = static_cast<uint8_t*>(Dest->ScanLine(y));
  }
  const std::vector<uint8_t*>& rowCache = rowCacheGiven ? *RowCache : ownRowCache;

  const bool useAlpha = EnableAlpha && alpha && !alpha->Full;
  const bool blend = Opacity < 255 || useAlpha;
  const bool range = GrayRangeHigh != GrayRangeLow;
  const bool rgbLike = pf == ie24RGB || pf == ie32RGB || pf == ieRGB48;
  // The adjustments run whenever one of the three is set, with the offsets as they are.
  const bool adjust = rgbLike && (EnableChannelOffset != 0 || Contrast != 0 || Operation != 0);
  const bool combine = rgbLike && Operation != 0;
  const int64_t f = Contrast < 0 ? int64_t(std::trunc((1 - std::sqrt(double(-Contrast)) / 10) * 65536))
                                 : int64_t(std::trunc((Contrast / 10.0 + 1) * 65536));
  // Rows repeat only when the result depends on the source alone.
  const bool reuse = ReuseRows && !blend && !combine && (pf == ie1g || pf == ie24RGB || pf == ie32RGB) &&
                     !(pf == ie24RGB && range);
  const bool direct = pf == ie24RGB && !blend && !adjust && !combine && !range && !colsGiven &&
                      SrcWidth == DstWidth;

  // The plain loop: formats read straight into bytes, only opacity and alpha on top, and a
  // column map that stays inside the source.
  const bool plain = !adjust && !combine && !range && (pf == ie24RGB || pf == ie32RGB || pf == ie1g ||
                                                      pf == ie8g || pf == ie8p);
  bool colsInside = true;
  for (int32_t x = x1; x <= x2 && colsInside; ++x) colsInside = cols[size_t(x - DstX)] >= 0 && cols[size_t(x - DstX)] < SW;
  bool colsInSequence = colsInside;
  for (int32_t x = x1 + 1; x <= x2 && colsInSequence; ++x)
    colsInSequence = cols[size_t(x - DstX)] == cols[size_t(x - DstX) - 1] + 1;
  // Channel-wise combining by table while the source values are bytes, which the display
  // range of 24-bit images does not keep them.
  const uint8_t* combineTable = combine && !(pf == ie24RGB && range) ? CombineTable(Operation) : nullptr;
  // 24 and 32-bit sources under the display adjustments: the adjustment of every byte value
  // per channel (blue, green, red) by table.
  const bool adjustedRGB = (pf == ie24RGB || pf == ie32RGB) && adjust && !range;
  uint8_t adjustTable[3][256];
  if (adjustedRGB)
    for (int c = 0; c < 3; ++c)
      for (int32_t v = 0; v < 256; ++v)
        adjustTable[c][v] = uint8_t(std::clamp<int64_t>((f * (v + ChannelOffset[2 - c] - 128)) / 65536 + 128, 0, 255));
  uint8_t paletteTable[256][3] = {};
  if (pf == ie8p)
    for (int32_t i = 0; i < std::min(FPaletteLength, 256); ++i) {
      paletteTable[i][0] = FPalette[i].b;
      paletteTable[i][1] = FPalette[i].g;
      paletteTable[i][2] = FPalette[i].r;
    }

  try {
    const int32_t srcRow = RowLen();
    const bool srcInPlace = Location() == ieMemory;
    std::vector<uint8_t> sbuf(srcInPlace ? 0 : static_cast<size_t>(srcRow)), abuf, dbuf;
    const bool alphaInPlace = useAlpha && alpha->Location() == ieMemory;
    const uint8_t* arow = nullptr;  // alpha of the loaded source row
    const uint8_t* srow = sbuf.data();
    int32_t loaded = -1, prevSrc = -1;
    for (int32_t y = y1; y <= y2; ++y) {
      const int32_t sy = rows[size_t(y - DstY)];
      if (sy < 0 || sy >= SH) {
        prevSrc = -1;  // a stale supplied map: the row is not drawn, nor copied below
        continue;
      }
      uint8_t* d = stableRows ? rowCache[size_t(y)] : nullptr;
      if (reuse && y > y1 && sy == prevSrc) {
        // Same source row as the row above: the drawn span is a copy of it.
        if (stableRows) {
          std::memcpy(d + size_t(x1) * 3, rowCache[size_t(y - 1)] + size_t(x1) * 3, size_t(x2 - x1 + 1) * 3);
        } else {
          d = static_cast<uint8_t*>(Dest->ScanLine(y));
          std::memcpy(d + size_t(x1) * 3, dbuf.data(), dbuf.size());
        }
        continue;
      }
      prevSrc = sy;
      if (sy != loaded) {
        // Memory rows are read in place; other storages may move a row when the next is asked.
        if (srcInPlace)
          srow = static_cast<const uint8_t*>(ScanLine(sy));
        else
          std::memcpy(sbuf.data(), ScanLine(sy), sbuf.size());
        if (useAlpha) {
          const uint8_t* a = static_cast<const uint8_t*>(alpha->ScanLine(sy));
          if (alphaInPlace) {
            arow = a;
          } else {
            abuf.assign(a, a + SW);
            arow = abuf.data();
          }
        }
        loaded = sy;
      }
      if (!d) d = static_cast<uint8_t*>(Dest->ScanLine(y));
      const uint8_t* s = srow;
      if (direct) {
        std::memcpy(d + size_t(x1) * 3, s + size_t(cols[size_t(x1 - DstX)]) * 3, size_t(x2 - x1 + 1) * 3);
      } else if (plain && colsInside) {
        uint8_t* o = d + size_t(x1) * 3;
        const int32_t* col = cols.data() + (x1 - DstX);
        const int32_t n = x2 - x1 + 1;
        if (pf == ie24RGB && blend && colsInSequence) {
          BlendRGBRun(o, s + size_t(col[0]) * 3, useAlpha ? arow + col[0] : nullptr, n, Opacity);
        } else {
          switch (pf) {
            case ie24RGB: DrawSpan(o, col, n, TFetchRGB{s, 3}, blend, useAlpha, Opacity, arow); break;
            case ie32RGB: DrawSpan(o, col, n, TFetchRGB{s, 4}, blend, useAlpha, Opacity, arow); break;
            case ie1g: DrawSpan(o, col, n, TFetchBit{s}, blend, useAlpha, Opacity, arow); break;
            case ie8g: DrawSpan(o, col, n, TFetchGray{s}, blend, useAlpha, Opacity, arow); break;
            default: DrawSpan(o, col, n, TFetchPalette{s, paletteTable}, blend, useAlpha, Opacity, arow); break;
          }
        }
      } else if (adjustedRGB && colsInside) {
        const size_t step = pf == ie24RGB ? 3 : 4;
        for (int32_t x = x1; x <= x2; ++x) {
          const int32_t sx = cols[size_t(x - DstX)];
          const uint8_t* p = s + size_t(sx) * step;
          uint8_t* o = d + size_t(x) * 3;
          int32_t v[3] = {adjustTable[0][p[0]], adjustTable[1][p[1]], adjustTable[2][p[2]]};
          if (combineTable) {
            for (int c = 0; c < 3; ++c) v[c] = combineTable[size_t(v[c]) * 256 + o[c]];
          } else if (combine) {
            CombinePixel(Operation, v, o, y);
          }
          if (blend) {
            // Values are bytes here, so the shift floors exactly as the division by 256 does.
            const int32_t a = useAlpha ? std::min<int32_t>(Opacity, arow[sx]) : Opacity;
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(o[c] + ((a * (v[c] - o[c])) >> 8));
          } else {
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(v[c]);
          }
        }
      } else {
        for (int32_t x = x1; x <= x2; ++x) {
          const int32_t sx = cols[size_t(x - DstX)];
          if (sx < 0 || sx >= SW) continue;  // a stale supplied map: the pixel is not drawn
          int32_t v[3] = {0, 0, 0};  // blue, green, red
          switch (pf) {
            case ie1g: {
              const int32_t g = (s[sx >> 3] & (0x80 >> (sx & 7))) ? 255 : 0;
              v[0] = v[1] = v[2] = g;
              break;
            }
            case ie8p: {
              const TRGB c = s[sx] < FPaletteLength ? FPalette[s[sx]] : TRGB{};
              v[0] = c.b;
              v[1] = c.g;
              v[2] = c.r;
              break;
            }
            case ie8g:
              v[0] = v[1] = v[2] = range ? Ranged(s[sx], GrayRangeLow, GrayRangeHigh) : s[sx];
              break;
            case ie16g: {
              uint16_t w;
              std::memcpy(&w, s + size_t(sx) * 2, 2);
              v[0] = v[1] = v[2] = range ? Ranged(w, GrayRangeLow, GrayRangeHigh) : w >> 8;
              break;
            }
            case ie32f: {
              float fl;
              std::memcpy(&fl, s + size_t(sx) * 4, 4);
              const double dv = fl;
              if (range) {
                v[0] = v[1] = v[2] = std::isnan(dv) ? 0 : Ranged(dv, GrayRangeLow, GrayRangeHigh);
              } else {
                // The low byte of the scaled value; values beyond any integer show as 0.
                const double t = dv * 255;
                v[0] = v[1] = v[2] = std::isfinite(t) && std::fabs(t) < 9e18 ? int32_t(uint8_t(int64_t(t))) : 0;
              }
              break;
            }
            case ieCMYK: {
              TRGB c;
              const uint8_t* k = s + size_t(sx) * 4;
              IECMYKToRGB(TCMYK{k[0], k[1], k[2], k[3]}, c);
              v[0] = c.b;
              v[1] = c.g;
              v[2] = c.r;
              break;
            }
            case ieCIELab: {
              TRGB c;
              IECIELabToRGB(c, s + size_t(sx) * 3);
              v[0] = c.b;
              v[1] = c.g;
              v[2] = c.r;
              break;
            }
            case ie24RGB:
            case ie32RGB: {
              const uint8_t* p = s + size_t(sx) * (pf == ie24RGB ? 3 : 4);
              v[0] = p[0];
              v[1] = p[1];
              v[2] = p[2];
              break;
            }
            case ieRGB48: {
              uint16_t w[3];
              std::memcpy(w, s + size_t(sx) * 6, 6);
              if (adjust) {
                // Adjusted on the 16-bit values, then taken to 8 bits.
                const double fr = double(f) / 65536;
                for (int c = 0; c < 3; ++c) {
                  const int64_t t = int64_t(std::trunc((w[c] + ChannelOffset[c] - 32768.0) * fr + 32768));
                  v[2 - c] = t < 0 ? 0 : int32_t(std::min<int64_t>(t >> 8, 255));
                }
              } else {
                v[0] = w[2] >> 8;
                v[1] = w[1] >> 8;
                v[2] = w[0] >> 8;
              }
              break;
            }
            default:
              continue;  // formats without a renderer draw nothing
          }
          uint8_t* o = d + size_t(x) * 3;
          if (adjust && pf != ieRGB48)
            for (int c = 0; c < 3; ++c) {
              const int32_t off = ChannelOffset[2 - c];  // red, green, blue offsets
              v[c] = int32_t(std::clamp<int64_t>((f * (v[c] + off - 128)) / 65536 + 128, 0, 255));
            }
          if (pf == ie24RGB && range && !blend)
            for (int c = 0; c < 3; ++c) v[c] = Ranged(v[c], GrayRangeLow, GrayRangeHigh);
          if (combineTable) {
            for (int c = 0; c < 3; ++c) v[c] = combineTable[size_t(v[c]) * 256 + o[c]];
          } else if (combine) {
            CombinePixel(Operation, v, o, y);
          }
          if (blend) {
            const int32_t a = std::min<int32_t>(Opacity, useAlpha ? arow[sx] : Opacity);
            for (int c = 0; c < 3; ++c) {
              const int32_t dd = o[c];
              o[c] = uint8_t(dd + int32_t(std::floor(a * (v[c] - dd) / 256.0)));
            }
          } else {
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(v[c]);
          }
        }
      }
      if (reuse && !stableRows) dbuf.assign(d + size_t(x1) * 3, d + size_t(x2 + 1) * 3);
    }
  } catch (...) {
    // A failing row ends the drawing; what was drawn stays and the caches are handed on.
  }
  Dest->FlushMappedRows();
  if (!FreeCaches) {
    if (RowCache && !rowCacheGiven && stableRows) *RowCache = std::move(ownRowCache);
    if (ColumnMap && !colsGiven) *ColumnMap = std::move(ownCols);
    if (RowMap && !rowsGiven) *RowMap = std::move(ownRows);
  }
}

bool TIEBitmap::StretchTo(TIEBitmap* Dest, int32_t DstX, int32_t DstY, int32_t DstWidth, int32_t DstHeight,
                          int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t Opacity,
                          TResampleFilter Filter, int32_t Operation) {
  if (!Dest || Dest->PixelFormat() != ie24RGB) return false;
  StretchRectTo(Dest, nullptr, DstX, DstY, DstWidth, DstHeight, SrcX, SrcY, SrcWidth, SrcHeight, true, false, Opacity,
                Filter, Operation);
  return true;
}

void TIEBitmap::StretchRectToTBitmap(platform::TBitmap* Dest, std::vector<uint8_t*>* RowCache,
                                     std::vector<int32_t>* ColumnMap, std::vector<int32_t>* RowMap,
                                     const int32_t* ClipRect, int32_t DstX, int32_t DstY, int32_t DstWidth,
                                     int32_t DstHeight, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                                     int32_t SrcHeight, bool EnableAlpha, bool ReuseRows, int32_t Opacity,
                                     TResampleFilter Filter, bool FreeCaches, int32_t Operation) {
  if (!Dest) return;
  TIEBitmap wrapper;
  wrapper.WrapTBitmap(Dest, false);
  StretchRectTo(&wrapper, RowCache, ColumnMap, RowMap, ClipRect, DstX, DstY, DstWidth, DstHeight, SrcX, SrcY,
                SrcWidth, SrcHeight, EnableAlpha, ReuseRows, Opacity, Filter, FreeCaches, Operation);
}

bool TIEBitmap::StretchToTBitmap(platform::TBitmap* Dest, int32_t DstX, int32_t DstY, int32_t DstWidth,
                                 int32_t DstHeight, int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight,
                                 int32_t Opacity, TResampleFilter Filter, int32_t Operation) {
  if (!Dest) return false;
  StretchRectToTBitmap(Dest, nullptr, nullptr, nullptr, nullptr, DstX, DstY, DstWidth, DstHeight, SrcX, SrcY,
                       SrcWidth, SrcHeight, true, false, Opacity, Filter, true, Operation);
  return true;
}

}  // namespace imaging
