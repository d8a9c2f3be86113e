// A sculpt map read from arbitrary bytes the way the program opens one: written to a file
// whose extension the first byte picks, loaded through the imaging library and then read
// as a grid. The model is always complete (the map's grid or the default sphere), its face
// count matches and every corner is a decoded pixel (within -1 .. 1) or a sphere point.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/progress_pump.h"
#include "app/sculpt_reader.h"
#include "fuzz_files.h"
#include "image_memory_limit.h"
#include "imaging/display/ie_startup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IEStaticInit();
  LimitImageMemory();
  // The largest sculpt maps (512 x 512, 4096 x 64) take 1 MB; a truncated header that
  // declares millions of pixels only measures the picture readers, fuzzed on their own.
  imaging::IESetAllocationLimit(int64_t(16) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  static const char* const Names[] = {"map.tga", "map.bmp", "map.png"};
  const std::string Path =
      WriteFuzzFile(Names[Data[0] % 3], std::string(reinterpret_cast<const char*>(Data) + 1, Size - 1));
  app::TOBJState Model;
  app::TProgressPump Pump;
  app::TModelLoadReport Report;
  app::LoadSculptMap(Model, Path, Pump, &Report);
  if (Model.Count <= 0 || static_cast<size_t>(Model.Count) != Model.Faces.size() || Pump.Busy()) std::abort();
  for (const app::TObjFace& F : Model.Faces)
    for (const app::TDbl3D& P : F.V)
      if (!(std::fabs(P.x) <= 1.01) || !(std::fabs(P.y) <= 1.01) || !(std::fabs(P.z) <= 1.01)) std::abort();
  return 0;
}
