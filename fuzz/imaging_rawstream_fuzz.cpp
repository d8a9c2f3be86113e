// The raw bitmap stream reader on arbitrary bytes: it loads, refuses (False) or raises a
// stream read error, and what it loads saves back to a stream it can read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  platform::TMemoryStream In;
  In.WriteBuffer(Data, int64_t(Size));
  In.SetPosition(0);
  imaging::TIEBitmap Image;
  Image.FileThreshold = INT64_MAX;
  bool Loaded = false;
  try {
    Loaded = Image.LoadRawFromStream(nullptr, &In);
  } catch (const platform::Exception&) {
    return 0;
  }
  if (!Loaded) return 0;
  platform::TMemoryStream Out;
  Image.SaveRawToStream(nullptr, &Out);
  Out.SetPosition(0);
  imaging::TIEBitmap Again;
  Again.FileThreshold = INT64_MAX;
  if (!Again.LoadRawFromStream(nullptr, &Out)) std::abort();
  if (Again.Width() != Image.Width() || Again.Height() != Image.Height() || Again.PixelFormat() != Image.PixelFormat())
    std::abort();
  return 0;
}
