#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/cube.h"
#include "engine3d/opengl/gl_context.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/texture/texture_startup.h"
#include "engine3d/viewer/offscreen_viewers.h"
#include "gl_test_support.h"
#include "platform/opengl/gl_platform.h"

using namespace engine3d;

namespace {

class MemoryViewer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitEngineOpenGL();
  }
  void SetUp() override {
    Camera = Scene.Objects()->AddNewChild<TGLCamera>();
    Cube = Scene.Objects()->AddNewChild<TGLCube>();
    // Beyond the camera's near plane.
    Cube->Position()->SetPoint(0, 0, -40);
    Viewer.SetWidth(32);
    Viewer.SetHeight(16);
    Viewer.SetCamera(Camera);
    Viewer.Buffer()->SetBackgroundColor(platform::clBlue);
  }
  void TearDown() override { Viewer.SetCamera(nullptr); }
  // An 8 x 8 viewer of the fixture's camera, for tests whose handlers free it.
  TGLMemoryViewer* NewSmallViewer() {
    auto* viewer = new TGLMemoryViewer(nullptr);
    viewer->SetWidth(8);
    viewer->SetHeight(8);
    viewer->SetCamera(Camera);
    return viewer;
  }
  TGLScene Scene{nullptr};
  TGLCamera* Camera = nullptr;
  TGLCube* Cube = nullptr;
  TGLMemoryViewer Viewer{nullptr};
};

TEST_F(MemoryViewer, RendersOnceCreatedAndCopiesIntoATexture) {
  EXPECT_FALSE(Viewer.Buffer()->HasContext());
  Viewer.Render();
  ASSERT_TRUE(Viewer.Buffer()->HasContext());
  TGLContext* first = Viewer.Buffer()->RenderingContext();
  Viewer.Render();
  EXPECT_EQ(Viewer.Buffer()->RenderingContext(), first);  // made once
  EXPECT_EQ(Viewer.Buffer()->Width(), 32);

  TGLContext* ctx = Viewer.Buffer()->RenderingContext();
  std::vector<uint8_t> frame(32 * 16 * 4), tex(32 * 16 * 4);
  ctx->Activate();
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glReadPixels(0, 0, 32, 16, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  ctx->Deactivate();
  // Some blue background, and the lit cube in the middle.
  size_t background = 0;
  for (size_t i = 0; i < frame.size(); i += 4) background += frame[i] == 0 && frame[i + 2] == 255;
  EXPECT_GT(background, 0u);
  const size_t mid = (8 * 32 + 16) * 4;
  EXPECT_GT(frame[mid], 0);

  TGLTexture texture;
  Viewer.CopyToTexture(&texture);
  ASSERT_TRUE(texture.IsHandleAllocated());
  ctx->Activate();
  GL.glBindTexture(GL_TEXTURE_2D, texture.GetHandle());
  GL.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
  ctx->Deactivate();
  EXPECT_EQ(tex, frame);
  // The texture's default filter mipmaps, so the copy made the smaller levels too.
  GLint levelWidth = 0;
  ctx->Activate();
  GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelWidth);
  ctx->Deactivate();
  EXPECT_EQ(levelWidth, 16);
  // A second copy goes into the existing image.
  Viewer.CopyToTexture(&texture);
  ctx->Activate();
  GL.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
  ctx->Deactivate();
  EXPECT_EQ(tex, frame);
}

TEST_F(MemoryViewer, SizeAndBufferCountChangesReleaseTheContext) {
  Viewer.Render();
  ASSERT_TRUE(Viewer.Buffer()->HasContext());
  Viewer.SetWidth(0);
  EXPECT_EQ(Viewer.Width(), 1);
  EXPECT_FALSE(Viewer.Buffer()->HasContext());
  Viewer.SetBufferCount(9);
  EXPECT_EQ(Viewer.BufferCount(), 4);
  Viewer.SetBufferCount(0);
  EXPECT_EQ(Viewer.BufferCount(), 1);
  // Copies without a context do nothing.
  TGLTexture texture;
  Viewer.CopyToTexture(&texture);
  EXPECT_FALSE(texture.IsHandleAllocated());
}

TEST_F(MemoryViewer, ExtraColourBuffersReceiveTheFrameAndAreCopiedByIndex) {
  Viewer.SetBufferCount(2);
  Viewer.Render();
  auto* ctx = dynamic_cast<TGLWin32Context*>(Viewer.Buffer()->RenderingContext());
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->ColorBufferCount, 2);
  const size_t bytes = 32 * 16 * 4;
  std::vector<uint8_t> frame(bytes), tex(bytes);
  auto readTexture = [&](TGLTexture& T) {
    ctx->Activate();
    GL.glBindTexture(GL_TEXTURE_2D, T.GetHandle());
    GL.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
    ctx->Deactivate();
  };
  ctx->Activate();
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glReadPixels(0, 0, 32, 16, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  ctx->Deactivate();
  EXPECT_EQ(frame[2], 255) << "the blue background is not in buffer 0";

  // Every draw buffer receives the fixed-function colour, so buffer 1 holds the frame too.
  TGLTexture second;
  Viewer.CopyBufferToTexture(&second, 1);
  readTexture(second);
  EXPECT_EQ(tex, frame);

  // Buffer 1 alone turned red: a copy of it shows red, and a later copy of buffer 0 reads
  // buffer 0 again.
  ctx->Activate();
  GL.glDrawBuffer(ctx->ColorBufferName(1));
  GL.glClearColor(1, 0, 0, 1);
  GL.glClear(GL_COLOR_BUFFER_BIT);
  ctx->Deactivate();
  TGLTexture red, first;
  Viewer.CopyBufferToTexture(&red, 1);
  Viewer.CopyBufferToTexture(&first, 0);
  readTexture(red);
  EXPECT_EQ(tex[0], 255);
  EXPECT_EQ(tex[2], 0);
  readTexture(first);
  EXPECT_EQ(tex, frame);

  // Four is the most; back to one gives a plain context again.
  Viewer.SetBufferCount(4);
  Viewer.Render();
  ctx = dynamic_cast<TGLWin32Context*>(Viewer.Buffer()->RenderingContext());
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->ColorBufferCount, 4);
  Viewer.SetBufferCount(1);
  Viewer.Render();
  ctx = dynamic_cast<TGLWin32Context*>(Viewer.Buffer()->RenderingContext());
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->ColorFramebuffer, 0u);
}

// A float-data render target made after large blank textures takes the whole copy of the
// frame: the textures a program asks for are made at their size, whatever came before them
// (one made after three 4096 x 4096 blank textures came out one texel, and the copy into it
// copied nothing). What such textures may reserve is lowered for the test.
TEST_F(MemoryViewer, ARenderTargetAfterLargeBlankTexturesTakesTheWholeCopy) {
  if (!FindGLTextureImageClass("TGLFloatDataImage")) InitEngineTextures();
  Viewer.Render();
  TGLContext* ctx = Viewer.Buffer()->RenderingContext();
  const int64_t saved = TGLTexture::BlankImageBudget;
  TGLTexture::BlankImageBudget = TGLTexture::BlankImagesReserved() + (1 << 20);
  std::vector<std::unique_ptr<TGLTexture>> blanks;
  ctx->Activate();
  for (int i = 0; i < 3; ++i) {
    blanks.push_back(std::make_unique<TGLTexture>());
    blanks.back()->SetMinFilter(miNearest);
    blanks.back()->SetImageClassName("TGLBlankImage");
    auto* image = static_cast<TGLBlankImage*>(blanks.back()->Image());
    image->SetWidth(1024);
    image->SetHeight(1024);
    blanks.back()->GetHandle();
  }
  ctx->Deactivate();
  TGLTexture target;
  target.SetMinFilter(miNearest);
  target.SetTextureFormat(tfRGBAFloat32);
  target.SetImageClassName("TGLFloatDataImage");
  auto* image = static_cast<TGLFloatDataImage*>(target.Image());
  image->SetWidth(32);
  image->SetHeight(16);
  Viewer.CopyToTexture(&target);
  TGLTexture::BlankImageBudget = saved;
  std::vector<uint8_t> frame(32 * 16 * 4), tex(32 * 16 * 4);
  ctx->Activate();
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glReadPixels(0, 0, 32, 16, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  GL.glBindTexture(GL_TEXTURE_2D, target.GetHandle());
  GL.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
  GL.glBindTexture(GL_TEXTURE_2D, 0);
  for (auto& b : blanks) b->DestroyHandles();
  target.DestroyHandles();
  ctx->Deactivate();
  EXPECT_EQ(tex, frame);
}

// RGBA bytes of an area of a frame read back whole (width 32).
std::vector<uint8_t> Area(const std::vector<uint8_t>& Frame, int X, int Y, int W, int H) {
  std::vector<uint8_t> a;
  for (int y = Y; y < Y + H; ++y)
    a.insert(a.end(), Frame.begin() + (y * 32 + X) * 4, Frame.begin() + (y * 32 + X + W) * 4);
  return a;
}

TEST_F(MemoryViewer, SceneBufferCopiesAreasIntoTexturesAndCubeFaces) {
  if (!FindGLTextureImageClass("TGLCubeMapImage")) InitEngineTextures();
  TGLSceneBuffer* buffer = Viewer.Buffer();
  TGLTexture texture;
  texture.SetMinFilter(miLinear);  // one level, so the copies below are all there is
  buffer->CopyToTexture(&texture, 0, 0, 8, 8, 0, 0);
  EXPECT_FALSE(texture.IsHandleAllocated()) << "a buffer without context copied";

  Viewer.Render();
  TGLContext* ctx = buffer->RenderingContext();
  std::vector<uint8_t> frame(32 * 16 * 4);
  ctx->Activate();
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glReadPixels(0, 0, 32, 16, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  ctx->Deactivate();
  struct TImage {
    GLint Width = 0, Height = 0;
    std::vector<uint8_t> Bytes;
  };
  auto level0 = [&](GLenum Binding, GLenum Target, GLuint Name) {
    TImage r;
    ctx->Activate();
    GL.glBindTexture(Binding, Name);
    GL.glGetTexLevelParameteriv(Target, 0, GL_TEXTURE_WIDTH, &r.Width);
    GL.glGetTexLevelParameteriv(Target, 0, GL_TEXTURE_HEIGHT, &r.Height);
    r.Bytes.resize(static_cast<size_t>(r.Width * r.Height * 4));
    GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GL.glGetTexImage(Target, 0, GL_RGBA, GL_UNSIGNED_BYTE, r.Bytes.data());
    ctx->Deactivate();
    return r;
  };

  // The first copy makes the area the whole image.
  buffer->CopyToTexture(&texture, 12, 4, 10, 6, 0, 0);
  ASSERT_TRUE(texture.IsHandleAllocated());
  TImage got = level0(GL_TEXTURE_2D, GL_TEXTURE_2D, texture.GetHandle());
  EXPECT_EQ(got.Width, 10);
  EXPECT_EQ(got.Height, 6);
  EXPECT_EQ(got.Bytes, Area(frame, 12, 4, 10, 6));

  // A later copy goes into that image at the destination: background over part of the cube.
  std::vector<uint8_t> expected = got.Bytes;
  const std::vector<uint8_t> corner = Area(frame, 0, 0, 4, 2);
  for (int y = 0; y < 2; ++y)
    std::copy(corner.begin() + y * 16, corner.begin() + y * 16 + 16, expected.begin() + ((1 + y) * 10 + 3) * 4);
  ASSERT_NE(expected, got.Bytes);
  buffer->CopyToTexture(&texture, 0, 0, 4, 2, 3, 1);
  got = level0(GL_TEXTURE_2D, GL_TEXTURE_2D, texture.GetHandle());
  EXPECT_EQ(got.Width, 10);
  EXPECT_EQ(got.Bytes, expected);

  // A forced copy takes the new area's size.
  buffer->CopyToTexture(&texture, 0, 0, 32, 16, 0, 0, 0, true);
  got = level0(GL_TEXTURE_2D, GL_TEXTURE_2D, texture.GetHandle());
  EXPECT_EQ(got.Width, 32);
  EXPECT_EQ(got.Bytes, frame);

  // A cube face is written through the cube map it belongs to.
  TGLTexture cube;
  cube.SetImageClassName("TGLCubeMapImage");
  cube.SetMinFilter(miLinear);
  buffer->CopyToTexture(&cube, 12, 4, 8, 8, 0, 0, GL_TEXTURE_CUBE_MAP_NEGATIVE_X);
  got = level0(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, cube.GetHandle());
  EXPECT_EQ(got.Width, 8);
  EXPECT_EQ(got.Bytes, Area(frame, 12, 4, 8, 8));
}

// A change that rebuilds the context, made from inside a frame: the context the frame runs
// in lives until the frame ends, and the next frame is drawn in a new one of the new kind.
TEST_F(MemoryViewer, StructuralChangeDuringAFrameTakesEffectAfterIt) {
  enum THook { Before, Initiate, Object, WrapUp, Post, After };
  struct TChange {
    const char* Name;
    void (*Make)(TGLMemoryViewer&);
    bool (*Took)(TGLMemoryViewer&);
  };
  const TChange changes[] = {
      {"Width", [](TGLMemoryViewer& V) { V.SetWidth(24); }, [](TGLMemoryViewer& V) { return V.Buffer()->Width() == 24; }},
      {"Height", [](TGLMemoryViewer& V) { V.SetHeight(12); },
       [](TGLMemoryViewer& V) { return V.Buffer()->Height() == 12; }},
      {"BufferCount", [](TGLMemoryViewer& V) { V.SetBufferCount(2); },
       [](TGLMemoryViewer& V) {
         auto* c = dynamic_cast<TGLWin32Context*>(V.Buffer()->RenderingContext());
         return c && c->ColorBufferCount == 2;
       }},
      {"ContextOptions",
       [](TGLMemoryViewer& V) { V.Buffer()->SetContextOptions({roDoubleBuffer, roStencilBuffer}); },
       [](TGLMemoryViewer& V) { return V.Buffer()->RenderingContext()->StencilBits() == 8; }},
      {"AntiAliasing", [](TGLMemoryViewer& V) { V.Buffer()->SetAntiAliasing(aa4x); },
       [](TGLMemoryViewer& V) { return V.Buffer()->RenderingContext()->AntiAliasing() == aa4x; }},
  };
  auto* direct = Scene.Objects()->AddNewChild<TGLDirectOpenGL>();
  for (const TChange& change : changes) {
    for (THook hook : {Before, Initiate, Object, WrapUp, Post, After}) {
      SCOPED_TRACE(testing::Message() << change.Name << " from hook " << hook);
      TGLMemoryViewer viewer(nullptr);
      viewer.SetWidth(32);
      viewer.SetHeight(16);
      viewer.SetCamera(Camera);
      viewer.Render();
      TGLContext* first = viewer.Buffer()->RenderingContext();
      ASSERT_NE(first, nullptr);
      int calls = 0;
      platform::TNotifyEvent notify = [&](platform::TObject*) {
        if (calls++ == 0) change.Make(viewer);
      };
      TDirectRenderEvent inFrame = [&](platform::TObject*, TRenderContextInfo&) {
        if (calls++ == 0) change.Make(viewer);
      };
      switch (hook) {
        case Before: viewer.Buffer()->BeforeRender = notify; break;
        case Initiate: viewer.Buffer()->InitiateRendering = inFrame; break;
        case Object: direct->OnRender = inFrame; break;
        case WrapUp: viewer.Buffer()->WrapUpRendering = inFrame; break;
        case Post: viewer.Buffer()->PostRender = notify; break;
        case After: viewer.Buffer()->AfterRender = notify; break;
      }
      viewer.Render();
      EXPECT_EQ(calls, 1);
      EXPECT_FALSE(viewer.Buffer()->HasContext()) << "the change was lost";
      viewer.Render();
      ASSERT_TRUE(viewer.Buffer()->HasContext());
      EXPECT_TRUE(change.Took(viewer));
      EXPECT_EQ(viewer.Buffer()->FrameCount(), 3);
      direct->OnRender = nullptr;
      viewer.SetCamera(nullptr);
    }
  }
}

// A handler run during a frame, or while the frame's context is made (the buffer's change
// handler, told of the viewport, or the context's preparation), or the camera's projection
// or view code, frees the viewer, and with it the buffer drawing the frame and its context.
// The frame stops there: nothing of the buffer is touched again, no context is left
// current, and the scene, which the buffer left, draws in another viewer.
TEST_F(MemoryViewer, FrameStopsWhenAHandlerFreesTheViewer) {
  enum THook { Change, Prepare, Perspective, View, ViewerBefore, Before, Initiate, Object, WrapUp, Post, After };
  // Drawn under an object that keeps the buffer's model-view matrix pushed meanwhile.
  auto* invariant = Scene.Objects()->AddNewChild<TGLCameraInvariantObject>();
  invariant->SetCamInvarianceMode(TGLCameraInvarianceMode::cimPosition);
  auto* direct = invariant->AddNewChild<TGLDirectOpenGL>();
  for (THook hook : {Change, Prepare, Perspective, View, ViewerBefore, Before, Initiate, Object, WrapUp, Post, After}) {
    SCOPED_TRACE(testing::Message() << "from hook " << hook);
    auto* viewer = NewSmallViewer();
    TGLSceneBuffer* buffer = viewer->Buffer();
    int calls = 0;
    platform::TNotifyEvent notify = [&](platform::TObject*) {
      if (calls++ == 0) delete viewer;
    };
    TDirectRenderEvent inFrame = [&](platform::TObject*, TRenderContextInfo&) {
      if (calls++ == 0) delete viewer;
    };
    TOnCustomPerspective perspective = [&](const TRectangle&, int32_t, int32_t, int32_t, float&) {
      if (calls++ == 0) delete viewer;
    };
    switch (hook) {
      case Change: buffer->OnChange = notify; break;
      case Prepare: buffer->OnPrepareGLContext = notify; break;
      case Perspective:
        Camera->SetCameraStyle(csCustom);
        Camera->OnCustomPerspective = perspective;
        break;
      case View: Camera->CustomViewHandler = notify; break;
      case ViewerBefore: buffer->ViewerBeforeRender = notify; break;
      case Before: buffer->BeforeRender = notify; break;
      case Initiate: buffer->InitiateRendering = inFrame; break;
      case Object: direct->OnRender = inFrame; break;
      case WrapUp: buffer->WrapUpRendering = inFrame; break;
      case Post: buffer->PostRender = notify; break;
      case After: buffer->AfterRender = notify; break;
    }
    viewer->Render();
    direct->OnRender = nullptr;
    Camera->OnCustomPerspective = nullptr;
    Camera->CustomViewHandler = nullptr;
    Camera->SetCameraStyle(csPerspective);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CurrentGLContext(), nullptr);
    EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
    EXPECT_EQ(Scene.BufferCount(), 0);
    EXPECT_NE(Scene.CurrentBuffer(), buffer);
    Viewer.Render();
    EXPECT_EQ(Viewer.Buffer()->FrameCount(), 1);
    EXPECT_EQ(CurrentGLContext(), nullptr);
    Viewer.Buffer()->LeaveScene();
    Viewer.Buffer()->ResetFrameStatistics();
  }
}

// The viewer asked to draw one object finds it freed by code run before the object pass:
// while the viewer makes its context (the buffer's change handler, told of the viewport, or the
// context's preparation) or during the frame. Nothing is drawn in its place; the frame is.
TEST_F(MemoryViewer, AnObjectToDrawFreedBeforeItsTurnIsNotDrawn) {
  enum THook { Nobody, Change, Prepare, Before, Initiate };
  for (THook hook : {Nobody, Change, Prepare, Before, Initiate}) {
    SCOPED_TRACE(testing::Message() << "freed by hook " << hook);
    auto* viewer = NewSmallViewer();
    TGLSceneBuffer* buffer = viewer->Buffer();
    auto* base = Scene.Objects()->AddNewChild<TGLDirectOpenGL>();
    int drawn = 0;
    base->OnRender = [&](platform::TObject*, TRenderContextInfo&) { ++drawn; };
    TGLDirectOpenGL* victim = base;
    const platform::TNotifyEvent notify = [&](platform::TObject*) { delete std::exchange(victim, nullptr); };
    switch (hook) {
      case Nobody: break;
      case Change: buffer->OnChange = notify; break;
      case Prepare: buffer->OnPrepareGLContext = notify; break;
      case Before: buffer->BeforeRender = notify; break;
      case Initiate:
        buffer->InitiateRendering = [&](platform::TObject*, TRenderContextInfo&) { delete std::exchange(victim, nullptr); };
        break;
    }
    viewer->Render(base);
    EXPECT_EQ(victim == nullptr, hook != Nobody);
    EXPECT_EQ(drawn, hook == Nobody ? 1 : 0);
    EXPECT_EQ(buffer->FrameCount(), 1);
    EXPECT_EQ(CurrentGLContext(), nullptr);
    delete victim;
    delete viewer;
  }
}

// A handler of one viewer's frame draws a frame in another viewer (another context): both
// frames are drawn whole and no context is left current.
TEST_F(MemoryViewer, AFrameHandlerMayDrawAnotherViewersFrame) {
  auto* other = NewSmallViewer();
  other->Render();
  int inner = 0;
  Viewer.Buffer()->BeforeRender = [&](platform::TObject*) {
    ++inner;
    other->Render();
  };
  Viewer.Render();
  Viewer.Buffer()->BeforeRender = nullptr;
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(Viewer.Buffer()->FrameCount(), 1);
  EXPECT_EQ(other->Buffer()->FrameCount(), 2);
  EXPECT_EQ(CurrentGLContext(), nullptr);
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
  delete other;
}

// The camera's projection or view code frees the camera, alone or with its scene: the frame
// goes on without a camera (nothing is drawn), and the next frames too.
TEST_F(MemoryViewer, CameraCodeFreeingTheCameraLeavesTheFrameWithoutOne) {
  enum THook { Perspective, View };
  for (const bool withScene : {false, true}) {
    for (THook hook : {Perspective, View}) {
      SCOPED_TRACE(testing::Message() << "hook " << hook << (withScene ? ", the scene freed" : ""));
      auto* scene = new TGLScene(nullptr);
      auto* camera = scene->Objects()->AddNewChild<TGLCamera>();
      scene->Objects()->AddNewChild<TGLCube>()->Position()->SetPoint(0, 0, -40);
      auto* viewer = NewSmallViewer();
      viewer->SetCamera(camera);
      int calls = 0;
      auto freeIt = [&] {
        if (calls++ > 0) return;
        if (withScene)
          delete std::exchange(scene, nullptr);
        else
          delete camera;
      };
      if (hook == Perspective) {
        camera->SetCameraStyle(csCustom);
        camera->OnCustomPerspective = [&](const TRectangle&, int32_t, int32_t, int32_t, float&) { freeIt(); };
      } else {
        camera->CustomViewHandler = [&](platform::TObject*) { freeIt(); };
      }
      viewer->Render();
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(viewer->Camera(), nullptr);
      EXPECT_EQ(viewer->Buffer()->FrameCount(), 1);
      EXPECT_EQ(CurrentGLContext(), nullptr);
      viewer->Render();
      EXPECT_EQ(viewer->Buffer()->FrameCount(), 2);
      delete viewer;
      delete scene;
    }
  }
}

// A texture's report of a new target (a cube map's, first asked for by the copy) is a notice,
// which reaches the buffer's change handler through the object whose material holds the
// texture; the handler frees the viewer. The copy
// stops there, through the buffer's copy and the viewer's alike, and no context is left current.
TEST_F(MemoryViewer, CopyStopsWhenTheTexturesNoticeFreesTheViewer) {
  if (!FindGLTextureImageClass("TGLCubeMapImage")) InitEngineTextures();
  for (const bool throughViewer : {false, true}) {
    SCOPED_TRACE(throughViewer ? "the viewer's copy" : "the buffer's copy");
    auto* object = Scene.Objects()->AddNewChild<TGLCube>();
    auto* viewer = NewSmallViewer();
    viewer->Render();
    ASSERT_EQ(Scene.BufferCount(), 1);
    TGLTexture* texture = object->Material()->GetTexture();
    texture->SetImageClassName("TGLCubeMapImage");
    int calls = 0;
    viewer->Buffer()->OnChange = [&](platform::TObject*) {
      if (calls++ == 0) delete viewer;
    };
    if (throughViewer)
      viewer->CopyToTexture(texture);
    else
      viewer->Buffer()->CopyToTexture(texture, 0, 0, 8, 8, 0, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(texture->IsHandleAllocated());
    EXPECT_EQ(CurrentGLContext(), nullptr);
    EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
    EXPECT_EQ(Scene.BufferCount(), 0);
    delete object;
  }
}

// Handle code run as the context goes (a structural change releases it) frees the viewer.
TEST_F(MemoryViewer, ReleasingTheContextOutlivesHandleCodeFreeingTheViewer) {
  auto* viewer = NewSmallViewer();
  viewer->Render();
  ASSERT_EQ(Scene.BufferCount(), 1);
  TGLVirtualHandle handle;
  handle.OnAllocate = [](TGLVirtualHandle*, GLuint& H) { H = 1; };
  handle.OnDestroy = [&](TGLVirtualHandle*, GLuint&) { delete std::exchange(viewer, nullptr); };
  TGLContext* context = viewer->Buffer()->RenderingContext();
  context->Activate();
  handle.AllocateHandle();
  context->Deactivate();
  viewer->SetBufferCount(2);
  EXPECT_EQ(viewer, nullptr);
  EXPECT_EQ(handle.Handle(), 0u);
  EXPECT_EQ(Scene.BufferCount(), 0);
  EXPECT_EQ(CurrentGLContext(), nullptr);
}

TEST_F(MemoryViewer, FreedCameraIsForgotten) {
  auto* cam = Scene.Objects()->AddNewChild<TGLCamera>();
  Viewer.SetCamera(cam);
  delete cam;
  EXPECT_EQ(Viewer.Camera(), nullptr);
}

}  // namespace
