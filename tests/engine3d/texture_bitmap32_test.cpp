// The working RGBA image: imports of BMP files made by ImageMagick with the row mapping,
// per-texel operations, and uploads read back from the driver.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "platform/graphics/bmp_stream.h"
#include "engine3d/texture/gl_bitmap32.h"
#include "engine3d/texture/texture_image.h"
#include "gl_test_support.h"
#include "platform/rtl/stream.h"

using namespace engine3d;

namespace {

struct RGBA {
  uint8_t R, G, B, A;
};

std::unique_ptr<platform::TBitmap> LoadFixture(const std::string& Name) {
  platform::TFileStream fs(std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/engine3d/" + Name, platform::fmOpenRead);
  auto bmp = std::make_unique<platform::TBitmap>();
  platform::LoadBitmapFromBMPStream(*bmp, fs);
  return bmp;
}

// Pixels of the fixtures, top row first, as make_fixtures.sh lists them.
const std::vector<std::vector<RGBA>> cRGB5x3 = {
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}},
    {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}, {100, 110, 120, 255}, {130, 140, 150, 255}},
    {{0, 0, 0, 255}, {255, 255, 255, 255}, {1, 2, 3, 255}, {250, 251, 252, 255}, {128, 64, 32, 255}}};
const std::vector<std::vector<RGBA>> cRGBA3x2 = {{{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}},
                                                 {{10, 20, 30, 64}, {40, 50, 60, 255}, {70, 80, 90, 1}}};

// OpenGL row y holds picture row Height-1-y.
void ExpectUpright(TGLBitmap32& B, const std::vector<std::vector<RGBA>>& Picture) {
  const int32_t h = static_cast<int32_t>(Picture.size());
  ASSERT_EQ(B.Height, h);
  ASSERT_EQ(B.Width, static_cast<int32_t>(Picture[0].size()));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = B.ScanLine(y);
    for (int32_t x = 0; x < B.Width; ++x) {
      const RGBA& e = Picture[static_cast<size_t>(h - 1 - y)][static_cast<size_t>(x)];
      EXPECT_EQ(row[4 * x + 0], e.R) << "x " << x << " gl row " << y;
      EXPECT_EQ(row[4 * x + 1], e.G) << "x " << x << " gl row " << y;
      EXPECT_EQ(row[4 * x + 2], e.B) << "x " << x << " gl row " << y;
      EXPECT_EQ(row[4 * x + 3], e.A) << "x " << x << " gl row " << y;
    }
  }
}

class Bitmap32 : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
    // Entry points come with the first detection.
    TGLWin32Context probe;
    probe.CreateMemoryContext(nullptr, 4, 4, 1);
    probe.DestroyContext();
  }
  // A memory context, active while the test runs; its activation sets the driver's flags.
  void StartContext(int32_t W = 16, int32_t H = 16) {
    Context = std::make_unique<TGLWin32Context>();
    Context->CreateMemoryContext(nullptr, W, H, 1);
    Context->Activate();
  }
  void TearDown() override {
    if (!Context) return;
    Context->Deactivate();
    Context->DestroyContext();
  }
  gltest::TKeepGLFlags KeepFlags;
  std::unique_ptr<TGLWin32Context> Context;
};

TEST_F(Bitmap32, RowMappingTurnsTheTopRowIntoTheLastGLRow) {
  EXPECT_EQ(BitmapRowOfGLRow(0, 3, false), 2);
  EXPECT_EQ(BitmapRowOfGLRow(2, 3, false), 0);
  EXPECT_EQ(BitmapRowOfGLRow(2, 3, true), 2);
  EXPECT_EQ(BitmapRowOfGLRow(0, 1, false), 0);
}

// Without the BGRA extension the rows are converted to RGBA in memory; a width that is not a
// multiple of 4 is stretched first, so this path is checked on a 4-wide picture.
TEST_F(Bitmap32, ImportsWithoutBGRAConvertRowsUpright) {
  GLFlags.EXT_bgra = false;
  auto bmp = LoadFixture("rgb5x3.bmp");
  platform::TBitmap four;
  four.SetPixelFormat(platform::TPixelFormat::pf24bit);
  four.SetSize(4, 3);
  for (int32_t y = 0; y < 3; ++y) std::memcpy(four.ScanLine(y), bmp->ScanLine(y), 12);
  TGLBitmap32 b;
  b.Assign(&four);
  std::vector<std::vector<RGBA>> expected = cRGB5x3;
  for (auto& row : expected) row.pop_back();
  ExpectUpright(b, expected);

  TGLBitmap32 keep;
  keep.KeepRowOrder = true;
  keep.Assign(&four);
  EXPECT_EQ(keep.ScanLine(0)[0], 255);  // bitmap row 0 (the top) stays in row 0
  EXPECT_EQ(keep.ScanLine(0)[1], 0);
}

TEST_F(Bitmap32, NarrowPictureWithoutBGRAIsStretchedToAMultipleOfFour) {
  GLFlags.EXT_bgra = false;
  platform::TBitmap three;
  three.SetPixelFormat(platform::TPixelFormat::pf24bit);
  three.SetSize(3, 2);
  std::memset(three.ScanLine(0), 0xFF, 9);  // top row white
  std::memset(three.ScanLine(1), 0x00, 9);
  TGLBitmap32 b;
  b.Assign(&three);
  EXPECT_EQ(b.Width, 4);
  EXPECT_EQ(b.ScanLine(1)[0], 255);  // the top bitmap row lands in OpenGL row 1
  EXPECT_EQ(b.ScanLine(0)[0], 0);
}

// With the extension the rows are kept as the bitmap's B, G, R(, A) bytes and turned into RGBA
// by the driver: 24-bit rows of 15 bytes must not be read as if padded to 16.
TEST_F(Bitmap32, ImportsWithBGRAGiveExactBytesThroughTheDriver) {
  StartContext();
  ASSERT_TRUE(GLFlags.EXT_bgra);
  TGLBitmap32 rgb;
  rgb.Assign(LoadFixture("rgb5x3.bmp").get());
  EXPECT_EQ(rgb.ColorFormat, static_cast<GLenum>(GL_BGR));
  EXPECT_EQ(rgb.DataSize(), 5 * 3 * 3);
  ExpectUpright(rgb, cRGB5x3);

  TGLBitmap32 rgba;
  rgba.Assign(LoadFixture("rgba3x2.bmp").get());
  EXPECT_EQ(rgba.ColorFormat, static_cast<GLenum>(GL_BGRA));
  ExpectUpright(rgba, cRGBA3x2);
}

TEST_F(Bitmap32, ConvertsWithoutACurrentContextThroughAPixelBuffer) {
  GLFlags.EXT_bgra = true;
  TGLBitmap32 rgb;
  rgb.Assign(LoadFixture("rgb5x3.bmp").get());
  ExpectUpright(rgb, cRGB5x3);
  EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
}

TEST_F(Bitmap32, ToBitmapGivesTheTopRowFirst) {
  GLFlags.EXT_bgra = false;
  platform::TBitmap src;
  src.SetPixelFormat(platform::TPixelFormat::pf32bit);
  src.SetSize(4, 2);
  for (int32_t x = 0; x < 4; ++x) {
    uint8_t* top = src.ScanLine(0) + 4 * x;
    top[0] = 1, top[1] = 2, top[2] = 3, top[3] = 4;
    uint8_t* bottom = src.ScanLine(1) + 4 * x;
    bottom[0] = 9, bottom[1] = 8, bottom[2] = 7, bottom[3] = 6;
  }
  TGLBitmap32 b;
  b.Assign(&src);
  EXPECT_EQ(b.ScanLine(1)[0], 3);  // R of the top row
  auto back = b.ToBitmap();
  ASSERT_TRUE(back);
  EXPECT_EQ(0, std::memcmp(back->ScanLine(0), src.ScanLine(0), 16));
  EXPECT_EQ(0, std::memcmp(back->ScanLine(1), src.ScanLine(1), 16));
}

// When the driver lacks the image's format nothing is converted and the image keeps its
// layout, whose block is smaller than RGBA of its size: it has no RGBA picture to give, so
// ToBitmap gives none, and a picture image assigned from it is left without a picture.
TEST_F(Bitmap32, AnImageTheDriverCannotConvertGivesNoBitmap) {
  StartContext();
  ASSERT_TRUE(GLFlags.EXT_bgra);
  struct TCase {
    const char* Name;
    std::function<void(TGLBitmap32&)> Make;
  } cases[] = {
      {"24-bit rows of a format the driver lacks",
       [](TGLBitmap32& B) {
         B.Assign(LoadFixture("rgb5x3.bmp").get());
         GLFlags.VERSION_1_1 = false;
       }},
      {"one byte a texel",
       [](TGLBitmap32& B) {
         B.SetWidth(16);
         B.SetHeight(4);
         B.SetColorFormat(GL_LUMINANCE);
         B.InternalFormat = tfSIGNED_LUMINANCE8;
         B.SetBlank(false);
         std::memset(B.GetData(), 0x77, static_cast<size_t>(B.DataSize()));
         GLFlags.NV_texture_shader = false;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    gltest::TKeepGLFlags keep;
    TGLBitmap32 b;
    c.Make(b);
    const int64_t size = b.DataSize();
    ASSERT_LT(size, int64_t{b.Width} * b.Height * 4);
    EXPECT_EQ(b.ToBitmap(), nullptr);
    EXPECT_FALSE(b.IsPlainRGBA());
    EXPECT_EQ(b.DataSize(), size) << "the image keeps its layout";

    TGLPersistentImage image(nullptr);
    platform::TBitmap old;
    old.SetPixelFormat(platform::TPixelFormat::pf32bit);
    old.SetSize(2, 2);
    image.Picture()->SetGraphic(&old);
    image.Assign(&b);
    EXPECT_EQ(image.Picture()->Graphic(), nullptr);
  }
}

TEST_F(Bitmap32, BlankStateAndStorage) {
  TGLBitmap32 b;
  EXPECT_FALSE(b.Blank());
  EXPECT_TRUE(b.IsEmpty());
  b.SetWidth(512);
  b.SetHeight(512);
  EXPECT_TRUE(b.Blank());
  b.SetBlank(false);
  EXPECT_EQ(b.DataSize(), 1048576);
  EXPECT_EQ(b.ScanLine(0), b.GetData());
  EXPECT_EQ(b.ScanLine(511) - b.ScanLine(0), 1046528);

  TGLBitmap32 blank;
  blank.SetWidth(4);
  blank.SetHeight(4);
  TGLBitmap32 copy;
  copy.Assign(&blank);
  EXPECT_TRUE(copy.Blank());
  EXPECT_EQ(copy.Width, 4);

  copy.Assign(nullptr);
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_TRUE(copy.IsPlainRGBA());
  EXPECT_THROW(b.SetWidth(-1), platform::EAssertionFailed);
}

// An image given a new size (or depth) has no pixels for that size until SetBlank(false):
// turning it into plain RGBA converts nothing, where the driver would read the old, smaller
// block as the new size. Once given storage, it holds its new size.
TEST_F(Bitmap32, ConvertingAnImageResizedWithoutItsPixelsReadsNoOldBlock) {
  StartContext();
  struct TCase {
    const char* Name;
    int32_t W, H, D;
  } cases[] = {
      {"wider", 64, 2, 1},
      {"deeper, then taller", 2, 32, 3},
      {"a 3D image's depth only", 2, 2, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGLBitmap32 b;
    b.SetWidth(2);
    b.SetHeight(2);
    b.SetDepth(1);
    b.SetBlank(false);
    std::memset(b.GetData(), 0x5A, static_cast<size_t>(b.DataSize()));  // 16 bytes
    b.SetDepth(c.D);
    b.SetWidth(c.W);
    b.SetHeight(c.H);
    ASSERT_TRUE(b.Blank());
    b.MakePlainRGBA();
    EXPECT_TRUE(b.IsPlainRGBA());
    EXPECT_EQ(b.StoredSize(), 0u) << "pixels were made up from a block of another size";
    b.SetBlank(false);
    EXPECT_EQ(b.DataSize(), int64_t{c.W} * c.H * 4);
    EXPECT_EQ(b.ScanLine(c.H - 1) - b.ScanLine(0), int64_t{c.H - 1} * c.W * 4);
  }
}

// Sizes are reckoned in 64 bits; a block beyond the 32-bit byte count is refused with the
// out-of-memory error before the image changes.
TEST_F(Bitmap32, HugeSizesAreCountedWholeAndRefused) {
  struct Case {
    int32_t W, H;
    int64_t Bytes;
  };
  for (const Case c : {Case{32768, 32768, 4294967296}, Case{32768, 32769, 4295098368}, Case{65536, 8192, 2147483648}}) {
    SCOPED_TRACE(c.H);
    TGLBitmap32 b;
    b.SetWidth(c.W);
    b.SetHeight(c.H);
    EXPECT_EQ(b.DataSize(), c.Bytes);
    EXPECT_THROW(b.SetBlank(false), platform::EOutOfMemory);
    EXPECT_TRUE(b.Blank());
    EXPECT_EQ(b.StoredSize(), 0u);

    TGLBaseImage big;
    big.Width = c.W;
    big.Height = c.H;
    TGLBitmap32 target;
    target.SetWidth(2);
    target.SetHeight(2);
    target.SetBlank(false);
    target.ScanLine(1)[7] = 99;
    EXPECT_THROW(target.Assign(&big), platform::EOutOfMemory);
    EXPECT_EQ(target.Width, 2);
    EXPECT_EQ(target.Height, 2);
    EXPECT_FALSE(target.Blank());
    EXPECT_EQ(target.ScanLine(1)[7], 99);
  }
}

TEST_F(Bitmap32, PerTexelOperations) {
  TGLBitmap32 b;
  b.SetWidth(2);
  b.SetHeight(1);
  b.SetBlank(false);
  const uint8_t px[8] = {0, 0, 0, 7, 200, 100, 30, 7};
  std::memcpy(b.ScanLine(0), px, 8);
  b.SetAlphaTransparentForColor(0);  // black
  EXPECT_EQ(b.ScanLine(0)[3], 0);
  EXPECT_EQ(b.ScanLine(0)[7], 255);
  b.SetAlphaFromIntensity();
  EXPECT_EQ(b.ScanLine(0)[7], 110);
  b.InvertAlpha();
  EXPECT_EQ(b.ScanLine(0)[7], 145);
  b.GammaCorrection(1);
  b.BrightnessCorrection(1);
  EXPECT_EQ(0, std::memcmp(b.ScanLine(0), px, 3));
  b.BrightnessCorrection(2);
  EXPECT_EQ(b.ScanLine(0)[4], 255);  // 200 -> 255
  EXPECT_EQ(b.ScanLine(0)[6], 60);
  EXPECT_THROW(b.GammaCorrection(0), platform::EAssertionFailed);

  // Made wider, a bitmap is blank and its old block too small for the new size: the normal
  // map leaves it alone instead of reading past it.
  TGLBitmap32 stale;
  stale.SetWidth(2);
  stale.SetHeight(2);
  stale.SetBlank(false);
  std::memset(stale.GetData(), 16, 16);
  stale.SetWidth(64);
  stale.HeightToNormalMap(1, false, false);
  EXPECT_EQ(std::vector<uint8_t>(stale.GetData(), stale.GetData() + 16), std::vector<uint8_t>(16, 16));

  TGLBitmap32 flat;
  flat.SetWidth(4);
  flat.SetHeight(4);
  flat.SetBlank(false);
  std::memset(flat.GetData(), 90, 64);
  flat.HeightToNormalMap(0.5f, true, false);
  for (int32_t i = 0; i < 16; ++i) {
    const uint8_t* t = flat.GetData() + 4 * i;
    EXPECT_EQ(t[0], 128);
    EXPECT_EQ(t[1], 128);
    EXPECT_EQ(t[2], 255);
    EXPECT_EQ(t[3], 255);
  }
}

std::vector<uint8_t> Gradient(int32_t W, int32_t H) {
  std::vector<uint8_t> p(static_cast<size_t>(W) * H * 4);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      uint8_t* t = p.data() + (static_cast<size_t>(y) * W + x) * 4;
      t[0] = static_cast<uint8_t>(x);
      t[1] = static_cast<uint8_t>(y);
      t[2] = static_cast<uint8_t>(x * 7 + y * 3);
      t[3] = static_cast<uint8_t>(255 - x);
    }
  return p;
}

TEST_F(Bitmap32, NonPowerOfTwoUploadReadsBackIdentical) {
  StartContext();
  ASSERT_TRUE(GLFlags.ARB_texture_non_power_of_two);
  const auto src = Gradient(300, 200);
  TGLBitmap32 b;
  b.SetWidth(300);
  b.SetHeight(200);
  b.SetBlank(false);
  std::memcpy(b.GetData(), src.data(), src.size());
  GLuint name = 0;
  GL.glGenTextures(1, &name);
  GL.glBindTexture(GL_TEXTURE_2D, name);
  int32_t w = 0, h = 0, d = 0;
  EXPECT_TRUE(b.UploadToTexture(GL_TEXTURE_2D, 1, GL_RGBA8, w, h, d));
  EXPECT_EQ(GL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  std::vector<uint8_t> back(src.size());
  GL.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back, src);
  GL.glDeleteTextures(1, &name);
}

TEST_F(Bitmap32, WithoutNonPowerOfTwoTheImageIsScaledUp) {
  StartContext();
  GLFlags.ARB_texture_non_power_of_two = false;
  const auto src = Gradient(300, 200);
  TGLBitmap32 b;
  b.SetWidth(300);
  b.SetHeight(200);
  b.SetBlank(false);
  std::memcpy(b.GetData(), src.data(), src.size());
  GLuint name = 0;
  GL.glGenTextures(1, &name);
  GL.glBindTexture(GL_TEXTURE_2D, name);
  int32_t w = 0, h = 0, d = 0;
  EXPECT_TRUE(b.UploadToTexture(GL_TEXTURE_2D, 1, GL_RGBA8, w, h, d));
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 256);
  GLint tw = 0, th = 0;
  GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
  GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
  EXPECT_EQ(tw, 512);
  EXPECT_EQ(th, 256);
  std::vector<uint8_t> expected(512 * 256 * 4);
  ASSERT_EQ(gluScaleImage(GL_RGBA, 300, 200, GL_UNSIGNED_BYTE, src.data(), 512, 256, GL_UNSIGNED_BYTE,
                          expected.data()),
            0);
  std::vector<uint8_t> back(expected.size());
  GL.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back, expected);
  GL.glDeleteTextures(1, &name);
}

// Every level, face, slice and layer of a layout reaches its place in the texture; a cube
// map that needs rescaling keeps each face's own pixels.
TEST_F(Bitmap32, UploadsEveryLevelFaceAndSliceOfTheLayout) {
  struct Case {
    const char* Name;
    GLenum Target;
    int32_t W, H, D, Levels;
    bool Cube, Array, PowerOfTwoOnly;
  };
  const Case cases[] = {
      {"mipmapped 2D", GL_TEXTURE_2D, 4, 4, 0, 3, false, false, false},
      {"cube map", GL_TEXTURE_CUBE_MAP, 4, 4, 0, 2, true, false, false},
      {"3D", GL_TEXTURE_3D, 4, 2, 4, 2, false, false, false},
      {"2D array", GL_TEXTURE_2D_ARRAY, 4, 2, 3, 2, false, true, false},
      {"1D array", GL_TEXTURE_1D_ARRAY, 4, 3, 0, 2, false, true, false},
      {"cube map rescaled", GL_TEXTURE_CUBE_MAP, 3, 3, 0, 1, true, false, true},
  };
  StartContext();
  const TGLFlags driver = GLFlags;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    GLFlags = driver;
    if (c.PowerOfTwoOnly) GLFlags.ARB_texture_non_power_of_two = false;
    TGLBitmap32 b;
    b.SetWidth(c.W);
    b.SetHeight(c.H);
    b.SetDepth(c.D);
    b.SetCubeMap(c.Cube);
    b.SetTextureArray(c.Array);
    b.LevelCount = c.Levels;
    b.SetBlank(false);
    const int32_t faces = c.Cube ? 6 : 1;
    int32_t perFace = 0;
    for (int32_t l = 0; l < c.Levels; ++l) perFace += b.LevelSize(l);
    for (int32_t f = 0; f < faces; ++f)
      for (int32_t l = 0, at = f * perFace; l < c.Levels; at += b.LevelSize(l), ++l) b.LevelOffsets.push_back(at);
    // Each face uniform in its own colour; levels and slices told apart by their bytes.
    for (int32_t i = 0; i < b.DataSize(); ++i)
      b.GetData()[i] = c.Cube ? static_cast<uint8_t>(40 * (i / perFace) + (i % 4 == 3 ? 5 : i % 4))
                              : static_cast<uint8_t>(i * 7 + 1);
    GLuint name = 0;
    GL.glGenTextures(1, &name);
    GL.glBindTexture(c.Target, name);
    int32_t w = 0, h = 0, d = 0;
    ASSERT_TRUE(b.UploadToTexture(c.Target, 0, GL_RGBA8, w, h, d));
    EXPECT_EQ(GL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int32_t f = 0; f < faces; ++f) {
      const GLenum face = c.Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f) : c.Target;
      for (int32_t l = 0; l < c.Levels; ++l) {
        GLint tw = 0;
        GL.glGetTexLevelParameteriv(face, l, GL_TEXTURE_WIDTH, &tw);
        EXPECT_EQ(tw, std::max(1, w >> l)) << "face " << f << " level " << l;
        const size_t bytes = c.PowerOfTwoOnly ? static_cast<size_t>(w * h * 4) : static_cast<size_t>(b.LevelSize(l));
        std::vector<uint8_t> back(bytes);
        GL.glGetTexImage(face, l, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        const uint8_t* src = b.LevelAddress(l, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f));
        std::vector<uint8_t> want;
        for (size_t i = 0; i < bytes; ++i) want.push_back(c.PowerOfTwoOnly ? src[i % 4] : src[i]);  // uniform faces
        EXPECT_EQ(back, want) << "face " << f << " level " << l;
      }
    }
    GL.glDeleteTextures(1, &name);
  }
}

TEST_F(Bitmap32, TwentyFourBitRowsUploadUnskewed) {
  StartContext();
  ASSERT_TRUE(GLFlags.EXT_bgra);
  TGLBitmap32 b;
  b.Assign(LoadFixture("rgb5x3.bmp").get());
  ASSERT_EQ(b.ColorFormat, static_cast<GLenum>(GL_BGR));
  GLuint name = 0;
  GL.glGenTextures(1, &name);
  GL.glBindTexture(GL_TEXTURE_2D, name);
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);  // as the texture's parameters leave it
  int32_t w = 0, h = 0, d = 0;
  EXPECT_TRUE(b.UploadToTexture(GL_TEXTURE_2D, 1, GL_RGBA8, w, h, d));
  std::vector<uint8_t> back(5 * 3 * 4);
  GL.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      const RGBA& e = cRGB5x3[static_cast<size_t>(2 - y)][static_cast<size_t>(x)];
      const uint8_t* t = back.data() + (y * 5 + x) * 4;
      EXPECT_EQ(t[0], e.R) << x << "," << y;
      EXPECT_EQ(t[1], e.G) << x << "," << y;
      EXPECT_EQ(t[2], e.B) << x << "," << y;
    }
  GLint align = 0;
  GL.glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
  EXPECT_EQ(align, 4);
  GL.glDeleteTextures(1, &name);
}

TEST_F(Bitmap32, HostileBMPHeadersAreRefused) {
  const std::vector<std::string> cases = {
      std::string("BM"),                                                  // truncated
      std::string("XX") + std::string(60, '\0'),                          // no signature
  };
  for (const auto& c : cases) {
    platform::TMemoryStream ms;
    ms.WriteBuffer(c.data(), static_cast<int64_t>(c.size()));
    ms.SetPosition(0);
    platform::TBitmap bmp;
    EXPECT_THROW(platform::LoadBitmapFromBMPStream(bmp, ms), platform::EInvalidGraphic);
  }
  // A header that claims 2^31 rows of a tiny width in a 100-byte stream.
  platform::TMemoryStream fixture;
  fixture.LoadFromFile(std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/engine3d/rgb5x3.bmp");
  uint8_t* p = fixture.Memory();
  p[22] = 0xFF, p[23] = 0xFF, p[24] = 0xFF, p[25] = 0x7F;
  fixture.SetPosition(0);
  platform::TBitmap bmp;
  EXPECT_THROW(platform::LoadBitmapFromBMPStream(bmp, fixture), platform::EInvalidGraphic);
}

}  // namespace
