/*
 * Brings the I/O module up and takes it down. Start-up points process-wide hooks at the codecs and
 * the component, puts the settings at their defaults and builds the format registry; shut-down
 * sets the LZW, EXIF, owner and debug-log hooks back to null and frees the registry. Plugins from
 * outside the library sit in one shared list, and their registry rows have to go while the
 * registry still exists.
 */
#include "imaging/io/ie_io_startup.h"

#include "imaging/codecs/gif/gif_lzw.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/tiff/tif_lzw.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/ie_file_buffer.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/io/ie_picture_formats.h"
#include "imaging/io/url_loader.h"
#include "imaging/metadata/color_hook.h"
#include "imaging/metadata/ie_metadata_hooks.h"

namespace imaging {

std::vector<std::unique_ptr<TIEIOPlugin>>& IEIOPlugins() {
  static std::vector<std::unique_ptr<TIEIOPlugin>> plugins;
  return plugins;
}

// The registry row goes first, so that no lookup can still reach a module whose code is about to
// be released. FreeLibrary may be unset, hence the test; the records themselves are destroyed only
// after every module has been released.
void IEUnloadIOPlugins() {
  std::vector<std::unique_ptr<TIEIOPlugin>>& plugins = IEIOPlugins();
  for (std::unique_ptr<TIEIOPlugin>& p : plugins) {
    IEFileFormatRemove(p->FileType);
    p->Lock.reset();
    if (p->FreeLibrary) p->FreeLibrary();
  }
  plugins.clear();
}

// Every setting a caller may change is set again here, so that a stop and a new start give
// the defaults. The metadata layer reaches the component and the JPEG codec through hooks
// installed here.
void VoradIrIOUnitInit() {
  DefTIFFLZWDecompress = TIFFLZWDecompress;
  DefTIFFLZWCompress = TIFFLZWCompress;
  DefGIFLZWDecompress = GIFLZWDecompress;
  DefGIFLZWCompress = GIFLZWCompress;
  IETempDirectory.clear();
  // The registry has to be filled before the picture formats are registered, since that step walks
  // its rows.
  IEInitFileFormats();
  IERegisterPictureFormats();
  IEIODebugLogFile.clear();
  IEURLLoaderInit();
  IEConvertColorFunction = &IEConvertColorRow;
  IEEnableCMS = false;
  IEIOPlugins().clear();
  IEQuantizerAlgorithm = -1;
  IEQuantizerQuality = -1;
  IEBufferedReadRelativePositions = false;
  IEUseCMYKProfile = true;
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
  // Runs before IEFreeFileFormats because it removes rows from the registry.
  IEUnloadIOPlugins();
  IEEXIFTIFFPageRead = nullptr;
  IEURLLoaderFinal();
  IEUnregisterPictureFormats();
  IEFreeFileFormats();
  DefTIFFLZWDecompress = nullptr;
  DefTIFFLZWCompress = nullptr;
  DefGIFLZWDecompress = nullptr;
  DefGIFLZWCompress = nullptr;
}

}  // namespace imaging
