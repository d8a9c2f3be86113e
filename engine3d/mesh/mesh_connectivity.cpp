/*
 * Feeds the triangles of mesh objects' face groups into the connectivity base class and gathers
 * silhouettes from them. The mesh-wide class keeps one item per mesh object and sums or merges
 * what the items give. An item borrows its mesh object's vertex list, so it detaches that list
 * around base clears and checks that the mesh object still lives before using it. Faces are taken
 * in Rebuild, so later changes to a group's indices show only after another Rebuild.
 */
#include "engine3d/mesh/mesh_connectivity.h"

#include "engine3d/animation/actor.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/mesh_object.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

TFaceGroupConnectivity::TFaceGroupConnectivity(bool PrecomputeFaceNormal) : TConnectivity(PrecomputeFaceNormal) {}

TFaceGroupConnectivity::TFaceGroupConnectivity(TMeshObject* AMeshObject, bool PrecomputeFaceNormal)
    : TConnectivity(PrecomputeFaceNormal) {
  SetMeshObject(AMeshObject);
}

TFaceGroupConnectivity::~TFaceGroupConnectivity() {
  // The base destructor clears the vertex list: give it back our own.
  FVertices = &FOwnVertices;
}

// Clear comes before the pointers change, as it must detach from the old mesh object's list if one
// is still lent. The new mesh object must not be null.
void TFaceGroupConnectivity::SetMeshObject(TMeshObject* AMeshObject) {
  Clear();
  FMeshObject = AMeshObject;
  FMeshObjectWatch = std::make_unique<TFreeWatch>(AMeshObject);
  FOwnVertices.Clear();
  FVertices = AMeshObject->Vertices();
  Rebuild();
}

// The pointer is nulled before the watch is dropped, because MeshObjectGone reads the watch
// whenever the pointer is set. The item ends on its own empty list.
void TFaceGroupConnectivity::ForgetFreedMeshObject() {
  if (!MeshObjectGone()) return;
  // The lent vertex list went with the mesh object: nothing of it may be read, not even to
  // clear it.
  FMeshObject = nullptr;
  FMeshObjectWatch.reset();
  FVertices = nullptr;
  TConnectivity::Clear();
  FVertices = &FOwnVertices;
  FOwnVertices.Clear();
}

TAffineVectorList& TFaceGroupConnectivity::Vertices() {
  ForgetFreedMeshObject();
  return TConnectivity::Vertices();
}

void TFaceGroupConnectivity::CreateSilhouette(const TGLSilhouetteRequest& Request,
                                              std::unique_ptr<TGLSilhouette>& Silhouette, bool AddToSilhouette) {
  ForgetFreedMeshObject();
  TConnectivity::CreateSilhouette(Request, Silhouette, AddToSilhouette);
}

void TFaceGroupConnectivity::Clear() {
  ForgetFreedMeshObject();
  if (OwnsVertices()) {
    TConnectivity::Clear();
    return;
  }
  // Detached around the base clear, so the mesh keeps its vertices.
  TAffineVectorList* shared = FVertices;
  FVertices = nullptr;
  TConnectivity::Clear();
  FVertices = shared;
}

void TFaceGroupConnectivity::Rebuild() {
  Clear();
  if (!FMeshObject) return;
  TFaceGroups* groups = FMeshObject->FaceGroups();
  const int32_t nv = FVertices->Count();
  for (int32_t g = 0; g < groups->Count(); ++g) {
    auto* list = dynamic_cast<TFGVertexIndexList*>(groups->GetItem(g));
    PLATFORM_ASSERT_MSG(list != nullptr, "Method only works for descendants of TFGVertexIndexList.");
    const TIntegerList* idx = list->VertexIndices();
    const int32_t n = idx->Count();
    const int32_t* i = idx->List();
    // Checked before the group adds a face, since faces hold indices into the vertex list.
    for (int32_t k = 0; k < n; ++k) PLATFORM_ASSERT(i[k] >= 0 && i[k] < nv);
    switch (list->Mode) {
      case fgmmTriangles:
      case fgmmFlatTriangles:
        // Indices after the last full triple make no face: 7 indices give 2 triangles.
        for (int32_t k = 0; k + 2 < n; k += 3) AddIndexedFace(i[k], i[k + 1], i[k + 2]);
        break;
      case fgmmTriangleStrip:
        // Odd triangles are taken backwards to keep one winding: indices 0 1 2 3 give (0,1,2) and
        // (3,2,1).
        for (int32_t k = 0; k <= n - 3; ++k) {
          if ((k & 1) == 0)
            AddIndexedFace(i[k], i[k + 1], i[k + 2]);
          else
            AddIndexedFace(i[k + 2], i[k + 1], i[k]);
        }
        break;
      case fgmmTriangleFan:
        for (int32_t k = 2; k < n; ++k) AddIndexedFace(i[0], i[k - 1], i[k]);
        break;
      default: PLATFORM_ASSERT_MSG(false, "Not supported");
    }
  }
}

TGLBaseMeshConnectivity::TGLBaseMeshConnectivity(bool PrecomputeFaceNormal) : TBaseConnectivity(PrecomputeFaceNormal) {}

TGLBaseMeshConnectivity::TGLBaseMeshConnectivity(TGLBaseMesh* AMesh)
    : TBaseConnectivity(!AMesh->Is<TGLActor>()) {
  RebuildFromMesh(AMesh);
}

// Null slots get no item, so item and mesh object indices can differ: slots A, null, B make items
// 0 and 1.
void TGLBaseMeshConnectivity::RebuildFromMesh(TGLBaseMesh* AMesh) {
  Clear(false);
  // An actor's vertices move every frame: normals kept from now would soon be wrong.
  FPrecomputeFaceNormal = !AMesh->Is<TGLActor>();
  TMeshObjectList* list = AMesh->MeshObjects();
  for (int32_t i = 0; i < list->Count(); ++i)
    if (TMeshObject* m = list->GetItem(i))
      FItems.push_back(std::make_unique<TFaceGroupConnectivity>(m, FPrecomputeFaceNormal));
}

// Kept items still name their mesh object, so a Rebuild on each can fill them again.
void TGLBaseMeshConnectivity::Clear(bool KeepItems) {
  if (KeepItems)
    for (auto& item : FItems) item->Clear();
  else
    FItems.clear();
}

int32_t TGLBaseMeshConnectivity::EdgeCount() const {
  int32_t n = 0;
  for (const auto& item : FItems) n += item->EdgeCount();
  return n;
}

int32_t TGLBaseMeshConnectivity::FaceCount() const {
  int32_t n = 0;
  for (const auto& item : FItems) n += item->FaceCount();
  return n;
}

// The silhouette is emptied or created once here; each item is then told to add to it, so that no
// item wipes what an earlier one found.
void TGLBaseMeshConnectivity::CreateSilhouette(const TGLSilhouetteRequest& Request,
                                               std::unique_ptr<TGLSilhouette>& Silhouette, bool AddToSilhouette) {
  (void)AddToSilhouette;
  if (Silhouette)
    Silhouette->Clear();
  else
    Silhouette = std::make_unique<TGLSilhouette>();
  for (auto& item : FItems) item->CreateSilhouette(Request, Silhouette, true);
}

}  // namespace engine3d
