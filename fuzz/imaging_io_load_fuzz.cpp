// The I/O component's general load on arbitrary bytes: content detection picks a codec and
// the codec reads the rest. Whatever happens ends in a loaded image, the abort flag or a
// platform exception; the parameters alone are read the same way.
#include <cstddef>
#include <cstdint>

#include "image_memory_limit.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IEStaticInit();
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  for (bool paramsOnly : {false, true}) {
    platform::TMemoryStream s;
    if (Size) s.WriteBuffer(Data, int64_t(Size));
    s.SetPosition(0);
    imaging::TVoradIrIO io(nullptr);
    io.IEBitmap()->FileThreshold = INT64_MAX;
    try {
      if (paramsOnly)
        io.ParamsFromStream(s);
      else
        io.LoadFromStream(s);
    } catch (const platform::Exception&) {
    }
  }
  return 0;
}
