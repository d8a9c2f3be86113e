// Triangle connectivity built from mesh data, for the silhouettes of a mesh node.
#pragma once

#include <memory>
#include <vector>

#include "engine3d/base/free_watch.h"
#include "engine3d/scene/silhouette.h"

namespace engine3d {

class TMeshObject;
class TGLBaseMesh;

// The faces of one mesh object's face groups, over the mesh object's own vertex list (not
// owned), so that silhouettes follow later vertex moves. The mesh object may be freed first
// (with its mesh): the connectivity then forgets it and its faces, and holds no vertices.
class TFaceGroupConnectivity : public TConnectivity {
public:
  explicit TFaceGroupConnectivity(bool PrecomputeFaceNormal);
  TFaceGroupConnectivity(TMeshObject* AMeshObject, bool PrecomputeFaceNormal);
  ~TFaceGroupConnectivity() override;

  void SetMeshObject(TMeshObject* AMeshObject);
  // Null once the mesh object is freed.
  TMeshObject* MeshObject() const { return MeshObjectGone() ? nullptr : FMeshObject; }
  void Clear() override;
  // Every face group must be a TFGVertexIndexList in a triangle, strip or fan mode.
  void Rebuild();
  bool OwnsVertices() const { return MeshObjectGone() || FVertices == &FOwnVertices; }
  int32_t EdgeCount() const override { return MeshObjectGone() ? 0 : TConnectivity::EdgeCount(); }
  int32_t FaceCount() const override { return MeshObjectGone() ? 0 : TConnectivity::FaceCount(); }
  void CreateSilhouette(const TGLSilhouetteRequest& Request, std::unique_ptr<TGLSilhouette>& Silhouette,
                        bool AddToSilhouette) override;
  TAffineVectorList& Vertices();

private:
  bool MeshObjectGone() const { return FMeshObject && FMeshObjectWatch->Freed(); }
  // Drops what named the freed mesh object.
  void ForgetFreedMeshObject();

  TMeshObject* FMeshObject = nullptr;
  std::unique_ptr<TFreeWatch> FMeshObjectWatch;
};

class TGLBaseMeshConnectivity : public TBaseConnectivity {
public:
  explicit TGLBaseMeshConnectivity(bool PrecomputeFaceNormal);
  // One item per mesh object of the mesh. Face normals are precomputed unless the mesh is
  // an actor, whose vertices move every frame.
  explicit TGLBaseMeshConnectivity(TGLBaseMesh* AMesh);

  void RebuildFromMesh(TGLBaseMesh* AMesh);
  // KeepItems: every item cleared; otherwise the items are freed.
  void Clear(bool KeepItems);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TFaceGroupConnectivity* GetItem(int32_t I) const { return FItems[static_cast<size_t>(I)].get(); }
  int32_t EdgeCount() const override;
  int32_t FaceCount() const override;
  void CreateSilhouette(const TGLSilhouetteRequest& Request, std::unique_ptr<TGLSilhouette>& Silhouette,
                        bool AddToSilhouette) override;

private:
  std::vector<std::unique_ptr<TFaceGroupConnectivity>> FItems;
};

}  // namespace engine3d
