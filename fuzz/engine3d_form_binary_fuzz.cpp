// The objects' binary form properties on arbitrary bytes ("CubeSize", "PointParams",
// "Color", coordinates): each reads its fixed size or raises a platform exception, never
// past the stream, and whatever it read draws as ordinary numbers do.
#include <cstddef>
#include <cstdint>

#include "engine3d/base/base_startup.h"
#include "engine3d/base/color.h"
#include "engine3d/base/coordinates.h"
#include "engine3d/objects/cube.h"
#include "engine3d/objects/points.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine3d::InitEngineBase();
  return 0;
}

namespace {

template <class Read>
void Try(const uint8_t* data, size_t size, Read R) {
  platform::TMemoryStream s;
  if (size) s.WriteBuffer(data, static_cast<int64_t>(size));
  s.SetPosition(0);
  try {
    R(s);
  } catch (const platform::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Try(data, size, [](platform::TStream& s) {
    engine3d::TGLCube cube(nullptr);
    cube.ReadCubeSize(s);
    (void)cube.HalfExtents();
  });
  Try(data, size, [](platform::TStream& s) {
    engine3d::TGLPointParameters p(nullptr);
    p.ReadData(s);
    (void)p.PointParamsStored();
  });
  Try(data, size, [](platform::TStream& s) {
    engine3d::TGLColor c(nullptr);
    c.ReadData(s);
  });
  Try(data, size, [](platform::TStream& s) {
    engine3d::TGLCoordinates3 c(nullptr);
    c.ReadData(s);
  });
  return 0;
}
