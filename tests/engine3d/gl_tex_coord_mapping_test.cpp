// Texture-coordinate mapping modes and the calls each wrapper family makes.
#include <gtest/gtest.h>

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "gl_recording_fake.h"
#include "gl_test_support.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;
using Calls = std::vector<std::string>;

namespace {

// Runs the texture-coordinate wrappers under each mapping mode and compares the OpenGL calls they
// make. Choosing a mode reassigns the wrapper pointers, and the Mapped functions then reach the
// units of that mode. Mode, second-unit permission and capability flags are shared by the whole
// process, so SetUp puts them in a known state and TearDown resets the mapping for later tests.
class TexCoordMapping : public ::testing::Test {
protected:
  void SetUp() override {
    SetGLCapabilities("1.3", "GL_ARB_multitexture", "", "");
    AllowSecondTextureUnit();
    InitTexCoordMapping();
  }
  void TearDown() override {
    AllowSecondTextureUnit();
    InitTexCoordMapping();
  }
  // Built before SetUp runs and destroyed after TearDown, so it saves the flags before they are
  // changed and restores them last.
  gltest::TKeepGLFlags Keep;
  gltest::TGLRecorder Rec;
};

TEST_F(TexCoordMapping, PointersChangeOnlyWithTheMode) {
  EXPECT_EQ(CurrentTexCoordMappingMode(), mtcmNull);
  // The counter is compared with its value here, as earlier mappings have already raised it.
  const uint32_t start = TexCoordMappingAssignments();
  MapTexCoordToMain();
  MapTexCoordToMain();
  EXPECT_EQ(TexCoordMappingAssignments(), start + 1);
  MapTexCoordToNull();
  MapTexCoordToMain();
  EXPECT_EQ(TexCoordMappingAssignments(), start + 3);
}

TEST_F(TexCoordMapping, FamiliesReachTheirUnits) {
  MappedTexCoord2f(1, 2);
  EXPECT_EQ(Rec.Take(), Calls{});  // null family
  MapTexCoordToMain();
  MappedTexCoord2f(1, 2);
  MappedEnable(GL_TEXTURE_2D);
  EXPECT_EQ(Rec.Take(), (Calls{"glTexCoord2f(1,2)", "glEnable(0DE1)"}));
  // The multitexture call names its unit directly, but enabling and setting a pointer act on the
  // active unit. Those two switch to 84C1 and back to 84C0, so later plain calls still reach unit
  // 0.
  MapTexCoordToSecond();
  MappedTexCoord2f(1, 2);
  MappedEnable(GL_TEXTURE_2D);
  MappedTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  EXPECT_EQ(Rec.Take(), (Calls{"glMultiTexCoord2fARB(84C1,1,2)", "glActiveTextureARB(84C1)", "glEnable(0DE1)",
                               "glActiveTextureARB(84C0)", "glClientActiveTextureARB(84C1)",
                               "glTexCoordPointer(2,1406)", "glClientActiveTextureARB(84C0)"}));
  MapTexCoordToDual();
  MappedTexCoord2f(1, 2);
  MappedDisable(GL_TEXTURE_2D);
  EXPECT_EQ(Rec.Take(), (Calls{"glTexCoord2f(1,2)", "glMultiTexCoord2fARB(84C1,1,2)", "glDisable(0DE1)",
                               "glActiveTextureARB(84C1)", "glDisable(0DE1)", "glActiveTextureARB(84C0)"}));
  // Bit n of the mask stands for unit n: 5 is binary 101, so units 0 and 2 are reached and unit 1
  // is skipped.
  MapTexCoordToArbitraryMask(5);
  EXPECT_EQ(TexCoordMappingMask(), 5u);
  MappedTexCoord2f(1, 2);
  MappedEnableClientState(GL_TEXTURE_COORD_ARRAY);
  EXPECT_EQ(Rec.Take(), (Calls{"glMultiTexCoord2fARB(84C0,1,2)", "glMultiTexCoord2fARB(84C2,1,2)",
                               "glClientActiveTextureARB(84C0)", "glEnableClientState(8078)",
                               "glClientActiveTextureARB(84C2)", "glEnableClientState(8078)",
                               "glClientActiveTextureARB(84C0)"}));
}

TEST_F(TexCoordMapping, ForbiddenSecondUnitFallsBack) {
  // Requests lose their second unit: dual keeps main, second has nothing left and becomes null,
  // and mask 3 loses bit 1 to become 1.
  ForbidSecondTextureUnit();
  MapTexCoordToDual();
  EXPECT_EQ(CurrentTexCoordMappingMode(), mtcmMain);
  MapTexCoordToSecond();
  EXPECT_EQ(CurrentTexCoordMappingMode(), mtcmNull);
  MapTexCoordToArbitraryMask(3);
  EXPECT_EQ(TexCoordMappingMask(), 1u);
}

TEST_F(TexCoordMapping, UpdatesApplyOnlyTheLastRequest) {
  MapTexCoordToMain();
  const uint32_t start = TexCoordMappingAssignments();
  BeginTexCoordMappingUpdate();
  // Inside an update the request is merely noted. Main is asked for again before the end and
  // equals the mode in force, so no pointer is reassigned.
  MapTexCoordToDual();
  EXPECT_EQ(TexCoordMappingMask(), 3u);  // the pending mode
  MapTexCoordToMain();
  EndTexCoordMappingUpdate();
  EXPECT_EQ(TexCoordMappingAssignments(), start);
  EXPECT_EQ(CurrentTexCoordMappingMode(), mtcmMain);

  BeginTexCoordMappingUpdate();
  // Updates nest: the inner end leaves main in force, and the outer end applies second.
  BeginTexCoordMappingUpdate();
  MapTexCoordToSecond();
  EndTexCoordMappingUpdate();
  EXPECT_EQ(CurrentTexCoordMappingMode(), mtcmMain);
  EndTexCoordMappingUpdate();
  EXPECT_EQ(CurrentTexCoordMappingMode(), mtcmSecond);
  // Adding keeps the units already mapped: second is 2, and 2 with 4 gives 6.
  MapTexCoordToArbitraryAdd(4);
  EXPECT_EQ(TexCoordMappingMask(), 6u);
}

TEST_F(TexCoordMapping, MultitextureModesNeedTheExtension) {
  ClearGLCapabilities();
  EXPECT_THROW(MapTexCoordToDual(), platform::EAssertionFailed);
  // The null mode needs no extension, so this passes where the dual mode and the mask query raise.
  MapTexCoordToNull();
  EXPECT_THROW(TexCoordMappingMask(), platform::EAssertionFailed);
}

}  // namespace
