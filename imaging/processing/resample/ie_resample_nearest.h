// The resamplers that are not kernels: nearest-neighbour stretch in every pixel format,
// fixed-point linear interpolation or box averaging, 1-bit sources to grey, and the
// projections to 1 bit. All run on the calling thread.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"
#include "imaging/processing/resample/ie_resample_kernel.h"

namespace imaging {

class TIEBitmap;

// Target already allocated at its size in the source's pixel format.
void IEStretchNearest(TIEBitmap* Source, TIEBitmap* Target, platform::TObject* Sender,
                      const TIEProgressEvent& OnProgress);
// ie24RGB source and target. Work: how the image between the two steps is held (Auto holds
// only the target rows under way when the whole would outgrow both images); its progress
// counts the source rows read and the target rows written, in the order they are done.
void IEResampleFastLinear24(TIEBitmap* Source, TIEBitmap* Target, platform::TObject* Sender,
                            const TIEProgressEvent& OnProgress, TIEResampleWork Work = TIEResampleWork::Auto);
// One 8-bit channel (ie8g or an alpha channel) in source and target.
void IEResampleFastLinear8(TIEBitmap* Source, TIEBitmap* Target, platform::TObject* Sender,
                           const TIEProgressEvent& OnProgress, TIEResampleWork Work = TIEResampleWork::Auto);
// ie1g source, ie24RGB target.
void IEResample1BitToGray24(TIEBitmap* Source, TIEBitmap* Target, platform::TObject* Sender,
                            const TIEProgressEvent& OnProgress, TIEResampleWork Work = TIEResampleWork::Auto);
// Box average of the inclusive source rectangle of an ie1g image into the whole ie24RGB target.
void IEStretch1BitToGray24(TIEBitmap* Source, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, TIEBitmap* Target);
// Projections to 1 bit; Target becomes ie1g at its size when it is not.
void IEProject1Bit(TIEBitmap* Source, TIEBitmap* Target, bool WhiteWins, platform::TObject* Sender,
                   const TIEProgressEvent& OnProgress);
void IEProject24To1Bit(TIEBitmap* Source, TIEBitmap* Target, bool WhiteWins, platform::TObject* Sender,
                       const TIEProgressEvent& OnProgress);

}  // namespace imaging
