/*
 * Holds the normal smoothing and normal direction shared by the quadric solids, publishes them as
 * properties and reports a structure change when a setter alters one.
 */
#include "engine3d/objects/quadrics.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLQuadricObject, TGLSceneObject, {
  b.Property("Normals", &TGLQuadricObject::Normals, &TGLQuadricObject::SetNormals).Default(nsSmooth);
  b.Property("NormalDirection", &TGLQuadricObject::NormalDirection, &TGLQuadricObject::SetNormalDirection)
      .Default(ndOutside);
})

void TGLQuadricObject::Assign(const platform::TPersistent* Source) {
  // A source of another class skips these two fields but still goes to the inherited Assign.
  if (auto* src = dynamic_cast<const TGLQuadricObject*>(Source)) {
    FNormals = src->FNormals;
    FNormalDirection = src->FNormalDirection;
  }
  TGLSceneObject::Assign(Source);
}

void TGLQuadricObject::SetNormals(TNormalSmoothing V) {
  if (V == FNormals) return;
  FNormals = V;
  StructureChanged();
}

void TGLQuadricObject::SetNormalDirection(TNormalDirection V) {
  if (V == FNormalDirection) return;
  FNormalDirection = V;
  StructureChanged();
}

}  // namespace engine3d
