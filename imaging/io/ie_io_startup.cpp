#include "imaging/io/ie_io_startup.h"

#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/io/url_loader.h"
#include "imaging/metadata/ie_metadata_hooks.h"

namespace imaging {

// The steps of services not built yet (hooks, AVI, internet library, colour profiles,
// external formats) are left to their modules. The metadata layer reaches the component
// and the JPEG codec through hooks installed here.
void VoradIrIOUnitInit() {
  IEInitFileFormats();
  IEBufferedReadRelativePositions = false;
  IEURLLoaderInit();
  IEParamsOwnerBitmapHook = [](TVoradIrIO* Owner) { return Owner->IEBitmap(); };
  IEParamsOwnerViewHook = [](TVoradIrIO* Owner) { return Owner->AttachedVoradIr(); };
  IEEXIFThumbnailRead = static_cast<TIEEXIFThumbnailReader>(&ReadJPEGStreamEx);
  IEEXIFThumbnailWrite = &WriteJPEGStreamEx;
}

void VoradIrIOUnitFinal() {
  IEParamsOwnerBitmapHook = nullptr;
  IEParamsOwnerViewHook = nullptr;
  IEEXIFThumbnailRead = nullptr;
  IEEXIFThumbnailWrite = nullptr;
  IEURLLoaderFinal();
  IEFreeFileFormats();
}
void VoradIrProcStaticInit() {}
void VoradIrProcStaticFree() {}

}  // namespace imaging
