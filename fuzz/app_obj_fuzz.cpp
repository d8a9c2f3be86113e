// The OBJ reader on arbitrary text: it ends with a complete model (the file's triangles or
// the default sphere) whose positions are all finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/obj_reader.h"
#include "app/progress_pump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  app::TOBJState Model;
  app::TProgressPump Pump;
  app::LoadObjLines(Model, app::SplitTextLines(Text), Pump);
  if (Model.Count < 0 || static_cast<size_t>(Model.Count) != Model.Faces.size() || Pump.Busy()) std::abort();
  for (const app::TObjFace& F : Model.Faces)
    for (const app::TDbl3D& P : F.V)
      if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(P.z)) std::abort();
  return 0;
}
