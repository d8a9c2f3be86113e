// The vertical pass fed row by row.
#include "imaging/processing/resample/ie_resample_stream.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_thread_pool.h"
#include "imaging/processing/resample/ie_resample_rows.h"

namespace imaging {

// Accumulates weighted intermediate rows into target rows as they arrive, so the intermediate
// image need not be held whole. The constructor sorts each target row's contributors by source row
// and orders the target rows by the first one they need. Add opens rows in that order, sums the
// new input into them and lists the completed ones; Write then turns sums into bytes. Add begins
// by releasing the previous finished rows, so they must be written before the next Add. Auto
// chooses this route when W2 x H exceeds both W x H and W2 x H2.
bool IEResampleInRows(TIEResampleWork Work, int32_t W, int32_t H, int32_t W2, int32_t H2) {
  if (Work != TIEResampleWork::Auto) return Work == TIEResampleWork::Rows;
  return W2 > W && H2 < H;
}

namespace {

inline bool Fits16(int32_t v) { return v >= -32768 && v <= 32767; }

// Sums[x] += WeightA x A[x] + WeightB x B[x] for x in Begin .. End - 1: two rows share one pass
// over the sums.
void AddRows(int32_t* Sums, const uint8_t* A, int32_t WeightA, const uint8_t* B, int32_t WeightB, int32_t Begin,
             int32_t End) {
  int32_t x = Begin;
  if (Fits16(WeightA) && Fits16(WeightB)) {
    const __m128i zero = _mm_setzero_si128();
    // WeightB fills the high half and WeightA the low, matching the a, b byte order below, so madd
    // yields a x WeightA + b x WeightB per lane: samples 10 and 4 with weights 3 and -1 give 26.
    // The uint16_t casts keep a negative WeightA from spilling into WeightB's half.
    const __m128i w =
        _mm_set1_epi32(int32_t((uint32_t(uint16_t(int16_t(WeightB))) << 16) | uint16_t(int16_t(WeightA))));
    for (; x + 16 <= End; x += 16) {
      const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(A + x));
      const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + x));
      const __m128i lo = _mm_unpacklo_epi8(pa, pb), hi = _mm_unpackhi_epi8(pa, pb);  // a0 b0 a1 b1 ...
      __m128i* s = reinterpret_cast<__m128i*>(Sums + x);
      const __m128i products[4] = {_mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w),
                                   _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w),
                                   _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w),
                                   _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w)};
      for (int k = 0; k < 4; ++k) _mm_storeu_si128(s + k, _mm_add_epi32(_mm_loadu_si128(s + k), products[k]));
    }
  }
  // Takes the last samples short of 16, or the whole range when a weight does not fit 16 bits.
  for (; x < End; ++x) Sums[x] += WeightA * A[x] + WeightB * B[x];
}

// One row: the second is the same row with weight 0.
void AddRow(int32_t* Sums, const uint8_t* Row, int32_t Weight, int32_t Begin, int32_t End) {
  AddRows(Sums, Row, Weight, Row, 0, Begin, End);
}

void AddRowWide(int64_t* Sums, const uint8_t* Row, int32_t Weight, int32_t Begin, int32_t End) {
  for (int32_t x = Begin; x < End; ++x) Sums[x] += int64_t(Weight) * Row[x];
}

// The quotient of a 64-bit sum, as IEQuotientRow takes it of a 32-bit one.
void QuotientRowWide(const int64_t* Sums, int32_t T, uint8_t* Target, int32_t Samples) {
  for (int32_t x = 0; x < Samples; ++x) {
    // With T of 0 a negative sum becomes huge as unsigned and clamps to 255, not 0.
    const int64_t v = T != 0 ? Sums[x] / T : int64_t(uint64_t(Sums[x]) >> 8);
    Target[x] = uint8_t(std::clamp<int64_t>(v, 0, 255));
  }
}

// Samples a task sums at a time: a long row is shared among several tasks.
constexpr int32_t KSpan = 16384;

}  // namespace

TIEVerticalStream::TIEVerticalStream(const std::vector<TIEContributorList>& Lines, int32_t H, int32_t Samples)
    : FSamples(Samples), FRows(Lines.size()), FOrder(Lines.size()) {
  for (size_t y = 0; y < Lines.size(); ++y) {
    TTargetRow& t = FRows[y];
    t.Entries.reserve(Lines[y].Items.size());
    int64_t reach = 0;
    for (const TIEContributor& c : Lines[y].Items) {
      t.Entries.push_back({IEClamp(c.Pixel, 0, H - 1), c.Weight});
      t.Total += c.Weight;
      reach += std::abs(int64_t(c.Weight));
    }
    // reach bounds every partial sum in any order, negative weights included. Up to 8421504 it
    // stays in 32 bits (x 255 = 2147483520); one more needs the wide sums.
    t.Wide = reach * 255 > INT32_MAX;
    // The sum is the same integer in any order of its terms.
    std::stable_sort(t.Entries.begin(), t.Entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Row < b.Row; });
    FOrder[y] = int32_t(y);
  }
  // A row with no samples is finished by the first rows, as zeros.
  auto first = [&](int32_t y) { return FRows[size_t(y)].Entries.empty() ? 0 : FRows[size_t(y)].Entries[0].Row; };
  std::stable_sort(FOrder.begin(), FOrder.end(), [&](int32_t a, int32_t b) { return first(a) < first(b); });
}

void TIEVerticalStream::Add(int32_t First, int32_t Count, const uint8_t* const* Rows, TIEThreadPool* Pool) {
  ReleaseFinished();
  const int32_t end = First + Count;
  while (FNextOpen < FOrder.size()) {
    TTargetRow& t = FRows[size_t(FOrder[FNextOpen])];
    // A row without entries never stops the loop; it opens and finishes within the same Add.
    if (!t.Entries.empty() && t.Entries[0].Row >= end) break;
    if (t.Wide) {
      t.WideSums.assign(size_t(FSamples), 0);
    } else if (!FSpare.empty()) {
      t.Sums = std::move(FSpare.back());
      FSpare.pop_back();
      // A recycled buffer still holds the sums of the row that used it before.
      std::fill(t.Sums.begin(), t.Sums.end(), 0);
    } else {
      t.Sums.assign(size_t(FSamples), 0);
    }
    FOpen.push_back(FOrder[FNextOpen++]);
  }
  // Each open row's entries among these rows, fixed before the tasks run.
  std::vector<size_t> upto(FOpen.size());
  for (size_t i = 0; i < FOpen.size(); ++i) {
    const TTargetRow& t = FRows[size_t(FOpen[i])];
    size_t k = t.Next;
    while (k < t.Entries.size() && t.Entries[k].Row < end) ++k;
    upto[i] = k;
  }
  const int32_t spans = std::max(1, (FSamples + KSpan - 1) / KSpan);
  // Tasks number the spans of each open row in turn: with 40000 samples there are 3 spans, so task
  // 7 is open row 2, samples 16384 to 32767. No two tasks write the same sums, and Next is only
  // read here, so no locking is needed.
  auto task = [&](int32_t Task) {
    const size_t i = size_t(Task / spans);
    const int32_t begin = (Task % spans) * KSpan, stop = std::min(FSamples, begin + KSpan);
    TTargetRow& t = FRows[size_t(FOpen[i])];
    if (t.Wide) {
      for (size_t k = t.Next; k < upto[i]; ++k)
        AddRowWide(t.WideSums.data(), Rows[t.Entries[k].Row - First], t.Entries[k].Weight, begin, stop);
      return;
    }
    int32_t* sums = t.Sums.data();
    size_t k = t.Next;
    for (; k + 1 < upto[i]; k += 2) {
      const TEntry& a = t.Entries[k];
      const TEntry& b = t.Entries[k + 1];
      AddRows(sums, Rows[a.Row - First], a.Weight, Rows[b.Row - First], b.Weight, begin, stop);
    }
    if (k < upto[i]) AddRow(sums, Rows[t.Entries[k].Row - First], t.Entries[k].Weight, begin, stop);
  };
  const int32_t tasks = int32_t(FOpen.size()) * spans;
  if (Pool && tasks > 1)
    Pool->Run(tasks, task);
  else
    for (int32_t k = 0; k < tasks; ++k) task(k);
  std::vector<int32_t> open;
  for (size_t i = 0; i < FOpen.size(); ++i) {
    TTargetRow& t = FRows[size_t(FOpen[i])];
    // Advanced only after the summing, because all spans of a row start from the same Next.
    t.Next = upto[i];
    (t.Next == t.Entries.size() ? FFinished : open).push_back(FOpen[i]);
  }
  FOpen.swap(open);
  // Rows complete in opening order, which need not be increasing.
  std::sort(FFinished.begin(), FFinished.end());
}

// Y must come from the latest Add: earlier the sums are partial, and after a release they are
// gone.
void TIEVerticalStream::Write(int32_t Y, uint8_t* Out) const {
  const TTargetRow& t = FRows[size_t(Y)];
  if (t.Wide)
    QuotientRowWide(t.WideSums.data(), t.Total, Out, FSamples);
  else
    IEQuotientRow(t.Sums.data(), t.Total, Out, FSamples);
}

void TIEVerticalStream::ReleaseFinished() {
  for (int32_t y : FFinished) {
    TTargetRow& t = FRows[size_t(y)];
    if (t.Wide) {
      // Wide sums are freed; only 32-bit buffers are kept for reuse.
      t.WideSums = {};
      continue;
    }
    FSpare.push_back(std::move(t.Sums));
    t.Sums = {};
  }
  FFinished.clear();
}

}  // namespace imaging
