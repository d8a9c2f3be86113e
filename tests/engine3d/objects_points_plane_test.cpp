/*
 * Draws point clouds, planes and sprites in OpenGL feedback mode and counts or measures the
 * primitives that come back, then checks properties, ray hits and silhouettes by plain calls that
 * create no context. The feedback tests share a fixture with a 32 by 32 context, and their
 * expected numbers depend on that size and on the helper's [-10, 10] view. The last test takes the
 * longer path: values are read from a stream into a cloud inside a scene, and an offscreen viewer
 * renders it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/base/coordinates.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/objects/points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/objects/sprite_plane.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/silhouette.h"
#include "engine3d/viewer/offscreen_viewers.h"
#include "gl_test_support.h"
#include "objects_feedback_support.h"
#include "platform/rtl/stream.h"

using namespace engine3d;

namespace {

// The test framework builds a new fixture for each test, so GL state set in one test does not
// carry into the next. A failed assertion in SetUp skips the test body, which would otherwise draw
// without a working context.
class FlatFeedback : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Live.Ok); }
  gltest::TLiveGLContext Live{32, 32};
  TRenderContextInfo Rci;
};

TEST_F(FlatFeedback, PointCloudDrawsTheSmallerOfPositionsAndColours) {
  TGLPoints points(nullptr);
  // A new cloud already holds one position, so without this the counts below would be one too
  // high.
  points.Positions()->Clear();
  points.Positions()->Add(TAffineVector{0, 0, 0});
  points.Positions()->Add(TAffineVector{1, 0, 0});
  points.Positions()->Add(TAffineVector{2, 0, 0});
  // Colours limit the cloud only from two upwards: with none or one, all three positions are
  // drawn; two colours cut it to two points; four leave the three positions as the limit.
  struct TCase {
    int Colors;
    size_t Points;
  } cases[] = {{0, 3}, {1, 3}, {2, 2}, {4, 3}};
  for (const TCase& c : cases) {
    points.Colors()->Clear();
    for (int i = 0; i < c.Colors; ++i) points.Colors()->Add(TVector4f{1, 0, 0, 1});
    auto prims = objtest::Feedback([&] { points.BuildGeometry(Rci); });
    EXPECT_EQ(prims.size(), c.Points) << c.Colors << " colours";
    for (auto& p : prims) EXPECT_EQ(p.Token, GLenum(GL_POINT_TOKEN));
  }
  // The state the cloud changed is back as it was.
  GLboolean lighting = GL_TRUE, blend = GL_TRUE;
  // Lighting is off in a fresh context, so it is switched on first; otherwise a cloud that turned
  // it off and left it off would go unnoticed.
  GL.glEnable(GL_LIGHTING);
  // The smooth style is the case in which the blend state matters; blend starts as GL_TRUE above
  // so that the expected GL_FALSE has to come from the query.
  points.SetStyle(psSmooth);
  points.BuildGeometry(Rci);
  GL.glGetBooleanv(GL_LIGHTING, &lighting);
  GL.glGetBooleanv(GL_BLEND, &blend);
  EXPECT_EQ(lighting, GL_TRUE);
  EXPECT_EQ(blend, GL_FALSE);
  GLboolean vertexArray = GL_TRUE;
  GL.glGetBooleanv(GL_VERTEX_ARRAY, &vertexArray);
  EXPECT_EQ(vertexArray, GL_FALSE);
  GL.glDisable(GL_LIGHTING);
}

// OpenGL refuses a point size that is not above 0; a cloud of such a size draws nothing and
// leaves no error behind for the next call to take as its own.
TEST_F(FlatFeedback, PointsOfNoSizeDrawNothingAndLeaveNoError) {
  TGLPoints points(nullptr);
  points.Positions()->Add(TAffineVector{1, 0, 0});
  // NaN is listed apart because it compares false with everything: a test for "size <= 0" would
  // let it through, while "not above 0" stops it.
  for (const float size : {0.0f, -2.0f, std::nanf("")}) {
    SCOPED_TRACE(size);
    points.SetSize(size);
    // glGetError reports errors recorded by earlier calls too, so they are emptied first and the
    // check below sees this draw alone.
    DrainGLErrors();
    points.BuildGeometry(Rci);
    EXPECT_EQ(GL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(objtest::Feedback([&] { points.BuildGeometry(Rci); }).size(), 0u);
  }
  points.SetSize(3);
  // Two points: the one a new cloud starts with and the one added above.
  EXPECT_EQ(objtest::Feedback([&] { points.BuildGeometry(Rci); }).size(), 2u);
}

TEST_F(FlatFeedback, TiledPlaneIssuesOneStripPerRow) {
  TGLPlane plane(nullptr);
  plane.SetWidth(4);
  plane.SetHeight(6);
  plane.SetStyle(TPlaneStyles{TPlaneStyle::psTileTexture});
  plane.SetXTiles(2);
  plane.SetYTiles(3);
  auto prims = objtest::Feedback([&] { plane.BuildGeometry(Rci); });
  // 3 strips of 3 pairs: 4 triangles each.
  EXPECT_EQ(prims.size(), 12u);
  plane.SetStyle(TPlaneStyles{TPlaneStyle::psSingleQuad});
  prims = objtest::Feedback([&] { plane.BuildGeometry(Rci); });
  size_t asQuad = 0;
  // A quad may come back whole or split. Two triangles add 2 + 2 and one four-cornered polygon
  // adds 4, so either way the sum is 4.
  for (auto& p : prims) asQuad += p.VertexCount() == 3 ? 2 : p.VertexCount();
  EXPECT_EQ(asQuad, 4u);
  // No columns: nothing, and no division by zero.
  plane.SetStyle(TPlaneStyles{});
  plane.SetXTiles(0);
  EXPECT_TRUE(objtest::Feedback([&] { plane.BuildGeometry(Rci); }).empty());
}

TEST_F(FlatFeedback, SpriteFacesTheViewerAndMirrors) {
  TGLSprite sprite(nullptr);
  sprite.SetWidth(2);
  sprite.SetHeight(4);
  // Whatever the model-view rotation, the quad spans Width x Height on screen.
  auto prims = objtest::Feedback([&] {
    GL.glRotatef(60, 0, 1, 0);
    GL.glRotatef(30, 1, 0, 0);
    sprite.BuildGeometry(Rci);
  });
  // The bounds start inside out, so if no vertex arrives the differences are hugely negative and
  // the checks below fail.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (auto& p : prims)
    for (size_t i = 0; i < p.VertexCount(); ++i) {
      minX = std::min(minX, p.Vertices[i * 3]);
      maxX = std::max(maxX, p.Vertices[i * 3]);
      minY = std::min(minY, p.Vertices[i * 3 + 1]);
      maxY = std::max(maxY, p.Vertices[i * 3 + 1]);
    }
  // [-10, 10] on 32 pixels: 1.6 pixels per unit.
  EXPECT_NEAR(maxX - minX, 2 * 1.6f, 1e-3);
  EXPECT_NEAR(maxY - minY, 4 * 1.6f, 1e-3);
  // Alpha is held to the range 0 to 1: -1 becomes 0 and 3 becomes 1.
  sprite.SetAlphaChannel(-1);
  EXPECT_EQ(sprite.AlphaChannel(), 0);
  sprite.SetAlphaChannel(3);
  EXPECT_EQ(sprite.AlphaChannel(), 1);
}

TEST(PlaneRay, FrontBackParallelAndOutside) {
  TGLPlane plane(nullptr);
  plane.SetWidth(2);
  plane.SetHeight(2);
  TVector4f p, n;
  // The ray starts at z = 3 and runs down, meeting the plane z = 0 at (0.5, 0.5, 0). The normal
  // reported is the one facing the ray's origin: +1 here, -1 for the ray from below.
  ASSERT_TRUE(plane.RayIntersect(Vec4MakePoint(0.5f, 0.5f, 3), Vec4Make(0, 0, -1, 0), &p, &n));
  EXPECT_NEAR(p.X, 0.5f, 1e-6);
  EXPECT_NEAR(p.Z, 0, 1e-6);
  EXPECT_NEAR(n.Z, 1, 1e-6);
  ASSERT_TRUE(plane.RayIntersect(Vec4MakePoint(0, 0, -3), Vec4Make(0, 0, 1, 0), &p, &n));
  EXPECT_NEAR(n.Z, -1, 1e-6);
  EXPECT_FALSE(plane.RayIntersect(Vec4MakePoint(0, 0, 3), Vec4Make(1, 0, 0, 0)));   // parallel
  EXPECT_FALSE(plane.RayIntersect(Vec4MakePoint(0, 0, 3), Vec4Make(0, 0, 1, 0)));   // away
  // Width 2 reaches from -1 to 1, so x = 2 meets the endless plane but not the rectangle.
  EXPECT_FALSE(plane.RayIntersect(Vec4MakePoint(2, 0, 3), Vec4Make(0, 0, -1, 0)));  // beside
}

TEST(PlaneProperties, ScopeIsAtMostOneAndAssignCopiesSizeOnly) {
  TGLPlane plane(nullptr);
  plane.SetXScope(2);
  EXPECT_EQ(plane.XScope(), 1);
  plane.SetYScope(0.5f);
  EXPECT_EQ(plane.YScope(), 0.5f);
  plane.SetWidth(-3);
  plane.SetXTiles(4);
  TGLPlane copy(nullptr);
  copy.Assign(&plane);
  EXPECT_EQ(copy.Width(), -3);
  // The source had 4 tiles; the copy keeps its default of 1.
  EXPECT_EQ(copy.XTiles(), 1u);
  // Extents are absolute: a width of -3 gives |-3| / 2 = 1.5.
  EXPECT_EQ(copy.HalfExtents().X, 1.5f);
}

TEST(PointParameters, SizesClampAndAssignKeepsEnabled) {
  TGLPointParameters a(nullptr), b(nullptr);
  a.SetMinSize(-2);
  EXPECT_EQ(a.MinSize(), 0);
  a.SetMaxSize(64);
  a.SetEnabled(true);
  b.Assign(&a);
  EXPECT_EQ(b.MaxSize(), 64);
  // Enabled stays with the object it was set on: b takes the sizes of a but is not switched on by
  // them.
  EXPECT_FALSE(b.Enabled());
  TGLPoints points(nullptr);
  EXPECT_EQ(points.Positions()->Count(), 1);
  // A static cloud may be kept in a display list, so the flag that forbids a list goes away and
  // comes back with the setting.
  points.SetStatic(true);
  EXPECT_FALSE(points.ObjectStyle.Contains(TGLObjectStyle::RenderWithoutList));
  points.SetStatic(false);
  EXPECT_TRUE(points.ObjectStyle.Contains(TGLObjectStyle::RenderWithoutList));
}

}  // namespace

namespace {

TEST(PlaneSilhouette, OutlineAndCaps) {
  TGLPlane plane(nullptr);
  plane.SetWidth(4);
  TGLSilhouetteRequest request;
  request.WithCaps = true;
  auto s = plane.BuildSilhouette(request);
  EXPECT_EQ(s->Vertices().Count(), 4);
  EXPECT_EQ(s->Vertices().List()[0].X, 2);
  // Four edges of two indices each make 8; the cap is two triangles, so 6. A width of 4 puts the
  // first corner at x = 2.
  EXPECT_EQ(s->Indices().Count(), 8);
  EXPECT_EQ(s->CapIndices().Count(), 6);
}

}  // namespace

namespace {

// A form's "PointParams" is held to the setters' rule: negative sizes read as 0, which OpenGL
// takes. Read as they were, they left "invalid value" for every frame to raise.
TEST(PointParamsFromAForm, AreHeldToTheSettersRuleAndDraw) {
  gltest::EnsureRuntimeDir();
  InitEngineOpenGL();
  TGLScene scene(nullptr);
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  auto* points = scene.Objects()->AddNewChild<TGLPoints>();
  points->Position()->SetPoint(0, 0, -10);
  points->SetSize(4);
  points->PointParameters()->SetEnabled(true);
  platform::TMemoryStream bytes;
  // The three floats are read in the order minimum, maximum, fade threshold, so only the 64 in the
  // middle survives unchanged.
  WriteVector3fLE(bytes, TVector3f{-1, 64, -2});
  // Writing leaves the position at the end of the stream, where there would be nothing to read.
  bytes.SetPosition(0);
  points->PointParameters()->ReadData(bytes);
  EXPECT_EQ(points->PointParameters()->MinSize(), 0);
  EXPECT_EQ(points->PointParameters()->MaxSize(), 64);
  EXPECT_EQ(points->PointParameters()->FadeTresholdSize(), 0);
  TGLMemoryViewer viewer(nullptr);
  viewer.SetWidth(8);
  viewer.SetHeight(8);
  viewer.SetCamera(camera);
  EXPECT_NO_THROW(viewer.Render());
  // The second frame would show an error the first one left pending.
  EXPECT_NO_THROW(viewer.Render());
  viewer.SetCamera(nullptr);
}

}  // namespace
