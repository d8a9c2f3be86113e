// The OpenGL platform against live Mesa: formats, pbuffers, sharing, look-ups, releases.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "gl_test_support.h"
#include "platform/opengl/gl_platform.h"
#include "platform/opengl/pixel_format.h"
#include "platform/opengl/wgl_context.h"

using namespace platform::gl;

namespace {

// Exercises the wgl-style platform layer directly, without the engine: choosing a format, making a
// pbuffer or a context on a device, drawing, and releasing. Each test gets a fresh utility device
// with no pixel format set, and those that need a context choose a format first, since creation
// fails without one. Failures are checked through the return value and usually GetLastError as
// well. The counts taken around each test show whether handles were given back.
class GLPlatform : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    ASSERT_TRUE(InitOpenGLPlatform(nullptr)) << SysErrorMessage(GetLastError());
  }
  void SetUp() override {
    // The counts are taken before the device is created, so TearDown must release DC before it
    // compares them.
    Start = GLPlatformCounts();
    DC = CreateUtilityDC();
    ASSERT_NE(DC, nullptr);
  }
  void TearDown() override {
    ReleaseDC(DC);
    const TGLPlatformCounts end = GLPlatformCounts();
    EXPECT_EQ(end.Devices, Start.Devices);
    EXPECT_EQ(end.Contexts, Start.Contexts);
    EXPECT_EQ(end.Pbuffers, Start.Pbuffers);
  }
  // Returns the first matching format, or 0 if there is none. The attributes are key and value
  // pairs ended by a single 0; Depth is a minimum, so passing 0 accepts formats without a depth
  // buffer.
  int32_t ChoosePbufferFormat(int32_t Depth) {
    const int32_t attribs[] = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_COLOR_BITS_ARB, 32, WGL_DEPTH_BITS_ARB, Depth, 0};
    int32_t formats[8];
    uint32_t n = 0;
    EXPECT_TRUE(wglChoosePixelFormatARB(DC, attribs, nullptr, 8, formats, &n));
    return n ? formats[0] : 0;
  }
  TGLPlatformCounts Start;
  HGLDC DC = nullptr;
};

TEST_F(GLPlatform, PbufferClearsAndReadsBack) {
  const int32_t format = ChoosePbufferFormat(24);
  ASSERT_GT(format, 0);
  HPBUFFERARB pb = wglCreatePbufferARB(DC, format, 300, 200, nullptr);
  ASSERT_NE(pb, nullptr) << SysErrorMessage(GetLastError());
  int32_t w = 0, h = 0;
  EXPECT_TRUE(wglQueryPbufferARB(pb, WGL_PBUFFER_WIDTH_ARB, &w));
  EXPECT_TRUE(wglQueryPbufferARB(pb, WGL_PBUFFER_HEIGHT_ARB, &h));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  HGLDC pdc = wglGetPbufferDCARB(pb);
  EXPECT_EQ(GetObjectType(pdc), OBJ_MEMDC);
  EXPECT_EQ(GetPixelFormat(pdc), format);
  HGLRC rc = wglCreateContext(pdc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(pdc, rc));
  EXPECT_EQ(wglGetCurrentContext(), rc);
  EXPECT_EQ(wglGetCurrentDC(), pdc);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::vector<uint8_t> px(300 * 200 * 4);
  glReadPixels(0, 0, 300, 200, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // The clear colour scaled to bytes: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, with
  // one step allowed for rounding.
  EXPECT_NEAR(px[0], 51, 1);
  EXPECT_NEAR(px[1], 102, 1);
  EXPECT_NEAR(px[2], 153, 1);
  // The buffer holds 300 * 200 * 4 = 240000 bytes, so last is 239996, the start of the top right
  // pixel, and last + 2 is its blue byte.
  const size_t last = px.size() - 4;
  EXPECT_NEAR(px[last + 2], 153, 1);
  GLint depth = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  EXPECT_EQ(depth, 24);
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglReleasePbufferDCARB(pb, pdc), 1);
  EXPECT_FALSE(wglMakeCurrent(pdc, rc));  // a released device is gone
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The first release already ended this handle, so a second one reports 0 instead of releasing
  // twice.
  EXPECT_EQ(wglReleasePbufferDCARB(pb, pdc), 0);
  // The context outlives the device it was created on and still has to be deleted on its own, or
  // the context count in TearDown would differ.
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_TRUE(wglDestroyPbufferARB(pb));
  EXPECT_FALSE(wglDestroyPbufferARB(pb));
}

TEST_F(GLPlatform, ExtendedChoiceHonoursMinimumsAndRefusesUnknownAttributes) {
  const int32_t attribs[] = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_DEPTH_BITS_ARB, 24, WGL_STENCIL_BITS_ARB, 8, 0};
  int32_t formats[64];
  uint32_t n = 0;
  ASSERT_TRUE(wglChoosePixelFormatARB(DC, attribs, nullptr, 64, formats, &n));
  ASSERT_GT(n, 0u);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t keys[] = {WGL_DEPTH_BITS_ARB, WGL_STENCIL_BITS_ARB, WGL_DRAW_TO_PBUFFER_ARB};
    int32_t values[3];
    // The values come back in the order of the keys: depth, stencil, then pbuffer support.
    ASSERT_TRUE(wglGetPixelFormatAttribivARB(DC, formats[i], 0, 3, keys, values));
    EXPECT_GE(values[0], 24);
    EXPECT_GE(values[1], 8);
    EXPECT_EQ(values[2], 1);
  }
  // Best first: the first format has exactly what was asked for.
  TPixelFormatDescriptor pfd;
  ASSERT_GT(DescribePixelFormat(DC, formats[0], sizeof(pfd), &pfd), 0);
  EXPECT_EQ(pfd.cDepthBits, 24);
  EXPECT_EQ(pfd.cStencilBits, 8);

  const int32_t unknown[] = {WGL_COLOR_SAMPLES_NV, 4, 0};
  EXPECT_FALSE(wglChoosePixelFormatARB(DC, unknown, nullptr, 64, formats, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  // n was above zero after the successful call, so this shows that a refused request resets the
  // count and a caller cannot read stale formats.
  EXPECT_EQ(n, 0u);
}

TEST_F(GLPlatform, SoftwareRasteriserReportsNoAcceleration) {
  ASSERT_TRUE(GLDriverInfo().Software) << GLDriverInfo().Renderer;
  const int32_t format = ChoosePbufferFormat(16);
  const int32_t key = WGL_ACCELERATION_ARB;
  int32_t value = 0;
  ASSERT_TRUE(wglGetPixelFormatAttribivARB(DC, format, 0, 1, &key, &value));
  EXPECT_EQ(value, WGL_NO_ACCELERATION_ARB);
  TPixelFormatDescriptor pfd;
  DescribePixelFormat(DC, format, sizeof(pfd), &pfd);
  // The older descriptor has to agree with the attribute query: a software format carries the
  // generic flag.
  EXPECT_TRUE(pfd.dwFlags & PFD_GENERIC_FORMAT);
}

TEST_F(GLPlatform, TexturesAreSharedBetweenContexts) {
  const int32_t format = ChoosePbufferFormat(24);
  ASSERT_TRUE(SetPixelFormat(DC, format, nullptr));
  HGLRC a = wglCreateContext(DC), b = wglCreateContext(DC);
  ASSERT_TRUE(a && b);
  // Sharing is set up before either context has created a texture.
  EXPECT_TRUE(wglShareLists(a, b));
  ASSERT_TRUE(wglMakeCurrent(DC, a));
  GLuint tex = 0;
  glGenTextures(1, &tex);
  // glGenTextures only reserves a name; glIsTexture answers true only once the name has been
  // bound, so the check in b depends on this bind.
  glBindTexture(GL_TEXTURE_2D, tex);
  ASSERT_TRUE(wglMakeCurrent(DC, b));
  EXPECT_TRUE(glIsTexture(tex));
  glDeleteTextures(1, &tex);
  ASSERT_TRUE(wglMakeCurrent(DC, a));
  // The deletion made in b is visible in a, even though a had the texture bound.
  EXPECT_FALSE(glIsTexture(tex));
  wglMakeCurrent(nullptr, nullptr);
  EXPECT_TRUE(wglDeleteContext(a));
  EXPECT_TRUE(wglDeleteContext(b));
}

TEST_F(GLPlatform, LookUpAnswersOnlyWhatTheContextOffers) {
  EXPECT_EQ(wglGetProcAddress("glActiveTextureARB"), nullptr);  // no current context
  ASSERT_TRUE(SetPixelFormat(DC, ChoosePbufferFormat(0), nullptr));
  HGLRC rc = wglCreateContext(DC);
  ASSERT_TRUE(wglMakeCurrent(DC, rc));
  EXPECT_NE(wglGetProcAddress("glActiveTextureARB"), nullptr);
  EXPECT_NE(wglGetProcAddress("glGenBuffersARB"), nullptr);
  EXPECT_NE(wglGetProcAddress("wglChoosePixelFormatARB"), nullptr);
  EXPECT_NE(wglGetProcAddress("wglCreatePbufferARB"), nullptr);
  // A name the context does not offer must give null, whether it looks like a real extension
  // function or is made up, so that callers can test the pointer before using it.
  EXPECT_EQ(wglGetProcAddress("glResizeBuffersMESA"), nullptr);
  EXPECT_EQ(wglGetProcAddress("glAddSwapHintRectWIN"), nullptr);
  EXPECT_EQ(wglGetProcAddress("glNoSuchFunctionXYZ"), nullptr);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
}

TEST_F(GLPlatform, MisuseFailsWithAnError) {
  EXPECT_EQ(wglCreateContext(DC), nullptr);  // no pixel format yet
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
  // A live device handle passed as a context is refused, so a handle has to be of the right kind
  // and not merely known.
  EXPECT_FALSE(wglMakeCurrent(DC, reinterpret_cast<HGLRC>(DC)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A width of 0 is rejected even though the format and the height are usable.
  EXPECT_EQ(wglCreatePbufferARB(DC, ChoosePbufferFormat(0), 0, 10, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(GetWindowDC(1234), nullptr);  // surfaceless display has no windows
  EXPECT_FALSE(SetPixelFormat(DC, 100000, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
}

// Stands outside the fixture because loading a library needs neither a device nor a context. The
// Windows file names must resolve, and an unknown name gives null.
TEST(GLLibraries, LoadByTheEngineNames) {
  void* gl = LoadGLLibrary("OpenGL32.dll");
  void* glu = LoadGLLibrary("GLU32.dll");
  EXPECT_NE(gl, nullptr);
  EXPECT_NE(glu, nullptr);
  EXPECT_EQ(LoadGLLibrary("NoSuchLibrary.dll"), nullptr);
  FreeGLLibrary(gl);
  FreeGLLibrary(glu);
}

}  // namespace
