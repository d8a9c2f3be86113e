// The scene's side of its render buffers: registration and the change fan-out.
#include <string>
#include <vector>

#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

void TGLScene::NotifyChange(platform::TObject* Sender) {
  (void)Sender;
  if (IsUpdating() || FBuffers.Empty()) return;
  // A buffer's handler may register, drop or free buffers, or free the scene: walk a copy,
  // tell only those still registered, and stop with the scene.
  const TFreeWatch self(this);
  const std::vector<TGLSceneBuffer*> buffers = FBuffers.Peers();
  for (TGLSceneBuffer* b : buffers) {
    if (self.Freed()) return;
    if (FBuffers.IsLinked(b)) b->NotifyChange(this);
  }
}

TGLContext* TGLScene::CurrentGLContext() const {
  return FBuffers.Empty() ? nullptr : FBuffers.Peer(0)->RenderingContext();
}

void TGLScene::AddBuffer(TGLSceneBuffer* ABuffer) {
  if (FBuffers.IsLinked(ABuffer)) return;
  ABuffer->FScene.Set(&FBuffers);
  TGLContext* shared = CurrentGLContext();
  if (FBuffers.Count() > 1 && shared && ABuffer->RenderingContext() && shared != ABuffer->RenderingContext())
    shared->ShareLists(ABuffer->RenderingContext());
}

void TGLScene::RemoveBuffer(TGLSceneBuffer* ABuffer) {
  if (ABuffer) FBuffers.Unlink(ABuffer->FScene);
}

TGLSceneBuffer* TGLScene::Buffer(int32_t Index) const {
  if (Index < 0 || Index >= FBuffers.Count())
    throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FBuffers.Peer(Index);
}

void TGLScene::SetCurrentCamera(TGLCamera* Value) { FCurrentCamera.Set(Value ? &Value->FCurrentInScenes : nullptr); }

void TGLScene::SetCurrentBuffer(TGLSceneBuffer* Value) {
  FCurrentBuffer.Set(Value ? &Value->FCurrentInScenes : nullptr);
}

}  // namespace engine3d
