// PNG decoding into a TIEBitmap (alpha channel when the file has transparency).
#pragma once

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_types.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

namespace imaging {

// Never raises: every failure ends with the abort flag set.
void ReadPNGStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);

}  // namespace imaging
