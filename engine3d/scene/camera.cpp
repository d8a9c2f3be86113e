/*
 * Turns a camera's properties into OpenGL projection and view matrices. The buffer calls
 * ApplyPerspective to derive the frustum, near plane and viewport radius, and Apply to load the
 * view from the target or from the camera's own direction. The property setters correct or compare
 * a value, store it and send a change notice, which makes the next frame use it. Event handlers
 * and notices can free the camera or its scene, so code that goes on after them checks a
 * TFreeWatch first.
 */
#include "engine3d/scene/camera.h"

#include <algorithm>
#include <cmath>

#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "platform/rtl/scopes.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLCamera, TGLBaseSceneObject, {
  b.Property("FocalLength", &TGLCamera::GetFocalLength, &TGLCamera::SetFocalLength);
  b.Property("DepthOfView", &TGLCamera::GetDepthOfView, &TGLCamera::SetDepthOfView);
  b.Property("NearPlaneBias", &TGLCamera::GetNearPlaneBias, &TGLCamera::SetNearPlaneBias);
  b.Property("SceneScale", &TGLCamera::GetSceneScale, &TGLCamera::SetSceneScale);
  b.Property("CameraStyle", &TGLCamera::CameraStyle, &TGLCamera::SetCameraStyle);
  b.Property("TargetObject", &TGLCamera::TargetObject, &TGLCamera::SetTargetObject);
  b.Property("Position", &TGLCamera::Position, &TGLCamera::SetPosition);
  b.Property("Direction", &TGLCamera::Direction, &TGLCamera::SetDirection);
  b.Property("Up", &TGLCamera::Up, &TGLCamera::SetUp);
})

TGLCamera::TGLCamera(platform::TComponent* AOwner) : TGLBaseSceneObject(AOwner) {
  // Looks down the negative Z axis by default; the w of 0 marks a direction, which a translation
  // does not move.
  FDirection->Initialize({0, 0, -1, 0});
}

TGLCamera::~TGLCamera() {
  const platform::TDestructorScope ending;
  // Its end reaches handlers below (its buffers, a dropped target's notice): they find it
  // going, and must not free it again.
  EndFreeWatches();
  Destroying();
  // Dropping the target also withdraws the free notification, so the target does not keep a
  // pointer to a camera that is gone.
  SetTargetObject(nullptr);
  // Each buffer hears of it while the camera is still whole. A buffer's handler may free the
  // scene: the camera, out of the tree by then, forgets it with its subtree.
  const TFreeWatch scene(Scene());
  FBuffers.UnlinkAll();
  // The base version is called by name: the buffers are already unlinked, and only the pointer to
  // the freed scene remains to be cleared.
  if (Scene() && scene.Freed()) TGLBaseSceneObject::SetScene(nullptr);
  FCurrentInScenes.UnlinkAll();
}

void TGLCamera::SetScene(TGLScene* Value) {
  if (Value != Scene()) {
    // The loop walks a copy, so a change of the links during LeaveScene cannot upset it. It runs
    // before the base call, while Scene() still names the scene being left.
    const std::vector<TGLSceneBuffer*> buffers = FBuffers.Peers();
    for (TGLSceneBuffer* b : buffers) b->LeaveScene();
  }
  TGLBaseSceneObject::SetScene(Value);
}

void TGLCamera::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
  // The pointer is cleared directly rather than through SetTargetObject, which would call back
  // into an object that is being destroyed.
  if (Operation == platform::TOperation::opRemove && AComponent == FTargetObject) FTargetObject = nullptr;
  TGLBaseSceneObject::Notification(AComponent, Operation);
}

// Moves the free notification from the old target to the new one; Notification relies on it to
// clear the pointer when the target dies.
void TGLCamera::SetTargetObject(TGLBaseSceneObject* Value) {
  if (Value == FTargetObject) return;
  if (FTargetObject) FTargetObject->RemoveFreeNotification(this);
  FTargetObject = Value;
  if (FTargetObject) FTargetObject->FreeNotification(this);
  if (!IsLoading()) TransformationChanged();
}

void TGLCamera::SetFocalLength(float Value) {
  // Corrected before the comparison, so setting 0 on a camera whose focal length is already 1
  // sends no notice.
  if (!(Value > 0)) Value = 1;  // NaN too
  if (Value == FFocalLength) return;
  FFocalLength = Value;
  if (!IsLoading()) TransformationChanged();
}

void TGLCamera::SetDepthOfView(float Value) {
  if (Value == FDepthOfView) return;
  // Stored as given. It is the distance from the near plane to the far plane, not from the eye.
  FDepthOfView = Value;
  if (!IsLoading()) TransformationChanged();
}

void TGLCamera::SetCameraStyle(TGLCameraStyle Value) {
  if (Value == FCameraStyle) return;
  FCameraStyle = Value;
  NotifyChange(this);
}

void TGLCamera::SetSceneScale(float Value) {
  // ApplyPerspective divides by the scale, so zero cannot be kept.
  if (Value == 0) Value = 1;
  if (Value == FSceneScale) return;
  FSceneScale = Value;
  NotifyChange(this);
}

void TGLCamera::SetNearPlaneBias(float Value) {
  if (!(Value > 0)) Value = 1;  // NaN too
  if (Value == FNearPlaneBias) return;
  FNearPlaneBias = Value;
  NotifyChange(this);
}

// Twice the angle whose tangent is half the dimension over the focal length: a dimension of 100 at
// focal length 50 gives 2 * atan(1), or 90 degrees.
float TGLCamera::GetFieldOfView(float ViewportDimension) const {
  if (FFocalLength == 0) return 0;
  return RadiansToDegreesSingle(2 * ArcTan2Single(ViewportDimension * 0.5f, FFocalLength));
}

void TGLCamera::SetFieldOfView(float FieldOfView, float ViewportDimension) {
  // The inverse of GetFieldOfView: 90 degrees over 100 gives 100 / (2 * tan 45) = 50. An angle
  // between 180 and 360 has a negative tangent here, and SetFocalLength turns the negative result
  // into 1.
  SetFocalLength(static_cast<float>(ViewportDimension / (2 * TanExtended(DegreesToRadians(FieldOfView / 2)))));
}

void TGLCamera::OrbitTarget(float PitchDelta, float TurnDelta) {
  if (FTargetObject) MoveAroundTarget(FTargetObject, PitchDelta, TurnDelta);
}

void TGLCamera::ApplyPerspective(const TRectangle& Viewport, int32_t Width, int32_t Height, int32_t DPI) {
  // An empty window would lead to a division by zero; the near plane and radius keep their last
  // values.
  if (Width < 1 || Height < 1) return;
  if (FCameraStyle == csOrtho2D) {
    // One unit is one pixel with the origin at the lower left. The radius is half the window's
    // diagonal, so 400 by 300 gives 250.
    GL.glOrtho(0, Width, 0, Height, -1, 1);  // the 2D orthographic set-up
    FNearPlane = -1;
    FViewPortRadius = static_cast<float>(std::sqrt(double(Width) * Width + double(Height) * Height) / 2);
    return;
  }
  if (FCameraStyle == csCustom) {
    // A default for the handler to change; without a handler it stands. The near plane is not
    // updated in this style.
    FViewPortRadius = static_cast<float>(std::sqrt(double(Width) * Width + double(Height) * Height) / 2);
    if (OnCustomPerspective.Assigned()) {
      // The handler may free the camera, or the buffer (whose viewport Viewport may be) and
      // its viewer: it is given a viewport and a radius of its own.
      const TRectangle viewport = Viewport;
      float radius = FViewPortRadius;
      const TFreeWatch self(this);
      OnCustomPerspective(viewport, Width, Height, DPI, radius);
      if (!self.Freed()) FViewPortRadius = radius;
    }
    return;
  }
  const double maxDim = Width >= Height ? Width : Height;
  // The factor of one direction, given that direction's size.
  auto factor = [this](double Size) {
    // An orthogonal view does not shrink with distance, so the focal length has to enter the box
    // size itself: doubling it halves the box and so doubles the picture.
    if (FCameraStyle == csOrthogonal) return 100.0 * FNearPlaneBias / (Size * FFocalLength * FSceneScale);
    return double(FNearPlaneBias) / (Size * FSceneScale);
  };
  // The other styles have returned above, so only a value outside the enumeration gets here.
  if (FCameraStyle != csPerspective && FCameraStyle != csInfinitePerspective && FCameraStyle != csOrthogonal) {
    PLATFORM_ASSERT(false);
    return;
  }
  const double w = Width, h = Height;
  const double fw = factor(w), fh = factor(h);
  // The edges are scaled by the longer side. An 800 by 600 window, fully covered, with bias and
  // scale 1 gives right 0.5 and top 0.375. A viewport covering just its right half gives left 0
  // and right 0.5, an off-centre frustum showing that part of the same picture.
  const double right = w * (2.0 * Viewport.Left + 2.0 * Viewport.Width - w) * fw / (2 * maxDim);
  const double left = -w * (w - 2.0 * Viewport.Left) * fw / (2 * maxDim);
  const double top = h * (2.0 * Viewport.Top + 2.0 * Viewport.Height - h) * fh / (2 * maxDim);
  const double bottom = -h * (h - 2.0 * Viewport.Top) * fh / (2 * maxDim);
  // With focal length 50, 96 DPI and a longer side of 800 this is 9600 / 20320, about 0.47.
  FNearPlane = static_cast<float>(double(FFocalLength) * 2 * DPI / (25.4 * maxDim) * FNearPlaneBias);
  const double zNear = FNearPlane;
  const double zFar = zNear + FDepthOfView;
  switch (FCameraStyle) {
    case csPerspective: GL.glFrustum(left, right, bottom, top, zNear, zFar); break;
    case csOrthogonal: GL.glOrtho(left, right, bottom, top, zNear, zFar); break;
    case csInfinitePerspective: {
      // Keeps far depth just below 1: a point on the near plane maps to -1, and one at infinity to
      // 1 - e = 0.9999. FDepthOfView plays no part in this matrix.
      constexpr float e = 0.0001f;
      TMatrix4f m = IdentityHmgMatrix;
      m[0][0] = static_cast<float>(2 * zNear / (right - left));
      m[1][1] = static_cast<float>(2 * zNear / (top - bottom));
      m[2][0] = static_cast<float>((right + left) / (right - left));
      m[2][1] = static_cast<float>((top + bottom) / (top - bottom));
      m[2][2] = e - 1;
      m[2][3] = -1;
      m[3][2] = static_cast<float>((e - 2) * zNear);
      m[3][3] = 0;
      GL.glMultMatrixf(&m.Row[0].X);
      break;
    }
    default: break;
  }
  // Half the near plane's diagonal per unit of distance: 0.625 / 0.47 is about 1.32 for the 800 by
  // 600 example.
  FViewPortRadius = static_cast<float>(std::sqrt(right * right + top * top) / zNear);
}

void TGLCamera::Apply() {
  if (CustomViewHandler.Assigned()) {
    // The handler may free the camera: nothing of it is touched afterwards.
    CustomViewHandler(this);
    return;
  }
  if (FTargetObject) {
    const TVector4f t = FTargetObject->AbsolutePosition();
    const TVector4f p = AbsolutePosition();
    FLastDirection = Vec4Normalized(Vec4Sub(t, p));
    // With a target, Up is used as a world vector; without one, Direction and Up are first taken
    // through the parent's matrix.
    const TVector4f& u = FUp->AsVector();
    GL.gluLookAt(p.X, p.Y, p.Z, t.X, t.Y, t.Z, u.X, u.Y, u.Z);
  } else {
    const TMatrix4f m = Parent() ? Parent()->AbsoluteMatrix() : IdentityHmgMatrix;
    const TVector4f p = AbsolutePosition();
    const TVector4f d = Vec4MulMat4(FDirection->AsVector(), m);
    FLastDirection = d;
    const TVector4f u = Vec4MulMat4(FUp->AsVector(), m);
    // The sums are made in double: at a coordinate of 1e8 a float would lose a direction of length
    // 1 altogether.
    GL.gluLookAt(p.X, p.Y, p.Z, double(p.X) + d.X, double(p.Y) + d.Y, double(p.Z) + d.Z, u.X, u.Y, u.Z);
  }
  ClearStructureChanged();
}

void TGLCamera::RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) {
  (void)ARenderSelf;
  // The camera draws nothing itself, but objects attached to it are still drawn.
  if (ARenderChildren && Count() > 0) RenderChildren(0, Count() - 1, rci);
}

}  // namespace engine3d
