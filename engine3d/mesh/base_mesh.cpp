/*
 * Implements a scene object drawn from a list of mesh objects, with a skeleton, an optional
 * material library and an optional lightmap library. Loading picks a format by file name, lets it
 * fill the mesh objects, then scales, centres and ends in PrepareMesh. That leads to
 * StructureChanged, where the cached dimensions, connectivity and material caches are dropped
 * together. Drawing rebuilds the material caches on demand and lends both libraries to the render
 * context for the length of the draw. Notices and drawing can run handlers that free the mesh, so
 * a TFreeWatch is asked before members are used again.
 */
#include "engine3d/mesh/base_mesh.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine3d/animation/skeleton.h"
#include "engine3d/base/planes_intersections.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/material/material_library.h"
#include "engine3d/mesh/mesh_connectivity.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "platform/rtl/sysutils.h"
#include "engine3d/scene/scene.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLBaseMesh, TGLSceneObject)
PLATFORM_CLASS_INFO(TGLFreeForm, TGLBaseMesh, {
  b.Property(
      "AutoCentering", [](const TGLFreeForm& o) { return o.AutoCentering; },
      [](TGLFreeForm& o, TMeshAutoCenterings v) { o.AutoCentering = v; });
  b.Property("AutoScaling", &TGLFreeForm::AutoScaling);
  b.Property("MaterialLibrary", &TGLFreeForm::MaterialLibrary, &TGLFreeForm::SetMaterialLibrary);
  b.Property("LightmapLibrary", &TGLFreeForm::LightmapLibrary, &TGLFreeForm::SetLightmapLibrary);
  b.Property("UseMeshMaterials", &TGLFreeForm::UseMeshMaterials, &TGLFreeForm::SetUseMeshMaterials).Default(true);
  b.Property("NormalsOrientation", &TGLFreeForm::NormalsOrientation, &TGLFreeForm::SetNormalsOrientation)
      .Default(mnoDefault);
})

TGLBaseMesh::TGLBaseMesh(platform::TComponent* AOwner)
    : TGLSceneObject(AOwner),
      FAutoScaling(std::make_unique<TGLCoordinates3>(this, Vec4Make(1, 1, 1, 0), coordPoint)),
      FMeshObjects(std::make_unique<TMeshObjectList>(this)),
      FSkeleton(std::make_unique<TSkeleton>(this)) {
  ObjectStyle.Include(TGLObjectStyle::ResetsStateAfterRender);
}

TGLBaseMesh::~TGLBaseMesh() {
  // The members are released by hand to fix the order: DropMaterialCache still calls into the mesh
  // objects, so they have to outlive it.
  FConnectivity.reset();
  DropMaterialCache();
  FSkeleton.reset();
  FMeshObjects.reset();
  FAutoScaling.reset();
}

void TGLBaseMesh::Assign(const platform::TPersistent* Source) {
  if (Source == this) return;  // the copy below empties what it would copy from
  TSceneUpdateHold hold(this);
  if (auto* src = dynamic_cast<const TGLBaseMesh*>(Source)) {
    FSkeleton->Clear();
    FNormalsOrientation = src->FNormalsOrientation;
    // Through the setters, so that a freed library is forgotten by the copy as well.
    SetMaterialLibrary(src->FMaterialLibrary);
    SetLightmapLibrary(src->FLightmapLibrary);
    // Copied after the library setters, because those can run StructureChanged, which would reset
    // the cached dimensions to -1.
    FAxisAlignedDimensionsCache = src->FAxisAlignedDimensionsCache;
    FUseMeshMaterials = src->FUseMeshMaterials;
    FOverlaySkeleton = src->FOverlaySkeleton;
    AutoCentering = src->AutoCentering;
    FAutoScaling->Assign(src->FAutoScaling.get());
    FSkeleton->Assign(src->FSkeleton.get());
    // The bones' global matrices are made ready before the mesh objects are copied in.
    FSkeleton->RootBones()->PrepareGlobalMatrices();
    FMeshObjects->Assign(src->FMeshObjects.get());
  }
  TGLSceneObject::Assign(Source);
  hold.Release();
}

void TGLBaseMesh::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
  if (Operation == platform::TOperation::opRemove) {
    // Freed while the mesh draws (by a handler its drawing ran), a library leaves the render
    // context too: the mesh objects stop drawing with its materials.
    if (FRenderInfo && FRenderInfo->materialLibrary == AComponent) FRenderInfo->materialLibrary = nullptr;
    if (FRenderInfo && FRenderInfo->lightmapLibrary == AComponent) FRenderInfo->lightmapLibrary = nullptr;
    // Each setter's notice may reach a handler that frees the mesh.
    const TFreeWatch self(this);
    if (AComponent == FMaterialLibrary) SetMaterialLibrary(nullptr);
    if (self.Freed()) return;
    if (AComponent == FLightmapLibrary) SetLightmapLibrary(nullptr);
    if (self.Freed()) return;
  }
  TGLSceneObject::Notification(AComponent, Operation);
}

void TGLBaseMesh::SetMaterialLibrary(TGLMaterialLibrary* V) {
  if (V == FMaterialLibrary) return;
  // The caches may refer to materials of the old library, so they go while that library is still
  // in place.
  if (FMaterialLibraryCachesPrepared) DropMaterialCache();
  if (FMaterialLibrary) {
    // A library being freed has let its materials go before it tells its users.
    if (TGLLibMaterials* m = FMaterialLibrary->Materials()) m->DestroyHandles();
    FMaterialLibrary->RemoveFreeNotification(this);
  }
  FMaterialLibrary = V;
  // Asks to be told when the library is freed; Notification then sets the pointer back to null
  // through this setter.
  if (V) V->FreeNotification(this);
  StructureChanged();
}

void TGLBaseMesh::SetLightmapLibrary(TGLMaterialLibrary* V) {
  if (V == FLightmapLibrary) return;
  if (FLightmapLibrary) {
    if (TGLLibMaterials* m = FLightmapLibrary->Materials()) m->DestroyHandles();
    FLightmapLibrary->RemoveFreeNotification(this);
  }
  FLightmapLibrary = V;
  if (V) V->FreeNotification(this);
  StructureChanged();
}

void TGLBaseMesh::SetNormalsOrientation(TMeshNormalsOrientation V) {
  if (V == FNormalsOrientation) return;
  FNormalsOrientation = V;
  StructureChanged();
}

void TGLBaseMesh::SetUseMeshMaterials(bool V) {
  if (V == FUseMeshMaterials) return;
  FUseMeshMaterials = V;
  // With mesh materials switched off the caches are not used in drawing; switching them on again
  // lets RenderSelf prepare them anew.
  if (FMaterialLibraryCachesPrepared && !V) DropMaterialCache();
  StructureChanged();
}

void TGLBaseMesh::SetOverlaySkeleton(bool V) {
  if (V == FOverlaySkeleton) return;
  FOverlaySkeleton = V;
  // The overlay changes no geometry, so a plain notice is enough and the caches stay.
  NotifyChange(this);
}

void TGLBaseMesh::StructureChanged() {
  // A negative X marks the dimensions as stale; HalfExtents tests for it and measures again.
  FAxisAlignedDimensionsCache.X = -1;
  FConnectivity.reset();
  DropMaterialCache();
  FMeshObjects->DropPrepared();
  TGLSceneObject::StructureChanged();
}

void TGLBaseMesh::DestroyHandle() {
  if (FMaterialLibrary) FMaterialLibrary->Materials()->DestroyHandles();
  if (FLightmapLibrary) FLightmapLibrary->Materials()->DestroyHandles();
  TGLSceneObject::DestroyHandle();
}

// Builds the caches once and keeps them until they are dropped or the library's MaterialsFreed
// value differs from the remembered one: caches made while it read 5 are rebuilt when it reads 6.
// Without a library the value counts as 0.
void TGLBaseMesh::PrepareMaterialCache() {
  // A library material freed since the caches were made may be named by them.
  const uint64_t freed = FMaterialLibrary ? FMaterialLibrary->MaterialsFreed() : 0;
  if (FMaterialLibraryCachesPrepared && freed == FCachedMaterialsFreed) return;
  FMeshObjects->PrepareMaterialCache(FMaterialLibrary);
  FMaterialLibraryCachesPrepared = true;
  FCachedMaterialsFreed = freed;
}

void TGLBaseMesh::DropMaterialCache() {
  if (!FMaterialLibraryCachesPrepared) return;
  FMeshObjects->DropMaterialCache();
  FMaterialLibraryCachesPrepared = false;
}

void TGLBaseMesh::PrepareMaterials(TRenderContextInfo& rci) {
  (void)rci;
  // Readying textures runs texture-needed handlers, which may free the mesh.
  const TFreeWatch watch(this);
  FMeshObjects->PrepareMaterials(FMaterialLibrary);
  if (!watch.Freed() && FLightmapLibrary) FLightmapLibrary->Materials()->PrepareBuildList();
}

void TGLBaseMesh::GetExtents(TAffineVector& Min, TAffineVector& Max) const {
  // Starting from an inverted, infinite box lets the first object set every bound. A mesh without
  // objects returns that box unchanged, with Min above Max.
  const float inf = std::numeric_limits<float>::infinity();
  Min = Vec3Make(inf, inf, inf);
  Max = Vec3Make(-inf, -inf, -inf);
  for (int32_t i = 0; i < FMeshObjects->Count(); ++i) {
    if (!FMeshObjects->GetItem(i)) continue;  // an empty slot a larger count left
    TAffineVector mn, mx;
    FMeshObjects->GetItem(i)->GetExtents(mn, mx);
    for (int k = 0; k < 3; ++k) {
      if (mn[k] < Min[k]) Min[k] = mn[k];
      if (mx[k] > Max[k]) Max[k] = mx[k];
    }
  }
}

TAffineVector TGLBaseMesh::GetBarycenter() const {
  TAffineVector sum{0, 0, 0};
  int32_t n = 0;
  for (int32_t i = 0; i < FMeshObjects->Count(); ++i)
    if (const TMeshObject* m = FMeshObjects->GetItem(i)) m->ContributeToBarycenter(sum, n);
  // Each object adds to both the sum and the count, so this is the average over all contributions
  // rather than an average of per-object centres. With no contributions the result is the origin.
  if (n > 0) Vec3ScaleInPlace(sum, 1.0f / static_cast<float>(n));
  return sum;
}

TVector4f TGLBaseMesh::HalfExtents() {
  if (FAxisAlignedDimensionsCache.X < 0) {
    TAffineVector mn, mx;
    FMeshObjects->GetExtents(mn, mx);
    // Half the size of the box, not its far corner: an x range of -1 to 3 gives 2. The value stays
    // cached until StructureChanged.
    FAxisAlignedDimensionsCache = Vec4Make((mx.X - mn.X) / 2, (mx.Y - mn.Y) / 2, (mx.Z - mn.Z) / 2, 0);
  }
  return FAxisAlignedDimensionsCache;
}

TVector4f TGLBaseMesh::BarycenterPosition() {
  TAffineVector mn, mx;
  FMeshObjects->GetExtents(mn, mx);
  // The centre of the bounding box, despite the name: an x range of -1 to 3 gives 1, wherever the
  // vertices are dense. W of 1 makes the transform treat it as a point.
  return LocalToAbsolute(Vec4Make((mn.X + mx.X) / 2, (mn.Y + mx.Y) / 2, (mn.Z + mx.Z) / 2, 1));
}

bool TGLBaseMesh::RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector, TVector4f* IntersectPoint,
                               TVector4f* IntersectNormal) {
  auto tris = FMeshObjects->ExtractTriangles();
  // The ray is moved into local space once instead of moving every triangle out. W is 1 for the
  // start, so translation applies, and 0 for the direction, so it does not.
  const TVector4f start = AbsoluteToLocal(Vec4Make(RayStart.X, RayStart.Y, RayStart.Z, 1));
  const TVector4f dir = AbsoluteToLocal(Vec4Make(RayVector.X, RayVector.Y, RayVector.Z, 0));
  bool found = false;
  float best = 0;
  TVector4f bestPoint{}, bestNormal{};
  const TAffineVector* p = tris->List();
  // Every three vertices form a triangle, and an incomplete group at the end is ignored. All
  // triangles are tested, since a later one may be nearer to the start.
  for (int32_t i = 0; i + 2 < tris->Count(); i += 3) {
    TVector4f ip{}, in{};
    if (!RayTriangleIntersect(start, dir, p[i], p[i + 1], p[i + 2], &ip, &in)) continue;
    const float dx = ip.X - start.X, dy = ip.Y - start.Y, dz = ip.Z - start.Z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    // Squared distances order hits the same way as distances, which saves the root. They are
    // measured in local space.
    if (!found || d2 < best) {
      found = true;
      best = d2;
      bestPoint = ip;
      bestNormal = in;
    }
  }
  if (!found) return false;
  if (IntersectPoint) *IntersectPoint = LocalToAbsolute(Vec4Make(bestPoint.X, bestPoint.Y, bestPoint.Z, 1));
  if (IntersectNormal) {
    TVector4f n = LocalToAbsolute(Vec4Make(bestNormal.X, bestNormal.Y, bestNormal.Z, 0));
    if (FNormalsOrientation == mnoInvert) Vec3NegateInPlace(n);
    *IntersectNormal = n;
  }
  return true;
}

std::unique_ptr<TGLSilhouette> TGLBaseMesh::BuildSilhouette(const TGLSilhouetteRequest& Request) {
  std::unique_ptr<TGLSilhouette> result;
  // Connectivity that is already built is reused; otherwise a temporary one is built for this call
  // and discarded, so repeated calls pay for it each time.
  if (FConnectivity) {
    FConnectivity->CreateSilhouette(Request, result, false);
  } else {
    TGLBaseMeshConnectivity connectivity(this);
    connectivity.CreateSilhouette(Request, result, false);
  }
  return result;
}

void TGLBaseMesh::BuildGeometry(TRenderContextInfo& rci) { FMeshObjects->BuildList(rci); }

void TGLBaseMesh::RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) {
  // Texture-needed handlers, shader code and the mesh objects' drawing may free the mesh:
  // its material is then unapplied without further drawing, and the mesh is not touched.
  const TFreeWatch watch(this);
  // Saved and put back so that a nested draw of the same mesh restores the outer context. While
  // set, it lets Notification clear a freed library from the context in use.
  TRenderContextInfo* const outerInfo = FRenderInfo;
  FRenderInfo = &rci;
  const auto restoreInfo = [&] {
    if (!watch.Freed()) FRenderInfo = outerInfo;
  };
  // Kept in a local because the mesh may be gone by the time the second texture unit has to be
  // allowed again.
  const bool forbid = FLightmapLibrary != nullptr;
  if (forbid) ForbidSecondTextureUnit();
  try {
    if (ARenderSelf) {
      PLATFORM_ASSERT(FNormalsOrientation == mnoDefault || FNormalsOrientation == mnoInvert);
      // Decided once, so that the front face is flipped back exactly when it was flipped, on the
      // normal path as well as on an exception, without reading the mesh again.
      const bool invert = FNormalsOrientation == mnoInvert && rci.stateCache;
      if (invert) rci.stateCache->InvertFrontFace();
      try {
        if (rci.skipMaterials) {
          DrawOnce(rci);
        } else {
          if (FUseMeshMaterials && FMaterialLibrary) {
            PrepareMaterialCache();
            rci.materialLibrary = FMaterialLibrary;
          } else {
            rci.materialLibrary = nullptr;
          }
          rci.lightmapLibrary = FLightmapLibrary;
          // Textures are readied ahead of the draw when a display list is being compiled, or when
          // the structure has changed and the object is drawn through a list.
          if (rci.compilingList ||
              ((Changes() & ocStructure) && !ObjectStyle.Contains(TGLObjectStyle::RenderWithoutList)))
            PrepareMaterials(rci);
          if (!watch.Freed()) DrawWithMaterial(rci, [&] { DrawOnce(rci); });
          rci.materialLibrary = nullptr;
          rci.lightmapLibrary = nullptr;
        }
      } catch (...) {
        // The context belongs to the caller and outlives this draw, so the libraries lent to it
        // are taken back before the exception travels on.
        rci.materialLibrary = nullptr;
        rci.lightmapLibrary = nullptr;
        if (invert) rci.stateCache->InvertFrontFace();
        throw;
      }
      if (invert) rci.stateCache->InvertFrontFace();
    }
  } catch (...) {
    restoreInfo();
    if (forbid) AllowSecondTextureUnit();
    throw;
  }
  restoreInfo();
  if (forbid) AllowSecondTextureUnit();
  // Children are drawn after the front face and the second texture unit are restored, so this
  // mesh's settings do not reach them.
  if (!watch.Freed() && ARenderChildren && Count() > 0) RenderChildren(0, Count() - 1, rci);
}

void TGLBaseMesh::PerformAutoCentering() {
  if (AutoCentering.Empty()) return;
  TAffineVector delta{0, 0, 0};
  // The barycentre option wins over the axis options and moves all three axes. Otherwise each
  // chosen axis is centred on its box: x from 2 to 6 gives a delta of -4 and ends as -2 to 2.
  if (AutoCentering.Contains(macUseBarycenter)) {
    delta = Vec3Negated(GetBarycenter());
  } else {
    TAffineVector mn, mx;
    GetExtents(mn, mx);
    if (AutoCentering.Contains(macCenterX)) delta.X = -0.5f * (mn.X + mx.X);
    if (AutoCentering.Contains(macCenterY)) delta.Y = -0.5f * (mn.Y + mx.Y);
    if (AutoCentering.Contains(macCenterZ)) delta.Z = -0.5f * (mn.Z + mx.Z);
  }
  FMeshObjects->Translate(delta);
}

void TGLBaseMesh::PerformAutoScaling() {
  const TAffineVector s = FAutoScaling->AsAffineVector();
  // A scale of 1 on each axis leaves the vertices alone. Other values are multiplied into the
  // vertices themselves, so a second call would scale them again.
  if (s.X == 1 && s.Y == 1 && s.Z == 1) return;
  for (int32_t i = 0; i < FMeshObjects->Count(); ++i)
    if (TMeshObject* m = FMeshObjects->GetItem(i)) m->Vertices()->ScaleByVector(s);
}

void TGLBaseMesh::PrepareVectorFile(TVectorFile& AFile) { AFile.NormalsOrientation = FNormalsOrientation; }

void TGLBaseMesh::PrepareMesh() { StructureChanged(); }

void TGLBaseMesh::LoadFromFile(const std::string& FileName) {
  // Forgotten first, so a load that fails leaves no name behind.
  FLastLoadedFileName.clear();
  if (FileName.empty()) return;
  // An unknown extension is reported before the file is looked for.
  GetVectorFileFormats().FindFromFileName(FileName);
  std::unique_ptr<TBufferedDataStream> s = OpenBufferedDataStream(FileName, cDataStreamReadDenyWrite);
  // The notices at the end of the load reach handlers (a buffer's change event, an actor's
  // frame event) that may free the mesh.
  const TFreeWatch watch(this);
  LoadFromStream(FileName, *s);
  if (!watch.Freed()) FLastLoadedFileName = FileName;
}

namespace {
std::unique_ptr<TVectorFile> CreateVectorFile(TVectorFileClass C, TGLBaseMesh* Owner, const std::string& FileName) {
  // The one format this engine registers; a class registered for another extension would
  // need its own factory here.
  PLATFORM_ASSERT(C == TGLGLSMVectorFile::StaticClass());
  auto f = std::make_unique<TGLGLSMVectorFile>(Owner);
  f->SetResourceName(FileName);
  return f;
}
}  // namespace

void TGLBaseMesh::ReadVectorFile(TVectorFile& File, platform::TStream& Stream, const std::function<void()>& Then) {
  // The read goes inside an update of the scene, so that its buffers hear of it once. The
  // closing notice may reach a handler that frees the scene or the mesh.
  TGLScene* scene = Scene();
  const TFreeWatch sceneWatch(scene);
  if (scene) scene->BeginUpdate();
  try {
    File.LoadFromStream(Stream);
    // Runs inside the same scene update as the read and under the same handler, so an exception
    // from it also closes the update.
    Then();
  } catch (...) {
    if (scene && !sceneWatch.Freed()) scene->EndUpdate();
    throw;
  }
  if (scene && !sceneWatch.Freed()) scene->EndUpdate();
}

void TGLBaseMesh::LoadFromStream(const std::string& FileName, platform::TStream& Stream) {
  const TFreeWatch watch(this);
  if (!FileName.empty()) {
    // The format is resolved before anything is cleared, so an unknown extension keeps the mesh.
    TVectorFileClass c = GetVectorFileFormats().FindFromFileName(FileName);
    auto file = CreateVectorFile(c, this, FileName);
    // The old contents go only after the format object exists; from here on a failed read does not
    // bring them back.
    FMeshObjects->Clear();
    FSkeleton->Clear();
    PrepareVectorFile(*file);
    ReadVectorFile(*file, Stream, [] {});
    if (watch.Freed()) return;
    FLastLoadedFileName = FileName;
  }
  // Centring measures the mesh after scaling: x from 0 to 2 scaled by 3 spans 0 to 6 and is then
  // moved by -3. With an empty file name nothing is read, but these steps still run on the mesh as
  // it is.
  PerformAutoScaling();
  PerformAutoCentering();
  PrepareMesh();
}

void TGLBaseMesh::SaveToFile(const std::string& FileName) {
  if (FileName.empty()) return;
  // Looked up before the file is created, so an unknown extension leaves no new or emptied file
  // behind.
  GetVectorFileFormats().FindFromFileName(FileName);
  std::unique_ptr<TBufferedDataStream> s = OpenBufferedDataStream(FileName, cDataStreamCreate);
  SaveToStream(FileName, *s);
  // Pushes out what the buffer still holds before the stream is closed.
  s->Flush();
}

void TGLBaseMesh::SaveToStream(const std::string& FileName, platform::TStream& Stream) {
  if (FileName.empty()) return;
  TVectorFileClass c = GetVectorFileFormats().FindFromFileName(FileName);
  auto file = CreateVectorFile(c, this, FileName);
  PrepareVectorFile(*file);
  file->SaveToStream(Stream);
}

void TGLBaseMesh::AddDataFromFile(const std::string& FileName) {
  if (FileName.empty()) return;
  std::unique_ptr<TBufferedDataStream> s = OpenBufferedDataStream(FileName, cDataStreamReadDenyWrite);
  AddDataFromStream(FileName, *s);
}

void TGLBaseMesh::AddDataFromStream(const std::string& FileName, platform::TStream& Stream) {
  const TFreeWatch watch(this);
  if (!FileName.empty()) {
    TVectorFileClass c = GetVectorFileFormats().FindFromFileName(FileName);
    auto file = CreateVectorFile(c, this, FileName);
    PrepareVectorFile(*file);
    // The format replaces the list it reads into: the objects held wait aside, and go back in
    // front of the read ones, or alone when the read fails (a cut or broken file).
    TMeshObjectList kept;
    MoveMeshObjects(*FMeshObjects, kept, 0);
    try {
      // Moving the old objects to index 0 puts them in front: with A and B held and C read, the
      // list becomes A, B, C. It happens before the scene update closes.
      ReadVectorFile(*file, Stream, [&] { MoveMeshObjects(kept, *FMeshObjects, 0); });
    } catch (...) {
      // An empty kept list means that there was nothing to restore or that the objects have
      // already gone back, and clearing would then lose them.
      if (!watch.Freed() && kept.Count() > 0) {
        FMeshObjects->Clear();
        MoveMeshObjects(kept, *FMeshObjects, 0);
      }
      throw;
    }
    if (watch.Freed()) return;
  }
  // Scaling and centring are left out here, as they would be applied again to the objects that
  // were already in the mesh.
  PrepareMesh();
}

void TGLBaseMesh::MoveMeshObjects(TMeshObjectList& From, TMeshObjectList& To, int32_t At) {
  // The objects moved go in at At in one step: the ones behind move up once, however many
  // objects move.
  const int32_t moved = From.Count();
  if (moved == 0) return;
  const int32_t count = To.Count();
  // The sum is made in 64 bits so that it can be compared with the 32-bit limit without
  // overflowing.
  if (static_cast<int64_t>(count) + moved > INT32_MAX) throw platform::EOutOfMemory("Out of memory");
  To.SetCount(count + moved);
  // Goes from the back so that no slot is overwritten before it has been moved. With X and Y in
  // To, two objects moved and At of 0, Y goes to slot 3, then X to slot 2, which frees slots 0 and
  // 1.
  for (int32_t i = count - 1; i >= At; --i) To.SetItem(i + moved, To.GetItem(i));
  for (int32_t i = 0; i < moved; ++i) {
    TMeshObject* m = From.GetItem(i);
    m->SetOwner(&To);
    To.SetItem(At + i, m);
  }
  // The objects now belong to To, so From gives up its slots.
  From.SetCount(0);
}

}  // namespace engine3d
