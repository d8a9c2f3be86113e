// The frame composition of the GIF loaders of TVoradIrIO: frames 0 to Params.ImageIndex drawn
// in turn on a canvas of the logical-screen size by their disposal methods.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEBitmap;
class TIOParamsVals;

// Reads the GIF at the stream position into Target: the frame at Params.ImageIndex composed
// over the frames before it (all frames when the index is past the last one), with an alpha
// channel where nothing was drawn or a transparent pixel shows; a single-frame file gives its
// frame as it is. Returns the number of frames. Frames after the first get a progress record
// without handler; failures set the abort flag of Progress and leave Target as it was. Parts of
// frames that lie outside the logical screen are clipped; a screen whose canvas (four bytes a
// pixel) is over the memory budget of loads is refused, in a load or not.
int32_t IEReadComposedGIF(platform::TStream& Stream, TIEBitmap& Target, TIOParamsVals& Params,
                          TIEProgressRec& Progress);

}  // namespace imaging
