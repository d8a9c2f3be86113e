/*
 * Renders scenes without a window and copies areas of the result into textures. The base viewer
 * owns the scene buffer, and its other copy calls end in CopyBufferAreaToTexture, which works
 * inside the buffer's context. The memory viewer makes that context on demand: a new width, height
 * or buffer count just releases it, and the next Render builds it again. A copy therefore has to
 * follow a Render or EnsureContext, and one made straight after a resize does nothing. Handlers
 * called on the way may free the viewer, hence the free watches.
 */
#include "engine3d/viewer/offscreen_viewers.h"

#include "engine3d/opengl/gl_context.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/scene/camera.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"
#include "platform/rtl/scopes.h"

namespace engine3d {

// The declared defaults repeat the initial values of FWidth, FHeight and FBufferCount, so change
// both places together.
PLATFORM_CLASS_INFO(TGLNonVisualViewer, platform::TComponent, {
  b.Property("Camera", &TGLNonVisualViewer::Camera, &TGLNonVisualViewer::SetCamera);
  b.Property("Width", &TGLNonVisualViewer::Width, &TGLNonVisualViewer::SetWidth).Default(256);
  b.Property("Height", &TGLNonVisualViewer::Height, &TGLNonVisualViewer::SetHeight).Default(256);
  b.Property("Buffer", &TGLNonVisualViewer::Buffer);
})
PLATFORM_CLASS_INFO(TGLMemoryViewer, TGLNonVisualViewer, {
  b.Property("BufferCount", &TGLMemoryViewer::BufferCount, &TGLMemoryViewer::SetBufferCount).Default(1);
})

TGLNonVisualViewer::TGLNonVisualViewer(platform::TComponent* AOwner)
    : platform::TComponent(AOwner), FBuffer(std::make_unique<TGLSceneBuffer>(this)) {
  // The bound members are virtual, so a subclass receives the buffer's events by overriding them.
  FBuffer->OnChange = platform::TNotifyEvent(this, &TGLNonVisualViewer::DoBufferChange);
  FBuffer->OnStructuralChange = platform::TNotifyEvent(this, &TGLNonVisualViewer::DoBufferStructuralChange);
  FBuffer->OnPrepareGLContext = platform::TNotifyEvent(this, &TGLNonVisualViewer::PrepareContextHook);
}

TGLNonVisualViewer::~TGLNonVisualViewer() {
  const platform::TDestructorScope ending;
  // reset() nulls the pointer before it deletes the buffer, so a Notification arriving meanwhile
  // fails the FBuffer test instead of using a half-destroyed buffer.
  FBuffer.reset();
}

void TGLNonVisualViewer::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
  // Drops a camera that is being destroyed, as the buffer would otherwise keep a dangling pointer
  // to it.
  if (Operation == platform::TOperation::opRemove && FBuffer && AComponent == FBuffer->Camera())
    FBuffer->SetCamera(nullptr);
  platform::TComponent::Notification(AComponent, Operation);
}

void TGLNonVisualViewer::SetCamera(TGLCamera* Value) {
  if (Value == FBuffer->Camera()) return;
  // Each camera held has one free notification to this viewer: the old one is withdrawn before the
  // new one is requested.
  if (FBuffer->Camera()) FBuffer->Camera()->RemoveFreeNotification(this);
  FBuffer->SetCamera(Value);
  if (Value) Value->FreeNotification(this);
}

void TGLNonVisualViewer::SetWidth(int32_t Value) {
  if (Value == FWidth) return;
  FWidth = Value < 1 ? 1 : Value;
  DoBufferStructuralChange(this);
}

void TGLNonVisualViewer::SetHeight(int32_t Value) {
  if (Value == FHeight) return;
  FHeight = Value < 1 ? 1 : Value;
  DoBufferStructuralChange(this);
}

// There is no window to recreate here, so dropping the context is enough; EnsureContext later
// makes one with the current size.
void TGLNonVisualViewer::DoBufferStructuralChange(platform::TObject* Sender) {
  (void)Sender;
  FBuffer->ReleaseContext();
}

void TGLNonVisualViewer::CopyToTexture(TGLTexture* Texture) {
  CopyAreaToTexture(Texture, 0, 0, FWidth, FHeight, 0, 0);
}

void TGLNonVisualViewer::CopyAreaToTexture(TGLTexture* Texture, int32_t XSrc, int32_t YSrc, int32_t AWidth,
                                           int32_t AHeight, int32_t XDest, int32_t YDest) {
  CopyBufferAreaToTexture(Texture, XSrc, YSrc, AWidth, AHeight, XDest, YDest, 0);
}

void TGLNonVisualViewer::CopyBufferToTexture(TGLTexture* Texture, int32_t BufferIndex) {
  CopyBufferAreaToTexture(Texture, 0, 0, FWidth, FHeight, 0, 0, BufferIndex);
}

void TGLNonVisualViewer::CopyBufferAreaToTexture(TGLTexture* Texture, int32_t XSrc, int32_t YSrc, int32_t AWidth,
                                                 int32_t AHeight, int32_t XDest, int32_t YDest,
                                                 int32_t BufferIndex) {
  if (!Texture || !FBuffer->HasContext() || AWidth <= 0 || AHeight <= 0) return;
  // Read before the callback starts, so that the callback itself needs no field of a viewer that a
  // notice may have freed.
  const int32_t face = CubeMapFace;
  // The texture's report of a new target and its handle's making are notices, which may free
  // the texture or this viewer with its buffer: the copy stops there.
  const TFreeWatch texture(Texture);
  FBuffer->WorkInContext([&](TGLContext& Context, const TFreeWatch& Buffer) {
    GLenum target = Texture->Image()->NativeTarget();
    if (Buffer.Freed() || texture.Freed()) return;
    GLuint name;
    bool fullCopy;
    // A full copy defines the texture image anew, while a partial one writes into existing
    // storage. Float textures take the partial path. For a cube map, face 0 without a handle
    // allocates it and copies in full, faces 1 to 5 then reuse the handle but still copy in full,
    // and a later face 0 is a partial copy.
    if (Texture->IsFloatType()) {
      name = Texture->GetHandle();
      fullCopy = false;
    } else if (target == GL_TEXTURE_CUBE_MAP && face != 0) {
      name = Texture->GetHandle();
      fullCopy = true;
    } else if (Texture->IsHandleAllocated()) {
      name = Texture->GetHandle();
      fullCopy = false;
    } else {
      name = Texture->AllocateHandle();
      fullCopy = true;
    }
    if (Buffer.Freed() || texture.Freed()) return;
    // Chosen on every copy: a copy of buffer 0 after one of buffer 1 must not read buffer 1.
    if (BufferIndex >= 0 && BufferIndex < 4) {
      auto* own = dynamic_cast<TGLWin32Context*>(&Context);
      // Without the engine's own context class, index 0 reads GL_FRONT_LEFT and index 2 reads
      // GL_AUX1. An index outside 0..3 leaves the read buffer as it was.
      GL.glReadBuffer(own ? own->ColorBufferName(BufferIndex)
                          : (BufferIndex == 0 ? GLenum(GL_FRONT_LEFT) : GLenum(GL_AUX0 + BufferIndex - 1)));
    }
    Context.GLStates().BindTextureCached(0, target, name);
    // Binding needs the cube map target itself but copying needs a single face, so the switch
    // comes after the bind. Face 2, for example, gives GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
    if (target == GL_TEXTURE_CUBE_MAP) target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
    if (fullCopy) {
      // XDest and YDest play no part in a full copy; they apply to the partial one alone.
      ReadAreaIntoBoundTexture(*Texture, target, XSrc, YSrc, AWidth, AHeight);
    } else {
      GL.glCopyTexSubImage2D(target, 0, XDest, YDest, XSrc, YSrc, AWidth, AHeight);
    }
    DrainGLErrors();
  });
}

TGLMemoryViewer::TGLMemoryViewer(platform::TComponent* AOwner) : TGLNonVisualViewer(AOwner) {}

void TGLMemoryViewer::SetBufferCount(int32_t Value) {
  if (Value == FBufferCount) return;
  // 0 becomes 1 and 7 becomes 4, which matches the buffer indices 0..3 that the copy accepts.
  FBufferCount = Value < 1 ? 1 : Value > 4 ? 4 : Value;
  Buffer()->ReleaseContext();
}

void TGLMemoryViewer::EnsureContext() {
  if (Buffer()->HasContext()) return;
  // The buffer's change handler may free the viewer.
  const TFreeWatch self(Buffer());
  Buffer()->SetViewPort(0, 0, Width(), Height());
  if (!self.Freed()) Buffer()->CreateContext(nullptr, true, FBufferCount);
}

void TGLMemoryViewer::Render(TGLBaseSceneObject* BaseObject) {
  // The buffer's change and context-preparing handlers may free the viewer, or the object to
  // draw: the frame does not draw that one.
  const TFreeWatch self(Buffer());
  const TWatched<TGLBaseSceneObject> base(BaseObject);
  EnsureContext();
  if (!self.Freed()) Buffer()->Render(base);
}

void InitGLOffscreenViewers() {
  // The check makes a repeated call harmless while the class is still registered.
  if (!platform::GetClass(TGLMemoryViewer::StaticClass()->Name)) platform::RegisterClass(TGLMemoryViewer::StaticClass());
}

void FinalGLOffscreenViewers() { platform::UnRegisterClass(TGLMemoryViewer::StaticClass()); }

}  // namespace engine3d
