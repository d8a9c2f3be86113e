// Headerless pixel data ("raw bitmap") read into a bitmap whose size and pixel format the
// caller has chosen: binary, decimal or hexadecimal text samples, interleaved or one plane
// per channel, after a header to skip and with a row alignment (the BMPRAW params).
#pragma once

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_types.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

namespace imaging {

// Short data leaves the rest of the bitmap as it was (missing text numbers read as 0); the
// abort flag is neither set nor consulted. Hexadecimal text for an ie32f image raises
// "Format unsupported". Text for an ie1g image holds one number per pixel (non-zero white).
void ReadRawPixelsStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                         TIEProgressRec& Progress);
// Registry shape; a preview reads nothing, the format carrying no size of its own.
void ReadBMPRAWStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                      TIEProgressRec& Progress);

}  // namespace imaging
