// Rendering contexts and handles on the live driver: memory contexts, the pixel-format
// fallbacks, nesting activation, sharing and handle destruction across contexts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/opengl/render_context_info.h"
#include "gl_test_support.h"

using namespace engine3d;

namespace {

// Counts the platform activations and can refuse them.
class TCountingContext : public TGLWin32Context {
public:
  int Activations = 0;
  int Deactivations = 0;
  bool Refuse = false;

protected:
  void DoActivate() override {
    ++Activations;
    if (Refuse) throw EGLContext("refused");
    TGLWin32Context::DoActivate();
  }
  void DoDeactivate() override {
    ++Deactivations;
    TGLWin32Context::DoDeactivate();
  }
};

class GLContexts : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
  }
  void SetUp() override { Start = platform::gl::GLPlatformCounts(); }
  void TearDown() override {
    EXPECT_EQ(CurrentGLContext(), nullptr);
    const auto end = platform::gl::GLPlatformCounts();
    EXPECT_EQ(end.Contexts, Start.Contexts);
    EXPECT_EQ(end.Devices, Start.Devices);
    EXPECT_EQ(end.Pbuffers, Start.Pbuffers);
  }
  template <class T = TGLWin32Context>
  std::unique_ptr<T> Memory(int32_t Width = 32, int32_t Height = 32, int32_t Depth = 24) {
    auto c = std::make_unique<T>();
    c->SetDepthBits(Depth);
    c->CreateMemoryContext(nullptr, Width, Height, 1);
    return c;
  }
  platform::gl::TGLPlatformCounts Start;
};

TEST_F(GLContexts, MemoryContextClearsAndReadsBack) {
  auto c = Memory(300, 200);
  ASSERT_TRUE(c->IsValid());
  EXPECT_EQ(c->Acceleration(), caSoftware);  // llvmpipe is a software rasteriser
  EXPECT_EQ(GLContextManager->OSContextCount(), 1);
  c->Activate();
  GL.glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  GL.glClear(GL_COLOR_BUFFER_BIT);
  std::vector<uint8_t> px(300 * 200 * 4);
  GL.glReadPixels(0, 0, 300, 200, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  c->Deactivate();
  int worst = 0;
  for (size_t i = 0; i < px.size(); i += 4) {
    worst = std::max({worst, std::abs(px[i] - 51), std::abs(px[i + 1] - 102), std::abs(px[i + 2] - 153)});
  }
  EXPECT_LE(worst, 1);
  c->DestroyContext();
  EXPECT_FALSE(c->IsValid());
  EXPECT_EQ(c->Acceleration(), caUnknown);
  EXPECT_EQ(GLContextManager->OSContextCount(), 0);
}

GLint DepthBitsOf(TGLContext& C) {
  C.Activate();
  GLint bits = 0;
  GL.glGetIntegerv(GL_DEPTH_BITS, &bits);
  C.Deactivate();
  return bits;
}

TEST_F(GLContexts, DepthRequestOnTheSoftwareDriverEndsWithoutAcceleration) {
  // Every format of a software rasteriser fails the full-acceleration queries, so the
  // search runs all its fallbacks and ends with what was asked, minus acceleration.
  auto c = Memory(16, 16, 32);
  const auto& log = c->PixelFormatAttempts();
  ASSERT_GE(log.size(), 8u);
  const std::vector<std::string> tail(log.end() - 8, log.end());
  EXPECT_EQ(tail[0], "pbuffer=1 acceleration=full color=32 depth=32: 0");
  EXPECT_EQ(tail[1], "pbuffer=1 acceleration=full color=32 depth=24: 0");
  EXPECT_EQ(tail[2], "pbuffer=1 acceleration=full color=32 depth=16: 0");
  EXPECT_EQ(tail[3], "pbuffer=1 acceleration=full color=16 depth=16: 0");
  EXPECT_EQ(tail[4], "pbuffer=1 acceleration=full color=16 depth=24: 0");
  EXPECT_EQ(tail[5], "pbuffer=1 acceleration=full color=16 depth=16: 0");
  EXPECT_EQ(tail[6], "pbuffer=1 acceleration=full color=16 depth=16: 0");
  EXPECT_EQ(tail[7].rfind("pbuffer=1 color=32 depth=32: ", 0), 0u) << tail[7];
  EXPECT_EQ(DepthBitsOf(*c), 32);
}

// A driver with hardware formats whose depth buffers stop at 24 bits, as most drivers of
// the original desktop: the real choice, minus acceleration, refusing deeper requests.
decltype(GL.wglChoosePixelFormatARB) gRealChoose = nullptr;
bool HardwareUpTo24(platform::gl::HGLDC DC, const int32_t* Ints, const float* Floats, uint32_t Max, int32_t* Formats,
                    uint32_t* Count) {
  std::vector<int32_t> kept;
  for (const int32_t* a = Ints; a && *a; a += 2) {
    if (a[0] == platform::gl::WGL_DEPTH_BITS_ARB && a[1] > 24) {
      *Count = 0;
      return true;
    }
    if (a[0] == platform::gl::WGL_ACCELERATION_ARB) continue;
    kept.push_back(a[0]);
    kept.push_back(a[1]);
  }
  kept.push_back(0);
  return gRealChoose(DC, kept.data(), Floats, Max, Formats, Count);
}

TEST_F(GLContexts, DepthRequestOf32EndsWith24ThroughTheFallbacks) {
  gRealChoose = &platform::gl::wglChoosePixelFormatARB;
  OverrideGLProcAddress("wglChoosePixelFormatARB", reinterpret_cast<void*>(&HardwareUpTo24));
  struct TRestore {
    ~TRestore() {
      OverrideGLProcAddress("wglChoosePixelFormatARB", nullptr);
      LastVendor.clear();  // the next activation reloads the real table
    }
  } restore;
  LastVendor.clear();
  auto c = std::make_unique<TGLWin32Context>();
  c->SetDepthBits(32);
  c->CreateMemoryContext(nullptr, 16, 16, 1);
  const auto& log = c->PixelFormatAttempts();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "pbuffer=1 acceleration=full color=32 depth=32: 0");
  EXPECT_EQ(log[1].rfind("pbuffer=1 acceleration=full color=32 depth=24: ", 0), 0u) << log[1];
  EXPECT_EQ(DepthBitsOf(*c), 24);
  c->DestroyContext();
}

TEST_F(GLContexts, NestedActivationActivatesThePlatformOnce) {
  auto c = Memory<TCountingContext>();
  const int before = c->Activations;
  c->Activate();
  c->Activate();
  EXPECT_EQ(CurrentGLContext(), c.get());
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), c->RC);
  EXPECT_THROW(c->SetDepthBits(16), EGLContext);
  EXPECT_EQ(c->DepthBits(), 24);
  c->Deactivate();
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), c->RC);
  c->Deactivate();
  EXPECT_EQ(c->Activations - before, 1);
  EXPECT_EQ(CurrentGLContext(), nullptr);
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
  try {
    c->Deactivate();
    ADD_FAILURE() << "no exception";
  } catch (const EGLContext& e) {
    EXPECT_EQ(e.Message(), "Unbalanced context activations");
  }
  EXPECT_EQ(c->ActivationCount(), 0);  // not -1: the context stays usable
  c->Activate();
  c->Deactivate();
  try {
    c->CreateMemoryContext(nullptr, 8, 8, 1);
    ADD_FAILURE() << "no exception";
  } catch (const EGLContext& e) {
    EXPECT_EQ(e.Message(), "Context already created");
  }
  c->DestroyContext();
}

// Activating a context while another one is current (a frame drawn by a handler of another
// viewer's frame, a shader cleaned up in its own context) sets the current one aside; it is
// current again once the new one's activations end, unless it went meanwhile.
TEST_F(GLContexts, ActivatingAnotherContextSetsTheCurrentOneAside) {
  for (const bool asideFreed : {false, true}) {
    SCOPED_TRACE(asideFreed ? "the context set aside is freed meanwhile" : "both stay");
    auto a = Memory(), b = Memory();
    a->Activate();
    b->Activate();
    b->Activate();
    EXPECT_EQ(CurrentGLContext(), b.get());
    EXPECT_EQ(platform::gl::wglGetCurrentContext(), b->RC);
    if (asideFreed) a.reset();
    b->Deactivate();
    EXPECT_EQ(CurrentGLContext(), b.get());
    b->Deactivate();
    if (asideFreed) {
      EXPECT_EQ(CurrentGLContext(), nullptr);
      EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
      continue;
    }
    EXPECT_EQ(CurrentGLContext(), a.get());
    EXPECT_EQ(platform::gl::wglGetCurrentContext(), a->RC);
    EXPECT_EQ(a->ActivationCount(), 1);
    a->Deactivate();
    EXPECT_EQ(CurrentGLContext(), nullptr);
  }
}

TEST_F(GLContexts, FailedActivationIsRememberedNotRaised) {
  auto c = Memory<TCountingContext>();
  c->Refuse = true;
  const int deactivations = c->Deactivations;
  EXPECT_NO_THROW(c->Activate());
  EXPECT_TRUE(ActivationFailed);
  EXPECT_EQ(CurrentGLContext(), c.get());
  c->Deactivate();
  EXPECT_EQ(c->Deactivations, deactivations);  // nothing to undo at platform level
  c->Refuse = false;
  c->Activate();
  EXPECT_FALSE(ActivationFailed);
  c->Deactivate();
  c->DestroyContext();
  EXPECT_THROW(c->Activate(), EGLContext);  // "Context not created"
}

bool IsTextureIn(TGLWin32Context& C, GLuint Name) {
  C.Activate();
  const bool is = GL.glIsTexture(Name);
  C.Deactivate();
  return is;
}

TEST_F(GLContexts, TextureDestroyedWhileAnotherContextIsCurrent) {
  auto a = Memory(), b = Memory();
  a->ShareLists(b.get());
  EXPECT_EQ(b->SharedContexts().size(), 2u);
  a->Activate();
  TGLTextureHandle tex;
  tex.AllocateHandle();
  const GLuint name = tex.Handle();
  GL.glBindTexture(GL_TEXTURE_2D, name);
  a->Deactivate();
  EXPECT_EQ(tex.RenderingContext(), a.get());

  b->Activate();
  b->Activate();  // nested: the deletion must not depend on the depth
  tex.DestroyHandle();
  EXPECT_EQ(tex.Handle(), 0u);
  EXPECT_EQ(CurrentGLContext(), b.get());
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), b->RC);
  EXPECT_FALSE(GL.glIsTexture(name));
  b->Deactivate();
  b->Deactivate();
  EXPECT_FALSE(IsTextureIn(*a, name));
  a->DestroyContext();
  b->DestroyContext();
}

TEST_F(GLContexts, HandleOfAnUnrelatedContextIsDeletedThereAndTheCurrentOneRestored) {
  auto a = Memory<TCountingContext>(), b = Memory<TCountingContext>();
  a->Activate();
  TGLListHandle list;
  list.AllocateHandle();
  const GLuint name = list.Handle();
  GL.glNewList(name, GL_COMPILE);
  GL.glEndList();
  a->Deactivate();

  b->Activate();
  b->Activate();
  const int aBefore = a->Activations, bBefore = b->Activations;
  list.DestroyHandle();  // a is not in b's sharing group: switch to a and back
  EXPECT_EQ(a->Activations, aBefore + 1);
  EXPECT_EQ(b->Activations, bBefore + 1);
  EXPECT_EQ(CurrentGLContext(), b.get());
  EXPECT_EQ(b->ActivationCount(), 2);
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), b->RC);
  EXPECT_FALSE(GL.glIsList(name));
  b->SetActive(false);
  a->DestroyContext();
  b->DestroyContext();
}

TEST_F(GLContexts, DestroyingASharingContextHandsItsNamesOn) {
  auto a = Memory(), b = Memory();
  a->ShareLists(b.get());
  a->Activate();
  TGLTextureHandle tex;
  tex.AllocateHandle();
  GL.glBindTexture(GL_TEXTURE_2D, tex.Handle());  // a name becomes a texture when bound
  TGLListHandle list;
  list.AllocateHandle();
  a->Deactivate();
  const GLuint texName = tex.Handle();

  b->Activate();
  b->Activate();  // destroying a while b is current, nested, keeps b current and nested
  a->DestroyContext();
  EXPECT_EQ(CurrentGLContext(), b.get());
  EXPECT_EQ(b->ActivationCount(), 2);
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), b->RC);
  b->Deactivate();
  b->Deactivate();
  EXPECT_EQ(tex.RenderingContext(), b.get());
  EXPECT_EQ(list.RenderingContext(), b.get());
  EXPECT_EQ(b->OwnedHandles().size(), 2u);
  EXPECT_EQ(b->SharedContexts(), std::vector<TGLContext*>{b.get()});
  EXPECT_TRUE(IsTextureIn(*b, texName));

  tex.DestroyHandle();  // no context current: b is activated for it
  EXPECT_FALSE(IsTextureIn(*b, texName));
  b->DestroyContext();  // the list goes with the last context
  EXPECT_EQ(list.Handle(), 0u);
  EXPECT_EQ(list.RenderingContext(), nullptr);
}

namespace {

// A name of its owner's that cannot move to another context, whose deletion leaves an OpenGL
// error behind.
class TFailingHandle : public TGLVirtualHandle {
public:
  TFailingHandle() {
    OnAllocate = TGLVirtualHandleEvent([](TGLVirtualHandle*, GLuint& H) { H = 7; });
    OnDestroy = TGLVirtualHandleEvent([](TGLVirtualHandle*, GLuint&) { GL.glEnable(0xFFFF); });
  }
  bool Transferable() const override { return false; }
};

}  // namespace

// A handle deletion that raises while its context goes still lets the context finish going:
// every other handle forgets it or moves on, the sharing group forgets it, and the first
// error is raised at the end. Freed with such a handle, the context leaves nothing that
// names it.
TEST_F(GLContexts, AFailedHandleDeletionStillLetsTheContextGo) {
  for (const bool byDestructor : {false, true}) {
    SCOPED_TRACE(byDestructor ? "freed" : "destroyed");
    auto a = Memory(), b = Memory(), c = Memory();
    a->ShareLists(b.get());
    a->Activate();
    TGLTextureHandle moved;
    moved.AllocateHandle();
    TFailingHandle failing;
    failing.AllocateHandle();
    a->Deactivate();
    c->Activate();
    TGLListHandle alone;
    alone.AllocateHandle();
    TFailingHandle failingAlone;
    failingAlone.AllocateHandle();
    c->Deactivate();
    ASSERT_EQ(a->OwnedHandles().size(), 2u);
    if (byDestructor) {
      a.reset();
      c.reset();
    } else {
      EXPECT_THROW(a->DestroyContext(), EOpenGLError);
      EXPECT_THROW(c->DestroyContext(), EOpenGLError);
      EXPECT_FALSE(a->IsValid());
      EXPECT_TRUE(a->OwnedHandles().empty());
      EXPECT_TRUE(a->SharedContexts().empty());
      EXPECT_FALSE(c->IsValid());
    }
    EXPECT_EQ(CurrentGLContext(), nullptr);
    EXPECT_EQ(moved.RenderingContext(), b.get());
    EXPECT_EQ(failing.Handle(), 0u);
    EXPECT_EQ(failing.RenderingContext(), nullptr);
    EXPECT_EQ(alone.Handle(), 0u);
    EXPECT_EQ(alone.RenderingContext(), nullptr);
    EXPECT_EQ(failingAlone.RenderingContext(), nullptr);
    EXPECT_EQ(b->SharedContexts(), std::vector<TGLContext*>{b.get()});
    EXPECT_EQ(b->FindSharingContext(), nullptr);
    ASSERT_EQ(b->OwnedHandles().size(), 1u);
    alone.DestroyHandle();
    moved.DestroyHandle();
    EXPECT_TRUE(b->OwnedHandles().empty());
    b->DestroyContext();
  }
}

// Lists are shared only between created contexts: a context not yet created is refused and
// joins no group; each context of a group named by a freed one forgets it.
TEST_F(GLContexts, SharingNeedsTwoCreatedContexts) {
  auto a = Memory();
  {
    TGLWin32Context loose;
    try {
      a->ShareLists(&loose);
      ADD_FAILURE() << "no exception";
    } catch (const EGLContext& e) {
      EXPECT_EQ(e.Message(), "Context not created");
    }
    EXPECT_EQ(a->SharedContexts(), std::vector<TGLContext*>{a.get()});
    EXPECT_TRUE(loose.SharedContexts().empty());
  }
  EXPECT_EQ(a->FindSharingContext(), nullptr);
  auto b = Memory(), c = Memory();
  b->ShareLists(c.get());
  a->ShareLists(b.get());  // b's group joins a's: all three share
  for (TGLContext* x : {a.get(), b.get(), c.get()}) EXPECT_EQ(x->SharedContexts().size(), 3u);
  b.reset();
  EXPECT_EQ(a->SharedContexts(), (std::vector<TGLContext*>{a.get(), c.get()}));
  EXPECT_EQ(c->SharedContexts(), (std::vector<TGLContext*>{a.get(), c.get()}));
  a->DestroyContext();
  EXPECT_EQ(c->SharedContexts(), std::vector<TGLContext*>{c.get()});
  c->DestroyContext();
}

TEST_F(GLContexts, BufferObjectsAndVirtualHandles) {
  auto c = Memory();
  c->Activate();
  ASSERT_TRUE(TGLBufferObjectHandle::IsSupported());
  TGLVBOArrayBufferHandle vbo;
  const float data[4] = {1, 2, 3, 4};
  vbo.CreateFromData(data, sizeof data, 0x88E4 /* static draw */);
  EXPECT_NE(vbo.Handle(), 0u);
  EXPECT_TRUE(GL.glIsBufferARB(vbo.Handle()));
  const GLuint name = vbo.Handle();
  vbo.DestroyHandle();
  EXPECT_FALSE(GL.glIsBufferARB(name));

  struct TOwner {
    int Destroyed = 0;
    void Allocate(TGLVirtualHandle*, GLuint& H) { H = 42; }
    void Destroy(TGLVirtualHandle*, GLuint& H) { Destroyed = int(H); }
  } owner;
  {
    TGLVirtualHandle v;
    v.OnAllocate = TGLVirtualHandleEvent(&owner, &TOwner::Allocate);
    v.OnDestroy = TGLVirtualHandleEvent(&owner, &TOwner::Destroy);
    v.AllocateHandle();
    EXPECT_EQ(v.Handle(), 42u);
  }
  EXPECT_EQ(owner.Destroyed, 42);
  try {
    TGLContextHandle::CreateAndAllocate<TGLVirtualHandle>(true);
    ADD_FAILURE() << "no exception";
  } catch (const EGLContext& e) {
    EXPECT_EQ(e.Message(), "Auto-allocation failed");
  }
  c->Deactivate();
  c->DestroyContext();
  TGLListHandle orphan;
  EXPECT_THROW(orphan.AllocateHandle(), platform::EAssertionFailed);  // no context current
}

TEST_F(GLContexts, ImpossibleRequestsFailCleanly) {
  auto c = std::make_unique<TGLWin32Context>();
  c->SetAccumBits(64);  // no format here has an accumulation buffer
  try {
    c->CreateMemoryContext(nullptr, 16, 16, 3);
    ADD_FAILURE() << "no exception";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "Format not supported for pbuffer operation.");
  }
  EXPECT_FALSE(c->IsValid());
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
}

TEST_F(GLContexts, CreatingAContextKeepsTheCurrentOne) {
  auto a = Memory();
  a->Activate();
  auto b = Memory();
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), a->RC);
  a->Deactivate();
  a->DestroyContext();
  b->DestroyContext();
}

TEST_F(GLContexts, ManagerMakesContextsOfTheRegisteredClass) {
  std::unique_ptr<TGLContext> c = GLContextManager->CreateContext();
  ASSERT_NE(dynamic_cast<TGLWin32Context*>(c.get()), nullptr);
  EXPECT_EQ(c->Manager(), GLContextManager);
  const int32_t before = GLContextManager->ContextCount();
  c.reset();
  EXPECT_EQ(GLContextManager->ContextCount(), before - 1);
  TCountingContext stray;
  EXPECT_THROW(GLContextManager->RegisterContext(&stray), EGLContext);  // already registered
}

}  // namespace

namespace {

TEST(GLStartup, ShutDownAndStartAgain) {
  gltest::EnsureRuntimeDir();
  InitEngineOpenGL();
  ASSERT_NE(GLContextManager, nullptr);
#if defined(__x86_64__)
  EXPECT_EQ(X87ControlWord() & 0xFF3F, 0x133F);  // bits 6 and 7 are reserved by the processor
#endif
  DoneEngineOpenGL();
  EXPECT_EQ(GLContextManager, nullptr);
  InitEngineOpenGL();
  std::unique_ptr<TGLContext> c = GLContextManager->CreateContext();
  ASSERT_NE(c, nullptr);
  c->CreateMemoryContext(nullptr, 8, 8, 1);
  EXPECT_TRUE(c->IsValid());
  c.reset();
  EXPECT_EQ(GLContextManager->OSContextCount(), 0);
}

}  // namespace
