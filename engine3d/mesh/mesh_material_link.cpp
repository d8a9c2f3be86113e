#include "engine3d/mesh/mesh_material_link.h"

#include "engine3d/base/handler_scopes.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/material/material_library.h"
#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/opengl/texture_unit_scope.h"
#include "engine3d/texture/gl_texture.h"

namespace engine3d {

TGLLibMaterial* FindMeshLibMaterial(TGLMaterialLibrary* Library, const std::string& Name) {
  if (!Library || Name.empty()) return nullptr;
  return Library->Materials()->GetLibMaterialByName(Name);
}

void ApplyMeshLibMaterial(TGLLibMaterial* Material, TRenderContextInfo& rci) { Material->Apply(rci); }

bool UnApplyMeshLibMaterial(TGLLibMaterial* Material, TRenderContextInfo& rci) { return Material->UnApply(rci); }

bool DrawWithMeshLibMaterial(TGLLibMaterial* Material, TRenderContextInfo& rci, const std::function<void()>& Draw) {
  const TFreeWatch watch(Material);
  Material->Apply(rci);
  do {
    if (watch.Freed()) return false;
    // A pass whose drawing raises is the last: the material is unapplied (its shader would stay
    // active for the next frame otherwise) and the raise goes on.
    TUndoScope unapply(Material, [Material, &rci] { Material->UnApplyAfterRaise(rci); });
    Draw();
    unapply.Dismiss();
  } while (!watch.Freed() && Material->UnApply(rci));
  return !watch.Freed();
}

bool BindMeshLightMap(TGLMaterialLibrary* Library, int32_t Index, TRenderContextInfo& rci) {
  TGLLibMaterials* mats = Library->Materials();
  if (Index < 0 || Index >= mats->Count()) return false;
  if (!GLFlags.ARB_multitexture || !GL.glActiveTextureARB) return true;
  TGLTexture* tex = mats->GetItems(Index)->Material()->GetTexture();
  // A light map is bound as a 2D texture: any other kind is the library's mistake.
  PLATFORM_ASSERT_MSG(tex->Image()->NativeTarget() == GL_TEXTURE_2D, "Light map is not a 2D texture");
  // Fetching the name runs the light map's texture-needed code, which may raise (a picture that
  // cannot be read) or free the texture (the name is 0 then).
  const TTextureUnitScope unit(GL_TEXTURE1_ARB);
  const GLuint name = tex->GetHandle();
  if (rci.stateCache)
    rci.stateCache->BindTextureCached(1, GL_TEXTURE_2D, name);
  else
    GL.glBindTexture(GL_TEXTURE_2D, name);
  GL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  return true;
}

void PrepareMeshLibrary(TGLMaterialLibrary* Library) {
  if (Library) Library->Materials()->PrepareBuildList();
}

uint64_t MeshLibMaterialsFreed(const TGLMaterialLibrary* Library) { return Library ? Library->MaterialsFreed() : 0; }

const TFreeWatchable* MeshLibraryWatchable(const TGLMaterialLibrary* Library) { return Library; }

}  // namespace engine3d
