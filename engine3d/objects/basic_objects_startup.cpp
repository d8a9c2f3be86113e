/*
 * Registers the basic scene object classes by name at start-up and unregisters the same ones at
 * shut-down, both by walking the one list in BasicClasses.
 */
#include "engine3d/objects/basic_objects_startup.h"

#include "engine3d/objects/cube.h"
#include "engine3d/objects/nodes_lines.h"
#include "engine3d/objects/points.h"
#include "engine3d/objects/quadrics.h"
#include "engine3d/objects/sphere.h"
#include "engine3d/objects/sprite_plane.h"

namespace engine3d {

namespace {
platform::TClass BasicClasses(int I) {
  switch (I) {
    case 0: return TGLCube::StaticClass();
    case 1: return TGLQuadricObject::StaticClass();
    case 2: return TGLSphere::StaticClass();
    case 3: return TGLLines::StaticClass();
    case 4: return TGLPoints::StaticClass();
    case 5: return TGLSprite::StaticClass();
    case 6: return TGLPlane::StaticClass();
    default: return nullptr;
  }
}
}  // namespace

void InitGLBasicObjects() {
  // The null from the default case ends the walk, so a new class must take the next free number. A
  // name already registered is left as it is.
  for (int i = 0; platform::TClass c = BasicClasses(i); ++i)
    if (!platform::GetClass(c->Name)) platform::RegisterClass(c);
}

void FinalGLBasicObjects() {
  for (int i = 0; platform::TClass c = BasicClasses(i); ++i) platform::UnRegisterClass(c);
}

}  // namespace engine3d
