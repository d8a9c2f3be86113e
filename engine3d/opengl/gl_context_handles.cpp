#include "engine3d/opengl/gl_context_handles.h"

#include <algorithm>

#include "engine3d/base/handler_scopes.h"
#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"

namespace engine3d {

namespace {

// Destructors must not throw: a failure to delete a name then only loses the name.
template <class H>
void DestroyQuietly(H* Handle) {
  try {
    Handle->DestroyHandle();
  } catch (...) {
  }
}

}  // namespace

// A handle that was never deleted by its concrete class still leaves its context's list (the
// link goes with it).
TGLContextHandle::~TGLContextHandle() = default;

void TGLContextHandle::Forget() {
  FHandle = 0;
  FContext.UnlinkAll();
  NameForgotten();
}

void TGLContextHandle::ContextGone(TGLContext* Context) {
  (void)Context;
  FHandle = 0;
  NameForgotten();
}

void TGLContextHandle::AllocateHandle() {
  PLATFORM_ASSERT_MSG(FHandle == 0, "Handle already allocated");
  TGLContext* current = CurrentGLContext();
  PLATFORM_ASSERT_MSG(current != nullptr, "No active rendering context");
  // The allocation may run the owner's code, which may free the handle or the context.
  const TFreeWatch self(this), context(current);
  const GLuint name = DoAllocateHandle();
  if (self.Freed() || context.Freed()) return;
  FHandle = name;
  if (FHandle != 0) FContext.Link(current->FOwnedHandles);
}

void TGLContextHandle::DestroyHandle() {
  // A name whose handle left its context is being deleted: the deletion code asked for it again
  // (or freed the handle, whose destructor asks).
  TGLContext* owner = RenderingContext();
  if (FHandle == 0 || !owner) return;
  FContext.UnlinkAll();
  TGLContext* current = CurrentGLContext();
  // The deletion may run the owner's code, which may free the handle: its name is
  // forgotten at the end only if it is still there.
  const TUndoScope forget(this, [this] { Forget(); });
  if (owner == current ||
      (current && std::find(current->SharedContexts().begin(), current->SharedContexts().end(), owner) !=
                      current->SharedContexts().end())) {
    DoDestroyHandle();
  } else if (owner) {
    // The owner is made current at platform level, whatever the nesting depth of the
    // current context, and the current one comes back afterwards.
    TGLContextSwitch use(owner);
    DoDestroyHandle();
  }
}

void TGLContextHandle::ContextDestroying() {
  if (FHandle == 0) return;
  // As in DestroyHandle, the handle leaves its context before the deletion code runs: code that
  // frees the handle, deletes its name again or destroys the context finds the name being
  // deleted, not a handle of the context still to delete. The name is forgotten at the end
  // only if the handle is still there.
  FContext.UnlinkAll();
  const TUndoScope forget(this, [this] { Forget(); });
  DoDestroyHandle();
}

void TGLContextHandle::TransferTo(TGLContext* Heir) { FContext.Set(&Heir->FOwnedHandles); }

// --- TGLVirtualHandle -------------------------------------------------------------------

TGLVirtualHandle::~TGLVirtualHandle() { DestroyQuietly(this); }

// The events' code may free the handle: nothing of it is touched after them.
GLuint TGLVirtualHandle::DoAllocateHandle() {
  GLuint h = 0;
  OnAllocate(this, h);
  return h;
}

void TGLVirtualHandle::DoDestroyHandle() {
  if (ActivationFailed) return;
  DrainGLErrors();
  GLuint h = Handle();
  OnDestroy(this, h);
  RaiseOnGLError();
}

// --- TGLListHandle ----------------------------------------------------------------------

TGLListHandle::~TGLListHandle() { DestroyQuietly(this); }

GLuint TGLListHandle::DoAllocateHandle() { return GL.glGenLists(1); }

void TGLListHandle::DoDestroyHandle() {
  if (ActivationFailed) return;
  DrainGLErrors();
  GL.glDeleteLists(Handle(), 1);
  RaiseOnGLError();
}

// --- TGLTextureHandle -------------------------------------------------------------------

namespace {
int64_t gBlankReserved = 0;
}  // namespace

TGLTextureHandle::~TGLTextureHandle() {
  DestroyQuietly(this);
  SetBlankReserve(0);
}

void TGLTextureHandle::SetBlankReserve(int64_t Bytes) {
  gBlankReserved += Bytes - FBlankReserve;
  FBlankReserve = Bytes;
}

int64_t TGLTextureHandle::BlankReserved() { return gBlankReserved; }

GLuint TGLTextureHandle::DoAllocateHandle() {
  GLuint h = 0;
  GL.glGenTextures(1, &h);
  return h;
}

void TGLTextureHandle::DoDestroyHandle() {
  if (ActivationFailed) return;
  GL.glGetError();
  const GLuint h = Handle();
  if (GL.glIsTexture(h)) GL.glDeleteTextures(1, &h);
  RaiseOnGLError();
}

// --- buffer objects ---------------------------------------------------------------------

bool TGLBufferObjectHandle::IsSupported() { return GLFlags.ARB_vertex_buffer_object; }

GLuint TGLBufferObjectHandle::DoAllocateHandle() {
  PLATFORM_ASSERT_MSG(GL.glGenBuffersARB != nullptr, "GL_ARB_vertex_buffer_object required");
  GLuint h = 0;
  GL.glGenBuffersARB(1, &h);
  return h;
}

void TGLBufferObjectHandle::DoDestroyHandle() {
  if (ActivationFailed) return;
  GL.glGetError();
  const GLuint h = Handle();
  if (GL.glDeleteBuffersARB) GL.glDeleteBuffersARB(1, &h);
  RaiseOnGLError();
}

void TGLBufferObjectHandle::Bind() { GL.glBindBufferARB(Target(), Handle()); }
void TGLBufferObjectHandle::UnBind() { GL.glBindBufferARB(Target(), 0); }

void TGLBufferObjectHandle::BufferData(const void* Data, ptrdiff_t Size, GLenum Usage) {
  GL.glBufferDataARB(Target(), Size, Data, Usage);
}

void TGLBufferObjectHandle::BindBufferData(const void* Data, ptrdiff_t Size, GLenum Usage) {
  Bind();
  BufferData(Data, Size, Usage);
}

void TGLBufferObjectHandle::CreateFromData(const void* Data, ptrdiff_t Size, GLenum Usage) {
  AllocateHandle();
  Bind();
  BufferData(Data, Size, Usage);
  UnBind();
}

TGLVBOArrayBufferHandle::~TGLVBOArrayBufferHandle() { DestroyQuietly(this); }
TGLVBOElementArrayHandle::~TGLVBOElementArrayHandle() { DestroyQuietly(this); }

}  // namespace engine3d
