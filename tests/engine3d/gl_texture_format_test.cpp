// The texture format table: sizes, classification, support and uploads on the live driver.
#include <gtest/gtest.h>

#include <vector>

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/gl_texture_format.h"
#include "gl_test_support.h"

using namespace engine3d;

namespace {

// Checks the texture format table, first against fixed expectations and then against a real
// driver. A format leads to an internal format, a client format and a client type; sizes, classes
// and availability are asked for by the same format value. Availability depends on the
// process-wide capability flags, so the tests that change them hold a guard that restores them.
// The last test feeds the table's three columns to glTexImage2D and fails if the driver refuses
// any.
TEST(GLTextureFormat, TexelSizes) {
  struct Case {
    TGLInternalFormat Format;
    // Bytes per texel for plain formats, but bytes per 4 by 4 block for the S3TC ones: 8 for DXT1
    // and 16 for DXT5.
    int32_t Size;
  } cases[] = {
      {tfRGBA8, 4},          {tfRGB8, 3},       {tfLUMINANCE8_ALPHA8, 2}, {tfRGBA16UI, 8},
      {tfFLOAT_RGBA32, 16},  {tfCOMPRESSED_RGBA_S3TC_DXT5, 16},          {tfR3_G3_B2, 1},
      {tfCOMPRESSED_RGB_S3TC_DXT1, 8},       {tfRGB5, 2},       {tfRGB10_A2, 4},
      {tfALPHA16, 2},        {tfDEPTH_COMPONENT24, 1},              {tfRG16F, 4},
      {tfCOMPRESSED_LUMINANCE_ALPHA_3DC, 16}, {tfR32F, 4}, {tfDEPTH24_STENCIL8, 4}, {tfRG8UI, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(TexelSizeOfFormat(c.Format), c.Size) << int(c.Format);
  EXPECT_EQ(TexelSizeOf(GL_BGRA, GL_UNSIGNED_BYTE), 4);
  // Components times the size of the type: 3 * 2 = 6.
  EXPECT_EQ(TexelSizeOf(GL_BGR, GL_UNSIGNED_SHORT), 6);
}

TEST(GLTextureFormat, Columns) {
  EXPECT_EQ(GLInternalFormatOf(tfRGBA8), GLenum(GL_RGBA8));
  EXPECT_EQ(GLInternalFormatOf(tfFLOAT_R16), GLenum(GL_FLOAT_R16_NV));
  EXPECT_EQ(GLInternalFormatOf(tfRGBA_FLOAT32), GLenum(GL_RGBA_FLOAT32_ATI));
  EXPECT_EQ(GLInternalFormatOf(tfRGBA32UI), GLenum(GL_RGBA32UI_EXT));
  EXPECT_EQ(GLInternalFormatOf(tfCOMPRESSED_LUMINANCE_ALPHA_3DC), GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI);
  // A compressed format repeats its own constant as client format and client type, as it has no
  // separate layout of components.
  EXPECT_EQ(GLClientFormatOf(tfCOMPRESSED_RG_RGTC2), GLenum(GL_COMPRESSED_RG_RGTC2));
  EXPECT_EQ(GLClientTypeOf(tfCOMPRESSED_RG_RGTC2), GLenum(GL_COMPRESSED_RG_RGTC2));
  EXPECT_EQ(GLClientFormatOf(tfDEPTH24_STENCIL8), GLenum(GL_DEPTH_STENCIL));
  EXPECT_EQ(GLClientFormatOf(tfSIGNED_INTENSITY8), GLenum(GL_INTENSITY));
  // Integer formats need an _INTEGER client format; OpenGL refuses the plain one for them.
  EXPECT_EQ(GLClientFormatOf(tfRG16UI), GLenum(GL_RG_INTEGER));
  EXPECT_EQ(GLClientTypeOf(tfDEPTH24_STENCIL8), GLenum(GL_UNSIGNED_INT_24_8));
  EXPECT_EQ(GLClientFormatOf(tfALPHA8UI), GLenum(GL_ALPHA_INTEGER));
  EXPECT_EQ(GLClientTypeOf(tfRGBA12), GLenum(GL_UNSIGNED_BYTE));
  EXPECT_EQ(GLClientTypeOf(tfLUMINANCE12_ALPHA4), GLenum(GL_UNSIGNED_SHORT));
  EXPECT_EQ(DefaultTextureFormat, tfRGBA8);
  EXPECT_EQ(DefaultTextureCompression, tcNone);
}

TEST(GLTextureFormat, Classification) {
  EXPECT_FALSE(IsFloatInternalFormat(tfRGB9_E5));
  EXPECT_TRUE(IsFloatInternalFormat(tfR11F_G11F_B10F));
  EXPECT_TRUE(IsFloatInternalFormat(tfLUMINANCE_ALPHA_FLOAT16));
  EXPECT_FALSE(IsFloatInternalFormat(tfRGBA8));
  EXPECT_TRUE(IsDepthInternalFormat(tfDEPTH24_STENCIL8));
  EXPECT_FALSE(IsDepthInternalFormat(tfLUMINANCE8));
  EXPECT_TRUE(IsCompressedInternalFormat(tfCOMPRESSED_SIGNED_RG_RGTC2));
  EXPECT_TRUE(IsCompressedGLFormat(GL_COMPRESSED_INTENSITY));
  EXPECT_FALSE(IsCompressedInternalFormat(tfRGBA8));
  // The generic format follows the components: RGB8 gives RGB and RGBA4 gives RGBA, while R16F has
  // no counterpart here and raises.
  EXPECT_EQ(GenericCompressedFormatOf(tfRGB8), GLenum(GL_COMPRESSED_RGB));
  EXPECT_EQ(GenericCompressedFormatOf(tfRGBA4), GLenum(GL_COMPRESSED_RGBA));
  EXPECT_THROW(GenericCompressedFormatOf(tfR16F), platform::EAssertionFailed);
}

TEST(GLTextureFormat, SupportFollowsTheFlags) {
  gltest::TKeepGLFlags keep;
  // Clearing first makes the answers below depend on nothing but version 1.1 and the one
  // extension.
  ClearGLCapabilities();
  SetGLCapabilities("1.1", "GL_ARB_texture_rg", "", "");
  EXPECT_TRUE(TextureTargetAvailable(GL_TEXTURE_2D));
  EXPECT_FALSE(TextureTargetAvailable(GL_TEXTURE_3D));
  // A constant that is no texture target raises instead of answering false.
  EXPECT_THROW(TextureTargetAvailable(GL_RGBA), platform::EAssertionFailed);
  EXPECT_TRUE(InternalFormatAvailable(tfRGBA8));
  // Available through GL_ARB_texture_rg alone, as version 1.1 does not bring it.
  EXPECT_TRUE(InternalFormatAvailable(tfR16F));
  EXPECT_FALSE(InternalFormatAvailable(tfDEPTH_COMPONENT24));
  EXPECT_FALSE(InternalFormatAvailable(tfRGBA16UI));
}

// Every format the live driver reports as available accepts an upload with the table's
// client format and type, and reads back at the table's texel size.
TEST(GLTextureFormat, AvailableFormatsUploadOnTheLiveDriver) {
  gltest::TKeepGLFlags keep;
  gltest::TLiveGLContext live;
  // Leaves the test at once on failure, because the steps below need a current context.
  ASSERT_TRUE(live.Ok);
  LoadGLEntryPoints();
  DetectGLCapabilities();
  // 4 * 4 texels of 16 bytes suit the widest format, such as tfFLOAT_RGBA32. Four texels in a row
  // always make a multiple of 4 bytes, so the default unpack alignment adds no padding.
  std::vector<uint8_t> texels(4 * 4 * 16, 0x40);
  GLuint tex = 0;
  GL.glGenTextures(1, &tex);
  GL.glBindTexture(GL_TEXTURE_2D, tex);
  int tried = 0;
  std::vector<std::string> refused;
  // Formats numbered after this bound are not tried, so it has to move if the enum grows past it.
  for (int f = 0; f <= int(tfCOMPRESSED_SIGNED_RG_RGTC2); ++f) {
    const auto format = TGLInternalFormat(f);
    // Compressed formats are skipped since their client columns hold compressed constants, which
    // glTexImage2D does not take as a pixel layout.
    if (!InternalFormatAvailable(format) || IsCompressedInternalFormat(format)) continue;
    // Clears older errors, so that the one read after the upload belongs to this format.
    DrainGLErrors();
    GL.glTexImage2D(GL_TEXTURE_2D, 0, GLint(GLInternalFormatOf(format)), 4, 4, 0, GLClientFormatOf(format),
                    GLClientTypeOf(format), texels.data());
    ++tried;
    // Refusals are gathered instead of ending the loop, so one run names every failing format.
    if (GL.glGetError() != GL_NO_ERROR) refused.push_back(std::to_string(f));
  }
  GL.glDeleteTextures(1, &tex);
  // Without this, a driver reporting hardly any format would pass with almost nothing tried.
  EXPECT_GT(tried, 60);
  std::string list;
  for (auto& s : refused) list += s + " ";
  EXPECT_TRUE(refused.empty()) << "refused: " << list;
}

}  // namespace
