/*
 * Turns the stored rows of a TIFF strip or tile into bitmap pixels and, where the page has alpha,
 * into mask values. ChunkyCase sorts the page by its tags into one layout, and that choice decides
 * both whether the page can be converted and which branch of the row writer runs. Each row is
 * decoded through a strip cursor, put into machine byte order, freed of its predictor and then
 * written; planar pages go through these steps plane by plane and are interleaved before writing.
 * The buffers, row counter and last reported percentage live in TTIFFVars and carry over from one
 * strip to the next.
 */
#include "imaging/codecs/tiff/tiff_convert.h"

#include <algorithm>
#include <cstring>

#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/metadata/color_hook.h"
#include "imaging/metadata/ie_params.h"

namespace imaging {

namespace {

// The sample layouts that the row writer can handle. JPEG is recognised here but has no branch
// there.
enum class TCase {
  None, JPEG, RGB8, RGBExtra8, RGB16, RGB555, Pal1, Gray8, GrayAlpha8, Gray16, GrayAlpha16, Gray1, CMYK8, CMYK16,
  Lab8, YCbCr, PalAlpha8, Pal
};

bool IsGray(const TTIFFVars& V) { return V.Photometric == 0 || V.Photometric == 1; }

// Palette lookups do not check their index, so the map must cover every value the sample can hold:
// 4 bits need 16 entries, 8 bits need 256.
bool HasPalette(const TTIFFVars& V) {
  return V.BitsPerSample <= 8 && int64_t(V.ColorMap.size()) >= (int64_t(1) << V.BitsPerSample);
}

// The tests run in order and the first match wins. A new layout needs a test here, a branch in
// TRowWriter::Write and a pixel format from TIFFPagePixelFormat that the branch can fill.
TCase ChunkyCase(const TTIFFVars& V) {
  const int32_t S = V.SamplesPerPixel, B = V.BitsPerSample, P = V.Photometric;
  if (V.Compression == 7) return S == 1 || S == 3 || (S == 4 && P == 5) ? TCase::JPEG : TCase::None;
  const bool fax = V.Compression >= 2 && V.Compression <= 4;
  // Fax coding describes only black and white runs, so anything but one 1-bit sample is refused.
  if (fax && (S != 1 || B != 1)) return TCase::None;
  if (P == 2 && (S == 3 || S == 4) && B == 8) return TCase::RGB8;
  if (P == 2 && S >= 5 && V.ExtraSampleCount > 0 && B == 8) return TCase::RGBExtra8;
  if (P == 2 && (S == 3 || S == 4) && B == 16) return TCase::RGB16;
  if (P == 2 && S == 1 && B == 16) return TCase::RGB555;
  if (P == 3 && S == 1 && B == 1) return HasPalette(V) ? TCase::Pal1 : TCase::None;
  if (IsGray(V) && S == 1 && B >= 2 && B <= 8) return TCase::Gray8;
  if (IsGray(V) && S >= 2 && B == 8) return TCase::GrayAlpha8;
  if (IsGray(V) && S == 1 && B == 16) return TCase::Gray16;
  if (IsGray(V) && S >= 2 && B == 16) return TCase::GrayAlpha16;
  if (IsGray(V) && S == 1 && B == 1) return TCase::Gray1;
  if (P == 5 && S >= 4 && B == 8) return TCase::CMYK8;
  if (P == 5 && S == 4 && B == 16) return TCase::CMYK16;
  if (P == 8 && (S == 3 || S == 4) && B == 8) return TCase::Lab8;
  // Only horizontal subsampling by 1 or 2 is accepted. With vertical subsampling a stored unit
  // would span several rows, while the writer works on one row at a time.
  if (P == 6 && S == 3 && B == 8 && V.YCbCrSubsampling[1] == 1 &&
      (V.YCbCrSubsampling[0] == 1 || V.YCbCrSubsampling[0] == 2))
    return TCase::YCbCr;
  if (P == 3 && S == 2 && B == 8) return HasPalette(V) ? TCase::PalAlpha8 : TCase::None;
  if (P == 3 && S == 1 && B >= 2 && B <= 8) return HasPalette(V) ? TCase::Pal : TCase::None;
  return TCase::None;
}

// Planar pages are read by putting their planes' rows together into chunky rows: every
// chunky layout of whole bytes but subsampled YCbCr, at most ten planes.
bool PlanarSupported(const TTIFFVars& V) {
  if (V.SamplesPerPixel > 10 || (V.BitsPerSample != 8 && V.BitsPerSample != 16)) return false;
  const TCase c = ChunkyCase(V);
  return c != TCase::None && c != TCase::JPEG && c != TCase::YCbCr;
}

// With a single sample both arrangements are identical, so such a page takes the chunky path
// whatever its PlanarConfig.
bool IsPlanar(const TTIFFVars& V) { return V.PlanarConfig == 2 && V.SamplesPerPixel > 1; }

// A colour row ends up as B, G, R for ie24RGB targets; the hook does the conversions.
void Hook(const void* Src, uint8_t Code, uint8_t* Dst, TIOParamsVals* Params, int32_t Count) {
  IEConvertColorFunction(Src, Code, Dst, Params, Count, iecBGR);
}

uint16_t Word(const uint8_t* P, int64_t I) {
  uint16_t w;
  std::memcpy(&w, P + 2 * I, 2);
  return w;
}

void SwapWords(uint8_t* Row, int64_t Count) {
  for (int64_t i = 0; i < Count; ++i) std::swap(Row[2 * i], Row[2 * i + 1]);
}

// Unassociates premultiplied colour; a colour brighter than its alpha allows is clipped.
uint8_t Unpremultiply(uint8_t C, uint8_t A) {
  // Alpha 0 is treated as 1, which avoids a division by zero. Colour 64 with alpha 128 gives
  // 127.5, stored as 127; colour 200 with alpha 100 gives 510, clipped to 255.
  const double a = std::max(A / 255.0, 1 / 255.0);
  return uint8_t(std::min(255.0, C / a));
}

// Writes rows of one layout into one target. It keeps references to the page variables and the
// target, so both must outlive it.
class TRowWriter {
public:
  TRowWriter(TTIFFVars& V, const TIFFRowTarget& T, TCase C) : FV(V), FT(T), FCase(C) {
    FFormat = T.Bitmap->PixelFormat();
    // Cases that repack pixels before the colour hook: up to six bytes a pixel.
    const bool cmyk = FCase == TCase::CMYK8 || FCase == TCase::CMYK16;
    // These conditions must match the branches of Write that use the work buffer. A branch that
    // starts to use it without being listed here could write past its end.
    const bool repack = (FCase == TCase::RGB8 && V.SamplesPerPixel == 4) || FCase == TCase::RGB16 ||
                        FCase == TCase::YCbCr || (cmyk && FFormat != ieCMYK) ||
                        (FCase == TCase::Lab8 && V.SamplesPerPixel > 3);
    const size_t work = repack ? size_t(int64_t(T.OutWidth) * 6 + 16) : 0;
    // The buffer belongs to the page and only grows, so later strips reuse it.
    if (FV.WorkBuffer.size() < work) FV.WorkBuffer.resize(work);
    // A null mask turns off every alpha branch in Write, whether the caller asked for no alpha or
    // supplied no mask.
    FMask = FV.NoAlpha ? nullptr : FV.Mask;
    // RGB rows go through the colour hook only where a profile could change them.
    TIOParamsVals* p = FV.Params;
    FManaged = IEEnableCMS && p && p->HasInputICCProfile() && p->GetInputICCProfile()->IsValid();
  }

  // One decoded row (samples in machine order) to bitmap row Y + R.
  void Write(const uint8_t* s, int32_t R) {
    // Only OutWidth pixels are written, which can be fewer than the row holds when a tile crosses
    // the page edge.
    const int32_t n = FT.OutWidth;
    const int32_t y = FT.Y + R;
    auto* row = static_cast<uint8_t*>(FT.Bitmap->ScanLine(y));
    const int32_t S = FV.SamplesPerPixel;
    const bool toRGB = FFormat == ie24RGB;
    // For ie1g the offset is 0, because a pixel is less than a byte; the Gray1 branch works out
    // its own position.
    uint8_t* d = row + int64_t(FT.X) * BytesPerPixel();
    uint8_t* w = FV.WorkBuffer.data();
    switch (FCase) {
      case TCase::RGB8:
        if (S == 4 && FMask) {
          // Extra sample type 1 is associated alpha: the colours were stored multiplied by it and
          // are divided back here.
          const bool assoc = FV.FirstExtraSample == 1;
          for (int32_t x = 0; x < n; ++x, s += 4, d += 3) {
            const uint8_t a = s[3];
            d[0] = assoc ? Unpremultiply(s[2], a) : s[2];
            d[1] = assoc ? Unpremultiply(s[1], a) : s[1];
            d[2] = assoc ? Unpremultiply(s[0], a) : s[0];
            Alpha(x, y, a);
          }
        } else if (S == 3) {
          RGBRow(s, d, n);
        } else {
          // The fourth sample is dropped, since RGBRow expects three bytes a pixel.
          for (int32_t x = 0; x < n; ++x) std::memcpy(w + 3 * x, s + int64_t(S) * x, 3);
          RGBRow(w, d, n);
        }
        break;
      case TCase::RGBExtra8:
        for (int32_t x = 0; x < n; ++x, s += S, d += 3) {
          uint8_t r = s[0], g = s[1], b = s[2];
          // The count from the tags may exceed the samples present, so S - 3 bounds it too. Types
          // other than 1 and 2 are not alpha and are skipped.
          for (int32_t e = 0; e < FV.ExtraSampleCount && e < S - 3; ++e) {
            const int32_t kind = FV.ExtraSamples[e];
            if ((kind != 1 && kind != 2) || !FMask) continue;
            const uint8_t a = s[3 + e];
            Alpha(x, y, a);
            if (kind == 1) r = Unpremultiply(r, a), g = Unpremultiply(g, a), b = Unpremultiply(b, a);
          }
          d[0] = b, d[1] = g, d[2] = r;
        }
        break;
      case TCase::RGB16:
        // An ieRGB48 target takes the three words unchanged; any other gets them through the
        // colour hook as 8-bit B, G, R. Either way the source step is 2 * S bytes, which skips a
        // fourth sample.
        if (FFormat == ieRGB48) {
          for (int32_t x = 0; x < n; ++x) std::memcpy(d + 6 * x, s + int64_t(2 * S) * x, 6);
        } else {
          for (int32_t x = 0; x < n; ++x) std::memcpy(w + 6 * x, s + int64_t(2 * S) * x, 6);
          Hook(w, iecRGB48, d, FV.Params, n);
        }
        if (S == 4 && FMask)
          for (int32_t x = 0; x < n; ++x) Alpha(x, y, uint8_t(Word(s, int64_t(S) * x + 3) >> 8));
        break;
      case TCase::RGB555:
        for (int32_t x = 0; x < n; ++x, d += 3) {
          // Blue is in the low five bits, then green, then red: 0x7C00 gives red 248 and leaves
          // the others 0.
          const uint16_t v = Word(s, x);
          d[0] = uint8_t((v & 31) << 3), d[1] = uint8_t(((v >> 5) & 31) << 3), d[2] = uint8_t(((v >> 10) & 31) << 3);
        }
        break;
      case TCase::Pal1:
        for (int32_t x = 0; x < n; ++x) {
          // Pixels are packed from the top bit down: pixel 10 is bit 5 of byte 1.
          const uint8_t i = (s[x >> 3] >> (7 - (x & 7))) & 1;
          if (FFormat == ie8p)
            d[x] = i;
          else
            Color(d + 3 * x, i);
        }
        break;
      case TCase::Gray8: {
        // Photometric 0 stores white as 0, so its samples are inverted. The branch reads one byte
        // a pixel, so samples of 2 to 7 bits must already be expanded.
        const bool inv = FV.Photometric == 0;
        if (toRGB) {
          for (int32_t x = 0; x < n; ++x, d += 3) d[0] = d[1] = d[2] = inv ? uint8_t(255 - s[x]) : s[x];
        } else {
          for (int32_t x = 0; x < n; ++x) d[x] = inv ? uint8_t(255 - s[x]) : s[x];
        }
        break;
      }
      case TCase::GrayAlpha8:
        // Three bytes are written for each pixel without a look at the format, which fits because
        // TIFFPagePixelFormat gives ie24RGB for 8-bit grey with extra samples.
        for (int32_t x = 0; x < n; ++x, s += S, d += 3) {
          d[0] = d[1] = d[2] = FV.Photometric == 0 ? uint8_t(255 - s[0]) : s[0];
          if (FMask) Alpha(x, y, s[1]);
        }
        break;
      case TCase::Gray16: {
        const bool inv = FV.Photometric == 0;
        if (FFormat == ie16g) {
          for (int32_t x = 0; x < n; ++x) {
            const uint16_t v = uint16_t(inv ? 65535 - Word(s, x) : Word(s, x));
            std::memcpy(d + 2 * x, &v, 2);
          }
        } else {
          // One scanner wrote 12-bit samples in 16-bit fields.
          const int32_t k = FV.Software.compare(0, 15, "Look@Molli v1.1") == 0 ? 4 : 8;
          // With a shift of 4 the largest 12-bit sample, 0x0FFF, becomes 255. When inverted it is
          // 0xF000, shifted to 0xF00, and the cast leaves 0.
          for (int32_t x = 0; x < n; ++x, d += 3)
            d[0] = d[1] = d[2] = uint8_t((inv ? 65535 - Word(s, x) : Word(s, x)) >> k);
        }
        break;
      }
      case TCase::GrayAlpha16: {
        const bool inv = FV.Photometric == 0;
        for (int32_t x = 0; x < n; ++x) {
          const uint16_t raw = Word(s, int64_t(S) * x);
          // Only the grey value is inverted; the alpha word is taken as stored.
          const uint16_t v = uint16_t(inv ? 65535 - raw : raw);
          if (FFormat == ie16g)
            std::memcpy(d + 2 * x, &v, 2);
          else
            d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = uint8_t(v >> 8);
          if (FMask) Alpha(x, y, uint8_t(Word(s, int64_t(S) * x + 1) >> 8));
        }
        break;
      }
      case TCase::Gray1: {
        const int32_t c = FV.Compression;
        // The rule is reversed for fax compressions 2 to 4: they are inverted for photometric 1,
        // the other schemes for photometric 0.
        const bool inv = (FV.Photometric == 0 && (c == 1 || c >= 5)) || (FV.Photometric == 1 && c >= 2 && c <= 4);
        const int32_t bytes = (n + 7) / 8;
        // Whole bytes are copied without shifting, so FT.X must be a multiple of 8. Spare bits of
        // the last byte are copied as well.
        uint8_t* b = row + FT.X / 8;
        for (int32_t i = 0; i < bytes; ++i) b[i] = inv ? uint8_t(~s[i]) : s[i];
        break;
      }
      case TCase::CMYK8:
      case TCase::CMYK16: {
        // Both the ieCMYK target and the colour hook get inverted samples, so no ink (0) becomes
        // 255. 16-bit samples keep their high byte.
        uint8_t* out = FFormat == ieCMYK ? d : w;
        const bool wide = FCase == TCase::CMYK16;
        for (int32_t x = 0; x < n; ++x)
          for (int32_t c = 0; c < 4; ++c)
            out[4 * x + c] = wide ? uint8_t((Word(s, int64_t(4) * x + c) >> 8) ^ 255) : uint8_t(255 - s[int64_t(S) * x + c]);
        if (FFormat != ieCMYK) Hook(w, iecCMYK, d, FV.Params, n);
        if (FCase == TCase::CMYK8 && FMask && S > 4 && FV.FirstExtraSample == 2)
          for (int32_t x = 0; x < n; ++x) Alpha(x, y, s[int64_t(S) * x + 4]);
        break;
      }
      case TCase::Lab8:
        if (S == 3) {
          Hook(s, iecCIELab, d, FV.Params, n);
          break;
        }
        for (int32_t x = 0; x < n; ++x) std::memcpy(w + 3 * x, s + int64_t(S) * x, 3);
        Hook(w, iecCIELab, d, FV.Params, n);
        if (FMask)
          for (int32_t x = 0; x < n; ++x) Alpha(x, y, s[int64_t(S) * x + 3]);
        break;
      case TCase::YCbCr:
        if (FV.YCbCrSubsampling[0] == 1) {
          Hook(s, iecYCbCr, d, FV.Params, n);
        } else {
          for (int32_t x = 0; x < n; ++x) {
            // Two pixels share a four-byte unit: two luma bytes, then Cb and Cr. Pixel 5 uses the
            // unit at byte 8, with its second luma byte and the same chroma as pixel 4.
            const uint8_t* g = s + 4 * (x / 2);
            w[3 * x] = g[x & 1], w[3 * x + 1] = g[2], w[3 * x + 2] = g[3];
          }
          Hook(w, iecYCbCr, d, FV.Params, n);
        }
        break;
      case TCase::PalAlpha8:
        for (int32_t x = 0; x < n; ++x, s += 2) {
          Color(d + 3 * x, s[0]);
          if (FMask) Alpha(x, y, uint8_t(255 - s[1]));
        }
        break;
      case TCase::Pal:
        for (int32_t x = 0; x < n; ++x) {
          if (FFormat == ie8p)
            d[x] = s[x];
          else
            Color(d + 3 * x, s[x]);
        }
        break;
      default:
        break;
    }
  }

private:
  int64_t BytesPerPixel() const {
    switch (FFormat) {
      case ie8g: case ie8p: return 1;
      case ie16g: return 2;
      case ieCMYK: return 4;
      case ieRGB48: return 6;
      case ie1g: return 0;
      default: return 3;
    }
  }
  void Alpha(int32_t X, int32_t Y, uint8_t A) {
    // X is relative to the target, while Y is already a bitmap row. Values beyond the mask's right
    // or bottom edge are dropped, but the mask still stops counting as full.
    const int32_t mx = FT.X + X;
    FMask->Full = false;
    if (mx < FMask->Width() && Y < FMask->Height()) FMask->ScanLine(Y)[mx] = A;
  }
  void RGBRow(const uint8_t* S, uint8_t* D, int32_t N) {
    if (FManaged)
      Hook(S, iecRGB, D, FV.Params, N);
    else
      IECopyAndSwapRB(D, S, N);
  }
  void Color(uint8_t* D, uint8_t Index) {
    // The index is not checked; HasPalette has already made sure that the map is long enough.
    const TRGB& c = FV.ColorMap[Index];
    D[0] = c.b, D[1] = c.g, D[2] = c.r;
  }

  TTIFFVars& FV;
  const TIFFRowTarget& FT;
  TCase FCase;
  TIEPixelFormat FFormat;
  TIEMask* FMask;
  bool FManaged = false;
};

void AdvanceRow(TTIFFVars& V, const TIFFRowTarget& T, TIEProgressRec& Progress) {
  // Rows are counted even when this target does not report them, so the counter stays in step with
  // the rows written.
  ++V.RowCounter;
  if (T.CountRows && V.ImageLength > 0) TIFFReportProgress(V, Progress, V.RowCounter * 100 / V.ImageLength);
}

bool Aborted(const TIEProgressRec& P) { return P.Aborting && P.Aborting->load(); }

}  // namespace

void TIFFReportProgress(TTIFFVars& V, TIEProgressRec& Progress, int64_t Percent) {
  const int32_t pct = int32_t(std::clamp<int64_t>(Percent, 0, 100));
  // The handler is called only when the whole percentage changes, not for each row.
  if (pct == V.LastPercent || !Progress.fOnProgress.Assigned()) return;
  V.LastPercent = pct;
  Progress.fOnProgress(Progress.Sender, pct);
}

int64_t TIFFStoredRowBytes(const TTIFFVars& V, int32_t Width) {
  // Each pair of pixels takes four bytes, and an odd last pixel still takes a full unit: width 5
  // needs 12 bytes.
  if (V.Photometric == 6 && V.Compression != 7 && V.SamplesPerPixel == 3 && V.BitsPerSample == 8 &&
      V.YCbCrSubsampling[0] == 2 && V.YCbCrSubsampling[1] == 1)
    return (int64_t(Width) + 1) / 2 * 4;
  return TIFFRowBytes(Width, IsPlanar(V) ? 1 : V.SamplesPerPixel, V.BitsPerSample);
}

bool TIFFCanConvert(const TTIFFVars& V) { return IsPlanar(V) ? PlanarSupported(V) : ChunkyCase(V) != TCase::None; }

TIEPixelFormat TIFFPagePixelFormat(const TTIFFVars& V, bool Native) {
  const int32_t S = V.SamplesPerPixel, B = V.BitsPerSample, P = V.Photometric;
  if (V.Compression == 7) return ie24RGB;
  // A 1-bit page without a palette stays ie1g even when Native is false; the other formats then
  // become ie24RGB.
  if (S == 1 && B == 1 && P != 3) return ie1g;
  if (!Native) return ie24RGB;
  if (S == 1 && B == 8 && P == 3) return ie8p;
  if (S == 1 && B == 8 && (P == 0 || P == 1)) return ie8g;
  if ((S == 1 || S == 2) && B == 16 && (P == 0 || P == 1)) return ie16g;
  if (P == 5 && ((S >= 4 && B == 8) || (S == 4 && B == 16))) return ieCMYK;
  if (P == 2 && (S == 3 || S == 4) && B == 16) return ieRGB48;
  return ie24RGB;
}

void TIFFConvertRows(TTIFFVars& V, const TIFFRowTarget& T, uint8_t* Data, int64_t DataBytes, int32_t Width,
                     int32_t Rows, TIEProgressRec& Progress) {
  const TCase kind = ChunkyCase(V);
  // TIFFCanConvert accepts JPEG pages, but nothing is converted for them here, so callers must
  // handle them separately.
  if (kind == TCase::None || kind == TCase::JPEG) return;
  const int64_t rowBytes = TIFFStoredRowBytes(V, Width);
  const size_t need = size_t(TIFFRowBufferSize(Width, V.SamplesPerPixel, V.BitsPerSample) + rowBytes);
  if (V.RowBuffer.size() < need) V.RowBuffer.resize(need);
  TIFFStripCursor cursor;
  cursor.Begin(V, Data, DataBytes, Width);
  TRowWriter writer(V, T, kind);
  const bool wide = V.BitsPerSample == 16;
  // Rows of an edge tile past the page are not decoded. Rows past the end of a short strip
  // stay as they are, and the page is marked damaged.
  const int32_t rows = std::min(Rows, T.OutRows);
  int32_t r = 0;
  // The cursor is tested before each row, so a row that decoded but left the cursor short is still
  // written, and the loop then ends.
  for (; r < rows && !Aborted(Progress) && !cursor.Short && !cursor.Exhausted(); ++r) {
    uint8_t* row = V.RowBuffer.data();
    if (!TIFFDecodeRow(row, cursor, rowBytes, Width, V, Progress.Aborting)) break;
    // This must come before the predictor is undone: the differences are sums of 16-bit samples,
    // and carries would go wrong in swapped bytes.
    if (wide && !V.LittleEndian) SwapWords(row, rowBytes / 2);
    TIFFUndoPredictor(V, row, Width, false);
    writer.Write(row, r);
    AdvanceRow(V, T, Progress);
  }
  // The second test catches a strip that ran short on its last wanted row, where the row count
  // alone looks complete.
  if (r < rows || cursor.Short) Progress.Abort();
  cursor.End();
}

void TIFFConvertPlanarRows(TTIFFVars& V, const TIFFRowTarget& T, std::vector<std::vector<uint8_t>>& Planes,
                           int32_t Width, int32_t Rows, TIEProgressRec& Progress) {
  const size_t planes = size_t(V.SamplesPerPixel);
  // Returns without touching the bitmap or the progress record when a plane is absent.
  if (!PlanarSupported(V) || Planes.size() < planes) return;
  const int64_t rowBytes = TIFFRowBytes(Width, 1, V.BitsPerSample);
  const bool wide = V.BitsPerSample == 16;
  const size_t sample = wide ? 2 : 1;
  // Each plane has its own cursor and row buffer, because the planes are separate code streams
  // that advance one row at a time together.
  std::vector<TIFFStripCursor> cursors(planes);
  std::vector<std::vector<uint8_t>> buffers(planes);
  for (size_t p = 0; p < planes; ++p) {
    cursors[p].Begin(V, Planes[p].data(), int64_t(Planes[p].size()), Width);
    buffers[p].resize(size_t(TIFFRowBufferSize(Width, 1, V.BitsPerSample)));
  }
  // Holds one full row of interleaved pixels. With three 16-bit planes, plane 1 of pixel 2 goes to
  // byte (2 * 3 + 1) * 2 = 14.
  std::vector<uint8_t> chunky(size_t(rowBytes) * planes);
  TRowWriter writer(V, T, ChunkyCase(V));
  auto any = [&](auto Test) { return std::any_of(cursors.begin(), cursors.end(), Test); };
  auto isShort = [](const TIFFStripCursor& c) { return c.Short; };
  auto exhausted = [](const TIFFStripCursor& c) { return c.Exhausted(); };
  const int32_t wanted = std::min(Rows, T.OutRows);
  int32_t r = 0;
  // A pixel needs a sample from every plane, so the first plane to run out ends the conversion for
  // all of them.
  for (; r < wanted && !Aborted(Progress) && !any(isShort) && !any(exhausted); ++r) {
    bool ok = true;
    for (size_t p = 0; p < planes && ok; ++p) {
      uint8_t* row = buffers[p].data();
      ok = TIFFDecodeRow(row, cursors[p], rowBytes, Width, V, Progress.Aborting);
      if (!ok) break;
      if (wide && !V.LittleEndian) SwapWords(row, rowBytes / 2);
      // Differences run between neighbours of the same plane, so they are undone before the
      // samples are interleaved.
      TIFFUndoPredictor(V, row, Width, true);
      // The plane's samples into their place among the pixel's.
      for (int32_t x = 0; x < Width; ++x)
        std::memcpy(chunky.data() + (size_t(x) * planes + p) * sample, row + size_t(x) * sample, sample);
    }
    // A row with a failed plane is not written, as the interleaved buffer would still hold that
    // plane's samples from the row before.
    if (!ok) break;
    writer.Write(chunky.data(), r);
    AdvanceRow(V, T, Progress);
  }
  if (r < wanted || any(isShort)) Progress.Abort();
  // The early return comes before any Begin, so every cursor that was begun is ended here.
  for (TIFFStripCursor& c : cursors) c.End();
}

}  // namespace imaging
