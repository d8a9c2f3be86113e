#include "imaging/io/ie_io_startup.h"

#include "imaging/codecs/gif/gif_lzw.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/tiff/tif_lzw.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/core/dib/ie_dib.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/io/ie_picture_formats.h"
#include "imaging/io/url_loader.h"
#include "imaging/metadata/ie_metadata_hooks.h"

namespace imaging {

// The steps of services not built yet (colour hook, AVI, internet library, colour profiles,
// external formats) are left to their modules. The metadata layer reaches the component
// and the JPEG codec through hooks installed here.
void VoradIrIOUnitInit() {
  DefTIFFLZWDecompress = TIFFLZWDecompress;
  DefTIFFLZWCompress = TIFFLZWCompress;
  DefGIFLZWDecompress = GIFLZWDecompress;
  DefGIFLZWCompress = GIFLZWCompress;
  IEInitFileFormats();
  IERegisterPictureFormats();
  IEBufferedReadRelativePositions = false;
  IEURLLoaderInit();
  IEParamsOwnerBitmapHook = [](TVoradIrIO* Owner) { return Owner->IEBitmap(); };
  IEParamsOwnerViewHook = [](TVoradIrIO* Owner) { return Owner->AttachedVoradIr(); };
  IEEXIFThumbnailRead = static_cast<TIEEXIFThumbnailReader>(&ReadJPEGStreamEx);
  IEEXIFThumbnailWrite = &WriteJPEGStreamEx;
  IEDIBDebugLogHook = IEIODebugLog;
  IEMetafileRasterLimit = 8000;
  IEEXIFTIFFPageRead = &ReadTIFFStream;
}

void VoradIrIOUnitFinal() {
  IEDIBDebugLogHook = nullptr;
  IEParamsOwnerBitmapHook = nullptr;
  IEParamsOwnerViewHook = nullptr;
  IEEXIFThumbnailRead = nullptr;
  IEEXIFThumbnailWrite = nullptr;
  IEEXIFTIFFPageRead = nullptr;
  IEURLLoaderFinal();
  IEUnregisterPictureFormats();
  IEFreeFileFormats();
  DefTIFFLZWDecompress = nullptr;
  DefTIFFLZWCompress = nullptr;
  DefGIFLZWDecompress = nullptr;
  DefGIFLZWCompress = nullptr;
}
void VoradIrProcStaticInit() {}
void VoradIrProcStaticFree() {}

}  // namespace imaging
