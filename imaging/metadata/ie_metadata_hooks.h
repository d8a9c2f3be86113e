// What the metadata layer calls in later layers: the image and display control of the I/O
// component that owns a TIOParamsVals, and the JPEG and TIFF codecs of the EXIF thumbnail. The I/O
// module's start-up fills the hooks and its shut-down clears them; while they are nil a
// parameters record sees no owner's image or control and no thumbnail is read or written.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIEView;
class TIOParamsVals;
class TVoradIrIO;

using TIEParamsOwnerBitmapFunc = TIEBitmap* (*)(TVoradIrIO* Owner);
using TIEParamsOwnerViewFunc = TIEView* (*)(TVoradIrIO* Owner);
extern TIEParamsOwnerBitmapFunc IEParamsOwnerBitmapHook;
extern TIEParamsOwnerViewFunc IEParamsOwnerViewHook;
// The owner's image and attached control; nil without an owner or a hook.
TIEBitmap* IEParamsOwnerBitmap(TVoradIrIO* Owner);
TIEView* IEParamsOwnerView(TVoradIrIO* Owner);

// The JPEG reader and writer in the shape of ReadJPEGStreamEx and WriteJPEGStreamEx.
using TIEEXIFThumbnailReader = int32_t (*)(platform::TStream& Stream, TIEBitmap& Bitmap, bool NativePixelFormat,
                                           int32_t RowLimit, bool ReadMetadata, bool HeaderOnly,
                                           TIEProgressRec& Progress, TIOParamsVals& Params);
using TIEEXIFThumbnailWriter = void (*)(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                                        TIEProgressRec& Progress);
extern TIEEXIFThumbnailReader IEEXIFThumbnailRead;
extern TIEEXIFThumbnailWriter IEEXIFThumbnailWrite;

// The TIFF reader in the shape of ReadTIFFStream: the pages of a camera file's structure that
// may be its thumbnail.
using TIEEXIFTIFFPageReader = void (*)(TIEBitmap* Bitmap, platform::TStream& Stream, int32_t& PageCount,
                                       bool NoAlpha, TIEMask*& Mask, TIEProgressRec& Progress, TIOParamsVals& Params,
                                       bool ParamsOnly, bool Thumbnail, bool RelativePositions);
extern TIEEXIFTIFFPageReader IEEXIFTIFFPageRead;

}  // namespace imaging
