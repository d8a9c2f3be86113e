// Scene objects between the scene-graph node and the concrete objects: one that draws with
// its own material, its published form, one that draws without a material, and one that can
// ignore the camera's translation or rotation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine3d/material/gl_material.h"
#include "engine3d/scene/scene_object.h"

namespace engine3d {

// Most slices, stacks, tiles or line divisions an object takes: setters hold larger values
// (from code or from a form) to it, so that drawing one object stays a bounded amount of work.
inline constexpr int32_t cMaxObjectDivisions = 4096;

// The placement properties a scene object publishes of the scene-graph node, in stream order,
// with the behaviours (form data, never stored as a property).
template <class T>
void PublishPlacementProperties(platform::TClassBuilder<T>& b) {
  b.Property("ObjectsSorting", &T::ObjectsSorting, &T::SetObjectsSorting).Default(osInherited);
  b.Property("VisibilityCulling", &T::VisibilityCulling, &T::SetVisibilityCulling).Default(vcInherited);
  b.Property("Direction", &T::Direction, &T::SetDirection);
  b.Property("PitchAngle", &T::PitchAngle, &T::SetPitchAngle).Default(0.0f);
  b.Property("Position", &T::Position, &T::SetPosition);
  b.Property("RollAngle", &T::RollAngle, &T::SetRollAngle).Default(0.0f);
  b.Property("Scale", &T::Scale, &T::SetScale);
  b.Property("ShowAxes", &T::ShowAxes, &T::SetShowAxes).Default(false);
  b.Property("TurnAngle", &T::TurnAngle, &T::SetTurnAngle).Default(0.0f);
  b.Property("Up", &T::Up, &T::SetUp);
  b.Property("Visible", &T::Visible, &T::SetVisible).Default(true);
  b.template Custom<TGLBehaviours*>(
       "Behaviours", [](const T& o) { return const_cast<T&>(o).GetBehaviours(); },
       [](T& o, TGLBehaviours* const& v) { o.SetBehaviours(v); })
      .NotStored();
}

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
  // Applies the material, calls Draw for every pass it asks for and unapplies it. False when
  // Draw or code the material ran freed the object: its material was then unapplied without
  // further drawing, and nothing of the object may be touched.
  bool DrawWithMaterial(TRenderContextInfo& rci, const std::function<void()>& Draw);

private:
  std::unique_ptr<TGLMaterial> FMaterial;
  // Set while RenderSelf has the material applied: an object freed meanwhile hands its
  // material over, and the drawing call unapplies it before letting it go.
  std::unique_ptr<TGLMaterial>* FMaterialKeeper = nullptr;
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
