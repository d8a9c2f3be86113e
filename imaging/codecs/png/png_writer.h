// PNG encoding of a TIEBitmap and its alpha channel.
#pragma once

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_types.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

namespace imaging {

// Raises EInvalidGraphic "Error on creating PNG" on every libpng error; a short write to
// the stream sets the abort flag. May change BitsPerSample in the params. An alpha channel
// that is not full is written whatever depth the params ask for.
void WritePNGStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);

}  // namespace imaging
