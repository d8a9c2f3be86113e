// Lossless JPEG (the process of SOF3, with the seven predictors and restart intervals) for
// DICOM pixel data: libjpeg's release 6b interface has no lossless process. The fragment is
// decoded into a buffer of its own, so the caller compares the frame's size with the
// image's before copying rows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/stream.h"

namespace imaging {

struct TDICOMLosslessImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Components = 0;
  int32_t Precision = 0;
  std::vector<uint16_t> Samples;  // Components per pixel, rows top first
};

enum class TDICOMLosslessResult { Decoded, NotLossless, Failed };

// Decodes Length bytes from the stream's position. ExpectedWidth and ExpectedHeight are the
// image's: a frame of another size fails before any sample memory is taken. Progress gets
// the share of the compressed bytes consumed, 0..100.
TDICOMLosslessResult DICOMLosslessJPEGDecode(platform::TStream& Stream, int64_t Length, int32_t ExpectedWidth,
                                             int32_t ExpectedHeight, TDICOMLosslessImage& Out,
                                             const std::function<void(int32_t)>& Progress);

}  // namespace imaging
