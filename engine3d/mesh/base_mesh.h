// The mesh node of the scene graph: a list of mesh objects drawn with the node's material
// and optional material and light-map libraries, with extents, ray queries and mesh files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine3d/base/coordinates.h"
#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/mesh/mesh_object.h"
#include "engine3d/mesh/vector_file_formats.h"

namespace engine3d {

class TGLBaseMeshConnectivity;
class TSkeleton;
class TGLMaterialLibrary;

// These values are combined in a set, so one mesh can ask for macCenterX and macCenterZ without
// macCenterY. A new value needs its name at the same position in the PLATFORM_ENUM_INFO list at
// the foot of the header.
enum class TMeshAutoCentering : uint8_t { macCenterX, macCenterY, macCenterZ, macUseBarycenter };
using enum TMeshAutoCentering;
using TMeshAutoCenterings = platform::TSet<TMeshAutoCentering>;

class TGLBaseMesh : public TGLSceneObject {
  PLATFORM_CLASS(TGLBaseMesh, TGLSceneObject)
public:
  explicit TGLBaseMesh(platform::TComponent* AOwner);
  // Declared here and defined elsewhere because the connectivity and skeleton types are only
  // forward-declared above, and a unique_ptr can delete its object only where that type is
  // complete.
  ~TGLBaseMesh() override;

  void Assign(const platform::TPersistent* Source) override;
  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;
  TVector4f BarycenterPosition() override;
  TVector4f HalfExtents() override;
  // Both result pointers default to null, so a caller may ask only whether the ray hits; an
  // override must test each one before writing to it.
  bool RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector, TVector4f* IntersectPoint = nullptr,
                    TVector4f* IntersectNormal = nullptr) override;
  std::unique_ptr<TGLSilhouette> BuildSilhouette(const TGLSilhouetteRequest& Request) override;
  void BuildGeometry(TRenderContextInfo& rci) override;
  void RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) override;
  void DestroyHandle() override;
  void StructureChanged() override;

  virtual void PrepareVectorFile(TVectorFile& AFile);
  virtual void PrepareMesh();
  virtual void PrepareMaterials(TRenderContextInfo& rci);
  virtual void PerformAutoCentering();
  virtual void PerformAutoScaling();
  virtual void LoadFromFile(const std::string& FileName);
  virtual void LoadFromStream(const std::string& FileName, platform::TStream& Stream);
  virtual void SaveToFile(const std::string& FileName);
  virtual void SaveToStream(const std::string& FileName, platform::TStream& Stream);
  virtual void AddDataFromFile(const std::string& FileName);
  virtual void AddDataFromStream(const std::string& FileName, platform::TStream& Stream);

  void GetExtents(TAffineVector& Min, TAffineVector& Max) const;
  TAffineVector GetBarycenter() const;
  void PrepareMaterialCache();
  void DropMaterialCache();

  // The node keeps ownership: callers may change the list through this pointer but must not delete
  // it, and it dies with the node.
  TMeshObjectList* MeshObjects() const { return FMeshObjects.get(); }
  TSkeleton* Skeleton() const { return FSkeleton.get(); }
  TMeshNormalsOrientation NormalsOrientation() const { return FNormalsOrientation; }
  void SetNormalsOrientation(TMeshNormalsOrientation V);
  TGLMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary; }
  void SetMaterialLibrary(TGLMaterialLibrary* V);
  TGLMaterialLibrary* LightmapLibrary() const { return FLightmapLibrary; }
  void SetLightmapLibrary(TGLMaterialLibrary* V);
  bool UseMeshMaterials() const { return FUseMeshMaterials; }
  void SetUseMeshMaterials(bool V);
  bool OverlaySkeleton() const { return FOverlaySkeleton; }
  void SetOverlaySkeleton(bool V);
  // A plain field without a setter, unlike the properties around it: assigning it triggers nothing
  // by itself, and the new value counts only when code next reads it.
  TMeshAutoCenterings AutoCentering;
  TGLCoordinates3* AutoScaling() const { return FAutoScaling.get(); }
  const std::string& LastLoadedFileName() const { return FLastLoadedFileName; }

private:
  // Reads File from Stream, then runs Then, inside an update of the scene.
  void ReadVectorFile(TVectorFile& File, platform::TStream& Stream, const std::function<void()>& Then);
  // Moves every object of From into To at index At, and empties From.
  static void MoveMeshObjects(TMeshObjectList& From, TMeshObjectList& To, int32_t At);

  TMeshNormalsOrientation FNormalsOrientation = mnoDefault;
  // An unowned pointer, null when no library is set. It must be cleared before the library is
  // destroyed, or the getter would hand out a dangling pointer.
  TGLMaterialLibrary* FMaterialLibrary = nullptr;
  TGLMaterialLibrary* FLightmapLibrary = nullptr;
  // The X of -1 cannot be a real half extent, so it can mark a cache that holds no computed value
  // yet.
  TVector4f FAxisAlignedDimensionsCache{-1, 0, 0, 0};
  bool FUseMeshMaterials = true;
  bool FOverlaySkeleton = false;
  std::unique_ptr<TGLCoordinates3> FAutoScaling;
  // Goes together with the count below: the flag tells that caches were filled, the count lets
  // later code see whether the library has freed materials since.
  bool FMaterialLibraryCachesPrepared = false;
  uint64_t FCachedMaterialsFreed = 0;  // the library's count when the caches were prepared
  std::unique_ptr<TGLBaseMeshConnectivity> FConnectivity;
  std::string FLastLoadedFileName;
  std::unique_ptr<TMeshObjectList> FMeshObjects;
  // Members are destroyed in reverse order of declaration, so the skeleton goes first, then the
  // mesh objects, then the connectivity. Moving these lines changes that order.
  std::unique_ptr<TSkeleton> FSkeleton;
  // The render context while the mesh draws itself.
  TRenderContextInfo* FRenderInfo = nullptr;
};

// The static mesh node.
class TGLFreeForm : public TGLBaseMesh {
  PLATFORM_CLASS(TGLFreeForm, TGLBaseMesh)
public:
  using TGLBaseMesh::TGLBaseMesh;
};

}  // namespace engine3d

// The strings follow the order of the enumerators, so that each value is paired with its own name.
PLATFORM_ENUM_INFO(engine3d::TMeshNormalsOrientation, "mnoDefault", "mnoInvert")
PLATFORM_ENUM_INFO(engine3d::TMeshAutoCentering, "macCenterX", "macCenterY", "macCenterZ", "macUseBarycenter")
