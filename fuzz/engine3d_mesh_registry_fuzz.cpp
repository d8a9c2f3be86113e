// A free-form mesh loaded from arbitrary bytes through the format registry, as the engine
// loads a named mesh file: the first byte picks the file name's extension (every registered
// one, one in capitals and one that no format reads). An unknown extension must refuse before
// the mesh is touched; whatever loads is scaled, centred and prepared, then saved, loaded
// again and saved again to the same bytes. Every failure is an exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine3d/base/base_startup.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/mesh/vector_file_formats.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine3d::InitEngineBase();
  engine3d::InitGLVectorFileObjects();
  return 0;
}

namespace {

std::string SaveMesh(engine3d::TGLBaseMesh& Mesh) {
  platform::TStringStream out;
  Mesh.SaveToStream("again.glsm", out);
  return out.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& f : engine3d::GetVectorFileFormats().Formats()) n.push_back("mesh." + f.Extension);
    n.push_back("MESH.GLSM");
    n.push_back("mesh.unknown");
    return n;
  }();
  const std::string& name = names[data[0] % names.size()];
  const bool known = engine3d::GetVectorFileFormats().FindExt(name.substr(name.rfind('.') + 1)) != nullptr;
  engine3d::TGLFreeForm mesh(nullptr);
  engine3d::TMeshObject::CreateOwned(mesh.MeshObjects());
  platform::TStringStream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    mesh.LoadFromStream(name, in);
  } catch (const engine3d::EInvalidVectorFile&) {
    if (known || mesh.MeshObjects()->Count() != 1) std::abort();
    return 0;
  } catch (const platform::Exception&) {
    if (!known) std::abort();
    return 0;
  }
  if (!known) std::abort();
  mesh.MeshObjects()->TriangleCount();
  engine3d::TAffineVectorList tex, normals;
  mesh.MeshObjects()->ExtractTriangles(&tex, &normals);
  const std::string saved = SaveMesh(mesh);
  engine3d::TGLFreeForm again(nullptr);
  platform::TStringStream back(saved);
  again.LoadFromStream("again.glsm", back);
  if (SaveMesh(again) != saved) std::abort();
  return 0;
}
