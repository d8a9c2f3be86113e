// The camera: the scene object a render buffer looks through. It sets up the projection
// (ApplyPerspective) and the view (Apply) once per frame and orbits around its target.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/base/links.h"
#include "engine3d/scene/scene_object.h"
#include "platform/rtl/events.h"

namespace engine3d {

class TGLSceneBuffer;

enum TGLCameraStyle : uint8_t { csPerspective, csOrthogonal, csOrtho2D, csCustom, csInfinitePerspective };

using TOnCustomPerspective = platform::TEvent<void(const TRectangle& Viewport, int32_t Width, int32_t Height,
                                                   int32_t DPI, float& ViewPortRadius)>;

class TGLCamera : public TGLBaseSceneObject {
  PLATFORM_CLASS(TGLCamera, TGLBaseSceneObject)
public:
  explicit TGLCamera(platform::TComponent* AOwner);
  ~TGLCamera() override;

  float FocalLength() const { return FFocalLength; }
  // Not above 0 becomes 1.
  void SetFocalLength(float Value);
  float DepthOfView() const { return FDepthOfView; }
  void SetDepthOfView(float Value);
  float NearPlaneBias() const { return FNearPlaneBias; }
  void SetNearPlaneBias(float Value);
  bool IsNearPlaneBiasStored() const { return FNearPlaneBias != 1; }
  float SceneScale() const { return FSceneScale; }
  // Exactly 0 becomes 1.
  void SetSceneScale(float Value);
  bool IsSceneScaleStored() const { return FSceneScale != 1; }
  TGLCameraStyle CameraStyle() const { return FCameraStyle; }
  void SetCameraStyle(TGLCameraStyle Value);
  TGLBaseSceneObject* TargetObject() const { return FTargetObject; }
  void SetTargetObject(TGLBaseSceneObject* Value);
  TOnCustomPerspective OnCustomPerspective;
  // When set, Apply calls it instead of loading the view itself.
  platform::TNotifyEvent CustomViewHandler;

  // Computed by ApplyPerspective and Apply.
  float NearPlane() const { return FNearPlane; }
  float ViewPortRadius() const { return FViewPortRadius; }
  const TVector4f& LastDirection() const { return FLastDirection; }

  // Degrees.
  float GetFieldOfView(float ViewportDimension) const;
  void SetFieldOfView(float FieldOfView, float ViewportDimension);
  void OrbitTarget(float PitchDelta, float TurnDelta);

  // Inside an active context; the buffer has selected and reset the matrix.
  void ApplyPerspective(const TRectangle& Viewport, int32_t Width, int32_t Height, int32_t DPI);
  void Apply();

  bool RayIntersect(const TVector4f&, const TVector4f&, TVector4f* = nullptr, TVector4f* = nullptr) override {
    return false;
  }
  void RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) override;

  // The buffers that look through this camera (linked by TGLSceneBuffer::SetCamera); a freed
  // camera leaves each of them without a camera.
  const std::vector<TGLSceneBuffer*>& Buffers() const { return FBuffers.Peers(); }
  // A camera leaving its scene takes its buffers out of the scene they showed it in; their
  // next frame registers them with the scene it is in then.
  void SetScene(TGLScene* Value) override;

  // Published float properties with their own setters.
  float GetFocalLength() const { return FFocalLength; }
  float GetDepthOfView() const { return FDepthOfView; }
  float GetNearPlaneBias() const { return FNearPlaneBias; }
  float GetSceneScale() const { return FSceneScale; }

protected:
  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;

private:
  float FFocalLength = 50;
  float FDepthOfView = 100;
  float FNearPlane = 0;
  float FNearPlaneBias = 1;
  float FViewPortRadius = 0;
  friend class TGLScene;
  friend class TGLSceneBuffer;
  TGLBaseSceneObject* FTargetObject = nullptr;
  TLinks<TGLCamera, TGLSceneBuffer> FBuffers{this};
  TLinks<TGLCamera, TGLScene> FCurrentInScenes{this};
  TVector4f FLastDirection{0, 0, 0, 0};
  TGLCameraStyle FCameraStyle = csPerspective;
  float FSceneScale = 1;
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TGLCameraStyle, "csPerspective", "csOrthogonal", "csOrtho2D", "csCustom",
                   "csInfinitePerspective")
