// The few material-library services the mesh model needs, in one place: resolving a face
// group's material by name, applying it around a draw, and readying it for use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine3d {

class TFreeWatchable;
class TGLLibMaterial;
class TGLMaterialLibrary;
struct TRenderContextInfo;

// The library material of that name, or null (no library, no name, or none so named).
TGLLibMaterial* FindMeshLibMaterial(TGLMaterialLibrary* Library, const std::string& Name);
void ApplyMeshLibMaterial(TGLLibMaterial* Material, TRenderContextInfo& rci);
// True when the material asks for another pass.
bool UnApplyMeshLibMaterial(TGLLibMaterial* Material, TRenderContextInfo& rci);
// Applies the material, calls Draw once per pass and unapplies it. False when shader or
// texture-needed code freed the material meanwhile: its passes ended there.
bool DrawWithMeshLibMaterial(TGLLibMaterial* Material, TRenderContextInfo& rci, const std::function<void()>& Draw);
// Binds light map Index of the library on texture unit 1 (modulated); false when the
// library has no such material. The light map's image must be a 2D texture (asserted).
bool BindMeshLightMap(TGLMaterialLibrary* Library, int32_t Index, TRenderContextInfo& rci);
// Makes every material of the library ready for use (textures created and loaded).
void PrepareMeshLibrary(TGLMaterialLibrary* Library);
// How many library materials the library has freed so far (0 without a library).
uint64_t MeshLibMaterialsFreed(const TGLMaterialLibrary* Library);
// The library as something a TFreeWatch can watch (null without a library).
const TFreeWatchable* MeshLibraryWatchable(const TGLMaterialLibrary* Library);

}  // namespace engine3d
