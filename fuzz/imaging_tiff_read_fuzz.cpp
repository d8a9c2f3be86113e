// The TIFF reader through the I/O component's general load: detection picks the reader from
// the bytes, which then reads pages, tiles, strips and every coding. Each input is loaded
// with the default settings, with native pixel formats, the orientation applied and the
// first sub-page, and as its second tile, and its parameters alone are read once; then once
// more from a stream that cannot seek (a pipe), whose directories, tag arrays and strips are
// read as their bytes arrive.
#include <cstddef>
#include <cstdint>

#include "image_memory_limit.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "pipe_stream.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IEStaticInit();
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  for (int32_t pass = 0; pass < 5; ++pass) {
    platform::TMemoryStream m;
    if (Size) m.WriteBuffer(Data, int64_t(Size));
    m.SetPosition(0);
    TPipeStream pipe(Data, Size);
    platform::TStream& s = pass == 4 ? static_cast<platform::TStream&>(pipe) : m;
    imaging::TVoradIrIO io(nullptr);
    io.IEBitmap()->FileThreshold = INT64_MAX;
    imaging::TIOParamsVals& p = io.Params();
    p.NativePixelFormat = pass == 1;
    p.TIFFEnableAdjustOrientation = pass == 1;
    p.TIFFSubIndex = pass == 1 ? 0 : -1;
    p.TIFFGetTile = pass == 2 ? 1 : -1;
    try {
      if (pass == 3)
        io.ParamsFromStream(s);
      else
        io.LoadFromStream(s);
    } catch (const platform::Exception&) {
    }
  }
  return 0;
}
