// Scene objects that draw with a material: passes decided by the material, skipped materials,
// assignment, blending, and camera invariance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/material/material_library.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/scene/scene_buffer.h"
#include "engine3d/texture/texture_startup.h"
#include "gl_test_support.h"

using namespace engine3d;

namespace {

// Counts its draws and keeps the model-view matrix the buffer shows while drawing.
class TCountingObject : public TGLSceneObject {
public:
  using TGLSceneObject::TGLSceneObject;
  // The handler runs last because it may destroy this object, so no member is used after it
  // returns.
  void BuildGeometry(TRenderContextInfo& rci) override {
    ++Draws;
    // Without a buffer the matrix keeps its earlier value, identity at first, and the draw still
    // counts.
    if (rci.buffer) SeenModelView = rci.buffer->ModelViewMatrix;
    if (OnDraw) OnDraw();
  }
  int Draws = 0;
  std::function<void()> OnDraw;  // runs after the draw is counted; may free the object
  TMatrix4f SeenModelView = IdentityHmgMatrix;
};

class TInvariantObject : public TGLCameraInvariantObject {
public:
  using TGLCameraInvariantObject::TGLCameraInvariantObject;
  // Needs a buffer in the render context; the fixture's SetUp puts one there.
  void BuildGeometry(TRenderContextInfo& rci) override { SeenModelView = rci.buffer->ModelViewMatrix; }
  TMatrix4f SeenModelView = IdentityHmgMatrix;
};

// Asks for one extra pass.
class TTwoPassShader : public TGLShader {
public:
  using TGLShader::TGLShader;
  int Applies = 0;
  // Since DoUnApply counts up before comparing, the first call returns true and asks for another
  // pass, and the second returns false. The counter is not reset, so a later render with the same
  // shader gets a single pass.
  int UnApplies = 0;

protected:
  void DoApply(TRenderContextInfo&, TGLLibMaterial*) override { ++Applies; }
  bool DoUnApply(TRenderContextInfo&) override { return ++UnApplies == 1; }
};

// A shader whose user code may free things; it asks for one extra pass.
class THandlerShader : public TGLShader {
public:
  using TGLShader::TGLShader;
  std::function<void()> OnApply, OnUnApply;
  int UnApplies = 0;

protected:
  void DoApply(TRenderContextInfo&, TGLLibMaterial*) override {
    // The exchange empties OnApply before the call. The handler thus runs once, and the function
    // being run lives in a temporary rather than in a shader that the handler may free.
    if (OnApply) std::exchange(OnApply, nullptr)();
  }
  bool DoUnApply(TRenderContextInfo&) override {
    // Worked out before the handler runs, because UnApplies is gone if the handler frees the
    // shader, while this local can still be returned.
    const bool again = ++UnApplies == 1;
    if (OnUnApply) std::exchange(OnUnApply, nullptr)();
    return again;
  }
};

// Asks the context's state cache, the same object that SetUp hands to the render context, and
// reports true if any of the three texture targets is marked as enabled.
bool TextureStateOn(TGLWin32Context& C) {
  const TGLStates s = C.GLStates().States();
  return s.Contains(gsTexture1D) || s.Contains(gsTexture2D) || s.Contains(gsTextureCubeMap);
}

class CustomSceneObjects : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
    // Registers the texture classes only if they are not there yet, so that another suite in the
    // same program may have done it first.
    if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
  }
  void SetUp() override {
    // A new context per test keeps GL state from one test out of the next. It is activated before
    // the tests make GL calls or draw with its state cache.
    Context = std::make_unique<TGLWin32Context>();
    Context->CreateMemoryContext(nullptr, 8, 8, 1);
    Context->Activate();
    Info.stateCache = &Context->GLStates();
    Info.buffer = &Buffer;
  }
  void TearDown() override {
    // The object and the library go while the context is still active, so that GL handles they
    // hold can be released in it. Object goes first because its material links to the library.
    Object.reset();
    Lib.reset();
    Context->Deactivate();
    Context->DestroyContext();
  }
  // A library material with the two-pass shader, linked to the object's material.
  void LinkTwoPassMaterial() {
    // The fixture owns the shader and the library material is only given its pointer, so tests
    // must free Lib before Shader. The library is set on the object's material before the name,
    // because the name is looked up in it.
    Lib = std::make_unique<TGLMaterialLibrary>();
    Shader = std::make_unique<TTwoPassShader>();
    TGLLibMaterial* l = Lib->Materials()->Add();
    l->SetShader(Shader.get());
    Object->Material()->SetMaterialLibrary(Lib.get());
    Object->Material()->SetLibMaterialName(l->Name());
  }
  std::unique_ptr<TGLWin32Context> Context;
  TGLSceneBuffer Buffer;
  TRenderContextInfo Info;
  // Declared before Lib, so that it is destroyed after it if a test leaves both alive.
  std::unique_ptr<TTwoPassShader> Shader;
  std::unique_ptr<TGLMaterialLibrary> Lib;
  // Built with the fixture, before SetUp creates the context. The style keeps the geometry out of
  // a display list, so that Draws counts passes drawn rather than list builds.
  std::unique_ptr<TCountingObject> Object = [] {
    auto o = std::make_unique<TCountingObject>(nullptr);
    o->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
    return o;
  }();
};

TEST_F(CustomSceneObjects, TheMaterialDecidesTheNumberOfPasses) {
  LinkTwoPassMaterial();
  Object->RenderSelf(Info, true, false);
  EXPECT_EQ(Object->Draws, 2);
  // One apply covers both passes: apply, draw, unapply returning true, draw, unapply returning
  // false. That gives two draws and two unapplies.
  EXPECT_EQ(Shader->Applies, 1);
  EXPECT_EQ(Shader->UnApplies, 2);
  Lib.reset();
  Shader.reset();
}

TEST_F(CustomSceneObjects, SkippedMaterialsDrawOnceWithoutApplying) {
  LinkTwoPassMaterial();
  // Info belongs to the fixture, so the flag does not reach other tests.
  Info.skipMaterials = true;
  Object->RenderSelf(Info, true, false);
  EXPECT_EQ(Object->Draws, 1);
  EXPECT_EQ(Shader->Applies, 0);
  Lib.reset();
  Shader.reset();
}

TEST_F(CustomSceneObjects, BlendingFollowsTheMaterialOrItsLibraryMaterial) {
  EXPECT_FALSE(Object->IsBlended());
  // An alpha test drops or keeps whole fragments and mixes nothing with the background, so it does
  // not count as blending.
  Object->Material()->SetBlendingMode(bmAlphaTest50);
  EXPECT_FALSE(Object->IsBlended());
  Object->Material()->SetBlendingMode(bmModulate);
  EXPECT_TRUE(Object->IsBlended());
  Lib = std::make_unique<TGLMaterialLibrary>();
  TGLLibMaterial* l = Lib->Materials()->Add();
  // The object's own material is still set to bmModulate here; once the link resolves, the library
  // material's mode decides instead.
  Object->Material()->SetMaterialLibrary(Lib.get());
  Object->Material()->SetLibMaterialName(l->Name());
  EXPECT_FALSE(Object->IsBlended());  // the library material is opaque
}

TEST_F(CustomSceneObjects, AssignFromAPlainNodeKeepsMaterialAndHint) {
  Object->Material()->SetBlendingMode(bmAdditive);
  Object->Hint = "kept";
  // This class has no material or hint to give, so only the common properties can be copied.
  // Making it invisible proves that the assignment did copy something.
  TGLBaseSceneObject plain(nullptr);
  plain.SetVisible(false);
  Object->Assign(&plain);
  EXPECT_EQ(Object->Material()->BlendingMode(), bmAdditive);
  EXPECT_EQ(Object->Hint, "kept");
  EXPECT_FALSE(Object->Visible());

  // The source now has the same class as the target, so its material and hint replace the values
  // kept above.
  TCountingObject other(nullptr);
  other.Material()->SetBlendingMode(bmTransparency);
  other.Hint = "copied";
  Object->Assign(&other);
  EXPECT_EQ(Object->Material()->BlendingMode(), bmTransparency);
  EXPECT_EQ(Object->Hint, "copied");
}

TEST_F(CustomSceneObjects, OrientationInvarianceIgnoresTheView) {
  TInvariantObject o(nullptr);
  o.ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  o.SetCamInvarianceMode(cimOrientation);
  o.Position()->SetPoint(1, 2, 3);
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glLoadIdentity();
  GL.glRotatef(40, 0, 1, 0);  // a camera turn that must not reach the object
  // The buffer's matrix is made to differ from the 40 degree turn loaded in GL, so a view taken
  // from GL would show up in the values below.
  Buffer.ModelViewMatrix = IdentityHmgMatrix;
  o.RenderSelf(Info, true, false);
  // The expected matrix is a half turn about the X axis with the position carried through it: the
  // diagonal is 1, -1, -1 and (1, 2, 3) becomes (1, -2, -3). No trace of the 40 degree turn may
  // appear.
  EXPECT_FLOAT_EQ(o.SeenModelView[0].X, 1);
  EXPECT_FLOAT_EQ(o.SeenModelView[1].Y, -1);
  EXPECT_FLOAT_EQ(o.SeenModelView[2].Z, -1);
  EXPECT_FLOAT_EQ(o.SeenModelView[3].X, 1);
  EXPECT_FLOAT_EQ(o.SeenModelView[3].Y, -2);
  EXPECT_FLOAT_EQ(o.SeenModelView[3].Z, -3);
  EXPECT_FLOAT_EQ(Buffer.ModelViewMatrix[3].X, 0);  // popped again
  TMatrix4f after;
  GL.glGetFloatv(GL_MODELVIEW_MATRIX, &after[0].X);
  // A turn by 40 degrees about Y puts -sin(40), about -0.643, in this element. It would be 0 if
  // the object's own matrix had been left in GL.
  EXPECT_NEAR(after[0].Z, -std::sin(40 * 3.14159265f / 180), 1e-5);  // the caller's matrix is back
}

// Texture-needed handlers run while a texture is fetched (GetHandle, a material's Apply)
// may free the texture, its library material or the object being drawn: the running call
// stops without touching them and leaves no texture state on.
TEST_F(CustomSceneObjects, TextureNeededHandlersFreeingWhatIsFetched) {
  // Prepares a texture whose picture must come from a file, so that fetching it calls the
  // OnTextureNeeded handler. The image class is set first, since the cast relies on Image() being
  // of that class.
  const auto picFile = [](TGLTexture* T) {
    T->SetImageClassName("TGLPicFileImage");
    static_cast<TGLPicFileImage*>(T->Image())->SetPictureFileName("never-read.bmp");
    T->SetDisabled(false);
  };
  {
    SCOPED_TRACE("a texture freed in its GetHandle");
    // Held by a plain pointer because the handler deletes it; an owning pointer would delete it a
    // second time.
    auto* t = new TGLTexture(nullptr);
    t->OnTextureNeeded = [&](platform::TObject*, std::string&) { delete t; };
    picFile(t);
    EXPECT_EQ(t->GetHandle(), 0u);
  }
  {
    SCOPED_TRACE("a library material freed in its texture's GetHandle");
    Lib = std::make_unique<TGLMaterialLibrary>();
    TGLTexture* t = Lib->Materials()->Add()->Material()->GetTexture();
    Lib->OnTextureNeeded = [&](platform::TObject*, std::string&) { Lib->Materials()->Delete(0); };
    picFile(t);
    EXPECT_EQ(t->GetHandle(), 0u);
    Lib.reset();
  }
  for (const bool wholeLibrary : {false, true}) {
    SCOPED_TRACE(wholeLibrary ? "the library freed while its materials are readied"
                              : "library materials freed while the library's materials are readied");
    Lib = std::make_unique<TGLMaterialLibrary>();
    int calls = 0;
    Lib->OnTextureNeeded = [&](platform::TObject*, std::string&) {
      ++calls;
      if (wholeLibrary) Lib.reset();
      else Lib->Materials()->Delete(0);  // the material being readied, then the next one
    };
    for (int i = 0; i < 4; ++i) picFile(Lib->Materials()->Add()->Material()->GetTexture());
    // Copied beforehand because the handler may empty Lib while PrepareBuildList is still running.
    TGLMaterialLibrary* lib = Lib.get();
    lib->Materials()->PrepareBuildList();
    // Freeing the library must end the loop after the first call. Deleting one material per call
    // takes four calls to empty the list of four, so the loop has to cope with items moving down
    // as it goes. Lib is null in the first case, hence the condition before reading its count.
    EXPECT_EQ(calls, wholeLibrary ? 1 : 4);
    if (!wholeLibrary) { EXPECT_EQ(Lib->Materials()->Count(), 0); }
    Lib.reset();
  }
  {
    SCOPED_TRACE("the drawn object's library material freed while it is applied");
    Lib = std::make_unique<TGLMaterialLibrary>();
    TGLLibMaterial* l = Lib->Materials()->Add();
    Lib->OnTextureNeeded = [&](platform::TObject*, std::string&) { Lib->Materials()->Delete(0); };
    picFile(l->Material()->GetTexture());
    Object->Material()->SetMaterialLibrary(Lib.get());
    Object->Material()->SetLibMaterialName(l->Name());
    Object->RenderSelf(Info, true, false);
    // Losing the library material during its apply does not cancel the drawing: the object is
    // still drawn once.
    EXPECT_EQ(Object->Draws, 1);
    EXPECT_FALSE(TextureStateOn(*Context));
    Lib.reset();
  }
  {
    SCOPED_TRACE("the drawn object freed by its own texture's handler, which names a picture");
    TGLTexture* t = Object->Material()->GetTexture();
    t->OnTextureNeeded = [&](platform::TObject*, std::string& Name) {
      Object.reset();
      // Naming a real picture gives the fetch something it could load, so the call has to notice
      // that the texture is gone instead of failing on a missing file.
      Name = std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/engine3d/rgb5x3.bmp";
    };
    picFile(t);
    TCountingObject* o = Object.get();
    o->RenderSelf(Info, true, false);
    EXPECT_EQ(Object, nullptr);
    EXPECT_FALSE(TextureStateOn(*Context));
  }
}

// Shader code that frees the library material applying it, or the shader itself, in the
// middle of Apply or UnApply: the material's calls stop there, the shader is unapplied and
// the object draws again afterwards without the freed material.
TEST_F(CustomSceneObjects, ShaderCodeFreeingItsLibraryMaterial) {
  enum class TWhen { Apply, UnApply };
  struct Case {
    // Used as the shader's ShaderPlacement. The material is freed at values 0, 1 and 2 both in
    // apply and in unapply; the shader itself is freed only at 1.
    int32_t Placement;
    TWhen When;
    bool FreeShader;
  };
  for (const Case& c : {Case{0, TWhen::Apply, false}, Case{1, TWhen::Apply, false}, Case{2, TWhen::Apply, false},
                        Case{0, TWhen::UnApply, false}, Case{1, TWhen::UnApply, false},
                        Case{2, TWhen::UnApply, false}, Case{1, TWhen::Apply, true},
                        Case{1, TWhen::UnApply, true}}) {
    SCOPED_TRACE("placement " + std::to_string(c.Placement) + (c.When == TWhen::Apply ? " apply" : " unapply") +
                 (c.FreeShader ? ", the shader freed" : ""));
    Object = std::make_unique<TCountingObject>(nullptr);
    Object->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
    Lib = std::make_unique<TGLMaterialLibrary>();
    // Declared inside the loop, so it outlives the explicit reset of Lib at the end of the round.
    auto shader = std::make_unique<THandlerShader>(nullptr);
    shader->ShaderPlacement = c.Placement;
    TGLLibMaterial* l = Lib->Materials()->Add();
    // An enabled texture gives the library material state of its own to undo besides the shader's.
    l->Material()->GetTexture()->SetImageClassName("TGLBlankImage");
    l->Material()->GetTexture()->SetDisabled(false);
    l->SetShader(shader.get());
    Object->Material()->SetMaterialLibrary(Lib.get());
    Object->Material()->SetLibMaterialName(l->Name());
    const std::function<void()> free = [&] {
      if (c.FreeShader) shader.reset();
      else Lib->Materials()->Delete(0);
    };
    (c.When == TWhen::Apply ? shader->OnApply : shader->OnUnApply) = free;
    Object->RenderSelf(Info, true, false);
    if (shader) {
      EXPECT_FALSE(shader->Active());
    }
    // When only the shader was freed, the library material survives and stays linked. When the
    // material was deleted, the link must read as null.
    EXPECT_EQ(Object->Material()->GetLibMaterial(), c.FreeShader ? Lib->Materials()->GetItems(0) : nullptr);
    const int draws = Object->Draws;
    Object->RenderSelf(Info, true, false);
    // The handler has already been used up, so this render frees nothing. The check asks only for
    // further draws, because the number of passes can depend on how often the shader was unapplied
    // before.
    EXPECT_GT(Object->Draws, draws);
    if (shader) {
      EXPECT_FALSE(shader->Active());
    }
    Object.reset();
    Lib.reset();
  }
}

// An object freed while it draws (by its draw handler) leaves no state of its material
// applied: the material's remaining passes end undrawn and it is unapplied.
TEST_F(CustomSceneObjects, AnObjectFreedWhileDrawingUnappliesItsMaterial) {
  {
    SCOPED_TRACE("its own textured material");
    Object->Material()->GetTexture()->SetImageClassName("TGLBlankImage");
    Object->Material()->GetTexture()->SetDisabled(false);
    Object->OnDraw = [&] { Object.reset(); };
    // Applying by hand first shows that this material does turn texture state on; otherwise the
    // final check would also pass for a material that enables nothing.
    Object->Material()->Apply(Info);  // the texture is on while the object is drawn
    ASSERT_TRUE(TextureStateOn(*Context));
    Object->Material()->UnApply(Info);
    TCountingObject* o = Object.get();
    o->RenderSelf(Info, true, false);
    EXPECT_EQ(Object, nullptr);
    EXPECT_FALSE(TextureStateOn(*Context));
  }
  {
    SCOPED_TRACE("a library material with a two-pass shader");
    // The block above leaves Object empty, so a new one is needed before linking the material.
    Object = std::make_unique<TCountingObject>(nullptr);
    Object->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
    LinkTwoPassMaterial();
    Object->OnDraw = [&] { Object.reset(); };
    TCountingObject* o = Object.get();
    o->RenderSelf(Info, true, false);
    EXPECT_EQ(Object, nullptr);
    EXPECT_FALSE(Shader->Active());
    // The first unapply asks for another pass, but the object is gone, so nothing is drawn before
    // the second unapply returns false and ends the loop.
    EXPECT_EQ(Shader->UnApplies, 2);  // both passes ended, the second undrawn
    Lib.reset();
    Shader.reset();
  }
}

}  // namespace
