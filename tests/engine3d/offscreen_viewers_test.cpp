#include <gtest/gtest.h>

#include <vector>

#include "engine3d/objects/cube.h"
#include "engine3d/opengl/gl_context.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/viewer/offscreen_viewers.h"
#include "gl_test_support.h"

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

TEST_F(MemoryViewer, FreedCameraIsForgotten) {
  auto* cam = Scene.Objects()->AddNewChild<TGLCamera>();
  Viewer.SetCamera(cam);
  delete cam;
  EXPECT_EQ(Viewer.Camera(), nullptr);
}

}  // namespace
