/*
 * Checks a vertex mesh and the record list behind it by drawing with live GL contexts and
 * comparing what comes out: feedback primitives, single pixels, and the raw records themselves.
 * The fixture tests call BuildGeometry directly, while the scene test goes through a memory viewer
 * and so through the whole frame. Tests of extents, assignment and growth need no GL context. The
 * locking test swaps in fake allocator entry points, which share two file-level globals with it,
 * and it depends on unlocking before those entry points are withdrawn.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine3d/objects/vertex_mesh.h"
#include "engine3d/opengl/gl_context.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/viewer/offscreen_viewers.h"
#include "gl_test_support.h"
#include "objects_feedback_support.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

namespace {

// The index is not checked. The reference points into the list's own block, which growing or
// locking can replace, so fetch it again after either.
const TVertexData& Record(const TVertexList& L, int I) { return static_cast<const TVertexData*>(L.FirstEntry())[I]; }

// Vertex i lands at column i % 2, row i / 2 by integer division, so i = 5 gives (1, 2) and six
// vertices make two columns by three rows. S restarts at 0 on each call, even when the list
// already holds records.
void AddGridVertices(TVertexList& L, int N) {
  for (int i = 0; i < N; ++i)
    L.AddVertex({float(i % 2), float(i / 2), 0}, {0, 0, 1}, {1, 0, 0, 1}, {float(i), 0});
}

class MeshFeedback : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes googletest skip the test body, so no test here draws without a
  // working context.
  void SetUp() override { ASSERT_TRUE(Live.Ok); }
  gltest::TLiveGLContext Live{32, 32};
  TRenderContextInfo Rci;
};

TEST_F(MeshFeedback, NewMeshIsOneTriangle) {
  TGLMesh mesh(nullptr);
  ASSERT_EQ(mesh.Vertices()->Count(), 3);
  const TVertexData& r = Record(*mesh.Vertices(), 2);
  EXPECT_EQ(r.coord.Z, 1.0f);
  EXPECT_EQ(r.normal.Z, 1.0f);
  auto prims = objtest::Feedback([&] { mesh.BuildGeometry(Rci); });
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_EQ(prims[0].VertexCount(), 3u);
  const TVector4f half = mesh.HalfExtents();
  EXPECT_EQ(half.X, 1.0f);
  EXPECT_EQ(half.Y, 1.0f);
  EXPECT_EQ(half.Z, 1.0f);
}

TEST_F(MeshFeedback, ModeChoosesThePrimitive) {
  // Six vertices of a 2 x 3 grid; the driver reports each filled primitive as polygons.
  struct TCase {
    TMeshMode Mode;
    // A driver may split quads and polygons into triangles, hence ranges. Six vertices give 6 - 2
    // = 4 triangles as a strip or fan and 6 / 3 = 2 as separate triangles. A quad strip gives 2
    // quads or 4 triangles; separate quads use four vertices and drop the other two, giving 1 quad
    // or 2 triangles.
    size_t MinPolygons, MaxPolygons;
  } cases[] = {{mmTriangleStrip, 4, 4}, {mmTriangleFan, 4, 4}, {mmTriangles, 2, 2},
               {mmQuadStrip, 2, 4},     {mmQuads, 1, 2},       {mmPolygon, 1, 4}};
  TGLMesh mesh(nullptr);
  TVertexList six;
  AddGridVertices(six, 6);
  mesh.SetVertices(&six);
  ASSERT_EQ(mesh.Vertices()->Count(), 6);
  for (const TCase& c : cases) {
    mesh.SetMode(c.Mode);
    auto prims = objtest::Feedback([&] { mesh.BuildGeometry(Rci); });
    EXPECT_GE(prims.size(), c.MinPolygons) << int(c.Mode);
    EXPECT_LE(prims.size(), c.MaxPolygons) << int(c.Mode);
    for (auto& p : prims) EXPECT_EQ(p.Token, GLenum(GL_POLYGON_TOKEN));
  }
}

TEST_F(MeshFeedback, EveryVertexModeDrawsAndLeavesNoArrayOn) {
  TGLMesh mesh(nullptr);
  // One mesh and one context serve all the modes, so state left behind by one mode would also
  // disturb the next.
  for (TVertexMode m : {vmV, vmVN, vmVNC, vmVNCT, vmVNT, vmVT}) {
    mesh.SetVertexMode(m);
    auto prims = objtest::Feedback([&] { mesh.BuildGeometry(Rci); });
    ASSERT_EQ(prims.size(), 1u) << int(m);
    EXPECT_EQ(prims[0].VertexCount(), 3u) << int(m);
    // The arrays point into the mesh's records; none may stay on for a later draw.
    for (GLenum a : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
      EXPECT_FALSE(GL.glIsEnabled(a)) << int(m) << " array " << a;
    // Left enabled, colour material would let later glColor calls overwrite the material of
    // whatever is drawn next.
    EXPECT_FALSE(GL.glIsEnabled(GL_COLOR_MATERIAL)) << int(m);
  }
}

TEST_F(MeshFeedback, ColouredModesTakeTheRecordColours) {
  TGLMesh mesh(nullptr);
  TVertexList red;
  // Taken as a strip, these four corners fill clip space from -1 to 1 under the identity matrices
  // set below, so the pixel read at (16, 16) is covered.
  red.AddVertex({-1, -1, 0}, {0, 0, 1}, {1, 0, 0, 1}, {0, 0});
  red.AddVertex({1, -1, 0}, {0, 0, 1}, {1, 0, 0, 1}, {0, 0});
  red.AddVertex({-1, 1, 0}, {0, 0, 1}, {1, 0, 0, 1}, {0, 0});
  red.AddVertex({1, 1, 0}, {0, 0, 1}, {1, 0, 0, 1}, {0, 0});
  mesh.SetVertices(&red);
  GL.glViewport(0, 0, 32, 32);
  GL.glMatrixMode(GL_PROJECTION);
  GL.glLoadIdentity();
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glLoadIdentity();
  // With lighting and texturing off the pixel is the plain vertex colour, which is why exact
  // values of 0 and 255 can be expected.
  GL.glDisable(GL_LIGHTING);
  GL.glDisable(GL_TEXTURE_2D);
  struct TCase {
    TVertexMode Mode;
    uint8_t Red, Green;
  } cases[] = {{vmVNC, 255, 0}, {vmVN, 0, 255}};
  for (const TCase& c : cases) {
    mesh.SetVertexMode(c.Mode);
    GL.glClearColor(0, 0, 0, 1);
    GL.glClear(GL_COLOR_BUFFER_BIT);
    // Set again in each round because drawing with a colour array leaves the current colour
    // undefined.
    GL.glColor4f(0, 1, 0, 1);  // the current colour shows where the records' do not
    mesh.BuildGeometry(Rci);
    uint8_t px[4] = {};
    GL.glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], c.Red) << int(c.Mode);
    EXPECT_EQ(px[1], c.Green) << int(c.Mode);
  }
}

TEST(VertexMesh, SceneDrawsItThroughItsDisplayListAndRebuildsOnChange) {
  gltest::EnsureRuntimeDir();
  InitEngineOpenGL();
  TGLScene scene(nullptr);
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  auto* mesh = scene.Objects()->AddNewChild<TGLMesh>();
  mesh->Position()->SetPoint(0, 0, -40);
  mesh->SetMode(mmQuads);
  mesh->SetVertexMode(vmVNC);
  auto setQuad = [&](const TVector4f& Colour) {
    TVertexList quad;
    // The corners run counterclockwise seen from +Z, in agreement with the normal.
    for (TAffineVector v : {TAffineVector{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}})
      quad.AddVertex(v, {0, 0, 1}, Colour, {0, 0});
    // The local list dies when the lambda returns, so the later renders rely on the mesh having
    // taken over the records here.
    mesh->SetVertices(&quad);
  };
  setQuad({1, 0, 0, 1});
  TGLMemoryViewer viewer(nullptr);
  viewer.SetWidth(16);
  viewer.SetHeight(16);
  viewer.SetCamera(camera);
  // Blue appears in neither quad colour, so a zero blue component at the centre shows that the
  // quad covers the background.
  viewer.Buffer()->SetBackgroundColor(platform::clBlue);
  auto centre = [&] {
    viewer.Render();
    TGLContext* ctx = viewer.Buffer()->RenderingContext();
    uint8_t px[4] = {};
    // Rendering leaves no context current, so the read needs its own activation.
    ctx->Activate();
    GL.glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    ctx->Deactivate();
    return std::vector<uint8_t>(px, px + 3);
  };
  const auto red = centre();
  // Lighting is not switched off here, so the strength of the colour is left open.
  EXPECT_GT(red[0], 0) << "the records' colour does not reach the picture";
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[2], 0);
  // New records make a new list: the quad turns green.
  setQuad({0, 1, 0, 1});
  const auto green = centre();
  EXPECT_EQ(green[0], 0);
  EXPECT_GT(green[1], 0);
  viewer.SetCamera(nullptr);
}

TEST(VertexMesh, ChangesReachTheExtentsAndAssignCopiesGeometryOnly) {
  TGLMesh mesh(nullptr);
  EXPECT_EQ(mesh.HalfExtents().X, 1.0f);
  // The record goes straight into the list, not through a mesh method, so the mesh has to notice
  // the change itself. X = -4 raises the half extent to 4, while Y = 0.5 stays within the existing
  // 1.
  mesh.Vertices()->AddVertex({-4, 0.5f, 0}, {0, 0, 1}, {0, 0, 0, 0}, {0, 0});
  EXPECT_EQ(mesh.HalfExtents().X, 4.0f) << "the cache went stale on the new vertex";
  EXPECT_EQ(mesh.HalfExtents().Y, 1.0f);

  TAffineVector lo, hi;
  TVertexList empty;
  empty.GetExtents(lo, hi);
  // Low above high is how emptiness shows, so callers must not treat these bounds as a box.
  EXPECT_GT(lo.X, hi.X) << "an empty list has no extent";

  TGLMesh copy(nullptr);
  // Starts the copy in a different mode from the source, so that the later match proves Assign
  // carried it over.
  copy.SetMode(mmQuads);
  mesh.SetMode(mmPolygon);
  mesh.SetVertexMode(vmVT);
  mesh.SetName("Source");
  copy.Assign(&mesh);
  EXPECT_EQ(copy.Vertices()->Count(), 4);
  EXPECT_EQ(Record(*copy.Vertices(), 3).coord.X, -4.0f);
  // Different addresses mean that each mesh has its own records and can change without affecting
  // the other.
  EXPECT_NE(copy.Vertices()->FirstEntry(), mesh.Vertices()->FirstEntry());
  EXPECT_EQ(copy.Mode(), mmPolygon);
  EXPECT_EQ(copy.VertexMode(), vmVT);
  EXPECT_EQ(copy.HalfExtents().X, 4.0f);
  EXPECT_NE(copy.Name(), "Source");

  // A list grows past its first block and keeps what it held.
  TVertexList many;
  AddGridVertices(many, 300);
  EXPECT_EQ(many.Count(), 300);
  EXPECT_GE(many.Capacity(), 300);
  EXPECT_EQ(Record(many, 299).textCoord.S, 299.0f);
}

// The block starts at 256 records and then doubles, so that appending n records copies
// about n records in all, not n squared over 256.
TEST(VertexMesh, TheRecordBlockGrowsGeometrically) {
  TVertexList list;
  for (const auto& [count, capacity] : std::vector<std::pair<int, int>>{{1, 256}, {257, 512}, {600, 1024},
                                                                       {1100, 2048}, {5000, 8192}}) {
    // Adds just the shortfall, so one list passes through all the sizes; the last step, from 1100
    // to 5000, needs two doublings at once, 2048 to 8192.
    AddGridVertices(list, count - list.Count());
    EXPECT_EQ(list.Capacity(), capacity) << count << " records";
  }
  // The last call began at record 1100 with S back at 0, so record 4999 holds 4999 - 1100 = 3899.
  EXPECT_EQ(Record(list, 4999).textCoord.S, 4999.0f - 1100.0f);
  EXPECT_EQ(Record(list, 0).coord.Y, 0.0f);
}

// A stand-in for the vertex-array-range allocator, which no driver here offers.
int GAllocations = 0;
// While true, FakeAllocate returns null to imitate an exhausted allocator.
bool GRefuse = false;
// The counter is a balance, raised here and lowered in FakeFree, so 0 means that everything handed
// out came back. A refusal returns before counting.
void* FakeAllocate(GLsizei Size, GLfloat, GLfloat, GLfloat) {
  if (GRefuse) return nullptr;
  ++GAllocations;
  return std::malloc(static_cast<size_t>(Size));
}
void FakeFree(void* P) {
  --GAllocations;
  std::free(P);
}
void FakeRange(GLsizei, const void*) {}
void FakeFlush() {}

TEST(VertexMesh, LockingMovesTheRecordsAndRefusesAdditions) {
  gltest::TLiveGLContext live;
  ASSERT_TRUE(live.Ok);
  TVertexList list;
  AddGridVertices(list, 3);
  // Without the extension a lock request does nothing.
  list.SetLocked(true);
  EXPECT_FALSE(list.Locked());

  gltest::TKeepGLFlags keep;
  GLFlags.NV_vertex_array_range = true;
  OverrideGLProcAddress("wglAllocateMemoryNV", reinterpret_cast<void*>(&FakeAllocate));
  OverrideGLProcAddress("wglFreeMemoryNV", reinterpret_cast<void*>(&FakeFree));
  OverrideGLProcAddress("glVertexArrayRangeNV", reinterpret_cast<void*>(&FakeRange));
  OverrideGLProcAddress("glFlushVertexArrayRangeNV", reinterpret_cast<void*>(&FakeFlush));
  struct TRestore {
    // Runs on early returns from failed assertions too. Being declared after the list, this object
    // is destroyed first, so a list still locked at that point would outlive the fakes.
    ~TRestore() {
      for (const char* n : {"wglAllocateMemoryNV", "wglFreeMemoryNV", "glVertexArrayRangeNV",
                            "glFlushVertexArrayRangeNV"})
        OverrideGLProcAddress(n, nullptr);
    }
  } restore;

  GRefuse = true;
  list.SetLocked(true);
  EXPECT_FALSE(list.Locked()) << "a failed allocation keeps the ordinary block";
  GRefuse = false;

  // Kept to show that locking moves the records elsewhere and that unlocking returns to this same
  // block.
  const void* ordinary = list.FirstEntry();
  list.SetLocked(true);
  ASSERT_TRUE(list.Locked());
  EXPECT_EQ(GAllocations, 1);
  EXPECT_NE(list.FirstEntry(), ordinary);
  EXPECT_EQ(Record(list, 2).textCoord.S, 2.0f);
  try {
    list.AddVertex({0, 0, 0}, {0, 0, 1}, {0, 0, 0, 0}, {0, 0});
    ADD_FAILURE() << "adding to a locked list succeeded";
  } catch (const platform::EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot add to a locked list !"), std::string::npos) << e.what();
  }
  // An unchanged count shows that the refusal came before any record was added.
  EXPECT_EQ(list.Count(), 3);
  list.SetLocked(false);
  EXPECT_FALSE(list.Locked());
  EXPECT_EQ(GAllocations, 0);
  EXPECT_EQ(list.FirstEntry(), ordinary);
}

}  // namespace
