/*
 * Holds the index lists that tell how a mesh object's vertices form triangles, strips, fans or
 * quads, and either draws them through OpenGL or unrolls them into plain triangle lists. A group
 * reaches its vertices, normals and texture coordinates through its owning list and that list's
 * mesh object, so most work needs an owner. Indices are checked against the mesh object's lists
 * before they are used for reading. The owning list sets and clears each group's owner as groups
 * come and go, and deletes the groups when it is cleared. Light-map state is kept on the mesh
 * object, so consecutive groups with the same light map bind it once.
 */
#include "engine3d/mesh/face_groups.h"

#include <algorithm>

#include "engine3d/base/owned_list_items.h"
#include "engine3d/mesh/mesh_material_link.h"
#include "engine3d/mesh/mesh_object.h"
#include "engine3d/mesh/mesh_utils.h"
#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

namespace {

// True when every index names one of Count entries.
bool IndicesWithin(const TIntegerList* Indices, int32_t Count) {
  // An empty list passes, since there is no index to fail; with a Count of 0, any index at all
  // fails.
  const int32_t* p = Indices->List();
  for (int32_t i = 0; i < Indices->Count(); ++i)
    if (p[i] < 0 || p[i] >= Count) return false;
  return true;
}

[[noreturn]] void RaiseBadIndex(const TFaceGroup& G, const char* What) {
  throw EFilerException(G.ClassName() + " : " + What + " index out of range");
}

// Corners appended by a group of N indices in the given mode.
int32_t CornerCount(TFaceGroupMeshMode Mode, int32_t N) {
  // The sums are done in 64 bits because the corner count can outgrow the index count: a fan of a
  // billion indices would make nearly three billion corners, more than int32_t holds.
  // CheckedListCount then brings the result back to a list count.
  const int64_t n = N;
  switch (Mode) {
    case fgmmTriangles:
    // Leftover indices that complete no triangle are dropped: 7 indices give 3 * (7 / 3) = 6
    // corners.
    case fgmmFlatTriangles: return CheckedListCount(3 * (n / 3));
    case fgmmTriangleStrip:
    // Each index after the second adds a triangle, so 5 indices give 9 corners. The maximum keeps
    // 0 or 1 index from giving a negative count.
    case fgmmTriangleFan: return CheckedListCount(3 * std::max<int64_t>(n - 2, 0));
    // Each quad is split into two triangles, so 9 indices make two quads and 12 corners, and the
    // ninth is ignored.
    case fgmmQuads: return CheckedListCount(6 * (n / 4));
  }
  PLATFORM_ASSERT(false);
  return 0;
}

// Calls Corner(p) for each corner of the triangles a group of N indices makes in Mode, in
// the order the triangles list them; p is the corner's place in the group's index list.
template <class TCorner>
void ForEachCorner(TFaceGroupMeshMode Mode, int32_t N, TCorner&& Corner) {
  // Each case must call Corner exactly as often as CornerCount says for the same input, because
  // AppendCorners reserves room from that count.
  switch (Mode) {
    case fgmmTriangles:
    case fgmmFlatTriangles:
      for (int32_t p = 0; p < 3 * (N / 3); ++p) Corner(p);
      return;
    case fgmmTriangleStrip:
      for (int32_t a = 0; a + 2 < N; ++a) {
        // In a strip every second triangle has the opposite winding, so odd ones are listed
        // backwards to keep all faces turned the same way. Four indices give places 0, 1, 2 and
        // then 3, 2, 1.
        const bool even = (a & 1) == 0;
        Corner(even ? a : a + 2);
        Corner(a + 1);
        Corner(even ? a + 2 : a);
      }
      return;
    case fgmmTriangleFan:
      // Every triangle shares place 0: five indices give 0, 1, 2, then 0, 2, 3, then 0, 3, 4.
      for (int32_t p = 2; p < N; ++p) {
        Corner(0);
        Corner(p - 1);
        Corner(p);
      }
      return;
    case fgmmQuads:
      // The quad is cut along the diagonal from its first to its third corner. The second quad, q
      // = 1, gives places 4, 5, 6 and 4, 6, 7.
      for (int32_t q = 0; q < N / 4; ++q)
        for (const int32_t k : {0, 1, 2, 0, 2, 3}) Corner(4 * q + k);
      return;
  }
  PLATFORM_ASSERT(false);
}

// Appends one item for each corner the group's Mode makes of N indices: Item(p) for a corner
// at place p. The destination grows first, as one block: its items do not move while Item
// reads them (the destination may be the very list the items come from).
template <class TItem>
void AppendCorners(TAffineVectorList* Dest, TFaceGroupMeshMode Mode, int32_t N, TItem&& Item) {
  const int32_t corners = CornerCount(Mode, N);
  if (!Dest || corners == 0) return;
  Dest->EnsureCapacity(CheckedListCount(int64_t(Dest->Count()) + corners));
  ForEachCorner(Mode, N, [&](int32_t p) { Dest->Add(Item(p)); });
}

}  // namespace

// --- TFaceGroup -------------------------------------------------------------------------

PLATFORM_CLASS_INFO(TFaceGroup, TPersistentObject)

TFaceGroup::TFaceGroup(TFaceGroups* AOwner) {
  // This runs before the fields of a derived group exist, so the list's adding hooks may rely only
  // on the TFaceGroup part of the new item.
  if (AOwner) AOwner->Add(this);  // sets the owner
}

TFaceGroup::~TFaceGroup() {
  // Leaves the list first, so that it keeps no pointer to a deleted group. When the list itself
  // frees its groups it has already cleared FOwner, and this step is skipped.
  if (FOwner) FOwner->Remove(this);
}

TMeshObject* TFaceGroup::OwnerMesh() const { return FOwner ? FOwner->Owner() : nullptr; }

void TFaceGroup::WriteToArchive(TVirtualWriter& Writer) const {
  TPersistentObject::WriteToArchive(Writer);
  // The version depends on the data: without a light map, version 0 leaves the index out. The
  // reader turns that into -1, so any other negative index comes back as -1.
  if (LightMapIndex < 0) {
    Writer.WriteInteger(0);
    Writer.WriteString(MaterialName);
  } else {
    Writer.WriteInteger(1);
    Writer.WriteString(MaterialName);
    Writer.WriteInteger(LightMapIndex);
  }
}

void TFaceGroup::ReadFromArchive(TVirtualReader& Reader) {
  TPersistentObject::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0 && version != 1) RaiseArchiveVersionError(version);
  MaterialName = Reader.ReadString();
  LightMapIndex = version == 1 ? Reader.ReadInteger() : -1;
}

// The base group has no indices and so adds nothing; derived groups append one entry per corner to
// each list they are given.
void TFaceGroup::AddToTriangles(TAffineVectorList*, TAffineVectorList*, TAffineVectorList*) {}

void TFaceGroup::PrepareMaterialCache(TGLMaterialLibrary* Library) {
  // An empty name or a null library clears the cache, so a material found in an earlier library is
  // not kept.
  MaterialCache = (!MaterialName.empty() && Library) ? FindMeshLibMaterial(Library, MaterialName) : nullptr;
}

void TFaceGroup::AttachLightMap(TRenderContextInfo& rci) {
  if (!GLFlags.ARB_multitexture || rci.skipMaterials || !rci.lightmapLibrary) return;
  TMeshObject* mesh = OwnerMesh();
  // The mesh object remembers the last index used by its groups. If one group used 3, a second
  // with 3 returns here, and a following one with -1 goes on to switch the light map off.
  if (!mesh || mesh->LastLightMapIndex == LightMapIndex) return;
  // Stored before binding, because the mesh object may no longer exist afterwards.
  mesh->LastLightMapIndex = LightMapIndex;
  if (LightMapIndex < 0) {
    mesh->DisableLightMap(rci);
    return;
  }
  // Binding fetches the light map's texture: its texture-needed handler may free the mesh object.
  const TFreeWatch meshWatch(mesh);
  PLATFORM_ASSERT(BindMeshLightMap(rci.lightmapLibrary, LightMapIndex, rci));
  if (!meshWatch.Freed()) mesh->EnableLightMap(rci);
}

// --- TFGVertexIndexList -----------------------------------------------------------------

PLATFORM_CLASS_INFO(TFGVertexIndexList, TFaceGroup)

TFGVertexIndexList::TFGVertexIndexList(TFaceGroups* AOwner)
    : TFaceGroup(AOwner), FVertexIndices(std::make_unique<TIntegerList>()) {}

TFGVertexIndexList::~TFGVertexIndexList() = default;

void TFGVertexIndexList::WriteToArchive(TVirtualWriter& Writer) const {
  TFaceGroup::WriteToArchive(Writer);
  Writer.WriteInteger(0);
  FVertexIndices->WriteToArchive(Writer);
  Writer.WriteInteger(static_cast<int32_t>(Mode));
}

void TFGVertexIndexList::ReadFromArchive(TVirtualReader& Reader) {
  TFaceGroup::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
  FVertexIndices->ReadFromArchive(Reader);
  const int32_t mode = Reader.ReadInteger();
  // The number is checked before the cast: a value outside the enumeration would match no case in
  // the switches over Mode and end in their assertions.
  if (mode < 0 || mode > static_cast<int32_t>(fgmmQuads))
    throw EFilerException(ClassName() + " : unknown mode " + std::to_string(mode));
  Mode = static_cast<TFaceGroupMeshMode>(mode);
  // The buffer on the graphics side still holds the former indices and must be filled again before
  // the next draw. The same goes for each method below that changes the index list.
  InvalidateIndexBuffer();
}

void TFGVertexIndexList::Assign(const platform::TPersistent* Source) {
  TPersistentObject::Assign(Source);
  InvalidateIndexBuffer();
}

void TFGVertexIndexList::SetVertexIndices(const TIntegerList* V) {
  FVertexIndices->Assign(V);
  InvalidateIndexBuffer();
}

void TFGVertexIndexList::Add(int32_t Index) {
  FVertexIndices->Add(Index);
  InvalidateIndexBuffer();
}

void TFGVertexIndexList::Reverse() {
  // Reversing the whole list also turns each triangle's winding: 0, 1, 2, 3, 4, 5 in triangle mode
  // becomes 5, 4, 3 and 2, 1, 0.
  FVertexIndices->Reverse();
  InvalidateIndexBuffer();
}

int32_t TFGVertexIndexList::TriangleCount() const {
  const int32_t n = FVertexIndices->Count();
  switch (Mode) {
    case fgmmTriangles:
    case fgmmFlatTriangles: return n / 3;
    case fgmmTriangleStrip:
    case fgmmTriangleFan: return std::max(n - 2, 0);
    // Four indices make one quad, which counts as two triangles, so 8 indices give 4.
    case fgmmQuads: return n / 2;
  }
  PLATFORM_ASSERT(false);
  return 0;
}

GLenum TFGVertexIndexList::ModePrimitive() const {
  switch (Mode) {
    case fgmmTriangles:
    // Flat triangles differ from ordinary ones only in the mode kept; both are drawn with the same
    // primitive.
    case fgmmFlatTriangles: return GL_TRIANGLES;
    case fgmmTriangleStrip: return GL_TRIANGLE_STRIP;
    case fgmmTriangleFan: return GL_TRIANGLE_FAN;
    case fgmmQuads: return GL_QUADS;
  }
  PLATFORM_ASSERT(false);
  return GL_TRIANGLES;
}

void TFGVertexIndexList::CheckIndices(const TMeshObject& Mesh) const {
  // Only the vertex list is checked here. Derived groups call this first and then check the lists
  // they add.
  if (!IndicesWithin(FVertexIndices.get(), Mesh.Vertices()->Count())) RaiseBadIndex(*this, "vertex");
}

void TFGVertexIndexList::AppendPrimitives(const TAffineVectorList* Source, TAffineVectorList* Dest,
                                          const TIntegerList* Indices) const {
  const int32_t n = FVertexIndices->Count();
  // The number of corners comes from the vertex indices, not from the Indices argument, so
  // vertices, texture coordinates and normals all grow by the same amount.
  if (!Dest || CornerCount(Mode, n) == 0) return;
  if (Source->Count() == 0) {
    // A mesh object without, say, normals still adds a null vector per corner: a strip of 4
    // indices adds 6, and the three lists stay in step.
    Dest->AddNulls(CornerCount(Mode, n));
    return;
  }
  // Indices come from files and callers: none may run past the source.
  PLATFORM_ASSERT(IndicesWithin(Indices, Source->Count()));
  // Indices may be shorter than the vertex index list; corners whose place lies past its end get a
  // null vector instead of a read beyond the list.
  const int32_t given = Indices->Count();
  AppendCorners(Dest, Mode, n, [&](int32_t p) {
    // Read after the destination grew: the source may be the destination.
    return p < given ? Source->List()[Indices->List()[p]] : NullVector;
  });
}

void TFGVertexIndexList::AddToTriangles(TAffineVectorList* Vertices, TAffineVectorList* TexCoords,
                                        TAffineVectorList* Normals) {
  TMeshObject* mesh = OwnerMesh();
  PLATFORM_ASSERT(mesh != nullptr);
  AppendPrimitives(mesh->Vertices(), Vertices, FVertexIndices.get());
  AppendPrimitives(mesh->TexCoords(), TexCoords, FVertexIndices.get());
  AppendPrimitives(mesh->Normals(), Normals, FVertexIndices.get());
  InvalidateIndexBuffer();
}

void TFGVertexIndexList::UploadIndexBuffer() {
  // Four bytes per index, multiplied in the pointer-sized type so that a very long list does not
  // overflow 32 bits on a 64-bit platform.
  const ptrdiff_t size = static_cast<ptrdiff_t>(FVertexIndices->Count()) * 4;
  // A handle without a name lost it with its context: fill a new one.
  if (!FIndexBuffer || FIndexBuffer->Handle() == 0) {
    FIndexBuffer = std::make_unique<TGLVBOElementArrayHandle>();
    FIndexBuffer->AllocateHandle();
    FIndexBufferValid = false;
  }
  // The data is sent only when the buffer is new or was invalidated; otherwise the draw reuses
  // what was uploaded before.
  if (!FIndexBufferValid) {
    FIndexBuffer->BindBufferData(FVertexIndices->List(), size, GL_STATIC_DRAW);
    FIndexBuffer->UnBind();
    FIndexBufferValid = true;
  }
}

void TFGVertexIndexList::BuildList(TRenderContextInfo& rci) {
  if (FVertexIndices->Count() == 0) return;
  TMeshObject* mesh = OwnerMesh();
  PLATFORM_ASSERT(mesh != nullptr);
  // OpenGL reads every index it is given: a bad one would read past the arrays.
  if (!IndicesWithin(FVertexIndices.get(), mesh->Vertices()->Count())) RaiseBadIndex(*this, "vertex");
  mesh->PrepareBuildList(rci);
  // The light map's texture-needed code may free this group or its mesh object, move the group
  // elsewhere, or change its indices or the mesh object's lists: what was read is read again.
  const TFreeWatch self(this), meshWatch(mesh);
  // Kept only to compare with the list after the light map is attached. The old address must not
  // be read then, as the list may have moved its storage.
  const int32_t* const indices = FVertexIndices->List();
  const int32_t count = FVertexIndices->Count();
  AttachLightMap(rci);
  // The order matters: the watches are asked first, and OwnerMesh is called only when this group
  // is known to be alive.
  if (self.Freed() || meshWatch.Freed() || OwnerMesh() != mesh) return;
  const int32_t n = FVertexIndices->Count();
  if (n == 0) return;
  // A different address or count shows that the list was changed meanwhile, so an earlier upload
  // can no longer be used.
  if (FVertexIndices->List() != indices || n != count) InvalidateIndexBuffer();
  // Checked again because the vertex list may have become shorter even if this group's own indices
  // stayed the same.
  if (!IndicesWithin(FVertexIndices.get(), mesh->Vertices()->Count())) RaiseBadIndex(*this, "vertex");
  mesh->PrepareBuildList(rci);
  if (mesh->UseBuffers()) {
    UploadIndexBuffer();
    FIndexBuffer->Bind();
    // With an element buffer bound, the last argument is an offset into that buffer, so null means
    // its start.
    GL.glDrawElements(ModePrimitive(), n, GL_UNSIGNED_INT, nullptr);
    // If the buffer stayed bound, a later draw from client memory, as in the branch below, would
    // have its address taken for an offset.
    FIndexBuffer->UnBind();
  } else {
    // With no element buffer bound, OpenGL reads the indices straight from this list during the
    // call.
    GL.glDrawElements(ModePrimitive(), n, GL_UNSIGNED_INT, FVertexIndices->List());
  }
}

// --- TFGVertexNormalTexIndexList --------------------------------------------------------

PLATFORM_CLASS_INFO(TFGVertexNormalTexIndexList, TFGVertexIndexList)

TFGVertexNormalTexIndexList::TFGVertexNormalTexIndexList(TFaceGroups* AOwner)
    : TFGVertexIndexList(AOwner),
      FNormalIndices(std::make_unique<TIntegerList>()),
      FTexCoordIndices(std::make_unique<TIntegerList>()) {}

void TFGVertexNormalTexIndexList::WriteToArchive(TVirtualWriter& Writer) const {
  TFGVertexIndexList::WriteToArchive(Writer);
  // Each class level writes its own version number after its parent's data, so one level's format
  // can change without touching the others. The reader has to follow the same order.
  Writer.WriteInteger(0);
  FNormalIndices->WriteToArchive(Writer);
  FTexCoordIndices->WriteToArchive(Writer);
}

void TFGVertexNormalTexIndexList::ReadFromArchive(TVirtualReader& Reader) {
  TFGVertexIndexList::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
  FNormalIndices->ReadFromArchive(Reader);
  FTexCoordIndices->ReadFromArchive(Reader);
}

void TFGVertexNormalTexIndexList::Assign(const platform::TPersistent* Source) { TFGVertexIndexList::Assign(Source); }

void TFGVertexNormalTexIndexList::CheckIndices(const TMeshObject& Mesh) const {
  TFGVertexIndexList::CheckIndices(Mesh);
  const int32_t n = VertexIndices()->Count();
  // A list of normal indices may be empty, which means the vertex indices are used, but otherwise
  // needs an entry for each vertex index. With 6 vertex indices, 4 normal indices are refused and
  // 0 are accepted. If the mesh object has no normals the list is not used for drawing and is not
  // checked.
  if (FNormalIndices->Count() > 0 && Mesh.Normals()->Count() > 0 &&
      (FNormalIndices->Count() < n || !IndicesWithin(FNormalIndices.get(), Mesh.Normals()->Count())))
    RaiseBadIndex(*this, "normal");
  if (FTexCoordIndices->Count() > 0 && Mesh.TexCoords()->Count() > 0 &&
      (FTexCoordIndices->Count() < n || !IndicesWithin(FTexCoordIndices.get(), Mesh.TexCoords()->Count())))
    RaiseBadIndex(*this, "texture coordinate");
}

void TFGVertexNormalTexIndexList::AddToTriangles(TAffineVectorList* Vertices, TAffineVectorList* TexCoords,
                                                 TAffineVectorList* Normals) {
  TMeshObject* mesh = OwnerMesh();
  PLATFORM_ASSERT(mesh != nullptr);
  // Empty index lists stand for the vertex indices, as in drawing.
  const auto orVertices = [&](const TIntegerList* L) { return L->Count() > 0 ? L : VertexIndices(); };
  AppendPrimitives(mesh->Vertices(), Vertices, VertexIndices());
  AppendPrimitives(mesh->TexCoords(), TexCoords, orVertices(FTexCoordIndices.get()));
  AppendPrimitives(mesh->Normals(), Normals, orVertices(FNormalIndices.get()));
}

// Vertices, normals and texture coordinates can each have their own index here, which
// glDrawElements cannot express, since it uses one index for all arrays. The corners are therefore
// sent one by one.
void TFGVertexNormalTexIndexList::BuildList(TRenderContextInfo&) {
  TMeshObject* mesh = OwnerMesh();
  PLATFORM_ASSERT(mesh != nullptr);
  CheckIndices(*mesh);
  const int32_t n = VertexIndices()->Count();
  PLATFORM_ASSERT(Mode != fgmmQuads);
  const GLenum prim = ModePrimitive();
  // These raw pointers, and the index pointers below, are taken once for the whole loop, so none
  // of the lists may change before glEnd.
  const TAffineVector* v = mesh->Vertices()->List();
  const TAffineVector* nv = mesh->Normals()->List();
  const TAffineVector* tc = mesh->TexCoords()->List();
  // A mesh without normals draws without them rather than reading past an empty list.
  const bool hasNormals = mesh->Normals()->Count() > 0;
  const bool hasTex = mesh->TexCoords()->Count() > 0;
  const int32_t* vi = VertexIndices()->List();
  const int32_t* ni = FNormalIndices->Count() > 0 ? FNormalIndices->List() : vi;
  const int32_t* ti = FTexCoordIndices->Count() > 0 ? FTexCoordIndices->List() : vi;
  // CheckIndices skips an empty list, so when the vertex indices stand in for it they are tested
  // here against the texture coordinates, which can be fewer than the vertices.
  if (hasTex && FTexCoordIndices->Count() == 0 && !IndicesWithin(VertexIndices(), mesh->TexCoords()->Count()))
    RaiseBadIndex(*this, "texture coordinate");
  if (hasNormals && FNormalIndices->Count() == 0 && !IndicesWithin(VertexIndices(), mesh->Normals()->Count()))
    RaiseBadIndex(*this, "normal");
  GL.glBegin(prim);
  for (int32_t i = 0; i < n; ++i) {
    if (hasNormals) GL.glNormal3fv(&nv[ni[i]].X);
    if (hasTex) MappedTexCoord2fv(&tc[ti[i]].X);
    // The vertex goes last because glVertex emits the corner with the normal and texture
    // coordinate current at that moment.
    GL.glVertex3fv(&v[vi[i]].X);
  }
  GL.glEnd();
}

// --- TFGIndexTexCoordList ---------------------------------------------------------------

PLATFORM_CLASS_INFO(TFGIndexTexCoordList, TFGVertexIndexList)

TFGIndexTexCoordList::TFGIndexTexCoordList(TFaceGroups* AOwner)
    : TFGVertexIndexList(AOwner), FTexCoords(std::make_unique<TAffineVectorList>()) {}

void TFGIndexTexCoordList::WriteToArchive(TVirtualWriter& Writer) const {
  TFGVertexIndexList::WriteToArchive(Writer);
  Writer.WriteInteger(0);
  FTexCoords->WriteToArchive(Writer);
}

void TFGIndexTexCoordList::ReadFromArchive(TVirtualReader& Reader) {
  TFGVertexIndexList::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
  FTexCoords->ReadFromArchive(Reader);
}

void TFGIndexTexCoordList::Assign(const platform::TPersistent* Source) { TFGVertexIndexList::Assign(Source); }

void TFGIndexTexCoordList::CheckIndices(const TMeshObject& Mesh) const {
  TFGVertexIndexList::CheckIndices(Mesh);
  // The coordinates belong to places in the index list, not to vertices, so there must be exactly
  // one per index. A vertex used twice can then have two different coordinates.
  if (FTexCoords->Count() != VertexIndices()->Count()) RaiseBadIndex(*this, "texture coordinate");
}

void TFGIndexTexCoordList::AddToTriangles(TAffineVectorList* Vertices, TAffineVectorList* TexCoords,
                                          TAffineVectorList* Normals) {
  TMeshObject* mesh = OwnerMesh();
  PLATFORM_ASSERT(mesh != nullptr);
  AppendPrimitives(mesh->Vertices(), Vertices, VertexIndices());
  AppendPrimitives(mesh->Normals(), Normals, VertexIndices());
  // One coordinate for every corner, a null one past the group's list (as it was: the group's
  // own list may be the destination), so that the lists stay in step.
  const int32_t own = FTexCoords->Count();
  // Looked up by place, not by index: for vertex indices 5, 6, 7 in triangle mode the coordinates
  // are entries 0, 1 and 2 of the group's list.
  AppendCorners(TexCoords, Mode, VertexIndices()->Count(),
                [&](int32_t p) { return p < own ? FTexCoords->List()[p] : NullVector; });
}

void TFGIndexTexCoordList::BuildList(TRenderContextInfo&) {
  TMeshObject* mesh = OwnerMesh();
  PLATFORM_ASSERT(mesh != nullptr);
  CheckIndices(*mesh);
  const int32_t n = VertexIndices()->Count();
  const int32_t nv = mesh->Vertices()->Count();
  // Colors and normals are used only if there is one for each vertex. The checked vertex indices
  // are then valid for those lists too, and a list of any other length is left out.
  const bool colors = mesh->Colors()->Count() == nv;
  const bool normals = mesh->Normals()->Count() == nv;
  const int32_t* vi = VertexIndices()->List();
  GL.glBegin(ModePrimitive());
  for (int32_t i = 0; i < n; ++i) {
    MappedTexCoord2fv(&FTexCoords->List()[i].X);
    if (colors) GL.glColor4fv(&mesh->Colors()->List()[vi[i]].X);
    if (normals) GL.glNormal3fv(&mesh->Normals()->List()[vi[i]].X);
    GL.glVertex3fv(&mesh->Vertices()->List()[vi[i]].X);
  }
  GL.glEnd();
  // Asked only after glEnd, because OpenGL does not allow its error state to be read between
  // glBegin and glEnd.
  RaiseOnGLError();
}

// --- TFaceGroups ------------------------------------------------------------------------

PLATFORM_CLASS_INFO(TFaceGroups, TPersistentObjectList)

TFaceGroups::TFaceGroups(TMeshObject* AOwner) : FOwner(AOwner) {}

TFaceGroups::~TFaceGroups() { TFaceGroups::Clear(); }

void TFaceGroups::Clear() {
  ++FVersion;
  for (int32_t i = 0; i < Count(); ++i)
    if (TFaceGroup* g = GetItem(i)) g->SetOwner(nullptr);
  FreeItems();
  TPersistentObjectList::Clear();
}

void TFaceGroups::BeforeItemAdded(platform::TObject* Item) {
  ++FVersion;
  if (!Item) return;  // an archive's empty slot, refused once the list is read
  auto* g = dynamic_cast<TFaceGroup*>(Item);
  if (!g) throw platform::EInvalidOperation("Only face groups can be added to a face group list");
  // Refuses a group that belongs to another list, and one already in this list, since a group held
  // twice would be freed twice. A group whose owner is this list but which is not in it yet is let
  // through.
  if ((g->Owner() && g->Owner() != this) || (g->Owner() == this && IndexOf(g) >= 0))
    throw platform::EInvalidOperation("A face group can be in one face group list only");
  // Set only after the checks, so a refused group keeps the owner it had.
  g->SetOwner(this);
}

bool TFaceGroups::OwnsItem(const platform::TObject* Item) const { return HoldsOwnedItem<TFaceGroup>(*this, Item); }

void TFaceGroups::ItemRemoved(platform::TObject* Item) {
  ++FVersion;
  auto* g = dynamic_cast<TFaceGroup*>(Item);
  // The owner is cleared only if it is still this list, so a group that already points elsewhere
  // is not cut off from its new owner.
  if (g && g->Owner() == this) g->SetOwner(nullptr);
}

void TFaceGroups::ReadFromArchive(TVirtualReader& Reader) {
  // The groups held so far are freed first, so the archive's content replaces them instead of
  // being added to them.
  Clear();
  TPersistentObjectList::ReadFromArchive(Reader);
  for (int32_t i = 0; i < Count(); ++i) {
    GetItem(i)->SetOwner(this);
  }
}

void TFaceGroups::Assign(const platform::TPersistent* Source) {
  auto* src = dynamic_cast<const TFaceGroups*>(Source);
  if (!src) {
    TPersistentObjectList::Assign(Source);
    return;
  }
  // Without this test, assigning a list to itself would free the groups in Clear before they could
  // be copied.
  if (src == this) return;
  Clear();
  for (int32_t i = 0; i < src->Count(); ++i) {
    if (!src->GetItem(i)) continue;  // an empty slot a larger count left
    // Each group is cloned rather than shared, because a group can have one owner only and is
    // freed by it.
    std::unique_ptr<TPersistentObject> copy = src->GetItem(i)->CreateClone();
    auto* g = static_cast<TFaceGroup*>(copy.release());
    Add(g);
  }
}

void TFaceGroups::AddToTriangles(TAffineVectorList* Vertices, TAffineVectorList* TexCoords,
                                 TAffineVectorList* Normals) {
  // Groups append in list order, so the triangles of the first group come first in the destination
  // lists.
  for (int32_t i = 0; i < Count(); ++i)
    if (TFaceGroup* g = GetItem(i)) g->AddToTriangles(Vertices, TexCoords, Normals);
}

void TFaceGroups::PrepareMaterialCache(TGLMaterialLibrary* Library) {
  // Passing a null library empties the cached material of each group.
  for (int32_t i = 0; i < Count(); ++i)
    if (TFaceGroup* g = GetItem(i)) g->PrepareMaterialCache(Library);
}

void TFaceGroups::DropMaterialCache() {
  for (int32_t i = 0; i < Count(); ++i)
    if (TFaceGroup* g = GetItem(i)) g->DropMaterialCache();
}

}  // namespace engine3d
