// The kernel resampler: filter kernels, contributor lists and the three forms.
#include "imaging/processing/resample/ie_resample_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/processing/resample/ie_resample_common.h"
#include "imaging/processing/resample/ie_resample_nearest.h"
#include "imaging/processing/resample/ie_resample_rows.h"
#include "imaging/processing/resample/ie_resample_stream.h"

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

namespace {

// Lanczos3 in double precision, the estimate IEBuildContributors tries before the extended
// evaluation. Each sinc factor is within 3e-15 of the exact value (the argument pi t carries
// two roundings of 2^-53, sin one ulp, the division one), so a weight, at most 256, is
// within 1e-11 of the extended one.
double Lanczos3Estimate(double t) {
  if (std::fabs(t) >= 3) return 0;
  if (t == 0) return 1;
  const double x = std::numbers::pi * t, y = x / 3;
  return (std::sin(x) / x) * (std::sin(y) / y);
}

// The sample window position J reads: mirrored at the edges (-1 reads 1, N reads N - 1), then
// held to the source.
int32_t SourceIndex(int32_t J, int32_t N) {
  const int64_t n = J < 0 ? -int64_t(J) : (J >= N ? 2 * int64_t(N) - 1 - J : J);
  return int32_t(std::clamp<int64_t>(n, 0, N - 1));
}

// Lists Begin .. End - 1 of the N2 lists for a source of N samples.
void BuildContributorRange(int32_t N, int32_t N2, const TIEResampleFilterEntry& Filter,
                           std::vector<TIEContributorList>& Lists, int32_t Begin, int32_t End) {
  const double scale = (N == 1 || N2 == 1) ? double(N2) / N : double(N2 - 1) / (N - 1);
  const bool shrink = scale < 1;
  const long double w = shrink ? Filter.Support / scale : Filter.Support;
  const long double f = shrink ? 1 / scale : 1;
  // The weight is an integer: where the double estimate lies clear of a rounding tie, it
  // rounds as the extended value does, and the sines in extended precision are skipped.
  const bool estimate = Filter.Filter == IEKernelLanczos3;
  const double fd = double(f);
  for (int32_t i = Begin; i < End; ++i) {
    TIEContributorList& list = Lists[size_t(i)];
    const long double u = i / scale;
    const int32_t left = IEFloor(u - w), right = IECeil(u + w);
    list.Items.clear();
    list.Items.reserve(size_t(right - left + 1));
    for (int32_t j = left; j <= right; ++j) {
      const double t = shrink ? double((u - j) / f) : double(u - j);
      int32_t weight = 0;
      bool known = false;
      if (estimate) {
        const double v = Lanczos3Estimate(t) * 256 / fd;
        const double fraction = v - std::floor(v);
        if (std::fabs(fraction - 0.5) > 1e-6) {
          weight = int32_t(std::nearbyint(v));
          known = true;
        }
      }
      if (!known) weight = int32_t(std::nearbyint(shrink ? Filter.Filter(t) * 256 / f : Filter.Filter(t) * 256));
      if (weight == 0) continue;
      list.Items.push_back({SourceIndex(j, N), weight});
    }
    // Shrinking by more than 512:1 (more for the narrower kernels) leaves every weight of the
    // stretched kernel under half a unit: the window then takes the sample at its centre,
    // which is what the few central weights left at slightly smaller ratios come to, rather
    // than no sample (a black target).
    if (list.Items.empty()) list.Items.push_back({SourceIndex(int32_t(std::nearbyint(u)), N), 256});
  }
}

}  // namespace

std::vector<TIEContributorList> IEBuildContributors(int32_t N, int32_t N2, const TIEResampleFilterEntry& Filter) {
  std::vector<TIEContributorList> lists(static_cast<size_t>(N2));
  BuildContributorRange(N, N2, Filter, lists, 0, N2);
  return lists;
}

// ---------------------------------------------------------------------------
// Three-channel form

namespace {

// Items per task when Count items are shared among the pool's workers: a few tasks per worker, so
// that a worker slowed by other work on the machine holds the others up less.
int32_t ChunkSize(int32_t Count, const TIEThreadPool& Pool) {
  const int32_t tasks = Pool.WorkerCount() * 4;
  return std::max(1, (Count + tasks - 1) / tasks);
}

// Rows First .. First + Count - 1 of the horizontal pass, two at a time; with a guard (the
// single-thread band) it reports progress after each row, and stops, returning False, once
// the handler changed an image.
bool HorizBand(const TResampleHorizParams& Job, const TIEHorizPlan& Plan, const uint8_t* const* SourceRows,
               int32_t First, int32_t Count, const TIEBitmapGuard* Guard) {
  TIEHorizScratch scratch(Plan);
  TIEChangedProgress progress(Job.Sender, Job.OnProgress, Guard);
  auto report = [&](int32_t y) {
    return !Guard || progress(int32_t((int64_t(Job.ThreadCount) * y + 1) * Job.ProgressScale));
  };
  const int32_t end = First + Count;
  for (int32_t y = First; y < end;) {
    uint8_t* d = Job.Work + Job.WorkRowLen * y;
    if (SourceRows && y + 1 < end) {
      IEHorizRows24(SourceRows[y], SourceRows[y + 1], d, d + Job.WorkRowLen, Plan, scratch);
      if (!report(y) || !report(y + 1)) return false;
      y += 2;
      continue;
    }
    // A file-backed source gives one row at a time.
    const auto* s = SourceRows ? SourceRows[y] : static_cast<const uint8_t*>(Job.Source->ScanLine(y));
    IEHorizRows24(s, nullptr, d, nullptr, Plan, scratch);
    if (!report(y)) return false;
    ++y;
  }
  return true;
}

// Band 0's progress when the pool shares its rows out among tasks of Chunk rows: the values
// of one thread running the band, in row order. The handler may change the images the
// workers hold rows of, so it runs on the calling thread once the pass is done.
class TBandZeroProgress {
public:
  TBandZeroProgress(const TResampleHorizParams& Job, int32_t BandRows) : FJob(Job), FBandRows(BandRows) {}

  // False when the handler changed a watched image.
  bool Report(const TIEBitmapGuard& Guard) {
    TIEChangedProgress progress(FJob.Sender, FJob.OnProgress, &Guard);
    for (int32_t y = 0; y < FBandRows; ++y)
      if (!progress(int32_t((int64_t(FJob.ThreadCount) * y + 1) * FJob.ProgressScale))) return false;
    return true;
  }

private:
  const TResampleHorizParams& FJob;
  int32_t FBandRows;
};

// The three-channel resampler holding only the target rows under way: blocks of source rows
// go through the horizontal pass into a small buffer and on into the vertical sums. Progress
// (on the calling thread, after each block) counts the source rows read and the target rows
// written, with the scale of the whole-image form, so its last value is the same.
struct TKernelRows24 {
  TIEBaseBitmap* Source;
  TIEBaseBitmap* Target;
  TIEBitmap* SourceBitmap;
  TIEBitmap* TargetBitmap;
  bool FileSource, FileTarget;
  TIEThreadPool* Pool;
  const TIEBitmapGuard& Guard;

  void Run(const TIEHorizPlan& Plan, TIEVerticalStream Stream, double P, platform::TObject* Sender,
           const TIEProgressEvent& OnProgress) {
    const int32_t H = Source->Height();
    const int64_t rowLen = int64_t(Plan.TargetWidth) * 3;
    // Blocks of about 4 MB, enough rows for the workers to share.
    const int32_t block = int32_t(std::clamp<int64_t>((int64_t(4) << 20) / rowLen, 1, H));
    std::vector<uint8_t> buffer(size_t(block * rowLen));
    std::vector<const uint8_t*> done(static_cast<size_t>(block)), in(static_cast<size_t>(block));
    for (int32_t k = 0; k < block; ++k) done[size_t(k)] = buffer.data() + rowLen * k;
    std::unique_ptr<TIEAccessGuard> sourceAccess, targetAccess;
    if (SourceBitmap) sourceAccess = std::make_unique<TIEAccessGuard>(SourceBitmap, ieaRead);
    if (TargetBitmap) targetAccess = std::make_unique<TIEAccessGuard>(TargetBitmap, ieaRead | ieaWrite);
    TIEChangedProgress progress(Sender, OnProgress, &Guard);
    std::vector<uint8_t*> out;
    int64_t written = 0;
    for (int32_t first = 0; first < H; first += block) {
      const int32_t n = std::min(block, H - first);
      auto horizontal = [&](int32_t From, int32_t To) {
        TIEHorizScratch scratch(Plan);
        for (int32_t k = From; k < To;) {
          uint8_t* d = buffer.data() + rowLen * k;
          if (!FileSource && k + 1 < To) {
            IEHorizRows24(in[size_t(k)], in[size_t(k) + 1], d, d + rowLen, Plan, scratch);
            k += 2;
          } else {
            // A file-backed source gives one row at a time.
            const auto* s = FileSource ? static_cast<const uint8_t*>(Source->ScanLine(first + k)) : in[size_t(k)];
            IEHorizRows24(s, nullptr, d, nullptr, Plan, scratch);
            ++k;
          }
        }
      };
      if (FileSource || !Pool) {
        if (!FileSource)
          for (int32_t k = 0; k < n; ++k) in[size_t(k)] = static_cast<const uint8_t*>(Source->ScanLine(first + k));
        horizontal(0, n);
      } else {
        for (int32_t k = 0; k < n; ++k) in[size_t(k)] = static_cast<const uint8_t*>(Source->ScanLine(first + k));
        const int32_t chunk = ChunkSize(n, *Pool);
        Pool->Run((n + chunk - 1) / chunk,
                  [&](int32_t Task) { horizontal(Task * chunk, std::min(n, (Task + 1) * chunk)); });
      }
      Stream.Add(first, n, done.data(), Pool);
      const std::vector<int32_t>& finished = Stream.Finished();
      if (!Pool || FileTarget) {
        for (int32_t y : finished) Stream.Write(y, static_cast<uint8_t*>(Target->ScanLine(y)));
      } else {
        out.resize(finished.size());
        for (size_t i = 0; i < finished.size(); ++i) out[i] = static_cast<uint8_t*>(Target->ScanLine(finished[i]));
        const int32_t count = int32_t(finished.size()), chunk = ChunkSize(count, *Pool);
        if (count > 0)
          Pool->Run((count + chunk - 1) / chunk, [&](int32_t Task) {
            for (int32_t i = Task * chunk; i < std::min(count, (Task + 1) * chunk); ++i)
              Stream.Write(finished[size_t(i)], out[size_t(i)]);
          });
      }
      written += int64_t(finished.size());
      if (!progress(int32_t(double(first + n + written) * P))) return;
    }
  }
};

}  // namespace

void IEResampleKernel24(TIEBaseBitmap* Source, TIEBaseBitmap* Target, TResampleFilter Filter,
                        platform::TObject* Sender, const TIEProgressEvent& OnProgress, int32_t Bands,
                        TIEResampleWork Work) {
  if (Filter < rfTriangle || Filter > rfLinear) return;
  const int32_t W = Source->Width(), H = Source->Height();
  const int32_t W2 = Target->Width(), H2 = Target->Height();
  if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0 || (W < 2 && H < 2)) return;
  // Rows of three bytes a pixel on both sides, or nothing is touched.
  if (Source->PixelFormat() != ie24RGB || Target->PixelFormat() != ie24RGB) return;
  const TIEResampleFilterEntry& filter = IEResampleFilters[Filter];
  auto* sourceBitmap = dynamic_cast<TIEBitmap*>(Source);
  auto* targetBitmap = dynamic_cast<TIEBitmap*>(Target);
  // An image given a size while it had no pixels has no rows to read or write.
  if ((sourceBitmap && sourceBitmap->IsEmpty()) || (targetBitmap && targetBitmap->IsEmpty())) return;
  // A file-backed image has one current row: only one thread may address it.
  const bool fileSource = sourceBitmap && sourceBitmap->Location() == ieFile;
  const bool fileTarget = targetBitmap && targetBitmap->Location() == ieFile;
  int32_t N = Bands > 0 ? Bands : IEGetCoreCount();
  if (fileSource) N = 1;
  const double p = 100.0 / (H + H2 + 0.5);
  const int64_t workRowLen = int64_t(W2) * 3;
  const TIEBitmapGuard guard{sourceBitmap, targetBitmap};
  const bool inRows = IEResampleInRows(Work, W, H, W2, H2);
  // Every byte is written by the horizontal pass before it is read.
  const std::unique_ptr<uint8_t[]> work(inRows ? nullptr : new uint8_t[size_t(workRowLen * H)]);
  TIEThreadPool* pool = N > 1 ? &IEThreadPool() : nullptr;
  std::vector<TIEContributorList> columns(static_cast<size_t>(W2)), lines(static_cast<size_t>(H2));
  if (!pool) {
    BuildContributorRange(W, W2, filter, columns, 0, W2);
    BuildContributorRange(H, H2, filter, lines, 0, H2);
  } else {
    const int32_t cw = ChunkSize(W2, *pool), ch = ChunkSize(H2, *pool);
    const int32_t tw = (W2 + cw - 1) / cw, th = (H2 + ch - 1) / ch;
    pool->Run(tw + th, [&](int32_t Task) {
      if (Task < tw)
        BuildContributorRange(W, W2, filter, columns, Task * cw, std::min(W2, (Task + 1) * cw));
      else
        BuildContributorRange(H, H2, filter, lines, (Task - tw) * ch, std::min(H2, (Task - tw + 1) * ch));
    });
  }
  if (inRows) {
    TKernelRows24 rows{Source, Target, sourceBitmap, targetBitmap, fileSource, fileTarget, pool, guard};
    rows.Run(IEPlanHorizontal(columns, W), TIEVerticalStream(lines, H, int32_t(workRowLen)), p, Sender, OnProgress);
    return;
  }
  {
    const TIEHorizPlan plan = IEPlanHorizontal(columns, W);
    TResampleHorizParams job;
    job.ThreadCount = N;
    job.TargetWidth = W2;
    job.Contributors = &columns;
    job.Source = Source;
    job.Work = work.get();
    job.WorkRowLen = workRowLen;
    job.ProgressScale = p;
    job.OnProgress = OnProgress;
    job.Sender = Sender;
    // File rows are only read, never written back.
    std::unique_ptr<TIEAccessGuard> access;
    if (sourceBitmap) access = std::make_unique<TIEAccessGuard>(sourceBitmap, ieaRead);
    std::vector<const uint8_t*> rows;
    if (!fileSource) {
      rows.resize(static_cast<size_t>(H));
      for (int32_t y = 0; y < H; ++y) rows[size_t(y)] = static_cast<const uint8_t*>(Source->ScanLine(y));
    }
    if (!pool) {
      if (!HorizBand(job, plan, fileSource ? nullptr : rows.data(), 0, H, &guard)) return;
    } else {
      // Every band's rows are shared out in smaller tasks, so that a worker slowed by other
      // work holds the rest up less.
      const int32_t chunk = ChunkSize(H, *pool), tasks = (H + chunk - 1) / chunk;
      pool->Run(tasks, [&](int32_t Task) {
        const int32_t first = Task * chunk;
        HorizBand(job, plan, rows.data(), first, std::min(chunk, H - first), nullptr);
      });
      if (OnProgress.Assigned() && !TBandZeroProgress(job, H / N).Report(guard)) return;
    }
  }
  columns = {};
  std::unique_ptr<TIEAccessGuard> targetAccess;
  if (targetBitmap) targetAccess = std::make_unique<TIEAccessGuard>(targetBitmap, ieaRead | ieaWrite);
  TIEChangedProgress progress(Sender, OnProgress, &guard);
  if (!pool || fileTarget) {
    for (int32_t y = 0; y < H2; ++y) {
      IEVertRow(work.get(), workRowLen, H, lines[size_t(y)], static_cast<uint8_t*>(Target->ScanLine(y)),
                int32_t(workRowLen));
      if (!progress(int32_t((H + y + 1) * p))) return;
    }
    return;
  }
  std::vector<uint8_t*> rows(static_cast<size_t>(H2));
  for (int32_t y = 0; y < H2; ++y) rows[size_t(y)] = static_cast<uint8_t*>(Target->ScanLine(y));
  const int32_t chunk = ChunkSize(H2, *pool);
  pool->Run((H2 + chunk - 1) / chunk, [&](int32_t Task) {
    for (int32_t y = Task * chunk; y < std::min(H2, (Task + 1) * chunk); ++y)
      IEVertRow(work.get(), workRowLen, H, lines[size_t(y)], rows[size_t(y)], int32_t(workRowLen));
  });
  // The workers hold the target's rows: the handler hears of them, in row order, once they are
  // all written.
  for (int32_t y = 0; y < H2; ++y)
    if (!progress(int32_t((H + y + 1) * p))) return;
}

// ---------------------------------------------------------------------------
// Single-channel and 1-bit forms

namespace {

// Shared by both: Load(row, into) gives W grey bytes of a source row; Store(row, bytes).
template <class LoadF, class StoreF>
void KernelGray(int32_t W, int32_t H, int32_t W2, int32_t H2, TResampleFilter Filter, TIEResampleWork Work,
                LoadF Load, StoreF Store) {
  const TIEResampleFilterEntry& filter = IEResampleFilters[Filter];
  std::vector<uint8_t> row(static_cast<size_t>(W));
  if (IEResampleInRows(Work, W, H, W2, H2)) {
    // Each source row through both passes in turn: only the target rows under way hold sums.
    const std::vector<TIEContributorList> columns = IEBuildContributors(W, W2, filter);
    TIEVerticalStream stream(IEBuildContributors(H, H2, filter), H, W2);
    std::vector<uint8_t> across(static_cast<size_t>(W2)), out(static_cast<size_t>(W2));
    const uint8_t* rows[1] = {across.data()};
    for (int32_t y = 0; y < H; ++y) {
      Load(y, row.data());
      IEHorizRow8(row.data(), across.data(), W2, columns);
      stream.Add(y, 1, rows, nullptr);
      for (int32_t done : stream.Finished()) {
        stream.Write(done, out.data());
        Store(done, out.data());
      }
    }
    return;
  }
  std::vector<uint8_t> work(size_t(int64_t(W2) * H));
  {
    const std::vector<TIEContributorList> lists = IEBuildContributors(W, W2, filter);
    for (int32_t y = 0; y < H; ++y) {
      Load(y, row.data());
      IEHorizRow8(row.data(), work.data() + int64_t(W2) * y, W2, lists);
    }
  }
  const std::vector<TIEContributorList> lists = IEBuildContributors(H, H2, filter);
  std::vector<uint8_t> out(static_cast<size_t>(W2));
  for (int32_t y = 0; y < H2; ++y) {
    IEVertRow(work.data(), W2, H, lists[size_t(y)], out.data(), W2);
    Store(y, out.data());
  }
}

}  // namespace

void IEResampleGray8(TIEBitmap* Source, TIEBitmap* Target, TResampleFilter Filter, TIEResampleWork Work) {
  const int32_t W = Source->Width(), H = Source->Height();
  const int32_t W2 = Target->Width(), H2 = Target->Height();
  if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0 || (W < 2 && H < 2)) return;
  if (Source->BitCount() != 8 || Target->BitCount() != 8 || Source->IsEmpty() || Target->IsEmpty()) return;
  if (Filter < rfTriangle || Filter > rfLinear) {
    IEResampleFastLinear8(Source, Target, nullptr, TIEProgressEvent(), Work);
    return;
  }
  TIEAccessGuard sourceAccess(Source, ieaRead);
  TIEAccessGuard targetAccess(Target, ieaRead | ieaWrite);
  KernelGray(
      W, H, W2, H2, Filter, Work,
      [&](int32_t y, uint8_t* into) { std::memcpy(into, Source->ScanLine(y), size_t(W)); },
      [&](int32_t y, const uint8_t* bytes) { std::memcpy(Target->ScanLine(y), bytes, size_t(W2)); });
}

void IEResample1Bit(TIEBitmap* Source, TIEBitmap* Target, TResampleFilter Filter, TIEResampleWork Work) {
  switch (Filter) {
    case rfFastLinear:
    case rfBilinear:
    case rfBicubic: IEResample1BitToGray24(Source, Target, nullptr, TIEProgressEvent(), Work); return;
    case rfProjectBW: IEProject1Bit(Source, Target, false, nullptr, TIEProgressEvent()); return;
    case rfProjectWB: IEProject1Bit(Source, Target, true, nullptr, TIEProgressEvent()); return;
    default: break;
  }
  const int32_t W = Source->Width(), H = Source->Height();
  const int32_t W2 = Target->Width(), H2 = Target->Height();
  if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0 || (W < 2 && H < 2)) return;
  if (Filter < rfTriangle || Filter > rfLinear || Source->PixelFormat() != ie1g || Target->PixelFormat() != ie24RGB)
    return;
  if (Source->IsEmpty() || Target->IsEmpty()) return;
  TIEAccessGuard sourceAccess(Source, ieaRead);
  TIEAccessGuard targetAccess(Target, ieaRead | ieaWrite);
  KernelGray(
      W, H, W2, H2, Filter, Work,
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
