// Material library stream reader on arbitrary bytes: it must load or raise a platform
// exception, never read or write past a buffer (options sizes, BMP images, enum values).
#include <cstddef>
#include <cstdint>

#include "engine3d/base/base_startup.h"
#include "engine3d/material/material_library.h"
#include "engine3d/material/material_startup.h"
#include "engine3d/texture/texture_startup.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine3d::InitEngineBase();
  engine3d::InitEngineTextures();
  engine3d::InitEngineMaterials();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  platform::TMemoryStream ms;
  if (Size) ms.WriteBuffer(Data, static_cast<int64_t>(Size));
  ms.SetPosition(0);
  engine3d::TGLMaterialLibrary lib;
  try {
    lib.LoadFromStream(ms);
    // Whatever was read must write back.
    platform::TMemoryStream out;
    lib.SaveToStream(out);
  } catch (const platform::Exception&) {
  }
  return 0;
}
