// Skeleton frame archive reader on arbitrary bytes: it must either load or raise a platform
// exception, and a loaded frame's local matrices must stay inside its lists.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine3d/animation/animation_startup.h"
#include "engine3d/animation/skeleton_frame.h"
#include "engine3d/base/base_startup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine3d::InitEngineBase();
  engine3d::InitAnimationClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  engine3d::TSkeletonFrame frame;
  try {
    frame.LoadFromString(bytes);
    volatile float sink = 0;
    for (const auto& m : frame.LocalMatrixList()) sink = sink + m[3][0];
  } catch (const platform::Exception&) {
  }
  return 0;
}
