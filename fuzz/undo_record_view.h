// The display control the undo-record fuzz target reads records into, also made by the seed
// writer so that its layer records name the same layers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/display/view/ie_voradir_view.h"

// A 24 x 16 image in two layers whose identifiers are 16 x 0x11 and 16 x 0x22; a vector
// control also holds one box, a plain view (Plain) none.
inline std::unique_ptr<imaging::TVoradIrView> MakeUndoRecordView(bool Plain) {
  using namespace imaging;
  std::unique_ptr<TVoradIrView> view(Plain ? new TVoradIrView(nullptr) : new TVoradIrVect(nullptr));
  // Images in the container's own storage, as the I/O component's temporary controls keep them.
  view->SetLegacyBitmap(false);
  if (!view->GetIEBitmap()->Allocate(24, 16, ie24RGB)) std::abort();
  if (view->AddLayer() != 1) std::abort();
  for (int32_t i = 0; i < view->GetLayerCount(); ++i) std::memset(view->Layer(i)->Id, 0x11 * (i + 1), 16);
  if (!Plain) {
    TIEVObjectRec r;
    r.Kind = ievkBOX;
    static_cast<TVoradIrVect*>(view.get())->AppendObject(r);
  }
  return view;
}
