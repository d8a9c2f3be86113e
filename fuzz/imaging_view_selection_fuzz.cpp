// The view's selection state reader on arbitrary bytes, in each restore mode: it finishes
// without a crash and, when it takes the state, leaves a mask of the image's size whose
// selected pixels match the Selected flag.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static imaging::TVoradIrView* View = [] {
    auto* v = new imaging::TVoradIrView(nullptr);
    if (!v->GetIEBitmap()->Allocate(64, 48, imaging::ie24RGB)) std::abort();
    v->Update();
    return v;
  }();
  View->GetCurrentLayer()->PosX = int32_t(Size % 11) - 5;
  View->GetCurrentLayer()->PosY = int32_t(Size % 7) - 3;
  platform::TPointerStream Stream(Data, static_cast<int64_t>(Size));
  const int32_t mode = int32_t(Size % 3);
  if (View->LoadSelectionFromStream(Stream, mode)) {
    imaging::TIEMask& m = *View->SelectionMask();
    if (m.Width() != 64 || m.Height() != 48) std::abort();
    if (View->Selected() == m.IsEmpty()) std::abort();
    platform::TMemoryStream again;
    View->SaveSelectionToStream(again);
    again.SetPosition(0);
    if (!View->LoadSelectionFromStream(again, 0)) std::abort();
  }
  View->Deselect();
  return 0;
}
