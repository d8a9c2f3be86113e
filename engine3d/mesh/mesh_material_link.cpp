#include "engine3d/mesh/mesh_material_link.h"

namespace engine3d {

// Until the material library is part of the engine no name resolves, so every face group
// draws with the node's own material.
TGLLibMaterial* FindMeshLibMaterial(TGLMaterialLibrary*, const std::string&) { return nullptr; }
void ApplyMeshLibMaterial(TGLLibMaterial*, TRenderContextInfo&) {}
bool UnApplyMeshLibMaterial(TGLLibMaterial*, TRenderContextInfo&) { return false; }
bool BindMeshLightMap(TGLMaterialLibrary*, int32_t, TRenderContextInfo&) { return false; }
void PrepareMeshLibrary(TGLMaterialLibrary*) {}

}  // namespace engine3d
