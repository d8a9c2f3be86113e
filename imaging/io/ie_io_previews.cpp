#include "imaging/io/ie_io_previews.h"

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/io/ie_io.h"
#include "platform/graphics/graphics_objects.h"

namespace imaging {

TIEPreviewsDialogFunc IEPreviewsDialogHook = nullptr;

void TVoradIrIO::SetPreviewFont(const platform::TFont* Font) { FPreviewFont->Assign(Font); }

bool TVoradIrIO::DoPreviews(uint16_t Pages) {
  if (OnDoPreviews) {
    bool handled = false;
    OnDoPreviews(this, handled);
    if (handled) return true;
  }
  if (!MakeConsistentBitmap(TIEPixelFormatSet())) return false;
  // An OnIOPreview handler may give the component another image: the one the dialog opened on
  // is freed, if the component's own, once the dialog is gone.
  const TIEBitmapLease lease = BeginOperation();
  const TIEPixelFormat pf = FIEBitmap->PixelFormat();
  // The dialog shows a 24-bit picture: one that cannot be made shows no dialog.
  if (pf != ie24RGB && pf != ie1g && !FIEBitmap->SetPixelFormat(ie24RGB)) {
    Aborting = true;
    return false;
  }
  // Without the display layer started there is no dialog to show.
  const bool confirmed = IEPreviewsDialogHook && IEPreviewsDialogHook(this, Pages);
  UpdateAttachedImage();
  return confirmed;
}

}  // namespace imaging
