/*
 * Reads bitmap rows as 8-bit colours and builds image statistics and a black and white reduction
 * on top of them. IEGetRowRGB is the one place that decodes the source formats; the mean, the
 * histogram and the threshold loop each hand it a buffer of one row's width. For the special
 * thresholds -1 and -2, IEThresholdTo1Bit makes an extra pass over Source to choose the value,
 * then a second pass packs the bits into Target. Nothing is kept between calls.
 */
#include "imaging/core/convert/ie_threshold.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/convert/ie_color_conversion.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_defaults.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_progress_guard.h"

namespace imaging {

namespace {

// Trunc(v * 255) keeping the low byte, NaN as 0.
uint8_t FloatByte(float v) {
  // Values outside 0..1 wrap rather than clamp: 2.0 gives 510, whose low byte is 254, and -0.01
  // gives -2, which is 254 as well.
  const double t = double(v) * 255;
  // Infinities give 0 too. The limit lies below the int64_t maximum of about 9.22e18, because
  // converting a larger double to int64_t is undefined.
  if (!std::isfinite(t) || std::fabs(t) > 9.0e18) return 0;
  return uint8_t(int64_t(std::trunc(t)) & 0xFF);
}

}  // namespace

// Out needs room for Width entries; each path writes all of them, so callers can reuse one buffer
// without clearing it.
void IEGetRowRGB(TIEBitmap& Bitmap, int32_t y, TRGB* Out) {
  const int32_t w = Bitmap.Width();
  const TIEPixelFormat pf = Bitmap.PixelFormat();
  const uint8_t* row = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
  // An image given a size while it had no pixels has no row: black.
  if (!row) {
    for (int32_t x = 0; x < w; ++x) Out[x] = TRGB{};
    return;
  }
  switch (pf) {
    case ie1g:
      for (int32_t x = 0; x < w; ++x) {
        // The leftmost pixel is the most significant bit: x = 10 tests mask 0x20 of byte 1.
        const uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        Out[x] = TRGB{v, v, v};
      }
      break;
    case ie8p: {
      const TRGB* pal = Bitmap.PaletteBuffer();
      const int32_t n = Bitmap.PaletteLength();
      // An index at or past the palette length gives black instead of reading beyond the palette.
      for (int32_t x = 0; x < w; ++x) Out[x] = row[x] < n ? pal[row[x]] : TRGB{};
      break;
    }
    case ie8g:
      for (int32_t x = 0; x < w; ++x) Out[x] = TRGB{row[x], row[x], row[x]};
      break;
    case ie16g:
      // Byte 2 * x + 1 is the high byte of a little-endian sample, so 0x1234 becomes 0x12.
      for (int32_t x = 0; x < w; ++x) Out[x] = TRGB{row[2 * x + 1], row[2 * x + 1], row[2 * x + 1]};
      break;
    case ie24RGB: std::memcpy(Out, row, size_t(w) * 3); break;
    case ie32RGB:
      for (int32_t x = 0; x < w; ++x) Out[x] = TRGB{row[4 * x], row[4 * x + 1], row[4 * x + 2]};
      break;
    case ie32f:
      for (int32_t x = 0; x < w; ++x) {
        float f;
        std::memcpy(&f, row + 4 * x, 4);
        const uint8_t v = FloatByte(f);
        Out[x] = TRGB{v, v, v};
      }
      break;
    case ieRGB48:
      for (int32_t x = 0; x < w; ++x) {
        uint16_t c[3];
        std::memcpy(c, row + 6 * x, 6);
        Out[x] = IECreateRGB(uint8_t(c[0] >> 8), uint8_t(c[1] >> 8), uint8_t(c[2] >> 8));
      }
      break;
    case ieCMYK:
      for (int32_t x = 0; x < w; ++x) IECMYKToRGB(TCMYK{row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]}, Out[x]);
      break;
    case ieCIELab:
      for (int32_t x = 0; x < w; ++x) IECIELabToRGB(Out[x], row + 3 * x);
      break;
    default:
      for (int32_t x = 0; x < w; ++x) Out[x] = TRGB{};
      break;
  }
}

// Both divisions truncate, so the result can fall below the mean of all pixels: rows of 0, 1 and
// 1, 2 have means 0 and 1, which average to 0, while the four pixels together average 1. An image
// without pixels gives 0, 0, 0.
void IEAverageColor(TIEBitmap& Bitmap, int32_t& R, int32_t& G, int32_t& B) {
  R = G = B = 0;
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  if (w <= 0 || h <= 0 || Bitmap.IsEmpty()) return;
  std::vector<TRGB> row(static_cast<size_t>(w));
  int64_t sr = 0, sg = 0, sb = 0;
  for (int32_t y = 0; y < h; ++y) {
    IEGetRowRGB(Bitmap, y, row.data());
    int64_t r = 0, g = 0, b = 0;
    for (const TRGB& c : row) {
      r += c.r;
      g += c.g;
      b += c.b;
    }
    sr += r / w;
    sg += g / w;
    sb += b / w;
  }
  R = int32_t(sr / h);
  G = int32_t(sg / h);
  B = int32_t(sb / h);
}

void IEGrayHistogram(TIEBitmap& Bitmap, int32_t* Counts) {
  // Cleared before the size check, so an image without pixels leaves a zeroed histogram and not
  // the caller's old values.
  for (int32_t i = 0; i < 256; ++i) Counts[i] = 0;
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  if (w <= 0 || h <= 0 || Bitmap.IsEmpty()) return;
  std::vector<TRGB> row(static_cast<size_t>(w));
  const bool bw = Bitmap.PixelFormat() == ie1g;
  for (int32_t y = 0; y < h; ++y) {
    IEGetRowRGB(Bitmap, y, row.data());
    for (const TRGB& c : row) ++Counts[bw ? (c.r ? 1 : 0) : IEClampToByte(IERGBToGray(c))];
  }
}

// An ie1g Source takes the copying path before any size check, and Threshold and Progress play no
// part in it. On the other path Target must already match Source in size and be ie1g.
bool IEThresholdTo1Bit(TIEBitmap& Source, TIEBitmap& Target, int32_t Threshold, const TIEProgressRec& Progress) {
  if (Source.PixelFormat() == ie1g) return Target.AssignImage(&Source);
  const int32_t w = Source.Width(), h = Source.Height();
  if (w <= 0 || h <= 0 || Target.Width() != w || Target.Height() != h || Target.PixelFormat() != ie1g) return false;
  if (Source.IsEmpty() || Target.IsEmpty()) return false;
  // Maximum entropy: each t splits the histogram into bins 0..t-1 and t..255, the same split that
  // the >= test makes later, and the t with the largest summed entropy of the two sides wins. ht
  // is the entropy sum of all bins.
  if (Threshold == -2) {
    int32_t counts[256];
    IEGrayHistogram(Source, counts);
    const double total = double(w) * double(h);
    double p[256], ht = 0;
    for (int32_t i = 0; i < 256; ++i) {
      p[i] = counts[i] / total;
      // Empty bins are skipped because log(0) is not finite; they add nothing to the sum.
      if (p[i] > 0) ht -= p[i] * std::log(p[i]);
    }
    double best = 0, P = 0, hb = 0;
    for (int32_t t = 1; t <= 255; ++t) {
      // P and hb grow by one bin per step, so each candidate costs constant time instead of a new
      // sum over the histogram.
      P += p[t - 1];
      if (p[t - 1] > 0) hb -= p[t - 1] * std::log(p[t - 1]);
      // With one side empty, the logarithm would get 0 and one of the divisions would be by 0.
      if (P > 0 && P < 1) {
        const double psi = std::log(P - P * P) + hb / P + (ht - hb) / (1 - P);
        if (psi > best) {
          best = psi;
          Threshold = t;
        }
      }
    }
  } else if (Threshold == -1) {
    int32_t r, g, b;
    IEAverageColor(Source, r, g, b);
    Threshold = (r * IEGrayWeightR + g * IEGrayWeightG + b * IEGrayWeightB) / 100;
  }
  std::vector<TRGB> row(static_cast<size_t>(w));
  const int32_t bytes = (w + 7) / 8;
  std::vector<uint8_t> bits(static_cast<size_t>(bytes));
  // Names both images for the check made after each row, since a progress handler may run code
  // that changes them.
  const TIEBitmapGuard guard{&Source, &Target};
  for (int32_t y = 0; y < h; ++y) {
    IEGetRowRGB(Source, y, row.data());
    // Bits are only ever set below, so the previous row's must go first; this also leaves the
    // unused bits of the last byte 0.
    std::fill(bits.begin(), bits.end(), 0);
    for (int32_t x = 0; x < w; ++x)
      if (IERGBToGray(row[size_t(x)]) >= Threshold) bits[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    std::memcpy(Target.ScanLine(y), bits.data(), size_t(bytes));
    // The product is taken in 64 bits so that a very tall image cannot overflow it; the last row
    // reports 100. After a stop, the rows already written stay in Target.
    if (!IEGuardedProgress(guard, Progress, int32_t(int64_t(y + 1) * 100 / h))) return false;
  }
  Target.FlushMappedRows();
  return true;
}

}  // namespace imaging
