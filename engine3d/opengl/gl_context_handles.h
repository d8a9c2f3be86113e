// OpenGL object names that live in a rendering context: display lists, textures, buffer
// objects and names made by their owner's events.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <memory>

#include "engine3d/base/free_watch.h"
#include "engine3d/opengl/gl_context.h"
#include "platform/rtl/events.h"

namespace engine3d {

// A handle's deletion (a virtual handle's OnDestroy) is its owner's code, which may free the
// handle: the calls that run it note the handle's end (TFreeWatch) and touch it no more.
class TGLContextHandle : public TFreeWatchable {
public:
  TGLContextHandle() = default;
  // Concrete handles delete their name in their own destructor (DestroyHandle).
  virtual ~TGLContextHandle();
  TGLContextHandle(const TGLContextHandle&) = delete;
  TGLContextHandle& operator=(const TGLContextHandle&) = delete;

  GLuint Handle() const { return FHandle; }
  // Null once the context went without deleting the name.
  TGLContext* RenderingContext() const { return FContext.Single(); }

  // Allocates inside the current context.
  void AllocateHandle();
  // Deletes the name in its context (switching to it when another one is current).
  void DestroyHandle();
  // The context goes away: delete the name where we are and forget it.
  void ContextDestroying();

  virtual bool Transferable() const { return true; }
  static bool IsSupported() { return true; }

  // A handle of class T, allocated; raises "Auto-allocation failed" when FailIfAllocationFailed
  // and no name came back.
  template <class T>
  static std::unique_ptr<T> CreateAndAllocate(bool FailIfAllocationFailed = true) {
    auto h = std::make_unique<T>();
    h->AllocateHandle();
    if (FailIfAllocationFailed && h->Handle() == 0) throw EGLContext("Auto-allocation failed");
    return h;
  }

protected:
  virtual GLuint DoAllocateHandle() = 0;
  virtual void DoDestroyHandle() = 0;
  // The name is gone: deleted, or with its context.
  virtual void NameForgotten() {}

private:
  friend class TGLContext;
  void TransferTo(TGLContext* Heir);
  // The context was freed with the name still in it: the name is gone with it.
  void ContextGone(TGLContext* Context);
  void Forget();

  GLuint FHandle = 0;
  TLinks<TGLContextHandle, TGLContext> FContext{this, &TGLContextHandle::ContextGone};
};

class TGLVirtualHandle;
using TGLVirtualHandleEvent = platform::TEvent<void(TGLVirtualHandle* Sender, GLuint& Handle)>;

class TGLVirtualHandle : public TGLContextHandle {
public:
  ~TGLVirtualHandle() override;
  TGLVirtualHandleEvent OnAllocate;
  TGLVirtualHandleEvent OnDestroy;

protected:
  GLuint DoAllocateHandle() override;
  void DoDestroyHandle() override;
};

class TGLListHandle : public TGLContextHandle {
public:
  ~TGLListHandle() override;

protected:
  GLuint DoAllocateHandle() override;
  void DoDestroyHandle() override;
};

class TGLTextureHandle : public TGLContextHandle {
public:
  ~TGLTextureHandle() override;
  // What the texture made the driver reserve without pixels, for sizes a file or a form gave
  // (TGLTexture::BlankImageBudget): counted while the name lives, given back when it is
  // deleted or goes with its context.
  int64_t BlankReserve() const { return FBlankReserve; }
  void SetBlankReserve(int64_t Bytes);
  // What every texture name holds so.
  static int64_t BlankReserved();

protected:
  GLuint DoAllocateHandle() override;
  void DoDestroyHandle() override;
  void NameForgotten() override { SetBlankReserve(0); }

private:
  int64_t FBlankReserve = 0;
};

class TGLBufferObjectHandle : public TGLContextHandle {
public:
  static bool IsSupported();
  virtual GLenum Target() const = 0;
  void Bind();
  void UnBind();
  void BufferData(const void* Data, ptrdiff_t Size, GLenum Usage);
  void BindBufferData(const void* Data, ptrdiff_t Size, GLenum Usage);
  // Allocates, binds, fills and unbinds.
  void CreateFromData(const void* Data, ptrdiff_t Size, GLenum Usage);

protected:
  GLuint DoAllocateHandle() override;
  void DoDestroyHandle() override;
};

class TGLVBOArrayBufferHandle : public TGLBufferObjectHandle {
public:
  ~TGLVBOArrayBufferHandle() override;
  GLenum Target() const override { return 0x8892; }  // GL_ARRAY_BUFFER_ARB
};

class TGLVBOElementArrayHandle : public TGLBufferObjectHandle {
public:
  ~TGLVBOElementArrayHandle() override;
  GLenum Target() const override { return 0x8893; }  // GL_ELEMENT_ARRAY_BUFFER_ARB
};

}  // namespace engine3d
