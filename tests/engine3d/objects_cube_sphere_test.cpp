/*
 * Checks cubes, spheres and point parameters by their visible results: drawn primitives, ray hits,
 * silhouettes, property limits, class registration and binary form. The drawing tests share a
 * fixture that opens a small live GL context and hands its render context to BuildGeometry, then
 * count the primitives fed back or read GL state afterwards. The remaining tests create no GL
 * context and call the objects directly. Expected values are mostly worked out from the object's
 * size, so changing a default dimension or tessellation rule shows up here as a changed number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine3d/base/planes_intersections.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/objects/basic_objects_startup.h"
#include "engine3d/objects/cube.h"
#include "engine3d/objects/points.h"
#include "engine3d/objects/sphere.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/scene/silhouette.h"
#include "gl_test_support.h"
#include "objects_feedback_support.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

namespace {

// Compares X, Y and Z and ignores W, so a direction can be checked against a point.
void ExpectVec(const TVector4f& Got, const TVector4f& Want, float Tol = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Got[i], Want[i], Tol) << "component " << i;
}

class GeometryFeedback : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no GL call runs without a working
  // context.
  void SetUp() override { ASSERT_TRUE(Live.Ok); }
  gltest::TLiveGLContext Live{32, 32};
  TRenderContextInfo Rci;
};

// One cube serves all cases, since SetParts replaces the earlier selection. Six faces of four
// corners give 24, and an empty set must draw nothing.
TEST_F(GeometryFeedback, CubeDrawsOneQuadPerSelectedPart) {
  TGLCube cube(nullptr);
  struct TCase {
    TCubeParts Parts;
    size_t Vertices;
  } cases[] = {{cAllCubeParts, 24}, {TCubeParts{cpTop}, 4}, {TCubeParts{}, 0}, {TCubeParts{cpLeft, cpRight}, 8}};
  for (const TCase& c : cases) {
    cube.SetParts(c.Parts);
    // Quads may reach the feedback buffer split into triangles: count the area covered
    // through the distinct corners instead of the tokens.
    auto prims = objtest::Feedback([&] { cube.BuildGeometry(Rci); });
    size_t quadsAsVertices = 0;
    // A triangle counts as 2, so a quad split into two triangles still adds 4, the same as an
    // unsplit one. The full cube gives 24 either way, from 12 triangles or 6 quads.
    for (auto& p : prims) quadsAsVertices += p.VertexCount() == 3 ? 2 : p.VertexCount();
    EXPECT_EQ(quadsAsVertices, c.Vertices) << c.Parts.Bits();
  }
}

TEST_F(GeometryFeedback, SphereStripsAndCaps) {
  TGLSphere sphere(nullptr);
  sphere.SetSlices(4);
  sphere.SetStacks(3);
  // Three strips of 5 pairs: 3 * (2 * 4) triangles.
  auto prims = objtest::Feedback([&] { sphere.BuildGeometry(Rci); });
  // Triangles touching the poles are counted too, although two of their corners coincide there.
  EXPECT_EQ(prims.size(), 24u);
  // A hemisphere closed with a flat disc: 4 more triangles.
  sphere.SetBottom(0);
  sphere.SetBottomCap(ctFlat);
  prims = objtest::Feedback([&] { sphere.BuildGeometry(Rci); });
  // Cutting the sphere at the equator keeps its three stacks, so the side still gives 24 and the
  // cap adds one triangle per slice.
  EXPECT_EQ(prims.size(), 28u);
}

TEST_F(GeometryFeedback, HemisphereFlatCapNormalsPointDown) {
  TGLSphere sphere(nullptr);
  sphere.SetSlices(6);
  sphere.SetStacks(2);
  sphere.SetBottom(0);
  sphere.SetBottomCap(ctFlat);
  // Read back the normal after the last vertex of the cap.
  sphere.BuildGeometry(Rci);
  // The current normal is GL state that survives the draw. The bottom cap is drawn last, so its
  // normal is the one read, and it must point straight down the Y axis.
  GLfloat n[4];
  GL.glGetFloatv(GL_CURRENT_NORMAL, n);
  EXPECT_NEAR(n[0], 0, 1e-6);
  EXPECT_NEAR(n[1], -1, 1e-6);
  EXPECT_NEAR(n[2], 0, 1e-6);
  // Inside-facing: the front face is inverted during the build and restored after it.
  TGLStateCache cache;
  // Rci holds just the address, so the cache has to stay alive during the build below.
  Rci.stateCache = &cache;
  sphere.SetNormalDirection(ndInside);
  GLint before = 0, after = 0;
  // Read before the build so that the comparison at the end does not depend on which winding the
  // context starts with.
  GL.glGetIntegerv(GL_FRONT_FACE, &before);
  sphere.BuildGeometry(Rci);
  GL.glGetIntegerv(GL_FRONT_FACE, &after);
  GL.glGetFloatv(GL_CURRENT_NORMAL, n);
  // With ndInside the same cap normal is flipped from -1 to 1.
  EXPECT_NEAR(n[1], 1, 1e-6);
  EXPECT_EQ(after, before);
}

TEST(CubeRay, HitsFrontFaceFromOutside) {
  TGLCube cube(nullptr);
  cube.SetCubeWidth(2);
  cube.SetCubeHeight(2);
  cube.SetCubeDepth(2);
  TVector4f p, n;
  // A depth of 2 puts the front face at Z = 1, so the ray from Z = 5 stops there with the normal
  // facing back towards it.
  ASSERT_TRUE(cube.RayIntersect(Vec4MakePoint(0, 0, 5), Vec4Make(0, 0, -1, 0), &p, &n));
  ExpectVec(p, Vec4MakePoint(0, 0, 1));
  ExpectVec(n, Vec4Make(0, 0, 1, 0));
  // Pointing away, or passing beside it: no hit.
  EXPECT_FALSE(cube.RayIntersect(Vec4MakePoint(0, 0, 5), Vec4Make(0, 0, 1, 0)));
  // X = 3 is outside the half width of 1.
  EXPECT_FALSE(cube.RayIntersect(Vec4MakePoint(3, 0, 5), Vec4Make(0, 0, -1, 0)));
  // Only faces turned towards the ray count: from inside, the entry face lies behind the
  // start, so there is no hit.
  EXPECT_FALSE(cube.RayIntersect(Vec4MakePoint(0, 0, 0), Vec4Make(1, 0, 0, 0)));
  ASSERT_TRUE(cube.RayIntersect(Vec4MakePoint(-4, 0.5f, 0), Vec4Make(1, 0, 0, 0), &p, &n));
  ExpectVec(p, Vec4MakePoint(-1, 0.5f, 0));
  ExpectVec(n, Vec4Make(-1, 0, 0, 0));
}

// Start, hit point and normal are all in world space. The default cube reaches 0.5 from its
// centre, so moved to X = 10 its top is hit at Y = 0.5. The direction has length 2, which must not
// shift the hit point.
TEST(CubeRay, FollowsTheObjectsPlacement) {
  TGLCube cube(nullptr);
  cube.Position()->SetPoint(10, 0, 0);
  TVector4f p, n;
  ASSERT_TRUE(cube.RayIntersect(Vec4MakePoint(10, 5, 0), Vec4Make(0, -2, 0, 0), &p, &n));
  ExpectVec(p, Vec4MakePoint(10, 0.5f, 0));
  ExpectVec(n, Vec4Make(0, 1, 0, 0));
}

// Recomputes the nearer root of the ray and sphere equation and compares it with RayIntersect,
// including a direction that is not of unit length.
TEST(SphereRay, AgreesWithTheAnalyticAnswer) {
  TGLSphere sphere(nullptr);
  sphere.SetRadius(2);
  struct TCase {
    TVector4f Start, Dir;
    bool Hit;
  } cases[] = {
      {Vec4MakePoint(0, 0, 10), Vec4Make(0, 0, -1, 0), true},
      {Vec4MakePoint(1, 1, 10), Vec4Make(0, 0, -3, 0), true},
      {Vec4MakePoint(3, 0, 10), Vec4Make(0, 0, -1, 0), false},
      {Vec4MakePoint(0, 0, 10), Vec4Make(0, 0, 1, 0), false},
  };
  for (const TCase& c : cases) {
    TVector4f p, n;
    const bool hit = sphere.RayIntersect(c.Start, c.Dir, &p, &n);
    ASSERT_EQ(hit, c.Hit);
    // On a miss there is no hit point or normal to compare.
    if (!hit) continue;
    // First hit of |s + t d| = r, d unit.
    const TVector4f d = Vec4Normalized(c.Dir);
    // The 4 is the radius squared and must follow SetRadius above. For the start (1, 1, 10), b is
    // -10 and cc is 102 - 4 = 98, so t is 10 - sqrt(2) and the hit lies at Z of about 1.414.
    const double b = Vec4Dot3(c.Start, d), cc = Vec4Dot3(c.Start, c.Start) - 4;
    const double t = -b - std::sqrt(b * b - cc);
    const TVector4f want = Vec4MakePoint(float(c.Start[0] + t * d[0]), float(c.Start[1] + t * d[1]),
                                         float(c.Start[2] + t * d[2]));
    ExpectVec(p, want, 1e-4f);
    ExpectVec(n, want, 1e-4f);  // the hit point as a direction, not normalised
    // The normal's length equals the radius, so callers needing a unit normal must normalise it
    // themselves.
    EXPECT_NEAR(std::sqrt(Vec4Dot3(n, n)), 2.0, 1e-4);
  }
}

// Slices and stacks are clamped to at least 1, whereas a start beyond the stop, or a stop before
// the start, raises and leaves the old value in place.
TEST(SphereProperties, LimitsAndAssertions) {
  TGLSphere sphere(nullptr);
  sphere.SetSlices(0);
  EXPECT_EQ(sphere.Slices(), 1);
  sphere.SetStacks(-5);
  EXPECT_EQ(sphere.Stacks(), 1);
  // Has to come first: it is the limit that makes a start of 200 invalid.
  sphere.SetStop(100);
  EXPECT_THROW(sphere.SetStart(200), platform::EAssertionFailed);
  EXPECT_EQ(sphere.Start(), 0);
  sphere.SetStart(50);
  EXPECT_THROW(sphere.SetStop(40), platform::EAssertionFailed);
  EXPECT_EQ(sphere.Stop(), 100);
  // The sign is kept in the property, as the copy below shows, while the extents use the absolute
  // value.
  sphere.SetRadius(-3);
  ExpectVec(sphere.HalfExtents(), Vec4Make(3, 3, 3, 0));
  TGLSphere copy(nullptr);
  sphere.SetTopCap(ctFlat);
  copy.Assign(&sphere);
  EXPECT_EQ(copy.Radius(), -3);
  EXPECT_EQ(copy.Start(), 50);
  EXPECT_EQ(copy.TopCap(), ctNone);  // caps are not copied
}

TEST(BasicObjectsStartup, RegistersTheClasses) {
  InitGLBasicObjects();
  EXPECT_NE(platform::GetClass("TGLCube"), nullptr);
  EXPECT_NE(platform::GetClass("TGLSphere"), nullptr);
  // Removes the registration again, so later code in this process will not find TGLSphere until
  // something registers it anew.
  FinalGLBasicObjects();
  EXPECT_EQ(platform::GetClass("TGLSphere"), nullptr);
}

}  // namespace

namespace {

TEST(CubeSilhouette, SeenHeadOnItIsTheFrontFaceOutline) {
  TGLCube cube(nullptr);
  TGLSilhouetteRequest request;
  // The eye is on the Z axis in front of the cube, so the outline is the border of the front face,
  // at half the default depth.
  request.ViewPoint = Vec3Make(0, 0, 10);
  request.Kind = skPoint;
  auto s = cube.BuildSilhouette(request);
  ASSERT_NE(s, nullptr);
  // Indices come in pairs, two per edge.
  EXPECT_EQ(s->Indices().Count(), 8);  // four edges
  for (int32_t i = 0; i < s->Vertices().Count(); ++i) EXPECT_NEAR(s->Vertices().List()[i].Z, 0.5f, 1e-6);
}

}  // namespace

namespace {

// The rim takes the larger of slices and stacks, here 12. That gives 12 edges with 24 indices and
// 12 cap triangles with 36.
TEST(SphereSilhouette, CircleOfTheLargerResolution) {
  TGLSphere sphere(nullptr);
  sphere.SetRadius(2);
  sphere.SetSlices(12);
  sphere.SetStacks(8);
  TGLSilhouetteRequest request;
  request.ViewPoint = Vec3Make(0, 0, 10);
  // Caps add the centre vertex and the triangle list counted below.
  request.WithCaps = true;
  auto s = sphere.BuildSilhouette(request);
  ASSERT_EQ(s->Vertices().Count(), 13);  // 12 on the rim and the centre
  EXPECT_EQ(s->Indices().Count(), 24);
  EXPECT_EQ(s->CapIndices().Count(), 36);
  // Stops before the thirteenth vertex, the centre, which does not lie at radius distance.
  for (int32_t i = 0; i < 12; ++i) {
    const TVector4f v = s->Vertices().List()[i];
    EXPECT_NEAR(std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z), 2, 1e-5);
    EXPECT_NEAR(v.Z, 0, 1e-5);  // across the line of sight
  }
}

}  // namespace

namespace {

// The binary form properties of the cube's size and the points' sizes: 12 bytes of
// little-endian singles, stored only off their defaults, and a truncated value that raises
// without changing anything.
TEST(FormBinaryProperties, CubeSizeAndPointParams) {
  TGLCube cube(nullptr);
  EXPECT_FALSE(cube.CubeSizeStored());
  // One dimension off its default is enough for the whole size to be stored, all three values
  // included.
  cube.SetCubeHeight(2);
  ASSERT_TRUE(cube.CubeSizeStored());
  platform::TMemoryStream cubeBytes;
  cube.WriteCubeSize(cubeBytes);
  ASSERT_EQ(cubeBytes.Size(), 12);
  const uint8_t expected[12] = {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x80, 0x3F};  // 1, 2, 1
  EXPECT_EQ(std::memcmp(cubeBytes.Memory(), expected, 12), 0);
  TGLCube copy(nullptr);
  // Writing leaves the position at the end, so the stream is rewound before reading.
  cubeBytes.SetPosition(0);
  copy.ReadCubeSize(cubeBytes);
  EXPECT_EQ(copy.CubeHeight(), 2.0f);
  EXPECT_EQ(copy.CubeWidth(), 1.0f);

  TGLPointParameters params(nullptr);
  EXPECT_FALSE(params.PointParamsStored());
  params.SetMaxSize(64);
  ASSERT_TRUE(params.PointParamsStored());
  platform::TMemoryStream paramBytes;
  params.WriteData(paramBytes);
  ASSERT_EQ(paramBytes.Size(), 12);
  TGLPointParameters read(nullptr);
  paramBytes.SetPosition(0);
  read.ReadData(paramBytes);
  EXPECT_EQ(read.MaxSize(), 64.0f);
  // The value that was never changed makes the round trip as well.
  EXPECT_EQ(read.FadeTresholdSize(), 1.0f);

  // Eleven bytes are not a value.
  platform::TMemoryStream shortBytes;
  // Reuses the valid bytes with the last one cut off, so the third single is incomplete.
  shortBytes.WriteBuffer(expected, 11);
  shortBytes.SetPosition(0);
  TGLCube untouched(nullptr);
  EXPECT_THROW(untouched.ReadCubeSize(shortBytes), platform::EReadError);
  // Still reporting nothing to store shows that the two complete singles were not applied before
  // the error.
  EXPECT_FALSE(untouched.CubeSizeStored());
  // Rewound so that the second reader also meets eleven bytes, wherever the failed read stopped.
  shortBytes.SetPosition(0);
  TGLPointParameters untouchedParams(nullptr);
  EXPECT_THROW(untouchedParams.ReadData(shortBytes), platform::EReadError);
  EXPECT_FALSE(untouchedParams.PointParamsStored());
}

}  // namespace
