// Fixed-point linear interpolation (enlarging) or box averaging (shrinking), and the
// 1-bit to grey resamplers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/processing/ie_work_image.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/processing/resample/ie_resample_common.h"
#include "imaging/processing/resample/ie_resample_nearest.h"
#include "imaging/processing/resample/ie_resample_stream.h"

namespace imaging {

namespace {

// Resizes 8-bit and 24-bit images by fixed-point interpolation or box averaging, and turns 1-bit
// images into grey 24-bit ones. The two-pass routines first bring a source row to the target width
// as bytes, then combine these intermediate rows vertically. One horizontal step serves two forms,
// a whole intermediate image or the stream driven by InRows, so the row and fraction formulas in
// VerticalLists must stay equal to those in the whole-image loops. A 1-bit image that shrinks on
// both sides skips the intermediate and has its set bits counted directly.
constexpr int32_t KFracOne = 131072;  // 17-bit fractions

// a + floor((b - a) f / 2^17): the arithmetic shift rounds toward minus infinity.
inline int32_t Lerp(int32_t a, int32_t b, int32_t f) { return a + (((b - a) * f) >> 17); }

// Per target column: I0 is the first source column, F the 17-bit fraction past it (used when
// interpolating), I1 the inclusive end of the box (used when averaging).
struct TColumnTables {
  std::vector<int32_t> I0, F, I1;
};

TColumnTables ColumnTables(int32_t W, int32_t W2, double sx) {
  TColumnTables t;
  t.I0.resize(size_t(W2));
  t.F.resize(size_t(W2));
  t.I1.resize(size_t(W2));
  for (int32_t k = 0; k < W2; ++k) {
    const double x = k / sx;
    const int32_t i0 = IEMin(int32_t(x), W - 1);
    t.I0[size_t(k)] = i0;
    t.F[size_t(k)] = int32_t((x - int32_t(x)) * KFracOne);
    // The end is inclusive and never before I0, so a box holds at least one column. With W = 8 and
    // W2 = 4, k = 1 gives I0 = 2 and I1 = 4, three columns, the last of which also starts the next
    // box. The 1e-10 keeps a quotient that falls just short of a whole number from truncating to
    // the column before.
    t.I1[size_t(k)] = IEClamp(int32_t(IEMin(k + 1, W2 - 1) / sx + 1e-10), i0, W - 1);
  }
  return t;
}

// The vertical step as contributor lists over the intermediate rows, for the form that holds
// only the target rows under way: enlarging, Lerp(a, b, f) = floor(((2^17 - f) a + f b) / 2^17)
// of rows r0 and r1 (a sum that is never negative, so the truncating division floors);
// shrinking, the average of rows r0 .. r1 (weights 1).
std::vector<TIEContributorList> VerticalLists(int32_t H, int32_t H2, double sy, bool Interpolate) {
  std::vector<TIEContributorList> lines(static_cast<size_t>(H2));
  for (int32_t y2 = 0; y2 < H2; ++y2) {
    auto& items = lines[size_t(y2)].Items;
    if (Interpolate) {
      const double v = y2 / sy;
      const int32_t r0 = IEMin(int32_t(v), H - 1);
      const int32_t f = int32_t((v - int32_t(v)) * KFracOne);
      const int32_t r1 = r0 + 1 >= H ? r0 : r0 + 1;
      // At the bottom edge, or on an exact source row, one row carries the full weight; the
      // weights add up to KFracOne either way. With H = 2 and H2 = 4, target row 1 takes 65536 of
      // rows 0 and 1 each, while row 3 takes row 1 alone.
      if (r1 == r0 || f == 0) {
        items.push_back({r0, KFracOne});
      } else {
        items.push_back({r0, KFracOne - f});
        items.push_back({r1, f});
      }
    } else {
      const int32_t r0 = IEMin(int32_t(y2 / sy), H - 1);
      const int32_t r1 = IEClamp(int32_t(IEMin(y2 + 1, H2 - 1) / sy), r0, H - 1);
      for (int32_t r = r0; r <= r1; ++r) items.push_back({r, 1});
    }
  }
  return lines;
}

// Both passes row by row (TIEVerticalStream): Horizontal(y, into) makes intermediate row y,
// Store(y2, bytes) takes target row y2. Progress counts the rows read and written, in the
// order they are done: its values rise and end where the whole-image form's end.
template <class HorizontalF, class StoreF>
void InRows(int32_t H, int64_t RowSamples, std::vector<TIEContributorList> Lines, double p,
            const TIEBitmapGuard& Guard, platform::TObject* Sender, const TIEProgressEvent& OnProgress,
            HorizontalF Horizontal, StoreF Store) {
  TIEVerticalStream stream(Lines, H, int32_t(RowSamples));
  // The stream has been built from the lists by now. Emptying them destroys their entries before
  // the row buffers are made, so nothing below may read Lines.
  Lines = {};
  std::vector<uint8_t> across(static_cast<size_t>(RowSamples)), out(static_cast<size_t>(RowSamples));
  const uint8_t* rows[1] = {across.data()};
  int64_t steps = 0;
  auto step = [&] {
    ++steps;
    // Reports the count before this step, so the first value is 0. With H = 100 and H2 = 50, p is
    // 100 / 150.5 and step 150 reports 99.
    return !OnProgress.Assigned() || IEGuardedProgress(Guard, OnProgress, Sender, int32_t(double(steps - 1) * p));
  };
  for (int32_t y = 0; y < H; ++y) {
    Horizontal(y, across.data());
    if (!step()) return;
    stream.Add(y, 1, rows, nullptr);
    // One source row may complete several target rows when enlarging, or none when shrinking, so
    // the finished ones are drained before the next row is made.
    for (int32_t done : stream.Finished()) {
      stream.Write(done, out.data());
      Store(done, out.data());
      if (!step()) return;
    }
  }
}

// Both fast linear forms: L channels, rows read through ScanLine, a plain work image.
void FastLinear(TIEBitmap* Source, TIEBitmap* Target, int32_t L, platform::TObject* Sender,
                const TIEProgressEvent& OnProgress, TIEResampleWork Work) {
  const int32_t W = Source->Width(), H = Source->Height();
  const int32_t W2 = Target->Width(), H2 = Target->Height();
  if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0) return;
  // The loops below address L bytes per pixel in both images, so any other depth leaves the target
  // untouched.
  if (Source->BitCount() != 8 * L || Target->BitCount() != 8 * L) return;
  // An image given a size while it had no pixels has no rows to read or write.
  if (Source->IsEmpty() || Target->IsEmpty()) return;
  const double sx = double(W2) / double(W), sy = double(H2) / double(H);
  if (sx == 1.0 && sy == 1.0) {
    if (L == 3) {
      IECopyWorkImage(*Target, *Source);
    } else {
      // A single channel copies just the row bytes into the target's existing rows. Each source
      // row is unmapped as soon as it has been copied.
      for (int32_t y = 0; y < H; ++y) {
        const uint8_t* s = static_cast<const uint8_t*>(Source->MapScanLine(y));
        std::memcpy(Target->ScanLine(y), s, size_t(W));
        Source->UnmapScanLine(y);
      }
      Target->FlushMappedRows();
    }
    return;
  }
  TIEAccessGuard sourceAccess(Source, ieaRead);
  TIEAccessGuard targetAccess(Target, ieaRead | ieaWrite);
  const TColumnTables t = ColumnTables(W, W2, sx);
  const int64_t workRow = int64_t(W2) * L;
  const double p = 100.0 / (H + H2 + 0.5);
  const bool progress = OnProgress.Assigned();
  const TIEBitmapGuard guard{Source, Target};
  auto horizontal = [&](int32_t y, uint8_t* d) {
    const uint8_t* s = static_cast<const uint8_t*>(Source->ScanLine(y));
    for (int32_t k = 0; k < W2; ++k) {
      const int32_t i0 = t.I0[size_t(k)];
      // Enlarging blends two neighbouring columns, the last one repeated at the right edge. With W
      // = 4 and W2 = 8, k = 3 lies at 1.5: f = 65536, and samples 10 and 21 give 10 + 5 = 15.
      // Otherwise the box average is truncated: 10, 20 and 31 give 61 / 3 = 20.
      if (sx > 1) {
        const int32_t i1 = IEMin(i0 + 1, W - 1), f = t.F[size_t(k)];
        for (int32_t c = 0; c < L; ++c) d[k * L + c] = uint8_t(Lerp(s[i0 * L + c], s[i1 * L + c], f));
      } else {
        const int32_t i1 = t.I1[size_t(k)], n = i1 - i0 + 1;
        // A box may span more than 2^31 / 255 columns: its sum is 64-bit.
        for (int32_t c = 0; c < L; ++c) {
          int64_t sum = 0;
          for (int32_t i = i0; i <= i1; ++i) sum += s[int64_t(i) * L + c];
          d[k * L + c] = uint8_t(sum / n);
        }
      }
    }
  };
  if (IEResampleInRows(Work, W, H, W2, H2)) {
    InRows(H, workRow, VerticalLists(H, H2, sy, sy > 1), p, guard, Sender, OnProgress, horizontal,
           [&](int32_t y2, const uint8_t* bytes) { std::memcpy(Target->ScanLine(y2), bytes, size_t(workRow)); });
    return;
  }
  // Holds H rows at the target width; workRow is 64-bit, so the product is formed in 64 bits. The
  // target is not written until this is full, so a stop during the first pass leaves its pixels
  // alone.
  std::vector<uint8_t> work(size_t(workRow * H));
  for (int32_t y = 0; y < H; ++y) {
    horizontal(y, work.data() + workRow * y);
    if (progress && !IEGuardedProgress(guard, OnProgress, Sender, int32_t(y * p))) return;
  }
  std::vector<int64_t> sums(static_cast<size_t>(workRow));
  for (int32_t y2 = 0; y2 < H2; ++y2) {
    uint8_t* d = static_cast<uint8_t*>(Target->ScanLine(y2));
    if (sy > 1) {
      const double v = y2 / sy;
      const int32_t r0 = IEMin(int32_t(v), H - 1);
      const int32_t f = int32_t((v - int32_t(v)) * KFracOne);
      // At the bottom edge both pointers name the same row and Lerp returns it unchanged: with H =
      // 3 and H2 = 6, target row 5 lies at 2.5 and uses row 2 twice.
      const int32_t r1 = r0 + 1 >= H ? r0 : r0 + 1;
      const uint8_t* a = work.data() + workRow * r0;
      const uint8_t* b = work.data() + workRow * r1;
      for (int64_t i = 0; i < workRow; ++i) d[i] = uint8_t(Lerp(a[i], b[i], f));
    } else {
      const int32_t r0 = IEMin(int32_t(y2 / sy), H - 1);
      // Inclusive, as for the columns but without the small addend, exactly as in VerticalLists.
      // With H = 6 and H2 = 3, target row 1 averages rows 2 to 4, so n = 3.
      const int32_t r1 = IEClamp(int32_t(IEMin(y2 + 1, H2 - 1) / sy), r0, H - 1);
      std::fill(sums.begin(), sums.end(), int64_t(0));
      for (int32_t r = r0; r <= r1; ++r) {
        const uint8_t* a = work.data() + workRow * r;
        for (int64_t i = 0; i < workRow; ++i) sums[size_t(i)] += a[i];
      }
      const int32_t n = r1 - r0 + 1;
      for (int64_t i = 0; i < workRow; ++i) d[i] = uint8_t(sums[size_t(i)] / n);
    }
    if (progress && !IEGuardedProgress(guard, OnProgress, Sender, int32_t((H + y2) * p))) return;
  }
}

}  // namespace

// Three interleaved bytes per pixel: both images must be 24 bits deep.
void IEResampleFastLinear24(TIEBitmap* Source, TIEBitmap* Target, platform::TObject* Sender,
                            const TIEProgressEvent& OnProgress, TIEResampleWork Work) {
  FastLinear(Source, Target, 3, Sender, OnProgress, Work);
}

// One byte per pixel: both images must be 8 bits deep.
void IEResampleFastLinear8(TIEBitmap* Source, TIEBitmap* Target, platform::TObject* Sender,
                           const TIEProgressEvent& OnProgress, TIEResampleWork Work) {
  FastLinear(Source, Target, 1, Sender, OnProgress, Work);
}

// Interpolates between bits read as 0 or 255, even along a side that shrinks while the other does
// not. The intermediate keeps one grey byte per pixel, and only the store triples it. At equal
// size the source is copied whole, before the target's format is looked at.
void IEResample1BitToGray24(TIEBitmap* Source, TIEBitmap* Target, platform::TObject* Sender,
                            const TIEProgressEvent& OnProgress, TIEResampleWork Work) {
  const int32_t W = Source->Width(), H = Source->Height();
  const int32_t W2 = Target->Width(), H2 = Target->Height();
  if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0) return;
  if (Source->PixelFormat() != ie1g || Source->IsEmpty() || Target->IsEmpty()) return;
  const double sx = double(W2) / double(W), sy = double(H2) / double(H);
  if (sx == 1.0 && sy == 1.0) {
    IECopyWorkImage(*Target, *Source);
    return;
  }
  if (Target->PixelFormat() != ie24RGB) return;
  // This path raises no progress events, and the callee sets its own access guards.
  if (sx < 1 && sy < 1) {
    IEStretch1BitToGray24(Source, 0, 0, W - 1, H - 1, Target);
    return;
  }
  TIEAccessGuard sourceAccess(Source, ieaRead);
  TIEAccessGuard targetAccess(Target, ieaRead | ieaWrite);
  const TColumnTables t = ColumnTables(W, W2, sx);
  const double p = 100.0 / (H + H2 + 0.5);
  const bool progress = OnProgress.Assigned();
  const TIEBitmapGuard guard{Source, Target};
  auto horizontal = [&](int32_t y, uint8_t* d) {
    const uint8_t* s = static_cast<const uint8_t*>(Source->ScanLine(y));
    for (int32_t k = 0; k < W2; ++k) {
      const int32_t i0 = t.I0[size_t(k)], i1 = IEMin(i0 + 1, W - 1);
      // Lerp floors, so a midpoint gives the same grey in both directions: 0 to 255 at f = 65536
      // gives 127, and 255 to 0 gives 255 - 128 = 127.
      d[k] = uint8_t(Lerp(IEGetBit(s, i0) ? 255 : 0, IEGetBit(s, i1) ? 255 : 0, t.F[size_t(k)]));
    }
  };
  auto store = [&](int32_t y2, const uint8_t* grey) {
    uint8_t* d = static_cast<uint8_t*>(Target->ScanLine(y2));
    for (int32_t k = 0; k < W2; ++k) std::memset(d + 3 * int64_t(k), grey[k], 3);
  };
  if (IEResampleInRows(Work, W, H, W2, H2)) {
    // Interpolate is passed as true whatever sy is, because the whole-image loop below also blends
    // two rows in every case.
    InRows(H, W2, VerticalLists(H, H2, sy, true), p, guard, Sender, OnProgress, horizontal, store);
    return;
  }
  std::vector<uint8_t> work(size_t(int64_t(W2) * H));
  for (int32_t y = 0; y < H; ++y) {
    horizontal(y, work.data() + int64_t(W2) * y);
    if (progress && !IEGuardedProgress(guard, OnProgress, Sender, int32_t(y * p))) return;
  }
  std::vector<uint8_t> grey(static_cast<size_t>(W2));
  for (int32_t y2 = 0; y2 < H2; ++y2) {
    const double v = y2 / sy;
    const int32_t r0 = IEMin(int32_t(v), H - 1);
    const int32_t f = int32_t((v - int32_t(v)) * KFracOne);
    const int32_t r1 = r0 + 1 >= H ? r0 : r0 + 1;
    const uint8_t* a = work.data() + int64_t(W2) * r0;
    const uint8_t* b = work.data() + int64_t(W2) * r1;
    for (int32_t k = 0; k < W2; ++k) grey[size_t(k)] = uint8_t(Lerp(a[k], b[k], f));
    store(y2, grey.data());
    if (progress && !IEGuardedProgress(guard, OnProgress, Sender, int32_t((H + y2) * p))) return;
  }
}

// Each target pixel becomes the share of set bits in a window of the rectangle, whose corners are
// inclusive. Windows are centred on fx * j and reach fx / 2 to either side, so neighbours overlap.
void IEStretch1BitToGray24(TIEBitmap* Source, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, TIEBitmap* Target) {
  const int32_t W = Source->Width(), H = Source->Height();
  const int32_t W2 = Target->Width(), H2 = Target->Height();
  if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0) return;
  if (Source->PixelFormat() != ie1g || Target->PixelFormat() != ie24RGB || X1 < X0 || Y1 < Y0) return;
  if (Source->IsEmpty() || Target->IsEmpty()) return;
  TIEAccessGuard sourceAccess(Source, ieaRead);
  TIEAccessGuard targetAccess(Target, ieaRead | ieaWrite);
  // The rectangle is the caller's: its sides and the sampled positions are worked out in 64
  // bits and floating point, then kept inside the source.
  const double fx = (double(X1) - X0 + 1) / W2, fy = (double(Y1) - Y0 + 1) / H2;
  // The clamp is to the source's bounds, not the rectangle's. Clamping happens before the cast,
  // since a double outside the int32_t range, or a NaN, has no defined conversion.
  auto inside = [](int32_t origin, double offset, int32_t n) {
    const double v = std::clamp(double(origin) + std::trunc(offset), 0.0, double(n - 1));
    return int32_t(std::isnan(v) ? 0 : v);
  };
  std::vector<int32_t> c0(static_cast<size_t>(W2)), c1(static_cast<size_t>(W2));
  std::vector<int64_t> counts(static_cast<size_t>(W2));
  for (int32_t j = 0; j < W2; ++j) {
    // With X0 = 0, X1 = 7 and W2 = 4, fx is 2: j = 0 covers columns 0 to 1 after clamping, and j =
    // 1 covers 1 to 3.
    c0[size_t(j)] = inside(X0, fx * j - fx / 2, W);
    c1[size_t(j)] = inside(X0, fx * j + fx / 2, W);
  }
  for (int32_t i = 0; i < H2; ++i) {
    const int32_t a = inside(Y0, fy * i - fy / 2, H);
    const int32_t b = inside(Y0, fy * i + fy / 2, H);
    std::fill(counts.begin(), counts.end(), 0);
    for (int32_t r = a; r <= b; ++r) {
      const uint8_t* s = static_cast<const uint8_t*>(Source->ScanLine(r));
      for (int32_t j = 0; j < W2; ++j)
        for (int32_t c = c0[size_t(j)]; c <= c1[size_t(j)]; ++c) counts[size_t(j)] += IEGetBit(s, c) ? 1 : 0;
    }
    uint8_t* d = static_cast<uint8_t*>(Target->ScanLine(i));
    const int64_t rows = int64_t(b) - a + 1;
    for (int32_t j = 0; j < W2; ++j) {
      // Never zero, because both window ends are inclusive and the second is never before the
      // first. A window of 3 by 3 with 4 bits set gives 255 * 4 / 9 = 113.
      const int64_t n = rows * (int64_t(c1[size_t(j)]) - c0[size_t(j)] + 1);
      std::memset(d + 3 * int64_t(j), int(255 * counts[size_t(j)] / n), 3);
    }
  }
}

}  // namespace imaging
