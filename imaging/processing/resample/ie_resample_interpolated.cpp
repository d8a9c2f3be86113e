// The bilinear and bicubic area resampler.
#include "imaging/processing/resample/ie_resample_interpolated.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/processing/resample/ie_resample_common.h"

namespace imaging {

namespace {

// Resamples by area: each axis is cut into pieces at source and target pixel boundaries, and each
// pair of pieces adds a sample, weighted by its area, to the target pixel it lies in. An axis that
// enlarges is sampled between source pixels, bilinearly or bicubically, while one that shrinks
// uses the pixel itself. Walk produces the pieces in order, which lets Interpolated keep only four
// source rows and one row of sums. The entry points check the formats and choose the sample type.
constexpr double KTolerance = 1e-4;

// The weight is 1 at distance 0 and 0 at distances 1 and 2, so a sample exactly on a pixel returns
// that pixel. Halfway between two pixels the four weights are -0.125, 0.625, 0.625 and -0.125,
// which add up to 1.
double CubicWeight(double x) {
  x = std::fabs(x);
  if (x <= 1) return x * x * x - 2 * x * x + 1;
  if (x <= 2) return -x * x * x + 5 * x * x - 8 * x + 4;
  return 0;
}

// One piece of the walk over source and target boundaries.
struct TSegment {
  double Width;
  int32_t Source;       // source column (row) the piece lies in
  int32_t Target;       // target column (row) it adds to
  double Frac;          // sample position inside the source pixel
  bool EndsTarget;      // the piece ends at a target boundary
};

// Cuts 0 .. N at the source boundaries 1, 2, ... and the target boundaries g, 2g, ...;
// pieces after the last target pixel are dropped.
std::vector<TSegment> Walk(int32_t N, int32_t N2, double g) {
  std::vector<TSegment> out;
  out.reserve(size_t(N) + size_t(N2));
  double pos = 0, s = 1, e = g;
  int32_t t = 0;
  for (int64_t step = 0; step < int64_t(N) + N2 + 2 && t < N2; ++step) {
    const int32_t i = IEMin(int32_t(s) - 1, N - 1);
    // Boundaries closer than the tolerance count as one, with the target's cut made first, so
    // rounding in the running sum e cannot keep the last target pixel from closing. With N = 2 and
    // g = 0.5, the cut at 1 ends target 1; the source cut that follows is a piece of width 0 for
    // target 2, which adds nothing.
    if (s + KTolerance >= e) {
      out.push_back({e - pos, i, t, e - i, true});
      pos = e;
      e += g;
      ++t;
    } else {
      out.push_back({s - pos, i, t, 1.0, false});
      pos = s;
      s += 1;
    }
  }
  return out;
}

template <class T>
void Interpolated(TIEBitmap* Source, TIEBitmap* Target, int32_t L, bool Bicubic, platform::TObject* Sender,
                  const TIEProgressEvent& OnProgress) {
  const int32_t W = Source->Width(), H = Source->Height();
  const int32_t W2 = Target->Width(), H2 = Target->Height();
  if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0 || Source->IsEmpty() || Target->IsEmpty()) return;
  const double hi = sizeof(T) == 1 ? 255.0 : 65535.0;
  const double gx = double(W) / W2, gy = double(H) / H2;
  // Interpolation is decided per axis: only a side with less than one source pixel per target
  // pixel is interpolated.
  const bool ix = gx < 1, iy = gy < 1;
  TIEAccessGuard sourceAccess(Source, ieaRead);
  TIEAccessGuard targetAccess(Target, ieaRead | ieaWrite);
  const std::vector<TSegment> hs = Walk(W, W2, gx);
  const std::vector<TSegment> vs = Walk(H, H2, gy);
  const size_t rowSamples = size_t(W) * size_t(L);
  // Window of source rows j-1, j, j+1, j+2 (edge rows repeated).
  std::vector<std::vector<T>> window(4, std::vector<T>(rowSamples));
  auto readRow = [&](int32_t r, std::vector<T>& into) {
    std::memcpy(into.data(), Source->ScanLine(IEClamp(r, 0, H - 1)), rowSamples * sizeof(T));
  };
  int32_t j = 0;
  for (int32_t k = 0; k < 4; ++k) readRow(j - 1 + k, window[size_t(k)]);
  std::vector<double> acc(size_t(W2) * size_t(L), 0.0);
  // The pieces of one target pixel cover gx * gy, so this turns the sum into an average. At 1.5 on
  // both axes the areas are 1, 0.5, 0.5 and 0.25, together 2.25.
  const double scale = 1.0 / (gx * gy);
  int32_t written = 0;
  const TIEBitmapGuard guard{Source, Target};
  // Row is relative to j and must be -1 to 2; columns outside the image repeat the edge pixel.
  auto px = [&](int32_t row, int32_t col, int32_t c) -> double {
    return double(window[size_t(row + 1)][size_t(IEClamp(col, 0, W - 1)) * size_t(L) + size_t(c)]);
  };
  for (const TSegment& v : vs) {
    if (v.Source != j) {
      // The walk moved down one source row: shift the window.
      while (j < v.Source) {
        // The oldest row's buffer moves to the end and is refilled, so the window again holds j -
        // 1 to j + 2. Rows must therefore be visited in ascending order.
        std::rotate(window.begin(), window.begin() + 1, window.end());
        ++j;
        readRow(j + 2, window[3]);
      }
    }
    const double fy = v.Frac;
    for (const TSegment& h : hs) {
      const double area = h.Width * v.Width;
      const int32_t i = h.Source;
      const double fx = h.Frac;
      double* a = acc.data() + size_t(h.Target) * size_t(L);
      for (int32_t c = 0; c < L; ++c) {
        double val;
        // When neither side enlarges, this is a plain area average and Bicubic makes no
        // difference.
        if (!ix && !iy) {
          val = px(0, i, c);
        } else if (!Bicubic) {
          if (ix && iy)
            val = (1 - fy) * ((1 - fx) * px(0, i, c) + fx * px(0, i + 1, c)) +
                  fy * ((1 - fx) * px(1, i, c) + fx * px(1, i + 1, c));
          else if (ix)
            val = (1 - fx) * px(0, i, c) + fx * px(0, i + 1, c);
          else
            val = (1 - fy) * px(0, i, c) + fy * px(1, i, c);
        } else if (ix && iy) {
          // Each of the four rows is sampled across first, rounded and kept within 0 to hi, and
          // the results are then sampled down.
          double r[4];
          for (int32_t k = 0; k < 4; ++k)
            r[k] = std::nearbyint(IEBicubicSample(px(k - 1, i - 1, c), px(k - 1, i, c), px(k - 1, i + 1, c),
                                                  px(k - 1, i + 2, c), fx, 0, hi));
          val = IEBicubicSample(r[0], r[1], r[2], r[3], fy, 0, hi);
        } else if (ix) {
          val = IEBicubicSample(px(0, i - 1, c), px(0, i, c), px(0, i + 1, c), px(0, i + 2, c), fx, 0, hi);
        } else {
          val = IEBicubicSample(px(-1, i, c), px(0, i, c), px(1, i, c), px(2, i, c), fy, 0, hi);
        }
        a[c] += val * area;
      }
    }
    // The sums belong to one target row at a time: they are rounded, limited to the sample range
    // and cleared here before the next row's pieces arrive.
    if (v.EndsTarget) {
      T* d = static_cast<T*>(Target->ScanLine(v.Target));
      for (size_t k = 0; k < acc.size(); ++k) {
        const double r = std::nearbyint(acc[k] * scale);
        d[k] = T(r < 0 ? 0 : (r > hi ? hi : r));
        acc[k] = 0;
      }
      ++written;
      if (OnProgress.Assigned() && !IEGuardedProgress(guard, OnProgress, Sender, int32_t(double(written) / H2 * 100)))
        return;
    }
  }
}

}  // namespace

// Samples between p0 (t = 0) and p1 (t = 1). The outer weights are negative, so the result can
// overshoot: 0, 255, 255, 0 at t = 0.5 gives 318.75, which is limited to High.
double IEBicubicSample(double pm1, double p0, double p1, double p2, double t, double Low, double High) {
  const double v = pm1 * CubicWeight(t + 1) + p0 * CubicWeight(t) + p1 * CubicWeight(t - 1) + p2 * CubicWeight(t - 2);
  return v < Low ? Low : (v > High ? High : v);
}

// Mode 1 is bicubic and any other value bilinear. The target must already have the source's
// format, otherwise nothing is written.
void IEResampleInterpolated8(TIEBitmap* Source, TIEBitmap* Target, int32_t Mode, platform::TObject* Sender,
                             const TIEProgressEvent& OnProgress) {
  const TIEPixelFormat pf = Source->PixelFormat();
  if ((pf != ie8g && pf != ie24RGB) || Target->PixelFormat() != pf) return;
  Interpolated<uint8_t>(Source, Target, pf == ie8g ? 1 : 3, Mode == 1, Sender, OnProgress);
}

// The same contract for 16-bit samples, with one or three channels.
void IEResampleInterpolated16(TIEBitmap* Source, TIEBitmap* Target, int32_t Mode, platform::TObject* Sender,
                              const TIEProgressEvent& OnProgress) {
  const TIEPixelFormat pf = Source->PixelFormat();
  if ((pf != ie16g && pf != ieRGB48) || Target->PixelFormat() != pf) return;
  Interpolated<uint16_t>(Source, Target, pf == ie16g ? 1 : 3, Mode == 1, Sender, OnProgress);
}

}  // namespace imaging
