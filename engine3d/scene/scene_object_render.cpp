// The render traversal of scene objects (completed once the render-context record lands).
#include "engine3d/scene/scene_object.h"

namespace engine3d {

void TGLBaseSceneObject::Render(TRenderContextInfo& rci) { (void)rci; }
void TGLBaseSceneObject::RenderSelf(TRenderContextInfo& rci, bool, bool) { (void)rci; }
void TGLBaseSceneObject::RenderChildren(int32_t, int32_t, TRenderContextInfo& rci) { (void)rci; }
uint32_t TGLBaseSceneObject::GetListHandle(TRenderContextInfo& rci) {
  (void)rci;
  return 0;
}
bool TGLBaseSceneObject::HasValidList() const { return false; }
void TGLBaseSceneObject::DrawAxes(TRenderContextInfo& rci, uint16_t) { (void)rci; }
void TGLBaseSceneObject::DestroyHandle() {}

}  // namespace engine3d
