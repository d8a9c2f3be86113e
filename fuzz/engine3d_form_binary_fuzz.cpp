// Binary form streams on arbitrary bytes, read into a root as a form is, and into a scene as
// its own form: scenes with their objects, behaviours and effects, materials, textures,
// libraries and viewers. A stream must load or raise a platform exception, leaving nothing it
// created behind (a leak shows under ASan); what loaded into the root must write, read back and
// write the same bytes again. The objects'
// binary form data ("CubeSize", "PointParams", "Color", coordinates) is also read directly:
// each reads its fixed size or raises, never past the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine3d/base/color.h"
#include "engine3d/base/coordinates.h"
#include "engine3d/objects/cube.h"
#include "engine3d/objects/points.h"
#include "form_stream_support.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  formfuzz::InitFormClasses();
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

void ReadWholeForm(const std::string& Bytes) {
  std::string written;
  {
    platform::TComponent root(nullptr);
    try {
      formfuzz::ReadForm(Bytes, root);
    } catch (const platform::Exception&) {
      if (root.ComponentCount() != 0) std::abort();  // a refused form left something built
      return;
    }
    written = formfuzz::WriteForm(root);
  }
  platform::TComponent again(nullptr);
  formfuzz::ReadForm(written, again);  // what we wrote must read
  if (formfuzz::WriteForm(again) != written) std::abort();
}

// The stream as a scene's own form: the scene reads it with its owner as the root, so what
// the stream holds belongs to the owner; a refused stream leaves the owner with the scene alone.
void ReadIntoScene(const std::string& Bytes) {
  platform::TComponent owner(nullptr);
  auto* scene = new engine3d::TGLScene(&owner);
  try {
    formfuzz::ReadForm(Bytes, *scene);
  } catch (const platform::Exception&) {
    if (owner.ComponentCount() != 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadWholeForm(std::string(reinterpret_cast<const char*>(data), size));
  ReadIntoScene(std::string(reinterpret_cast<const char*>(data), size));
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
