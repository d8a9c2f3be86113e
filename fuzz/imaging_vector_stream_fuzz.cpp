// The IEV reader on arbitrary bytes after the signature: it finishes without a crash, a
// refused block leaves no objects, and every bitmap object that was read names a stored image
// or none. The objects read then take the handle operations of vector_handles.h. Read with no
// control attached the objects are drawn into an image, or refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_view_support.h"
#include "vector_handles.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitViewFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::unique_ptr<imaging::TVoradIrVect> Owned(new imaging::TVoradIrVect(nullptr));
  imaging::TVoradIrVect* Vect = Owned.get();
  Vect->SetLegacyBitmap(false);
  std::vector<uint8_t> block = {'I', 'E', 'V'};
  block.insert(block.end(), Data, Data + Size);
  platform::TPointerStream s(block.data(), int64_t(block.size()));
  const bool ok = Vect->LoadFromStreamIEV(s);
  if (!ok && Vect->ObjectsCount() != 0) std::abort();
  for (int32_t h : Vect->ObjectList()) {
    const imaging::TIEVObjectRec* r = Vect->GetObjRecord(h);
    if (r->BitmapIndex >= 0 && !Vect->GetSharedBitmap(r->BitmapIndex)) std::abort();
  }
  // What was read writes out again.
  platform::TMemoryStream out;
  Vect->SaveToStreamIEV(out);
  ExerciseObjectHandles(*Vect, Size > 0 ? Data[Size - 1] : 0);
  LoadUnattached(block.data(), block.size(), imaging::ioIEV);
  return 0;
}
