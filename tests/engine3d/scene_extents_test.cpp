// Extents, cached boxes, point and ray tests, silhouettes of the bounding sphere and of
// triangle connectivity.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "engine3d/base/vector_geometry.h"
#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/cube.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/objects/points.h"
#include "engine3d/objects/sprite_plane.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_object.h"
#include "engine3d/scene/silhouette.h"
#include "scene_test_support.h"

using namespace engine3d;
using scenetest::ExpectVec;

namespace {

// An object whose half extents are a plain public field. Writing Half tells nobody, so a test can
// change the size behind the back of the cached boxes and see when they are read afresh.
class TSizedObject : public TGLBaseSceneObject {
public:
  explicit TSizedObject(platform::TComponent* AOwner, TVector4f Half = {0.5f, 0.5f, 0.5f, 0})
      : TGLBaseSceneObject(AOwner), Half(Half) {}
  TVector4f HalfExtents() override { return Half; }
  TVector4f Half;
};

TEST(SceneExtents, ScaledDimensionsAndSphereRadius) {
  TGLBaseSceneObject obj(nullptr);
  obj.Scale()->SetVector(2, 1, 1);
  // Half extents of 0.5 on each axis, doubled along X by the scale. The radius is the length of
  // that vector: sqrt(1 + 0.25 + 0.25) = sqrt(1.5) scaled, and sqrt(3 * 0.25) = sqrt(0.75)
  // unscaled.
  ExpectVec(obj.AxisAlignedDimensions(), {1, 0.5f, 0.5f, 0});
  EXPECT_FLOAT_EQ(obj.BoundingSphereRadius(), std::sqrt(1.5f));
  EXPECT_FLOAT_EQ(obj.BoundingSphereRadiusUnscaled(), std::sqrt(0.75f));
  const TAxisAlignedBox box = obj.AxisAlignedBoundingBox(false);
  EXPECT_FLOAT_EQ(box.Max.X, 1);
  EXPECT_FLOAT_EQ(box.Min.Y, -0.5f);
}

TEST(SceneExtents, ChildrenEnlargeTheBoxThroughTheirPlacement) {
  TGLScene scene(nullptr);
  auto* parent = scene.Objects()->AddNewChild<TGLBaseSceneObject>();
  auto* child = parent->AddNewChild<TGLBaseSceneObject>();
  child->Position()->SetPoint(3, 0, 0);
  const TAxisAlignedBox unscaled = parent->AxisAlignedBoundingBoxUnscaled(true);
  // The child at x = 3 spans 2.5 to 3.5 and the parent itself -0.5 to 0.5, so together they span
  // -0.5 to 3.5. Moving the parent by 10 shifts both ends, giving 9.5 to 13.5 below.
  EXPECT_FLOAT_EQ(unscaled.Max.X, 3.5f);
  EXPECT_FLOAT_EQ(unscaled.Min.X, -0.5f);
  parent->Position()->SetPoint(10, 0, 0);
  const TAxisAlignedBox abs = parent->AbsoluteAxisAlignedBox();
  EXPECT_FLOAT_EQ(abs.Min.X, 9.5f);
  EXPECT_FLOAT_EQ(abs.Max.X, 13.5f);
}

TEST(SceneExtents, NullOwnBoxWithoutChildrenIsTheNullBox) {
  TSizedObject obj(nullptr, {0, 0, 0, 0});
  EXPECT_TRUE(CornerBoxEquals(obj.BoundingBoxWithChildren(), NullBoundingBox));
}

TEST(SceneExtents, OwnBoxIsRecomputedAfterAListRebuildNotAfterAMove) {
  TSizedObject obj(nullptr);
  // This first read fills the cache; without it the later reads could not tell a kept box from a
  // new one.
  EXPECT_FLOAT_EQ(obj.OwnBoundingBox().Corner[0].X, 0.5f);
  obj.Half = {2, 2, 2, 0};
  obj.Position()->SetPoint(1, 0, 0);
  // Still the old 0.5: neither the direct write to Half nor the move drops the object's own box.
  // ClearStructureChanged does, and the next read finds 2.
  EXPECT_FLOAT_EQ(obj.OwnBoundingBox().Corner[0].X, 0.5f);
  obj.ClearStructureChanged();
  EXPECT_FLOAT_EQ(obj.OwnBoundingBox().Corner[0].X, 2);
}

// Resizing an object refreshes its box and the boxes of everything above it, whether or not
// it draws through a display list.
TEST(SceneExtents, ResizedObjectsRefreshTheBoxesUpTheChain) {
  // Make adds the object under the given parent and Widen changes its size through the class's own
  // setter or Assign. Widen gets the base type, so each lambda casts back to the class its own
  // Make created.
  struct Case {
    const char* Name;
    std::function<TGLBaseSceneObject*(TGLBaseSceneObject*)> Make;
    std::function<void(TGLBaseSceneObject*)> Widen;  // to 10 along X
  };
  const Case cases[] = {
      {"cube", [](TGLBaseSceneObject* P) { return P->AddNewChild<TGLCube>(); },
       [](TGLBaseSceneObject* O) { static_cast<TGLCube*>(O)->SetCubeWidth(10); }},
      {"dummy cube", [](TGLBaseSceneObject* P) { return P->AddNewChild<TGLDummyCube>(); },
       [](TGLBaseSceneObject* O) { static_cast<TGLDummyCube*>(O)->SetCubeSize(10); }},
      {"plane", [](TGLBaseSceneObject* P) { return P->AddNewChild<TGLPlane>(); },
       [](TGLBaseSceneObject* O) { static_cast<TGLPlane*>(O)->SetWidth(10); }},
      {"sprite", [](TGLBaseSceneObject* P) { return P->AddNewChild<TGLSprite>(); },
       [](TGLBaseSceneObject* O) { static_cast<TGLSprite*>(O)->SetWidth(10); }},
      {"sprite by assignment", [](TGLBaseSceneObject* P) { return P->AddNewChild<TGLSprite>(); },
       [](TGLBaseSceneObject* O) {
         // Assign is a second way for a width to change, so it has to refresh the boxes just as
         // the setter does. The source sprite is a local without an owner and is gone once the
         // copy is made.
         TGLSprite wide(nullptr);
         wide.SetWidth(10);
         O->Assign(&wide);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGLScene scene(nullptr);
    auto* group = scene.Objects()->AddNewChild<TGLBaseSceneObject>();
    TGLBaseSceneObject* obj = c.Make(group);
    // Both boxes are read before the change so that they are cached. Otherwise the checks after
    // Widen would pass on a first computation even if nothing had been refreshed.
    EXPECT_LT(group->AbsoluteAxisAlignedBox().Max.X, 1);
    EXPECT_LT(obj->AbsoluteAxisAlignedBox().Max.X, 1);
    c.Widen(obj);
    // A width of 10 centred on the origin reaches 5. The group sits at the origin too, so its box
    // must reach the same 5.
    EXPECT_FLOAT_EQ(obj->AbsoluteAxisAlignedBox().Max.X, 5);
    EXPECT_FLOAT_EQ(group->AbsoluteAxisAlignedBox().Max.X, 5);
  }
}

TEST(SceneExtents, RayCastFindsAWidenedCubeAndAMovedChild) {
  TGLScene scene(nullptr);
  auto* cube = scene.Objects()->AddNewChild<TGLCube>();
  auto* group = scene.Objects()->AddNewChild<TGLBaseSceneObject>();
  group->Position()->SetPoint(0, 10, 0);
  auto* child = group->AddNewChild<TGLCube>();
  const TVector4f down{0, 0, -1, 0};
  // Both rays run down at x = 4 and miss while the cubes are small and centred on x = 0. These
  // casts come before the changes, so the hits below also need any box worked out here to be
  // refreshed.
  EXPECT_EQ(scene.RayCastAll({4, 0, 10, 1}, down), nullptr);
  EXPECT_EQ(scene.RayCastAll({4, 10, 10, 1}, down), nullptr);
  cube->SetCubeWidth(10);
  child->Position()->SetPoint(4, 0, 0);
  // The widened cube spans x from -5 to 5 and so covers 4. The child, moved to 4 inside a group at
  // y = 10, stands at (4, 10, 0), right under the second ray.
  EXPECT_EQ(scene.RayCastAll({4, 0, 10, 1}, down), cube);
  EXPECT_EQ(scene.RayCastAll({4, 10, 10, 1}, down), child);
  // Taken out of its group, the child no longer widens the group's box.
  group->Remove(child, false);
  EXPECT_FLOAT_EQ(group->AbsoluteAxisAlignedBox().Max.X, 0.5f);
  // Once removed, the child has no parent left to free it, so the test does.
  delete child;
}

// A proxy whose master leads back to it answers every extent and hit question once and
// stops: the box, the centre, the ray cast and the silhouette all come back.
TEST(SceneExtents, ProxyWhoseMasterLeadsBackToItStops) {
  // Build makes one kind of loop in the scene and returns the proxy to question; the scene owns
  // all the objects it adds.
  struct Case {
    const char* Name;
    std::function<TGLProxyObject*(TGLScene&)> Build;
  };
  const Case cases[] = {
      {"itself",
       [](TGLScene& s) {
         auto* p = s.Objects()->AddNewChild<TGLProxyObject>();
         p->SetMasterObject(p);
         return p;
       }},
      {"its own ancestor dummy cube",
       [](TGLScene& s) {
         // Here the loop runs through the child list as well: the master's box takes in its
         // children, and the proxy is one of them.
         auto* holder = s.Objects()->AddNewChild<TGLDummyCube>();
         auto* p = holder->AddNewChild<TGLProxyObject>();
         p->SetMasterObject(holder);
         return p;
       }},
      {"another proxy of it",
       [](TGLScene& s) {
         auto* a = s.Objects()->AddNewChild<TGLProxyObject>();
         auto* b = s.Objects()->AddNewChild<TGLProxyObject>();
         a->SetMasterObject(b);
         b->SetMasterObject(a);
         return a;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGLScene scene(nullptr);
    TGLProxyObject* proxy = c.Build(scene);
    proxy->Position()->SetPoint(0, 0, 3);
    // Coming back at all is the main check, since endless recursion would overflow the stack. The
    // finite tests add that the cut-off answer is not NaN or infinite.
    const TVector4f half = proxy->HalfExtents();
    EXPECT_TRUE(std::isfinite(half.X));
    EXPECT_TRUE(std::isfinite(proxy->BarycenterPosition().Z));
    // The ray passes straight through the proxy's position, yet a loop with no real shape behind
    // it counts as a miss.
    EXPECT_EQ(proxy->RayIntersect({0, 0, 10, 1}, {0, 0, -1, 0}), false);
    // The result is not looked at, because this call only has to return; the same goes for the
    // silhouette below.
    scene.RayCastAll({0, 0, 10, 1}, {0, 0, -1, 0});
    EXPECT_TRUE(std::isfinite(scene.Objects()->AbsoluteAxisAlignedBox().Max.X));
    EXPECT_TRUE(std::isfinite(scene.Objects()->BoundingBoxWithChildren().Corner[0].X));
    TGLSilhouetteRequest request{};
    proxy->BuildSilhouette(request);
  }
}

// The box with children is right whichever of the three boxes was asked for first.
TEST(SceneExtents, BoxWithChildrenFollowsWhicheverBoxWasAskedFirst) {
  for (int asked = 0; asked < 2; ++asked) {
    SCOPED_TRACE(asked == 0 ? "own box first" : "children box first");
    TGLScene scene(nullptr);
    auto* parent = scene.Objects()->AddNewChild<TGLCube>();
    auto* child = parent->AddNewChild<TGLCube>();
    // Reading the combined box first caches it, so the two changes that follow leave it out of
    // date.
    EXPECT_FLOAT_EQ(parent->BoundingBoxWithChildren().Corner[0].X, 0.5f);
    parent->SetCubeWidth(4);
    child->Position()->SetPoint(7, 0, 0);
    // Asking for just one part refreshes that part only, and must not make the combined box pass
    // for current. Own box -2 to 2 and child box 6.5 to 7.5 must still join to -2 to 7.5.
    if (asked == 0)
      parent->OwnBoundingBox();
    else
      parent->ChildrenBoundingBox();
    const TAxisAlignedBox box = AxisBoxFromCorners(parent->BoundingBoxWithChildren());
    EXPECT_FLOAT_EQ(box.Min.X, -2);
    EXPECT_FLOAT_EQ(box.Max.X, 7.5f);
  }
}

TEST(SceneExtents, PointInObjectCountsTheBounds) {
  TGLBaseSceneObject obj(nullptr);
  obj.Position()->SetPoint(5, 0, 0);
  // The object spans x from 4.5 to 5.5, so this point lies exactly on a corner and counts as
  // inside, while 5.6 is just past the face.
  EXPECT_TRUE(obj.PointInObject({5.5f, 0.5f, -0.5f, 1}));
  EXPECT_FALSE(obj.PointInObject({5.6f, 0, 0, 1}));
}

TEST(SceneExtents, RayAgainstTheBoundingSphere) {
  TGLBaseSceneObject obj(nullptr);  // radius sqrt(0.75)
  const float r = std::sqrt(0.75f);
  TVector4f p, n;
  // From outside: the near side, normal pointing back at the ray.
  ASSERT_TRUE(obj.RayIntersect({0, 0, -5, 1}, {0, 0, 1, 0}, &p, &n));
  // The hit point comes back with W 1 and the normal with W 0.
  ExpectVec(p, {0, 0, -r, 1});
  ExpectVec(n, {0, 0, -1, 0});
  // From inside: the exit point.
  ASSERT_TRUE(obj.RayIntersect({0, 0, 0, 1}, {1, 0, 0, 0}, &p, nullptr));
  ExpectVec(p, {r, 0, 0, 1});
  // Tangent behind the start, and a clean miss.
  EXPECT_FALSE(obj.RayIntersect({r, 0, 5, 1}, {0, 0, 1, 0}));
  // The ray's line passes 2 away from the centre, well beyond the radius of about 0.866.
  EXPECT_FALSE(obj.RayIntersect({2, 0, -5, 1}, {0, 0, 1, 0}));
}

TEST(SceneExtents, SphereSilhouetteWithAndWithoutCaps) {
  TGLBaseSceneObject obj(nullptr);
  TGLSilhouetteRequest req{{0, 0, 10}, {0, 0, 0}, skPoint, true};
  auto capped = obj.BuildSilhouette(req);
  // The outline has 21 points, joined by 21 edges of two indices each, 42 in all. Caps add the
  // centre as vertex 21 and one triangle per edge, 63 indices; without caps the centre is left out
  // as well.
  EXPECT_EQ(capped->Vertices().Count(), 22);
  EXPECT_EQ(capped->Indices().Count(), 42);
  EXPECT_EQ(capped->CapIndices().Count(), 63);
  ExpectVec(capped->Vertices().GetItem(21), {0, 0, 0, 1});
  req.WithCaps = false;
  req.Kind = skParallel;
  auto open = obj.BuildSilhouette(req);
  EXPECT_EQ(open->Vertices().Count(), 21);
  EXPECT_EQ(open->CapIndices().Count(), 0);
  // A parallel outline lies in the plane across the view, at 0.98 of the radius.
  const TVector4f v = open->Vertices().GetItem(5);
  EXPECT_NEAR(v.Z, 0, 1e-6);
  EXPECT_NEAR(Vec4Length3(v), 0.98 * std::sqrt(0.75), 1e-5);
  // A kind that is neither skPoint nor skParallel fails an assertion instead of giving some
  // outline.
  req.Kind = 7;
  EXPECT_THROW(obj.BuildSilhouette(req), platform::EAssertionFailed);
}

// Adds a cube with corners at -1 and 1, numbers 0 to 3 on the z = -1 side and 4 to 7 on the z = 1
// side. The winding must stay outward on all six faces, because it decides which triangles count
// as facing the viewer.
void AddCube(TConnectivity& c) {
  const TAffineVector p[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  // Faces as corners a, b, c, d counter-clockwise from outside; a quad takes its second
  // pair crosswise (p1, p2 along one side, p3 above p1, p4 above p2).
  const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
  // The last two corners are swapped to suit AddQuad: the first face 4, 5, 6, 7 is passed as 4, 5,
  // 7, 6.
  for (const auto& f : faces) c.AddQuad(p[f[0]], p[f[1]], p[f[3]], p[f[2]]);
}

TEST(SceneSilhouette, ClosedCubeGivesAClosedLoopAndBackCaps) {
  for (const bool precompute : {false, true}) {
    TConnectivity c(precompute);
    AddCube(c);
    // Six quads make 12 triangles. The 18 edges are the cube's 12 plus one diagonal per face, a
    // count reached only if equal corners from different quads become one vertex.
    EXPECT_EQ(c.FaceCount(), 12);
    EXPECT_EQ(c.EdgeCount(), 18);
    std::unique_ptr<TGLSilhouette> s;
    // The silhouette pointer starts empty and the call creates the object. From z = 10 on the axis
    // the viewer is behind the planes of the four side faces, so only the two +z triangles face
    // it.
    c.CreateSilhouette({{0, 0, 10}, {0, 0, 0}, skPoint, true}, s, false);
    ASSERT_TRUE(s);
    // Seen head-on the outline is the four edges of the +z face, each vertex in two edges.
    EXPECT_EQ(s->Indices().Count(), 8);
    std::multiset<int32_t> ends(s->Indices().List(), s->Indices().List() + s->Indices().Count());
    // In a closed loop each vertex ends one edge and starts the next, so it appears exactly twice;
    // a gap would leave a vertex with one.
    for (int32_t v : ends) EXPECT_EQ(ends.count(v), 2u);
    // Caps: the ten triangles facing away.
    EXPECT_EQ(s->CapIndices().Count(), 30);
  }
}

TEST(SceneSilhouette, SingleTriangleFrontAndBackAndAccumulation) {
  TConnectivity c(false);
  c.Vertices().Add({0, 0, 0});
  c.Vertices().Add({1, 0, 0});
  c.Vertices().Add({0, 1, 0});
  c.AddIndexedFace(0, 1, 2);
  std::unique_ptr<TGLSilhouette> s;
  // Wound counter-clockwise as seen from +z, the triangle faces a viewer at z = 5 and gives no
  // outline. From z = -5 it faces away, and its three edges, having no second face, give 6
  // indices.
  c.CreateSilhouette({{0, 0, 5}, {}, skPoint, false}, s, false);
  EXPECT_EQ(s->Indices().Count(), 0);
  c.CreateSilhouette({{0, 0, -5}, {}, skPoint, false}, s, false);
  EXPECT_EQ(s->Indices().Count(), 6);
  EXPECT_EQ(s->Vertices().Count(), 3);
  // With the last argument true the new outline is added behind the old one, with its own three
  // vertices, so both counts double. With false, as in the next call, the earlier content is
  // dropped first.
  c.CreateSilhouette({{0, 0, -5}, {}, skPoint, false}, s, true);
  EXPECT_EQ(s->Indices().Count(), 12);
  EXPECT_EQ(s->Vertices().Count(), 6);
  c.CreateSilhouette({{0, 0, -5}, {}, skPoint, false}, s, false);
  EXPECT_EQ(s->Indices().Count(), 6);
}

TEST(SceneSilhouette, AnEdgeMetAThirdTimeKeepsTheLatestFace) {
  TConnectivity c(false);
  // The first vertex spells out its type because the list's element type is deduced from it; the
  // bare braces after it could not supply one.
  for (const TAffineVector v : {TAffineVector{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}})
    c.Vertices().Add(v);
  c.AddIndexedFace(0, 1, 2);
  // This face runs the edge as 1, 0 and still meets the same edge 0. Each edge has two face slots,
  // so face 2 takes the second one from face 1 while face 0 keeps the first.
  c.AddIndexedFace(1, 0, 3);
  c.AddIndexedFace(0, 1, 4);
  EXPECT_EQ(c.EdgeFaces().GetItem(0), 0);
  EXPECT_EQ(c.EdgeFaces().GetItem(1), 2);
}

// Edges come in the order of their first face, each unordered vertex pair once, on a strip
// mesh where most edges are shared; emptying the connectivity forgets them all.
TEST(SceneSilhouette, EdgesAreFoundByTheirVertexPairInFirstUseOrder) {
  TConnectivity c(false);
  const int32_t w = 12, h = 9;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) c.Vertices().Add({static_cast<float>(x), static_cast<float>(y), 0});
  std::vector<std::array<int32_t, 3>> faces;
  for (int32_t y = 0; y + 1 < h; ++y)
    for (int32_t x = 0; x + 1 < w; ++x) {
      // Vertices are numbered row by row, so a + w lies directly above a. The two triangles of a
      // cell share the diagonal between a + 1 and a + w and run it in opposite directions.
      const int32_t a = y * w + x;
      faces.push_back({a, a + 1, a + w});
      faces.push_back({a + w + 1, a + w, a + 1});
    }
  // The reference walks every earlier edge.
  std::vector<int32_t> edges, owners;
  for (size_t f = 0; f < faces.size(); ++f) {
    c.AddIndexedFace(faces[f][0], faces[f][1], faces[f][2]);
    for (int k = 0; k < 3; ++k) {
      const int32_t p = faces[f][k], q = faces[f][(k + 1) % 3];
      size_t e = 0;
      // A pair matches in either direction, as neighbouring triangles run their shared edge
      // opposite ways.
      while (e < edges.size() / 2 && !((edges[e * 2] == p && edges[e * 2 + 1] == q) ||
                                       (edges[e * 2] == q && edges[e * 2 + 1] == p)))
        ++e;
      if (e < edges.size() / 2) {
        // A later face always goes in the second slot, replacing whatever was there.
        owners[e * 2 + 1] = static_cast<int32_t>(f);
      } else {
        // A new edge keeps the direction of its first use, with -1 standing for no second face
        // yet.
        edges.insert(edges.end(), {p, q});
        owners.insert(owners.end(), {static_cast<int32_t>(f), -1});
      }
    }
  }
  // This must stop the test on a mismatch: the next lines read that many entries through raw
  // pointers and would run past a shorter list.
  ASSERT_EQ(c.EdgeVertices().Count(), static_cast<int32_t>(edges.size()));
  EXPECT_EQ(std::vector<int32_t>(c.EdgeVertices().List(), c.EdgeVertices().List() + edges.size()), edges);
  EXPECT_EQ(std::vector<int32_t>(c.EdgeFaces().List(), c.EdgeFaces().List() + owners.size()), owners);
  c.Clear();
  c.Vertices().Add({0, 0, 0});
  c.Vertices().Add({1, 0, 0});
  c.Vertices().Add({0, 1, 0});
  c.AddIndexedFace(0, 1, 2);
  // The new triangle reuses vertex pairs such as 0, 1 that the mesh had too. A remembered edge
  // would be found instead of added, leaving fewer than 3 here, or the second slot of edge 0
  // filled instead of -1.
  EXPECT_EQ(c.EdgeCount(), 3);
  EXPECT_EQ(c.EdgeFaces().GetItem(1), -1);
}

}  // namespace
