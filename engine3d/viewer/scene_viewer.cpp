/*
 * Draws a scene buffer into a native window control in answer to WM_PAINT. The context is made on
 * the window's device context by CreateWnd or NativeWindowCreated, whichever first has a native
 * window, and is released before that window goes. The buffer reports back through events: an
 * ordinary change invalidates the control, a structural one recreates the window and the context
 * with it. Sizes reach the buffer together with the device pixel ratio, and nothing is drawn until
 * the context is valid.
 */
#include "engine3d/viewer/scene_viewer.h"

#include <algorithm>

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/scene/camera.h"
#include "platform/gui/messages.h"
#include "platform/opengl/wgl_context.h"
#include "platform/rtl/scopes.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLSceneViewer, platform::TNativeWindowControl, {
  b.Property("Camera", &TGLSceneViewer::Camera, &TGLSceneViewer::SetCamera);
  b.Field("VSync", &TGLSceneViewer::VSync);
  b.Property("Buffer", &TGLSceneViewer::Buffer, &TGLSceneViewer::SetBuffer);
  b.Property("FieldOfView", &TGLSceneViewer::FieldOfView, &TGLSceneViewer::SetFieldOfView);
})

void ApplySwapInterval(TVSyncMode Mode) {
  // The swap interval belongs to the current context's window, so this has to run with the context
  // current. Without the extension the driver's own setting stays.
  if (!WGLFlags.EXT_swap_control || !GL.wglGetSwapIntervalEXT || !GL.wglSwapIntervalEXT) return;
  const int32_t current = GL.wglGetSwapIntervalEXT();
  // Interval 1 waits for one vertical retrace per swap and 0 does not wait. Modes other than
  // vsmSync count as 0, and the driver is called just when the value differs.
  if (Mode == vsmSync) {
    if (current != 1) GL.wglSwapIntervalEXT(1);
  } else if (current != 0) {
    GL.wglSwapIntervalEXT(0);
  }
}

TGLSceneViewer::TGLSceneViewer(platform::TComponent* AOwner)
    : platform::TNativeWindowControl(AOwner), FBuffer(std::make_unique<TGLSceneBuffer>(this)) {
  using platform::TControlStyleItem;
  ControlStyle = {TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents, TControlStyleItem::csOpaque,
                  TControlStyleItem::csDoubleClicks};
  SetBounds(Left(), Top(), 100, 100);
  FBuffer->ViewerBeforeRender = platform::TNotifyEvent(this, &TGLSceneViewer::DoBeforeRender);
  FBuffer->OnChange = platform::TNotifyEvent(this, &TGLSceneViewer::BufferChanged);
  FBuffer->OnStructuralChange = platform::TNotifyEvent(this, &TGLSceneViewer::BufferStructuralChange);
}

TGLSceneViewer::~TGLSceneViewer() {
  const platform::TDestructorScope ending;
  // The desktop widget and the window go first, taking the context with them.
  DestroyView();
  DestroyHandle();
  // Catches a context that the window's teardown did not release; after an earlier release the
  // device context is already null and is not released twice.
  ReleaseContextAndDC();
  // The buffer goes last because the teardown steps above still use it.
  FBuffer.reset();
}

TGLCamera* TGLSceneViewer::Camera() const { return FBuffer->Camera(); }

void TGLSceneViewer::SetCamera(TGLCamera* Value) {
  if (TGLCamera* old = FBuffer->Camera()) old->RemoveFreeNotification(this);
  FBuffer->SetCamera(Value);
  // Asks the buffer rather than Value, so the notification follows the camera the buffer actually
  // holds.
  if (FBuffer->Camera()) FBuffer->Camera()->FreeNotification(this);
}

void TGLSceneViewer::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
  if (Operation == platform::TOperation::opRemove && FBuffer && AComponent == FBuffer->Camera())
    FBuffer->SetCamera(nullptr);
  platform::TNativeWindowControl::Notification(AComponent, Operation);
}

float TGLSceneViewer::FieldOfView() const {
  if (!Camera()) return 0;
  // The angle is measured over the shorter side: an 800 by 600 control passes 600. The setter uses
  // the same side, so both agree.
  return Camera()->GetFieldOfView(static_cast<float>(std::min(Width(), Height())));
}

void TGLSceneViewer::SetFieldOfView(float Value) {
  if (Camera()) Camera()->SetFieldOfView(Value, static_cast<float>(std::min(Width(), Height())));
}

bool TGLSceneViewer::CanRender() const { return FBuffer->HasContext() && FBuffer->RenderingContext()->IsValid(); }

void TGLSceneViewer::Loaded() {
  platform::TNativeWindowControl::Loaded();
  // Creates the window as soon as the form has been read, and with it the context, without waiting
  // for the first paint.
  HandleNeeded();
}

// Context on the native window ----------------------------------------------------------------

void TGLSceneViewer::CreateContextOn(unsigned long Window) {
  // Both creation paths may call this, and a device context already held turns the second call
  // into a no-op.
  if (FDeviceContext || !Window || !HandleAllocated()) return;
  FDeviceContext = platform::gl::GetWindowDC(Window);
  // A failure leaves the field null, so CanRender stays false and a later call can try again.
  if (!FDeviceContext) return;
  FBuffer->CreateContext(FDeviceContext, false, 1);
}

void TGLSceneViewer::ReleaseContextAndDC() {
  // The rendering context was created on the device context, so it has to go before that is
  // released.
  if (FBuffer) FBuffer->ReleaseContext();
  if (FDeviceContext) {
    platform::gl::ReleaseDC(FDeviceContext);
    FDeviceContext = nullptr;
  }
}

void TGLSceneViewer::CreateWnd() {
  platform::TNativeWindowControl::CreateWnd();
  // The buffer learns its size before the context is made. If there is no native window yet,
  // CreateContextOn returns and NativeWindowCreated does the work later.
  FBuffer->Resize(ClientWidth(), ClientHeight(), DevicePixelRatio());
  CreateContextOn(NativeWindow());
}

void TGLSceneViewer::DestroyWnd() {
  ReleaseContextAndDC();
  platform::TNativeWindowControl::DestroyWnd();
}

void TGLSceneViewer::NativeWindowCreated(unsigned long Window) {
  FBuffer->Resize(ClientWidth(), ClientHeight(), DevicePixelRatio());
  CreateContextOn(Window);
}

void TGLSceneViewer::NativeWindowDestroying() { ReleaseContextAndDC(); }

// Messages -----------------------------------------------------------------------------------

void TGLSceneViewer::WndProc(platform::TMessage& Message) {
  using namespace platform;
  switch (Message.Msg) {
    case WM_PAINT: HandlePaint(Message); return;
    case WM_ERASEBKGND:
      // The frame covers the whole client area, so erasing first would just flicker; without a
      // usable context the default erase still runs.
      if (CanRender()) {
        Message.Result = 1;
        return;
      }
      break;
    case WM_SIZE:
      // The base class handles the message first, so that the client size read below is the new
      // one.
      platform::TNativeWindowControl::WndProc(Message);
      // The size as it is now: a WM_SIZE that a paint posted after a move carries the size
      // of that moment and may arrive after a later resize.
      FBuffer->Resize(ClientWidth(), ClientHeight(), DevicePixelRatio());
      return;
    case WM_DESTROY:
      ReleaseContextAndDC();
      break;
    case CM_MOUSEENTER: FMouseInside = true; break;
    case CM_MOUSELEAVE: FMouseInside = false; break;
    default: break;
  }
  platform::TNativeWindowControl::WndProc(Message);
}

void TGLSceneViewer::HandlePaint(platform::TMessage& Message) {
  // A moved window applies its viewport again on the next turn of the loop.
  const platform::TPoint origin = ClientOrigin();
  if (origin.X != FLastScreenOrigin.X || origin.Y != FLastScreenOrigin.Y) {
    // Posted rather than sent, so the resize happens after this paint. The origin is remembered
    // even when nothing is posted, so one move posts at most one message.
    if (FBuffer->HasContext() && HandleAllocated())
      platform::PostMessage(Handle(), platform::WM_SIZE, platform::SIZE_RESTORED,
                            platform::MakeLParam(Width(), Height()));
    FLastScreenOrigin = origin;
  }
  // Sets the result on leaving the method, also when Render throws.
  struct TEndPaint {
    platform::TMessage& M;
    ~TEndPaint() { M.Result = 0; }
  } endPaint{Message};
  // A window moved to a screen of another scale keeps its size but not its pixels.
  if (FBuffer->PixelRatio() != DevicePixelRatio()) FBuffer->Resize(ClientWidth(), ClientHeight(), DevicePixelRatio());
  if (CanRender() && Width() > 0 && Height() > 0) FBuffer->Render(nullptr);
}

void TGLSceneViewer::BufferChanged(platform::TObject* Sender) {
  (void)Sender;
  // A change raised while a frame is being drawn must not ask for another paint, or the control
  // could repaint without end.
  if (!FBuffer->Rendering()) Invalidate();
}

void TGLSceneViewer::BufferStructuralChange(platform::TObject* Sender) {
  (void)Sender;
  RecreateWnd();
}

void TGLSceneViewer::DoBeforeRender(platform::TObject* Sender) {
  (void)Sender;
  // Applied before each frame, so a new VSync value takes effect at the next one without a setter.
  ApplySwapInterval(VSync);
}

void InitGLSceneViewer() {
  if (!platform::GetClass("TGLSceneViewer")) platform::RegisterClass(TGLSceneViewer::StaticClass());
}

void DoneGLSceneViewer() { platform::UnRegisterClass(TGLSceneViewer::StaticClass()); }

}  // namespace engine3d
