// Entry points of the resampling engine: IEResampleBitmap chooses the routine by filter
// and by source pixel format; IEResampleFiltered is its second stage, which the stretch
// renderer and the I/O layer call directly.
#pragma once

#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBaseBitmap;
class TIEBitmap;

// Target already allocated at the wanted size (callers use the source's pixel format); on
// return it holds the resampled pixels, possibly in another pixel format, and a resampled
// alpha channel when the source has one.
void IEResampleBitmap(TIEBitmap* Source, TIEBitmap* Target, TResampleFilter Filter, platform::TObject* Sender,
                      const TIEProgressEvent& OnProgress);
// Sources other than ie1g; Filter is never rfNone here.
void IEResampleFiltered(TIEBaseBitmap* Source, TIEBaseBitmap* Target, TResampleFilter Filter,
                        platform::TObject* Sender, const TIEProgressEvent& OnProgress);

}  // namespace imaging
