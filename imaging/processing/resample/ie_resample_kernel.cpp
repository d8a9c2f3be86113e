// The kernel resampler: filter kernels, contributor lists and the three forms.
#include "imaging/processing/resample/ie_resample_kernel.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_utils_values.h"
#include "imaging/processing/resample/ie_resample_common.h"
#include "imaging/processing/resample/ie_resample_nearest.h"
#include "platform/system/sysinfo.h"

namespace imaging {

// ---------------------------------------------------------------------------
// Kernels

namespace {
const long double KPi = 3.141592653589793238462643383279502884L;
const long double K16_3 = 16.0L / 3.0L;
const long double K7_3 = 7.0L / 3.0L;
const long double K32_3 = 32.0L / 3.0L;
}  // namespace

long double IESinc(long double u) {
  if (u == 0) return 1;
  const long double x = KPi * u;
  return std::sin(x) / x;
}

long double IEKernelTriangle(double t) {
  const long double a = std::fabs(t);
  return a < 1 ? 1 - a : 0;
}

long double IEKernelHermite(double t) {
  const long double a = std::fabs(t);
  return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
}

long double IEKernelBell(double t) {
  const long double a = std::fabs(t);
  if (a < 0.5L) return 0.75L - a * a;
  if (a < 1.5L) return 0.5L * (a - 1.5L) * (a - 1.5L);
  return 0;
}

long double IEKernelBSpline(double t) {
  const long double a = std::fabs(t);
  if (a < 1) return 0.5L * a * a * a - a * a + 2.0L / 3.0L;
  if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
  return 0;
}

long double IEKernelLanczos3(double t) {
  const long double a = std::fabs(t);
  return a < 3 ? IESinc(t) * IESinc(t / 3.0L) : 0;
}

long double IEKernelMitchell(double t) {
  const long double a = std::fabs(t);
  if (a < 1) return (7 * a * a * a - 12 * a * a + K16_3) / 6;
  if (a < 2) return (-K7_3 * a * a * a + 12 * a * a - 20 * a + K32_3) / 6;
  return 0;
}

long double IEKernelBox(double t) { return (t > -0.5 && t <= 0.5) ? 1 : 0; }

long double IEKernelLinear(double t) {
  if (t >= -1 && t < 0) return 1 + t;
  if (t >= 0 && t < 1) return 1 - t;
  return 0;
}

const TIEResampleFilterEntry IEResampleFilters[9] = {
    {nullptr, 0},         {IEKernelTriangle, 1.0}, {IEKernelHermite, 1.0}, {IEKernelBell, 1.5},
    {IEKernelBSpline, 2.0}, {IEKernelLanczos3, 3.0}, {IEKernelMitchell, 2.0}, {IEKernelBox, 1.0},
    {IEKernelLinear, 1.0},
};

// ---------------------------------------------------------------------------
// Contributor lists

std::vector<TIEContributorList> IEBuildContributors(int32_t N, int32_t N2, const TIEResampleFilterEntry& Filter) {
  const double scale = (N == 1 || N2 == 1) ? double(N2) / N : double(N2 - 1) / (N - 1);
  std::vector<TIEContributorList> lists(static_cast<size_t>(N2));
  const bool shrink = scale < 1;
  const long double w = shrink ? Filter.Support / scale : Filter.Support;
  const long double f = shrink ? 1 / scale : 1;
  for (int32_t i = 0; i < N2; ++i) {
    TIEContributorList& list = lists[size_t(i)];
    const long double u = i / scale;
    const int32_t left = IEFloor(u - w), right = IECeil(u + w);
    list.Items.reserve(size_t(right - left + 1));
    for (int32_t j = left; j <= right; ++j) {
      const long double k = shrink ? Filter.Filter(double((u - j) / f)) * 256 / f : Filter.Filter(double(u - j)) * 256;
      const int32_t weight = int32_t(std::nearbyint(k));
      if (weight == 0) continue;
      int32_t n = j < 0 ? -j : (j >= N ? 2 * N - 1 - j : j);
      n = IEClamp(n, 0, N - 1);
      list.Items.push_back({n, weight});
    }
  }
  return lists;
}

// ---------------------------------------------------------------------------
// Core count

int32_t IEGetCoreCount() {
  if (IECoreCountCache != -1) return IECoreCountCache;
  IECoreCountCache = 1;
  const int32_t n = platform::PhysicalCoreCount();
  if (n > 0) IECoreCountCache = n;
  return IECoreCountCache;
}

// ---------------------------------------------------------------------------
// Workers

namespace {

// Per-column data of the horizontal pass, laid out flat for the inner loop.
struct TFlatLists {
  std::vector<int32_t> Start;   // first item of each column (Count + 1 entries)
  std::vector<int32_t> Offset;  // byte offset of the source pixel
  std::vector<int32_t> Weight;
  std::vector<int32_t> Total;   // weight sum, 0 replaced by 256
  std::vector<uint64_t> Magic;  // 2^40 / Total + 1 for the exact quotient of positive sums
};

TFlatLists Flatten(const std::vector<TIEContributorList>& Lists, int32_t BytesPerPixel) {
  TFlatLists f;
  f.Start.push_back(0);
  for (const TIEContributorList& l : Lists) {
    int32_t t = 0;
    for (const TIEContributor& c : l.Items) {
      f.Offset.push_back(c.Pixel * BytesPerPixel);
      f.Weight.push_back(c.Weight);
      t += c.Weight;
    }
    f.Start.push_back(int32_t(f.Offset.size()));
    f.Total.push_back(t);
  }
  for (int32_t t : f.Total) f.Magic.push_back(t > 0 ? (uint64_t(1) << 40) / uint64_t(t) + 1 : 0);
  return f;
}

// Sum / T truncated toward zero, clamped to 0 .. 255, for T > 0. A non-positive sum gives 0;
// below 256 T the quotient by the rounded-up reciprocal is exact (the sum stays far below
// 2^40 / T), so no division is made per pixel.
inline uint8_t DivClamp(int32_t Sum, int32_t T, uint64_t Magic) {
  if (Sum <= 0) return 0;
  if (T > 65535) return uint8_t(IEMin(Sum / T, 255));
  if (Sum >= 256 * T) return 255;
  return uint8_t((uint64_t(uint32_t(Sum)) * Magic) >> 40);
}

// Horizontal step of one row, weights sums T of 0 taken as 256 (three-channel form).
void HorizRow24(const uint8_t* s, uint8_t* d, int32_t W2, const TFlatLists& f) {
  for (int32_t x = 0; x < W2; ++x) {
    int32_t b = 0, g = 0, r = 0;
    const int32_t e = f.Start[size_t(x) + 1];
    for (int32_t k = f.Start[size_t(x)]; k < e; ++k) {
      const uint8_t* p = s + f.Offset[size_t(k)];
      const int32_t v = f.Weight[size_t(k)];
      b += v * p[0];
      g += v * p[1];
      r += v * p[2];
    }
    int32_t T = f.Total[size_t(x)];
    if (T == 0) T = 256;
    if (T > 0) {
      const uint64_t m = f.Magic[size_t(x)] ? f.Magic[size_t(x)] : (uint64_t(1) << 32) + 1;
      d[0] = DivClamp(b, T, m);
      d[1] = DivClamp(g, T, m);
      d[2] = DivClamp(r, T, m);
    } else {
      d[0] = uint8_t(IEClampToByte(b / T));
      d[1] = uint8_t(IEClampToByte(g / T));
      d[2] = uint8_t(IEClampToByte(r / T));
    }
    d += 3;
  }
}

// Weight sums of 0: the sum as unsigned 32 bits shifted right by 8, clamped.
inline uint8_t ShiftClamp(int32_t Sum) {
  const uint32_t v = uint32_t(Sum) >> 8;
  return uint8_t(v > 255 ? 255 : v);
}

// Vertical step of one target row over Samples bytes of the work rows.
void VertRow(const uint8_t* Work, int64_t WorkRowLen, int32_t H, const TIEContributorList& List, uint8_t* d,
             int32_t Samples, std::vector<int32_t>& Acc) {
  std::fill(Acc.begin(), Acc.begin() + Samples, 0);
  int32_t T = 0;
  const auto& items = List.Items;
  size_t k = 0;
  int32_t* acc = Acc.data();
  // Two contributors at a time: interleaved 16-bit samples and weights through madd.
  for (; k + 1 < items.size(); k += 2) {
    const uint8_t* a = Work + WorkRowLen * IEClamp(items[k].Pixel, 0, H - 1);
    const uint8_t* b = Work + WorkRowLen * IEClamp(items[k + 1].Pixel, 0, H - 1);
    const int32_t va = items[k].Weight, vb = items[k + 1].Weight;
    T += va + vb;
    const __m128i w = _mm_set1_epi32(int32_t((uint32_t(uint16_t(int16_t(vb))) << 16) | uint16_t(int16_t(va))));
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    if (va >= -32768 && va <= 32767 && vb >= -32768 && vb <= 32767) {
      for (; i + 16 <= Samples; i += 16) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_unpacklo_epi8(pa, pb);  // a0 b0 a1 b1 ... as bytes
        const __m128i hi = _mm_unpackhi_epi8(pa, pb);
        const __m128i l0 = _mm_unpacklo_epi8(lo, zero), l1 = _mm_unpackhi_epi8(lo, zero);
        const __m128i h0 = _mm_unpacklo_epi8(hi, zero), h1 = _mm_unpackhi_epi8(hi, zero);
        __m128i* o = reinterpret_cast<__m128i*>(acc + i);
        _mm_storeu_si128(o + 0, _mm_add_epi32(_mm_loadu_si128(o + 0), _mm_madd_epi16(l0, w)));
        _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1), _mm_madd_epi16(l1, w)));
        _mm_storeu_si128(o + 2, _mm_add_epi32(_mm_loadu_si128(o + 2), _mm_madd_epi16(h0, w)));
        _mm_storeu_si128(o + 3, _mm_add_epi32(_mm_loadu_si128(o + 3), _mm_madd_epi16(h1, w)));
      }
    }
    for (; i < Samples; ++i) acc[i] += va * a[i] + vb * b[i];
  }
  for (; k < items.size(); ++k) {
    const uint8_t* a = Work + WorkRowLen * IEClamp(items[k].Pixel, 0, H - 1);
    const int32_t va = items[k].Weight;
    T += va;
    for (int32_t i = 0; i < Samples; ++i) acc[i] += va * a[i];
  }
  if (T > 0 && T <= 8192) {
    // floor((sum + 0.5) / T) in single precision: the exact quotient lies at least 0.5 / T
    // from an integer while the two roundings move it by less than 256 x 2^-23, so the
    // truncation equals the integer division for every sum that does not saturate.
    const __m128 inv = _mm_set1_ps(1.0f / float(T));
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 top = _mm_set1_ps(1024.0f);  // keeps the conversion in range; saturates later
    int32_t i = 0;
    auto quot = [&](int32_t k) {
      const __m128 v = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + k)));
      return _mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(_mm_add_ps(v, half), inv), top));
    };
    for (; i + 16 <= Samples; i += 16) {
      const __m128i lo = _mm_packs_epi32(quot(i), quot(i + 4));
      const __m128i hi = _mm_packs_epi32(quot(i + 8), quot(i + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
    }
    const uint64_t m = (uint64_t(1) << 40) / uint64_t(T) + 1;
    for (; i < Samples; ++i) d[i] = DivClamp(acc[i], T, m);
  } else if (T > 0 && T <= 65535) {
    const uint64_t m = (uint64_t(1) << 40) / uint64_t(T) + 1;
    for (int32_t i = 0; i < Samples; ++i) d[i] = DivClamp(acc[i], T, m);
  } else if (T != 0) {
    for (int32_t i = 0; i < Samples; ++i) d[i] = uint8_t(IEClampToByte(acc[i] / T));
  } else {
    for (int32_t i = 0; i < Samples; ++i) d[i] = ShiftClamp(acc[i]);
  }
}

// Horizontal step of the single-channel forms: weight sum 0 shifts.
void HorizRow8(const uint8_t* s, uint8_t* d, int32_t W2, const std::vector<TIEContributorList>& Lists) {
  for (int32_t x = 0; x < W2; ++x) {
    int32_t sum = 0, T = 0;
    for (const TIEContributor& c : Lists[size_t(x)].Items) {
      sum += c.Weight * s[c.Pixel];
      T += c.Weight;
    }
    d[x] = T != 0 ? uint8_t(IEClampToByte(sum / T)) : ShiftClamp(sum);
  }
}

}  // namespace

TResampleHorizThread::TResampleHorizThread(int32_t FirstRow, int32_t RowCount, const TResampleHorizParams& Params,
                                           int32_t BandIndex)
    : platform::TThread(true), FParams(Params), FFirstRow(FirstRow), FRowCount(RowCount), FBandIndex(BandIndex) {}

TResampleHorizThread::~TResampleHorizThread() {
  // Execute reads this object's members: the thread must be gone before they are.
  if (!Finished() && !Suspended()) WaitFor();
}

void TResampleHorizThread::Execute() {
  const TFlatLists flat = Flatten(*FParams.Contributors, 3);
  const int32_t N = FParams.ThreadCount;
  int32_t last = -1;
  for (int32_t y = FFirstRow; y < FFirstRow + FRowCount; ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(FParams.Source->ScanLine(y));
    HorizRow24(s, FParams.Work + FParams.WorkRowLen * y, FParams.TargetWidth, flat);
    if (FBandIndex == 0 && FParams.OnProgress.Assigned()) {
      const int32_t percent = int32_t((int64_t(N) * y + 1) * FParams.ProgressScale);
      if (percent != last) {
        last = percent;
        FParams.OnProgress(FParams.Sender, percent);
      }
    }
  }
}

TIEThreadPool::~TIEThreadPool() {
  try {
    WaitAll();
  } catch (...) {
    // A worker's failure is reported by the WaitAll of the pass that started it.
  }
}

void TIEThreadPool::Add(platform::TThread* Thread) {
  FThreads.emplace_back(Thread);
  Thread->Start();
}

void TIEThreadPool::WaitAll() {
  std::exception_ptr first;
  for (auto& t : FThreads) {
    t->WaitFor();
    if (!first && t->FatalException()) first = t->FatalException();
  }
  FThreads.clear();
  if (first) std::rethrow_exception(first);
}

// ---------------------------------------------------------------------------
// Three-channel form

void IEResampleKernel24(TIEBaseBitmap* Source, TIEBaseBitmap* Target, TResampleFilter Filter,
                        platform::TObject* Sender, const TIEProgressEvent& OnProgress, int32_t Bands) {
  if (Filter < rfTriangle || Filter > rfLinear) return;
  const int32_t W = Source->Width(), H = Source->Height();
  const int32_t W2 = Target->Width(), H2 = Target->Height();
  if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0 || (W < 2 && H < 2)) return;
  // Rows of three bytes a pixel on both sides, or nothing is touched.
  if (Source->PixelFormat() != ie24RGB || Target->PixelFormat() != ie24RGB) return;
  const TIEResampleFilterEntry& filter = IEResampleFilters[Filter];
  auto* sourceBitmap = dynamic_cast<TIEBitmap*>(Source);
  const bool fileSource = sourceBitmap && sourceBitmap->Location() == ieFile;
  int32_t N = Bands > 0 ? Bands : IEGetCoreCount();
  if (fileSource) N = 1;
  const double p = 100.0 / (H + H2 + 0.5);
  const int64_t workRowLen = int64_t(W2) * 3;
  std::vector<uint8_t> work(size_t(workRowLen * H));
  {
    const std::vector<TIEContributorList> lists = IEBuildContributors(W, W2, filter);
    TResampleHorizParams job;
    job.ThreadCount = N;
    job.TargetWidth = W2;
    job.Contributors = &lists;
    job.Source = Source;
    job.Work = work.data();
    job.WorkRowLen = workRowLen;
    job.ProgressScale = p;
    job.OnProgress = OnProgress;
    job.Sender = Sender;
    // File rows are only read, never written back.
    std::unique_ptr<TIEAccessGuard> access;
    if (sourceBitmap) access = std::make_unique<TIEAccessGuard>(sourceBitmap, ieaRead);
    TIEThreadPool pool;
    const int32_t b = H / N;
    for (int32_t k = 0; k < N; ++k) {
      const int32_t count = k == N - 1 ? H - (N - 1) * b : b;
      pool.Add(new TResampleHorizThread(k * b, count, job, k));
    }
    pool.WaitAll();
  }
  const std::vector<TIEContributorList> lists = IEBuildContributors(H, H2, filter);
  std::unique_ptr<TIEAccessGuard> targetAccess;
  if (auto* t = dynamic_cast<TIEBitmap*>(Target)) targetAccess = std::make_unique<TIEAccessGuard>(t, ieaRead | ieaWrite);
  std::vector<int32_t> acc(size_t(workRowLen) + 16);
  TIEChangedProgress progress(Sender, OnProgress);
  for (int32_t y = 0; y < H2; ++y) {
    uint8_t* d = static_cast<uint8_t*>(Target->ScanLine(y));
    VertRow(work.data(), workRowLen, H, lists[size_t(y)], d, int32_t(workRowLen), acc);
    progress(int32_t((H + y + 1) * p));
  }
}

// ---------------------------------------------------------------------------
// Single-channel and 1-bit forms

namespace {

// Shared by both: Load(row, into) gives W grey bytes of a source row; Store(row, bytes).
template <class LoadF, class StoreF>
void KernelGray(int32_t W, int32_t H, int32_t W2, int32_t H2, TResampleFilter Filter, LoadF Load, StoreF Store) {
  const TIEResampleFilterEntry& filter = IEResampleFilters[Filter];
  std::vector<uint8_t> work(size_t(int64_t(W2) * H));
  std::vector<uint8_t> row(static_cast<size_t>(W));
  {
    const std::vector<TIEContributorList> lists = IEBuildContributors(W, W2, filter);
    for (int32_t y = 0; y < H; ++y) {
      Load(y, row.data());
      HorizRow8(row.data(), work.data() + int64_t(W2) * y, W2, lists);
    }
  }
  const std::vector<TIEContributorList> lists = IEBuildContributors(H, H2, filter);
  std::vector<int32_t> acc(size_t(W2) + 16);
  std::vector<uint8_t> out(static_cast<size_t>(W2));
  for (int32_t y = 0; y < H2; ++y) {
    VertRow(work.data(), W2, H, lists[size_t(y)], out.data(), W2, acc);
    Store(y, out.data());
  }
}

}  // namespace

void IEResampleGray8(TIEBitmap* Source, TIEBitmap* Target, TResampleFilter Filter) {
  const int32_t W = Source->Width(), H = Source->Height();
  const int32_t W2 = Target->Width(), H2 = Target->Height();
  if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0 || (W < 2 && H < 2)) return;
  if (Source->BitCount() != 8 || Target->BitCount() != 8) return;
  if (Filter < rfTriangle || Filter > rfLinear) {
    IEResampleFastLinear8(Source, Target, nullptr, TIEProgressEvent());
    return;
  }
  TIEAccessGuard sourceAccess(Source, ieaRead);
  TIEAccessGuard targetAccess(Target, ieaRead | ieaWrite);
  KernelGray(
      W, H, W2, H2, Filter,
      [&](int32_t y, uint8_t* into) { std::memcpy(into, Source->ScanLine(y), size_t(W)); },
      [&](int32_t y, const uint8_t* bytes) { std::memcpy(Target->ScanLine(y), bytes, size_t(W2)); });
}

void IEResample1Bit(TIEBitmap* Source, TIEBitmap* Target, TResampleFilter Filter) {
  switch (Filter) {
    case rfFastLinear:
    case rfBilinear:
    case rfBicubic: IEResample1BitToGray24(Source, Target, nullptr, TIEProgressEvent()); return;
    case rfProjectBW: IEProject1Bit(Source, Target, false, nullptr, TIEProgressEvent()); return;
    case rfProjectWB: IEProject1Bit(Source, Target, true, nullptr, TIEProgressEvent()); return;
    default: break;
  }
  const int32_t W = Source->Width(), H = Source->Height();
  const int32_t W2 = Target->Width(), H2 = Target->Height();
  if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0 || (W < 2 && H < 2)) return;
  if (Filter < rfTriangle || Filter > rfLinear || Source->PixelFormat() != ie1g || Target->PixelFormat() != ie24RGB)
    return;
  TIEAccessGuard sourceAccess(Source, ieaRead);
  TIEAccessGuard targetAccess(Target, ieaRead | ieaWrite);
  KernelGray(
      W, H, W2, H2, Filter,
      [&](int32_t y, uint8_t* into) {
        const uint8_t* s = static_cast<const uint8_t*>(Source->ScanLine(y));
        for (int32_t x = 0; x < W; ++x) into[x] = IEGetBit(s, x) ? 255 : 0;
      },
      [&](int32_t y, const uint8_t* bytes) {
        uint8_t* d = static_cast<uint8_t*>(Target->ScanLine(y));
        for (int32_t x = 0; x < W2; ++x) std::memset(d + 3 * int64_t(x), bytes[x], 3);
      });
}

}  // namespace imaging
