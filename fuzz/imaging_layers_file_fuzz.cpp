// The layers-file reader on arbitrary bytes after the signature: it finishes without a crash;
// a refused block leaves the view's two layers as they were, a read one leaves every layer with
// an image. The same bytes read with no control attached are merged into an image, or refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_view_support.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitViewFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Images in the container's own storage, as the I/O component's temporary controls keep
  // them (a GUI-library bitmap is filled pixel by pixel when it is sized).
  std::unique_ptr<imaging::TVoradIrView> Owned(new imaging::TVoradIrView(nullptr));
  imaging::TVoradIrView* View = Owned.get();
  View->SetLegacyBitmap(false);
  if (View->AddLayer() != 1) std::abort();
  std::vector<uint8_t> block(imaging::IELayersSignature, imaging::IELayersSignature + 13);
  block.insert(block.end(), Data, Data + Size);
  platform::TPointerStream s(block.data(), int64_t(block.size()));
  const int32_t before = View->GetLayerCount();
  if (!View->LoadFromStreamLYR(s)) {
    if (View->GetLayerCount() != before) std::abort();
  } else {
    for (int32_t i = 0; i < View->GetLayerCount(); ++i)
      if (View->Layer(i)->Bitmap->IsEmpty()) std::abort();
  }
  LoadUnattached(block.data(), block.size(), imaging::ioLYR);
  return 0;
}
