// The state cache issues an OpenGL call only on a real change (checked with the recording
// fake of the entry-point table).
#include <gtest/gtest.h>

#include "engine3d/opengl/gl_state_cache.h"
#include "gl_recording_fake.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;
using Calls = std::vector<std::string>;

namespace {

// Each test drives the cache and compares the text of the calls that reached OpenGL with an exact
// list. The fixture gives every test a new recorder and cache, so a test starts from the cache's
// initial state unless it calls ResetAll first. Take hands over the calls gathered since the
// previous Take and empties the record, so each expectation covers just the steps between two
// Takes. An empty list is a result too: it shows that the cache judged the request to be no
// change.
const TVector4f kBlack{0, 0, 0, 1}, kGrey{0.5f, 0.5f, 0.5f, 1}, kWhite{1, 1, 1, 1};

class StateCache : public ::testing::Test {
protected:
  // Declared before the cache, so the recorder is built first and outlives it.
  gltest::TGLRecorder Rec;
  TGLStateCache Cache;
};

TEST_F(StateCache, CapabilitiesAreSentOnceUntilForced) {
  Cache.EnableState(gsBlend);
  Cache.EnableState(gsBlend);
  EXPECT_EQ(Rec.Take(), Calls{"glEnable(0BE2)"});
  // Forcing skips the comparison: blending is already on, yet the call goes out again.
  Cache.ForceEnableState(gsBlend);
  EXPECT_EQ(Rec.Take(), Calls{"glEnable(0BE2)"});
  Cache.DisableState(gsBlend);
  Cache.DisableState(gsBlend);
  Cache.DisableState(gsFog);  // never enabled
  EXPECT_EQ(Rec.Take(), Calls{"glDisable(0BE2)"});
  // Fog is already off in the cache, so a plain disable would send nothing; the forced one does.
  Cache.ForceDisableState(gsFog);
  Cache.EnableState(gsLogicOp);
  Cache.EnableState(gsTextureRectangle);
  EXPECT_EQ(Rec.Take(), (Calls{"glDisable(0B60)", "glEnable(0BF1)", "glEnable(84F5)"}));
  EXPECT_TRUE(Cache.States().Contains(gsLogicOp));
  EXPECT_FALSE(Cache.States().Contains(gsFog));
}

TEST_F(StateCache, MaterialColoursSendOnlyWhatChanged) {
  Cache.ResetAll();
  Rec.Take();
  // Shininess 10 differs from the 0 that ResetAll leaves behind, so it goes out with the colours.
  Cache.SetMaterialColors(GL_FRONT, kBlack, kGrey, kWhite, kBlack, 10);
  EXPECT_EQ(Rec.Take().size(), 5u);  // shininess and four colours
  Cache.SetMaterialColors(GL_FRONT, kBlack, kGrey, kWhite, kBlack, 10);
  EXPECT_EQ(Rec.Take(), Calls{});  // nothing changed
  TVector4f ambient = kGrey;
  ambient.W = 0.25f;
  Cache.SetMaterialColors(GL_FRONT, kBlack, ambient, kWhite, kBlack, 10);
  EXPECT_EQ(Rec.Take(), Calls{});  // the ambient alpha alone is not compared
  TVector4f diffuse = kWhite;
  diffuse.W = 0.5f;
  // The diffuse alpha is compared, unlike the ambient one: 1 becomes 0.5 and the whole vector is
  // sent, the other values staying silent.
  Cache.SetMaterialColors(GL_FRONT, kBlack, ambient, diffuse, kBlack, 10);
  EXPECT_EQ(Rec.Take(), Calls{"glMaterialfv(0404,1201,1,1,1,0.5)"});
  // The alpha setter shares the cached diffuse colour with SetMaterialColors. 0.5 is already
  // there, so nothing goes out; 0.75 resends the cached 1,1,1 with the new alpha.
  Cache.SetMaterialAlpha(GL_FRONT, 0.5f);
  EXPECT_EQ(Rec.Take(), Calls{});
  Cache.SetMaterialAlpha(GL_FRONT, 0.75f);
  EXPECT_EQ(Rec.Take(), Calls{"glMaterialfv(0404,1201,1,1,1,0.75)"});
  // The back face has its own cache.
  Cache.SetMaterialColors(GL_BACK, kBlack, kGrey, kWhite, kBlack, 0);
  // Four and not five: shininess 0 equals the value left by ResetAll.
  EXPECT_EQ(Rec.Take().size(), 4u);
  // An alpha change needs one face, because its colour is taken from that face's own cache.
  EXPECT_THROW(Cache.SetMaterialAlpha(GL_FRONT_AND_BACK, 1), platform::EAssertionFailed);
}

TEST_F(StateCache, AfterResetAllEverySetterIssuesItsCall) {
  auto setAll = [&] {
    Cache.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Cache.SetAlphaFunc(GL_GREATER, 0);
    Cache.SetDepthFunc(GL_LESS);
    Cache.SetDepthRange(0, 1);
    Cache.BindTextureCached(0, GL_TEXTURE_2D, 0);
    Cache.SetMaterialColors(GL_FRONT, kBlack, kGrey, kWhite, kBlack, 0);
    Cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  };
  // The first run fills the cache from whatever it held; its calls are dropped, and the second run
  // must then be silent.
  setAll();
  Rec.Take();
  setAll();
  EXPECT_EQ(Rec.Take(), Calls{});
  Cache.ResetAll();
  // ResetAll sends these defaults itself. Blend, alpha, depth and texture values are merely
  // forgotten, which is why their setters issue calls again afterwards.
  EXPECT_EQ(Rec.Take(), (Calls{"glMaterialfv(0408,1200,0.2,0.2,0.2,1)", "glMaterialfv(0408,1201,0.8,0.8,0.8,1)",
                               "glMaterialfv(0408,1202,0,0,0,1)", "glMaterialfv(0408,1600,0,0,0,1)",
                               "glMateriali(0408,1601,0)", "glFrontFace(0901)", "glColorMask(1111)",
                               "glDepthMask(1)"}));
  setAll();
  // Shininess is absent here, since the requested 0 was just sent by the reset.
  EXPECT_EQ(Rec.Take(), (Calls{"glBlendFunc(0302,0303)", "glAlphaFunc(0204,0)", "glDepthFunc(0201)",
                               "glDepthRange(0,1)", "glBindTexture(0DE1,0)", "glMaterialfv(0404,1600,0,0,0,1)",
                               "glMaterialfv(0404,1200,0.5,0.5,0.5,1)", "glMaterialfv(0404,1201,1,1,1,1)",
                               "glMaterialfv(0404,1202,0,0,0,1)", "glPolygonMode(0408,1B02)"}));
  // The enabled set survives ResetAll.
  Cache.EnableState(gsLighting);
  Cache.ResetAll();
  Rec.Take();
  Cache.EnableState(gsLighting);
  EXPECT_EQ(Rec.Take(), Calls{});
}

TEST_F(StateCache, PolygonModesPerFace) {
  Cache.SetPolygonMode(GL_FRONT, GL_LINE);
  Cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);  // the back mode differs
  Cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // The combined call above also recorded the back mode, so this asks for nothing new.
  Cache.SetPolygonMode(GL_BACK, GL_LINE);
  Cache.SetPolygonMode(GL_LEFT, GL_POINT);  // not a face: nothing
  EXPECT_EQ(Rec.Take(), (Calls{"glPolygonMode(0404,1B01)", "glPolygonMode(0408,1B01)"}));
}

TEST_F(StateCache, TextureMatrixAndFrontFace) {
  // A new cache takes the texture matrix to be the identity already.
  Cache.ResetTextureMatrix();
  EXPECT_EQ(Rec.Take(), Calls{});
  Cache.SetTextureMatrix(IdentityHmgMatrix);
  Rec.Take();
  // Setting a matrix marks it as changed even when it is the identity, so the first reset sends
  // its calls and the second is dropped.
  Cache.ResetTextureMatrix();
  Cache.ResetTextureMatrix();
  EXPECT_EQ(Rec.Take(), (Calls{"glMatrixMode(1702)", "glLoadIdentity", "glMatrixMode(1700)"}));
  // Each inversion is a real change, so two of them send two calls and end at the winding that
  // ResetAll sets.
  Cache.InvertFrontFace();
  Cache.InvertFrontFace();
  EXPECT_EQ(Rec.Take(), (Calls{"glFrontFace(0900)", "glFrontFace(0901)"}));
}

TEST_F(StateCache, WritesAndBindings) {
  Cache.ResetAll();
  Rec.Take();
  // ResetAll has just switched both kinds of writing on, so asking for them again is no change.
  Cache.SetColorWriting(true);
  Cache.SetDepthWriting(true);
  EXPECT_EQ(Rec.Take(), Calls{});
  Cache.SetColorWriting(false);
  Cache.SetDepthWriting(false);
  EXPECT_EQ(Rec.Take(), (Calls{"glColorMask(0000)", "glDepthMask(0)"}));
  Cache.BindTextureCached(1, GL_TEXTURE_2D, 7);
  Cache.BindTextureCached(1, GL_TEXTURE_CUBE_MAP, 7);  // keyed by name only
  // Each unit has its own record, so name 7 on unit 1 does not silence name 7 on unit 2.
  Cache.BindTextureCached(2, GL_TEXTURE_2D, 7);
  EXPECT_EQ(Rec.Take(), (Calls{"glBindTexture(0DE1,7)", "glBindTexture(0DE1,7)"}));
  EXPECT_THROW(Cache.BindTextureCached(8, GL_TEXTURE_2D, 1), platform::EAssertionFailed);
}

}  // namespace
