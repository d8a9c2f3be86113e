#include "imaging/core/ie_io_startup.h"

#include "imaging/codecs/gif/gif_lzw.h"
#include "imaging/codecs/tiff/tif_lzw.h"
#include "imaging/core/ie_format_registry.h"
#include "imaging/core/ie_io.h"
#include "imaging/core/url_loader.h"
#include "imaging/formats/ie_formats_services.h"

namespace imaging {

// The steps of services not built yet (colour hook, AVI, internet library, colour profiles,
// external formats) are left to their modules.
void VoradIrIOUnitInit() {
  DefTIFFLZWDecompress = TIFFLZWDecompress;
  DefTIFFLZWCompress = TIFFLZWCompress;
  DefGIFLZWDecompress = GIFLZWDecompress;
  DefGIFLZWCompress = GIFLZWCompress;
  IEInitFileFormats();
  IEBufferedReadRelativePositions = false;
  IEURLLoaderInit();
}

void VoradIrIOUnitFinal() {
  IEURLLoaderFinal();
  IEFreeFileFormats();
  DefTIFFLZWDecompress = nullptr;
  DefTIFFLZWCompress = nullptr;
  DefGIFLZWDecompress = nullptr;
  DefGIFLZWCompress = nullptr;
}
void VoradIrProcStaticInit() {}
void VoradIrProcStaticFree() {}

}  // namespace imaging
