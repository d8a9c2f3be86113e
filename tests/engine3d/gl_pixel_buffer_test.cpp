// The stand-alone pbuffer: renders, restores the previous context, releases what it took.
#include <gtest/gtest.h>

#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_pixel_buffer.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "gl_test_support.h"

using namespace engine3d;

namespace {

// Drives TGLPixelBuffer through construction, Initialize and scope exit, and checks which context
// is current at each stage. The suite set-up runs a small probe context through creation and
// destruction first, because the tests call through the shared GL table. SetUp and TearDown
// bracket each test with platform counts, so a context, device or pbuffer left behind fails the
// test that left it.
class PixelBuffer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
    // Entry points come with the first detection.
    TGLWin32Context probe;
    probe.CreateMemoryContext(nullptr, 4, 4, 1);
    probe.DestroyContext();
  }
  void SetUp() override { Start = platform::gl::GLPlatformCounts(); }
  void TearDown() override {
    const auto end = platform::gl::GLPlatformCounts();
    EXPECT_EQ(end.Contexts, Start.Contexts);
    EXPECT_EQ(end.Devices, Start.Devices);
    EXPECT_EQ(end.Pbuffers, Start.Pbuffers);
  }
  platform::gl::TGLPlatformCounts Start;
};

TEST_F(PixelBuffer, RendersWithoutAContextAndLeavesNone) {
  {
    TGLPixelBuffer pb;
    pb.Initialize(64, 32);
    EXPECT_EQ(platform::gl::wglGetCurrentContext(), pb.PBufferRC);
    EXPECT_NE(pb.TextureID, 0u);
    GL.glClearColor(1, 0, 0, 1);
    GL.glClear(GL_COLOR_BUFFER_BIT);
    uint8_t px[4] = {};
    // Reads the far corner of the 64 by 32 buffer, so a surface smaller than requested would not
    // pass.
    GL.glReadPixels(63, 31, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
  }
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
}

TEST_F(PixelBuffer, GivesThePreviousContextBack) {
  gltest::TLiveGLContext live;
  ASSERT_TRUE(live.Ok);
  {
    TGLPixelBuffer pb;
    pb.Initialize(16, 16);
    EXPECT_EQ(platform::gl::wglGetCurrentContext(), pb.PBufferRC);
  }
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), live.RC);
}

TEST_F(PixelBuffer, MissingEntryPointIsReported) {
  // GL is one table for the whole program, so it is copied here and put back below; otherwise
  // later tests would inherit the null pointer.
  const TGLEntryPoints saved = GL;
  GL.wglChoosePixelFormatARB = nullptr;
  try {
    TGLPixelBuffer pb;
    pb.Initialize(16, 16);
    ADD_FAILURE() << "no exception";
  } catch (const EGLPixelBuffer& e) {
    EXPECT_EQ(e.Message(), "PixelBuffer->wglChoosePixelFormatARB->No suitable pixelformat found");
  }
  GL = saved;
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
}

}  // namespace
