// Shared by the decoder fuzz targets: a picture a reader kept is written as PNG and read back,
// and must give the same pixels, alpha included. A reader that leaves its image inconsistent
// (rows, alpha plane, size) is then a finding, not only one that crashes.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/codecs/png/png_reader.h"
#include "imaging/codecs/png/png_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

namespace fuzz_support {

// An alpha channel marked full is opaque by contract and not written.
inline imaging::TIEBitmap* WrittenAlpha(imaging::TIEBitmap& Image) {
  if (!Image.HasAlphaChannel() || Image.GetAlphaChannel()->Full) return nullptr;
  imaging::TIEBitmap* alpha = Image.GetAlphaChannel();
  if (alpha->Width() != Image.Width() || alpha->Height() != Image.Height()) std::abort();
  return alpha;
}

inline void ExpectSamePixels(imaging::TIEBitmap& A, imaging::TIEBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) std::abort();
  const size_t rowBytes = size_t(A.Width()) * 3;
  for (int32_t y = 0; y < A.Height(); ++y)
    if (std::memcmp(A.ScanLine(y), B.ScanLine(y), rowBytes) != 0) std::abort();
  imaging::TIEBitmap* alphaA = WrittenAlpha(A);
  imaging::TIEBitmap* alphaB = WrittenAlpha(B);
  if (!alphaA && !alphaB) return;
  for (int32_t y = 0; y < A.Height(); ++y) {
    const auto* a = alphaA ? static_cast<const uint8_t*>(alphaA->ScanLine(y)) : nullptr;
    const auto* b = alphaB ? static_cast<const uint8_t*>(alphaB->ScanLine(y)) : nullptr;
    for (int32_t x = 0; x < A.Width(); ++x)
      if ((a ? a[x] : 255) != (b ? b[x] : 255)) std::abort();
  }
}

// Larger pictures only cost time.
inline void ExpectPNGRoundTrip(imaging::TIEBitmap& Loaded, int64_t MaxPixels = int64_t(1) << 16) {
  if (Loaded.IsEmpty() || int64_t(Loaded.Width()) * Loaded.Height() > MaxPixels) return;
  imaging::TIEBitmap rgb;
  rgb.FileThreshold = INT64_MAX;
  if (!rgb.Assign(&Loaded)) return;  // no copy, nothing to compare
  if (rgb.PixelFormat() != imaging::ie24RGB && !rgb.ConvertToPixelFormat(imaging::ie24RGB)) return;
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  platform::TMemoryStream png;
  imaging::TIOParamsVals params(nullptr);
  try {
    imaging::WritePNGStream(png, rgb, params, rec);
  } catch (const platform::Exception&) {
    std::abort();
  }
  if (aborting) std::abort();
  png.SetPosition(0);
  imaging::TIEBitmap back;
  back.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals backParams(nullptr);
  imaging::ReadPNGStream(png, back, backParams, false, rec);
  if (aborting) std::abort();
  ExpectSamePixels(rgb, back);
}

}  // namespace fuzz_support
