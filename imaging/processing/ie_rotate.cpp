// Three-shear, nearest-pixel and interpolating rotation. The pixels are gathered into
// plain buffers (one row after the other, no padding), turned there, and handed back to
// the bitmap through a temporary image, so the storage of the bitmap plays no part.
// Right-angle turns and the nearest rotation work on row addresses instead: rows of memory
// images are read in place and written straight into the new image, other storages still
// go through the buffers.
#include "imaging/processing/ie_rotate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/processing/ie_work_image.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {

// Pixels of one image, b bytes each, rows packed; for ie1g (b = 0) rows of (w + 7) / 8 bytes.
struct TPixBuf {
  int32_t w = 0, h = 0, b = 0;
  std::vector<uint8_t> data;
  int32_t RowBytes() const { return b == 0 ? (w + 7) / 8 : w * b; }
  uint8_t* Row(int32_t y) { return data.data() + size_t(y) * size_t(RowBytes()); }
  const uint8_t* Row(int32_t y) const { return data.data() + size_t(y) * size_t(RowBytes()); }
  uint8_t* At(int32_t x, int32_t y) { return Row(y) + size_t(x) * size_t(b); }
  const uint8_t* At(int32_t x, int32_t y) const { return Row(y) + size_t(x) * size_t(b); }
  void Resize(int32_t W, int32_t H, int32_t B) {
    w = W;
    h = H;
    b = B;
    data.assign(size_t(std::max(W, 0)) * size_t(std::max(H, 0)) * size_t(std::max(B, 1)), 0);
  }
  void FillWith(const uint8_t* px) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) std::memcpy(At(x, y), px, size_t(b));
  }
};

TPixBuf ReadBuf(TIEBitmap* bmp) {
  TPixBuf p;
  p.Resize(bmp->Width(), bmp->Height(), bmp->BitCount() / 8);
  const int32_t n = p.RowBytes();
  for (int32_t y = 0; y < p.h; ++y) std::memcpy(p.Row(y), bmp->ScanLine(y), size_t(n));
  return p;
}

// The bitmap takes the buffer over: size, rows; its format, palette and alpha object stay.
void StoreBuf(TIEBitmap* bmp, const TPixBuf& p) {
  // A turn whose rounding leaves no pixels keeps the picture.
  if (p.w <= 0 || p.h <= 0) return;
  auto temp = IENewWorkImage(ieMemory);
  IEAllocateWorkImage(*temp, p.w, p.h, bmp->PixelFormat());
  if (bmp->PixelFormat() == ie8p) bmp->CopyPaletteTo(temp.get());
  const int32_t n = p.RowBytes();
  for (int32_t y = 0; y < p.h; ++y) std::memcpy(temp->ScanLine(y), p.Row(y), size_t(n));
  temp->FlushMappedRows();
  IETakeWorkImage(*bmp, *temp);
}

// Transposes an 8x8 bit matrix, rows m[0..7] with bit 7 as column 0: afterwards row i holds
// what column i held. Three rounds of masked swaps (2x2, then 4x4, then the 8x8 halves).
inline uint64_t Transpose8x8(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

// Row addresses of an image: W pixels of b bytes (b = 0: bits) in each of H rows.
struct TRows {
  int32_t w = 0, h = 0, b = 0;
  std::vector<uint8_t*> rows;
  int32_t RowBytes() const { return b == 0 ? (w + 7) / 8 : w * b; }
};

TRows RowsOf(TPixBuf& p) {
  TRows r{p.w, p.h, p.b, std::vector<uint8_t*>(size_t(std::max(p.h, 0)))};
  for (int32_t y = 0; y < p.h; ++y) r.rows[size_t(y)] = p.Row(y);
  return r;
}

// Quarter turn of a 1-bit image eight rows by eight columns at a time. Source rows are
// gathered so that each 8x8 block becomes one whole target byte after the transpose; the
// columns past the source width are never stored. Every byte of the target rows is written,
// its padding bits clear.
void Turn90Bits(const TRows& s, const TRows& t, bool Clockwise) {
  const int32_t W = s.w, H = s.h, sn = s.RowBytes(), tn = t.RowBytes();
  for (int32_t tb = 0; tb < tn; ++tb) {
    // Target byte tb covers target columns 8tb..8tb+7, i.e. these source rows (or none).
    const uint8_t* rows[8];
    for (int32_t k = 0; k < 8; ++k) {
      const int32_t tx = tb * 8 + k;
      rows[k] = tx < H ? s.rows[size_t(Clockwise ? H - 1 - tx : tx)] : nullptr;
    }
    for (int32_t xb = 0; xb < sn; ++xb) {
      uint64_t m = 0;  // row k in byte 7 - k
      for (int32_t k = 0; k < 8; ++k)
        if (rows[k]) m |= uint64_t(rows[k][xb]) << (8 * (7 - k));
      m = Transpose8x8(m);
      for (int32_t i = 0; i < 8; ++i) {
        const int32_t x = xb * 8 + i;
        if (x >= W) break;
        t.rows[size_t(Clockwise ? x : W - 1 - x)][tb] = uint8_t(m >> (8 * (7 - i)));
      }
    }
  }
}

// Quarter turn of whole-byte pixels in square tiles, so that both the rows read and the
// rows written stay in cache.
template <int32_t B>
void Turn90Bytes(const TRows& s, const TRows& t, bool Clockwise) {
  constexpr int32_t Tile = 64;
  const size_t b = size_t(B > 0 ? B : s.b);
  const int32_t W = s.w, H = s.h;
  for (int32_t y0 = 0; y0 < H; y0 += Tile)
    for (int32_t x0 = 0; x0 < W; x0 += Tile) {
      const int32_t y1 = std::min(y0 + Tile, H), x1 = std::min(x0 + Tile, W);
      for (int32_t x = x0; x < x1; ++x) {
        // Target row of source column x; the column runs along it.
        uint8_t* out = t.rows[size_t(Clockwise ? x : W - 1 - x)];
        const size_t sx = size_t(x) * b;
        if (Clockwise) {
          uint8_t* o = out + size_t(H - 1 - y0) * b;
          for (int32_t y = y0; y < y1; ++y, o -= b) std::memcpy(o, s.rows[size_t(y)] + sx, b);
        } else {
          uint8_t* o = out + size_t(y0) * b;
          for (int32_t y = y0; y < y1; ++y, o += b) std::memcpy(o, s.rows[size_t(y)] + sx, b);
        }
      }
    }
}

// Quarter turn from s into t (t.w = s.h, t.h = s.w, same pixel size): clockwise
// (x, y) -> (H - 1 - y, x), counter-clockwise (x, y) -> (y, W - 1 - x).
void Turn90(const TRows& s, const TRows& t, bool Clockwise) {
  switch (s.b) {
    case 0: Turn90Bits(s, t, Clockwise); break;
    case 1: Turn90Bytes<1>(s, t, Clockwise); break;
    case 3: Turn90Bytes<3>(s, t, Clockwise); break;
    case 4: Turn90Bytes<4>(s, t, Clockwise); break;
    default: Turn90Bytes<0>(s, t, Clockwise); break;
  }
}

// Bit order of a byte reversed.
constexpr std::array<uint8_t, 256> ReversedBits = [] {
  std::array<uint8_t, 256> r{};
  for (int32_t i = 0; i < 256; ++i)
    for (int32_t k = 0; k < 8; ++k)
      if (i & (1 << k)) r[size_t(i)] |= uint8_t(0x80 >> k);
  return r;
}();

void Turn180(const TRows& s, const TRows& t) {
  if (s.b == 0) {
    // Each row is read backwards a byte at a time with reversed bits, then moved left by the
    // padding bits of the source row so that pixel W - 1 lands on bit 0; the padding drops out.
    const int32_t n = s.RowBytes(), sh = n * 8 - s.w;
    for (int32_t y = 0; y < s.h; ++y) {
      const uint8_t* in = s.rows[size_t(y)];
      uint8_t* out = t.rows[size_t(s.h - 1 - y)];
      for (int32_t j = 0; j < n; ++j) {
        const uint32_t hi = ReversedBits[in[n - 1 - j]], lo = j + 1 < n ? ReversedBits[in[n - 2 - j]] : 0;
        out[j] = uint8_t(((hi << 8 | lo) << sh) >> 8);
      }
    }
    return;
  }
  const size_t b = size_t(s.b);
  for (int32_t y = 0; y < s.h; ++y) {
    const uint8_t* in = s.rows[size_t(y)];
    uint8_t* out = t.rows[size_t(s.h - 1 - y)] + size_t(s.w - 1) * b;
    for (int32_t x = 0; x < s.w; ++x, in += b, out -= b) std::memcpy(out, in, b);
  }
}

TPixBuf Turn90(TPixBuf& s, bool Clockwise) {
  TPixBuf t;
  t.Resize(s.h, s.w, s.b);
  Turn90(RowsOf(s), RowsOf(t), Clockwise);
  return t;
}

// A right-angle turn of a bitmap (quarter = 0: half turn) into Target, allocated in
// Source's format with its palette. Rows of memory images are used in place, so that no
// more than the target is allocated; other storages go through buffers. A Target that cannot
// be allocated raises EOutOfMemory.
void TurnBitmap(TIEBitmap* Source, TIEBitmap* Target, int32_t quarter) {
  const TIEPixelFormat pf = Source->PixelFormat();
  const int32_t W = Source->Width(), H = Source->Height(), b = pf == ie1g ? 0 : Source->BitCount() / 8;
  const bool half = quarter == 0;
  IEAllocateWorkImage(*Target, half ? W : H, half ? H : W, pf);
  if (pf == ie8p) Source->CopyPaletteTo(Target);
  TPixBuf sbuf, tbuf;
  TRows s{W, H, b, {}}, t{Target->Width(), Target->Height(), b, {}};
  if (Source->Location() == ieMemory) {
    for (int32_t y = 0; y < H; ++y) s.rows.push_back(static_cast<uint8_t*>(Source->ScanLine(y)));
  } else {
    sbuf = ReadBuf(Source);
    s = RowsOf(sbuf);
  }
  const bool direct = Target->Location() == ieMemory;
  if (direct) {
    for (int32_t y = 0; y < t.h; ++y) t.rows.push_back(static_cast<uint8_t*>(Target->ScanLine(y)));
  } else {
    tbuf.Resize(t.w, t.h, b);
    t = RowsOf(tbuf);
  }
  if (half)
    Turn180(s, t);
  else
    Turn90(s, t, quarter > 0);
  if (!direct)
    for (int32_t y = 0; y < t.h; ++y) std::memcpy(Target->ScanLine(y), tbuf.Row(y), size_t(t.RowBytes()));
  Target->FlushMappedRows();
}

// The bitmap turned by a right angle in place: quarter 1 clockwise, -1 counter-clockwise,
// 0 half; its format, palette and alpha object stay.
void TurnInPlace(TIEBitmap* bmp, int32_t quarter) {
  auto temp = IENewWorkImage(ieMemory);
  TurnBitmap(bmp, temp.get(), quarter);
  IETakeWorkImage(*bmp, *temp);
}

// Fixed-point blend of two pixels with 12-bit weights D (prev) and E (cur).
inline void Blend(uint8_t* d, const uint8_t* prev, const uint8_t* cur, int32_t D, int32_t E, int32_t b) {
  for (int32_t c = 0; c < b; ++c) {
    const int64_t v = platform::Round((double(prev[c]) * D + double(cur[c]) * E + 2048) / 4096.0);
    d[c] = uint8_t(std::clamp<int64_t>(v, 0, 255));
  }
}

void ShearRotateBuf(TIEBitmap* bmp, bool AntiAlias, platform::TObject* Sender, const TIEProgressEvent& OnProgress,
                    const uint8_t* bg, double Angle) {
  TPixBuf T = ReadBuf(bmp);
  const int32_t b = T.b;
  const int64_t t = int64_t(std::trunc(Angle * 1000)) % 360000;
  double c = double(t) / 1000;
  while (c > 45) {
    T = Turn90(T, false);
    c -= 90;
  }
  while (c < -45) {
    T = Turn90(T, true);
    c += 90;
  }
  if (c == 0) {
    StoreBuf(bmp, T);
    return;
  }
  const long double pi = std::numbers::pi_v<long double>;
  const double a = double(c * pi / 180);
  const int32_t W = T.w, H = T.h;
  const double k1 = std::fabs(std::sin(a / 2) / std::cos(a / 2)), k2 = std::fabs(std::sin(a));
  const int32_t S1 = int32_t(platform::Round(H * k1 + W + 1));
  const int32_t L = int32_t(platform::Round((S1 - W) * k2));
  int32_t H2 = int32_t(platform::Round(k2 * S1 + H + 1));
  const int32_t U = int32_t(platform::Round(k1 * (H2 - H - L)));
  H2 = int32_t(platform::Round(double(H2) - 2.0 * L));
  const int32_t W3 = int32_t(platform::Round(k1 * H2 + S1 + 1 - 2 * U));
  const double step = 100.0 / (H + S1 + H2);
  // The picture is stored back in its own pixel format: a handler that changes it stops the turn.
  const TIEBitmapGuard guard{bmp};
  auto progress = [&](double v) {
    return !OnProgress.Assigned() || IEGuardedProgress(guard, OnProgress, Sender, int32_t(v));
  };
  // Pass 1: rows of T shifted right into B1.
  TPixBuf B1;
  B1.Resize(S1, H, b);
  B1.FillWith(bg);
  for (int32_t y = 0; y < H; ++y) {
    const double o = a > 0 ? y * k1 : (H - y) * k1;
    const int32_t n = int32_t(platform::Round(o));
    if (!AntiAlias) {
      for (int32_t x = 0; x < W; ++x)
        if (n + x >= 0 && n + x < S1) std::memcpy(B1.At(n + x, y), T.At(x, y), size_t(b));
    } else {
      const int32_t D = int32_t(std::trunc((o - n) * 4096)), E = 4096 - D;
      const uint8_t* prev = bg;
      for (int32_t x = 0; x < W; ++x) {
        const uint8_t* cur = T.At(x, y);
        if (n + x >= 0 && n + x < S1) Blend(B1.At(n + x, y), prev, cur, D, E, b);
        prev = cur;
      }
      if (D > 0 && n + W < S1 && n + W >= 0) Blend(B1.At(n + W, y), prev, bg, D, E, b);
    }
    if (!progress(y * step)) return;
  }
  // Pass 2: columns of B1 shifted down into B2.
  TPixBuf B2;
  B2.Resize(S1, H2, b);
  B2.FillWith(bg);
  for (int32_t x = 0; x < S1; ++x) {
    const double o = a > 0 ? (S1 - x) * k2 : x * k2;
    int32_t n = int32_t(platform::Round(o));
    const int32_t D = int32_t(platform::Round((o - n) * 4096)), E = 4096 - D;
    n -= L;
    const uint8_t* prev = bg;
    for (int32_t y = 0; y < H; ++y) {
      if (y + n < 0 || y + n >= H2) continue;
      const uint8_t* cur = B1.At(x, y);
      if (AntiAlias)
        Blend(B2.At(x, y + n), prev, cur, D, E, b);
      else
        std::memcpy(B2.At(x, y + n), cur, size_t(b));
      prev = cur;
    }
    if (AntiAlias && D > 0 && n + H < H2 && n + H >= 0) Blend(B2.At(x, n + H), prev, bg, D, E, b);
    if (!progress((H + x) * step)) return;
  }
  // Pass 3: rows of B2 shifted into the result.
  TPixBuf R;
  R.Resize(W3, H2, b);
  R.FillWith(bg);
  for (int32_t y = 0; y < H2; ++y) {
    const double o = a > 0 ? y * k1 : (H2 - y) * k1;
    int32_t n = int32_t(platform::Round(o));
    const int32_t D = int32_t(platform::Round((o - n) * 4096)), E = 4096 - D;
    n -= U;
    const uint8_t* prev = bg;
    for (int32_t x = 0; x < S1; ++x) {
      if (x + n < 0 || x + n >= W3) continue;
      const uint8_t* cur = B2.At(x, y);
      if (AntiAlias)
        Blend(R.At(x + n, y), prev, cur, D, E, b);
      else
        std::memcpy(R.At(x + n, y), cur, size_t(b));
      prev = cur;
    }
    if (AntiAlias && D > 0 && n + S1 < W3 && n + S1 >= 0) Blend(R.At(n + S1, y), prev, bg, D, E, b);
    if (!progress((H + S1 + y) * step)) return;
  }
  StoreBuf(bmp, R);
}

// Nearest back-mapping with 4-decimal trigonometry, on bits (b = 0) or bytes.
void RotateNearestBuf(TIEBitmap* bmp, const uint8_t* bg, bool bgBit, const TIEProgressRec* Progress, double Angle) {
  if (Angle == 90 || Angle == -90 || Angle == 270 || Angle == 180 || Angle == -180) {
    TurnInPlace(bmp, Angle == 90 ? -1 : (Angle == 180 || Angle == -180) ? 0 : 1);
    return;
  }
  // Rows of a memory image are read in place and the result is written straight into the
  // new image when that lives in memory; other storages go through buffers.
  const int32_t W = bmp->Width(), H = bmp->Height(), b = bmp->BitCount() / 8;
  TPixBuf sbuf, tbuf;
  TRows s{W, H, b, {}};
  if (bmp->Location() == ieMemory) {
    for (int32_t y = 0; y < H; ++y) s.rows.push_back(static_cast<uint8_t*>(bmp->ScanLine(y)));
  } else {
    sbuf = ReadBuf(bmp);
    s = RowsOf(sbuf);
  }
  const long double pi = std::numbers::pi_v<long double>;
  const double r = double(-Angle / (180 / pi));
  const double cq = std::trunc(std::cos(r) * 10000) / 10000, sq = std::trunc(std::sin(r) * 10000) / 10000;
  const int32_t Tw = int32_t(std::trunc(std::fabs(W * cq) + std::fabs(H * sq)));
  const int32_t Th = int32_t(std::trunc(std::fabs(sq * -W) + std::fabs(cq * H)));
  auto temp = IENewWorkImage(ieMemory);
  const bool direct = Tw > 0 && Th > 0 && temp->Allocate(Tw, Th, bmp->PixelFormat()) && temp->Location() == ieMemory;
  TRows t{std::max(Tw, 0), std::max(Th, 0), b, {}};
  if (direct) {
    for (int32_t y = 0; y < t.h; ++y) t.rows.push_back(static_cast<uint8_t*>(temp->ScanLine(y)));
  } else {
    tbuf.Resize(t.w, t.h, b);
    t = RowsOf(tbuf);
  }
  // The source rows are held by address: a handler that reallocates the picture stops the turn.
  const TIEBitmapGuard guard{bmp};
  std::vector<int32_t> P(static_cast<size_t>(t.w)), Q(static_cast<size_t>(t.w));
  for (int32_t j = 0; j < t.w; ++j) {
    const double dx = j - (Tw / 2.0 - 0.5);
    P[size_t(j)] = int32_t(std::trunc(cq * dx));
    Q[size_t(j)] = int32_t(std::trunc(-sq * dx));
  }
  for (int32_t i = 0; i < t.h; ++i) {
    const double dy = i - (Th / 2.0 - 0.5);
    const int32_t u = int32_t(std::trunc((W / 2.0 - 0.5) + sq * dy));
    const int32_t v = int32_t(std::trunc((H / 2.0 - 0.5) + cq * dy));
    uint8_t* out = t.rows[size_t(i)];
    if (b == 0) {
      // Eight target pixels are gathered into a byte before it is stored.
      auto pixel = [&](int32_t j) -> uint32_t {
        const int32_t sx = u + P[size_t(j)], sy = v + Q[size_t(j)];
        const bool inside = uint32_t(sx) < uint32_t(W) && uint32_t(sy) < uint32_t(H);
        return inside ? (s.rows[size_t(sy)][sx >> 3] >> (7 - (sx & 7))) & 1 : uint32_t(bgBit);
      };
      const int32_t whole = t.w >> 3;
      for (int32_t jb = 0; jb < whole; ++jb) {
        uint32_t acc = 0;
        for (int32_t k = 0; k < 8; ++k) acc = acc << 1 | pixel(jb * 8 + k);
        out[jb] = uint8_t(acc);
      }
      if (t.w & 7) {
        uint32_t acc = 0;
        for (int32_t j = whole * 8; j < t.w; ++j) acc = acc << 1 | pixel(j);
        out[whole] = uint8_t(acc << (8 - (t.w & 7)));
      }
    } else {
      for (int32_t j = 0; j < t.w; ++j) {
        const int32_t sx = u + P[size_t(j)], sy = v + Q[size_t(j)];
        const bool inside = sx >= 0 && sx < W && sy >= 0 && sy < H;
        std::memcpy(out + size_t(j) * size_t(b), inside ? s.rows[size_t(sy)] + size_t(sx) * size_t(b) : bg, size_t(b));
      }
    }
    if (Progress && Progress->fOnProgress.Assigned() && !IEGuardedProgress(guard, *Progress, int32_t(i * 100 / Th)))
      return;
  }
  if (!direct) {
    StoreBuf(bmp, tbuf);
    return;
  }
  if (bmp->PixelFormat() == ie8p) bmp->CopyPaletteTo(temp.get());
  temp->FlushMappedRows();
  IETakeWorkImage(*bmp, *temp);
}

bool OneByte(TIEBitmap* bmp) { return bmp->PixelFormat() == ie8g || bmp->PixelFormat() == ie8p; }

// Cubic convolution weights (parameter -1) for the taps -1, 0, 1, 2.
void CubicWeights(double f, double w[4]) {
  w[0] = -f * (1 - f) * (1 - f);
  w[1] = 1 - 2 * f * f + f * f * f;
  w[2] = f + f * f - f * f * f;
  w[3] = f * f * (f - 1);
}

void RotateInterpolatedBuf(TIEBitmap* bmp, const uint8_t* bg, uint8_t Mode, platform::TObject* Sender,
                           const TIEProgressEvent* OnProgress, double Angle) {
  const TPixBuf src = ReadBuf(bmp);
  const int32_t b = src.b;
  // A frame of 3 background pixels on every side.
  TPixBuf s;
  s.Resize(src.w + 6, src.h + 6, b);
  s.FillWith(bg);
  for (int32_t y = 0; y < src.h; ++y) std::memcpy(s.At(3, y + 3), src.Row(y), size_t(src.RowBytes()));
  const int32_t Wp = s.w, Hp = s.h;
  const double a = Angle * std::numbers::pi / 180, ca = std::cos(a), sa = std::sin(a);
  const int32_t Tw = int32_t(platform::Round(std::fabs(sa * (Hp - 1)) + std::fabs(ca * (Wp - 1))));
  const int32_t Th = int32_t(platform::Round(std::fabs(ca * (Hp - 1)) + std::fabs(sa * (Wp - 1))));
  TPixBuf t;
  t.Resize(Tw, Th, b);
  const double csx = (Wp - 1) / 2.0, csy = (Hp - 1) / 2.0, ctx = (Tw - 1) / 2.0, cty = (Th - 1) / 2.0;
  std::vector<double> px(static_cast<size_t>(Tw)), py(static_cast<size_t>(Tw));
  for (int32_t i = 0; i < Tw; ++i) {
    px[size_t(i)] = (i - ctx) * ca + csx;
    py[size_t(i)] = (i - ctx) * sa + csy;
  }
  const TIEBitmapGuard guard{bmp};
  auto P = [&](int64_t x, int64_t y, int32_t c) -> double {
    if (x < 0 || x >= Wp || y < 0 || y >= Hp) return bg[c];
    return s.At(int32_t(x), int32_t(y))[c];
  };
  for (int32_t y = 0; y < Th; ++y) {
    const double d = y - cty;
    for (int32_t i = 0; i < Tw; ++i) {
      const double sx = px[size_t(i)] - d * sa, sy = py[size_t(i)] + d * ca;
      uint8_t* out = t.At(i, y);
      if (Mode == 2) {
        const int64_t ix = int64_t(std::trunc(sx)), iy = int64_t(std::trunc(sy));
        double wx[4], wy[4];
        CubicWeights(sx - double(ix), wx);
        CubicWeights(sy - double(iy), wy);
        for (int32_t c = 0; c < b; ++c) {
          double sum = 0;
          for (int32_t r = 0; r < 4; ++r) {
            double row = 0;
            for (int32_t k = 0; k < 4; ++k) row += wx[k] * P(ix - 1 + k, iy - 1 + r, c);
            sum += wy[r] * row;
          }
          const double v = std::fabs(std::trunc(sum));
          out[c] = uint8_t(std::min(v, 255.0));
        }
      } else {
        const double fxl = std::floor(sx), fyl = std::floor(sy);
        const int64_t ix = int64_t(fxl), iy = int64_t(fyl);
        const double fx = sx - fxl, fy = sy - fyl;
        for (int32_t c = 0; c < b; ++c) {
          const double top = P(ix, iy, c) + fx * (P(ix + 1, iy, c) - P(ix, iy, c));
          const double bottom = P(ix, iy + 1, c) + fx * (P(ix + 1, iy + 1, c) - P(ix, iy + 1, c));
          out[c] = uint8_t(std::clamp(std::trunc(top + (bottom - top) * fy), 0.0, 255.0));
        }
      }
    }
    if (OnProgress && OnProgress->Assigned() && !IEGuardedProgress(guard, *OnProgress, Sender, int32_t(y * 100 / Th)))
      return;
  }
  // The outer 3 pixels of the rotated image are removed.
  TPixBuf r;
  r.Resize(std::max(Tw - 6, 0), std::max(Th - 6, 0), b);
  for (int32_t y = 0; y < r.h; ++y) std::memcpy(r.Row(y), t.At(3, y + 3), size_t(r.RowBytes()));
  StoreBuf(bmp, r);
}

}  // namespace

// The rotations below leave an image without pixels (none, or a size given while it had none)
// as it is: there are no rows to turn.
void IEShearRotate(TIEBitmap* Bitmap, bool AntiAlias, platform::TObject* Sender, const TIEProgressEvent& OnProgress,
                   uint32_t Background, double Angle) {
  if (Angle == 0 || Bitmap->IsEmpty()) return;
  const uint8_t B = uint8_t(Background), G = uint8_t(Background >> 8), R = uint8_t(Background >> 16);
  if (Bitmap->PixelFormat() == ie1g) {
    TIEProgressRec rec;
    rec.fOnProgress = OnProgress;
    rec.Sender = Sender;
    IERotate1Bit(Bitmap, (B != 0 && G != 0 && R != 0) ? 1 : 0, rec, Angle);
    return;
  }
  const int32_t bpp = Bitmap->BitCount() / 8;
  if (bpp == 1) {
    IEShearRotate8(Bitmap, AntiAlias, B, Sender, OnProgress, Angle);
    return;
  }
  // Other formats than ie24RGB: the background is zero bytes and no blending, since their
  // bytes are not independent 8-bit channels.
  std::vector<uint8_t> bg(size_t(std::max(bpp, 1)), 0);
  if (Bitmap->PixelFormat() == ie24RGB) bg = {B, G, R};
  ShearRotateBuf(Bitmap, AntiAlias && Bitmap->PixelFormat() == ie24RGB, Sender, OnProgress, bg.data(), Angle);
}

void IEShearRotate8(TIEBitmap* Bitmap, bool AntiAlias, uint8_t Background, platform::TObject* Sender,
                    const TIEProgressEvent& OnProgress, double Angle) {
  if (Angle == 0 || !OneByte(Bitmap) || Bitmap->IsEmpty()) return;
  ShearRotateBuf(Bitmap, AntiAlias, Sender, OnProgress, &Background, Angle);
}

void IERotate1Bit(TIEBitmap* Bitmap, int32_t BackgroundBit, const TIEProgressRec& Progress, double Angle) {
  if (Bitmap->PixelFormat() != ie1g || Bitmap->IsEmpty()) return;
  const uint8_t none = 0;
  RotateNearestBuf(Bitmap, &none, BackgroundBit != 0, &Progress, Angle);
}

void IERotateNearest8(TIEBitmap* Bitmap, uint8_t Background, double Angle) {
  if (!OneByte(Bitmap) || Bitmap->IsEmpty()) return;
  RotateNearestBuf(Bitmap, &Background, false, nullptr, Angle);
}

void IERotateInterpolated(TIEBitmap* Bitmap, TColor Background, uint8_t Mode, platform::TObject* Sender,
                          const TIEProgressEvent& OnProgress, double Angle) {
  if (Bitmap->PixelFormat() != ie24RGB || Bitmap->IsEmpty()) return;
  const TRGB c = IETColorToRGB(Background);
  const uint8_t bg[3] = {c.b, c.g, c.r};
  RotateInterpolatedBuf(Bitmap, bg, Mode, Sender, &OnProgress, Angle);
}

void IERotateInterpolated8(TIEBitmap* Bitmap, uint8_t Background, uint8_t Mode, double Angle) {
  if (Bitmap->BitCount() != 8 || Bitmap->IsEmpty()) return;
  RotateInterpolatedBuf(Bitmap, &Background, Mode, nullptr, nullptr, Angle);
}

namespace {
bool QuarterTurnTo(TIEBitmap* Source, TIEBitmap* Target, bool Clockwise, bool ThreeBytes) {
  if (!Source || !Target || Source == Target) return false;
  const TIEPixelFormat pf = Source->PixelFormat();
  if (ThreeBytes ? pf != ie24RGB : (pf != ie8g && pf != ie8p)) return false;
  if (Source->IsEmpty()) return false;
  TurnBitmap(Source, Target, Clockwise ? 1 : -1);
  return true;
}
}  // namespace

bool IERotate90CW24(TIEBitmap* Source, TIEBitmap* Target) { return QuarterTurnTo(Source, Target, true, true); }
bool IERotate90CCW24(TIEBitmap* Source, TIEBitmap* Target) { return QuarterTurnTo(Source, Target, false, true); }
bool IERotate90CW8(TIEBitmap* Source, TIEBitmap* Target) { return QuarterTurnTo(Source, Target, true, false); }
bool IERotate90CCW8(TIEBitmap* Source, TIEBitmap* Target) { return QuarterTurnTo(Source, Target, false, false); }

bool IETurnRightAngles(TIEBitmap* Source, TIEBitmap* Target, int32_t Quarters) {
  if (!Source || !Target || Source == Target) return false;
  if (Source->IsEmpty()) return false;
  switch (((Quarters % 4) + 4) % 4) {
    case 1: TurnBitmap(Source, Target, -1); break;
    case 2: TurnBitmap(Source, Target, 0); break;
    case 3: TurnBitmap(Source, Target, 1); break;
    default: IECopyWorkImage(*Target, *Source); break;
  }
  return true;
}

}  // namespace imaging
