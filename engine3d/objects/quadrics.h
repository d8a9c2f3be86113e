// Base of the quadric solids: how their normals are smoothed and which way they face.
#pragma once

#include <cstdint>

#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/objects/cube.h"

namespace engine3d {

enum class TNormalSmoothing : uint8_t { nsFlat, nsSmooth, nsNone };
using enum TNormalSmoothing;

class TGLQuadricObject : public TGLSceneObject {
  PLATFORM_CLASS(TGLQuadricObject, TGLSceneObject)
public:
  using TGLSceneObject::TGLSceneObject;

  void Assign(const platform::TPersistent* Source) override;
  TNormalSmoothing Normals() const { return FNormals; }
  void SetNormals(TNormalSmoothing V);
  TNormalDirection NormalDirection() const { return FNormalDirection; }
  void SetNormalDirection(TNormalDirection V);

private:
  TNormalSmoothing FNormals = nsSmooth;
  TNormalDirection FNormalDirection = ndOutside;
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TNormalSmoothing, "nsFlat", "nsSmooth", "nsNone")
