// The 3D view's mouse: a press remembers where it happened, a move with the left button held
// orbits the camera around the shown object by the distance moved.
#include "app/main_window.h"
#include "engine3d/scene/camera.h"
#include "engine3d/viewer/scene_viewer.h"

namespace app {

using platform::TObject;
using platform::TShiftState;

void TMainFrm::BuildViewHandlers() {
  GLSceneViewer1->OnMouseDown = [this](TObject* S, platform::TMouseButton B, TShiftState Sh, int32_t X, int32_t Y) {
    GLSceneViewer1MouseDown(S, B, Sh, X, Y);
  };
  GLSceneViewer1->OnMouseMove = [this](TObject* S, TShiftState Sh, int32_t X, int32_t Y) {
    GLSceneViewer1MouseMove(S, Sh, X, Y);
  };
}

void TMainFrm::GLSceneViewer1MouseDown(TObject*, platform::TMouseButton, TShiftState, int32_t X, int32_t Y) {
  ViewMouseX = X;
  ViewMouseY = Y;
}

void TMainFrm::GLSceneViewer1MouseMove(TObject*, TShiftState Shift, int32_t X, int32_t Y) {
  if (GLSceneViewer1->CanFocus()) SetActiveControl(GLSceneViewer1);
  if (!Shift.Contains(platform::TShiftStateItem::ssLeft)) return;
  try {
    GLCamera1->OrbitTarget(static_cast<float>(ViewMouseY - Y), static_cast<float>(ViewMouseX - X));
    ViewMouseY = Y;
    ViewMouseX = X;
  } catch (const std::exception&) {
    // A failed orbit leaves the camera where it was; the next move tries again.
  }
}

}  // namespace app
