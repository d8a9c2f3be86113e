// The windowed view of a scene: a control of the GUI layer hosting a native child window
// on which its scene buffer creates the OpenGL context. It draws one frame per paint,
// keeps the viewport equal to its client size and repaints when the buffer reports a change.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/scene/scene_buffer.h"
#include "platform/gui/native_window_control.h"
#include "platform/opengl/wgl_types.h"

namespace engine3d {

class TGLCamera;

enum class TVSyncMode : uint8_t { vsmSync, vsmNoSync };
using enum TVSyncMode;

// Sets the vertical-sync mode of the current context (only with WGL_EXT_swap_control).
void ApplySwapInterval(TVSyncMode Mode);

class TGLSceneViewer : public platform::TNativeWindowControl {
  PLATFORM_CLASS(TGLSceneViewer, platform::TNativeWindowControl)
public:
  explicit TGLSceneViewer(platform::TComponent* AOwner);
  ~TGLSceneViewer() override;

  TGLSceneBuffer* Buffer() const { return FBuffer.get(); }
  // Through the class library's generic assignment, which the buffer refuses
  // (EConvertError); its settings change through its own properties.
  void SetBuffer(TGLSceneBuffer* Value) { FBuffer->Assign(Value); }
  TGLCamera* Camera() const;
  void SetCamera(TGLCamera* Value);
  TVSyncMode VSync = vsmNoSync;  // applied before every frame
  // Degrees over the smaller of width and height; 0 without a camera.
  float FieldOfView() const;
  void SetFieldOfView(float Value);
  bool MouseInside() const { return FMouseInside; }
  platform::gl::HGLDC DeviceContext() const { return FDeviceContext; }
  // The buffer has a context and that context is valid.
  bool CanRender() const;

  void Loaded() override;
  void WndProc(platform::TMessage& Message) override;

protected:
  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void NativeWindowCreated(unsigned long Window) override;
  void NativeWindowDestroying() override;
  virtual void BufferChanged(platform::TObject* Sender);
  virtual void BufferStructuralChange(platform::TObject* Sender);
  virtual void DoBeforeRender(platform::TObject* Sender);

private:
  void CreateContextOn(unsigned long Window);
  void ReleaseContextAndDC();
  void HandlePaint(platform::TMessage& Message);

  std::unique_ptr<TGLSceneBuffer> FBuffer;
  platform::gl::HGLDC FDeviceContext = nullptr;
  bool FMouseInside = false;
  platform::TPoint FLastScreenOrigin{0, 0};
};

// Start-up and shut-down of the viewer module: the viewer class can be made by name.
void InitGLSceneViewer();
void DoneGLSceneViewer();

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TVSyncMode, "vsmSync", "vsmNoSync")
