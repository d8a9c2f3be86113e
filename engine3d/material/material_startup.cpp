/*
 * Puts the material classes into the platform's class registry at start-up and takes them out at
 * shut-down, together with the custom scene object classes. The two functions name the same ten
 * classes, so a class added to one list has to be added to the other.
 */
#include "engine3d/material/material_startup.h"

#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/material/face_properties.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/material/gl_shader.h"
#include "engine3d/material/material_library.h"
#include "engine3d/material/texture_ex.h"

namespace engine3d {

void InitEngineMaterials() {
  platform::RegisterClasses({TGLFaceProperties::StaticClass(), TGLDepthProperties::StaticClass(),
                             TGLBlendingParameters::StaticClass(), TGLMaterial::StaticClass(),
                             TGLTextureExItem::StaticClass(), TGLTextureEx::StaticClass(),
                             TGLLibMaterial::StaticClass(), TGLLibMaterials::StaticClass(),
                             TGLMaterialLibrary::StaticClass(), TGLShader::StaticClass()});
  InitCustomSceneObjectClasses();
}

void FinalEngineMaterials() {
  // The custom scene object classes were set up last, so they are taken down first, while the
  // material classes are still registered.
  FinalCustomSceneObjectClasses();
  for (platform::TClass c : {TGLFaceProperties::StaticClass(), TGLDepthProperties::StaticClass(),
                             TGLBlendingParameters::StaticClass(), TGLMaterial::StaticClass(),
                             TGLTextureExItem::StaticClass(), TGLTextureEx::StaticClass(),
                             TGLLibMaterial::StaticClass(), TGLLibMaterials::StaticClass(),
                             TGLMaterialLibrary::StaticClass(), TGLShader::StaticClass()})
    platform::UnRegisterClass(c);
}

}  // namespace engine3d
