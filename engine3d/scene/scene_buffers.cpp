// The scene's side of its render buffers: registration and the change fan-out.
#include <algorithm>

#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"

namespace engine3d {

void TGLScene::NotifyChange(platform::TObject* Sender) {
  (void)Sender;
  if (IsUpdating() || !FBuffers) return;
  // A buffer's handler may register or drop buffers; walk a copy.
  const std::vector<TGLSceneBuffer*> buffers = *FBuffers;
  for (TGLSceneBuffer* b : buffers) b->NotifyChange(this);
}

void TGLScene::AddBuffer(TGLSceneBuffer* ABuffer) {
  if (!FBuffers) FBuffers = std::make_unique<std::vector<TGLSceneBuffer*>>();
  if (std::find(FBuffers->begin(), FBuffers->end(), ABuffer) != FBuffers->end()) return;
  FBuffers->push_back(ABuffer);
  if (!FCurrentGLContext) FCurrentGLContext = FBuffers->front()->RenderingContext();
  if (FBuffers->size() > 1 && FCurrentGLContext && ABuffer->RenderingContext())
    FCurrentGLContext->ShareLists(ABuffer->RenderingContext());
}

void TGLScene::RemoveBuffer(TGLSceneBuffer* ABuffer) {
  if (!FBuffers) return;
  const auto it = std::find(FBuffers->begin(), FBuffers->end(), ABuffer);
  if (it == FBuffers->end()) return;
  if (FBuffers->size() == 1) {
    FBuffers.reset();
    FCurrentGLContext = nullptr;
  } else {
    FBuffers->erase(it);
    FCurrentGLContext = FBuffers->front()->RenderingContext();
  }
}

int32_t TGLScene::BufferCount() const { return FBuffers ? static_cast<int32_t>(FBuffers->size()) : 0; }

TGLSceneBuffer* TGLScene::Buffer(int32_t Index) const { return (*FBuffers)[static_cast<size_t>(Index)]; }

}  // namespace engine3d
