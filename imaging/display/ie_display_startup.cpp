#include "imaging/display/ie_display_startup.h"

#include "imaging/display/dialogs/ie_io_previews_dialog.h"
#include "imaging/io/ie_io_previews.h"

namespace imaging {

void VoradIrViewUnitInit() {
  // The display controls are not built yet: there is no screen to ask, so the logical
  // resolution is the desktop's customary 96 pixels per inch at 24 bits.
  ScreenBitDepth = 24;
  ScreenDpiX = 96;
  ScreenDpiY = 96;
  DefaultDpiX = 300;
  DefaultDpiY = 300;
  IEPreviewsDialogHook = IEShowPreviewsDialog;
}

void VoradIrViewUnitFinal() { IEPreviewsDialogHook = nullptr; }

}  // namespace imaging
