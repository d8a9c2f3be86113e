// The "glsm" mesh file reader on arbitrary bytes: a mesh-object list with its face groups.
// Whatever loads must count and extract its triangles without reading out of bounds and
// archive again; every failure is an exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine3d/base/base_startup.h"
#include "engine3d/mesh/mesh_object.h"
#include "engine3d/mesh/mesh_startup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine3d::InitEngineBase();
  engine3d::InitGLVectorFileObjects();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine3d::TMeshObjectList list;
  try {
    list.LoadFromString(std::string(reinterpret_cast<const char*>(data), size));
    list.TriangleCount();
    engine3d::TAffineVectorList tex, normals;
    list.ExtractTriangles(&tex, &normals);
    list.SaveToString();
  } catch (const platform::Exception&) {
  }
  return 0;
}
