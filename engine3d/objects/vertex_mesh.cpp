/*
 * Keeps a growing array of 48-byte vertex records and draws it as one primitive batch. A list can
 * move its records into driver memory through the vertex-array-range extension; the ordinary block
 * stays allocated meanwhile, and appending or assigning is refused until the list is unlocked.
 * Changes to the list notify the mesh, which drops its cached extents and reports a changed
 * structure. Drawing points GL straight at the list's current records, so the array setup, the
 * draw and the switching off have to stay together in one call.
 */
#include "engine3d/objects/vertex_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "platform/opengl/wgl_context.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TVertexList, TGLUpdateAbleObject)
PLATFORM_CLASS_INFO(TGLMesh, TGLSceneObject, {
  b.Property("Mode", &TGLMesh::Mode, &TGLMesh::SetMode);
  b.Property("VertexMode", &TGLMesh::VertexMode, &TGLMesh::SetVertexMode).Default(vmVNCT);
})

namespace {

// The vertex-array-range extension's entry points, looked up when a lock is asked for.
using TAllocateMemoryNV = void* (*)(GLsizei Size, GLfloat ReadFrequency, GLfloat WriteFrequency, GLfloat Priority);
using TFreeMemoryNV = void (*)(void* Pointer);
using TVertexArrayRangeNV = void (*)(GLsizei Length, const void* Pointer);
using TFlushVertexArrayRangeNV = void (*)();
constexpr GLenum cVertexArrayRangeNV = 0x851D;

struct TVarEntryPoints {
  TAllocateMemoryNV Allocate = nullptr;
  TFreeMemoryNV Free = nullptr;
  TVertexArrayRangeNV Range = nullptr;
  TFlushVertexArrayRangeNV Flush = nullptr;
  bool Ok() const { return Allocate && Free && Range && Flush; }
};

// Looks the functions up on each call instead of caching them, because addresses obtained through
// WGL belong to the context that is current. Without the extension or a context the result is
// empty and Ok() is false.
TVarEntryPoints VarEntryPoints() {
  TVarEntryPoints e;
  if (!GLFlags.NV_vertex_array_range || !platform::gl::wglGetCurrentContext()) return e;
  e.Allocate = reinterpret_cast<TAllocateMemoryNV>(GetGLProcAddress("wglAllocateMemoryNV"));
  e.Free = reinterpret_cast<TFreeMemoryNV>(GetGLProcAddress("wglFreeMemoryNV"));
  e.Range = reinterpret_cast<TVertexArrayRangeNV>(GetGLProcAddress("glVertexArrayRangeNV"));
  e.Flush = reinterpret_cast<TFlushVertexArrayRangeNV>(GetGLProcAddress("glFlushVertexArrayRangeNV"));
  return e;
}

}  // namespace

// TVertexList -----------------------------------------------------------------------------------

TVertexList::TVertexList(platform::TPersistent* AOwner) : TGLUpdateAbleObject(AOwner) {}

TVertexList::~TVertexList() {
  // Locked memory goes back to the driver while a context may still be current; without
  // one it cannot be freed there, and the ordinary block is released either way.
  SetLocked(false);
}

// The copy is complete before the old block is replaced, so a failed allocation leaves the list as
// it was. Assigning a list to itself does nothing.
void TVertexList::Assign(const platform::TPersistent* Source) {
  if (auto* src = dynamic_cast<const TVertexList*>(Source)) {
    if (src == this) return;
    PLATFORM_ASSERT_MSG(!Locked(), "Cannot add to a locked list !");
    // An empty source still gets room for one record, which keeps FValues non-null. The capacity
    // is then 0, so the next append grows the list.
    auto block = std::make_unique<TVertexData[]>(static_cast<size_t>(std::max(src->FCount, 1)));
    if (src->FCount > 0) std::memcpy(block.get(), src->FValues, sizeof(TVertexData) * src->FCount);
    FBlock = std::move(block);
    FValues = FBlock.get();
    FCount = src->FCount;
    FCapacity = src->FCount;
    NotifyChange(this);
    return;
  }
  TGLUpdateAbleObject::Assign(Source);
}

// Capacities run 256, 512, 1024 from an empty list; after an assignment of 10 records the next is
// max(20, 266) = 266. The 64-bit sum cannot overflow before it is cut to INT32_MAX. The fields
// change last, so an exception leaves the records intact.
void TVertexList::Grow() {
  PLATFORM_ASSERT_MSG(!Locked(), "Cannot add to a locked list !");
  // The first block holds the growth step; later ones double, so that n appends copy about
  // n records in all (a fixed step copied n squared over the step).
  const int64_t grown = std::max<int64_t>(int64_t(FCapacity) * 2, FCapacity + int64_t(FGrowth));
  if (FCapacity == INT32_MAX) throw platform::EOutOfMemory("Out of memory");
  const auto capacity = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
  std::unique_ptr<TVertexData[]> block(new (std::nothrow) TVertexData[static_cast<size_t>(capacity)]);
  if (!block) throw platform::EOutOfMemory("Out of memory");
  if (FCount > 0) std::memcpy(block.get(), FValues, sizeof(TVertexData) * static_cast<size_t>(FCount));
  FBlock = std::move(block);
  FValues = FBlock.get();
  FCapacity = capacity;
}

void TVertexList::AddVertex(const TVertexData& Data) {
  // Locked memory has exactly Count records, so nothing can be appended to it.
  PLATFORM_ASSERT_MSG(!Locked(), "Cannot add to a locked list !");
  if (FCount == FCapacity) Grow();
  FValues[FCount] = Data;
  ++FCount;
  // Each append sends its own notice, so filling a mesh's list vertex by vertex reports a
  // structure change every time.
  NotifyChange(this);
}

void TVertexList::AddVertex(const TAffineVector& Vertex, const TAffineVector& Normal, const TVector4f& Color,
                            const TTexPoint& TexPoint) {
  AddVertex(TVertexData{TexPoint, Color, Normal, Vertex});
}

void TVertexList::GetExtents(TAffineVector& Min, TAffineVector& Max) const {
  const float inf = std::numeric_limits<float>::infinity();
  Min = {inf, inf, inf};
  Max = {-inf, -inf, -inf};
  // An empty list skips the loop and keeps the inverted infinities. A NaN component fails both
  // comparisons and is ignored.
  for (int32_t i = 0; i < FCount; ++i)
    for (int k = 0; k < 3; ++k) {
      const float v = FValues[i].coord[k];
      if (v < Min[k]) Min[k] = v;
      if (v > Max[k]) Max[k] = v;
    }
}

// Locking copies the records into driver memory and remembers the old pointer; unlocking frees
// that memory and puts the pointer back, with nothing to copy since the records cannot be changed
// through this class while locked. If the entry points or the allocation fail, the state stays as
// it was, so check Locked() afterwards.
void TVertexList::SetLocked(bool Value) {
  if (Value == Locked()) return;
  const TVarEntryPoints e = VarEntryPoints();
  if (!e.Ok()) return;
  if (Value) {
    const GLsizei size = static_cast<GLsizei>(sizeof(TVertexData) * std::max(FCount, 1));
    auto* locked = static_cast<TVertexData*>(e.Allocate(size, 0, 0, 0.5f));
    if (!locked) return;
    if (FCount > 0) std::memcpy(locked, FValues, sizeof(TVertexData) * static_cast<size_t>(FCount));
    FLockedOldValues = FValues;
    FValues = locked;
  } else {
    e.Free(FValues);
    FValues = FLockedOldValues;
    FLockedOldValues = nullptr;
  }
}

void TVertexList::EnableVertexArrayRange() {
  if (!Locked()) return;
  const TVarEntryPoints e = VarEntryPoints();
  if (!e.Ok()) return;
  // The range covers exactly the records in use: 100 vertices make 4800 bytes.
  e.Range(static_cast<GLsizei>(sizeof(TVertexData) * FCount), FValues);
  GL.glEnableClientState(cVertexArrayRangeNV);
}

void TVertexList::DisableVertexArrayRange() {
  if (!Locked()) return;
  const TVarEntryPoints e = VarEntryPoints();
  if (!e.Ok()) return;
  GL.glDisableClientState(cVertexArrayRangeNV);
  e.Flush();
}

// TGLMesh --------------------------------------------------------------------------------------

TGLMesh::TGLMesh(platform::TComponent* AOwner)
    : TGLSceneObject(AOwner), FVertices(std::make_unique<TVertexList>(this)) {
  // A new mesh starts with one triangle through the unit points of the three axes. The handler is
  // attached after these appends, so they do not call OnVerticesChanged during construction.
  FVertices->AddVertex({1, 0, 0}, {0, 0, 1}, {0, 0, 0, 0}, {0, 0});
  FVertices->AddVertex({0, 1, 0}, {0, 0, 1}, {0, 0, 0, 0}, {0, 0});
  FVertices->AddVertex({0, 0, 1}, {0, 0, 1}, {0, 0, 0, 0}, {0, 0});
  FVertices->OnNotifyChange = platform::TNotifyEvent(this, &TGLMesh::OnVerticesChanged);
}

TGLMesh::~TGLMesh() = default;

void TGLMesh::Assign(const platform::TPersistent* Source) {
  // The vertex list's notice wait for the copy to end: the handler they reach may free the object.
  TSceneUpdateHold hold(this);
  if (auto* src = dynamic_cast<const TGLMesh*>(Source)) {
    FVertices->Assign(src->FVertices.get());
    FMode = src->FMode;
    FVertexMode = src->FVertexMode;
    // The modes were written to the fields directly, so this one call reports both.
    StructureChanged();
  } else {
    TGLSceneObject::Assign(Source);
  }
  hold.Release();
}

void TGLMesh::SetMode(TMeshMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  StructureChanged();
}

void TGLMesh::SetVertexMode(TVertexMode Value) {
  if (Value == FVertexMode) return;
  FVertexMode = Value;
  StructureChanged();
}

// Edits made straight on the list from Vertices() reach the mesh here.
void TGLMesh::OnVerticesChanged(platform::TObject* Sender) {
  (void)Sender;
  StructureChanged();
}

void TGLMesh::StructureChanged() {
  // A negative X marks the extents as stale, which no real half extent can be. It is set before
  // the inherited call so that anything asking for the size from there gets a fresh one.
  FAxisAlignedDimensionsCache.X = -1;
  TGLSceneObject::StructureChanged();
}

TVector4f TGLMesh::HalfExtents() {
  if (FAxisAlignedDimensionsCache.X < 0) {
    TAffineVector emin, emax;
    FVertices->GetExtents(emin, emax);
    if (FVertices->Count() == 0) emin = emax = {0, 0, 0};
    // The box is centred on the local origin, so the farther side decides: x from -3 to 1 gives 3.
    // An empty list was set to zero above, or its infinities would end up here.
    for (int k = 0; k < 3; ++k)
      FAxisAlignedDimensionsCache[k] = std::max(std::fabs(emin[k]), std::fabs(emax[k]));
    FAxisAlignedDimensionsCache.W = 0;
  }
  return FAxisAlignedDimensionsCache;
}

void TGLMesh::BuildGeometry(TRenderContextInfo& rci) {
  // Indexed by TMeshMode, so the order has to follow that enumeration.
  static const GLenum cPrimitives[6] = {GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES,
                                        GL_QUAD_STRIP,     GL_QUADS,        GL_POLYGON};
  const auto vm = static_cast<uint8_t>(FVertexMode);
  const auto mode = static_cast<uint8_t>(FMode);
  PLATFORM_ASSERT_MSG(vm <= 5, "Interleaved Array format not supported yet. Sorry.");
  PLATFORM_ASSERT(mode <= 5);
  const bool withoutList = ObjectStyle.Contains(TGLObjectStyle::RenderWithoutList);
  // A display list reads the arrays while it is compiled, so the driver memory is used for direct
  // drawing alone.
  if (withoutList) FVertices->EnableVertexArrayRange();
  // Saves the colour-material switch and the current colour, normal and texture coordinate, which
  // are undefined after a draw from arrays.
  GL.glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
  const TVertexList& v = *FVertices;
  // Each interleaved format matches the tail of a record, so choosing the first field picks the
  // format: the normal starts at byte 24 and the vertex at 36, as GL_N3F_V3F expects. The 48-byte
  // stride skips the rest.
  switch (FVertexMode) {
    case vmV: GL.glInterleavedArrays(GL_V3F, sizeof(TVertexData), v.FirstVertex()); break;
    case vmVN: GL.glInterleavedArrays(GL_N3F_V3F, sizeof(TVertexData), v.FirstNormal()); break;
    case vmVNC: GL.glInterleavedArrays(GL_C4F_N3F_V3F, sizeof(TVertexData), v.FirstColor()); break;
    case vmVNCT:
    // Shares the full format, colours included, but colour material is not enabled for it below.
    case vmVNT: GL.glInterleavedArrays(GL_T2F_C4F_N3F_V3F, 0, v.FirstEntry()); break;
    case vmVT:
      // No interleaved format has the texture coordinate 36 bytes before the vertex, so
      // the two arrays are set up separately.
      GL.glDisableClientState(GL_COLOR_ARRAY);
      GL.glDisableClientState(GL_NORMAL_ARRAY);
      GL.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      GL.glTexCoordPointer(2, GL_FLOAT, sizeof(TVertexData), v.FirstEntry());
      GL.glEnableClientState(GL_VERTEX_ARRAY);
      GL.glVertexPointer(3, GL_FLOAT, sizeof(TVertexData), v.FirstVertex());
      break;
  }
  if (FVertexMode == vmVNC || FVertexMode == vmVNCT) {
    GL.glEnable(GL_COLOR_MATERIAL);
    GL.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    // Colour tracking overwrites the material's ambient and diffuse colours in GL, so the values
    // held by the cache no longer apply.
    if (rci.stateCache) rci.stateCache->ResetMaterialColors();
  }
  if (v.Count() > 0) GL.glDrawArrays(cPrimitives[mode], 0, v.Count());
  // The arrays point into this mesh's records: they are switched off again so that no
  // later draw reads them once the mesh is gone.
  for (GLenum a : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
    GL.glDisableClientState(a);
  // Restores server state; the client arrays are not part of it, hence the loop above.
  GL.glPopAttrib();
  if (withoutList) FVertices->DisableVertexArrayRange();
}

}  // namespace engine3d
