// Extents, boxes, point and ray tests and the bounding-sphere silhouette of scene objects.
#include <cmath>

#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/planes_intersections.h"
#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/scene/scene_object.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

TVector4f TGLBaseSceneObject::BarycenterPosition() { return AbsolutePosition(); }

TVector4f TGLBaseSceneObject::HalfExtents() { return {0.5f, 0.5f, 0.5f, 0}; }

// The half extents multiplied per axis by the object's own scale; parent scales are not included.
TVector4f TGLBaseSceneObject::AxisAlignedDimensions() {
  TVector4f r = HalfExtents();
  Vec4MulInPlace(r, FScaling->AsVector());
  return r;
}

// Recursive: each child reports the box of its whole subtree in its own space, and LocalMatrix
// carries that box into this object's space before it is merged. This object's FScaling is left
// out here; AxisAlignedBoundingBox applies it to the finished box.
TAxisAlignedBox TGLBaseSceneObject::AxisAlignedBoundingBoxUnscaled(bool IncludeChildren) {
  TAxisAlignedBox box = AxisBoxFromHalfExtents(HalfExtents());
  if (IncludeChildren) {
    for (int32_t i = 0; i < Count(); ++i) {
      TGLBaseSceneObject* child = GetChild(i);
      TAxisAlignedBox childBox = child->AxisAlignedBoundingBoxUnscaled(true);
      AxisBoxTransformInPlace(childBox, child->LocalMatrix());
      AxisBoxAddInPlace(box, childBox);
    }
  }
  return box;
}

TAxisAlignedBox TGLBaseSceneObject::AxisAlignedBoundingBox(bool IncludeChildren) {
  TAxisAlignedBox box = AxisAlignedBoundingBoxUnscaled(IncludeChildren);
  AxisBoxScaleInPlace(box, FScaling->AsAffineVector());
  return box;
}

// Half the diagonal of the scaled box, so the sphere reaches its corners. The default half extents
// of 0.5 at scale 2 give (1, 1, 1) and a radius of about 1.732.
float TGLBaseSceneObject::BoundingSphereRadius() {
  return static_cast<float>(Vec4Length3(AxisAlignedDimensions()));
}

float TGLBaseSceneObject::BoundingSphereRadiusUnscaled() { return static_cast<float>(Vec4Length3(HalfExtents())); }

TCornerBox TGLBaseSceneObject::BoundingBoxCorners() {
  TCornerBox box;
  CornerBoxFromAxisBox(AxisAlignedBoundingBoxUnscaled(false), box);
  // An override of BarycenterPosition shifts the box with it; the position is absolute, so it is
  // brought into local space first.
  const TVector4f centre = AbsoluteToLocal(BarycenterPosition());
  for (TVector4f& c : box.Corner) {
    Vec3AddInPlace(c, centre);
    // The corners are later put through matrices as points, and W = 1 lets the translation act on
    // them.
    c.W = 1;
  }
  return box;
}

// Rebuilt only while bcSelf is set, so whatever changes the extents or the barycentre must set
// that flag. The reference is to the cached member, whose contents change at the next rebuild.
const TCornerBox& TGLBaseSceneObject::OwnBoundingBox() {
  if (FBBChanges & bcSelf) {
    FBoundingBoxPersonalUnscaled = BoundingBoxCorners();
    FBBChanges = static_cast<uint8_t>(FBBChanges & ~bcSelf);
  }
  return FBoundingBoxPersonalUnscaled;
}

// Union of the children's subtree boxes in this object's space. The children are asked only while
// bcChildren is set here, so a change further down must set the flag on the ancestors too. Without
// any child box the result is NullBoundingBox.
const TCornerBox& TGLBaseSceneObject::ChildrenBoundingBox() {
  if (FBBChanges & bcChildren) {
    TCornerBox result = NullBoundingBox;
    bool first = true;
    for (int32_t i = 0; i < Count(); ++i) {
      TGLBaseSceneObject* child = GetChild(i);
      TCornerBox childBox = child->BoundingBoxWithChildren();
      // Tested before the transform, after which an empty box might no longer compare equal to
      // NullBoundingBox.
      if (CornerBoxEquals(childBox, NullBoundingBox)) continue;
      CornerBoxTransformInPlace(childBox, child->LocalMatrix());
      if (first) {
        // The first real box replaces the placeholder instead of being added to it, which keeps
        // the placeholder's corners out of the union.
        result = childBox;
        first = false;
      } else {
        CornerBoxAdd(result, childBox);
      }
    }
    FBoundingBoxOfChildren = result;
    FBBChanges = static_cast<uint8_t>(FBBChanges & ~bcChildren);
  }
  return FBoundingBoxOfChildren;
}

const TCornerBox& TGLBaseSceneObject::BoundingBoxWithChildren() {
  // Merged from the two cached boxes every time: either may have been refreshed (and its
  // flag cleared) by a direct request since the last merge.
  const TCornerBox& own = OwnBoundingBox();
  const TCornerBox& children = ChildrenBoundingBox();
  if (CornerBoxEquals(own, NullBoundingBox)) {
    FBoundingBoxIncludingChildren = children;
  } else {
    FBoundingBoxIncludingChildren = own;
    if (!CornerBoxEquals(children, NullBoundingBox)) CornerBoxAdd(FBoundingBoxIncludingChildren, children);
  }
  return FBoundingBoxIncludingChildren;
}

// Transforms a copy of the cached corners and boxes them again, so a turned object gets a larger
// box: a unit cube turned 45 degrees about Z spans about -0.707 to 0.707 in X and Y.
TAxisAlignedBox TGLBaseSceneObject::AbsoluteAxisAlignedBox() {
  TCornerBox box = BoundingBoxWithChildren();
  CornerBoxTransformInPlace(box, AbsoluteMatrix());
  return AxisBoxFromCorners(box);
}

// Compares in scaled units around the local origin. With half extent 0.5 and scale 2, a local X of
// 0.4 becomes 0.8 against a limit of 1 and is inside. Points exactly on a face count as inside.
bool TGLBaseSceneObject::PointInObject(const TVector4f& Point) {
  const TVector4f d = AxisAlignedDimensions();
  const TVector4f p = Vec4MulMat4(Point, InvAbsoluteMatrix());
  const TVector4f& s = FScaling->AsVector();
  return !(std::fabs(p.X * s.X) > d.X || std::fabs(p.Y * s.Y) > d.Y || std::fabs(p.Z * s.Z) > d.Z);
}

// Tests the bounding sphere around AbsolutePosition, not the geometry. Either output pointer may
// be null, and neither target is written on a miss. The normal points from the centre to the hit.
bool TGLBaseSceneObject::RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector,
                                      TVector4f* IntersectPoint, TVector4f* IntersectNormal) {
  const TVector4f centre = AbsolutePosition();
  TVector4f i1, i2;
  if (RaySphereIntersect(RayStart, RayVector, centre, BoundingSphereRadius(), i1, i2) <= 0) return false;
  if (IntersectPoint) *IntersectPoint = i1;
  if (IntersectNormal) *IntersectNormal = Vec4Normalized(Vec4Sub(i1, centre));
  return true;
}

// Approximates the outline by a circle of 21 segments around the local origin, in the plane at
// right angles to ViewPoint. An unknown Kind yields null if the assertion lets it pass.
std::unique_ptr<TGLSilhouette> TGLBaseSceneObject::BuildSilhouette(const TGLSilhouetteRequest& Request) {
  const float r = BoundingSphereRadiusUnscaled();
  const float d = static_cast<float>(Vec3Length(Request.ViewPoint));
  float radius;
  if (Request.Kind == skPoint)
    radius = SphereVisibleRadius(d, r);
  else if (Request.Kind == skParallel)
    radius = r;
  else {
    PLATFORM_ASSERT(false);
    return nullptr;
  }
  TVector3f a = Vec3Cross(Request.ViewPoint, XVector);
  // Near the X axis the first cross product almost vanishes and gives no usable direction, so Y
  // takes its place.
  if (Vec3Length(a) < 0.001) a = Vec3Cross(Request.ViewPoint, YVector);
  TVector3f b = Vec3Cross(Request.ViewPoint, a);
  Vec3NormalizeInPlace(a);
  Vec3NormalizeInPlace(b);

  auto s = std::make_unique<TGLSilhouette>();
  radius *= 0.98f;
  constexpr int32_t cSegments = 21;
  constexpr float cStep = 0.2991993f;  // 2 pi / 21
  for (int32_t i = 0; i < cSegments; ++i) {
    float sine, cosine;
    SinCosSingle(static_cast<float>(i) * cStep, sine, cosine);
    const TVector3f v = Vec3Combine2(a, b, radius * cosine, radius * sine);
    s->Vertices().AddPoint(v);
    // The last segment wraps round: i = 20 gives next = 0 and closes the loop.
    const int32_t next = (i + 1) % cSegments;
    s->Indices().AddTwo(i, next);
    // Cap triangles fan out from vertex 21, which is added only after the loop; the 21 rim points
    // must therefore be the only ones before it.
    if (Request.WithCaps) s->CapIndices().AddThree(cSegments, i, next);
  }
  if (Request.WithCaps) s->Vertices().Add(NullHmgPoint);
  return s;
}

}  // namespace engine3d
