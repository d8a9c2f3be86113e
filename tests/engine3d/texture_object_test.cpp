// The texture object on the live driver: lazy upload, the error picture, memory estimate,
// alpha modes, registries and binding on texture units.
#include <gtest/gtest.h>

#include "common/test_paths.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/base/file_io.h"
#include "engine3d/base/file_utils.h"
#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/material/material_library.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/texture/texture_startup.h"
#include "gl_test_support.h"
#include "platform/graphics/picture.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/stream.h"

using namespace engine3d;

namespace {

void EnsureTextureStartUp() {
  if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
}

class TextureObject : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
    EnsureTextureStartUp();
    // The driver's capability flags are read once per process, at the first activation:
    // have them read now, so that every test's saved flags are the driver's whichever
    // suites ran before.
    TGLWin32Context probe;
    probe.CreateMemoryContext(nullptr, 1, 1, 1);
    probe.Activate();
    probe.Deactivate();
    probe.DestroyContext();
  }
  void StartContext() {
    Context = std::make_unique<TGLWin32Context>();
    Context->CreateMemoryContext(nullptr, 16, 16, 1);
    Context->Activate();
    Info.stateCache = &Context->GLStates();
  }
  void TearDown() override {
    Texture.reset();
    if (!Context) return;
    Context->Deactivate();
    Context->DestroyContext();
  }
  // A 4 x 2 picture into the texture's persistent image through its bitmap, as the application does.
  void AssignPicture(const std::vector<uint8_t>& RGBAGLOrder, int32_t W, int32_t H) {
    TGLBitmap32 b;
    b.SetWidth(W);
    b.SetHeight(H);
    b.SetBlank(false);
    std::memcpy(b.GetData(), RGBAGLOrder.data(), RGBAGLOrder.size());
    Texture->Image()->GetBitmap32(GL_TEXTURE_2D)->Assign(&b);
    Texture->Image()->NotifyChange(Texture->Image());
  }
  std::vector<uint8_t> ReadBack(int32_t W, int32_t H) {
    std::vector<uint8_t> p(static_cast<size_t>(W) * H * 4);
    GL.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  gltest::TKeepGLFlags KeepFlags;
  std::unique_ptr<TGLWin32Context> Context;
  std::unique_ptr<TGLTexture> Texture = std::make_unique<TGLTexture>();
  TRenderContextInfo Info;
};

TEST_F(TextureObject, NewTextureDefaults) {
  EXPECT_TRUE(Texture->Disabled());
  EXPECT_EQ(Texture->ImageClassName(), "TGLPersistentImage");
  EXPECT_EQ(Texture->TextureMode(), tmDecal);
  EXPECT_EQ(Texture->MinFilter(), miLinearMipmapLinear);
  EXPECT_EQ(Texture->MagFilter(), maLinear);
  EXPECT_TRUE(Texture->ImageChangedFlag());
  EXPECT_TRUE(Texture->ParamsChangedFlag());
  TGLBitmap32* b = Texture->Image()->GetBitmap32(GL_TEXTURE_2D);
  EXPECT_TRUE(b->IsEmpty());
  Texture->SetTextureFormat(tfNormalMap);
  EXPECT_EQ(Texture->TextureFormat(), tfRGB);
}

TEST_F(TextureObject, ImageClassesAreFoundByExactName) {
  ASSERT_NE(FindGLTextureImageClass("TGLBlankImage"), nullptr);
  EXPECT_EQ(FindGLTextureImageClass("tglblankimage"), nullptr);
  try {
    Texture->SetImageClassName("TGLNoSuchImage");
    FAIL();
  } catch (const ETexture& e) {
    EXPECT_EQ(e.Message(), "Make sure you include the unit for TGLNoSuchImage in your uses clause");
  }
  EXPECT_EQ(Texture->ImageClassName(), "TGLPersistentImage");
}

TEST_F(TextureObject, BlankImageTargets) {
  Texture->SetImageClassName("TGLBlankImage");
  auto* blank = dynamic_cast<TGLBlankImage*>(Texture->Image());
  ASSERT_NE(blank, nullptr);
  blank->SetWidth(0);
  EXPECT_EQ(blank->GetWidth(), 1);
  blank->SetHeight(1);
  EXPECT_EQ(blank->NativeTarget(), static_cast<GLenum>(GL_TEXTURE_1D));
  Texture->SetTextureFormatEx(tfFLOAT_RGBA16);
  EXPECT_EQ(blank->NativeTarget(), static_cast<GLenum>(GL_TEXTURE_RECTANGLE));
  EXPECT_TRUE(Texture->TargetChangedFlag());
}

TEST_F(TextureObject, RequiredMemoryCountsTheMipmaps) {
  Texture->SetImageClassName("TGLBlankImage");  // 256 x 256
  EXPECT_EQ(Texture->RequiredMemory(), 349524);
}

TEST_F(TextureObject, UploadsOnceThenOnlyReturnsTheName) {
  StartContext();
  Texture->SetMinFilter(miNearest);
  std::vector<uint8_t> px(4 * 2 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 5);
  AssignPicture(px, 4, 2);
  EXPECT_TRUE(Texture->ImageChangedFlag());
  const GLuint name = Texture->GetHandle();
  ASSERT_NE(name, 0u);
  EXPECT_FALSE(Texture->ImageChangedFlag());
  EXPECT_EQ(ReadBack(4, 2), px);
  EXPECT_EQ(Texture->TexWidth, 4);
  EXPECT_EQ(Texture->TexHeight, 2);
  EXPECT_EQ(Texture->GetHandle(), name);
  Texture->DestroyHandles();
}

TEST_F(TextureObject, TopLeftColourTransparentKeysOnTheTopLeftTexel) {
  StartContext();
  Texture->SetMinFilter(miNearest);
  Texture->SetImageAlpha(tiaTopLeftPointColorTransparent);
  // OpenGL order: row 0 (the bottom of the picture) red, row 1 (the top) green.
  std::vector<uint8_t> px;
  for (int i = 0; i < 4; ++i) px.insert(px.end(), {255, 0, 0, 255});
  for (int i = 0; i < 4; ++i) px.insert(px.end(), {0, 255, 0, 255});
  AssignPicture(px, 4, 2);
  ASSERT_NE(Texture->GetHandle(), 0u);
  const auto back = ReadBack(4, 2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back[4 * i + 3], 255) << "bottom row stays opaque";
    EXPECT_EQ(back[16 + 4 * i + 3], 0) << "top row has the top-left colour";
  }
  Texture->DestroyHandles();
}

TEST_F(TextureObject, AnUploadErrorLeavesTheErrorPicture) {
  StartContext();
  // Depth storage from colour data: the driver refuses the upload.
  Texture->SetTextureFormatEx(tfDEPTH_COMPONENT24);
  std::vector<uint8_t> px(8 * 8 * 4, 200);
  AssignPicture(px, 8, 8);
  Texture->GetHandle();
  EXPECT_EQ(Texture->ImageClassName(), "TGLBlankImage");
  EXPECT_EQ(Texture->MagFilter(), maNearest);
  EXPECT_EQ(Texture->MinFilter(), miNearest);
  EXPECT_EQ(Texture->TextureFormatEx(), tfRGB8);
  const GLuint name = Texture->GetHandle();
  ASSERT_NE(name, 0u);
  GL.glBindTexture(GL_TEXTURE_2D, name);
  GLint w = 0, h = 0, minf = 0, magf = 0;
  GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minf);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magf);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  EXPECT_EQ(minf, GL_NEAREST);
  EXPECT_EQ(magf, GL_NEAREST);
  EXPECT_EQ(GL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The picture has light letters on black in both halves.
  const auto back = ReadBack(64, 64);
  int lit = 0;
  for (size_t i = 0; i < back.size(); i += 4) lit += back[i] > 128;
  EXPECT_GT(lit, 100);
  EXPECT_LT(lit, 64 * 64 / 2);
  Texture->DestroyHandles();
}

// An error an earlier call left pending is not the upload's: the picture is uploaded and
// the user's image kept.
TEST_F(TextureObject, AnErrorLeftPendingBeforeTheUploadIsNotTheUploads) {
  StartContext();
  Texture->SetMinFilter(miNearest);
  std::vector<uint8_t> px(4 * 2 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 3);
  AssignPicture(px, 4, 2);
  GL.glMateriali(GL_FRONT, GL_SHININESS, 200);  // out of the driver's range: GL_INVALID_VALUE
  ASSERT_NE(Texture->GetHandle(), 0u);
  EXPECT_EQ(Texture->ImageClassName(), "TGLPersistentImage");
  EXPECT_EQ(Texture->MinFilter(), miNearest);
  EXPECT_EQ(ReadBack(4, 2), px);
  Texture->DestroyHandles();
}

// Nor is it the error of the steps before the upload (alpha, normal map, brightness, gamma),
// which turn a 32-bit picture into plain RGBA through the driver: the picture is uploaded.
// (A points object of size 0 left such an error behind.)
TEST_F(TextureObject, AnErrorLeftPendingIsNotTheErrorOfTheStepsBeforeTheUpload) {
  StartContext();
  struct TCase {
    const char* Name;
    std::function<void(TGLTexture&)> Set;
  } cases[] = {
      {"alpha from intensity", [](TGLTexture& T) { T.SetImageAlpha(tiaAlphaFromIntensity); }},
      {"opaque", [](TGLTexture& T) { T.SetImageAlpha(tiaOpaque); }},
      {"super black transparent", [](TGLTexture& T) { T.SetImageAlpha(tiaSuperBlackTransparent); }},
      {"top-left colour transparent", [](TGLTexture& T) { T.SetImageAlpha(tiaTopLeftPointColorTransparent); }},
      {"normal map", [](TGLTexture& T) { T.SetTextureFormat(tfNormalMap); }},
      {"brightness", [](TGLTexture& T) { T.SetImageBrightness(0.5f); }},
      {"gamma", [](TGLTexture& T) { T.SetImageGamma(2); }},
  };
  platform::TBitmap picture;
  picture.SetPixelFormat(platform::TPixelFormat::pf32bit);
  picture.SetSize(4, 2);
  for (int32_t y = 0; y < 2; ++y) std::memset(picture.ScanLine(y), 0x40 + 0x40 * y, 16);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Texture = std::make_unique<TGLTexture>();
    Texture->SetMinFilter(miNearest);
    c.Set(*Texture);
    auto* image = dynamic_cast<TGLPersistentImage*>(Texture->Image());
    ASSERT_NE(image, nullptr);
    image->Picture()->SetGraphic(&picture);
    GL.glPointSize(0);  // GL_INVALID_VALUE, left pending
    GLuint name = 0;
    EXPECT_NO_THROW(name = Texture->GetHandle());
    EXPECT_NE(name, 0u);
    EXPECT_EQ(Texture->ImageClassName(), "TGLPersistentImage");
    GLint w = 0;
    GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 4);
    Texture->DestroyHandles();
    DrainGLErrors();
  }
}

// What the textures uploaded without pixels at sizes a file or a form gave may reserve
// together, lowered to Extra bytes beyond what they hold for the length of a test.
class TBlankBudgetScope {
public:
  explicit TBlankBudgetScope(int64_t Extra) : FSaved(TGLTexture::BlankImageBudget) {
    TGLTexture::BlankImageBudget = TGLTexture::BlankImagesReserved() + Extra;
  }
  ~TBlankBudgetScope() { TGLTexture::BlankImageBudget = FSaved; }
  TBlankBudgetScope(const TBlankBudgetScope&) = delete;
  TBlankBudgetScope& operator=(const TBlankBudgetScope&) = delete;

private:
  int64_t FSaved;
};

// What the driver holds of a texture: its target and its first level's size (a cube map's
// first face).
struct TUploaded {
  GLenum Target = 0;
  GLint Width = 0, Height = 0;
  bool operator==(const TUploaded&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TUploaded& U) {
  return Out << std::hex << U.Target << std::dec << " " << U.Width << " x " << U.Height;
}

TUploaded Uploaded(TGLTexture& T) {
  const GLuint name = T.GetHandle();
  TUploaded u;
  u.Target = T.Image()->NativeTarget();
  GL.glBindTexture(u.Target, name);
  const GLenum level = u.Target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X) : u.Target;
  GL.glGetTexLevelParameteriv(level, 0, GL_TEXTURE_WIDTH, &u.Width);
  GL.glGetTexLevelParameteriv(level, 0, GL_TEXTURE_HEIGHT, &u.Height);
  EXPECT_EQ(u.Width, T.TexWidth);
  EXPECT_EQ(u.Height, T.TexHeight);
  GL.glBindTexture(u.Target, 0);
  return u;
}

// A texture of a blank or float-data image of the given size, asked for by the program.
std::unique_ptr<TGLTexture> ProgramBlank(const char* ImageClass, int32_t W, int32_t H, bool CubeMap = false,
                                         TGLTextureFormat Format = tfDefault) {
  auto t = std::make_unique<TGLTexture>();
  t->SetMinFilter(miNearest);
  t->SetTextureFormat(Format);
  t->SetImageClassName(ImageClass);
  if (auto* b = dynamic_cast<TGLBlankImage*>(t->Image())) {
    b->SetWidth(W);
    b->SetHeight(H);
    b->SetCubeMap(CubeMap);
  } else if (auto* f = dynamic_cast<TGLFloatDataImage*>(t->Image())) {
    f->SetWidth(W);
    f->SetHeight(H);
  }
  return t;
}

// Blank images of the sizes a program asks for are made whole, whatever the textures made
// before them took: a 4096 x 4096 cube map had only its width halved (its faces no longer
// square: the error picture), later ones were cut to one texel (a render target into which a
// copy then copied nothing), a float-data image of 4096 x 4096 RGBA32F to 2048 x 4096.
TEST_F(TextureObject, BlankTexturesAProgramAsksForAreMadeWhole) {
  StartContext();
  const TBlankBudgetScope budget(1 << 20);
  const int64_t before = TGLTexture::BlankImagesReserved();
  struct TCase {
    const char* What;
    const char* ImageClass;  // not the error picture's
    std::unique_ptr<TGLTexture> Texture;
    TUploaded Expected;
  };
  TCase cases[] = {
      {"2D, 1024 x 1024", "TGLBlankImage", ProgramBlank("TGLBlankImage", 1024, 1024), {GL_TEXTURE_2D, 1024, 1024}},
      {"cube map, 512", "TGLBlankImage", ProgramBlank("TGLBlankImage", 512, 512, true),
       {GL_TEXTURE_CUBE_MAP, 512, 512}},
      {"float data, 512 x 512 RGBA32F", "TGLFloatDataImage",
       ProgramBlank("TGLFloatDataImage", 512, 512, false, tfRGBAFloat32), {GL_TEXTURE_2D, 512, 512}},
      {"a 64 x 64 render target after them", "TGLFloatDataImage",
       ProgramBlank("TGLFloatDataImage", 64, 64, false, tfRGBAFloat32), {GL_TEXTURE_2D, 64, 64}},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Uploaded(*c.Texture), c.Expected);
    EXPECT_FALSE(c.Texture->BlankUploadReduced());
    EXPECT_EQ(c.Texture->ImageClassName(), c.ImageClass);
  }
  EXPECT_EQ(TGLTexture::BlankImagesReserved(), before) << "what the program asks for is its own";
  for (TCase& c : cases) c.Texture->DestroyHandles();
}

// A library of one material whose texture has a blank image, written to a form and read back.
std::unique_ptr<TGLMaterialLibrary> BlankFromForm(int32_t W, int32_t H, bool CubeMap) {
  TGLMaterialLibrary written(nullptr);
  written.SetName("Lib");
  TGLTexture* t = written.Materials()->Add()->Material()->GetTexture();
  t->SetMinFilter(miNearest);
  t->SetImageClassName("TGLBlankImage");
  auto* blank = static_cast<TGLBlankImage*>(t->Image());
  blank->SetWidth(W);
  blank->SetHeight(H);
  blank->SetCubeMap(CubeMap);
  platform::TStringStream out;
  platform::TWriter(out).WriteRootComponent(&written);
  auto read = std::make_unique<TGLMaterialLibrary>(nullptr);
  platform::TStringStream in(out.DataString());
  platform::TReader(in).ReadRootComponent(read.get());
  return read;
}

// Sizes a file or a form gives are held to what such textures may reserve together: the
// upload is made smaller (a cube map's faces kept square), the texture says so, and the image
// keeps its size. Once the program asks for the size itself, the texture is made whole.
TEST_F(TextureObject, BlankSizesFromAFileOrAFormAreHeldToTheBudgetAndSaySo) {
  StartContext();
  testing_support::TempDir dir;
  struct TCase {
    const char* What;
    std::function<TGLTexture*()> Make;  // the texture, held by the case
    GLenum Target;
    int64_t Faces;
  };
  std::unique_ptr<TGLTexture> own;
  std::unique_ptr<TGLMaterialLibrary> lib;
  const auto fromFile = [&](const char* ImageClass, const std::string& Text) {
    own = ProgramBlank(ImageClass, 16, 16);
    const std::string name = dir.File("image.txt");
    WriteBytesToFile(name, Text);
    own->Image()->LoadFromFile(name);
    return own.get();
  };
  const auto fromForm = [&](bool CubeMap) {
    lib = BlankFromForm(1024, 1024, CubeMap);
    return lib->Materials()->GetItems(0)->Material()->GetTexture();
  };
  const TCase cases[] = {
      {"a description file",
       [&] { return fromFile("TGLBlankImage", "[BlankImage]\r\nWidth=1024\r\nHeight=1024\r\nDepth=0"); }, GL_TEXTURE_2D,
       1},
      {"a float-data description file",
       [&] { return fromFile("TGLFloatDataImage", "[FloatDataImage]\r\nWidth=1024\r\nHeight=1024"); }, GL_TEXTURE_2D,
       1},
      {"a form", [&] { return fromForm(false); }, GL_TEXTURE_2D, 1},
      {"a cube map in a form", [&] { return fromForm(true); }, GL_TEXTURE_CUBE_MAP, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TBlankBudgetScope budget(1 << 20);
    const int64_t before = TGLTexture::BlankImagesReserved();
    TGLTexture* t = c.Make();
    const TUploaded u = Uploaded(*t);
    EXPECT_EQ(u.Target, c.Target);
    EXPECT_TRUE(t->BlankUploadReduced());
    EXPECT_TRUE(t->Image()->SizeFromFileOrForm());
    if (c.Faces == 6) {
      EXPECT_EQ(u.Width, u.Height) << "a cube map's faces stay square";
    }
    const int64_t reserved = TGLTexture::BlankImagesReserved() - before;
    EXPECT_EQ(reserved, int64_t{u.Width} * u.Height * 4 * c.Faces);
    EXPECT_LE(reserved, 1 << 20);
    EXPECT_GE(reserved, 1 << 18) << "cut more than the budget asks";
    EXPECT_EQ(t->Image()->GetWidth(), 1024) << "the image keeps its size";
    // The program asks for the size: the whole texture, outside the budget.
    if (auto* b = dynamic_cast<TGLBlankImage*>(t->Image())) {
      b->SetWidth(1024);
      b->SetHeight(1024);
    } else if (auto* f = dynamic_cast<TGLFloatDataImage*>(t->Image())) {
      f->SetWidth(1024);
      f->SetHeight(1024);
    }
    EXPECT_FALSE(t->Image()->SizeFromFileOrForm());
    EXPECT_EQ(Uploaded(*t), (TUploaded{c.Target, 1024, 1024}));
    EXPECT_FALSE(t->BlankUploadReduced());
    EXPECT_EQ(TGLTexture::BlankImagesReserved(), before);
    t->DestroyHandles();
    own.reset();
    lib.reset();
  }
}

// What a texture reserves goes with its name: when the texture uploads again, destroys its
// handles, goes, or when its context ends (the reserve stayed, and the next context's
// texture of that size came out one texel wide). A picture's upload brings its pixels and
// reserves nothing.
TEST_F(TextureObject, TheBlankReserveGoesWithTheName) {
  StartContext();
  testing_support::TempDir dir;
  const std::string name = dir.File("blank.txt");
  WriteBytesToFile(name, "[BlankImage]\r\nWidth=512\r\nHeight=512\r\nDepth=0");
  const TBlankBudgetScope budget(1 << 20);
  const int64_t before = TGLTexture::BlankImagesReserved();
  auto t = ProgramBlank("TGLBlankImage", 1, 1);
  t->Image()->LoadFromFile(name);
  const TUploaded whole{GL_TEXTURE_2D, 512, 512};
  EXPECT_EQ(Uploaded(*t), whole);
  EXPECT_FALSE(t->BlankUploadReduced()) << "512 x 512 fits";
  EXPECT_EQ(TGLTexture::BlankImagesReserved() - before, 512 * 512 * 4);
  Context->Deactivate();
  Context->DestroyContext();
  EXPECT_EQ(TGLTexture::BlankImagesReserved(), before) << "the context went with the name";
  StartContext();
  EXPECT_EQ(Uploaded(*t), whole);
  t->DestroyHandles();
  EXPECT_EQ(TGLTexture::BlankImagesReserved(), before);
  EXPECT_EQ(Uploaded(*t), whole);
  t.reset();
  EXPECT_EQ(TGLTexture::BlankImagesReserved(), before);

  Texture->SetMinFilter(miNearest);
  AssignPicture(std::vector<uint8_t>(64 * 64 * 4, 9), 64, 64);
  EXPECT_EQ(Uploaded(*Texture), (TUploaded{GL_TEXTURE_2D, 64, 64}));
  EXPECT_EQ(TGLTexture::BlankImagesReserved(), before);
}

// Fetching a texture's name, its memory estimate and its binding on a unit ask for the image's
// target, which is reported to the texture the first time it changes; fetching the name may
// also put the error picture in place. Each is a notice that reaches the scene's buffers: a
// change handler that frees the object holding the texture ends the call there (a name
// fetched is then 0), touching nothing more of it.
TEST_F(TextureObject, ChangeHandlerFreeingTheTextureAskedForItsTargetOrName) {
  StartContext();
  const TGLFlags driver = GLFlags;
  struct TCase {
    const char* What;
    bool ErrorPicture;  // the target is reported first, then the context cannot take it
    std::function<void(TGLTexture&, TRenderContextInfo&)> Run;
  } cases[] = {
      {"the name, the image's target reported", false,
       [](TGLTexture& t, TRenderContextInfo&) { EXPECT_EQ(t.GetHandle(), 0u); }},
      {"the name, the error picture put in place", true,
       [](TGLTexture& t, TRenderContextInfo&) { EXPECT_EQ(t.GetHandle(), 0u); }},
      {"the memory estimate", false, [](TGLTexture& t, TRenderContextInfo&) { t.RequiredMemory(); }},
      {"Apply", false, [](TGLTexture& t, TRenderContextInfo& i) { t.Apply(i); }},
      {"ApplyAsTextureN", false, [](TGLTexture& t, TRenderContextInfo& i) { t.ApplyAsTextureN(3, i, nullptr); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    GLFlags = driver;
    TGLScene scene(nullptr);
    TGLSceneBuffer buffer;
    scene.AddBuffer(&buffer);
    auto* object = scene.Objects()->AddNewChild<TGLSceneObject>();
    TGLTexture* texture = object->Material()->GetTexture();
    texture->SetImageClassName("TGLBlankImage");
    texture->SetDisabled(false);
    // A 3D image, not yet reported: the image takes its size from the bitmap when asked.
    TGLBitmap32 b;
    b.SetWidth(8);
    b.SetHeight(8);
    b.SetDepth(2);
    b.SetBlank(false);
    std::memset(b.GetData(), 0, static_cast<size_t>(b.DataSize()));
    texture->Image()->GetBitmap32(GL_TEXTURE_2D)->Assign(&b);
    if (c.ErrorPicture) {
      texture->Image()->NotifyChange(texture->Image());
      GLFlags.EXT_texture3D = false;
    }
    TGLSceneObject* doomed = object;
    buffer.OnChange = [&](platform::TObject*) { delete std::exchange(doomed, nullptr); };
    c.Run(*texture, Info);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(scene.Objects()->Count(), 0);
    GLint active = 0;
    GL.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    scene.RemoveBuffer(&buffer);
  }
}

// Images the context cannot take end as the error picture, uploaded once: no target for
// them, or no entry point for their compressed 1D or 3D levels.
TEST_F(TextureObject, ImagesTheContextCannotTakeGiveTheErrorPicture) {
  struct Case {
    const char* Name;
    int32_t Height, Depth;
    bool Compressed;
    bool No3D;  // the context offers no 3D textures
  };
  const Case cases[] = {
      {"3D without 3D textures", 8, 2, false, true},
      {"compressed 3D", 8, 2, true, false},
      {"compressed 1D", 1, 0, true, false},
  };
  StartContext();
  const TGLFlags driver = GLFlags;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    GLFlags = driver;
    if (c.No3D) GLFlags.EXT_texture3D = false;
    Texture = std::make_unique<TGLTexture>();
    Texture->SetImageClassName("TGLBlankImage");
    TGLBitmap32 b;
    b.SetWidth(8);
    b.SetHeight(c.Height);
    b.SetDepth(c.Depth);
    if (c.Compressed) {
      b.InternalFormat = tfCOMPRESSED_RGBA_S3TC_DXT1;
      b.ElementSize = 8;
    }
    b.SetBlank(false);
    std::memset(b.GetData(), 0, static_cast<size_t>(b.DataSize()));
    Texture->Image()->GetBitmap32(GL_TEXTURE_2D)->Assign(&b);
    Texture->Image()->NotifyChange(Texture->Image());
    GLuint name = Texture->GetHandle();
    name = Texture->GetHandle();
    EXPECT_FALSE(Texture->ImageChangedFlag()) << "the upload would be tried again every frame";
    EXPECT_EQ(Texture->Image()->NativeTarget(), static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(Texture->MinFilter(), miNearest);
    ASSERT_NE(name, 0u);
    GL.glBindTexture(GL_TEXTURE_2D, name);
    GLint w = 0;
    GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(GL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Texture->DestroyHandles();
  }
}

TEST_F(TextureObject, ApplyingADisabledTextureSwitchesAllTargetsOff) {
  StartContext();
  Info.stateCache->EnableState(gsTexture2D);
  Info.stateCache->EnableState(gsTextureCubeMap);
  Texture->Apply(Info);
  for (auto s : {gsTexture1D, gsTexture2D, gsTextureRectangle, gsTextureCubeMap, gsTexture3D})
    EXPECT_FALSE(Info.stateCache->States().Contains(s));
  EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
}

TEST_F(TextureObject, ApplyAndUnApplyOnUnitZero) {
  StartContext();
  std::vector<uint8_t> px(4 * 4 * 4, 77);
  AssignPicture(px, 4, 4);
  Texture->SetDisabled(false);
  Texture->SetTextureMode(tmReplace);
  Texture->SetMappingMode(tmmSphere);
  Texture->Apply(Info);
  EXPECT_TRUE(Info.stateCache->States().Contains(gsTexture2D));
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_REPLACE);
  EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_GEN_S), GL_TRUE);
  EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_GEN_R), GL_FALSE);
  Texture->UnApply(Info);
  EXPECT_FALSE(Info.stateCache->States().Contains(gsTexture2D));
  EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_GEN_S), GL_FALSE);
  Texture->DestroyHandles();
}

TEST_F(TextureObject, ApplyAsTextureThreeUsesUnitTwo) {
  StartContext();
  std::vector<uint8_t> px(4 * 4 * 4, 10);
  AssignPicture(px, 4, 4);
  Texture->SetDisabled(false);
  Texture->ApplyAsTextureN(3, Info, nullptr);
  GLint active = 0;
  GL.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  GL.glActiveTexture(GL_TEXTURE2);
  GLint bound = 0;
  GL.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), Texture->GetHandle());
  EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_2D), GL_TRUE);
  GL.glActiveTexture(GL_TEXTURE0);
  Texture->UnApplyAsTextureN(3, Info, false);
  GL.glActiveTexture(GL_TEXTURE2);
  EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
  GL.glActiveTexture(GL_TEXTURE0);
  Texture->DestroyHandles();
}

TEST_F(TextureObject, CubeMapReflectionLoadsTheInverseViewRotation) {
  StartContext();
  ASSERT_TRUE(GLFlags.ARB_texture_cube_map);
  Texture->SetImageClassName("TGLCubeMapImage");
  auto* cube = dynamic_cast<TGLCubeMapImage*>(Texture->Image());
  ASSERT_NE(cube, nullptr);
  platform::TBitmap face;
  face.SetPixelFormat(platform::TPixelFormat::pf24bit);
  face.SetSize(4, 4);
  for (int32_t i = 0; i < 6; ++i) cube->Picture(i)->SetGraphic(&face);
  Texture->SetMappingMode(tmmCubeMapReflection);
  Texture->SetDisabled(false);
  // A view turned 90 degrees about Z.
  TMatrix4f view{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  Info.modelView = &view;
  Texture->Apply(Info);
  EXPECT_TRUE(Info.stateCache->States().Contains(gsTextureCubeMap));
  TMatrix4f t;
  GL.glGetFloatv(GL_TEXTURE_MATRIX, &t[0].X);
  EXPECT_FLOAT_EQ(t[0].Y, -1);
  EXPECT_FLOAT_EQ(t[1].X, 1);
  EXPECT_FLOAT_EQ(t[2].Z, 1);
  EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_GEN_R), GL_TRUE);
  Texture->UnApply(Info);
  GL.glGetFloatv(GL_TEXTURE_MATRIX, &t[0].X);
  EXPECT_FLOAT_EQ(t[0].Y, 0);
  EXPECT_FLOAT_EQ(t[0].X, 1);
  EXPECT_FALSE(Info.stateCache->States().Contains(gsTextureCubeMap));
  Texture->DestroyHandles();
}

TEST_F(TextureObject, GraphicsAreFoundByLowerCasedExtension) {
  const std::string src = std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/engine3d/rgb5x3.bmp";
  testing_support::TempDir dir;  // private: several test runs may share the temporary folder
  const std::string dst = dir.File("ravelt_upper.BMP");
  platform::TMemoryStream ms;
  ms.LoadFromFile(src);
  {
    platform::TFileStream fs(dst, platform::fmCreate);
    fs.WriteBuffer(ms.Memory(), ms.Size());
  }
  auto g = CreateGraphicFromFile(dst);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Width(), 5);
  EXPECT_EQ(g->Height(), 3);
  EXPECT_EQ(CreateGraphicFromFile(dst + ".missing"), nullptr);
  EXPECT_EQ(GetGraphicClassForExtension(".BMP"), platform::TBitmap::StaticClass());
  std::remove(dst.c_str());

  auto* img = dynamic_cast<TGLPersistentImage*>(Texture->Image());
  ASSERT_NE(img, nullptr);
  try {
    img->LoadFromFile(dst);
    FAIL();
  } catch (const ETexture& e) {
    EXPECT_EQ(e.Message(), "Could not open file: " + dst);
  }
}

// A graphic of a format only the GUI layer's list knows: "<width> <height>" as text.
class TTextSizeBitmap : public platform::TBitmap {
  PLATFORM_CLASS(TTextSizeBitmap, platform::TBitmap)
};
PLATFORM_CLASS_INFO(TTextSizeBitmap, platform::TBitmap)

void LoadTextSize(platform::TGraphic& G, platform::TStream& S) {
  std::string text(static_cast<size_t>(S.Size()), '\0');
  S.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  int w = 0, h = 0;
  if (std::sscanf(text.c_str(), "%d %d", &w, &h) != 2) throw platform::EInvalidGraphic("not a size");
  static_cast<platform::TBitmap&>(G).SetSize(w, h);
}

TEST_F(TextureObject, PictureFormatsOfTheGuiLayerReachTheTextureImages) {
  platform::RegisterPictureFileFormat("TSZ", "Text sizes", TTextSizeBitmap::StaticClass(), &LoadTextSize);
  struct TUnregister {
    ~TUnregister() { platform::UnregisterGraphicClass(TTextSizeBitmap::StaticClass()); }
  } unregister;
  const auto formats = ListPictureFormats();
  ASSERT_GE(formats.size(), 2u);
  EXPECT_EQ(formats.front().Extension, "tsz");  // the newest first
  EXPECT_EQ(formats.front().Description, "Text sizes");
  EXPECT_EQ(formats.back().Extension, "bmp");
  EXPECT_EQ(GetGraphicClassForExtension(".TSZ"), TTextSizeBitmap::StaticClass());

  testing_support::TempDir dir;
  const std::string sizes = dir.File("eight_by_three.tsz");
  {
    platform::TFileStream fs(sizes, platform::fmCreate);
    fs.WriteBuffer("8 3", 3);
  }
  // The picture-file image reads it by extension, and keeps only the texels.
  TGLPicFileImage picFile;
  picFile.SetPictureFileName(sizes);
  const TGLBitmap32* texels = picFile.GetBitmap32(GL_TEXTURE_2D);
  ASSERT_NE(texels, nullptr);
  EXPECT_EQ(texels->Width, 8) << "the file was read, then its pixels dropped";
  EXPECT_EQ(picFile.GetWidth(), 8);
  EXPECT_EQ(picFile.GetHeight(), 3);

  // Without file hooks, the persistent image's picture loads an existing file itself; a file
  // of no known format is the picture's error, a missing one the texture's.
  TGLPersistentImage persistent;
  persistent.LoadFromFile(sizes);
  ASSERT_NE(persistent.Picture()->Graphic(), nullptr);
  EXPECT_TRUE(persistent.Picture()->Graphic()->Is<TTextSizeBitmap>());
  EXPECT_EQ(persistent.GetWidth(), 8);
  const std::string unknown = dir.File("eight_by_three.qqq");
  std::rename(sizes.c_str(), unknown.c_str());
  EXPECT_THROW(persistent.LoadFromFile(unknown), platform::EInvalidGraphic);
  EXPECT_THROW(persistent.LoadFromFile(dir.File("gone.tsz")), ETexture);
  EXPECT_EQ(persistent.Picture()->Graphic(), nullptr);

  // With hooks, the name goes to the host, which may serve what is no file at all.
  SetDataStreamHooks(
      [](const std::string& Name, uint16_t) -> std::unique_ptr<platform::TStream> {
        if (Name != "memory:size.tsz") return nullptr;
        auto ms = std::make_unique<platform::TMemoryStream>();
        ms->WriteBuffer("4 2", 3);
        ms->SetPosition(0);
        return ms;
      },
      [](const std::string& Name) { return Name == "memory:size.tsz"; });
  struct TNoHooks {
    ~TNoHooks() { SetDataStreamHooks(nullptr, nullptr); }
  } noHooks;
  persistent.LoadFromFile("memory:size.tsz");
  EXPECT_EQ(persistent.GetWidth(), 4);
  EXPECT_THROW(persistent.LoadFromFile(unknown), ETexture) << "hooks defined: no plain-file loading";
}

}  // namespace
