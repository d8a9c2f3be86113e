// Display controls on shown forms, for the window tests of the imaging library's views.
#pragma once

#include <cstdint>

#include "imaging/display/view/ie_voradir_view.h"
#include "platform/gui/forms.h"

namespace guix11 {

// A new form at (Left, Top), FormW x FormH, shown with a control of class TView at its top left:
// W x H client pixels, no border, no scroll bars. The form owns the control; the caller gives
// it its image.
template <class TView>
TView* ShowBareView(platform::TForm*& Form, const char* Caption, int32_t Left, int32_t Top, int32_t FormW,
                    int32_t FormH, int32_t W, int32_t H) {
  Form = new platform::TForm(nullptr);
  Form->SetCaption(Caption);
  Form->SetBounds(Left, Top, FormW, FormH);
  auto* v = new TView(Form);
  v->SetBorderStyle(imaging::bsNone);
  v->SetScrollBars(imaging::ssNone);
  v->SetBounds(0, 0, W, H);
  v->SetParent(Form);
  Form->Show();
  return v;
}

}  // namespace guix11
