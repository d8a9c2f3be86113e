// The scene's side of its render buffers: registration and the change fan-out.
#include "engine3d/scene/scene.h"

namespace engine3d {

void TGLScene::NotifyChange(platform::TObject* Sender) {
  (void)Sender;
  if (IsUpdating() || !FBuffers) return;
}

void TGLScene::AddBuffer(TGLSceneBuffer* ABuffer) { (void)ABuffer; }
void TGLScene::RemoveBuffer(TGLSceneBuffer* ABuffer) { (void)ABuffer; }
int32_t TGLScene::BufferCount() const { return FBuffers ? static_cast<int32_t>(FBuffers->size()) : 0; }
TGLSceneBuffer* TGLScene::Buffer(int32_t Index) const { return (*FBuffers)[static_cast<size_t>(Index)]; }

}  // namespace engine3d
