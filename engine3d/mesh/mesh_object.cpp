/*
 * Holds the geometry of a mesh: vertex lists with optional face groups in a mesh object, and the
 * owning list that runs operations over its mesh objects. The mode decides how vertices become
 * triangles: as triples, as one strip, or through the face groups' indices. Archives carry a
 * version number at each class level, and the reader still takes the older layouts. Changes made
 * here that replace the data reset FBuffersCurrent, so that drawing does not rely on buffers
 * filled earlier. Object and list point at each other, so adding, removing and freeing must keep
 * the owner link and the list's slots in step.
 */
#include "engine3d/mesh/mesh_object.h"

#include <algorithm>
#include <functional>

#include "engine3d/animation/skinned_mesh.h"
#include "engine3d/base/owned_list_items.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/mesh/mesh_utils.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

// Read once, when a mesh object is constructed: a change affects objects made later, and existing
// ones need SetUseBuffers.
bool MeshUseBuffersDefault = true;

// --- TBaseMeshObject --------------------------------------------------------------------

PLATFORM_CLASS_INFO(TBaseMeshObject, TPersistentObject)

TBaseMeshObject::TBaseMeshObject()
    : FVertices(std::make_unique<TAffineVectorList>()), FNormals(std::make_unique<TAffineVectorList>()) {}

TBaseMeshObject::~TBaseMeshObject() = default;

void TBaseMeshObject::Assign(const platform::TPersistent* Source) {
  if (auto* src = dynamic_cast<const TBaseMeshObject*>(Source)) {
    Name = src->Name;
    FVertices->Assign(src->FVertices.get());
    FNormals->Assign(src->FNormals.get());
    return;
  }
  TPersistentObject::Assign(Source);
}

// The reader takes the fields in this same order. Version 1 added the visible flag at the end, so
// a new field needs a higher number and a matching branch in ReadFromArchive.
void TBaseMeshObject::WriteToArchive(TVirtualWriter& Writer) const {
  TPersistentObject::WriteToArchive(Writer);
  Writer.WriteInteger(1);
  Writer.WriteString(Name);
  FVertices->WriteToArchive(Writer);
  FNormals->WriteToArchive(Writer);
  Writer.WriteBoolean(Visible);
}

void TBaseMeshObject::ReadFromArchive(TVirtualReader& Reader) {
  TPersistentObject::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version < 0 || version > 1) RaiseArchiveVersionError(version);
  Name = Reader.ReadString();
  FVertices->ReadFromArchive(Reader);
  FNormals->ReadFromArchive(Reader);
  // Version 0 archives have no flag to read, and their objects come in visible.
  Visible = version >= 1 ? Reader.ReadBoolean() : true;
}

// Adds the sum and the count but does not divide, so several objects can share one running total.
// Vertices (0,0,0) and (2,0,0) add (2,0,0) and 2, which the caller can divide into (1,0,0).
void TBaseMeshObject::ContributeToBarycenter(TAffineVector& CurrentSum, int32_t& NbContributions) const {
  Vec3AddInPlace(CurrentSum, FVertices->Sum());
  NbContributions += FVertices->Count();
}

void TBaseMeshObject::Clear() {
  FNormals->Clear();
  FVertices->Clear();
}

void TBaseMeshObject::Translate(const TAffineVector& Delta) { FVertices->Translate(Delta); }

// The vertices are taken as ready triples, so a count that is no multiple of 3 gives an empty
// result: 6 vertices yield 2 triangles, 7 yield none. The first argument is ignored because this
// class has no texture coordinates; TMeshObject fills them in.
std::unique_ptr<TAffineVectorList> TBaseMeshObject::ExtractTriangles(TAffineVectorList*, TAffineVectorList* Normals) {
  auto result = std::make_unique<TAffineVectorList>();
  if (FVertices->Count() % 3 == 0) result->Assign(FVertices.get());
  if (Normals) Normals->Assign(FNormals.get());
  return result;
}

void TBaseMeshObject::SetVertices(const TAffineVectorList* V) { FVertices->Assign(V); }
void TBaseMeshObject::SetNormals(const TAffineVectorList* V) { FNormals->Assign(V); }

// --- TMeshObject ------------------------------------------------------------------------

PLATFORM_CLASS_INFO(TMeshObject, TBaseMeshObject)

TMeshObject::TMeshObject()
    : FTexCoords(std::make_unique<TAffineVectorList>()),
      FLightMapTexCoords(std::make_unique<TAffineVectorList>()),
      FColors(std::make_unique<TVectorList>()),
      FUseBuffers(MeshUseBuffersDefault) {
  // The groups get a link back to this object, through which they reach the vertex data their
  // indices refer to.
  FFaceGroups = std::make_unique<TFaceGroups>(this);
}

TMeshObject* TMeshObject::CreateOwned(TMeshObjectList* AOwner) {
  auto* m = new TMeshObject();
  AddOwned(AOwner, m);
  return m;
}

// With a list given, ownership passes in either case: the list holds the object, or the object is
// deleted and the refusal goes on to the caller. Without a list, the caller keeps it.
void TMeshObject::AddOwned(TMeshObjectList* AOwner, TMeshObject* M) {
  if (!AOwner) return;
  try {
    AOwner->Add(M);  // sets its owner
  } catch (...) {
    delete M;
    throw;
  }
}

TMeshObject::~TMeshObject() {
  // Freed while its arrays are handed to OpenGL (a handler run by its drawing), it takes
  // them back: nothing may draw from its freed lists later.
  ReleaseArrays();
  // Freed by hand while the vertex lists and the rest of this object still exist, as the groups
  // point back at it.
  FFaceGroups.reset();
  // Leaves no dangling slot in the list. TMeshObjectList::Clear nulls the owner first, so this
  // call is skipped when the list itself does the freeing.
  if (FOwner) FOwner->Remove(this);
}

void TMeshObject::Assign(const platform::TPersistent* Source) {
  if (Source == this) return;  // the extra sets are emptied before they are copied
  TBaseMeshObject::Assign(Source);
  // A source that is only a TBaseMeshObject gives its name, vertices and normals; the rest of this
  // object stays as it was.
  if (auto* src = dynamic_cast<const TMeshObject*>(Source)) {
    FTexCoords->Assign(src->FTexCoords.get());
    FLightMapTexCoords->Assign(src->FLightMapTexCoords.get());
    FColors->Assign(src->FColors.get());
    FFaceGroups->Assign(src->FFaceGroups.get());
    Mode = src->Mode;
    Options = src->Options;
    FSpareIndexA = src->FSpareIndexA;
    FSpareIndexB = src->FSpareIndexB;
    FExtraTexCoords.clear();
    for (const auto& set : src->FExtraTexCoords) {
      auto copy = std::make_unique<TVectorList>();
      copy->Assign(set.get());
      FExtraTexCoords.push_back(std::move(copy));
    }
    // The lists have new contents, so buffers filled from the old ones no longer count as current.
    FBuffersCurrent = 0;
  }
}

// The same limit ReadFromArchive applies. GetExtraTexCoords sets no upper bound, so an object can
// grow past what can be saved.
void TMeshObject::CheckArchivable() const {
  const size_t sets = FExtraTexCoords.size();
  if (sets > static_cast<size_t>(cMaxExtraTexCoordSets))
    throw EFilerException(ClassName() + " : " + std::to_string(sets) + " extra texture coordinate sets, more than " +
                          std::to_string(cMaxExtraTexCoordSets));
}

void TMeshObject::WriteToArchive(TVirtualWriter& Writer) const {
  // What the reader would refuse is not written: nothing of this object is, then.
  CheckArchivable();
  TBaseMeshObject::WriteToArchive(Writer);
  // Version 3 stores light map coordinates as three-component vectors; 1 and 2 stored S,T points,
  // and 0 had none. Extra texture coordinate sets and the two spare indices came with version 2.
  Writer.WriteInteger(3);
  FTexCoords->WriteToArchive(Writer);
  FLightMapTexCoords->WriteToArchive(Writer);
  FColors->WriteToArchive(Writer);
  FFaceGroups->WriteToArchive(Writer);
  Writer.WriteInteger(static_cast<int32_t>(Mode));
  // The byte size of the options, which the reader insists on before it reads that one byte.
  Writer.WriteInteger(1);
  Writer.Write(&Options, 1);
  Writer.WriteInteger(static_cast<int32_t>(FExtraTexCoords.size()));
  for (const auto& set : FExtraTexCoords) set->WriteToArchive(Writer);
  Writer.WriteInteger(FSpareIndexA);
  Writer.WriteInteger(FSpareIndexB);
}

// Fields are read in the order they were written, with branches for versions 0 to 3. Counts, mode
// and spare indices are range-checked before use, and a bad value raises EFilerException.
void TMeshObject::ReadFromArchive(TVirtualReader& Reader) {
  TBaseMeshObject::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version < 0 || version > 3) RaiseArchiveVersionError(version);
  FTexCoords->ReadFromArchive(Reader);
  if (version == 0) {
    FLightMapTexCoords->Clear();
  } else if (version < 3) {
    // Older points are widened with a zero third component: S 0.5, T 0.25 becomes (0.5, 0.25, 0).
    TTexPointList points;
    points.ReadFromArchive(Reader);
    FLightMapTexCoords->Clear();
    for (int32_t i = 0; i < points.Count(); ++i)
      FLightMapTexCoords->Add(Vec3Make(points.List()[i].S, points.List()[i].T, 0));
  } else {
    FLightMapTexCoords->ReadFromArchive(Reader);
  }
  FColors->ReadFromArchive(Reader);
  FFaceGroups->ReadFromArchive(Reader);
  const int32_t mode = Reader.ReadInteger();
  // Checked while still an integer, because the switches over Mode assert on a value they do not
  // know.
  if (mode < 0 || mode > static_cast<int32_t>(momFaceGroups))
    throw EFilerException(ClassName() + " : unknown mode " + std::to_string(mode));
  Mode = static_cast<TMeshObjectMode>(mode);
  if (Reader.ReadInteger() != 1) throw EFilerException(ClassName() + " : broken archive");
  Reader.Read(&Options, 1);
  // Emptied whatever the version, so an archive older than version 2 leaves no sets from before
  // the read.
  FExtraTexCoords.clear();
  if (version >= 2) {
    const int32_t sets = Reader.ReadInteger();
    // Checked before the loop, so a damaged count cannot set off a huge run of allocations.
    if (sets < 0 || sets > cMaxExtraTexCoordSets) throw EFilerException(ClassName() + " : broken archive");
    for (int32_t i = 0; i < sets; ++i) {
      auto set = std::make_unique<TVectorList>();
      set->ReadFromArchive(Reader);
      FExtraTexCoords.push_back(std::move(set));
    }
    // Both values are read and checked before either is stored.
    const int32_t a = Reader.ReadInteger();
    const int32_t b = Reader.ReadInteger();
    if (a < 0 || b < 0) throw EFilerException(ClassName() + " : broken archive");
    FSpareIndexA = a;
    FSpareIndexB = b;
  }
  // Indices from a file are checked once here, so drawing and extraction stay in bounds.
  for (int32_t i = 0; i < FFaceGroups->Count(); ++i) FFaceGroups->GetItem(i)->CheckIndices(*this);
  FBuffersCurrent = 0;
}

// The extra sets are emptied but stay in place, so pointers got from GetExtraTexCoords remain
// valid. Mode and options are kept.
void TMeshObject::Clear() {
  TBaseMeshObject::Clear();
  FFaceGroups->Clear();
  FColors->Clear();
  FTexCoords->Clear();
  FLightMapTexCoords->Clear();
  for (auto& set : FExtraTexCoords) set->Clear();
  FBuffersCurrent = 0;
}

// The result holds three corners per triangle, and the optional lists are filled to run parallel
// to it. Either may be null when the caller does not want it.
std::unique_ptr<TAffineVectorList> TMeshObject::ExtractTriangles(TAffineVectorList* TexCoords,
                                                                 TAffineVectorList* Normals) {
  switch (Mode) {
    case momTriangles: {
      auto result = TBaseMeshObject::ExtractTriangles(TexCoords, Normals);
      if (TexCoords) TexCoords->Assign(FTexCoords.get());
      return result;
    }
    // Each list goes through the same strip conversion, so corner k of one still belongs to corner
    // k of the others.
    case momTriangleStrip: {
      auto result = std::make_unique<TAffineVectorList>();
      ConvertStripToTriangles(Vertices(), result.get());
      if (TexCoords) ConvertStripToTriangles(FTexCoords.get(), TexCoords);
      if (Normals) ConvertStripToTriangles(this->Normals(), Normals);
      return result;
    }
    case momFaceGroups: {
      auto result = std::make_unique<TAffineVectorList>();
      FFaceGroups->AddToTriangles(result.get(), TexCoords, Normals);
      return result;
    }
  }
  PLATFORM_ASSERT(false);
  return nullptr;
}

// Counts without building triangles. In triangle mode 9 vertices give 3; in strip mode 5 give 3,
// and a single vertex gives 0 rather than -1. In face group mode the vertex count plays no part.
int32_t TMeshObject::TriangleCount() const {
  switch (Mode) {
    case momTriangles: return Vertices()->Count() / 3;
    case momTriangleStrip: return std::max(Vertices()->Count() - 2, 0);
    case momFaceGroups: {
      int32_t n = 0;
      for (int32_t i = 0; i < FFaceGroups->Count(); ++i)
        if (const TFaceGroup* g = FFaceGroups->GetItem(i)) n += g->TriangleCount();
      return n;
    }
  }
  PLATFORM_ASSERT(false);
  return 0;
}

// Covers every vertex, including those no face group uses.
void TMeshObject::GetExtents(TAffineVector& Min, TAffineVector& Max) const { Vertices()->GetExtents(Min, Max); }

// Tests the bounding box, not the surface: a point in an empty corner of the box counts as inside,
// and so does one exactly on its border.
bool TMeshObject::PointInObject(const TAffineVector& P) const {
  TAffineVector mn, mx;
  GetExtents(mn, mx);
  return mn.X <= P.X && P.X <= mx.X && mn.Y <= P.Y && P.Y <= mx.Y && mn.Z <= P.Z && P.Z <= mx.Z;
}

// Frees nothing here: it marks the vertex buffers stale and lets each group do the same for what
// it prepared, such as an index buffer.
void TMeshObject::DropPrepared() {
  FBuffersCurrent = 0;
  for (int32_t i = 0; i < FFaceGroups->Count(); ++i)
    if (TFaceGroup* g = FFaceGroups->GetItem(i)) g->DropPrepared();
}

void TMeshObject::PrepareMaterialCache(TGLMaterialLibrary* Library) { FFaceGroups->PrepareMaterialCache(Library); }
void TMeshObject::DropMaterialCache() { FFaceGroups->DropMaterialCache(); }

void TMeshObject::SetTexCoords(const TAffineVectorList* V) { FTexCoords->Assign(V); }
void TMeshObject::SetLightMapTexCoords(const TAffineVectorList* V) { FLightMapTexCoords->Assign(V); }
void TMeshObject::SetColors(const TVectorList* V) { FColors->Assign(V); }

// Creates missing sets up to the one asked for: index 2 on a fresh object makes sets 0, 1 and 2.
// Each set is allocated on its own, so the pointer survives later growth, but Assign and
// ReadFromArchive replace the sets.
TVectorList* TMeshObject::GetExtraTexCoords(int32_t I) {
  PLATFORM_ASSERT(I >= 0);
  while (static_cast<int32_t>(FExtraTexCoords.size()) <= I) FExtraTexCoords.push_back(std::make_unique<TVectorList>());
  return FExtraTexCoords[static_cast<size_t>(I)].get();
}

// Negative values are refused here because ReadFromArchive would reject an archive that held one;
// the same goes for SetSpareIndexB.
void TMeshObject::SetSpareIndexA(int32_t V) {
  PLATFORM_ASSERT(V >= 0);
  FSpareIndexA = V;
}

void TMeshObject::SetSpareIndexB(int32_t V) {
  PLATFORM_ASSERT(V >= 0);
  FSpareIndexB = V;
}

// Resetting the state as well means that buffers left from an earlier spell of use are not taken
// as current when the switch goes back on.
void TMeshObject::SetUseBuffers(bool V) {
  FUseBuffers = V;
  FBuffersCurrent = 0;
}

// --- TMeshObjectList --------------------------------------------------------------------

PLATFORM_CLASS_INFO(TMeshObjectList, TPersistentObjectList)

TMeshObjectList::TMeshObjectList(TGLBaseMesh* AOwner) : FOwner(AOwner) {}

// Has to run here, since the base destructor can no longer reach this class's override.
TMeshObjectList::~TMeshObjectList() { TMeshObjectList::Clear(); }

void TMeshObjectList::Clear() {
  DropMaterialCache();
  // Owners are nulled before the objects are freed; otherwise each destructor would call Remove on
  // the list while it is being emptied.
  for (int32_t i = 0; i < Count(); ++i)
    if (TMeshObject* m = GetItem(i)) m->SetOwner(nullptr);
  FreeItems();
  TPersistentObjectList::Clear();
}

// Refusals are thrown before the owner is set, so a rejected object is unchanged. An object that
// already names this list but is not in it yet is let through.
void TMeshObjectList::BeforeItemAdded(platform::TObject* Item) {
  if (!Item) return;  // an archive's empty slot, refused once the list is read
  auto* m = dynamic_cast<TMeshObject*>(Item);
  if (!m) throw platform::EInvalidOperation("Only mesh objects can be added to a mesh object list");
  if ((m->Owner() && m->Owner() != this) || (m->Owner() == this && IndexOf(m) >= 0))
    throw platform::EInvalidOperation("A mesh object can be in one mesh object list only");
  m->SetOwner(this);
}

bool TMeshObjectList::OwnsItem(const platform::TObject* Item) const { return HoldsOwnedItem<TMeshObject>(*this, Item); }

// Once the link is cleared, the object's destructor no longer touches this list. An object naming
// some other owner is left alone.
void TMeshObjectList::ItemRemoved(platform::TObject* Item) {
  auto* m = dynamic_cast<TMeshObject*>(Item);
  if (m && m->Owner() == this) m->SetOwner(nullptr);
}

// All objects are checked before the first write, so one that cannot be saved does not leave half
// a list in the archive.
void TMeshObjectList::WriteToArchive(TVirtualWriter& Writer) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (const TMeshObject* m = GetItem(i)) m->CheckArchivable();
  TPersistentObjectList::WriteToArchive(Writer);
}

void TMeshObjectList::ReadFromArchive(TVirtualReader& Reader) {
  Clear();
  TPersistentObjectList::ReadFromArchive(Reader);
  for (int32_t i = 0; i < Count(); ++i) {
    GetItem(i)->SetOwner(this);
  }
  // Skinned objects bind to the skeleton as it stands once the whole list is in.
  for (int32_t i = 0; i < Count(); ++i)
    if (auto* s = dynamic_cast<TSkeletonMeshObject*>(GetItem(i))) s->PrepareBoneMatrixInvertedMeshes();
}

// Objects that cannot morph are passed over, here and in Lerp.
void TMeshObjectList::MorphTo(int32_t MorphTargetIndex) {
  for (int32_t i = 0; i < Count(); ++i)
    if (auto* m = dynamic_cast<TMorphableMeshObject*>(GetItem(i))) m->MorphTo(MorphTargetIndex);
}

void TMeshObjectList::Lerp(int32_t MorphTargetIndex1, int32_t MorphTargetIndex2, float LerpFactor) {
  for (int32_t i = 0; i < Count(); ++i)
    if (auto* m = dynamic_cast<TMorphableMeshObject*>(GetItem(i))) m->Lerp(MorphTargetIndex1, MorphTargetIndex2, LerpFactor);
}

// The smallest count among the morphable objects, so that an index below it exists in each of
// them: counts 4 and 2 give 2. The -1 means none was met yet and is returned as 0.
int32_t TMeshObjectList::MorphTargetCount() const {
  int32_t n = -1;
  for (int32_t i = 0; i < Count(); ++i)
    if (auto* m = dynamic_cast<TMorphableMeshObject*>(GetItem(i)))
      if (n < 0 || m->MorphTargets()->Count() < n) n = m->MorphTargets()->Count();
  return n < 0 ? 0 : n;
}

void TMeshObjectList::Assign(const platform::TPersistent* Source) {
  auto* src = dynamic_cast<const TMeshObjectList*>(Source);
  if (!src) {
    TPersistentObjectList::Assign(Source);
    return;
  }
  // Must come before Clear, which would free the very objects to be copied.
  if (src == this) return;
  Clear();
  for (int32_t i = 0; i < src->Count(); ++i) {
    if (!src->GetItem(i)) continue;  // an empty slot a larger count left
    // Clones go in rather than the source's own objects, because a mesh object can belong to one
    // list only.
    std::unique_ptr<TPersistentObject> copy = src->GetItem(i)->CreateClone();
    auto* m = static_cast<TMeshObject*>(copy.release());
    Add(m);
  }
}

// Starts from an inverted box, so the first object sets both corners. Objects spanning 0 to 1 and
// 3 to 5 on X give 0 to 5. A list without objects leaves Min above Max, which callers can test
// for.
void TMeshObjectList::GetExtents(TAffineVector& Min, TAffineVector& Max) const {
  Min = Vec3Make(1e30f, 1e30f, 1e30f);
  Max = Vec3Make(-1e30f, -1e30f, -1e30f);
  for (int32_t i = 0; i < Count(); ++i) {
    if (!GetItem(i)) continue;
    TAffineVector mn, mx;
    GetItem(i)->GetExtents(mn, mx);
    for (int k = 0; k < 3; ++k) {
      if (mn[k] < Min[k]) Min[k] = mn[k];
      if (mx[k] > Max[k]) Max[k] = mx[k];
    }
  }
}

void TMeshObjectList::Translate(const TAffineVector& Delta) {
  for (int32_t i = 0; i < Count(); ++i)
    if (TMeshObject* m = GetItem(i)) m->Translate(Delta);
}

std::unique_ptr<TAffineVectorList> TMeshObjectList::ExtractTriangles(TAffineVectorList* TexCoords,
                                                                     TAffineVectorList* Normals) {
  auto result = std::make_unique<TAffineVectorList>();
  for (int32_t i = 0; i < Count(); ++i) {
    if (!GetItem(i)) continue;
    // Fresh lists for each object, because extraction in triangle mode assigns its outputs and
    // would wipe what earlier objects gave. The caller's lists are appended to, not cleared.
    TAffineVectorList tex, nrm;
    auto tris = GetItem(i)->ExtractTriangles(TexCoords ? &tex : nullptr, Normals ? &nrm : nullptr);
    result->AddList(tris.get());
    if (TexCoords) TexCoords->AddList(&tex);
    if (Normals) Normals->AddList(&nrm);
  }
  return result;
}

int32_t TMeshObjectList::TriangleCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (const TMeshObject* m = GetItem(i)) n += m->TriangleCount();
  return n;
}

void TMeshObjectList::ForEachVisible(const std::function<void(TMeshObject*)>& Step) {
  // Readying textures and drawing run texture-needed handlers and shader code, which may free
  // this list (with its mesh) or change it: the walk ends there.
  const TFreeWatch self(this);
  for (int32_t i = 0; i < Count(); ++i) {
    TMeshObject* m = GetItem(i);
    if (!m || !m->Visible) continue;
    Step(m);
    // The watch is asked first, as a freed list has no count to read. The old pointer is only
    // compared, never followed, since the object may be gone. If the step at index 1 removes
    // object 0, another object moves into slot 1 and the walk stops.
    if (self.Freed() || i >= Count() || GetItem(i) != m) return;
  }
}

// Hidden objects are skipped, so one shown later has not been readied by this call.
void TMeshObjectList::PrepareMaterials(TGLMaterialLibrary* Library) {
  ForEachVisible([Library](TMeshObject* M) { M->PrepareMaterials(Library); });
}

void TMeshObjectList::BuildList(TRenderContextInfo& rci) {
  ForEachVisible([&rci](TMeshObject* M) { M->BuildList(rci); });
}

// Unlike drawing, this reaches hidden objects too, so none comes back into view with stale
// buffers.
void TMeshObjectList::DropPrepared() {
  for (int32_t i = 0; i < Count(); ++i)
    if (TMeshObject* m = GetItem(i)) m->DropPrepared();
}

void TMeshObjectList::PrepareMaterialCache(TGLMaterialLibrary* Library) {
  for (int32_t i = 0; i < Count(); ++i)
    if (TMeshObject* m = GetItem(i)) m->PrepareMaterialCache(Library);
}

// Hidden objects are included, as their groups may hold material pointers as well.
void TMeshObjectList::DropMaterialCache() {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItem(i)) GetItem(i)->DropMaterialCache();
}

}  // namespace engine3d
