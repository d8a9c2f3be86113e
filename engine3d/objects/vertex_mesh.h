// A scene object whose geometry is one list of interleaved vertex records (the layout of
// GL_T2F_C4F_N3F_V3F), drawn with a single glDrawArrays in one primitive mode.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/base/notification_bases.h"
#include "engine3d/base/vector_types.h"
#include "engine3d/material/custom_scene_objects.h"
#include "platform/rtl/classes.h"

namespace engine3d {

// 48 bytes: texture coordinate, colour, normal, vertex.
struct TVertexData {
  TTexPoint textCoord;
  TVector4f color;
  TAffineVector normal;
  TVector3f coord;
};
static_assert(sizeof(TVertexData) == 48, "interleaved records are 48 bytes");

class TVertexList : public TGLUpdateAbleObject {
  PLATFORM_CLASS(TVertexList, TGLUpdateAbleObject)
public:
  explicit TVertexList(platform::TPersistent* AOwner = nullptr);
  ~TVertexList() override;

  void Assign(const platform::TPersistent* Source) override;

  // Fails ("Cannot add to a locked list !") while the records sit in locked memory.
  void AddVertex(const TAffineVector& Vertex, const TAffineVector& Normal, const TVector4f& Color,
                 const TTexPoint& TexPoint);
  void AddVertex(const TVertexData& Data);

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }

  const void* FirstEntry() const { return FValues; }
  const void* FirstColor() const { return FValues ? &FValues->color : nullptr; }
  const void* FirstNormal() const { return FValues ? &FValues->normal : nullptr; }
  const void* FirstVertex() const { return FValues ? &FValues->coord : nullptr; }

  // Component-wise minimum and maximum of all vertices; +inf / -inf when empty.
  void GetExtents(TAffineVector& Min, TAffineVector& Max) const;

  // Vertex-array-range memory: only with the extension and a current context; a failed
  // allocation leaves the list unlocked on its ordinary block.
  bool Locked() const { return FLockedOldValues != nullptr; }
  void SetLocked(bool Value);
  void EnableVertexArrayRange();
  void DisableVertexArrayRange();

private:
  void Grow();

  TVertexData* FValues = nullptr;  // the ordinary block, or the locked copy
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  int32_t FGrowth = 256;  // the first block; each later one doubles
  std::unique_ptr<TVertexData[]> FBlock;
  TVertexData* FLockedOldValues = nullptr;
};

enum class TMeshMode : uint8_t { mmTriangleStrip, mmTriangleFan, mmTriangles, mmQuadStrip, mmQuads, mmPolygon };
using enum TMeshMode;
enum class TVertexMode : uint8_t { vmV, vmVN, vmVNC, vmVNCT, vmVNT, vmVT };
using enum TVertexMode;

class TGLMesh : public TGLSceneObject {
  PLATFORM_CLASS(TGLMesh, TGLSceneObject)
public:
  explicit TGLMesh(platform::TComponent* AOwner);
  ~TGLMesh() override;

  void Assign(const platform::TPersistent* Source) override;
  void BuildGeometry(TRenderContextInfo& rci) override;
  void StructureChanged() override;
  TVector4f HalfExtents() override;

  TVertexList* Vertices() const { return FVertices.get(); }
  void SetVertices(const TVertexList* Value) { FVertices->Assign(Value); }
  TMeshMode Mode() const { return FMode; }
  void SetMode(TMeshMode Value);
  TVertexMode VertexMode() const { return FVertexMode; }
  void SetVertexMode(TVertexMode Value);

private:
  void OnVerticesChanged(platform::TObject* Sender);

  std::unique_ptr<TVertexList> FVertices;
  TMeshMode FMode = mmTriangleStrip;
  TVertexMode FVertexMode = vmVNCT;
  TVector4f FAxisAlignedDimensionsCache{-1, 0, 0, 0};
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TMeshMode, "mmTriangleStrip", "mmTriangleFan", "mmTriangles", "mmQuadStrip", "mmQuads",
                   "mmPolygon")
PLATFORM_ENUM_INFO(engine3d::TVertexMode, "vmV", "vmVN", "vmVNC", "vmVNCT", "vmVNT", "vmVT")
