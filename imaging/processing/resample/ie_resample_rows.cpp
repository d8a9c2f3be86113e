// Row steps of the kernel resampler.
#include "imaging/processing/resample/ie_resample_rows.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "imaging/core/ie_pixel_helpers.h"

namespace imaging {

namespace {

// The float quotient below is exact up to this weight sum.
constexpr int32_t KFloatQuotientMaxT = 8192;

// trunc(Sum / T) clamped to 0 .. 255 in each 32-bit lane, for 0 < T <= 8192, computed as
// (Sum + 0.5) x fl(1/T) in single precision. A non-negative sum below 256 T lies at least
// 0.5/T from the next integer above Sum/T and 0.5/T above the integer below it; the
// conversions and the two roundings move the product by less than 256 x 2^-23 < 0.5/8192,
// so its truncation is the integer quotient. Larger sums exceed 255 and are capped at 1024
// to stay in range; negative ones give a value <= 0. Packing saturates both to 0 .. 255.
inline __m128i QuotientLanes(__m128i Sums, __m128 Inverse) {
  const __m128 v = _mm_add_ps(_mm_cvtepi32_ps(Sums), _mm_set1_ps(0.5f));
  return _mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(v, Inverse), _mm_set1_ps(1024.0f)));
}

// The definition's quotient for any T other than 0: truncating division, clamped.
inline uint8_t DivClamp(int32_t Sum, int32_t T) {
  if (T > 0) return Sum <= 0 ? 0 : uint8_t(std::min(Sum / T, 255));
  return uint8_t(IEClampToByte(Sum / T));
}

// Weight sums of 0: the sum as unsigned 32 bits shifted right by 8, clamped.
inline uint8_t ShiftClamp(int32_t Sum) {
  const uint32_t v = uint32_t(Sum) >> 8;
  return uint8_t(v > 255 ? 255 : v);
}

inline bool Fits16(int32_t v) { return v >= -32768 && v <= 32767; }

// Blue, green and red bytes of Width pixels into three planes of 16-bit samples.
void Deinterleave(const uint8_t* s, int32_t Width, int16_t* b, int16_t* g, int16_t* r) {
  const __m128i zero = _mm_setzero_si128();
  int32_t x = 0;
  for (; x + 16 <= Width; x += 16) {
    const uint8_t* p = s + 3 * int64_t(x);
    __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i t2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    // Four rounds of this byte interleave sort the 48 bytes by channel, 16 pixels each.
    for (int round = 0; round < 4; ++round) {
      const __m128i n0 = _mm_unpacklo_epi8(t0, _mm_unpackhi_epi64(t1, t1));
      const __m128i n1 = _mm_unpacklo_epi8(_mm_unpackhi_epi64(t0, t0), t2);
      const __m128i n2 = _mm_unpacklo_epi8(t1, _mm_unpackhi_epi64(t2, t2));
      t0 = n0;
      t1 = n1;
      t2 = n2;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x), _mm_unpacklo_epi8(t0, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x + 8), _mm_unpackhi_epi8(t0, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x), _mm_unpacklo_epi8(t1, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x + 8), _mm_unpackhi_epi8(t1, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x), _mm_unpacklo_epi8(t2, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x + 8), _mm_unpackhi_epi8(t2, zero));
  }
  for (; x < Width; ++x) {
    b[x] = s[3 * x];
    g[x] = s[3 * x + 1];
    r[x] = s[3 * x + 2];
  }
}

// Sum of the four lanes of each of a, b, c, as lanes 0, 1, 2 (lane 3 is 0).
inline __m128i SumLanes3(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i c0 = _mm_add_epi32(_mm_unpacklo_epi32(c, zero), _mm_unpackhi_epi32(c, zero));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, c0), _mm_unpackhi_epi64(ab, c0));
}

}  // namespace

TIEHorizPlan IEPlanHorizontal(const std::vector<TIEContributorList>& Lists, int32_t SourceWidth) {
  TIEHorizPlan p;
  const int32_t W2 = int32_t(Lists.size());
  p.SourceWidth = SourceWidth;
  p.TargetWidth = W2;
  p.First.assign(size_t(W2), -1);
  p.Inverse.assign(size_t(W2), 0);
  p.Total.assign(size_t(W2), 0);
  p.ListStart.assign(size_t(W2) + 1, 0);
  // A column's sum is the same integer when the weights of a pixel read twice (the mirrored
  // edges) are added first, so every column is laid out over its lowest to highest pixel.
  std::vector<int32_t> low(static_cast<size_t>(W2)), high(static_cast<size_t>(W2));
  int32_t span = 0;
  for (int32_t x = 0; x < W2; ++x) {
    const auto& items = Lists[size_t(x)].Items;
    int32_t T = 0, lo = SourceWidth, hi = -1;
    for (const TIEContributor& c : items) {
      T += c.Weight;
      lo = std::min(lo, c.Pixel);
      hi = std::max(hi, c.Pixel);
    }
    if (T == 0) T = 256;
    p.Total[size_t(x)] = T;
    low[size_t(x)] = lo;
    high[size_t(x)] = hi;
    if (!items.empty() && T > 0 && T <= KFloatQuotientMaxT) span = std::max(span, hi - lo + 1);
  }
  p.Taps = (span + 3) & ~3;
  p.Weights.assign(size_t(int64_t(W2) * p.Taps), 0);
  std::vector<int32_t> merged;
  for (int32_t x = 0; x < W2; ++x) {
    const auto& items = Lists[size_t(x)].Items;
    const int32_t T = p.Total[size_t(x)];
    bool dense = !items.empty() && T > 0 && T <= KFloatQuotientMaxT;
    if (dense) {
      merged.assign(size_t(high[size_t(x)] - low[size_t(x)] + 1), 0);
      for (const TIEContributor& c : items) merged[size_t(c.Pixel - low[size_t(x)])] += c.Weight;
      dense = std::all_of(merged.begin(), merged.end(), Fits16);
    }
    if (dense) {
      p.First[size_t(x)] = low[size_t(x)];
      p.Inverse[size_t(x)] = 1.0f / float(T);
      std::copy(merged.begin(), merged.end(), p.Weights.begin() + int64_t(x) * p.Taps);
    } else {
      for (const TIEContributor& c : items) {
        p.Offset.push_back(c.Pixel * 3);
        p.Weight.push_back(c.Weight);
      }
    }
    p.ListStart[size_t(x) + 1] = int32_t(p.Offset.size());
  }
  return p;
}

TIEHorizScratch::TIEHorizScratch(const TIEHorizPlan& Plan)
    : FStride(int64_t(Plan.SourceWidth) + Plan.Taps + 8), FPlanes(size_t(FStride * 6), 0) {}

namespace {

// A column outside the dense layout, from the interleaved row.
void GeneralColumn(const uint8_t* Source, uint8_t* d, const TIEHorizPlan& Plan, int32_t x) {
  int32_t b = 0, g = 0, r = 0;
  for (int32_t k = Plan.ListStart[size_t(x)]; k < Plan.ListStart[size_t(x) + 1]; ++k) {
    const uint8_t* s = Source + Plan.Offset[size_t(k)];
    const int32_t v = Plan.Weight[size_t(k)];
    b += v * s[0];
    g += v * s[1];
    r += v * s[2];
  }
  const int32_t T = Plan.Total[size_t(x)];
  d[0] = DivClamp(b, T);
  d[1] = DivClamp(g, T);
  d[2] = DivClamp(r, T);
}

// Stores the quotients of lanes 0 .. 2 as one pixel; the fourth byte stored lands on the next
// column's blue, written next, and is left out at the last column.
inline void StorePixel(uint8_t* d, __m128i Sums, __m128 Inverse, bool Last) {
  __m128i q = QuotientLanes(Sums, Inverse);
  q = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
  const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(q));
  if (Last)
    std::memcpy(d, &bytes, 3);
  else
    std::memcpy(d, &bytes, 4);
}

inline __m128i Load8(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load4(const int16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// The sums of one or two rows: blue, green and red of row 0, then of row 1.
struct TTapSums {
  __m128i B0 = _mm_setzero_si128(), G0 = B0, R0 = B0, B1 = B0, G1 = B0, R1 = B0;
};

inline void AddProducts(__m128i& Sum, __m128i Samples, __m128i Weights) {
  Sum = _mm_add_epi32(Sum, _mm_madd_epi16(Samples, Weights));
}

// Adds the products of the taps at W (eight or four, as Load reads) with the samples of the
// three planes from P0 (and from P1 for a second row).
template <bool Two, __m128i (*Load)(const int16_t*)>
inline void AddTaps(const int16_t* W, const int16_t* P0, const int16_t* P1, int64_t Stride, TTapSums& S) {
  const __m128i wv = Load(W);
  AddProducts(S.B0, Load(P0), wv);
  AddProducts(S.G0, Load(P0 + Stride), wv);
  AddProducts(S.R0, Load(P0 + 2 * Stride), wv);
  if (!Two) return;
  AddProducts(S.B1, Load(P1), wv);
  AddProducts(S.G1, Load(P1 + Stride), wv);
  AddProducts(S.R1, Load(P1 + 2 * Stride), wv);
}

template <bool Two>
void HorizRows24(const uint8_t* Source0, const uint8_t* Source1, uint8_t* Target0, uint8_t* Target1,
                 const TIEHorizPlan& Plan, TIEHorizScratch& Scratch) {
  const int32_t W2 = Plan.TargetWidth, K = Plan.Taps;
  if (K > 0) {
    Deinterleave(Source0, Plan.SourceWidth, Scratch.Plane(0), Scratch.Plane(1), Scratch.Plane(2));
    if (Two) Deinterleave(Source1, Plan.SourceWidth, Scratch.Plane(3), Scratch.Plane(4), Scratch.Plane(5));
  }
  const int16_t* p0 = Scratch.Plane(0);
  const int16_t* p1 = Scratch.Plane(3);
  const int64_t stride = Scratch.Stride();
  for (int32_t x = 0; x < W2; ++x) {
    const int32_t first = Plan.First[size_t(x)];
    if (first < 0) {
      GeneralColumn(Source0, Target0 + 3 * int64_t(x), Plan, x);
      if (Two) GeneralColumn(Source1, Target1 + 3 * int64_t(x), Plan, x);
      continue;
    }
    // Both rows share the column's weights: one load of them serves six sums.
    const int16_t* w = Plan.Weights.data() + int64_t(x) * K;
    const int16_t* b0 = p0 + first;
    const int16_t* b1 = p1 + first;
    TTapSums sums;
    int32_t k = 0;
    for (; k + 8 <= K; k += 8) AddTaps<Two, Load8>(w + k, b0 + k, b1 + k, stride, sums);
    if (k < K) AddTaps<Two, Load4>(w + k, b0 + k, b1 + k, stride, sums);  // four taps left
    const __m128 inverse = _mm_set1_ps(Plan.Inverse[size_t(x)]);
    StorePixel(Target0 + 3 * int64_t(x), SumLanes3(sums.B0, sums.G0, sums.R0), inverse, x + 1 == W2);
    if (Two) StorePixel(Target1 + 3 * int64_t(x), SumLanes3(sums.B1, sums.G1, sums.R1), inverse, x + 1 == W2);
  }
}

}  // namespace

void IEHorizRows24(const uint8_t* Source0, const uint8_t* Source1, uint8_t* Target0, uint8_t* Target1,
                   const TIEHorizPlan& Plan, TIEHorizScratch& Scratch) {
  if (Source1)
    HorizRows24<true>(Source0, Source1, Target0, Target1, Plan, Scratch);
  else
    HorizRows24<false>(Source0, nullptr, Target0, nullptr, Plan, Scratch);
}

void IEHorizRow8(const uint8_t* Source, uint8_t* Target, int32_t TargetWidth,
                 const std::vector<TIEContributorList>& Lists) {
  for (int32_t x = 0; x < TargetWidth; ++x) {
    int32_t sum = 0, T = 0;
    for (const TIEContributor& c : Lists[size_t(x)].Items) {
      sum += c.Weight * Source[c.Pixel];
      T += c.Weight;
    }
    Target[x] = T != 0 ? DivClamp(sum, T) : ShiftClamp(sum);
  }
}

void IEVertRow(const uint8_t* Work, int64_t WorkRowLen, int32_t H, const TIEContributorList& List, uint8_t* Target,
               int32_t Samples) {
  const auto& items = List.Items;
  const size_t n = items.size();
  // Rows and weights in pairs; an odd count gets a last pair of weight 0.
  std::vector<const uint8_t*> rows((n + 1) & ~size_t(1));
  std::vector<int32_t> pairs(rows.size() / 2);
  int32_t T = 0;
  bool fits = true;
  for (size_t k = 0; k < n; ++k) {
    rows[k] = Work + WorkRowLen * IEClamp(items[k].Pixel, 0, H - 1);
    T += items[k].Weight;
    fits = fits && Fits16(items[k].Weight);
  }
  if (n % 2) rows[n] = rows[n - 1];
  for (size_t k = 0; k < pairs.size(); ++k) {
    const int32_t va = items[2 * k].Weight, vb = 2 * k + 1 < n ? items[2 * k + 1].Weight : 0;
    pairs[k] = int32_t((uint32_t(uint16_t(int16_t(vb))) << 16) | uint16_t(int16_t(va)));
  }
  int32_t x = 0;
  if (fits && T > 0 && T <= KFloatQuotientMaxT) {
    const __m128i zero = _mm_setzero_si128();
    const __m128 inverse = _mm_set1_ps(1.0f / float(T));
    for (; x + 16 <= Samples; x += 16) {
      __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
      for (size_t k = 0; k < pairs.size(); ++k) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * k] + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * k + 1] + x));
        const __m128i w = _mm_set1_epi32(pairs[k]);
        const __m128i lo = _mm_unpacklo_epi8(pa, pb);  // a0 b0 a1 b1 ... as bytes
        const __m128i hi = _mm_unpackhi_epi8(pa, pb);
        a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
        a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
        a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
        a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
      }
      const __m128i lo = _mm_packs_epi32(QuotientLanes(a0, inverse), QuotientLanes(a1, inverse));
      const __m128i hi = _mm_packs_epi32(QuotientLanes(a2, inverse), QuotientLanes(a3, inverse));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Target + x), _mm_packus_epi16(lo, hi));
    }
  }
  for (; x < Samples; ++x) {
    int32_t sum = 0;
    for (size_t k = 0; k < n; ++k) sum += items[k].Weight * rows[k][x];
    Target[x] = T != 0 ? DivClamp(sum, T) : ShiftClamp(sum);
  }
}

void IEQuotientRow(const int32_t* Sums, int32_t T, uint8_t* Target, int32_t Samples) {
  int32_t x = 0;
  if (T > 0 && T <= KFloatQuotientMaxT) {
    const __m128 inverse = _mm_set1_ps(1.0f / float(T));
    for (; x + 16 <= Samples; x += 16) {
      const auto* s = reinterpret_cast<const __m128i*>(Sums + x);
      const __m128i lo = _mm_packs_epi32(QuotientLanes(_mm_loadu_si128(s), inverse),
                                         QuotientLanes(_mm_loadu_si128(s + 1), inverse));
      const __m128i hi = _mm_packs_epi32(QuotientLanes(_mm_loadu_si128(s + 2), inverse),
                                         QuotientLanes(_mm_loadu_si128(s + 3), inverse));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Target + x), _mm_packus_epi16(lo, hi));
    }
  }
  for (; x < Samples; ++x) Target[x] = T != 0 ? DivClamp(Sums[x], T) : ShiftClamp(Sums[x]);
}

}  // namespace imaging
