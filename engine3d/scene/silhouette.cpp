/*
 * Finds the outline of a triangle mesh as seen from a point. Adding faces fills an edge table that
 * records the faces on either side of each edge. CreateSilhouette then sorts the faces into front-
 * and back-facing and emits the edges where the two meet, plus the back-facing triangles as caps
 * on request. Vertices used by the result are copied into it once, through a table from mesh index
 * to silhouette index.
 */
#include "engine3d/scene/silhouette.h"

#include <algorithm>

#include "engine3d/base/planes_intersections.h"
#include "engine3d/base/vector_geometry.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

TGLSilhouette::TGLSilhouette()
    : FVertices(std::make_unique<TVectorList>()),
      FIndices(std::make_unique<TIntegerList>()),
      FCapIndices(std::make_unique<TIntegerList>()) {}

void TGLSilhouette::Clear() {
  FVertices->Clear();
  FIndices->Clear();
  FCapIndices->Clear();
}

TConnectivity::TConnectivity(bool PrecomputeFaceNormal) : TBaseConnectivity(PrecomputeFaceNormal) {}

TConnectivity::~TConnectivity() { TConnectivity::Clear(); }

void TConnectivity::Clear() {
  FEdgeVertices.Clear();
  FEdgeFaces.Clear();
  FEdgeIndex.clear();
  FFaceVisibility.Clear();
  FFaceVertexIndex.Clear();
  FFaceNormal.Clear();
  FVertexMemory.Clear();
  // A list lent by a subclass is emptied as well, unless FVertices is null during the call.
  if (FVertices) FVertices->Clear();
  FHighestVertex = -1;
}

// The vertex triple, the optional normal and the visibility entry are appended together, so one
// face index serves all three lists. With precomputed normals the three positions must already be
// in FVertices.
int32_t TConnectivity::AddIndexedFace(int32_t I, int32_t J, int32_t K) {
  FFaceVertexIndex.AddThree(I, J, K);
  FHighestVertex = std::max({FHighestVertex, I, J, K});
  if (FPrecomputeFaceNormal)
    FFaceNormal.Add(TriangleNormal(FVertices->GetItem(I), FVertices->GetItem(J), FVertices->GetItem(K)));
  const int32_t face = FFaceVisibility.Add(0);
  AddIndexedEdge(I, J, face);
  AddIndexedEdge(J, K, face);
  AddIndexedEdge(K, I, face);
  return face;
}

void TConnectivity::AddIndexedEdge(int32_t First, int32_t Second, int32_t Face) {
  const auto lo = static_cast<uint32_t>(std::min(First, Second)), hi = static_cast<uint32_t>(std::max(First, Second));
  // The smaller index goes in the high half, so both directions give one key: (7, 3) and (3, 7)
  // both become 3 * 2^32 + 7.
  const uint64_t key = static_cast<uint64_t>(lo) << 32 | hi;
  const auto [it, added] = FEdgeIndex.try_emplace(key, FEdgeVertices.Count() / 2);
  if (!added) {
    // An edge shared by a third face keeps only the latest one.
    FEdgeFaces.SetItem(it->second * 2 + 1, Face);
    return;
  }
  FEdgeVertices.AddTwo(First, Second);
  // The edge keeps the direction of its first face; -1 marks that no second face is known yet.
  FEdgeFaces.AddTwo(Face, -1);
}

// Returns the first triangle's index; the second follows it. Both share the diagonal P1-P4 and run
// along it in opposite directions.
int32_t TConnectivity::AddQuad(const TAffineVector& P1, const TAffineVector& P2, const TAffineVector& P3,
                               const TAffineVector& P4) {
  const int32_t i1 = FVertices->FindOrAdd(P1), i2 = FVertices->FindOrAdd(P2);
  const int32_t i3 = FVertices->FindOrAdd(P3), i4 = FVertices->FindOrAdd(P4);
  const int32_t first = AddIndexedFace(i1, i2, i4);
  AddIndexedFace(i4, i3, i1);
  return first;
}

// Copies mesh vertex N into the silhouette on first use and returns its index there. New table
// entries are set to -1, meaning not copied yet.
int32_t TConnectivity::ReuseVertex(TGLSilhouette& Silhouette, int32_t N) {
  if (FVertexMemory.Count() <= N) {
    const int32_t old = FVertexMemory.Count();
    FVertexMemory.SetCount(N + 1);
    for (int32_t i = old; i <= N; ++i) FVertexMemory.SetItem(i, -1);
  }
  int32_t idx = FVertexMemory.GetItem(N);
  if (idx == -1) {
    idx = Silhouette.Vertices().AddPoint(FVertices->GetItem(N));
    FVertexMemory.SetItem(N, idx);
  }
  return idx;
}

void TConnectivity::CreateSilhouette(const TGLSilhouetteRequest& Request, std::unique_ptr<TGLSilhouette>& Silhouette,
                                     bool AddToSilhouette) {
  if (!Silhouette)
    Silhouette = std::make_unique<TGLSilhouette>();
  else if (!AddToSilhouette)
    Silhouette->Clear();
  TGLSilhouette& s = *Silhouette;
  // The remembered indices belong to one silhouette, so they must not carry over to the next call.
  FVertexMemory.Clear();
  PLATFORM_ASSERT_MSG(FHighestVertex < FVertices->Count(), "Connectivity faces index missing vertices");

  const int32_t faces = FaceCount();
  for (int32_t f = 0; f < faces; ++f) {
    const int32_t i = FFaceVertexIndex.GetItem(f * 3), j = FFaceVertexIndex.GetItem(f * 3 + 1),
                  k = FFaceVertexIndex.GetItem(f * 3 + 2);
    const TAffineVector vi = FVertices->GetItem(i);
    const TAffineVector normal = FPrecomputeFaceNormal
                                     ? FFaceNormal.GetItem(f)
                                     : TriangleNormal(vi, FVertices->GetItem(j), FVertices->GetItem(k));
    // Any vertex of the face will do, as all lie in its plane. A view point exactly in that plane
    // counts as seeing the face.
    const bool visible = Vec3Dot(Vec3Sub(Request.ViewPoint, vi), normal) >= 0;
    FFaceVisibility.SetItem(f, visible ? 1 : 0);
    if (!visible && Request.WithCaps) {
      const int32_t ck = ReuseVertex(s, k), cj = ReuseVertex(s, j), ci = ReuseVertex(s, i);
      s.CapIndices().AddThree(ci, cj, ck);
    }
  }

  const int32_t edges = EdgeCount();
  for (int32_t e = 0; e < edges; ++e) {
    const int32_t first = FEdgeVertices.GetItem(e * 2), second = FEdgeVertices.GetItem(e * 2 + 1);
    const int32_t f1 = FEdgeFaces.GetItem(e * 2), f2 = FEdgeFaces.GetItem(e * 2 + 1);
    const bool v1 = FFaceVisibility.GetItem(f1) != 0;
    // Two faces turned the same way have no outline between them.
    if (f2 != -1 && v1 == (FFaceVisibility.GetItem(f2) != 0)) continue;
    // Segments follow the winding of the back-facing face: the stored direction if that is the
    // first face, reversed if it is the second. An edge with a single face is emitted only when
    // that face is back-facing.
    if (!v1) {
      const int32_t a = ReuseVertex(s, first), b = ReuseVertex(s, second);
      s.Indices().AddTwo(a, b);
    } else if (f2 != -1) {
      const int32_t a = ReuseVertex(s, first), b = ReuseVertex(s, second);
      s.Indices().AddTwo(b, a);
    }
  }
}

}  // namespace engine3d
