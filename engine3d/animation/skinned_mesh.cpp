#include "engine3d/animation/skinned_mesh.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine3d/animation/skeleton.h"
#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/mesh/base_mesh.h"
#include "platform/rtl/binary_io.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TSkeletonMeshObject, TMorphableMeshObject)

namespace {
constexpr int32_t cEntryBytes = 8;  // Integer bone ID, then Single weight

// Dest holds the first N items of Source (or all it has, when fewer).
void CopyFirstItems(const TAffineVectorList& Source, int32_t N, TAffineVectorList& Dest) {
  const int32_t n = std::min(N, Source.Count());
  Dest.SetCount(n);
  if (n > 0) std::memcpy(Dest.List(), Source.List(), static_cast<size_t>(n) * sizeof(TAffineVector));
}
}  // namespace

TSkeletonMeshObject::TSkeletonMeshObject() = default;

TSkeletonMeshObject* TSkeletonMeshObject::CreateOwned(TMeshObjectList* AOwner) {
  auto* m = new TSkeletonMeshObject();
  AddOwned(AOwner, m);
  return m;
}

TSkeletonMeshObject::~TSkeletonMeshObject() = default;

TSkeleton* TSkeletonMeshObject::OwnerSkeleton() const {
  TMeshObjectList* list = Owner();
  TGLBaseMesh* mesh = list ? list->Owner() : nullptr;
  return mesh ? mesh->Skeleton() : nullptr;
}

void TSkeletonMeshObject::Assign(const platform::TPersistent* Source) {
  if (Source == this) return;  // the bind meshes are emptied before they are copied
  TMorphableMeshObject::Assign(Source);
  auto* src = dynamic_cast<const TSkeletonMeshObject*>(Source);
  if (!src) return;
  VerticeBoneWeightCount = src->VerticeBoneWeightCount;
  BonesPerVertex = src->BonesPerVertex;
  VerticeBoneWeightCapacity = src->VerticeBoneWeightCapacity;
  FWeights = src->FWeights;
  FTableRows = src->FTableRows;
  FTableBonesPerVertex = src->FTableBonesPerVertex;
  FBoundVertices = src->FBoundVertices;
  FBindMeshes.clear();
  for (const auto& b : src->FBindMeshes) {
    auto copy = std::make_unique<TBaseMeshObject>();
    copy->Assign(b.get());
    FBindMeshes.push_back(std::move(copy));
  }
}

TVertexBoneWeight TSkeletonMeshObject::VerticeBoneWeight(int32_t I, int32_t K) const {
  if (I < 0 || I >= FTableRows || K < 0 || K >= FTableBonesPerVertex) return {0, 0};
  return FWeights[static_cast<size_t>(I) * static_cast<size_t>(FTableBonesPerVertex) + static_cast<size_t>(K)];
}

void TSkeletonMeshObject::SetVerticeBoneWeight(int32_t I, int32_t K, const TVertexBoneWeight& W) {
  if (I >= FTableRows && I < VerticeBoneWeightCapacity && K >= 0 && K < FTableBonesPerVertex) {
    // The table holds the rows in use; rows up to the declared capacity come when written.
    const int64_t rows =
        std::min<int64_t>(VerticeBoneWeightCapacity, std::max<int64_t>(I + 1, int64_t(FTableRows) * 2));
    FWeights.resize(static_cast<size_t>(rows) * static_cast<size_t>(FTableBonesPerVertex), {0, 0});
    FTableRows = static_cast<int32_t>(rows);
  }
  if (I < 0 || I >= FTableRows || K < 0 || K >= FTableBonesPerVertex)
    throw platform::EListError("List index out of bounds (" + std::to_string(I) + ")");
  FWeights[static_cast<size_t>(I) * static_cast<size_t>(FTableBonesPerVertex) + static_cast<size_t>(K)] = W;
}

void TSkeletonMeshObject::ResizeVerticesBonesWeights() {
  FWeights.clear();
  FWeights.shrink_to_fit();
  FTableRows = 0;
  FTableBonesPerVertex = BonesPerVertex;
  if (VerticeBoneWeightCapacity <= 0 || BonesPerVertex <= 0) return;
  FWeights.assign(static_cast<size_t>(VerticeBoneWeightCapacity) * static_cast<size_t>(BonesPerVertex), {0, 0});
  FTableRows = VerticeBoneWeightCapacity;
}

void TSkeletonMeshObject::CheckArchivable() const {
  TMorphableMeshObject::CheckArchivable();
  CheckWeightTable(VerticeBoneWeightCount, BonesPerVertex, VerticeBoneWeightCapacity);
}

void TSkeletonMeshObject::WriteToArchive(TVirtualWriter& Writer) const {
  // What the reader would refuse is not written: nothing of this object is, then.
  CheckArchivable();
  TMorphableMeshObject::WriteToArchive(Writer);
  Writer.WriteInteger(0);
  Writer.WriteInteger(VerticeBoneWeightCount);
  Writer.WriteInteger(BonesPerVertex);
  Writer.WriteInteger(VerticeBoneWeightCapacity);
  if (BonesPerVertex <= 0) return;
  std::vector<uint8_t> row(static_cast<size_t>(BonesPerVertex) * cEntryBytes);
  for (int32_t i = 0; i < VerticeBoneWeightCount; ++i) {
    for (int32_t k = 0; k < BonesPerVertex; ++k) {
      const TVertexBoneWeight w = VerticeBoneWeight(i, k);
      platform::PutLE32(&row[static_cast<size_t>(k) * cEntryBytes], static_cast<uint32_t>(w.BoneID));
      platform::PutLEFloat(&row[static_cast<size_t>(k) * cEntryBytes + 4], w.Weight);
    }
    Writer.Write(row.data(), static_cast<int64_t>(row.size()));
  }
}

void TSkeletonMeshObject::ReadFromArchive(TVirtualReader& Reader) {
  TMorphableMeshObject::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
  const int32_t count = Reader.ReadInteger();
  const int32_t bones = Reader.ReadInteger();
  const int32_t capacity = Reader.ReadInteger();
  CheckWeightTable(count, bones, capacity);
  // The rows are read in full; the declared capacity costs nothing until rows are written.
  if (int64_t(count) * bones * cEntryBytes > Reader.BytesLeft())
    throw EFilerException(ClassName() + " : bone weight table truncated");
  FBindMeshes.clear();
  VerticeBoneWeightCount = count;
  BonesPerVertex = bones;
  // Only the rows the file holds are made: the declared capacity costs nothing until used.
  VerticeBoneWeightCapacity = 0;
  ResizeVerticesBonesWeights();
  FWeights.assign(static_cast<size_t>(count) * static_cast<size_t>(bones), {0, 0});
  FTableRows = count;
  VerticeBoneWeightCapacity = capacity;
  std::vector<uint8_t> row(static_cast<size_t>(bones) * cEntryBytes);
  for (int32_t i = 0; i < count; ++i) {
    Reader.Read(row.data(), static_cast<int64_t>(row.size()));
    for (int32_t k = 0; k < bones; ++k) {
      const uint8_t* p = &row[static_cast<size_t>(k) * cEntryBytes];
      SetVerticeBoneWeight(i, k, {static_cast<int32_t>(platform::GetLE32(p)), platform::GetLEFloat(p + 4)});
    }
  }
}

void TSkeletonMeshObject::CheckWeightTable(int32_t Count, int32_t Bones, int32_t Capacity) const {
  // The table holds capacity rows and each weighted vertex fills one of them in full; each
  // slot of a row makes a bind mesh, so the slots are bounded.
  if (Count < 0 || Bones < 0 || Capacity < 0)
    throw EFilerException(ClassName() + " : negative bone weight table size");
  if (Count > Capacity)
    throw EFilerException(ClassName() + " : " + std::to_string(Count) + " weighted vertices exceed the capacity of " +
                          std::to_string(Capacity));
  if (Bones > cMaxBonesPerVertex) throw EFilerException(ClassName() + " : bone weight table too large");
}

void TSkeletonMeshObject::Clear() {
  TMorphableMeshObject::Clear();
  VerticeBoneWeightCount = 0;
  BonesPerVertex = 0;
  ResizeVerticesBonesWeights();
  FBindMeshes.clear();
}

void TSkeletonMeshObject::PrepareBoneMatrixInvertedMeshes() {
  FBindMeshes.clear();
  TSkeleton* skeleton = OwnerSkeleton();
  // The bone a depth-first search meets first for each ID, from one walk of the tree: a
  // search per ID would cost the bones times the IDs the weights name.
  std::unordered_map<int32_t, TSkeletonBone*> firstByID;
  if (skeleton) {
    const auto walk = [&firstByID](auto& self, TSkeletonBoneList* list) -> void {
      for (int32_t i = 0; i < list->Count(); ++i) {
        TSkeletonBone* b = list->GetItem(i);
        if (!b) continue;  // an empty slot a larger count left
        firstByID.emplace(b->BoneID, b);
        self(self, b);
      }
    };
    walk(walk, skeleton->RootBones());
  }
  // Each bone's inverse once, not once per vertex.
  std::unordered_map<int32_t, TMatrix4f> inverses;
  const auto inverse = [&](int32_t ID) -> const TMatrix4f& {
    auto it = inverses.find(ID);
    if (it != inverses.end()) return it->second;
    const auto found = firstByID.find(ID);
    TSkeletonBone* bone = found == firstByID.end() ? nullptr : found->second;
    TMatrix4f m = bone ? bone->GlobalMatrix : IdentityHmgMatrix;
    Mat4InvertInPlace(m);
    return inverses.emplace(ID, m).first->second;
  };
  // With one slot every vertex follows the bone of its row (bone 0 past the table); with more,
  // a vertex weighs nothing in a slot the table has no entry for, and only the table's rows
  // are bound: a file's declared slots cost what its rows hold.
  const int32_t nv = Vertices()->Count();
  FBoundVertices = nv;
  for (int32_t k = 0; k < BonesPerVertex; ++k) {
    const int32_t rows = BonesPerVertex == 1 ? nv : (k < FTableBonesPerVertex ? std::min(nv, FTableRows) : 0);
    auto bind = std::make_unique<TBaseMeshObject>();
    CopyFirstItems(*Vertices(), rows, *bind->Vertices());
    CopyFirstItems(*Normals(), rows, *bind->Normals());
    TVector3f* v = bind->Vertices()->List();
    TVector3f* n = bind->Normals()->List();
    const int32_t nb = bind->Vertices()->Count();
    const int32_t nn = bind->Normals()->Count();
    for (int32_t i = 0; i < nb; ++i) {
      const TMatrix4f& inv = inverse(VerticeBoneWeight(i, k).BoneID);
      v[i] = AsVec3(Vec4MulMat4(TVector4f{v[i].X, v[i].Y, v[i].Z, 1}, inv));
      if (i < nn) n[i] = AsVec3(Vec4MulMat4(TVector4f{n[i].X, n[i].Y, n[i].Z, 0}, inv));
    }
    FBindMeshes.push_back(std::move(bind));
  }
}

void TSkeletonMeshObject::ApplyCurrentSkeletonFrame(bool NormalizeNormals) {
  TSkeleton* skeleton = OwnerSkeleton();
  if (!skeleton || FBindMeshes.empty()) return;
  const auto boneMatrix = [skeleton](int32_t ID) -> const TMatrix4f& {
    TSkeletonBone* bone = skeleton->FindBoneByID(ID);
    return bone ? bone->GlobalMatrix : IdentityHmgMatrix;
  };
  // Vertices and normals added since binding have no bind position and are left alone.
  const int32_t nv = std::min(FBoundVertices, Vertices()->Count());
  TVector3f* verts = Vertices()->List();
  TVector3f* norms = Normals()->List();
  const int32_t ownNormals = Normals()->Count();
  if (FBindMeshes.size() == 1) {
    const TBaseMeshObject& bind = *FBindMeshes[0];
    const int32_t nn = std::min(bind.Normals()->Count(), ownNormals);
    for (int32_t i = 0; i < std::min(nv, bind.Vertices()->Count()); ++i) {
      const TMatrix4f& b = boneMatrix(VerticeBoneWeight(i, 0).BoneID);
      verts[i] = Vec3TransformPoint(bind.Vertices()->List()[i], b);
      if (i < nn) {
        const TVector3f bn = bind.Normals()->List()[i];
        norms[i] = AsVec3(Vec4MulMat4(TVector4f{bn.X, bn.Y, bn.Z, 0}, b));
      }
    }
  } else {
    for (int32_t i = 0; i < nv; ++i) {
      verts[i] = NullVector;
      if (i < ownNormals) norms[i] = NullVector;
      for (size_t k = 0; k < FBindMeshes.size(); ++k) {
        const TVertexBoneWeight w = VerticeBoneWeight(i, static_cast<int32_t>(k));
        if (w.Weight == 0) continue;
        const TBaseMeshObject& bind = *FBindMeshes[k];
        if (i >= bind.Vertices()->Count()) continue;
        const TMatrix4f& b = boneMatrix(w.BoneID);
        TVector3f t = NullVector;
        Vec3CombineInPlace(t, Vec3TransformPoint(bind.Vertices()->List()[i], b), w.Weight);
        Vec3AddInPlace(verts[i], t);
        if (i < ownNormals && i < bind.Normals()->Count()) {
          const TVector3f bn = bind.Normals()->List()[i];
          TVector3f tn = NullVector;
          Vec3CombineInPlace(tn, AsVec3(Vec4MulMat4(TVector4f{bn.X, bn.Y, bn.Z, 0}, b)), w.Weight);
          Vec3AddInPlace(norms[i], tn);
        }
      }
    }
  }
  if (NormalizeNormals) Normals()->Normalize();
  ClearBuffersCurrent(cbVertices | cbNormals);
}

}  // namespace engine3d
