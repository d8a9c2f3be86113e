// Scene objects between the scene-graph node and the concrete objects: one that draws with
// its own material, its published form, one that draws without a material, and one that can
// ignore the camera's translation or rotation.
#pragma once

#include <memory>
#include <string>

#include "engine3d/material/gl_material.h"
#include "engine3d/scene/scene_object.h"

namespace engine3d {

class TGLCustomSceneObject : public TGLBaseSceneObject {
  PLATFORM_CLASS(TGLCustomSceneObject, TGLBaseSceneObject)
public:
  explicit TGLCustomSceneObject(platform::TComponent* AOwner);
  ~TGLCustomSceneObject() override;

  TGLMaterial* Material() const { return FMaterial.get(); }
  std::string Hint;

  void Assign(const platform::TPersistent* Source) override;
  void Loaded() override;
  bool IsBlended() override { return FMaterial->Blended(); }
  void RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) override;
  void DestroyHandle() override;

protected:
  // BuildGeometry directly, or the display list.
  void DrawOnce(TRenderContextInfo& rci);

private:
  std::unique_ptr<TGLMaterial> FMaterial;
};

class TGLSceneObject : public TGLCustomSceneObject {
  PLATFORM_CLASS(TGLSceneObject, TGLCustomSceneObject)
public:
  using TGLCustomSceneObject::TGLCustomSceneObject;
  void SetMaterial(const TGLMaterial* Value);
};

class TGLImmaterialSceneObject : public TGLCustomSceneObject {
  PLATFORM_CLASS(TGLImmaterialSceneObject, TGLCustomSceneObject)
public:
  using TGLCustomSceneObject::TGLCustomSceneObject;
  void RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) override;
};

enum class TGLCameraInvarianceMode : uint8_t { cimNone, cimPosition, cimOrientation };
using enum TGLCameraInvarianceMode;

class TGLCameraInvariantObject : public TGLImmaterialSceneObject {
  PLATFORM_CLASS(TGLCameraInvariantObject, TGLImmaterialSceneObject)
public:
  using TGLImmaterialSceneObject::TGLImmaterialSceneObject;
  TGLCameraInvarianceMode CamInvarianceMode() const { return FCamInvarianceMode; }
  void SetCamInvarianceMode(TGLCameraInvarianceMode Value);
  void Assign(const platform::TPersistent* Source) override;
  void RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) override;

private:
  TGLCameraInvarianceMode FCamInvarianceMode = cimNone;
};

void InitCustomSceneObjectClasses();
void FinalCustomSceneObjectClasses();

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TGLCameraInvarianceMode, "cimNone", "cimPosition", "cimOrientation")
