// Applying materials on the live driver: the blending table read back from OpenGL, lighting
// and culling choices, and the application's transparent textured quad, pixel for pixel.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "engine3d/material/gl_material.h"
#include "engine3d/material/gl_shader.h"
#include "engine3d/material/material_library.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "engine3d/material/texture_ex.h"
#include "engine3d/texture/texture_startup.h"
#include "gl_test_support.h"

using namespace engine3d;

namespace {

// Applies materials in a real 16 by 16 memory context and reads the outcome back from OpenGL, so
// the checks see what the driver holds and not what the state cache believes. A test sets
// properties on Material, calls Apply with Info, inspects state or pixels, and usually calls
// UnApply. Info carries the cache of the active context, which ties the two together. The
// texture-coordinate mapping is shared by the process and not reset by the fixture, so tests that
// depend on it set it themselves.
class MaterialApply : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The runtime directory has to be in place before the context code first starts EGL.
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
    // The image classes are registered once per process; finding one of them shows that the step
    // has already run.
    if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
  }
  void SetUp() override {
    Context = std::make_unique<TGLWin32Context>();
    Context->CreateMemoryContext(nullptr, 16, 16, 1);
    Context->Activate();
    // A bare pointer into Context, set again for each test because each has a new context and
    // cache.
    Info.stateCache = &Context->GLStates();
  }
  void TearDown() override {
    // The material goes first, while the context is still current, so anything it has to release
    // in OpenGL finds its context.
    Material.reset();
    Context->Deactivate();
    Context->DestroyContext();
  }
  std::unique_ptr<TGLWin32Context> Context;
  // Created with the fixture, before SetUp makes a context, so building a material must not need
  // one.
  std::unique_ptr<TGLMaterial> Material = std::make_unique<TGLMaterial>();
  TRenderContextInfo Info;
};

// Negative because zero is taken: GL_ZERO is a real expected factor in the bmModulate row.
constexpr GLint cKeep = -1;

// One blending mode and the OpenGL state expected after applying it. AlphaRef counts only when
// AlphaFunc is not cKeep.
struct BlendRow {
  TBlendingMode Mode;
  bool Blend, AlphaTest;
  GLint Src, Dst;    // cKeep: unchanged from the marker values
  GLint AlphaFunc;   // cKeep: unchanged
  float AlphaRef;
};

TEST_F(MaterialApply, BlendingStateFollowsTheTable) {
  const BlendRow rows[] = {
      {bmOpaque, false, false, cKeep, cKeep, cKeep, 0},
      {bmTransparency, true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_GREATER, 0},
      {bmAdditive, true, true, GL_SRC_ALPHA, GL_ONE, GL_GREATER, 0},
      {bmAlphaTest50, false, true, cKeep, cKeep, GL_GEQUAL, 0.5f},
      {bmAlphaTest100, false, true, cKeep, cKeep, GL_GEQUAL, 1.0f},
      {bmModulate, true, true, GL_DST_COLOR, GL_ZERO, GL_GREATER, 0},
      {bmCustom, true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_GREATER, 0},
  };
  for (const BlendRow& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.Mode));
    // Markers that the "unchanged" rows must leave alone.
    Info.stateCache->SetBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
    // The marker values occur in no row, so a mode that writes a function it should leave alone is
    // noticed.
    Info.stateCache->SetAlphaFunc(GL_NOTEQUAL, 0.25f);
    // Both tests start switched on, so the rows expecting false show that Apply really turns them
    // off.
    Info.stateCache->EnableState(gsBlend);
    Info.stateCache->EnableState(gsAlphaTest);
    Material->SetBlendingMode(r.Mode);
    Material->Apply(Info);
    EXPECT_EQ(GL.glIsEnabled(GL_BLEND), r.Blend ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(GL.glIsEnabled(GL_ALPHA_TEST), r.AlphaTest ? GL_TRUE : GL_FALSE);
    GLint src = 0, dst = 0, func = 0;
    GLfloat ref = 0;
    GL.glGetIntegerv(GL_BLEND_SRC, &src);
    GL.glGetIntegerv(GL_BLEND_DST, &dst);
    GL.glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    GL.glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    // For bmOpaque the marker must still be there; for bmAdditive the factors must be GL_SRC_ALPHA
    // and GL_ONE.
    EXPECT_EQ(src, r.Src == cKeep ? GL_ONE_MINUS_DST_ALPHA : r.Src);
    EXPECT_EQ(dst, r.Dst == cKeep ? GL_DST_ALPHA : r.Dst);
    EXPECT_EQ(func, r.AlphaFunc == cKeep ? GL_NOTEQUAL : r.AlphaFunc);
    EXPECT_FLOAT_EQ(ref, r.AlphaFunc == cKeep ? 0.25f : r.AlphaRef);
    // False means that the material wants no further pass.
    EXPECT_FALSE(Material->UnApply(Info));
  }
}

TEST_F(MaterialApply, CustomBlendingUsesItsParameters) {
  Material->SetBlendingMode(bmCustom);
  TGLBlendingParameters& p = *Material->BlendingParams();
  // Custom mode turns blending on only if this is set, while the alpha test follows its own switch
  // and values.
  p.UseBlendFunc = false;
  p.UseAlphaFunc = true;
  p.AlphaFunctType = af_GL_LESS;
  p.AlphaFuncRef = 0.75f;
  Material->Apply(Info);
  EXPECT_EQ(GL.glIsEnabled(GL_BLEND), GL_FALSE);
  GLint func = 0;
  GLfloat ref = 0;
  GL.glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
  GL.glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  EXPECT_EQ(func, GL_LESS);
  EXPECT_FLOAT_EQ(ref, 0.75f);
}

TEST_F(MaterialApply, LightingCullingFogAndDepth) {
  // Info says what the scene has switched on, and the material's options can take lighting and fog
  // away from that.
  Info.lightingOn = true;
  Info.fogOn = true;
  Info.faceCullingOn = true;
  Info.depthTestOn = false;
  Material->FrontProperties()->Diffuse()->SetColor({0.25f, 0.5f, 0.75f, 1});
  Material->SetMaterialOptions({moNoLighting});
  Material->SetFaceCulling(fcCull);
  Material->Apply(Info);
  EXPECT_EQ(GL.glIsEnabled(GL_LIGHTING), GL_FALSE);
  GLfloat c[4] = {};
  GL.glGetFloatv(GL_CURRENT_COLOR, c);
  // With lighting off OpenGL ignores material colours, so the diffuse colour has to travel as the
  // current colour. Green is expected to be 0.5, which differs from the initial current colour of
  // 1.
  EXPECT_FLOAT_EQ(c[1], 0.5f);  // the diffuse colour went out as the current colour
  EXPECT_EQ(GL.glIsEnabled(GL_CULL_FACE), GL_TRUE);
  EXPECT_FALSE(Material->HasBackProperties());
  EXPECT_EQ(GL.glIsEnabled(GL_FOG), GL_TRUE);
  EXPECT_EQ(GL.glIsEnabled(GL_DEPTH_TEST), GL_FALSE);  // the buffer has depth testing off

  Material->SetFaceCulling(fcNoCull);
  // The new set replaces the old one, so moNoLighting is gone and lighting comes back while fog
  // goes off.
  Material->SetMaterialOptions({moIgnoreFog});
  Material->Apply(Info);
  // With culling off back faces can be seen, so after this pass the material has back properties,
  // which it lacked under fcCull.
  EXPECT_TRUE(Material->HasBackProperties());
  EXPECT_EQ(GL.glIsEnabled(GL_CULL_FACE), GL_FALSE);
  EXPECT_EQ(GL.glIsEnabled(GL_LIGHTING), GL_TRUE);
  EXPECT_EQ(GL.glIsEnabled(GL_FOG), GL_FALSE);
}

// The application's material: transparency, no lighting, no fog, the texture replacing the colour.
TEST_F(MaterialApply, TransparentTexturedQuadShowsTexelsOrBackground) {
  constexpr int32_t n = 4;
  std::vector<uint8_t> texels(n * n * 4);
  // The colours differ from texel to texel and stay within a byte: at i = 15 they are 190, 95 and
  // 195. Every third texel, from 0 on, is fully transparent.
  for (int32_t i = 0; i < n * n; ++i) {
    uint8_t* t = texels.data() + 4 * i;
    t[0] = static_cast<uint8_t>(40 + 10 * i);
    t[1] = static_cast<uint8_t>(200 - 7 * i);
    t[2] = static_cast<uint8_t>(i * 13);
    t[3] = (i % 3 == 0) ? 0 : 255;
  }
  TGLBitmap32 b;
  b.SetWidth(n);
  b.SetHeight(n);
  b.SetBlank(false);
  // The copy needs room for n * n * 4 = 64 bytes, so the size is set before the data is asked for.
  std::memcpy(b.GetData(), texels.data(), texels.size());

  Material->SetBlendingMode(bmTransparency);
  Material->SetMaterialOptions({moNoLighting, moIgnoreFog});
  TGLTexture* tex = Material->GetTexture();
  tex->SetTextureMode(tmReplace);
  // Nearest filtering keeps neighbouring texels from mixing, which the exact comparison below
  // relies on.
  tex->SetMinFilter(miNearest);
  tex->SetMagFilter(maNearest);
  tex->SetDisabled(false);
  tex->Image()->GetBitmap32(GL_TEXTURE_2D)->Assign(&b);
  // The pixels went straight into the image's bitmap, so the change is announced for the texture
  // to take them up.
  tex->Image()->NotifyChange(tex->Image());

  GL.glViewport(0, 0, 16, 16);
  // Blue without red matches no texel, as their red is at least 40, so background and texture
  // cannot be confused.
  GL.glClearColor(0, 0, 1, 1);
  GL.glClear(GL_COLOR_BUFFER_BIT);
  Material->Apply(Info);
  // The corners at -1 and 1 fill the viewport, so each of the 4 by 4 texels covers 4 by 4 pixels.
  GL.glBegin(GL_QUADS);
  GL.glTexCoord2f(0, 0), GL.glVertex2f(-1, -1);
  GL.glTexCoord2f(1, 0), GL.glVertex2f(1, -1);
  GL.glTexCoord2f(1, 1), GL.glVertex2f(1, 1);
  GL.glTexCoord2f(0, 1), GL.glVertex2f(-1, 1);
  GL.glEnd();
  EXPECT_FALSE(Material->UnApply(Info));
  std::vector<uint8_t> px(16 * 16 * 4);
  GL.glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      // Both buffers start at the bottom row, so no flip is needed. Pixel x = 5, y = 9 falls in
      // column 1 of row 2, texel 9, whose alpha is 0.
      const uint8_t* t = texels.data() + ((y / 4) * n + x / 4) * 4;
      const uint8_t* p = px.data() + (y * 16 + x) * 4;
      // Alpha 0 fails the greater-than-0 alpha test and leaves the clear colour. Alpha 255 blends
      // with weight 1 for the source and 0 for the background, so the texel arrives unchanged.
      if (t[3] == 0) {
        EXPECT_EQ(p[0], 0) << x << "," << y;
        EXPECT_EQ(p[1], 0) << x << "," << y;
        EXPECT_EQ(p[2], 255) << x << "," << y;
      } else {
        EXPECT_EQ(p[0], t[0]) << x << "," << y;
        EXPECT_EQ(p[1], t[1]) << x << "," << y;
        EXPECT_EQ(p[2], t[2]) << x << "," << y;
      }
    }
  // Releases the OpenGL handles while the context is still active.
  Material->DestroyHandles();
}

TEST_F(MaterialApply, BlendedModes) {
  // The alpha-test modes count as not blended: they drop fragments but mix nothing with the
  // background.
  const std::pair<TBlendingMode, bool> cases[] = {{bmOpaque, false},      {bmTransparency, true}, {bmAdditive, true},
                                                  {bmAlphaTest50, false}, {bmAlphaTest100, false}, {bmModulate, true},
                                                  {bmCustom, true}};
  for (auto [mode, blended] : cases) {
    Material->SetBlendingMode(mode);
    EXPECT_EQ(Material->Blended(), blended) << static_cast<int>(mode);
  }
}

TEST_F(MaterialApply, LinkedLibraryMaterialRendersInstead) {
  TGLMaterialLibrary lib;
  TGLLibMaterial* l = lib.Materials()->Add();
  // Set on the library material alone, so the GL_ONE read back below, where OpenGL starts with
  // GL_ZERO, has to come through the link.
  l->Material()->SetBlendingMode(bmAdditive);
  Material->SetMaterialLibrary(&lib);
  Material->SetLibMaterialName(l->Name());
  EXPECT_EQ(Material->GetLibMaterial(), l);
  EXPECT_TRUE(Material->Blended());
  Material->Apply(Info);
  GLint dst = 0;
  GL.glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(dst, GL_ONE);
  Material->UnApply(Info);
  lib.Materials()->Clear();
  EXPECT_EQ(Material->GetLibMaterial(), nullptr);  // the destroyed library material let go
  // The library object still exists here; the link to it is dropped together with the material.
  EXPECT_EQ(Material->MaterialLibrary(), nullptr);
}

TEST_F(MaterialApply, SelfNamingLibraryMaterialIsACycle) {
  TGLMaterialLibrary lib;
  TGLLibMaterial* l = lib.Materials()->Add();
  // Named without a library: nothing is found, the name is kept.
  l->Material()->SetLibMaterialName(l->Name());
  EXPECT_EQ(l->Material()->GetLibMaterial(), nullptr);
  Material->SetMaterialLibrary(&lib);
  try {
    // The cycle is found while the link is being made, before anything is applied.
    Material->SetLibMaterialName(l->Name());
    FAIL();
  } catch (const EGLMaterial& e) {
    EXPECT_EQ(e.Message(), "Error: Cyclic material reference detected!");
  }
  // The refused link leaves no half-made reference behind.
  EXPECT_EQ(Material->GetLibMaterial(), nullptr);
  // The kept name already points at this material, so giving it the library would close the loop
  // and raises too.
  EXPECT_THROW(l->Material()->SetMaterialLibrary(&lib), EGLMaterial);
}

// Extra texture units: each enabled item binds its texture on its unit with its own texture
// matrix; units the context lacks and disabled items are skipped; user-mapped units above 0
// join the texture-coordinate mapping; unapplying undoes it all.
TEST_F(MaterialApply, ExtraTextureUnitsApplyAndUnApply) {
  GLint units = 0;
  GL.glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  // The cases use units 2 and 3 by number, so the context must have at least four.
  ASSERT_GE(units, 4);
  TGLTextureEx* extra = Material->GetTextureEx();
  struct Case {
    int32_t Index;
    bool Enabled;
    bool Bound;   // the unit ends up with the item's texture
    bool Mapped;  // the unit joins the coordinate mapping
  };
  const Case cases[] = {
      {-3, true, true, false},      // stored as unit 0, which never joins the mapping
      {2, true, true, true},
      {3, false, false, false},     // disabled: skipped
      {units, true, false, false},  // a unit the context does not have
  };
  std::vector<TGLTextureExItem*> items;
  for (const Case& c : cases) {
    TGLTextureExItem* item = extra->Add();
    item->SetTextureIndex(c.Index);
    TGLTexture* t = item->Texture();
    // A blank image gives the item something to bind without needing a picture file.
    t->SetImageClassName("TGLBlankImage");
    t->SetDisabled(!c.Enabled);
    items.push_back(item);
  }
  EXPECT_EQ(items[0]->TextureIndex(), 0);
  items[1]->TextureScale()->SetVector(2, 3, 1);
  // Passing through null and then main starts the mapping at unit 0 alone, mask 1; applying the
  // item on unit 2 should raise it to 5.
  MapTexCoordToNull();
  MapTexCoordToMain();
  extra->Apply(Info);
  // Selects a unit, reads one value and goes back to unit 0, so that checks do not disturb each
  // other.
  auto onUnit = [](int32_t Unit, GLenum What) {
    GL.glActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(Unit));
    GLint v = 0;
    GL.glGetIntegerv(What, &v);
    GL.glActiveTextureARB(GL_TEXTURE0);
    return v;
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "item " << i << " on unit " << cases[i].Index);
    const int32_t unit = items[i]->TextureIndex();
    // A unit the context lacks cannot be selected, so there is nothing to read for it.
    if (unit >= units) continue;
    const GLint bound = onUnit(unit, GL_TEXTURE_BINDING_2D);
    // A binding of 0 ends the test early, so an unbound unit is not mistaken for a match and its
    // item is not asked for a handle.
    EXPECT_EQ(bound != 0 && static_cast<GLuint>(bound) == items[i]->Texture()->GetHandle(), cases[i].Bound);
    // With mask 5, shifting by 2 gives 1 and shifting by 3 gives 0. Unit 0 is in the mask through
    // the main mapping and not through its item.
    EXPECT_EQ((TexCoordMappingMask() >> unit & 1) != 0, cases[i].Mapped || unit == 0);
  }
  GLint active = 0;
  GL.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  GL.glActiveTextureARB(GL_TEXTURE2);
  GLfloat m[16] = {};
  GL.glGetFloatv(GL_TEXTURE_MATRIX, m);
  // Elements 0 and 5 are the x and y scale on the matrix diagonal, taken from the item's
  // TextureScale.
  EXPECT_EQ(m[0], 2);
  EXPECT_EQ(m[5], 3);
  GL.glActiveTextureARB(GL_TEXTURE0);

  extra->UnApply(Info);
  GL.glActiveTextureARB(GL_TEXTURE2);
  EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
  GL.glGetFloatv(GL_TEXTURE_MATRIX, m);
  EXPECT_EQ(m[0], 1) << "the unit's texture matrix was not given back";
  GL.glActiveTextureARB(GL_TEXTURE0);
  EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
  // The mapping outlives this test, so it is left at null for the next one.
  MapTexCoordToNull();
}

// A shader whose set-up fails, under the default failure setting (raise the standard text).
class TFailingShader : public TGLShader {
public:
  using TGLShader::TGLShader;
  // Plain switches that can change between frames, so the same shader can fail once and then
  // succeed.
  bool FailSetUp = false;
  bool FailUnApply = false;

protected:
  void DoInitialize(TRenderContextInfo&, TGLLibMaterial*) override {
    if (FailSetUp) HandleFailedInitialization("");
  }
  void DoApply(TRenderContextInfo&, TGLLibMaterial*) override {}
  bool DoUnApply(TRenderContextInfo&) override {
    if (FailUnApply) throw platform::Exception("unapply failed");
    return false;
  }
};

// A library material whose apply raises (a texture naming a missing picture file, a shader
// whose set-up fails) leaves the texture-coordinate mapping working and no shader applied:
// the next frame applies it again from the start.
TEST_F(MaterialApply, ALibraryMaterialWhoseApplyRaisesLeavesNothingHalfSet) {
  struct TCase {
    const char* Name;
    bool MissingPicture;
    bool FailingShader;
    // 0 puts the shader around the material and 1 puts it inside, so a raise interrupts Apply at
    // different depths.
    int32_t Placement;
  } cases[] = {
      {"missing picture file", true, false, 1},
      {"missing picture file, shader around", true, false, 0},
      {"shader set-up fails", false, true, 0},
      {"shader set-up fails inside", false, true, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGLMaterialLibrary lib;
    TFailingShader shader(nullptr);
    TGLLibMaterial* l = lib.Materials()->Add();
    if (c.MissingPicture) {
      TGLTexture* t = l->Material()->GetTexture();
      t->SetImageClassName("TGLPicFileImage");
      // The cast relies on the class name set just above. Naming the missing file raises nothing
      // yet; the failure comes when Apply needs the picture.
      static_cast<TGLPicFileImage*>(t->Image())->SetPictureFileName("no/such/picture.bmp");
      t->SetDisabled(false);
    }
    shader.FailSetUp = c.FailingShader;
    shader.ShaderPlacement = c.Placement;
    l->SetShader(&shader);
    Material->SetMaterialLibrary(&lib);
    Material->SetLibMaterialName(l->Name());
    // Starting from null makes the switch to main after the raise a real change.
    MapTexCoordToNull();
    EXPECT_THROW(Material->Apply(Info), platform::Exception);
    EXPECT_FALSE(shader.Active());
    // If the raise left a mapping update open, this request would merely be noted and the current
    // mode would stay null.
    MapTexCoordToMain();
    EXPECT_EQ(CurrentTexCoordMappingMode(), mtcmMain) << "the mapping stays frozen";
    MapTexCoordToNull();
    EXPECT_EQ(CurrentTexCoordMappingMode(), mtcmNull);
    // The failure was reported once; the material applies again.
    shader.FailSetUp = false;
    Material->Apply(Info);
    Material->UnApply(Info);
    EXPECT_FALSE(shader.Active());
    // The library and the shader end with this iteration while Material lives on, so the link is
    // cut first.
    Material->SetMaterialLibrary(nullptr);
  }
}

// A library material whose shader's unapply code raises: the raise reaches the caller, the
// shader is no longer applied, and with the shader inside the material the material's texture is
// unapplied as after a last pass. The next frame applies both again.
TEST_F(MaterialApply, ALibraryMaterialWhoseShaderUnApplyRaisesUnappliesItsParts) {
  // Placement decides whether the shader runs around the material (0), inside it (1) or in its
  // place (2).
  for (const int32_t placement : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "shader placement " << placement);
    TGLMaterialLibrary lib;
    TFailingShader shader(nullptr);
    TGLLibMaterial* l = lib.Materials()->Add();
    TGLTexture* t = l->Material()->GetTexture();
    t->SetImageClassName("TGLBlankImage");
    t->SetDisabled(false);
    shader.ShaderPlacement = placement;
    shader.FailUnApply = true;
    l->SetShader(&shader);
    Material->SetMaterialLibrary(&lib);
    Material->SetLibMaterialName(l->Name());
    Material->Apply(Info);
    EXPECT_TRUE(shader.Active());
    // With placement 2 the material's own texture is not applied, so texturing stays off although
    // the shader is active.
    EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_2D), placement == 2 ? GL_FALSE : GL_TRUE);
    try {
      Material->UnApply(Info);
      // Records the failure and carries on, where FAIL would leave the test and skip the remaining
      // placements.
      ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
      EXPECT_EQ(e.Message(), "unapply failed");
    }
    // The shader must count as unapplied even though its own code raised, or the next Apply would
    // start from a wrong state.
    EXPECT_FALSE(shader.Active());
    // Around the material (placement 0), the shader is unapplied after it: the material is.
    EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
    // A second round with the same objects shows that the raise left nothing behind: it applies
    // and unapplies normally.
    shader.FailUnApply = false;
    Material->Apply(Info);
    EXPECT_FALSE(Material->UnApply(Info));
    EXPECT_FALSE(shader.Active());
    EXPECT_EQ(GL.glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
    // Unlinks the material before the library and shader of this iteration are destroyed.
    Material->SetMaterialLibrary(nullptr);
  }
}

}  // namespace
