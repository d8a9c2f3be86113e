// Icon and cursor files: a directory of images, each a bottom-up DIB with a 1-bit AND
// mask (1 = transparent) or, for icons, a whole PNG file.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_types.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

namespace imaging {

// Reads the directory entry ICOImageIndex (CURImageIndex). The transparency comes back as
// an 8-bit AlphaMask (created when nil; nil again when every pixel of an icon is opaque)
// for the caller to copy into the alpha channel and free. An index outside the directory
// changes nothing; an undeterminable bit count or image data the file cannot hold set the
// abort flag. With the native-pixel-format flag an unsupported bit count raises
// "Unsupported pixel format".
void ReadICOStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress, TIEMask*& AlphaMask, bool IgnoreAlpha);
void ReadCURStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress, TIEMask*& AlphaMask, bool IgnoreAlpha);
// Registry shape: the mask goes into the bitmap's alpha channel; Preview ignores alpha.
void ReadICOStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
void ReadCURStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);

// One image per size, each with the bit count of the same index (1, 4, 8, 24 or 32; 0 takes
// the params' samples and bits). The stream must be seekable.
void WriteICOStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress,
                    const std::vector<std::array<int32_t, 2>>& Sizes, const std::vector<int32_t>& BitCounts);
// Registry shape: the leading ICOSizes entries with a width above 0, with ICOBitCount.
void WriteICOStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);

}  // namespace imaging
