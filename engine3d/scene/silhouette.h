// Silhouettes (outline edges and back-facing caps of an object seen from a point) and the
// triangle connectivity that finds them.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine3d/base/vector_lists.h"
#include "engine3d/base/vector_types.h"

namespace engine3d {

enum TGLSilhouetteKind : uint8_t { skPoint = 0, skParallel = 1 };

struct TGLSilhouetteRequest {
  TVector3f ViewPoint;       // object coordinates
  TVector3f LightDirection;
  uint8_t Kind = skPoint;
  bool WithCaps = false;
};

class TGLSilhouette {
public:
  TGLSilhouette();
  TGLSilhouette(const TGLSilhouette&) = delete;
  TGLSilhouette& operator=(const TGLSilhouette&) = delete;

  TVectorList& Vertices() { return *FVertices; }
  TIntegerList& Indices() { return *FIndices; }        // two per edge
  TIntegerList& CapIndices() { return *FCapIndices; }  // three per triangle
  void Clear();

private:
  std::unique_ptr<TVectorList> FVertices;
  std::unique_ptr<TIntegerList> FIndices;
  std::unique_ptr<TIntegerList> FCapIndices;
};

class TBaseConnectivity {
public:
  explicit TBaseConnectivity(bool PrecomputeFaceNormal) : FPrecomputeFaceNormal(PrecomputeFaceNormal) {}
  virtual ~TBaseConnectivity() = default;
  TBaseConnectivity(const TBaseConnectivity&) = delete;
  TBaseConnectivity& operator=(const TBaseConnectivity&) = delete;

  virtual int32_t EdgeCount() const { return 0; }
  virtual int32_t FaceCount() const { return 0; }
  // Silhouette may be null (one is created and handed back) or an existing one, which is
  // cleared first unless AddToSilhouette.
  virtual void CreateSilhouette(const TGLSilhouetteRequest& Request, std::unique_ptr<TGLSilhouette>& Silhouette,
                                bool AddToSilhouette) {
    (void)Request, (void)Silhouette, (void)AddToSilhouette;
  }
  bool PrecomputeFaceNormal() const { return FPrecomputeFaceNormal; }

protected:
  bool FPrecomputeFaceNormal;
};

class TConnectivity : public TBaseConnectivity {
public:
  explicit TConnectivity(bool PrecomputeFaceNormal);
  ~TConnectivity() override;

  virtual void Clear();
  int32_t EdgeCount() const override { return FEdgeVertices.Count() / 2; }
  int32_t FaceCount() const override { return FFaceVisibility.Count(); }

  int32_t AddIndexedFace(int32_t I, int32_t J, int32_t K);
  // Points are merged by exact value; the quad becomes (p1, p2, p4) and (p4, p3, p1).
  int32_t AddQuad(const TAffineVector& P1, const TAffineVector& P2, const TAffineVector& P3,
                  const TAffineVector& P4);
  void CreateSilhouette(const TGLSilhouetteRequest& Request, std::unique_ptr<TGLSilhouette>& Silhouette,
                        bool AddToSilhouette) override;

  TAffineVectorList& Vertices() { return *FVertices; }
  const TIntegerList& EdgeVertices() const { return FEdgeVertices; }
  const TIntegerList& EdgeFaces() const { return FEdgeFaces; }

protected:
  void AddIndexedEdge(int32_t First, int32_t Second, int32_t Face);
  int32_t ReuseVertex(TGLSilhouette& Silhouette, int32_t N);

  TByteList FFaceVisibility;
  TIntegerList FFaceVertexIndex;
  TAffineVectorList FFaceNormal;
  TIntegerList FEdgeVertices;
  TIntegerList FEdgeFaces;
  TIntegerList FVertexMemory;
  // Edge index by its vertex pair, smaller index first: a shared edge is found without
  // walking every earlier edge.
  std::unordered_map<uint64_t, int32_t> FEdgeIndex;
  // The positions the faces index: FOwnVertices, or a list a subclass lends (null only
  // while that subclass clears around it).
  TAffineVectorList* FVertices = &FOwnVertices;
  TAffineVectorList FOwnVertices;
  // Highest vertex index of any face, -1 without faces: a lent list may shrink later.
  int32_t FHighestVertex = -1;
};

}  // namespace engine3d
