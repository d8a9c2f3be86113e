/*
 * Turns triangle strips into plain triangle lists, averages triangle normals at shared vertices
 * and asks OpenGL about display lists. Both strip converters reserve room first, then append, so
 * what Dest already holds stays in front. The averaging takes its divisions from a table of
 * reciprocals that is built on first use and kept for the process until MeshUtilsUnitFinal drops
 * it.
 */
#include "engine3d/mesh/mesh_utils.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine3d/base/planes_intersections.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

namespace {
std::unique_ptr<std::array<float, 256>> GInverseTable;
}

// The test for an existing table takes no lock. The pointer handed out stays good until
// MeshUtilsUnitFinal; a call after that builds a new table.
const float* MeshInverseTable() {
  if (!GInverseTable) {
    GInverseTable = std::make_unique<std::array<float, 256>>();
    (*GInverseTable)[0] = 0;
    for (int32_t i = 1; i < 256; ++i) (*GInverseTable)[static_cast<size_t>(i)] = 1.0f / static_cast<float>(i);
  }
  return GInverseTable->data();
}

void MeshUtilsUnitFinal() { GInverseTable.reset(); }

void ConvertStripToTriangles(const TAffineVectorList* Strip, TAffineVectorList* Dest) {
  const int32_t n = Strip->Count();
  if (n < 3) return;
  // A strip of n points makes n - 2 triangles, hence 3n - 6 vectors: 5 points add 9. The sum is
  // done in 64 bits so that it cannot wrap before CheckedListCount sees it, and max keeps a larger
  // capacity from being cut down.
  Dest->SetCapacity(
      std::max(Dest->Capacity(), CheckedListCount(int64_t(Dest->Count()) + 3 * int64_t(n) - 6)));
  const TAffineVector* p = Strip->List();
  for (int32_t a = 0; a <= n - 3; ++a) {
    // Neighbouring triangles in a strip alternate in winding, so odd ones are emitted backwards:
    // points 0 to 3 give (0, 1, 2) and then (3, 2, 1).
    if ((a & 1) == 0)
      Dest->AddThree(p[a], p[a + 1], p[a + 2]);
    else
      Dest->AddThree(p[a + 2], p[a + 1], p[a]);
  }
}

void ConvertIndexedStripToTriangles(const TAffineVectorList* Vertices, const TIntegerList* Indices,
                                    TAffineVectorList* Dest) {
  const int32_t n = Indices->Count();
  if (n < 3) return;
  const int32_t* idx = Indices->List();
  for (int32_t i = 0; i < n; ++i) PLATFORM_ASSERT(idx[i] >= 0 && idx[i] < Vertices->Count());
  Dest->SetCapacity(
      std::max(Dest->Capacity(), CheckedListCount(int64_t(Dest->Count()) + 3 * int64_t(n) - 6)));
  const TAffineVector* p = Vertices->List();
  for (int32_t a = 0; a <= n - 3; ++a) {
    if ((a & 1) == 0)
      Dest->AddThree(p[idx[a]], p[idx[a + 1]], p[idx[a + 2]]);
    else
      Dest->AddThree(p[idx[a + 2]], p[idx[a + 1]], p[idx[a]]);
  }
}

std::unique_ptr<TAffineVectorList> AverageVertexNormals(const TAffineVectorList* Vertices,
                                                       const TIntegerList* Indices) {
  const int32_t nv = Vertices->Count();
  const int32_t ni = Indices->Count();
  const int32_t* idx = Indices->List();
  for (int32_t i = 0; i < ni; ++i) PLATFORM_ASSERT(idx[i] >= 0 && idx[i] < nv);
  auto result = std::make_unique<TAffineVectorList>();
  result->SetCount(nv);
  TAffineVector* n = result->List();
  for (int32_t i = 0; i < nv; ++i) n[i] = TAffineVector{0, 0, 0};
  // A full-width counter: a vertex shared by 256 triangles or more still gets their mean.
  std::vector<uint32_t> uses(static_cast<size_t>(nv), 0);
  const TAffineVector* p = Vertices->List();
  // Only whole triples count: with 7 indices the last one is checked above but adds to no normal.
  for (int32_t i = 0; i + 2 < ni; i += 3) {
    const TAffineVector tn = TriangleNormal(p[idx[i]], p[idx[i + 1]], p[idx[i + 2]]);
    for (int32_t k = 0; k < 3; ++k) {
      Vec3AddInPlace(n[idx[i + k]], tn);
      ++uses[static_cast<size_t>(idx[i + k])];
    }
  }
  const float* inv = MeshInverseTable();
  for (int32_t i = 0; i < nv; ++i) {
    const uint32_t u = uses[static_cast<size_t>(i)];
    // An unused vertex takes entry 0 of the table, which is 0, so nothing is divided by zero. The
    // mean is not brought back to unit length: (1, 0, 0) and (0, 1, 0) average to (0.5, 0.5, 0).
    const float f = u < 256 ? inv[u] : 1.0f / static_cast<float>(u);
    Vec3ScaleInPlace(n[i], f);
  }
  return result;
}

bool IsCompilingDisplayList() {
  GLint list = 0;
  GL.glGetIntegerv(GL_LIST_INDEX, &list);
  return list != 0;
}

}  // namespace engine3d
