// Viewers without a window: a component owning a scene buffer of a fixed pixel size, and
// the memory viewer that renders into an off-screen context with up to four colour buffers,
// from which areas are copied into textures.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/scene/scene_buffer.h"
#include "platform/rtl/classes.h"

namespace engine3d {

class TGLCamera;
class TGLTexture;

class TGLNonVisualViewer : public platform::TComponent {
  PLATFORM_CLASS(TGLNonVisualViewer, platform::TComponent)
public:
  explicit TGLNonVisualViewer(platform::TComponent* AOwner);
  ~TGLNonVisualViewer() override;

  TGLSceneBuffer* Buffer() const { return FBuffer.get(); }
  TGLCamera* Camera() const { return FBuffer->Camera(); }
  void SetCamera(TGLCamera* Value);
  int32_t Width() const { return FWidth; }
  // 0 or less becomes 1; the context is rebuilt at the next render.
  void SetWidth(int32_t Value);
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t Value);
  int32_t CubeMapFace = 0;

  virtual void Render(TGLBaseSceneObject* BaseObject = nullptr) = 0;
  virtual void CopyToTexture(TGLTexture* Texture);
  void CopyAreaToTexture(TGLTexture* Texture, int32_t XSrc, int32_t YSrc, int32_t AWidth, int32_t AHeight,
                         int32_t XDest, int32_t YDest);
  virtual void CopyBufferToTexture(TGLTexture* Texture, int32_t BufferIndex);
  // Nothing while there is no context.
  void CopyBufferAreaToTexture(TGLTexture* Texture, int32_t XSrc, int32_t YSrc, int32_t AWidth, int32_t AHeight,
                               int32_t XDest, int32_t YDest, int32_t BufferIndex);

protected:
  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;
  virtual void DoBufferChange(platform::TObject* Sender) { (void)Sender; }
  virtual void DoBufferStructuralChange(platform::TObject* Sender);
  virtual void PrepareContextHook(platform::TObject* Sender) { (void)Sender; }

private:
  std::unique_ptr<TGLSceneBuffer> FBuffer;
  int32_t FWidth = 256;
  int32_t FHeight = 256;
};

class TGLMemoryViewer : public TGLNonVisualViewer {
  PLATFORM_CLASS(TGLMemoryViewer, TGLNonVisualViewer)
public:
  explicit TGLMemoryViewer(platform::TComponent* AOwner);

  int32_t BufferCount() const { return FBufferCount; }
  // Kept in 1..4; the context is rebuilt at the next render.
  void SetBufferCount(int32_t Value);
  void EnsureContext();
  void Render(TGLBaseSceneObject* BaseObject = nullptr) override;

private:
  int32_t FBufferCount = 1;
};

void InitGLOffscreenViewers();
void FinalGLOffscreenViewers();

}  // namespace engine3d
