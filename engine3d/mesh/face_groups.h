// Face groups: index lists into a mesh object's vertex data, each with its own primitive
// mode, library material name and light map; and the list a mesh object owns them in.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine3d/base/persistent_object.h"
#include "engine3d/base/vector_lists.h"
#include "engine3d/opengl/render_context_info.h"

namespace engine3d {

class TFaceGroups;
class TMeshObject;
class TGLLibMaterial;
class TGLMaterialLibrary;
class TGLVBOElementArrayHandle;

enum class TFaceGroupMeshMode : uint8_t { fgmmTriangles, fgmmTriangleStrip, fgmmFlatTriangles, fgmmTriangleFan, fgmmQuads };
using enum TFaceGroupMeshMode;

class TFaceGroup : public TPersistentObject {
  PLATFORM_CLASS(TFaceGroup, TPersistentObject)
public:
  // Appended to AOwner when it is not null.
  explicit TFaceGroup(TFaceGroups* AOwner = nullptr);
  // Removes itself from its owner list.
  ~TFaceGroup() override;

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;

  virtual void AddToTriangles(TAffineVectorList* Vertices, TAffineVectorList* TexCoords, TAffineVectorList* Normals);
  virtual int32_t TriangleCount() const = 0;
  virtual void Reverse() {}
  virtual void DropPrepared() {}
  virtual void BuildList(TRenderContextInfo& rci) = 0;
  // Raises EFilerException when an index names no entry of the owner's lists.
  virtual void CheckIndices(const TMeshObject& Mesh) const { (void)Mesh; }

  void PrepareMaterialCache(TGLMaterialLibrary* Library);
  void DropMaterialCache() { MaterialCache = nullptr; }
  void AttachLightMap(TRenderContextInfo& rci);

  TFaceGroups* Owner() const { return FOwner; }
  void SetOwner(TFaceGroups* V) { FOwner = V; }
  TMeshObject* OwnerMesh() const;

  std::string MaterialName;
  TGLLibMaterial* MaterialCache = nullptr;
  int32_t LightMapIndex = -1;
  int32_t RenderPass = 0;

private:
  TFaceGroups* FOwner = nullptr;
};
using TFaceGroupClass = platform::TClass;

class TFGVertexIndexList : public TFaceGroup {
  PLATFORM_CLASS(TFGVertexIndexList, TFaceGroup)
public:
  explicit TFGVertexIndexList(TFaceGroups* AOwner = nullptr);
  ~TFGVertexIndexList() override;

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  void Assign(const platform::TPersistent* Source) override;

  void AddToTriangles(TAffineVectorList* Vertices, TAffineVectorList* TexCoords, TAffineVectorList* Normals) override;
  int32_t TriangleCount() const override;
  void Reverse() override;
  void DropPrepared() override { InvalidateIndexBuffer(); }
  void BuildList(TRenderContextInfo& rci) override;
  void CheckIndices(const TMeshObject& Mesh) const override;

  void Add(int32_t Index);
  void InvalidateIndexBuffer() { FIndexBufferValid = false; }
  // Appends the corners of the group's triangles (as its vertex indices make them) taken from
  // Source through Indices; corners past Indices, or all of them from an empty Source, get
  // zero entries, so parallel lists stay aligned. Dest may be Source.
  void AppendPrimitives(const TAffineVectorList* Source, TAffineVectorList* Dest, const TIntegerList* Indices) const;

  TIntegerList* VertexIndices() const { return FVertexIndices.get(); }
  void SetVertexIndices(const TIntegerList* V);
  TFaceGroupMeshMode Mode = fgmmTriangles;

protected:
  // GL primitive of the mode; an unknown mode is an assertion.
  GLenum ModePrimitive() const;

private:
  void UploadIndexBuffer();
  std::unique_ptr<TIntegerList> FVertexIndices;
  std::unique_ptr<TGLVBOElementArrayHandle> FIndexBuffer;
  bool FIndexBufferValid = false;
};

class TFGVertexNormalTexIndexList : public TFGVertexIndexList {
  PLATFORM_CLASS(TFGVertexNormalTexIndexList, TFGVertexIndexList)
public:
  explicit TFGVertexNormalTexIndexList(TFaceGroups* AOwner = nullptr);

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  void Assign(const platform::TPersistent* Source) override;
  void AddToTriangles(TAffineVectorList* Vertices, TAffineVectorList* TexCoords, TAffineVectorList* Normals) override;
  void BuildList(TRenderContextInfo& rci) override;
  void CheckIndices(const TMeshObject& Mesh) const override;

  TIntegerList* NormalIndices() const { return FNormalIndices.get(); }
  TIntegerList* TexCoordIndices() const { return FTexCoordIndices.get(); }

private:
  std::unique_ptr<TIntegerList> FNormalIndices;
  std::unique_ptr<TIntegerList> FTexCoordIndices;
};

class TFGIndexTexCoordList : public TFGVertexIndexList {
  PLATFORM_CLASS(TFGIndexTexCoordList, TFGVertexIndexList)
public:
  explicit TFGIndexTexCoordList(TFaceGroups* AOwner = nullptr);

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  void Assign(const platform::TPersistent* Source) override;
  void AddToTriangles(TAffineVectorList* Vertices, TAffineVectorList* TexCoords, TAffineVectorList* Normals) override;
  void BuildList(TRenderContextInfo& rci) override;
  void CheckIndices(const TMeshObject& Mesh) const override;

  TAffineVectorList* TexCoords() const { return FTexCoords.get(); }

private:
  std::unique_ptr<TAffineVectorList> FTexCoords;
};

// Owns its face groups.
class TFaceGroups : public TPersistentObjectList {
  PLATFORM_CLASS(TFaceGroups, TPersistentObjectList)
public:
  explicit TFaceGroups(TMeshObject* AOwner = nullptr);
  ~TFaceGroups() override;

  TFaceGroup* GetItem(int32_t Index) const { return static_cast<TFaceGroup*>(TPersistentObjectList::GetItem(Index)); }
  TFaceGroup* operator[](int32_t Index) const { return GetItem(Index); }
  TMeshObject* Owner() const { return FOwner; }
  // Changes whenever a group joins or leaves the list: a drawing walk over the groups that
  // calls out to handlers tells by it that they changed the list.
  uint32_t Version() const { return FVersion; }

  // Every group's owner link cleared, then the group freed.
  void Clear() override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  void Assign(const platform::TPersistent* Source) override;
  void AddToTriangles(TAffineVectorList* Vertices, TAffineVectorList* TexCoords, TAffineVectorList* Normals);
  void PrepareMaterialCache(TGLMaterialLibrary* Library);
  void DropMaterialCache();

protected:
  platform::TClass ArchiveItemBaseClass() const override { return TFaceGroup::StaticClass(); }
  const char* EmptySlotName() const override { return "face group"; }
  // A face group joins one list: refused (EInvalidOperation) when another list holds it or
  // this one already does, or when it is no face group; else the list owns it. One taken
  // out with Delete, Remove or Pop forgets the list.
  void BeforeItemAdded(platform::TObject* Item) override;
  void ItemRemoved(platform::TObject* Item) override;
  bool OwnsItem(const platform::TObject* Item) const override;

private:
  TMeshObject* FOwner;
  uint32_t FVersion = 0;
};

}  // namespace engine3d
