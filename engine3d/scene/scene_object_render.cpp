// The render traversal: culling, child ordering, display lists, style bits and axes.
#include <algorithm>
#include <optional>
#include <vector>

#include "engine3d/base/planes_intersections.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/scene/scene_buffer.h"
#include "engine3d/scene/scene_object.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

namespace {

// Depth testing off through the state cache for a scope, back on afterwards.
class TDepthTestOff {
public:
  explicit TDepthTestOff(TRenderContextInfo& rci) : FCache(*rci.stateCache) { FCache.DisableState(gsDepthTest); }
  ~TDepthTestOff() { FCache.EnableState(gsDepthTest); }
  TDepthTestOff(const TDepthTestOff&) = delete;
  TDepthTestOff& operator=(const TDepthTestOff&) = delete;

private:
  TGLStateCache& FCache;
};

}  // namespace

// Decides from the culling mode whether the object and its children are drawn, then draws both
// under the object's local matrix. Each push of a matrix or name has its pop further down, reached
// even when a handler frees the object.
void TGLBaseSceneObject::Render(TRenderContextInfo& rci) {
  bool renderSelf, renderChildren;
  switch (rci.visibilityCulling) {
    case vcInherited:
    case vcNone:
      renderSelf = true;
      renderChildren = FChildren != nullptr;
      break;
    case vcObjectBased:
      // Only this object is culled here. Children may lie outside its sphere, so they are still
      // visited and make their own test.
      renderSelf = ObjectStyle.Contains(TGLObjectStyle::NeverCulled) ||
                   ObjectStyle.Contains(TGLObjectStyle::NeverCulledObjectBased) ||
                   !SphereOutsideFrustumOf(AbsolutePosition(), rci.frustum, BoundingSphereRadius());
      renderChildren = FChildren != nullptr;
      break;
    case vcHierarchical: {
      // The frustum is in world space, so the subtree's box is taken in world space too.
      const TAxisAlignedBox box = AbsoluteAxisAlignedBox();
      // Sphere around the box: the midpoint and half the diagonal. A box from (0, 0, 0) to (2, 4,
      // 4) has a diagonal of 6, so the centre is (1, 2, 2) and the radius 3.
      const TVector3f centre = Vec3Lerp(box.Min, box.Max, 0.5f);
      const float radius = static_cast<float>(Vec3Distance(box.Min, box.Max) * 0.5);
      renderSelf =
          ObjectStyle.Contains(TGLObjectStyle::NeverCulled) || !SphereOutsideFrustum(centre, rci.frustum, radius);
      // The sphere covers the whole subtree, so a rejected parent drops all its descendants
      // without visiting them.
      renderChildren = renderSelf && FChildren != nullptr;
      break;
    }
    default: PLATFORM_ASSERT_MSG(false, "Unknown visibility culling option"); return;
  }
  // Leaves before anything is pushed, so nothing needs popping. An object culled alone goes on,
  // because its children need its matrix.
  if ((rci.visibilityCulling == vcObjectBased || rci.visibilityCulling == vcHierarchical) && !renderSelf &&
      !renderChildren)
    return;

  GL.glPushMatrix();
  const TMatrix4f& local = LocalMatrix();
  // GL reads sixteen consecutive floats from this address, so the matrix rows must lie together in
  // memory.
  GL.glMultMatrixf(&local.Row[0].X);
  if (rci.passKind == 1) {
    const auto name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(this));
    // Nested names stack one entry per level, and the pop near the end tests the same flags.
    // glLoadName replaces the top name instead, so the stack must already hold one.
    if (rci.nestedNames)
      GL.glPushName(name);
    else
      GL.glLoadName(name);
  }
  // Render handlers below may free this object: nothing of it is touched afterwards.
  TFreeWatch watch(this);
  if (renderSelf) {
    if (FShowAxes) DrawAxes(rci, 0xCCCC);
    auto drawStep = [&] {
      // RenderSelf also draws the children, so they fall inside the scope with depth testing off.
      if (ObjectStyle.Contains(TGLObjectStyle::IgnoresDepthTest)) {
        TDepthTestOff off(rci);
        RenderSelf(rci, true, renderChildren);
      } else {
        RenderSelf(rci, true, renderChildren);
      }
      // ObjectStyle is a member, so it can be read again only if the object survived its drawing.
      if (watch.Freed()) return;
      // Drawing code may have changed GL directly; forgetting the cached values makes later
      // objects set them anew.
      if (ObjectStyle.Contains(TGLObjectStyle::ResetsStateAfterRender)) {
        rci.stateCache->ResetPolygonModeCache();
        rci.stateCache->ResetMaterialColors();
        rci.stateCache->ResetTextureBindings();
        rci.stateCache->ResetFrontFace();
      }
    };
    if (HasEffects()) {
      // Matrix changes made by the pre-effects are dropped before the object is drawn. The object
      // and its post-effects then share a second pushed matrix.
      GL.glPushMatrix();
      FGLObjectEffects->RenderPreEffects(rci);
      GL.glPopMatrix();
      GL.glPushMatrix();
      drawStep();
      if (!watch.Freed()) FGLObjectEffects->RenderPostEffects(rci);
      GL.glPopMatrix();
    } else {
      drawStep();
    }
  } else if (ObjectStyle.Contains(TGLObjectStyle::IgnoresDepthTest) && rci.buffer && rci.buffer->DepthTest()) {
    TDepthTestOff off(rci);
    RenderSelf(rci, false, renderChildren);
  } else {
    RenderSelf(rci, false, renderChildren);
  }
  if (rci.passKind == 1 && rci.nestedNames) GL.glPopName();
  GL.glPopMatrix();
}

void TGLBaseSceneObject::RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) {
  // The geometry may come from a user handler, which may free the object.
  TFreeWatch watch(this);
  if (ARenderSelf) {
    // GL does not allow one display list to be opened inside another, so while an outer list is
    // compiling the geometry goes straight into it.
    if (ObjectStyle.Contains(TGLObjectStyle::RenderWithoutList) || rci.compilingList)
      BuildGeometry(rci);
    else
      GL.glCallList(GetListHandle(rci));
  }
  if (ARenderChildren && !watch.Freed()) RenderChildren(0, Count() - 1, rci);
}

bool TGLBaseSceneObject::HasValidList() const {
  return FListHandle && FListHandle->Handle() != 0 && !(FChanges & ocStructure);
}

// Returns the list's name, compiling it first if the structure changed, no handle exists or the
// detail scale differs. The caller draws it, since GL_COMPILE only records.
uint32_t TGLBaseSceneObject::GetListHandle(TRenderContextInfo& rci) {
  // A list made at another share of the object's detail (its scene's objects ask for more, or
  // less, than they did) is made again.
  const double scale = GeneratedVertexCount() > 0 ? DetailScale() : 1.0;
  if (HasValidList() && scale == FListDetailScale) return FListHandle->Handle();
  FListDetailScale = scale;
  // Cleared before building, so a structure change reported during BuildGeometry stays pending and
  // the list is made again next time.
  ClearStructureChanged();
  if (!FListHandle) FListHandle = std::make_unique<TGLListHandle>();
  if (FListHandle->Handle() == 0) FListHandle->AllocateHandle();
  const GLuint name = FListHandle->Handle();
  PLATFORM_ASSERT(name != 0);
  GL.glNewList(name, GL_COMPILE);
  try {
    BuildGeometry(rci);
  } catch (...) {
    // An open list would keep recording later GL calls and block the next glNewList, so it is
    // closed before the exception travels on.
    GL.glEndList();
    throw;
  }
  GL.glEndList();
  return name;
}

// The wrapper stays, and GetListHandle allocates a new name in it once it finds the handle 0.
void TGLBaseSceneObject::DestroyHandle() {
  if (FListHandle) FListHandle->DestroyHandle();
}

// Draws the visible children in an inclusive index range; Count() - 1 without children gives an
// empty range. Culling and sorting modes set here pass down to descendants through rci and are put
// back on every way out.
void TGLBaseSceneObject::RenderChildren(int32_t FirstChildIndex, int32_t LastChildIndex, TRenderContextInfo& rci) {
  if (!FChildren) return;
  const TGLVisibilityCulling savedCulling = rci.visibilityCulling;
  if (FVisibilityCulling != vcInherited) rci.visibilityCulling = FVisibilityCulling;
  // Holds only rci and the saved value, so restoring works even after this object has been freed.
  struct TRestoreCulling {
    TRenderContextInfo& R;
    TGLVisibilityCulling V;
    ~TRestoreCulling() { R.visibilityCulling = V; }
  } restoreCulling{rci, savedCulling};

  // One child needs no ordering, and nothing of this object is read after its Render, so no watch
  // is needed.
  if (FirstChildIndex == LastChildIndex) {
    TGLBaseSceneObject* child = GetChild(FirstChildIndex);
    if (child->Visible()) child->Render(rci);
    return;
  }
  // A child's render handler may free this object or change its children: the walk stops
  // with the object, and after a change renders only objects still among the children.
  TFreeWatch watch(this);
  const uint32_t version = FChildrenVersion;
  // An unchanged version means no child has left. Otherwise the pointer may be stale, so it is
  // only looked up here, not followed.
  const auto stillChild = [&](const TGLBaseSceneObject* O) {
    return FChildrenVersion == version || FChildren->IndexOf(O) >= 0;
  };
  if (FirstChildIndex > LastChildIndex) return;

  const TGLObjectsSorting savedSorting = rci.objectsSorting;
  if (FObjectsSorting != osInherited) rci.objectsSorting = FObjectsSorting;
  struct TRestoreSorting {
    TRenderContextInfo& R;
    TGLObjectsSorting V;
    ~TRestoreSorting() { R.objectsSorting = V; }
  } restoreSorting{rci, savedSorting};

  struct TKeyed {
    float Key;
    TGLBaseSceneObject* Obj;
  };
  std::vector<TKeyed> collected;
  collected.reserve(static_cast<size_t>(LastChildIndex + 1));
  // Squared distances sort in the same order as distances and need no square root.
  auto distance2 = [&](TGLBaseSceneObject* O) {
    return static_cast<float>(Vec3DistanceSquared(AsVec3(O->BarycenterPosition()), AsVec3(rci.cameraPosition)));
  };
  const TGLObjectsSorting mode = rci.objectsSorting;
  uint32_t seen = version;
  for (int32_t i = FirstChildIndex; i <= LastChildIndex; ++i) {
    if (watch.Freed()) return;
    if (i >= Count()) break;
    TGLBaseSceneObject* child = GetChild(i);
    // Noted before rendering, because a handler may shift, remove or free children and so make the
    // index i meaningless.
    if (!child->Visible()) continue;
    // After a change the walk goes on from the child that followed this one, wherever it is.
    TGLBaseSceneObject* next = i + 1 < Count() ? GetChild(i + 1) : nullptr;
    TFreeWatch childWatch(child);
    std::optional<TFreeWatch> nextWatch;
    if (next) nextWatch.emplace(next);
    // Finds the place to resume after the children changed. With A, B, C, D and i = 1, if
    // rendering B removes A, then C sits at j = 1; LastChildIndex goes from 3 to 2 and i becomes
    // 0, so the loop's increment lands on C. If the next child is gone, the walk resumes after the
    // current one, or at its old place if that went too.
    const auto followChanges = [&] {
      if (watch.Freed() || FChildrenVersion == seen) return;
      seen = FChildrenVersion;
      int32_t j;  // where the walk goes on
      if (next && !nextWatch->Freed() && next->FParent == this)
        j = FChildren->IndexOf(next);
      else if (!childWatch.Freed() && child->FParent == this)
        j = FChildren->IndexOf(child) + 1;
      else
        j = std::min(i, Count());  // the place of the child that went
      LastChildIndex += j - (i + 1);
      i = j - 1;
    };
    switch (mode) {
      case osNone:
        child->Render(rci);
        followChanges();
        break;
      case osRenderBlendedLast:
        // Opaque children are drawn at once in list order; blended ones are collected and drawn
        // afterwards, farthest first.
        if (!child->IsBlended()) {
          child->Render(rci);
          followChanges();
          break;
        }
        [[fallthrough]];
      case osRenderFarthestFirst:
      case osRenderNearestFirst: collected.push_back({distance2(child), child}); break;
      default: PLATFORM_ASSERT(false); return;
    }
  }
  if (collected.empty()) return;
  // The sort is stable, so children at equal distance keep their list order. Blended children
  // share the farthest-first branch.
  if (mode == osRenderNearestFirst)
    std::stable_sort(collected.begin(), collected.end(), [](const TKeyed& a, const TKeyed& b) { return a.Key < b.Key; });
  else
    std::stable_sort(collected.begin(), collected.end(), [](const TKeyed& a, const TKeyed& b) { return a.Key > b.Key; });
  for (const TKeyed& k : collected) {
    if (watch.Freed()) return;
    // An earlier child in this loop may have removed or freed this one.
    if (stillChild(k.Obj)) k.Obj->Render(rci);
  }
}

void TGLBaseSceneObject::DrawAxes(TRenderContextInfo& rci, uint16_t Pattern) {
  // The axes are as long as the depth range between the clip planes.
  engine3d::DrawAxes(rci, Pattern, rci.farClip - rci.nearClip);
}

void DrawAxes(TRenderContextInfo& rci, uint16_t Pattern, float L) {
  GL.glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
  GL.glDisable(GL_LIGHTING);
  GL.glEnable(GL_LINE_STIPPLE);
  if (!rci.skipBlending) {
    GL.glEnable(GL_BLEND);
    GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  GL.glLineWidth(1);
  GL.glLineStipple(1, Pattern);
  GL.glDepthMask(GL_TRUE);
  GL.glDepthFunc(GL_LEQUAL);
  if (rci.depthTestOn) GL.glEnable(GL_DEPTH_TEST);
  GL.glBegin(GL_LINES);
  // Each row is a colour followed by the line's end point, with the start at the origin. X is red,
  // Y green and Z blue; the negative half of each axis has half the brightness.
  const float axes[6][6] = {{0.5f, 0, 0, -L, 0, 0}, {1, 0, 0, L, 0, 0},  {0, 0.5f, 0, 0, -L, 0},
                            {0, 1, 0, 0, L, 0},     {0, 0, 0.5f, 0, 0, -L}, {0, 0, 1, 0, 0, L}};
  for (const auto& a : axes) {
    GL.glColor3f(a[0], a[1], a[2]);
    GL.glVertex3f(0, 0, 0);
    GL.glVertex3f(a[3], a[4], a[5]);
  }
  GL.glEnd();
  GL.glPopAttrib();
}

}  // namespace engine3d
