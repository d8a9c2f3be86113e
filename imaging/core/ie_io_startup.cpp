#include "imaging/core/ie_io_startup.h"

#include "imaging/core/ie_format_registry.h"
#include "imaging/core/ie_io.h"
#include "imaging/core/ie_picture_formats.h"
#include "imaging/core/url_loader.h"

namespace imaging {

// The steps of services not built yet (hooks, AVI, internet library, colour profiles,
// external formats) are left to their modules.
void VoradIrIOUnitInit() {
  IEInitFileFormats();
  IERegisterPictureFormats();
  IEBufferedReadRelativePositions = false;
  IEURLLoaderInit();
}

void VoradIrIOUnitFinal() {
  IEURLLoaderFinal();
  IEUnregisterPictureFormats();
  IEFreeFileFormats();
}
void VoradIrProcStaticInit() {}
void VoradIrProcStaticFree() {}

}  // namespace imaging
