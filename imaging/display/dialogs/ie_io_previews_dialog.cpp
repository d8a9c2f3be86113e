#include "imaging/display/dialogs/ie_io_previews_dialog.h"

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/dialogs/ie_io_previews_form.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/io/ie_io.h"

namespace imaging {

bool IEShowPreviewsDialog(TVoradIrIO* IO, uint16_t Pages) {
  auto* form = new TfIOPreviews(IO);
  // The source preview shows the component's own image, which the form must not keep or free.
  auto release = [form] {
    form->VoradIr1->UseExternalBitmap(nullptr);
    form->Free();
  };
  bool confirmed = false;
  try {
    form->LockPreviewDefault = (IO->PreviewsParams & ioppDefaultLockPreview) != 0;
    form->Button4->SetVisible((IO->PreviewsParams & ioppApplyButton) != 0);
    form->Params = &IO->Params();
    form->Simplified = IO->SimplifiedParamsDialogs;
    if (form->Simplified) {
      form->PageControl1->SetHeight(TfIOPreviews::SimplifiedPageHeight());
      form->SetHeight(TfIOPreviews::SimplifiedFormHeight());
    }
    form->BWConversion = IO->BWConversionMode();
    form->SetLanguage(IO->MsgLanguage);
    form->SetFont(IO->PreviewFont());
    // Shown without a copy: the dialog reads the image and never changes it.
    form->VoradIr1->UseExternalBitmap(IO->IEBitmap());
    form->VoradIr1->Update();
    form->VoradIr2->ClearImage();
    if (form->SelectPages(Pages)) {
      if (IO->OnIOPreview) {
        IO->OnIOPreview(IO, form);
        // The handler may have given the component another image (SetAttachedIEBitmap frees
        // an image of its own): the source preview takes the one it has now, without reading
        // the old one.
        if (form->VoradIr1->GetIEBitmap() != IO->IEBitmap()) {
          form->VoradIr1->UseExternalBitmap(IO->IEBitmap());
          form->VoradIr1->Update();
        }
      }
      confirmed = form->ShowModal() == platform::mrOk;
    }
  } catch (...) {
    release();
    throw;
  }
  release();
  return confirmed;
}

}  // namespace imaging
