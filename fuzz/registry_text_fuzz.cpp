// Settings files are read back from disk: any bytes must decode or be refused cleanly, and
// whatever decodes must survive another write and read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/system/registry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  platform::TRegKeyData data;
  if (!platform::DecodeRegistryText(text, data)) return 0;
  platform::TRegKeyData again;
  if (!platform::DecodeRegistryText(platform::EncodeRegistryText(data), again)) std::abort();
  // NaN reals compare unequal to themselves; compare through their text instead.
  if (platform::EncodeRegistryText(again) != platform::EncodeRegistryText(data)) std::abort();
  return 0;
}
