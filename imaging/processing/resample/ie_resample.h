// Entry points of the resampling engine: IEResampleBitmap chooses the routine by filter
// and by source pixel format; IEResampleFiltered is its second stage, which the stretch
// renderer and the I/O layer call directly.
#pragma once

#include <memory>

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

// The first stage of filtered drawing: the source rectangle (SrcX, SrcY, SrcWidth, SrcHeight),
// inside Source, resampled to DstWidth x DstHeight with Filter, with Alpha (when given) resampled
// alongside. A 1-bit source is box-averaged to grey when BoxAverage1Bit is set, otherwise it is
// resampled into ie1g for the projecting filters and into ie24RGB for the others. Nil when memory
// fails or the resampler could not produce the size.
std::unique_ptr<TIEBitmap> IEResampleRectForDrawing(TIEBitmap* Source, TIEBitmap* Alpha, int32_t SrcX, int32_t SrcY,
                                                    int32_t SrcWidth, int32_t SrcHeight, int32_t DstWidth,
                                                    int32_t DstHeight, TResampleFilter Filter, bool BoxAverage1Bit);

}  // namespace imaging
