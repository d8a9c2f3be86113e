/*
 * Starts and stops the view layer: init prepares the metrics and plugs the previews dialog in
 * through a hook, and final undoes both in reverse order.
 */
#include "imaging/display/ie_display_startup.h"

#include "imaging/display/dialogs/ie_io_previews_dialog.h"
#include "imaging/display/ie_palette_dialog.h"
#include "imaging/display/ie_view_metrics.h"
#include "imaging/io/ie_io_previews.h"

namespace imaging {

void VoradIrViewUnitInit() {
  IEInitViewMetrics();
  IEDialogBackgroundStyle = 0;
  IEPreviewsDialogHook = IEShowPreviewsDialog;
}

void VoradIrViewUnitFinal() {
  IEPreviewsDialogHook = nullptr;
  IEFreeViewMetrics();
}

}  // namespace imaging
