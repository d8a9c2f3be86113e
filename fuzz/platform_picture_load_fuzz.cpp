// A picture file format's load of arbitrary bytes, the format chosen by the first byte among
// the registered ones (the imaging library's readers and the built-in BMP): a graphic, or an
// exception, never half a picture taken for a whole one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image_memory_limit.h"
#include "imaging/display/ie_startup.h"
#include "platform/graphics/picture.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IEStaticInit();
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const std::vector<platform::TPictureFileFormat> formats = platform::PictureFileFormats();
  if (Size < 1 || formats.empty()) return 0;
  const platform::TPictureFileFormat& f = formats[Data[0] % formats.size()];
  platform::TMemoryStream s;
  if (Size > 1) s.WriteBuffer(Data + 1, int64_t(Size - 1));
  s.SetPosition(0);
  std::unique_ptr<platform::TGraphic> g(static_cast<platform::TGraphic*>(platform::CreateInstance(f.GraphicClass)));
  try {
    f.Load(*g, s);
  } catch (const platform::Exception&) {
  }
  return 0;
}
