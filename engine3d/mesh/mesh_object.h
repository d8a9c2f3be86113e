// Mesh objects: the named parts of a mesh with their per-vertex lists, drawn as triangles,
// one strip or face groups; their archive form and how their arrays reach OpenGL.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/persistent_object.h"
#include "engine3d/base/vector_lists.h"
#include "engine3d/mesh/face_groups.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/opengl/tex_coord_mapping.h"

namespace engine3d {

// Extra texture-coordinate sets a mesh object's archive holds at most: the reader refuses
// more, and so the writer does, before it writes anything.
inline constexpr int32_t cMaxExtraTexCoordSets = 32;

class TMeshObjectList;
class TGLBaseMesh;
class TGLVBOArrayBufferHandle;

class TBaseMeshObject : public TPersistentObject {
  PLATFORM_CLASS(TBaseMeshObject, TPersistentObject)
public:
  TBaseMeshObject();
  ~TBaseMeshObject() override;

  void Assign(const platform::TPersistent* Source) override;
  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;

  virtual void ContributeToBarycenter(TAffineVector& CurrentSum, int32_t& NbContributions) const;
  virtual void Clear();
  virtual void Translate(const TAffineVector& Delta);
  // A copy of the vertices when their count is a multiple of 3, else an empty list.
  virtual std::unique_ptr<TAffineVectorList> ExtractTriangles(TAffineVectorList* TexCoords = nullptr,
                                                              TAffineVectorList* Normals = nullptr);

  TAffineVectorList* Vertices() const { return FVertices.get(); }
  TAffineVectorList* Normals() const { return FNormals.get(); }
  void SetVertices(const TAffineVectorList* V);
  void SetNormals(const TAffineVectorList* V);

  std::string Name;
  bool Visible = true;

private:
  std::unique_ptr<TAffineVectorList> FVertices;
  std::unique_ptr<TAffineVectorList> FNormals;
};

enum class TMeshObjectMode : uint8_t { momTriangles, momTriangleStrip, momFaceGroups };
using enum TMeshObjectMode;

// Option bit 0: draw face groups grouped by library material.
constexpr uint8_t moRenderGroupsByMaterial = 1;

// Whether new mesh objects keep their arrays in buffer objects.
extern bool MeshUseBuffersDefault;

class TMeshObject : public TBaseMeshObject {
  PLATFORM_CLASS(TMeshObject, TBaseMeshObject)
public:
  TMeshObject();
  // Created and appended to AOwner, which then owns it.
  static TMeshObject* CreateOwned(TMeshObjectList* AOwner);
  // Appends M to AOwner (when given), which then owns it; M is freed when the list refuses it.
  static void AddOwned(TMeshObjectList* AOwner, TMeshObject* M);
  // Frees its buffers and lists and removes itself from its owner list.
  ~TMeshObject() override;

  void Assign(const platform::TPersistent* Source) override;
  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  // EFilerException for what the reader would refuse (more than cMaxExtraTexCoordSets extra
  // sets): the writers ask first, and write nothing then.
  virtual void CheckArchivable() const;
  void Clear() override;
  std::unique_ptr<TAffineVectorList> ExtractTriangles(TAffineVectorList* TexCoords = nullptr,
                                                      TAffineVectorList* Normals = nullptr) override;

  virtual int32_t TriangleCount() const;
  virtual void GetExtents(TAffineVector& Min, TAffineVector& Max) const;
  virtual void DropPrepared();
  virtual void PrepareMaterials(TGLMaterialLibrary* Library);
  virtual void BuildList(TRenderContextInfo& rci);
  virtual bool PointInObject(const TAffineVector& P) const;

  void PrepareMaterialCache(TGLMaterialLibrary* Library);
  void DropMaterialCache();
  // Hands the arrays to OpenGL once per pass (or again when forced), and again when a list
  // handed was changed since (by shader, texture-needed or light-map code run between the
  // face groups): the driver reads the lists where they are when it draws.
  void PrepareBuildList(TRenderContextInfo& rci, bool Force = false);
  void FinishBuildList(TRenderContextInfo& rci);
  void UploadBuffers();
  void EnableLightMap(TRenderContextInfo& rci);
  void DisableLightMap(TRenderContextInfo& rci);

  TMeshObjectList* Owner() const { return FOwner; }
  void SetOwner(TMeshObjectList* V) { FOwner = V; }
  TAffineVectorList* TexCoords() const { return FTexCoords.get(); }
  TAffineVectorList* LightMapTexCoords() const { return FLightMapTexCoords.get(); }
  TVectorList* Colors() const { return FColors.get(); }
  TFaceGroups* FaceGroups() const { return FFaceGroups.get(); }
  void SetTexCoords(const TAffineVectorList* V);
  void SetLightMapTexCoords(const TAffineVectorList* V);
  void SetColors(const TVectorList* V);
  // Extra set I, created empty (with the ones before it) on demand.
  TVectorList* GetExtraTexCoords(int32_t I);
  int32_t ExtraTexCoordsCount() const { return static_cast<int32_t>(FExtraTexCoords.size()); }
  int32_t SpareIndexA() const { return FSpareIndexA; }
  int32_t SpareIndexB() const { return FSpareIndexB; }
  void SetSpareIndexA(int32_t V);
  void SetSpareIndexB(int32_t V);
  bool UseBuffers() const { return FUseBuffers; }
  void SetUseBuffers(bool V);
  bool Prepared() const { return FPrepared; }
  // Buffer-current bits, one per list that has a buffer object.
  static constexpr uint8_t cbVertices = 1, cbNormals = 2, cbColors = 4, cbTexCoords = 8, cbLightMap = 16,
                           cbExtra = 32;
  uint8_t BuffersCurrent() const { return FBuffersCurrent; }
  // Marks lists as changed so that their buffer objects are refilled on the next draw.
  void ClearBuffersCurrent(uint8_t Bits) { FBuffersCurrent &= static_cast<uint8_t>(~Bits); }

  TMeshObjectMode Mode = momTriangles;
  uint8_t Options = 0;
  // The light-map index last selected by a face group in this pass (-1 none).
  int32_t LastLightMapIndex = -1;

private:
  // A list reaches the array draw only with an entry for every vertex: the draw reads it at
  // every vertex index. A shorter one (a list indexed on its own by some face groups, or a
  // broken file) is left out.
  bool PerVertex(int32_t Count) const { return Count > 0 && Count >= Vertices()->Count(); }
  void DrawImmediate();
  // False when handlers freed the mesh object while it drew.
  bool DrawFaceGroups(TRenderContextInfo& rci);
  void DisableArrays();
  // FinishBuildList's work: light map off, arrays unlocked, disabled and unbound.
  void ReleaseArrays();
  void DisableLightMap();
  // Each list's block and count, as PrepareBuildList hands them, and whether they still are.
  struct THandedList {
    const void* Block;
    int32_t Count;
    bool operator==(const THandedList&) const = default;
  };
  template <class F>
  void ForEachHandedList(F&& Visit) const;
  bool HandedListsCurrent() const;
  void NoteHandedLists();

  TMeshObjectList* FOwner = nullptr;
  std::unique_ptr<TAffineVectorList> FTexCoords;
  std::unique_ptr<TAffineVectorList> FLightMapTexCoords;
  std::unique_ptr<TVectorList> FColors;
  std::unique_ptr<TFaceGroups> FFaceGroups;
  std::vector<std::unique_ptr<TVectorList>> FExtraTexCoords;
  int32_t FSpareIndexA = 2;
  int32_t FSpareIndexB = 1;
  bool FUseBuffers;
  bool FPrepared = false;
  bool FLightMapEnabled = false;
  bool FArraysLocked = false;
  bool FBuffersBound = false;
  // What the arrays handed to OpenGL were (their buffer objects' use, each list's block and
  // count), and the texture units beyond the first whose coordinate arrays were turned on.
  bool FHandedBuffers = false;
  std::vector<THandedList> FHandedLists;
  uint64_t FHandedUnits = 0;
  TMapTexCoordMode FLastMappingMode = mtcmUndefined;
  uint32_t FLastMappingMask = 0;
  std::unique_ptr<TGLVBOArrayBufferHandle> FVerticesHandle, FNormalsHandle, FColorsHandle, FLightMapHandle;
  std::vector<std::unique_ptr<TGLVBOArrayBufferHandle>> FTexCoordsHandles;
  uint8_t FBuffersCurrent = 0;
};

// Owns its mesh objects.
class TMeshObjectList : public TPersistentObjectList {
  PLATFORM_CLASS(TMeshObjectList, TPersistentObjectList)
public:
  explicit TMeshObjectList(TGLBaseMesh* AOwner = nullptr);
  ~TMeshObjectList() override;

  TMeshObject* GetItem(int32_t Index) const { return static_cast<TMeshObject*>(TPersistentObjectList::GetItem(Index)); }
  TMeshObject* operator[](int32_t Index) const { return GetItem(Index); }
  TGLBaseMesh* Owner() const { return FOwner; }

  void Clear() override;
  // Nothing of the list is written when one of its mesh objects is not archivable.
  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  void Assign(const platform::TPersistent* Source) override;
  // Starts from 1e30 / -1e30 and widens by every mesh object, visible or not.
  void GetExtents(TAffineVector& Min, TAffineVector& Max) const;
  void Translate(const TAffineVector& Delta);
  std::unique_ptr<TAffineVectorList> ExtractTriangles(TAffineVectorList* TexCoords = nullptr,
                                                      TAffineVectorList* Normals = nullptr);
  int32_t TriangleCount() const;
  // Forwarded to every morphable mesh object; the count is the smallest among them.
  void MorphTo(int32_t MorphTargetIndex);
  void Lerp(int32_t MorphTargetIndex1, int32_t MorphTargetIndex2, float LerpFactor);
  int32_t MorphTargetCount() const;
  virtual void PrepareMaterials(TGLMaterialLibrary* Library);
  virtual void BuildList(TRenderContextInfo& rci);
  void DropPrepared();
  void PrepareMaterialCache(TGLMaterialLibrary* Library);
  void DropMaterialCache();

protected:
  platform::TClass ArchiveItemBaseClass() const override { return TMeshObject::StaticClass(); }
  const char* EmptySlotName() const override { return "mesh object"; }
  // A mesh object joins one list: refused (EInvalidOperation) when another list holds it or
  // this one already does, or when it is no mesh object; else the list owns it. One taken
  // out with Delete, Remove or Pop forgets the list.
  void BeforeItemAdded(platform::TObject* Item) override;
  void ItemRemoved(platform::TObject* Item) override;
  bool OwnsItem(const platform::TObject* Item) const override;

private:
  // Step with every visible mesh object in order, until a step frees the list or changes it.
  void ForEachVisible(const std::function<void(TMeshObject*)>& Step);

  TGLBaseMesh* FOwner;
};

}  // namespace engine3d
