// Helpers of the JPEG 2000 and DICOM tests: netpbm and PAM files read as raw samples (any
// depth), comparisons of decoded images with them, and the record a writer reports into.
#pragma once

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec_test_pnm.h"
#include "tests/imaging/ie_test_util.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"

namespace codec_samples {

using namespace imaging;

struct TSamples {
  int32_t Width = 0, Height = 0, Channels = 0, MaxVal = 0;
  std::vector<uint32_t> V;  // Channels per pixel, rows top first
  bool Ok = false;
  uint32_t At(int32_t x, int32_t y, int32_t c) const { return V[(size_t(y) * Width + x) * Channels + c]; }
  int32_t Bits() const {
    int32_t b = 0;
    while ((uint32_t(1) << b) <= uint32_t(MaxVal)) ++b;
    return b;
  }
};

// P5 and P6 with 8 or 16-bit (big-endian) samples.
inline TSamples ReadPNMSamples(const std::string& Path) {
  TSamples r;
  const std::vector<uint8_t> d = codec_test::ReadAll(Path);
  size_t p = 2;
  auto num = [&] {
    while (p < d.size() && (std::isspace(d[p]) || d[p] == '#')) {
      if (d[p] == '#')
        while (p < d.size() && d[p] != '\n') ++p;
      else
        ++p;
    }
    int32_t v = 0;
    while (p < d.size() && std::isdigit(d[p])) v = v * 10 + (d[p++] - '0');
    return v;
  };
  if (d.size() < 3 || d[0] != 'P' || (d[1] != '5' && d[1] != '6')) return r;
  r.Channels = d[1] == '6' ? 3 : 1;
  r.Width = num();
  r.Height = num();
  r.MaxVal = num();
  ++p;
  const int bps = r.MaxVal > 255 ? 2 : 1;
  const size_t n = size_t(r.Width) * r.Height * r.Channels;
  if (d.size() < p + n * bps) return r;
  r.V.resize(n);
  for (size_t i = 0; i < n; ++i) r.V[i] = bps == 1 ? d[p + i] : (uint32_t(d[p + 2 * i]) << 8 | d[p + 2 * i + 1]);
  r.Ok = true;
  return r;
}

struct TWorst {
  int32_t MaxErr = 0, X = -1, Y = -1;
};

// An ie24RGB image against the top 8 bits of the reference samples; a reference sample
// covers Step x Step pixels.
inline TWorst CompareTop8(TIEBitmap& B, const TSamples& Ref, int32_t Step) {
  TWorst w;
  const int32_t shift = std::max(Ref.Bits() - 8, 0);
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x) {
      const TRGB p = B.GetPixel24(x, y);
      const int32_t got[3] = {p.r, p.g, p.b};
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t want = int32_t(Ref.At(x / Step, y / Step, Ref.Channels == 3 ? c : 0) >> shift);
        const int32_t e = std::abs(got[c] - want);
        if (e > w.MaxErr) w = {e, x, y};
      }
    }
  return w;
}

// Same format, size and pixel bytes.
inline bool SamePixels(TIEBitmap& A, TIEBitmap& B) {
  if (A.PixelFormat() != B.PixelFormat() || A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x)
      if (imaging_test::GetBytes(A, x, y) != imaging_test::GetBytes(B, x, y)) return false;
  return true;
}

// Parameters and an abort flag for a writer.
struct TWriteRun {
  std::atomic<bool> Aborting{false};
  TIOParamsVals Params{nullptr};
  TIEProgressRec Rec;
  TWriteRun() { Rec.Aborting = &Aborting; }
};

// An EXIF group of every kind of field a container carries: the main texts and orientation,
// a field of the EXIF directory and one of the GPS directory.
inline void SetCameraEXIF(TIOParamsVals& P) {
  P.HasEXIFData = true;
  P.EXIFMake = "Ravelt Optics";
  P.EXIFModel = "Sculptor 2";
  P.EXIFDateTime = "2024:05:06 07:08:09";
  P.EXIFArtist = "A. Person";
  P.EXIFCopyright = "(c) Ravelt";
  P.SetEXIFOrientation(6);
  P.SetEXIFExposureTime(0.008);
  P.EXIFDateTimeOriginal = "2024:05:06 07:08:09";
  P.EXIFGPSVersionID = "2.2.0.0";
  P.EXIFGPSLatitudeRef = "N";
  P.EXIFGPSLatitude = {48, 30, 0};
}

}  // namespace codec_samples
