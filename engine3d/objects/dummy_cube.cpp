/*
 * Draws a grouping node: an optional wire cube for the node itself, followed by its children. With
 * Amalgamate set, the first RenderSelf pass compiles that drawing into a display list held by
 * FGroupList, and later passes just replay it. StructureChanged destroys the list, which makes the
 * next pass compile it again, so a change that affects the picture has to go through it. The
 * visibility handler is asked before either path. The two free functions at the end draw plain
 * shapes around the origin, and the line objects use them as node markers.
 */
#include "engine3d/objects/dummy_cube.h"

#include <cmath>

#include "engine3d/base/planes_intersections.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLDummyCube, TGLCameraInvariantObject, {
  b.Property("CubeSize", &TGLDummyCube::CubeSize, &TGLDummyCube::SetCubeSize);
  b.Property("EdgeColor", &TGLDummyCube::EdgeColor, &TGLDummyCube::SetEdgeColor);
  b.Property("VisibleAtRunTime", &TGLDummyCube::VisibleAtRunTime, &TGLDummyCube::SetVisibleAtRunTime).Default(false);
  b.Property("Amalgamate", &TGLDummyCube::Amalgamate, &TGLDummyCube::SetAmalgamate).Default(false);
  b.Property("CamInvarianceMode", &TGLDummyCube::CamInvarianceMode, &TGLDummyCube::SetCamInvarianceMode)
      .Default(cimNone);
})

TGLDummyCube::TGLDummyCube(platform::TComponent* AOwner)
    : TGLCameraInvariantObject(AOwner),
      FEdgeColor(std::make_unique<TGLColor>(this, TColorVector{1, 1, 1, 1})),
      FGroupList(std::make_unique<TGLListHandle>()) {
  ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  SetCamInvarianceMode(cimNone);
}

TGLDummyCube::~TGLDummyCube() {
  FGroupList.reset();
  FEdgeColor.reset();
}

void TGLDummyCube::Assign(const platform::TPersistent* Source) {
  // Notices are held back until Release, which is the last statement because a handler reached
  // from it may free the cube.
  TSceneUpdateHold hold(this);
  if (auto* src = dynamic_cast<const TGLDummyCube*>(Source)) {
    FCubeSize = src->FCubeSize;
    FEdgeColor->Initialize(src->FEdgeColor->Color());
    FVisibleAtRunTime = src->FVisibleAtRunTime;
    // The fields above are written directly and not through their setters, so the change is
    // announced here once.
    NotifyChange(this);
  }
  TGLCameraInvariantObject::Assign(Source);
  hold.Release();
}

void TGLDummyCube::SetCubeSize(float V) {
  if (V == FCubeSize) return;
  FCubeSize = V;
  StructureChanged();
}

void TGLDummyCube::SetEdgeColor(const TGLColor* V) {
  // Assigning the cube's own colour object to itself is a no-op; any other colour is copied into
  // FEdgeColor, which the cube keeps owning.
  if (V == FEdgeColor.get()) return;
  FEdgeColor->Assign(V);
  StructureChanged();
}

void TGLDummyCube::SetVisibleAtRunTime(bool V) {
  if (V == FVisibleAtRunTime) return;
  FVisibleAtRunTime = V;
  StructureChanged();
}

void TGLDummyCube::SetAmalgamate(bool V) {
  if (V == FAmalgamate) return;
  FAmalgamate = V;
  if (V) {
    ObjectStyle.Include(TGLObjectStyle::ResetsStateAfterRender);
  } else {
    // The list has to be destroyed here: FAmalgamate is already false, so the StructureChanged
    // call below would leave it in place.
    FGroupList->DestroyHandle();
    ObjectStyle.Exclude(TGLObjectStyle::ResetsStateAfterRender);
  }
  StructureChanged();
}

TVector4f TGLDummyCube::HalfExtents() {
  // The size may be negative, but the extents may not: a size of -2 gives 1 on each axis.
  const float h = std::fabs(FCubeSize) / 2;
  return Vec4Make(h, h, h, 0);
}

// Takes the plain average of the children's barycentres. A child that is itself a large group
// weighs no more than a single object, and a cube without children answers with its own position,
// which also avoids dividing by zero.
TVector4f TGLDummyCube::BarycenterPosition() {
  if (Count() == 0) return AbsolutePosition();
  TVector4f sum{0, 0, 0, 0};
  for (int32_t i = 0; i < Count(); ++i) sum = Vec4Add(sum, GetChild(i)->BarycenterPosition());
  return Vec4Scaled(sum, 1.0f / static_cast<float>(Count()));
}

void TGLDummyCube::BuildGeometry(TRenderContextInfo& rci) {
  // The wire cube shows in the designer in any case, and in a running program when
  // VisibleAtRunTime is set.
  if (ComponentState().Contains(platform::TComponentStateItem::csDesigning) || FVisibleAtRunTime)
    DrawWireCube(rci, true, FEdgeColor->Color(), FCubeSize);
}

void TGLDummyCube::StructureChanged() {
  // The list is out of date as soon as the structure changes. The null test covers a call that
  // arrives after the destructor has reset FGroupList.
  if (FAmalgamate && FGroupList) FGroupList->DestroyHandle();
  TGLCameraInvariantObject::StructureChanged();
}

void TGLDummyCube::RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) {
  // The handlers reached from here may free the dummy cube: it is not touched afterwards.
  TFreeWatch watch(this);
  if (OnVisibilityDetermination.Assigned()) {
    const bool visible = OnVisibilityDetermination(this, rci);
    if (watch.Freed() || !visible) return;
  }
  // OpenGL does not allow one display list to be defined inside another, so when an outer list is
  // being compiled the cube draws straight into that one.
  if (!FAmalgamate || rci.compilingList) {
    TGLCameraInvariantObject::RenderSelf(rci, ARenderSelf, ARenderChildren);
    return;
  }
  // No handle means that no list exists yet or that StructureChanged destroyed it, so the subtree
  // is compiled now.
  if (FGroupList->Handle() == 0) {
    FGroupList->AllocateHandle();
    PLATFORM_ASSERT_MSG(FGroupList->Handle() != 0, "Handle=0 for " + ClassName());
    // GL_COMPILE records without drawing; the picture of this pass comes from glCallList at the
    // end.
    GL.glNewList(FGroupList->Handle(), GL_COMPILE);
    rci.compilingList = true;
    try {
      TGLCameraInvariantObject::RenderSelf(rci, ARenderSelf, ARenderChildren);
    } catch (...) {
      // The flag is cleared and the list closed before the exception travels on. Otherwise later
      // objects would believe a list is still being compiled, and their commands would be recorded
      // instead of drawn.
      rci.compilingList = false;
      GL.glEndList();
      throw;
    }
    // These two statements use rci and GL but no member of the cube, so they can run before the
    // check whether it was freed.
    rci.compilingList = false;
    GL.glEndList();
    if (watch.Freed()) return;
  }
  GL.glCallList(FGroupList->Handle());
}

void DrawWireCube(TRenderContextInfo& rci, bool Stippled, const TColorVector& Color, float Size) {
  const float h = Size / 2;
  // The pushed groups cover the colour, line, material, enable and blend settings changed below,
  // and glPopAttrib brings them back.
  GL.glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  GL.glDisable(GL_LIGHTING);
  GL.glEnable(GL_LINE_SMOOTH);
  if (Stippled) {
    GL.glEnable(GL_LINE_STIPPLE);
    GL.glEnable(GL_BLEND);
    GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GL.glLineStipple(1, 0xCCCC);
  }
  GL.glLineWidth(1);
  if (rci.stateCache) rci.stateCache->ResetMaterialColors();
  // The tracked property is chosen before GL_COLOR_MATERIAL is enabled; in the other order the
  // current colour would first overwrite whichever property was tracked until then.
  GL.glColorMaterial(GL_FRONT, GL_EMISSION);
  GL.glEnable(GL_COLOR_MATERIAL);
  GL.glColor4fv(&Color.X);
  // The strip draws nine of the twelve edges: four around the face at x = h, one across, three of
  // the face at x = -h, and one back across. The GL_LINES block adds the remaining three, so no
  // edge is drawn twice.
  GL.glBegin(GL_LINE_STRIP);
  GL.glVertex3f(h, -h, -h);
  GL.glVertex3f(h, h, -h);
  GL.glVertex3f(h, h, h);
  GL.glVertex3f(h, -h, h);
  GL.glVertex3f(h, -h, -h);
  GL.glVertex3f(-h, -h, -h);
  GL.glVertex3f(-h, -h, h);
  GL.glVertex3f(-h, h, h);
  GL.glVertex3f(-h, h, -h);
  GL.glVertex3f(h, h, -h);
  GL.glEnd();
  GL.glBegin(GL_LINES);
  GL.glVertex3f(h, h, h);
  GL.glVertex3f(-h, h, h);
  GL.glVertex3f(-h, -h, -h);
  GL.glVertex3f(-h, h, -h);
  GL.glVertex3f(h, -h, h);
  GL.glVertex3f(-h, -h, h);
  GL.glEnd();
  GL.glPopAttrib();
}

void DrawDodecahedron() {
  constexpr float A = 0.485410f, B = 0.185410f, C = 0.3f;
  // The vertices lie at one distance from the origin, about 0.52: the square root of A*A + B*B
  // equals C times the square root of 3. The solid is therefore close to one unit wide, and
  // DrawNode can scale it by the node size directly.
  static const TAffineVector v[20] = {{-A, 0, B},  {-A, 0, -B}, {A, 0, -B},  {A, 0, B},   {B, -A, 0},
                                      {-B, -A, 0}, {-B, A, 0},  {B, A, 0},   {0, B, -A},  {0, -B, -A},
                                      {0, -B, A},  {0, B, A},   {-C, -C, C}, {-C, -C, -C}, {C, -C, -C},
                                      {C, -C, C},  {-C, C, C},  {-C, C, -C}, {C, C, -C},  {C, C, C}};
  static const int faces[12][5] = {{0, 12, 10, 11, 16}, {1, 17, 8, 9, 13},  {2, 14, 9, 8, 18},  {3, 19, 11, 10, 15},
                                   {4, 14, 2, 3, 15},   {5, 12, 0, 1, 13},  {6, 17, 1, 0, 16},  {7, 19, 3, 2, 18},
                                   {8, 17, 6, 7, 18},   {9, 14, 4, 5, 13},  {10, 12, 5, 4, 15}, {11, 19, 7, 6, 16}};
  for (const auto& f : faces) {
    // One normal serves the whole pentagon because its five corners lie in a plane, so the first
    // three are enough to find it. The fan around the first corner works because the face is
    // convex.
    const TAffineVector n = TriangleNormal(v[f[0]], v[f[1]], v[f[2]]);
    GL.glBegin(GL_TRIANGLE_FAN);
    GL.glNormal3fv(&n.X);
    for (int k = 0; k < 5; ++k) GL.glVertex3fv(&v[f[k]].X);
    GL.glEnd();
  }
}

}  // namespace engine3d
