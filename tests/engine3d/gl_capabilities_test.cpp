// Entry points, capability flags, version parsing and the error check.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "gl_test_support.h"

using namespace engine3d;

namespace {

// The outputs are a pair: when either side of the first dot has no usable number, both come back
// as zero. "1." therefore gives 0 and 0, not 1 and 0.
TEST(GLVersion, ParsesTheFirstMajorDotMinor) {
  struct Case {
    const char* Text;
    int Major, Minor;
  } cases[] = {
      {"1.1.0", 1, 1},
      {"3.2.0 vendor", 3, 2},
      {"2", 0, 0},
      {".5", 0, 0},
      {"4.0", 4, 0},
      {"2.1.2 NVIDIA 190.0", 2, 1},
      {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
      {"OpenGL ES 3.2 Mesa", 3, 2},  // words before the number are dropped
      {"v. 3.2", 0, 0},              // the first "." decides
      {"12.34", 12, 34},
      {"1.", 0, 0},
      {"", 0, 0},
      {"99999999999.1", 0, 0},  // the major number does not fit
  };
  for (const Case& c : cases) {
    // Starting from -1, which no case expects, makes a parser that leaves an output unwritten on
    // bad text fail instead of passing as 0.
    int major = -1, minor = -1;
    ParseGLVersion(c.Text, major, minor);
    EXPECT_EQ(major, c.Major) << c.Text;
    EXPECT_EQ(minor, c.Minor) << c.Text;
  }
}

TEST(GLVersion, FlagsFollowTheParsedVersion) {
  gltest::TKeepGLFlags keep;
  // The arguments are the GL version, GL extensions, GLU version and GLU extensions. GL 1.1 next
  // to GLU 1.2 shows that the two versions are judged apart.
  SetGLCapabilities("1.1.0", "", "1.2", "");
  EXPECT_TRUE(GLFlags.VERSION_1_0);
  EXPECT_TRUE(GLFlags.VERSION_1_1);
  EXPECT_FALSE(GLFlags.VERSION_1_2);
  EXPECT_TRUE(GLUFlags.VERSION_1_2);
  EXPECT_FALSE(GLUFlags.VERSION_1_3);
  // Version flags are cumulative, so 3.2 also sets 2.1. Each call replaces the earlier result: the
  // empty GLU version clears the 1.2 flag set above.
  SetGLCapabilities("3.2.0 vendor", "", "", "");
  EXPECT_TRUE(GLFlags.VERSION_2_1);
  EXPECT_TRUE(GLFlags.VERSION_3_2);
  EXPECT_TRUE(GLUFlags.VERSION_1_1);  // always, once detection ran
  EXPECT_FALSE(GLUFlags.VERSION_1_2);
  // Text without a version parses as 0.0, yet the 1.0 flag stays set as the floor.
  SetGLCapabilities("garbage", "", "", "");
  EXPECT_TRUE(GLFlags.VERSION_1_0);
  EXPECT_FALSE(GLFlags.VERSION_1_1);
}

TEST(GLExtensions, AreWholeNamesAnywhereInTheList) {
  gltest::TKeepGLFlags keep;
  // The first name counts, a longer name does not stand for its prefix, and a name found
  // only as the prefix of another is still found later in the list.
  SetGLCapabilities("2.0", "GL_ARB_multisample GL_NV_texture_shader2 GL_EXT_stencil_two_side", "", "");
  EXPECT_TRUE(GLFlags.ARB_multisample);
  EXPECT_FALSE(GLFlags.NV_texture_shader);
  EXPECT_TRUE(GLFlags.NV_texture_shader2);
  EXPECT_TRUE(GLFlags.EXT_stencil_two_side);
  // The longer name now stands first, so a search that gave up after its first partial match would
  // miss the exact name behind it.
  SetGLCapabilities("2.0", "GL_NV_texture_shader2 GL_NV_texture_shader", "", "GLU_EXT_nurbs_tessellator");
  EXPECT_TRUE(GLFlags.NV_texture_shader);
  EXPECT_FALSE(GLFlags.ARB_multisample);
  EXPECT_TRUE(GLUFlags.EXT_nurbs_tessellator);
  EXPECT_FALSE(GLUFlags.EXT_object_space_tess);
  // A match must be bounded at both ends: a prefix glued to the front spoils it, surrounding
  // spaces do not.
  EXPECT_FALSE(HasGLExtension("XGL_ARB_multisample", "GL_ARB_multisample"));
  EXPECT_TRUE(HasGLExtension("  GL_ARB_multisample  ", "GL_ARB_multisample"));
  EXPECT_FALSE(HasGLExtension("GL_ARB_multi", "GL_ARB_multisample"));
}

// Splitting into a set gives an independent reading of the list to hold the flags against.
// Repeated names collapse, so count() is 0 or 1, and null text gives an empty set.
std::set<std::string> Tokens(const char* Text) {
  std::set<std::string> out;
  std::istringstream in(Text ? Text : "");
  std::string t;
  while (in >> t) out.insert(t);
  return out;
}

TEST(GLCapabilities, MatchTheLiveDriver) {
  gltest::TKeepGLFlags keep;
  gltest::TLiveGLContext live;
  ASSERT_TRUE(live.Ok);
  // The entry points are loaded before detection because detection of the WGL extensions goes
  // through the GL table.
  LoadGLEntryPoints();
  DetectGLCapabilities();
  const auto gl = Tokens(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
  const auto glu = Tokens(reinterpret_cast<const char*>(gluGetString(GLU_EXTENSIONS)));
  const auto wgl = Tokens(platform::gl::wglGetExtensionsStringARB(live.DC));
  // With an empty list, flags that were all false would match it and the comparisons below would
  // prove nothing.
  ASSERT_GT(gl.size(), 50u);
// Comparing for equality checks both directions: a flag set for an absent name fails, and so does
// a clear flag for a listed one.
#define CHECK_GL(n, text) EXPECT_EQ(GLFlags.n, gl.count(text) == 1) << text;
  ENGINE3D_GL_EXTENSION_FLAGS(CHECK_GL)
#undef CHECK_GL
#define CHECK_GLU(n, text) EXPECT_EQ(GLUFlags.n, glu.count(text) == 1) << text;
  ENGINE3D_GLU_EXTENSION_FLAGS(CHECK_GLU)
#undef CHECK_GLU
#define CHECK_WGL(n, text) EXPECT_EQ(WGLFlags.n, wgl.count(text) == 1) << text;
  ENGINE3D_WGL_EXTENSION_FLAGS(CHECK_WGL)
#undef CHECK_WGL
  // The driver names GL_ARB_multisample first; it must still be found.
  EXPECT_TRUE(GLFlags.ARB_multisample);
  EXPECT_TRUE(GLFlags.VERSION_3_2);
  EXPECT_TRUE(GLUFlags.VERSION_1_3);
  EXPECT_TRUE(WGLFlags.ARB_pbuffer);
  EXPECT_TRUE(WGLFlags.ARB_pixel_format);
  // Looked-up entry points exist for what the flags promise and not for the rest.
  EXPECT_NE(GL.glActiveTextureARB, nullptr);
  EXPECT_NE(GL.glGenBuffersARB, nullptr);
  EXPECT_NE(GL.wglChoosePixelFormatARB, nullptr);
  EXPECT_EQ(GL.glResizeBuffersMESA, nullptr);
  EXPECT_FALSE(IsMesaDriver());
  // Whether this driver has the extension is left open; the pointer and the flag only have to
  // agree.
  EXPECT_EQ(GL.glDrawBuffersATI != nullptr, GLFlags.ATI_draw_buffers);
}

TEST(GLCapabilities, NoWGLExtensionsWithoutTheirEntryPoint) {
  gltest::TKeepGLFlags keep;
  const TGLEntryPoints saved = GL;
  // The flag is set first so that finding it false afterwards shows detection cleared it, not that
  // it was never set.
  SetWGLCapabilities("WGL_ARB_pbuffer");
  GL.wglGetExtensionsStringARB = nullptr;
  DetectWGLCapabilities();
  EXPECT_FALSE(WGLFlags.ARB_pbuffer);
  EXPECT_FALSE(WGLFlags.ARB_extensions_string);
  GL = saved;
}

int gGetErrorCalls = 0;
// This error never clears, so a drain that waited for GL_NO_ERROR would loop forever. The counter
// is a global because a plain function pointer carries no state.
GLenum APIENTRY AlwaysInvalidOperation() {
  ++gGetErrorCalls;
  return GL_INVALID_OPERATION;
}
const GLubyte* APIENTRY FakeErrorString(GLenum) { return reinterpret_cast<const GLubyte*>("fake error"); }

TEST(GLErrors, DrainingStopsAfterSevenCalls) {
  const TGLEntryPoints saved = GL;
  GL.glGetError = &AlwaysInvalidOperation;
  // With both functions replaced in the table, this test needs no current context, and the
  // exception text can be traced to gluErrorString.
  GL.gluErrorString = &FakeErrorString;
  gGetErrorCalls = 0;
  DrainGLErrors();
  EXPECT_EQ(gGetErrorCalls, 7);
  gGetErrorCalls = 0;
  try {
    RaiseOnGLError();
    ADD_FAILURE() << "no exception";
  } catch (const EOpenGLError& e) {
    EXPECT_EQ(e.Message(), "fake error");
  }
  EXPECT_EQ(gGetErrorCalls, 8);  // the first error, then seven more at most
  GL = saved;
}

TEST(GLErrors, RaisesTheGLUTextOfTheFirstError) {
  gltest::TLiveGLContext live;
  ASSERT_TRUE(live.Ok);
  // An error left over from setting up the context would otherwise make the no-throw check below
  // fail.
  DrainGLErrors();
  EXPECT_NO_THROW(RaiseOnGLError());
  GL.glEnable(0x7FFF);         // invalid enumerant
  GL.glMatrixMode(0x7FFF);     // a second error is drained
  try {
    RaiseOnGLError();
    ADD_FAILURE() << "no exception";
  } catch (const EOpenGLError& e) {
    EXPECT_EQ(e.Message(), "invalid enumerant");
    EXPECT_STREQ(e.ClassName(), "EOpenGLError");
  }
  // Raising must also leave the error state empty, or the next check would blame unrelated code.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLLibraries, OneUnloadableNameHoldsNeither) {
  EXPECT_FALSE(LoadOpenGLLibraries("OpenGL32.dll", "NoSuchGLU.dll"));
  EXPECT_FALSE(OpenGLLibrariesLoaded());
  EXPECT_TRUE(EnsureOpenGLLoaded());
  EXPECT_TRUE(OpenGLLibrariesLoaded());
  // One unload is enough after the failed load and the successful one, so the failed attempt left
  // no hold behind.
  UnloadOpenGLLibraries();
  EXPECT_FALSE(OpenGLLibrariesLoaded());
}

}  // namespace
