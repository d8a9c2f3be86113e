// Scene objects that draw with a material: passes decided by the material, skipped materials,
// assignment, blending, and camera invariance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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
  void BuildGeometry(TRenderContextInfo& rci) override {
    ++Draws;
    if (rci.buffer) SeenModelView = rci.buffer->ModelViewMatrix;
  }
  int Draws = 0;
  TMatrix4f SeenModelView = IdentityHmgMatrix;
};

class TInvariantObject : public TGLCameraInvariantObject {
public:
  using TGLCameraInvariantObject::TGLCameraInvariantObject;
  void BuildGeometry(TRenderContextInfo& rci) override { SeenModelView = rci.buffer->ModelViewMatrix; }
  TMatrix4f SeenModelView = IdentityHmgMatrix;
};

// Asks for one extra pass.
class TTwoPassShader : public TGLShader {
public:
  using TGLShader::TGLShader;
  int Applies = 0;
  int UnApplies = 0;

protected:
  void DoApply(TRenderContextInfo&, TGLLibMaterial*) override { ++Applies; }
  bool DoUnApply(TRenderContextInfo&) override { return ++UnApplies == 1; }
};

class CustomSceneObjects : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
    if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
  }
  void SetUp() override {
    Context = std::make_unique<TGLWin32Context>();
    Context->CreateMemoryContext(nullptr, 8, 8, 1);
    Context->Activate();
    Info.stateCache = &Context->GLStates();
    Info.buffer = &Buffer;
  }
  void TearDown() override {
    Object.reset();
    Lib.reset();
    Context->Deactivate();
    Context->DestroyContext();
  }
  // A library material with the two-pass shader, linked to the object's material.
  void LinkTwoPassMaterial() {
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
  std::unique_ptr<TTwoPassShader> Shader;
  std::unique_ptr<TGLMaterialLibrary> Lib;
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
  EXPECT_EQ(Shader->Applies, 1);
  EXPECT_EQ(Shader->UnApplies, 2);
  Lib.reset();
  Shader.reset();
}

TEST_F(CustomSceneObjects, SkippedMaterialsDrawOnceWithoutApplying) {
  LinkTwoPassMaterial();
  Info.skipMaterials = true;
  Object->RenderSelf(Info, true, false);
  EXPECT_EQ(Object->Draws, 1);
  EXPECT_EQ(Shader->Applies, 0);
  Lib.reset();
  Shader.reset();
}

TEST_F(CustomSceneObjects, BlendingFollowsTheMaterialOrItsLibraryMaterial) {
  EXPECT_FALSE(Object->IsBlended());
  Object->Material()->SetBlendingMode(bmAlphaTest50);
  EXPECT_FALSE(Object->IsBlended());
  Object->Material()->SetBlendingMode(bmModulate);
  EXPECT_TRUE(Object->IsBlended());
  Lib = std::make_unique<TGLMaterialLibrary>();
  TGLLibMaterial* l = Lib->Materials()->Add();
  Object->Material()->SetMaterialLibrary(Lib.get());
  Object->Material()->SetLibMaterialName(l->Name());
  EXPECT_FALSE(Object->IsBlended());  // the library material is opaque
}

TEST_F(CustomSceneObjects, AssignFromAPlainNodeKeepsMaterialAndHint) {
  Object->Material()->SetBlendingMode(bmAdditive);
  Object->Hint = "kept";
  TGLBaseSceneObject plain(nullptr);
  plain.SetVisible(false);
  Object->Assign(&plain);
  EXPECT_EQ(Object->Material()->BlendingMode(), bmAdditive);
  EXPECT_EQ(Object->Hint, "kept");
  EXPECT_FALSE(Object->Visible());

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
  Buffer.ModelViewMatrix = IdentityHmgMatrix;
  o.RenderSelf(Info, true, false);
  EXPECT_FLOAT_EQ(o.SeenModelView[0].X, 1);
  EXPECT_FLOAT_EQ(o.SeenModelView[1].Y, -1);
  EXPECT_FLOAT_EQ(o.SeenModelView[2].Z, -1);
  EXPECT_FLOAT_EQ(o.SeenModelView[3].X, 1);
  EXPECT_FLOAT_EQ(o.SeenModelView[3].Y, -2);
  EXPECT_FLOAT_EQ(o.SeenModelView[3].Z, -3);
  EXPECT_FLOAT_EQ(Buffer.ModelViewMatrix[3].X, 0);  // popped again
  TMatrix4f after;
  GL.glGetFloatv(GL_MODELVIEW_MATRIX, &after[0].X);
  EXPECT_NEAR(after[0].Z, -std::sin(40 * 3.14159265f / 180), 1e-5);  // the caller's matrix is back
}

}  // namespace
