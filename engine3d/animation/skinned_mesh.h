// Skinned mesh objects: morphable mesh objects whose vertices follow skeleton bones by
// weights. The bind meshes hold each weight slot's vertices in its bone's space.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/animation/morph_mesh.h"

namespace engine3d {

class TSkeleton;

struct TVertexBoneWeight {
  int32_t BoneID;
  float Weight;
};

// Archives may not ask for more than this per vertex: every slot makes a bind mesh (of the
// weighted rows). (A declared capacity costs nothing until its rows are written.)
inline constexpr int32_t cMaxBonesPerVertex = 256;

class TSkeletonMeshObject : public TMorphableMeshObject {
  PLATFORM_CLASS(TSkeletonMeshObject, TMorphableMeshObject)
public:
  TSkeletonMeshObject();
  static TSkeletonMeshObject* CreateOwned(TMeshObjectList* AOwner);
  ~TSkeletonMeshObject() override;

  void Assign(const platform::TPersistent* Source) override;
  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  void CheckArchivable() const override;
  void Clear() override;

  // Rebuilds the weight table, zero-filled, with VerticeBoneWeightCapacity rows of
  // BonesPerVertex entries (freed when either is 0).
  void ResizeVerticesBonesWeights();
  // Expresses the vertices and normals in each weight slot's bone space, from the bones'
  // current global matrices. A bone ID no bone carries binds with the identity. With several
  // slots, each bind mesh holds the vertices of the weight table's rows (the others weigh
  // nothing); with one, every vertex.
  void PrepareBoneMatrixInvertedMeshes();
  // Deforms the vertices and normals to the skeleton's current pose. Entries whose bone
  // is unknown keep the vertex where it was bound; nothing happens without bind meshes.
  void ApplyCurrentSkeletonFrame(bool NormalizeNormals);

  // Entry K of row I; rows and slots outside the table read as zero (bone 0, weight 0).
  TVertexBoneWeight VerticeBoneWeight(int32_t I, int32_t K) const;
  // EListError for an entry outside the table.
  void SetVerticeBoneWeight(int32_t I, int32_t K, const TVertexBoneWeight& W);
  int32_t BoneMatrixInvertedMeshCount() const { return static_cast<int32_t>(FBindMeshes.size()); }
  TBaseMeshObject* BoneMatrixInvertedMesh(int32_t K) const { return FBindMeshes.at(static_cast<size_t>(K)).get(); }

  int32_t VerticeBoneWeightCount = 0;
  int32_t BonesPerVertex = 0;
  int32_t VerticeBoneWeightCapacity = 0;

private:
  TSkeleton* OwnerSkeleton() const;
  // EFilerException for a table header no archive may carry; the writer refuses what the
  // reader would.
  void CheckWeightTable(int32_t Count, int32_t Bones, int32_t Capacity) const;

  std::vector<TVertexBoneWeight> FWeights;  // FTableRows × FTableBonesPerVertex entries
  int32_t FTableRows = 0;
  int32_t FTableBonesPerVertex = 0;
  std::vector<std::unique_ptr<TBaseMeshObject>> FBindMeshes;
  int32_t FBoundVertices = 0;  // the vertices there were when bound
};

}  // namespace engine3d
