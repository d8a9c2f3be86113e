/*
 * Puts the scene object classes into the platform's class registry at start-up and takes them out
 * at shut-down. One index-to-class table feeds both loops, so the two passes cover the same
 * classes. The mesh class has its own pair of functions.
 */
#include "engine3d/objects/objects_startup.h"

#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/basic_objects_startup.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/objects/vertex_mesh.h"

namespace engine3d {

namespace {
// The null past the last entry ends both loops, so the cases must stay consecutive from 0: a gap
// would hide the classes after it.
platform::TClass ObjectClasses(int I) {
  switch (I) {
    case 0: return TGLDirectOpenGL::StaticClass();
    case 1: return TGLRenderPoint::StaticClass();
    case 2: return TGLProxyObject::StaticClass();
    case 3: return TGLDummyCube::StaticClass();
    default: return nullptr;
  }
}
}  // namespace

void InitGLObjects() {
  for (int i = 0; platform::TClass c = ObjectClasses(i); ++i)
    if (!platform::GetClass(c->Name)) platform::RegisterClass(c);
  InitGLBasicObjects();
}

void FinalGLObjects() {
  FinalGLBasicObjects();
  for (int i = 0; platform::TClass c = ObjectClasses(i); ++i) platform::UnRegisterClass(c);
}

void InitGLMesh() {
  if (!platform::GetClass(TGLMesh::StaticClass()->Name)) platform::RegisterClass(TGLMesh::StaticClass());
}

void FinalGLMesh() { platform::UnRegisterClass(TGLMesh::StaticClass()); }

}  // namespace engine3d
