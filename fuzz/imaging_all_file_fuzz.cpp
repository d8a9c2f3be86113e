// The combined layers-and-objects reader and its probe on arbitrary bytes: both finish without
// a crash; the probe restores the position; an offset outside the stream is refused before the
// control changes; a block read leaves every layer with an image and every bitmap object with
// a stored image or none, and the objects read take the handle operations of vector_handles.h.
// Read with no control attached the bytes become an image, or are refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz_view_support.h"
#include "vector_handles.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitViewFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::unique_ptr<imaging::TVoradIrVect> Owned(new imaging::TVoradIrVect(nullptr));
  imaging::TVoradIrVect* Vect = Owned.get();
  Vect->SetLegacyBitmap(false);
  if (Vect->AddLayer() != 1) std::abort();
  imaging::TIEVObjectRec box;
  box.Kind = imaging::ievkBOX;
  Vect->AppendObject(box);

  platform::TPointerStream probe(Data, int64_t(Size));
  imaging::IsALL(probe);
  if (probe.Position() != 0) std::abort();

  platform::TPointerStream s(Data, int64_t(Size));
  const bool ok = Vect->LoadFromStreamALL(s);
  if (!ok && Size >= 4) {
    const int64_t at = int32_t(platform::GetLE32(Data));
    if ((at < 4 || at >= int64_t(Size)) && (Vect->GetLayerCount() != 2 || Vect->ObjectsCount() != 1)) std::abort();
  }
  if (ok) {
    for (int32_t i = 0; i < Vect->GetLayerCount(); ++i)
      if (Vect->Layer(i)->Bitmap->IsEmpty()) std::abort();
    for (int32_t h : Vect->ObjectList()) {
      const imaging::TIEVObjectRec* r = Vect->GetObjRecord(h);
      if (r->BitmapIndex >= 0 && !Vect->GetSharedBitmap(r->BitmapIndex)) std::abort();
    }
    ExerciseObjectHandles(*Vect, Size > 0 ? Data[Size - 1] : 0);
  }
  LoadUnattached(Data, Size, imaging::ioALL);
  return 0;
}
