// A display control's undo records read back as Undo does, on arbitrary bytes. The first byte
// picks the record kind (bits 0-2) and the control (bit 3: a plain view, else a vector control
// with one object), both with two layers (undo_record_view.h). The read finishes without a
// crash; a selection or layer record never adds or drops a layer, every layer keeps an image,
// and a selection that is taken covers the whole image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_view_support.h"
#include "imaging/core/ie_mask.h"
#include "imaging/processing/ie_proc.h"
#include "platform/rtl/stream.h"
#include "undo_record_view.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitViewFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace imaging;
  if (Size < 1) return 0;
  static const TIEUndoSource Kinds[] = {ieuSelection, ieuObject,           ieuLayer,
                                        ieuFullLayer, ieuObjectsAndLayers, ieuUnknown};
  const TIEUndoSource kind = Kinds[(Data[0] & 7) % 6];
  std::unique_ptr<TVoradIrView> Owned = MakeUndoRecordView((Data[0] & 8) != 0);
  TVoradIrView* View = Owned.get();

  platform::TPointerStream s(Data + 1, int64_t(Size - 1));
  const int32_t layers = View->GetLayerCount();
  IERestoreUndoRecord(*View, kind, s);
  View->Update();
  if (kind != ieuObjectsAndLayers && View->GetLayerCount() != layers) std::abort();
  for (int32_t i = 0; i < View->GetLayerCount(); ++i)
    if (!View->Layer(i)->Bitmap) std::abort();
  if (kind == ieuSelection && View->Selected()) {
    const TIEMask& m = *View->SelectionMask();
    if (m.Width() != View->GetIEBitmap()->Width() || m.Height() != View->GetIEBitmap()->Height()) std::abort();
  }
  return 0;
}
