/*
 * Defines the hook pointers, all null until other code sets them; the two owner lookups test the
 * owner first and the hook next, so an unset hook is not called.
 */
#include "imaging/metadata/ie_metadata_hooks.h"

namespace imaging {

TIEParamsOwnerBitmapFunc IEParamsOwnerBitmapHook = nullptr;
TIEParamsOwnerViewFunc IEParamsOwnerViewHook = nullptr;
TIEEXIFThumbnailReader IEEXIFThumbnailRead = nullptr;
TIEEXIFThumbnailWriter IEEXIFThumbnailWrite = nullptr;
TIEEXIFTIFFPageReader IEEXIFTIFFPageRead = nullptr;

TIEBitmap* IEParamsOwnerBitmap(TVoradIrIO* Owner) {
  return Owner && IEParamsOwnerBitmapHook ? IEParamsOwnerBitmapHook(Owner) : nullptr;
}

TIEView* IEParamsOwnerView(TVoradIrIO* Owner) {
  return Owner && IEParamsOwnerViewHook ? IEParamsOwnerViewHook(Owner) : nullptr;
}

}  // namespace imaging
