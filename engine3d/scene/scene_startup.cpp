/*
 * Registers the scene graph's classes with the platform at start-up and unregisters them at
 * shut-down, both by walking one indexed table.
 */
#include "engine3d/scene/scene_startup.h"

#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"

namespace engine3d {

namespace {
// The case numbers must run from 0 without a gap, since both loops stop at the first null.
platform::TClass SceneClasses(int I) {
  switch (I) {
    case 0: return TGLBaseSceneObject::StaticClass();
    case 1: return TGLSceneRootObject::StaticClass();
    case 2: return TGLCamera::StaticClass();
    case 3: return TGLLightSource::StaticClass();
    case 4: return TGLScene::StaticClass();
    case 5: return TGLSceneBuffer::StaticClass();
    case 6: return TGLFogEnvironment::StaticClass();
    default: return nullptr;
  }
}
}  // namespace

void InitSceneGraph() {
  for (int i = 0; platform::TClass c = SceneClasses(i); ++i)
    if (!platform::GetClass(c->Name)) platform::RegisterClass(c);
}

void DoneSceneGraph() {
  for (int i = 0; platform::TClass c = SceneClasses(i); ++i) platform::UnRegisterClass(c);
}

}  // namespace engine3d
