// Colour routines and the colour operations of TVoradIrProc.
#include "imaging/processing/ie_color_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/convert/ie_threshold.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_defaults.h"
#include "imaging/core/ie_hash.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_work_image.h"

namespace imaging {

namespace {

// The ordered-dither matrix, indexed [x mod 8][y mod 8].
const uint8_t KDither[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// Returns true to carry on. Without a handler there is nobody to ask, otherwise the answer of
// IEGuardedProgress decides. The percentage is per1 times the rows done, cut to an integer.
bool ReportRow(const TIEBitmapGuard& Guard, const TIEProgressRec& Progress, int32_t RowsDone) {
  return !Progress.fOnProgress.Assigned() || IEGuardedProgress(Guard, Progress, int32_t(Progress.per1 * RowsDone));
}

}  // namespace

// The routines below leave an image without pixels (a size given while it had none) as it is.
void IEGrayRect(TIEBitmap* Bitmap, int32_t x1, int32_t y1, platform::TObject* Sender,
                const TIEProgressEvent& OnProgress, int32_t y2, int32_t x2) {
  if (!Bitmap || Bitmap->PixelFormat() != ie24RGB || Bitmap->IsEmpty()) return;
  x2 = IEMin(x2, Bitmap->Width());
  y2 = IEMin(y2, Bitmap->Height());
  x1 = IEMax(x1, 0);
  y1 = IEMax(y1, 0);
  // The handler runs between rows and may touch the image, so the guard goes along with each
  // progress call. A stop leaves the rows done so far gray and the others as they were.
  const TIEBitmapGuard guard{Bitmap};
  for (int32_t y = y1; y < y2; ++y) {
    auto* p = static_cast<TRGB*>(Bitmap->ScanLine(y));
    for (int32_t x = x1; x < x2; ++x) {
      const uint8_t g = uint8_t(IERGBToGray(p[x]));
      p[x] = TRGB{g, g, g};
    }
    if (OnProgress.Assigned() &&
        !IEGuardedProgress(guard, OnProgress, Sender, int32_t((y - y1 + 1) * (100 / (y2 - y1 - 1 + 0.5)))))
      return;
  }
  Bitmap->FlushMappedRows();
}

void IEReduceColors(TIEBitmap* Bitmap, int32_t NColors, TRGB* Palette, platform::TObject* Sender,
                    const TIEProgressEvent& OnProgress) {
  if (!Bitmap || Bitmap->PixelFormat() != ie24RGB || NColors <= 0 || Bitmap->IsEmpty()) return;
  // No more colours than can differ: a table for the count asked could take gigabytes.
  NColors = std::min(NColors, IEMaxQuantizerColors);
  // Without a caller's palette the table lives in own, which is declared before the quantizer and
  // so outlives it.
  std::vector<TRGB> own;
  TRGB* table = Palette;
  if (!table) {
    own.resize(size_t(NColors));
    table = own.data();
  }
  TIEQuantizer q(*Bitmap, table, NColors);
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  const TIEBitmapGuard guard{Bitmap};
  for (int32_t y = 0; y < h; ++y) {
    auto* p = static_cast<TRGB*>(Bitmap->ScanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      const int32_t i = q.RGBIndex(p[x]);
      // An index outside the table leaves the pixel as it is instead of reading past the end.
      if (i >= 0 && i < NColors) p[x] = table[i];
    }
    if (OnProgress.Assigned() && !IEGuardedProgress(guard, OnProgress, Sender, int32_t(100 / (h + 0.5) * (y + 1))))
      return;
  }
  Bitmap->FlushMappedRows();
}

void IEConvertTo1BitOrdered(TIEBitmap* Bitmap, const TIEProgressRec& Progress) {
  if (!Bitmap || Bitmap->PixelFormat() != ie24RGB || Bitmap->IsEmpty()) return;
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  // Rows are built in temp and Bitmap keeps its pixels until IETakeWorkImage, so a stop halfway
  // leaves the colour image whole.
  TIEBitmap temp;
  temp.FileThreshold = Bitmap->FileThreshold;
  IEAllocateWorkImage(temp, w, h, ie1g);
  std::vector<uint8_t> row(size_t(temp.RowLen()));
  // The handler may change the image: what was converted so far is then dropped.
  const TIEBitmapGuard guard{Bitmap};
  for (int32_t y = 0; y < h; ++y) {
    // The bits are only ORed in below, so the row must start at zero.
    std::fill(row.begin(), row.end(), uint8_t(0));
    const auto* p = static_cast<const TRGB*>(Bitmap->ScanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      const TRGB& c = p[x];
      // The gray is cut to 0..63, the range of the matrix. Gray 128 gives 32, which exceeds the 32
      // cells holding 0..31, so half the pixels turn white. Near-white gets 64 because 63 would
      // lose against the cell holding 63 and leave black specks in white areas.
      const int32_t v = (c.r >= 251 && c.g >= 251 && c.b >= 251) ? 64 : int32_t(uint32_t(IERGBToGray(c)) >> 2);
      // The leftmost pixel is the highest bit: x = 10 goes to byte 1 with mask 0x20.
      if (v > KDither[x & 7][y & 7]) row[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    }
    std::memcpy(temp.ScanLine(y), row.data(), row.size());
    if (!ReportRow(guard, Progress, y + 1)) return;
  }
  temp.FlushMappedRows();
  IETakeWorkImage(*Bitmap, temp);
}

void IEConvertTo1BitThreshold(TIEBitmap* Bitmap, int32_t Threshold, const TIEProgressRec& Progress) {
  if (!Bitmap || Bitmap->PixelFormat() != ie24RGB || Bitmap->IsEmpty()) return;
  TIEBitmap temp;
  temp.FileThreshold = Bitmap->FileThreshold;
  IEAllocateWorkImage(temp, Bitmap->Width(), Bitmap->Height(), ie1g);
  const TIEBitmapGuard guard{Bitmap};
  // A handler that changed the image stops the rows and keeps its picture.
  if (IEThresholdTo1Bit(*Bitmap, temp, Threshold, Progress) && !guard.Changed()) IETakeWorkImage(*Bitmap, temp);
}

void IEFillRectRGB(TIEBitmap* Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGB& Colour,
                   platform::TObject* Sender, const TIEProgressEvent& OnProgress) {
  // An image given a size while it had no pixels has none to fill.
  if (!Bitmap || Bitmap->IsEmpty()) return;
  x2 = IEMin(x2, Bitmap->Width());
  y2 = IEMin(y2, Bitmap->Height());
  x1 = IEMax(x1, 0);
  y1 = IEMax(y1, 0);
  // Clipping can leave nothing. Past this test there is at least one row, which keeps the divisor
  // of the percentage positive.
  if (x2 <= x1 || y2 <= y1) return;
  const TIEPixelFormat pf = Bitmap->PixelFormat();
  // Other formats go to the image's own FillRect, whose bounds are inclusive, hence the - 1.
  // Progress is not reported on this path.
  if (pf != ie1g && pf != ie8g && pf != ie24RGB) {
    Bitmap->FillRect(x1, y1, x2 - 1, y2 - 1, IERGBToTColor(Colour));
    return;
  }
  const int32_t rows = y2 - y1;
  const uint8_t gray = uint8_t(IERGBToGray(Colour));
  const TIEBitmapGuard guard{Bitmap};
  for (int32_t y = y1; y < y2; ++y) {
    auto* p = static_cast<uint8_t*>(Bitmap->ScanLine(y));
    for (int32_t x = x1; x < x2; ++x) {
      if (pf == ie1g) {
        const uint8_t m = uint8_t(0x80 >> (x & 7));
        // For ie1g the red component alone picks the bit: nonzero sets it, zero clears it. The
        // other seven pixels of the byte keep their values.
        p[x >> 3] = Colour.r ? uint8_t(p[x >> 3] | m) : uint8_t(p[x >> 3] & ~m);
      } else if (pf == ie8g) {
        p[x] = gray;
      } else {
        reinterpret_cast<TRGB*>(p)[x] = Colour;
      }
    }
    if (OnProgress.Assigned() &&
        !IEGuardedProgress(guard, OnProgress, Sender, int32_t((100 / (rows - 1 + 0.5)) * (y - y1 + 1))))
      return;
  }
  Bitmap->FlushMappedRows();
}

// Collects the distinct colours in a hash while writing the bits, with 0 for the first colour met
// and 1 for anything else. The count is tested between rows, so a third colour ends the scan after
// its row. Bitmap must not be null. First and Second may have been written even when nullptr is
// returned.
std::unique_ptr<TIEBitmap> IEConvertTwoColorsTo1Bit(TIEBitmap* Bitmap, TRGB& First, TRGB& Second) {
  THash1 hash(13);
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  auto out = std::make_unique<TIEBitmap>();
  out->FileThreshold = Bitmap->FileThreshold;
  if (!out->Allocate(w, h, ie1g)) return nullptr;
  std::vector<uint8_t> row(size_t(out->RowLen()));
  for (int32_t y = 0; y < h && hash.Count() <= 2; ++y) {
    std::fill(row.begin(), row.end(), uint8_t(0));
    for (int32_t x = 0; x < w; ++x) {
      TRGB c;
      Bitmap->GetPixelRGB(x, y, c);
      // The key packs the colour as 0xRRGGBB. The first pixel is new to the hash, so First is set
      // before the comparison below reads it.
      if (hash.Insert((uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b)) {
        if (hash.Count() == 1)
          First = c;
        else
          Second = c;
      }
      if (!(c == First)) row[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    }
    std::memcpy(out->ScanLine(y), row.data(), row.size());
  }
  out->FlushMappedRows();
  // An image of a single colour is refused here as well, not just one with three or more.
  if (hash.Count() != 2) return nullptr;
  const auto gray = [](const TRGB& c) {
    return c.r * IEGrayWeightR + c.g * IEGrayWeightG + c.b * IEGrayWeightB;
  };
  const auto g1 = uint8_t(int32_t(std::nearbyint(gray(First) / 100.0)));
  const auto g2 = uint8_t(int32_t(std::nearbyint(gray(Second) / 100.0)));
  // The bits follow the order in which the colours were met. When the second is darker, bits and
  // colours must be swapped together, or the palette would no longer fit the image.
  if (g2 < g1) {
    IEInvertBitmapBits(out.get());
    std::swap(First, Second);
  }
  return out;
}

int32_t IENearestPaletteIndex(const TRGB* Palette, int32_t Count, const TRGB& Colour) {
  // The largest possible sum is 3 * 255 = 765, so 1000 lets the first entry win whatever it is.
  // The strict comparison then keeps the earlier of two equals.
  int32_t best = 1000, index = 0;
  for (int32_t i = 0; i < Count; ++i) {
    const int32_t d = std::abs(Colour.r - Palette[i].r) + std::abs(Colour.g - Palette[i].g) +
                      std::abs(Colour.b - Palette[i].b);
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

// H, S and L come out in 0..1, the hue as a fraction of a full turn. Pure blue has L = 0.5, S = 1
// and H = (0 + 4) / 6 = 0.667.
void IERGB2HSL(const TRGB& Colour, double& H, double& S, double& L) {
  const double r = Colour.r / 255.0, g = Colour.g / 255.0, b = Colour.b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  L = (mx + mn) / 2;
  // Grays have no hue, and going on would divide by d = 0. Black and white end here too, which
  // keeps both divisors of S above zero.
  if (mx == mn) {
    S = 0;
    H = 0;
    return;
  }
  const double d = mx - mn;
  S = L < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  if (r == mx)
    H = (g - b) / d;
  else if (g == mx)
    H = (b - r) / d + 2;
  else
    H = (r - g) / d + 4;
  H /= 6;
  // Reds leaning to blue come out negative: magenta gives -1 / 6, which wraps to 0.833.
  if (H < 0) H += 1;
}

// One channel of the hue circle: it rises from m1 to m2 over the first sixth, holds m2 up to a
// half, falls back until two thirds and stays at m1. Note that m2 comes before m1 in the
// parameters. The hue is wrapped by one turn at most.
double IEHueToRGB(double h, double m2, double m1) {
  if (h < 0)
    h += 1;
  else if (h > 1)
    h -= 1;
  if (6 * h < 1) return m1 + (m2 - m1) * 6 * h;
  if (2 * h < 1) return m2;
  if (3 * h < 2) return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
  return m1;
}

TRGB IEHSL2RGB(double H, double S, double L) {
  if (H < 0)
    H += 1;
  else if (H > 1)
    H -= 1;
  S = std::min(std::max(S, 0.0), 1.0);
  L = std::min(std::max(L, 0.0), 1.0);
  double r, g, b;
  if (S == 0) {
    r = g = b = L;
  } else {
    // m2 and m1 are the highest and lowest channel values, with L halfway between them. The three
    // channels read the same curve a third of a turn apart: H = 0, S = 1, L = 0.5 gives m2 = 1, m1
    // = 0 and pure red.
    const double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
    const double m1 = 2 * L - m2;
    r = IEHueToRGB(H + 1.0 / 3.0, m2, m1);
    g = IEHueToRGB(H, m2, m1);
    b = IEHueToRGB(H - 1.0 / 3.0, m2, m1);
  }
  const auto byte = [](double v) { return uint8_t(IEClampToByte(int32_t(std::nearbyint(v * 255)))); };
  return IECreateRGB(byte(r), byte(g), byte(b));
}

void IEInvertBuffer(uint8_t* Buffer, int32_t Length) {
  for (int32_t i = 0; i < Length; ++i) Buffer[i] = uint8_t(~Buffer[i]);
}

// Works on bytes, not pixels, so unused bits behind the last pixel in an inverted byte flip as
// well.
void IEInvertBitmapBits(TIEBitmap* Bitmap) {
  const int32_t words = Bitmap->RowLen() / 2;
  for (int32_t y = 0; y < Bitmap->Height(); ++y) IEInvertBuffer(static_cast<uint8_t*>(Bitmap->ScanLine(y)), words * 2);
  Bitmap->FlushMappedRows();
}

// ---------------------------------------------------------------------------
// Operations of TVoradIrProc

namespace {
TIEProgressRec RowProgress(platform::TObject* Sender, const TIEProgressEvent& OnProgress, int32_t Height) {
  TIEProgressRec rec;
  rec.fOnProgress = OnProgress;
  rec.Sender = Sender;
  // The extra half row keeps the last report below 100: with 10 rows per1 is 9.52 and the last row
  // reports 95.
  rec.per1 = 100.0 / (Height + 0.5);
  return rec;
}
}  // namespace

void TVoradIrProc::ConvertToGray() {
  // As the first local, the lease is released last, after EndOperation and DoFinishWork have run.
  const TIEBitmapLease lease(AttachedIEBitmap());
  int32_t x1, y1, x2, y2;
  TIEBitmap* bitmap = nullptr;
  TIEMask* mask = nullptr;
  if (!BeginOperation(TIEPixelFormatSet{ie24RGB}, x1, y1, x2, y2, "ConvertToGray", bitmap, mask)) return;
  try {
    // IEGrayRect takes y2 before x2, unlike BeginOperation. Both are int32_t, so a swap would
    // compile unnoticed.
    IEGrayRect(bitmap, x1, y1, this, OperationProgress(), y2, x2);
  } catch (...) {
    // After a failure the bitmap handed out by BeginOperation goes to DiscardOperationCopy instead
    // of EndOperation, and the exception travels on.
    DiscardOperationCopy(bitmap);
    throw;
  }
  EndOperation(bitmap, mask);
  DoFinishWork();
}

// Counts below 3 give a 1-bit image and 3..1024 a reduced colour image. Above 1024 the pixels stay
// as they are, though the undo step, Update and DoFinishWork still take place.
void TVoradIrProc::ConvertTo(int32_t NColors, bool Threshold) {
  const TIEBitmapLease lease(AttachedIEBitmap());
  if (!PrepareImage(TIEPixelFormatSet{ie24RGB})) return;
  if (!SaveOperationUndo("ConvertTo " + std::to_string(NColors))) return;
  if (NColors < 3) {
    const TIEProgressRec rec = RowProgress(this, OperationProgress(), FIEBitmap->Height());
    if (Threshold)
      IEConvertTo1BitThreshold(FIEBitmap, -1, rec);
    else
      IEConvertTo1BitOrdered(FIEBitmap, rec);
  } else if (NColors <= 1024) {
    IEReduceColors(FIEBitmap, NColors, nullptr, this, OperationProgress());
  }
  Update();
  DoFinishWork();
}

void TVoradIrProc::ConvertToPalette(int32_t NColors, TRGB* Palette, bool Threshold) {
  if (NColors == 0) return;
  const TIEBitmapLease lease(AttachedIEBitmap());
  if (!PrepareImage(TIEPixelFormatSet{ie24RGB})) return;
  if (!SaveOperationUndo("ConvertToPalette")) return;
  if (NColors < 3) {
    const TIEProgressRec rec = RowProgress(this, OperationProgress(), FIEBitmap->Height());
    if (Threshold)
      IEConvertTo1BitThreshold(FIEBitmap, -1, rec);
    else
      IEConvertTo1BitOrdered(FIEBitmap, rec);
    // Only the room the caller gave (NColors entries) is written.
    if (Palette && NColors >= 1) Palette[0] = TRGB{0, 0, 0};
    // The entries follow the bits of the ie1g image: 0 is black, 1 is white. A negative count also
    // takes the 1-bit path but writes no entry.
    if (Palette && NColors >= 2) Palette[1] = TRGB{255, 255, 255};
  } else if (NColors <= 1024) {
    IEReduceColors(FIEBitmap, NColors, Palette, this, OperationProgress());
  }
  Update();
  DoFinishWork();
}

void TVoradIrProc::Clear() {
  const TIEBitmapLease lease(AttachedIEBitmap());
  if (!PrepareImage(TIEPixelFormatSet())) return;
  if (!SaveOperationUndo("Clear")) return;
  // Fills FIEBitmap directly, without BeginOperation, so neither a rectangle nor a mask limits it.
  // The step through uint32_t keeps a colour with its top bit set from becoming a negative number.
  FIEBitmap->Fill(double(uint32_t(GetBackground())));
  Update();
  DoFinishWork();
}

void TVoradIrProc::Fill(const TRGB& FillColor) {
  const TIEBitmapLease lease(AttachedIEBitmap());
  int32_t x1, y1, x2, y2;
  TIEBitmap* bitmap = nullptr;
  TIEMask* mask = nullptr;
  // The empty format set goes with IEFillRectRGB, which has a path for formats other than its
  // three direct ones.
  if (!BeginOperation(TIEPixelFormatSet(), x1, y1, x2, y2, "Fill", bitmap, mask)) return;
  try {
    IEFillRectRGB(bitmap, x1, y1, x2, y2, FillColor, this, OperationProgress());
  } catch (...) {
    DiscardOperationCopy(bitmap);
    throw;
  }
  EndOperation(bitmap, mask);
  DoFinishWork();
}

}  // namespace imaging
