/*
 * Copies and combines pixel rectangles between memory surfaces, with stretching, mirroring, raster
 * operations, brush patterns and clipping, and draws packed DIBs from memory. The blit entry
 * points meet in DoBlit, which checks the arguments, takes a snapshot when source and destination
 * are one surface, and hands a job to RunBlit. RunBlit picks a whole-row path where formats and
 * sizes allow it and otherwise works pixel by pixel. Packed DIBs are first wrapped, or decoded if
 * run-length coded, into a temporary surface and then take the same route. Headers are checked
 * before their pixel data is touched.
 */
#include "platform/graphics/blit.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/graphics/dib_decode.h"
#include "platform/graphics/raster.h"
#include "platform/rtl/sysutils.h"

namespace platform {

namespace {

// Each bit of Code is the result for one combination of inputs, numbered 4*P + 2*S + D. The
// general part ORs together the combinations whose bit is set, for all 32 bit positions at once;
// 0xCC has bits 2, 3, 6 and 7 set, exactly those with S = 1. The switch answers common codes
// without that work.
uint32_t ApplyRop3(uint8_t Code, uint32_t P, uint32_t S, uint32_t D) {
  switch (Code) {
    case 0xCC: return S;
    case 0x66: return S ^ D;
    case 0x88: return S & D;
    case 0xEE: return S | D;
    case 0x55: return ~D;
    case 0xF0: return P;
    case 0x33: return ~S;
    case 0x5A: return P ^ D;
    default: break;
  }
  uint32_t r = 0;
  if (Code & 0x01) r |= ~P & ~S & ~D;
  if (Code & 0x02) r |= ~P & ~S & D;
  if (Code & 0x04) r |= ~P & S & ~D;
  if (Code & 0x08) r |= ~P & S & D;
  if (Code & 0x10) r |= P & ~S & ~D;
  if (Code & 0x20) r |= P & ~S & D;
  if (Code & 0x40) r |= P & S & ~D;
  if (Code & 0x80) r |= P & S & D;
  return r;
}

// An operand matters if flipping it changes some result, so the half of the table with S = 1 is
// compared with the half with S = 0. For 0x5A both halves give 0x12, so no source is needed; for
// 0xCC they give 0x33 and 0. UsesPattern does the same with P.
bool UsesSource(uint8_t c) { return ((c & 0xCC) >> 2) != (c & 0x33); }
bool UsesPattern(uint8_t c) { return ((c & 0xF0) >> 4) != (c & 0x0F); }

bool SameFormat(const TDIBSurface& A, const TDIBSurface& B) {
  return A.BitCount() == B.BitCount() && A.Is555() == B.Is555() &&
         (A.BitCount() > 8 || A.ColorTable() == B.ColorTable());
}

// Source pixel -> destination pixel value.
class TConverter {
public:
  // Palette sources have at most 256 values, so all of them are converted up front. The table is
  // built for one blit, so a colour table changed later takes effect at the next. Both surfaces
  // are held by reference and must outlive the converter.
  TConverter(const TDIBSurface& S, const TDIBSurface& D) : FS(S), FD(D), FRaw(SameFormat(S, D)) {
    if (!FRaw && S.BitCount() <= 8) {
      FLut.resize(size_t(1) << S.BitCount());
      for (size_t i = 0; i < FLut.size(); ++i)
        FLut[i] = D.ColorToPixel(static_cast<TColor>(S.PixelToColor(static_cast<uint32_t>(i))));
    }
  }
  bool Raw() const { return FRaw; }
  uint32_t operator()(uint32_t v) {
    if (FRaw) return v;
    if (!FLut.empty()) return v < FLut.size() ? FLut[v] : 0;
    // Deeper formats have too many values for a table, but neighbouring pixels are often equal, so
    // the last conversion is remembered.
    if (FHaveLast && v == FLastIn) return FLastOut;
    FLastIn = v;
    FLastOut = FD.ColorToPixel(static_cast<TColor>(FS.PixelToColor(v)));
    FHaveLast = true;
    return FLastOut;
  }

private:
  const TDIBSurface& FS;
  const TDIBSurface& FD;
  bool FRaw;
  std::vector<uint32_t> FLut;
  bool FHaveLast = false;
  uint32_t FLastIn = 0, FLastOut = 0;
};

// Nearest-neighbour index of destination step i: offset from the first source pixel.
inline int32_t NearestIndex(int64_t i, int64_t srcN, int64_t dstN) { return static_cast<int32_t>((2 * i + 1) * srcN / (2 * dstN)); }

// The contributions of one step are stored with ascending indices. Callers rely on that when they
// take the first and last one as the range of source pixels to read.
struct TAxisWeights {
  // For destination i: Count[i] contributions starting at First[i] in Idx/W (weights sum 4096).
  std::vector<int32_t> First, Count, Idx, W;
};

// HALFTONE weights of one axis; indices are offsets 0..srcN-1 from the first source pixel.
TAxisWeights HalftoneAxis(int32_t dstN, int32_t srcN) {
  TAxisWeights a;
  a.First.resize(size_t(dstN));
  a.Count.resize(size_t(dstN));
  const double scale = double(srcN) / double(dstN);
  for (int32_t i = 0; i < dstN; ++i) {
    a.First[size_t(i)] = static_cast<int32_t>(a.Idx.size());
    std::vector<std::pair<int32_t, double>> c;
    if (dstN < srcN) {
      // Step i covers the source interval [s0, s1), and each pixel counts by the part of it
      // inside. Shrinking 5 pixels to 2 gives step 0 the interval 0 to 2.5, hence shares of 0.4,
      // 0.4 and 0.2.
      const double s0 = i * scale, s1 = (i + 1) * scale;
      for (int32_t j = static_cast<int32_t>(s0); j < srcN && j < s1; ++j) {
        const double ov = std::min<double>(j + 1, s1) - std::max<double>(j, s0);
        if (ov > 0) c.emplace_back(j, ov / scale);
      }
    } else {
      // The step's centre in source pixels, counted from the centre of pixel 0. Enlarging 2 to 4,
      // step 0 lies at -0.25 and takes pixel 0 alone, while step 1 lies at 0.25 and takes pixels 0
      // and 1 with 3072 and 1024.
      const double ctr = (i + 0.5) * scale - 0.5;
      int32_t j0 = static_cast<int32_t>(ctr >= 0 ? ctr : -1.0);
      if (ctr < 0) j0 = 0;
      const double f = ctr < 0 ? 0.0 : ctr - j0;
      const int32_t j1 = std::min(j0 + 1, srcN - 1);
      j0 = std::min(j0, srcN - 1);
      c.emplace_back(j0, 1.0 - f);
      if (f > 0) c.emplace_back(j1, f);
    }
    // Integer weights summing exactly to 4096: the largest takes the remainder.
    int32_t sum = 0;
    size_t big = 0;
    std::vector<int32_t> w(c.size());
    for (size_t k = 0; k < c.size(); ++k) {
      w[k] = static_cast<int32_t>(c[k].second * 4096.0 + 0.5);
      sum += w[k];
      if (c[k].second > c[big].second) big = k;
    }
    // Without this a flat area would change brightness. Shares of 0.4, 0.4 and 0.2 round to 1638,
    // 1638 and 819, which is 4095; the first gets the missing 1.
    w[big] += 4096 - sum;
    for (size_t k = 0; k < c.size(); ++k) {
      a.Idx.push_back(c[k].first);
      a.W.push_back(w[k]);
    }
    a.Count[size_t(i)] = static_cast<int32_t>(c.size());
  }
  return a;
}

// A negative extent mirrors: the origin is still the first pixel, and steps run left or up from
// it. With x = 10 and w = -3 the columns are 10, 9 and 8.
struct TBlitJob {
  TDeviceContext* Dst;
  const TDIBSurface* Src;  // null when the operation has no source
  int32_t x, y, w, h;      // destination origin and signed extents
  int32_t sx, sy, sw, sh;  // source origin and signed extents
  uint8_t Code;
  uint32_t Rop;
};

// Pattern value at destination pixel (x, y).
struct TPattern {
  raster::TPaint Paint;
  bool Valid = false;
  uint32_t At(int32_t x, int32_t y) const {
    if (!Paint.Pattern) return Paint.Fore;
    // The pattern is an 8 by 8 tile anchored at the brush origin. Masking with 7 repeats it, also
    // for pixels left of or above the origin, and the highest bit of a byte is the leftmost pixel.
    const uint8_t bits = Paint.Pattern[(y - Paint.OrgY) & 7];
    return ((bits >> (7 - ((x - Paint.OrgX) & 7))) & 1) ? Paint.Fore : Paint.Back;
  }
};

// Fixed blocks of 16 (and no aliasing) let the compiler use vector instructions at -O2.
constexpr size_t kBlock = 16;

// The sums are unsigned 32-bit, so this suits non-negative weights. Full white with the rounding
// half added is 255 * 2^24 + 2^23, just below 2^32.
void AddWeighted(uint32_t* __restrict Acc, const int32_t* __restrict Row, uint32_t W, size_t N) {
  size_t j = 0;
  for (; j + kBlock <= N; j += kBlock)
    for (size_t q = 0; q < kBlock; ++q) Acc[j + q] += W * uint32_t(Row[j + q]);
  for (; j < N; ++j) Acc[j] += W * uint32_t(Row[j]);
}

// Filtered values scaled by 2^24, rounding already added, to bytes.
void StoreFiltered(uint8_t* __restrict Out, const uint32_t* __restrict Acc, size_t N) {
  size_t j = 0;
  for (; j + kBlock <= N; j += kBlock)
    for (size_t q = 0; q < kBlock; ++q) Out[j + q] = uint8_t(std::min<uint32_t>(255, Acc[j + q] >> 24));
  for (; j < N; ++j) Out[j] = uint8_t(std::min<uint32_t>(255, Acc[j] >> 24));
}

// HALFTONE copy between true-colour surfaces of one format, with the general path's
// arithmetic: each source row is resampled once into a small ring of rows (enough for one
// destination row), and destination runs are filtered vertically and written directly.
// [iLo, iHi) are the destination steps on the surface, [oxLo, oxHi) the source offsets they read.
void HalftoneTrueColourCopy(const TBlitJob& J, const TAxisWeights& hx, const TAxisWeights& hy, int32_t iLo,
                            int32_t iHi, int32_t oxLo, int32_t oxHi, int32_t dx0, int32_t dy0) {
  TDIBSurface& D = *J.Dst->Surface();
  const TDIBSurface& src = *J.Src;
  const int32_t ah = std::abs(J.h), aw = std::abs(J.w);
  const size_t bytes = size_t(D.BitCount() / 8), sbytes = size_t(src.BitCount() / 8);
  const size_t n = size_t(iHi - iLo);
  // Byte offset of each source offset's pixel in a row, clamped to the surface.
  std::vector<size_t> srcOff(size_t(oxHi - oxLo));
  // A source rectangle may reach past its surface. Clamping repeats the edge pixel there, where
  // the unstretched paths skip such pixels instead.
  for (int32_t ox = oxLo; ox < oxHi; ++ox)
    srcOff[size_t(ox - oxLo)] = size_t(std::clamp(J.sw > 0 ? J.sx + ox : J.sx - ox, 0, src.Width() - 1)) * sbytes;
  // Horizontal taps relative to the first step on the surface, offsets into srcOff.
  std::vector<int32_t> tapFirst(n + 1), tapIdx, tapW;
  for (int32_t i = iLo; i < iHi; ++i) {
    tapFirst[size_t(i - iLo)] = static_cast<int32_t>(tapIdx.size());
    const int32_t f = hx.First[size_t(i)];
    for (int32_t k = 0; k < hx.Count[size_t(i)]; ++k) {
      tapIdx.push_back(hx.Idx[size_t(f + k)] - oxLo);
      tapW.push_back(hx.W[size_t(f + k)]);
    }
  }
  // The extra last entry closes the final step, so the taps of step i are tapFirst[i] up to
  // tapFirst[i + 1].
  tapFirst[n] = static_cast<int32_t>(tapIdx.size());
  int32_t maxTaps = 1;
  for (int32_t c : hy.Count) maxTaps = std::max(maxTaps, c);
  struct TRow {
    int32_t Oy = INT32_MIN;
    std::vector<int32_t> V;
  };
  // One row more than a destination row can need. Rows outside [lo, hi] may be overwritten, so a
  // free slot is found even when all other needed rows are held.
  std::vector<TRow> ring(size_t(maxTaps) + 1);
  // Resampled source row oy; rows the current destination row needs, [lo, hi], stay.
  auto row = [&](int32_t oy, int32_t lo, int32_t hi) -> const int32_t* {
    TRow* slot = nullptr;
    for (TRow& r : ring) {
      if (r.Oy == oy) return r.V.data();
      if (!slot && (r.Oy < lo || r.Oy > hi)) slot = &r;
    }
    // Overwriting a slot leaves the other slots' buffers alone, so pointers already collected for
    // this destination row stay valid.
    slot->Oy = oy;
    slot->V.resize(n * 3);
    const uint8_t* sr = src.ScanLine(std::clamp(J.sh > 0 ? J.sy + oy : J.sy - oy, 0, src.Height() - 1));
    int32_t* out = slot->V.data();
    for (size_t i = 0; i < n; ++i, out += 3) {
      // Weights sum to 4096, so a channel stays within 255 * 4096 and fits easily in 32 bits. The
      // order of the three bytes is kept as it is in memory.
      int32_t a0 = 0, a1 = 0, a2 = 0;
      for (int32_t k = tapFirst[i]; k < tapFirst[i + 1]; ++k) {
        const uint8_t* p = sr + srcOff[size_t(tapIdx[size_t(k)])];
        const int32_t wgt = tapW[size_t(k)];
        a0 += wgt * p[0];
        a1 += wgt * p[1];
        a2 += wgt * p[2];
      }
      out[0] = a0;
      out[1] = a1;
      out[2] = a2;
    }
    return slot->V.data();
  };
  // Horizontal and vertical weights each carry a factor of 4096, together 2^24. Adding 2^23 first
  // rounds to the nearest value instead of down.
  const auto ch = [](int64_t v) { return static_cast<uint8_t>(std::min<int64_t>(255, (v + (1 << 23)) >> 24)); };
  // With no negative weight a filtered value stays below 255 * 2^24 and fits 32 bits unsigned.
  const auto nonNegative = [](const std::vector<int32_t>& w) {
    return std::all_of(w.begin(), w.end(), [](int32_t v) { return v >= 0; });
  };
  const bool narrow = nonNegative(hx.W) && nonNegative(hy.W);
  std::vector<const int32_t*> rows(static_cast<size_t>(maxTaps));
  std::vector<uint32_t> acc;
  for (int32_t dy = std::max(dy0, 0); dy < std::min(dy0 + ah, D.Height()); ++dy) {
    // Turns the surface row into the step counted from the job's origin, which runs backwards when
    // the destination is mirrored. The weights are indexed by this step.
    const int32_t r = J.h > 0 ? dy - J.y : J.y - dy;
    const int32_t fy = hy.First[size_t(r)], cy = hy.Count[size_t(r)];
    const int32_t lo = hy.Idx[size_t(fy)], hi = hy.Idx[size_t(fy + cy - 1)];
    for (int32_t k = 0; k < cy; ++k) rows[size_t(k)] = row(hy.Idx[size_t(fy + k)], lo, hi);
    const int32_t* wy = &hy.W[size_t(fy)];
    uint8_t* drow = D.ScanLine(dy);
    raster::ForVisible(*J.Dst, dy, dx0, dx0 + aw, [&](int32_t a, int32_t b) {
      uint8_t* px = drow + size_t(a) * bytes;
      const ptrdiff_t step = J.w > 0 ? 3 : -3;
      // The resampled rows begin at step iLo, not at step 0. With x = -5 the first visible column,
      // 0, is step 5, and since iLo is 5 too, it reads offset 0.
      ptrdiff_t o = ptrdiff_t((J.w > 0 ? a - J.x : J.x - a) - iLo) * 3;
      if (narrow && J.w > 0 && bytes == 3) {
        // Rows hold blue, green, red like the surface: one run of bytes.
        const size_t m = size_t(b - a) * 3;
        if (acc.size() < m) acc.resize(m);
        // Starting each sum at 2^23 puts the rounding in once, so StoreFiltered needs just a
        // shift.
        std::fill(acc.begin(), acc.begin() + ptrdiff_t(m), 1u << 23);
        for (int32_t k = 0; k < cy; ++k) AddWeighted(acc.data(), rows[size_t(k)] + o, uint32_t(wy[k]), m);
        StoreFiltered(px, acc.data(), m);
        return;
      }
      // Handles mirrored rows, 32-bit pixels and weights that are not all non-negative. In 32-bit
      // pixels the fourth byte keeps its old value.
      for (int32_t dx = a; dx < b; ++dx, px += bytes, o += step) {
        int64_t c0 = 0, c1 = 0, c2 = 0;
        for (int32_t k = 0; k < cy; ++k) {
          const int32_t* h = rows[size_t(k)] + o;
          const int64_t w = wy[k];
          c0 += w * h[0];
          c1 += w * h[1];
          c2 += w * h[2];
        }
        px[0] = ch(c0);
        px[1] = ch(c1);
        px[2] = ch(c2);
      }
    });
  }
}

// Runs a checked job: extents are non-zero and Src is set whenever the code needs a source. Setup
// decides the path once for the whole blit. Rows then go through ForVisible, so each path writes
// just the runs it is handed.
void RunBlit(const TBlitJob& J) {
  TDIBSurface& D = *J.Dst->Surface();
  const uint32_t mask = D.ValueMask();
  const int32_t aw = std::abs(J.w), ah = std::abs(J.h);
  const int32_t asw = std::abs(J.sw), ash = std::abs(J.sh);
  const bool needS = UsesSource(J.Code) && J.Src;
  TPattern pat;
  if (UsesPattern(J.Code)) {
    pat.Valid = raster::BrushPaint(*J.Dst, J.Dst->Brush(), pat.Paint);
    // A brush that yields no paint means nothing is drawn, even for codes that also use the
    // source.
    if (!pat.Valid) return;
  }
  // Black and white are colours, not bit patterns, on palette surfaces.
  const bool constFill = J.Rop == BLACKNESS || J.Rop == WHITENESS;
  const uint32_t constVal = D.ColorToPixel(J.Rop == BLACKNESS ? clBlack : clWhite);

  // Destination bounds in normal orientation.
  const int32_t dx0 = J.w > 0 ? J.x : J.x + J.w + 1, dy0 = J.h > 0 ? J.y : J.y + J.h + 1;
  // Equal widths map step to step; others go through NearestIndex. The result is not limited to
  // the source surface, so users of srcCol and srcRow compare it with the bounds before reading.
  auto srcCol = [&](int32_t dx) -> int32_t {  // source x for destination x, or INT32_MIN
    const int32_t i = J.w > 0 ? dx - J.x : J.x - dx;
    const int32_t j = asw == aw ? i : NearestIndex(i, asw, aw);
    return J.sw > 0 ? J.sx + j : J.sx - j;
  };
  auto srcRow = [&](int32_t dy) -> int32_t {
    const int32_t i = J.h > 0 ? dy - J.y : J.y - dy;
    const int32_t j = ash == ah ? i : NearestIndex(i, ash, ah);
    return J.sh > 0 ? J.sy + j : J.sy - j;
  };

  // Filtering applies if either axis is stretched. Without it, or at equal sizes, pixels are taken
  // by nearest index.
  const bool halftone = needS && J.Dst->StretchMode == HALFTONE && (aw != asw || ah != ash);
  TAxisWeights hx, hy;
  if (halftone) {
    hx = HalftoneAxis(aw, asw);
    hy = HalftoneAxis(ah, ash);
  }
  // HALFTONE is separable: each source row is resampled horizontally once (red, green, blue
  // scaled by 4096) and kept while destination rows still need it.
  std::map<int32_t, std::vector<int32_t>> rowCache;
  // Only destination columns on the surface are resampled (a stretch far wider than the
  // surface costs no more than the surface), and only the source columns they read.
  int32_t iLo = 0, iHi = 0, oxLo = 0, oxHi = 0;
  if (halftone) {
    const int32_t dw = D.Width();
    // Steps are counted from the origin, so a mirrored job computes its limits the other way
    // round. With x = 10, w = -3 and a surface 9 wide, iLo is 2, and step 2 is column 8, the last
    // one there.
    iLo = J.w > 0 ? std::max(0, -J.x) : std::max(0, J.x - dw + 1);
    iHi = J.w > 0 ? std::min(aw, dw - J.x) : std::min(aw, J.x + 1);
    // If no column is on the surface, the ranges stay empty and the weight lists are not indexed
    // with an invalid step.
    if (iLo < iHi) {
      // Indices ascend from step to step, so the first tap of the first step and the last tap of
      // the last step bound the source columns needed.
      oxLo = hx.Idx[size_t(hx.First[size_t(iLo)])];
      const int32_t last = iHi - 1;
      oxHi = hx.Idx[size_t(hx.First[size_t(last)] + hx.Count[size_t(last)] - 1)] + 1;
    }
  }
  auto HalftoneRow = [&](int32_t oy) -> const int32_t* {
    // Pointers to cached rows are collected for a whole destination row, and std::map keeps the
    // other entries in place on insertion and erasure. Rows are dropped well behind the current
    // one: shrinking 10 rows to 2, a destination row reads 5, and those more than 12 behind oy go.
    auto it = rowCache.find(oy);
    if (it != rowCache.end()) return it->second.data();
    while (!rowCache.empty() && rowCache.begin()->first < oy - 2 * ash / std::max(1, ah) - 2) rowCache.erase(rowCache.begin());
    const TDIBSurface& src = *J.Src;
    const int32_t syy = std::clamp(J.sh > 0 ? J.sy + oy : J.sy - oy, 0, src.Height() - 1);
    const uint8_t* sr = src.ScanLine(syy);
    std::vector<uint8_t> rgb(size_t(asw) * 3);
    for (int32_t ox = oxLo; ox < oxHi; ++ox) {
      const int32_t sxx = std::clamp(J.sw > 0 ? J.sx + ox : J.sx - ox, 0, src.Width() - 1);
      uint8_t* q = &rgb[size_t(ox) * 3];
      // True-colour bytes are stored blue, green, red and are swapped here. Lower depths go
      // through the surface's colour conversion, so filtering works on colours and not on palette
      // indices.
      if (src.BitCount() >= 24) {
        const uint8_t* p = sr + size_t(sxx) * size_t(src.BitCount() / 8);
        q[0] = p[2]; q[1] = p[1]; q[2] = p[0];
      } else {
        const COLORREF c = src.PixelToColor(ReadPixel(sr, sxx, src.BitCount()));
        q[0] = GetRValue(c); q[1] = GetGValue(c); q[2] = GetBValue(c);
      }
    }
    // Sized for all steps and indexed by step number, although only the steps from iLo to iHi are
    // filled. The pixel loop stays within those.
    std::vector<int32_t> out(size_t(aw) * 3);
    for (int32_t i = iLo; i < iHi; ++i) {
      int32_t a0 = 0, a1 = 0, a2 = 0;
      const int32_t fx = hx.First[size_t(i)];
      for (int32_t k = 0; k < hx.Count[size_t(i)]; ++k) {
        const uint8_t* q = &rgb[size_t(hx.Idx[size_t(fx + k)]) * 3];
        const int32_t wgt = hx.W[size_t(fx + k)];
        a0 += wgt * q[0]; a1 += wgt * q[1]; a2 += wgt * q[2];
      }
      out[size_t(i) * 3] = a0; out[size_t(i) * 3 + 1] = a1; out[size_t(i) * 3 + 2] = a2;
    }
    return rowCache.emplace(oy, std::move(out)).first->second.data();
  };
  std::unique_ptr<TConverter> conv;
  if (needS) conv = std::make_unique<TConverter>(*J.Src, D);
  // The order of the tests matters: conv exists only when a source is needed. A full copy can move
  // pixel values unchanged, since formats and tables are equal.
  const bool fullCopy = needS && J.Code == 0xCC && conv->Raw();
  // Needs whole bytes per pixel and an unmirrored, unstretched width. Heights may differ or be
  // mirrored, because srcRow picks the source row separately.
  const bool plain = fullCopy && !halftone && aw == asw && J.w > 0 && J.sw > 0 && D.BitCount() >= 8;
  const int32_t bpp = D.BitCount();
  const bool bytewise = needS && !halftone && conv->Raw() && aw == asw && J.w > 0 && J.sw > 0 &&
                        (bpp == 24 || bpp == 32) && (J.Code == 0x66 || J.Code == 0x88 || J.Code == 0xEE);

  // Filtered copies between equal true-colour formats leave here. The loop below filters for the
  // remaining cases, such as a palette surface or another raster operation.
  if (halftone && fullCopy && (bpp == 24 || bpp == 32)) {
    if (iLo < iHi) HalftoneTrueColourCopy(J, hx, hy, iLo, iHi, oxLo, oxHi, dx0, dy0);
    return;
  }
  for (int32_t dy = dy0; dy < dy0 + ah; ++dy) {
    int32_t sRow = 0;
    if (needS && !halftone) {
      sRow = srcRow(dy);
      // A destination row whose source row lies outside the source keeps its pixels. Filtered jobs
      // skip this test, as they clamp their rows instead.
      if (sRow < 0 || sRow >= J.Src->Height()) continue;
    }
    uint8_t* drow = (dy >= 0 && dy < D.Height()) ? D.ScanLine(dy) : nullptr;
    if (!drow) continue;
    const uint8_t* srow = needS && !halftone ? J.Src->ScanLine(sRow) : nullptr;
    std::vector<const int32_t*> rowPtrs;
    if (halftone) {
      const int32_t r = J.h > 0 ? dy - J.y : J.y - dy;
      for (int32_t ky = 0; ky < hy.Count[size_t(r)]; ++ky) rowPtrs.push_back(HalftoneRow(hy.Idx[size_t(hy.First[size_t(r)] + ky)]));
    }
    raster::ForVisible(*J.Dst, dy, dx0, dx0 + aw, [&](int32_t a, int32_t b) {
      if (bytewise) {
        // Same-format true-colour rows, no stretch: the operation runs on the colour bytes.
        int32_t sa = srcCol(a), sb = srcCol(b - 1) + 1;
        // Cuts the part of the run that has no source, moving the destination edge by the same
        // amount. If sa is -3, a moves 3 to the right and sa becomes 0. The next line does the
        // same at the right end, and the run may vanish.
        if (sa < 0) { a += -sa; sa = 0; }
        if (sb > J.Src->Width()) { b -= sb - J.Src->Width(); sb = J.Src->Width(); }
        if (a >= b) return;
        const int32_t bytes = bpp / 8;
        uint8_t* dp = drow + size_t(a) * bytes;
        const uint8_t* sp = srow + size_t(sa) * bytes;
        const size_t n = size_t(b - a);
        // Three bytes of each pixel are combined. In 32-bit pixels the fourth byte is left as it
        // was.
        for (size_t k = 0; k < n; ++k, dp += bytes, sp += bytes)
          for (int32_t c = 0; c < 3; ++c) {
            const uint8_t sv = sp[c], dv = dp[c];
            dp[c] = J.Code == 0x66 ? uint8_t(sv ^ dv) : J.Code == 0x88 ? uint8_t(sv & dv) : uint8_t(sv | dv);
          }
        return;
      }
      if (plain) {
        // Same format, no stretch: whole bytes per row, source read first by memmove.
        int32_t sa = srcCol(a), sb = srcCol(b - 1) + 1;
        if (sa < 0) { a += -sa; sa = 0; }
        if (sb > J.Src->Width()) { b -= sb - J.Src->Width(); sb = J.Src->Width(); }
        if (a >= b) return;
        const int32_t bytes = bpp / 8;
        std::memmove(drow + size_t(a) * bytes, srow + size_t(sa) * bytes, size_t(b - a) * bytes);
        return;
      }
      for (int32_t dx = a; dx < b; ++dx) {
        uint32_t S = 0;
        if (needS) {
          if (halftone) {
            const int32_t i = J.w > 0 ? dx - J.x : J.x - dx;
            const int32_t r = J.h > 0 ? dy - J.y : J.y - dy;
            // Second half of the filter: the prepared rows are combined with their vertical
            // weights. 64-bit sums hold the product of both weights and the colour value.
            int64_t acc[3] = {0, 0, 0};
            const int32_t fy = hy.First[size_t(r)];
            for (int32_t ky = 0; ky < hy.Count[size_t(r)]; ++ky) {
              const int32_t* hr = rowPtrs[size_t(ky)];
              const int64_t wy = hy.W[size_t(fy + ky)];
              acc[0] += wy * hr[3 * i];
              acc[1] += wy * hr[3 * i + 1];
              acc[2] += wy * hr[3 * i + 2];
            }
            const auto ch = [](int64_t v) { return static_cast<uint8_t>(std::min<int64_t>(255, (v + (1 << 23)) >> 24)); };
            if (fullCopy && (bpp == 24 || bpp == 32)) {
              // A plain copy into true colour: blue, green, red bytes, nothing else touched.
              uint8_t* px = drow + size_t(dx) * size_t(bpp / 8);
              px[0] = ch(acc[2]);
              px[1] = ch(acc[1]);
              px[2] = ch(acc[0]);
              continue;
            }
            // The blended colour usually has no exact entry in a palette or 16-bit surface, so it
            // is mapped to a pixel value before the raster operation is applied.
            S = D.ColorToPixel(RGB(ch(acc[0]), ch(acc[1]), ch(acc[2])));
          } else {
            const int32_t sc = srcCol(dx);
            if (sc < 0 || sc >= J.Src->Width()) continue;
            S = (*conv)(ReadPixel(srow, sc, J.Src->BitCount()));
          }
        }
        // The old value is needed for operations that read the destination, and for keeping the
        // bits outside the value mask.
        const uint32_t Dv = ReadPixel(drow, dx, bpp);
        uint32_t r;
        // Bits outside the mask keep their old state for fills and raster operations. A full copy
        // in one format takes the source value whole, without masking.
        if (constFill) r = (constVal & mask) | (Dv & ~mask);
        else if (fullCopy && !halftone) r = S;
        else r = (ApplyRop3(J.Code, pat.Valid ? pat.At(dx, dy) : 0, S, Dv) & mask) | (Dv & ~mask);
        WritePixel(drow, dx, bpp, r);
      }
    });
  }
}

bool DoBlit(HDC Dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC Src, int32_t sx, int32_t sy, int32_t sw,
            int32_t sh, uint32_t Rop) {
  if (!Dst || !Dst->Surface()) return false;
  // The operation's truth table is the third byte of Rop: SRCCOPY, 0x00CC0020, gives 0xCC. RunBlit
  // still gets the full value to recognise black and white fills.
  const uint8_t code = static_cast<uint8_t>(Rop >> 16);
  if (w == 0 || h == 0) return true;
  TBlitJob j{Dst, nullptr, x, y, w, h, sx, sy, sw, sh, code, Rop};
  // Declared out here because the job may point to it until RunBlit returns.
  TDIBSurface snapshot;
  if (UsesSource(code)) {
    // A source context is required just when the operation reads one, so fills and pattern
    // operations may pass null. Zero extents on either side count as success with nothing to draw.
    if (!Src || !Src->Surface()) return false;
    if (sw == 0 || sh == 0) return true;
    const TDIBSurface* s = Src->Surface();
    j.Src = s;
    if (s == Dst->Surface()) {
      // Same surface: blit from a copy of the source rectangle so overlaps read the old pixels.
      const TRect sr = NormalizeRect(TRect{sx, sy, sw > 0 ? sx + sw : sx + sw + 1, sh > 0 ? sy + sh : sy + sh + 1});
      TRect clip;
      if (!IntersectRect(clip, sr, s->BoundsRect())) return true;
      // The snapshot has the full size of the surface, so source coordinates need no shift, but
      // just the rows the rectangle touches are filled. It takes the colour table too, which keeps
      // the formats equal and the fast paths open.
      snapshot.Reallocate(s->Width(), s->Height(), s->BitCount(), s->Is555());
      snapshot.ColorTable() = s->ColorTable();
      for (int32_t yy = clip.Top; yy < clip.Bottom; ++yy) {
        const size_t row = static_cast<size_t>(s->Stride());
        // The smaller stride limits the copy, since a surface wrapped around a caller's rows may
        // have longer rows than the snapshot.
        std::memcpy(snapshot.ScanLine(yy), s->ScanLine(yy), std::min<size_t>(row, size_t(snapshot.Stride())));
      }
      j.Src = &snapshot;
    }
  }
  RunBlit(j);
  return true;
}

}  // namespace

bool BitBlt(HDC Dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC Src, int32_t sx, int32_t sy, uint32_t Rop) {
  return DoBlit(Dst, x, y, w, h, Src, sx, sy, w, h, Rop);
}

bool StretchBlt(HDC Dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC Src, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, uint32_t Rop) {
  return DoBlit(Dst, x, y, w, h, Src, sx, sy, sw, sh, Rop);
}

// ---------------------------------------------------------------------------
// Packed DIBs

namespace {
// Header fields are little-endian and may sit at any address, so they are put together byte by
// byte, whatever the host's byte order or alignment rules.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

// Format of a DIB header: false when we cannot draw it.
bool DibFormat(const TBitmapInfoHeader& H, const uint8_t* Info, bool& Is555) {
  Is555 = false;
  // The known header sizes (plain, with masks, V4, V5); anything else is not a DIB header.
  if (H.biSize != 40 && H.biSize != 52 && H.biSize != 56 && H.biSize != 108 && H.biSize != 124) return false;
  // A negative height is valid and means the rows are stored top-down; a width has no such meaning
  // and must be positive.
  if (H.biWidth <= 0 || H.biHeight == 0 || H.biPlanes != 1) return false;
  // Sizes whose rows or image could not be addressed are refused, not wrapped around.
  if (H.biHeight == INT32_MIN || int64_t(H.biWidth) * H.biBitCount > (int64_t(1) << 33)) return false;
  // The height INT32_MIN had to go first, as its absolute value does not fit an int32_t. Rows are
  // limited to 2^33 bits by now, so their length of at most 2^30 bytes fits one.
  if (int64_t(TDIBSurface::BytesPerRow(H.biWidth, H.biBitCount)) * std::abs(H.biHeight) > (int64_t(1) << 40)) return false;
  switch (H.biBitCount) {
    case 1: case 4: case 8: case 24: return H.biCompression == BI_RGB;
    case 16:
      // Without masks, 16-bit pixels are 5-5-5. With masks, the 5-5-5 and 5-6-5 sets are accepted,
      // and other layouts are refused because the surface has no way to express them.
      if (H.biCompression == BI_RGB) { Is555 = true; return true; }
      if (H.biCompression == BI_BITFIELDS) {
        const uint32_t r = Get32(Info + 40), g = Get32(Info + 44), b = Get32(Info + 48);
        if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) { Is555 = true; return true; }
        return r == 0xF800 && g == 0x07E0 && b == 0x001F;
      }
      return false;
    case 32:
      if (H.biCompression == BI_RGB) return true;
      if (H.biCompression == BI_BITFIELDS)
        return Get32(Info + 40) == 0xFF0000 && Get32(Info + 44) == 0xFF00 && Get32(Info + 48) == 0xFF;
      return false;
    default: return false;
  }
}

// The header carries no length of what follows it, so the caller must supply 4 bytes for each of
// ColorCount() entries. The list can be shorter than the depth allows; callers extend it so that
// each possible index has an entry.
std::vector<TRGBQuad> DibColors(const TBitmapInfoHeader& H, const uint8_t* Info) {
  std::vector<TRGBQuad> t;
  const uint32_t n = H.ColorCount();
  // Masks (BI_BITFIELDS) follow a 40-byte header and sit inside the longer ones.
  const uint8_t* p = Info + H.biSize + (H.biSize == 40 && H.biCompression == BI_BITFIELDS ? 12 : 0);
  for (uint32_t i = 0; i < n; ++i, p += 4) t.push_back(TRGBQuad{p[0], p[1], p[2], 0});
  return t;
}
}  // namespace

// Reads the 40 bytes shared by the accepted header sizes, so d must hold at least that many.
// Height is kept signed, because its sign tells the row order.
void TBitmapInfoHeader::ReadFrom(const uint8_t* d) {
  biSize = Get32(d);
  biWidth = static_cast<int32_t>(Get32(d + 4));
  biHeight = static_cast<int32_t>(Get32(d + 8));
  biPlanes = Get16(d + 12);
  biBitCount = Get16(d + 14);
  biCompression = Get32(d + 16);
  biSizeImage = Get32(d + 20);
  biXPelsPerMeter = static_cast<int32_t>(Get32(d + 24));
  biYPelsPerMeter = static_cast<int32_t>(Get32(d + 28));
  biClrUsed = Get32(d + 32);
  biClrImportant = Get32(d + 36);
}

void TBitmapInfoHeader::WriteTo(uint8_t* d) const {
  Put32(d, biSize);
  Put32(d + 4, static_cast<uint32_t>(biWidth));
  Put32(d + 8, static_cast<uint32_t>(biHeight));
  Put16(d + 12, biPlanes);
  Put16(d + 14, biBitCount);
  Put32(d + 16, biCompression);
  Put32(d + 20, biSizeImage);
  Put32(d + 24, static_cast<uint32_t>(biXPelsPerMeter));
  Put32(d + 28, static_cast<uint32_t>(biYPelsPerMeter));
  Put32(d + 32, biClrUsed);
  Put32(d + 36, biClrImportant);
}

// Zero stands for a full table, and a larger count is cut to it. At 4 bits, 0 and 300 both give
// 16, while 5 gives 5.
uint32_t TBitmapInfoHeader::ColorCount() const {
  if (biBitCount > 8) return 0;
  const uint32_t full = 1u << biBitCount;
  return (biClrUsed == 0 || biClrUsed > full) ? full : biClrUsed;
}

// The caller owns the returned surface; Bits, if asked for, points into its memory and lasts no
// longer than that. Header problems and a failed allocation both give null and leave Bits
// unwritten.
HBITMAP CreateDIBSection(HDC, const void* BitmapInfo, uint32_t Usage, void** Bits, void*, uint32_t) {
  if (!BitmapInfo || Usage != DIB_RGB_COLORS) return nullptr;
  const auto* info = static_cast<const uint8_t*>(BitmapInfo);
  TBitmapInfoHeader h;
  h.ReadFrom(info);
  bool is555 = false;
  if (!DibFormat(h, info, is555)) return nullptr;
  auto* s = new TDIBSurface();
  try {
    s->Reallocate(h.biWidth, std::abs(h.biHeight), h.biBitCount, is555);
  } catch (const Exception&) {
    delete s;
    return nullptr;
  }
  if (h.biBitCount <= 8) {
    std::vector<TRGBQuad> t = DibColors(h, info);
    t.resize(size_t(1) << h.biBitCount);
    s->ColorTable() = t;
  }
  if (Bits) *Bits = s->Bits();
  return s;
}

namespace {

// Run-length DIBs: decoded into an 8-bit surface; the pixels the data skips are left alone,
// through a clip of the destination pixels whose source pixel the data set.
int32_t StretchRleDIBits(HDC DC, int32_t xDst, int32_t yDst, int32_t wDst, int32_t hDst, int32_t xSrc, int32_t ySrc,
                         int32_t wSrc, int32_t hSrc, const void* Bits, const uint8_t* Info, const TBitmapInfoHeader& h,
                         uint32_t Rop) {
  if (h.biSize != 40 && h.biSize != 52 && h.biSize != 56 && h.biSize != 108 && h.biSize != 124) return 0;
  // The encoded data has no other length than biSizeImage, which bounds the decoder, so zero is
  // refused here although plain DIBs do without it.
  if (!Bits || h.biSizeImage == 0 || h.biWidth <= 0 || h.biHeight <= 0 || h.biPlanes != 1) return 0;
  if (h.biBitCount != (h.biCompression == BI_RLE8 ? 8 : 4)) return 0;
  if (wDst == 0 || hDst == 0) return 0;
  // Only the destination pixels on the surface can change: nothing else is worked out.
  const TRect box = NormalizeRect(TRect{xDst, yDst, wDst > 0 ? xDst + wDst : xDst + wDst + 1,
                                        hDst > 0 ? yDst + hDst : yDst + hDst + 1});
  TRect vis;
  // A stretch wholly off the surface reports its full height, like one that was drawn, and the
  // data is not decoded.
  if (!IntersectRect(vis, box, DC->Surface()->BoundsRect())) return std::abs(hDst);
  // One byte per pixel in each array, bottom row first: the colour index, and whether the data set
  // that pixel. 4-bit data is widened as well, so the temporary surface has 8 bits in both cases.
  std::vector<uint8_t> index, written;
  if (!DecodeDibRle(static_cast<const uint8_t*>(Bits), h.biSizeImage, h.biCompression, h.biWidth, h.biHeight, index,
                    written))
    return 0;
  const int32_t W = h.biWidth, H = h.biHeight;
  TDIBSurface src;
  src.Stock = true;
  try {
    src.Reallocate(W, H, 8);
  } catch (const Exception&) {
    return 0;
  }
  std::vector<TRGBQuad> t = DibColors(h, Info);
  t.resize(256);
  src.ColorTable() = t;
  for (int32_t r = 0; r < H; ++r) std::memcpy(src.ScanLine(H - 1 - r), index.data() + size_t(r) * size_t(W), size_t(W));
  // The source rectangle counts rows from the bottom, the surface from the top. With H = 100, ySrc
  // = 10 and hSrc = 20 it starts at surface row 70.
  const int32_t sy = hSrc >= 0 ? H - ySrc - hSrc : H - 1 - ySrc;
  // The destination pixels whose source pixel the data set, row by row.
  std::vector<std::vector<int32_t>> rows(size_t(vis.Height()));
  // Turns stretches of non-zero bytes into pairs of start and end, the end exclusive, moved by
  // shift into destination columns. With columns 2 to 4 set and a shift of 10 it adds 12 and 15.
  auto addRun = [&](int32_t r, const uint8_t* line, int32_t from, int32_t to, int32_t shift) {
    for (int32_t x = from; x < to;) {
      if (!line[x]) { ++x; continue; }
      const int32_t a = x;
      while (x < to && line[x]) ++x;
      rows[size_t(r)].push_back(a + shift);
      rows[size_t(r)].push_back(x + shift);
    }
  };
  if (wDst == wSrc && hDst == hSrc && wDst > 0 && hDst > 0) {
    // One to one: destination (x, y) takes source (x - xDst + xSrc, y - yDst + sy).
    const int32_t shift = xDst - xSrc;
    // The limits are source columns: the visible part moved back by shift, the source rectangle
    // and the image itself. An empty range adds no runs.
    const int32_t from = std::max({vis.Left - shift, xSrc, 0}), to = std::min({vis.Right - shift, xSrc + wSrc, W});
    for (int32_t r = 0; r < vis.Height(); ++r) {
      const int64_t s = int64_t(vis.Top + r) - yDst + sy;  // surface row, from the top
      if (s < sy || s >= int64_t(sy) + hSrc || s < 0 || s >= H) continue;
      addRun(r, written.data() + size_t(H - 1 - s) * size_t(W), from, to, shift);
    }
  } else {
    // Stretched: the mask goes through the same blit as the colours.
    TDIBSurface mask, hit;
    mask.Stock = hit.Stock = true;
    try {
      mask.Reallocate(W, H, 8);
      // Just the visible part of the stretched mask is kept, so a huge stretch needs no more
      // memory than the surface it hits. The blit below shifts its origin to match.
      hit.Reallocate(vis.Width(), vis.Height(), 8);
    } catch (const Exception&) {
      return 0;
    }
    for (int32_t r = 0; r < H; ++r)
      std::memcpy(mask.ScanLine(H - 1 - r), written.data() + size_t(r) * size_t(W), size_t(W));
    TDeviceContext m, d;
    m.Select(&mask);
    d.Select(&hit);
    // The mask is a yes or no for each pixel. Nearest sampling keeps it so, where filtering would
    // blend set and unset pixels.
    d.StretchMode = COLORONCOLOR;
    DoBlit(&d, xDst - vis.Left, yDst - vis.Top, wDst, hDst, &m, xSrc, sy, wSrc, hSrc, SRCCOPY);
    for (int32_t r = 0; r < vis.Height(); ++r) addRun(r, hit.ScanLine(r), 0, vis.Width(), vis.Left);
  }
  TRegion set;
  set.SetRows(vis.Top, rows);
  // SetClipRegion replaces the caller's region, so a copy is taken first and put back after the
  // blit. Null stands for no clip, and then the set pixels alone form the region.
  std::unique_ptr<TRegion> saved = DC->ClipRegion() ? std::make_unique<TRegion>(*DC->ClipRegion()) : nullptr;
  DC->SetClipRegion(std::make_unique<TRegion>(saved ? TRegion::Combine(*saved, set, RGN_AND) : set));
  TDeviceContext srcDC;
  srcDC.Select(&src);
  DoBlit(DC, xDst, yDst, wDst, hDst, &srcDC, xSrc, sy, wSrc, hSrc, Rop);
  DC->SetClipRegion(std::move(saved));
  return std::abs(hDst);
}

}  // namespace

int32_t StretchDIBits(HDC DC, int32_t xDst, int32_t yDst, int32_t wDst, int32_t hDst, int32_t xSrc, int32_t ySrc,
                      int32_t wSrc, int32_t hSrc, const void* Bits, const void* BitmapInfo, uint32_t Usage,
                      uint32_t Rop) {
  if (!DC || !DC->Surface() || !BitmapInfo || Usage != DIB_RGB_COLORS) return 0;
  const auto* info = static_cast<const uint8_t*>(BitmapInfo);
  TBitmapInfoHeader h;
  h.ReadFrom(info);
  // Run-length data branches off before DibFormat, which refuses these compressions.
  if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4)
    return StretchRleDIBits(DC, xDst, yDst, wDst, hDst, xSrc, ySrc, wSrc, hSrc, Bits, info, h, Rop);
  bool is555 = false;
  if (!DibFormat(h, info, is555)) return 0;
  const uint8_t code = static_cast<uint8_t>(Rop >> 16);
  const int32_t H = std::abs(h.biHeight);
  TDIBSurface src;
  src.Stock = true;
  // Operations that read no source may come without Bits; src then stays empty and is not read.
  if (UsesSource(code)) {
    if (!Bits) return 0;
    const int32_t stride = TDIBSurface::BytesPerRow(h.biWidth, h.biBitCount);
    auto* bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(Bits));
    // The caller's pixels are borrowed, not copied, and are just read here. Borrow wants the
    // bottom row: in a bottom-up image that is the first one, in a top-down image the last, with a
    // negative stride. For 3 rows of 8 bytes it starts at byte 16 and steps by -8.
    if (h.biHeight > 0) src.Borrow(bits, h.biWidth, H, h.biBitCount, stride, is555);
    else src.Borrow(bits + int64_t(stride) * (H - 1), h.biWidth, H, h.biBitCount, -stride, is555);
    if (h.biBitCount <= 8) {
      std::vector<TRGBQuad> t = DibColors(h, info);
      t.resize(size_t(1) << h.biBitCount);
      src.ColorTable() = t;
    }
  }
  // Bottom-up source rectangles are counted from the bottom row.
  int32_t sy = ySrc;
  // Top-down images already count rows from the top, so their ySrc is used as it is.
  if (h.biHeight > 0) sy = hSrc >= 0 ? H - ySrc - hSrc : H - 1 - ySrc;
  TDeviceContext srcDC;
  srcDC.Select(&src);
  if (!DoBlit(DC, xDst, yDst, wDst, hDst, &srcDC, xSrc, sy, wSrc, hSrc, Rop)) return 0;
  return std::abs(hDst);
}

// Returns the number of entries copied: fewer than Count when the table ends first, and 0 when
// Start is past its end or the surface has no table.
uint32_t GetDIBColorTable(HDC DC, uint32_t Start, uint32_t Count, TRGBQuad* Colors) {
  if (!DC || !DC->Surface() || !Colors) return 0;
  const auto& t = DC->Surface()->ColorTable();
  uint32_t n = 0;
  for (uint32_t i = Start; i < t.size() && n < Count; ++i) Colors[n++] = t[i];
  return n;
}

uint32_t SetDIBColorTable(HDC DC, uint32_t Start, uint32_t Count, const TRGBQuad* Colors) {
  if (!DC || !DC->Surface() || !Colors) return 0;
  auto& t = DC->Surface()->ColorTable();
  uint32_t n = 0;
  for (uint32_t i = Start; i < t.size() && n < Count; ++i, ++n) {
    t[i] = Colors[n];
    // The reserved byte is cleared whatever the caller passed, so entries look like those read
    // from a DIB header.
    t[i].rgbReserved = 0;
  }
  return n;
}

}  // namespace platform
