/*
 * Extracts clip planes from a matrix, culls spheres and boxes against them, and intersects rays
 * with triangles and spheres. FrustumFromMatrix yields inward-facing planes of unit normal, so
 * evaluating one gives a signed distance that the culling tests compare directly with a radius.
 * Sums are formed in TExt and narrowed to float when stored.
 */
#include "engine3d/base/planes_intersections.h"

#include <cmath>
#include <initializer_list>

#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_geometry.h"

namespace engine3d {

namespace {

inline float S(TExt V) { return static_cast<float>(V); }
inline TExt E(float V) { return V; }

// Needs normalised planes, or the sum is no distance. False means only "maybe visible": near a
// frustum corner a sphere can miss the volume without lying wholly behind one plane.
bool SphereOutside(TExt X, TExt Y, TExt Z, const TFrustum& F, float Radius) {
  const THmgPlane* planes[6] = {&F.pLeft, &F.pTop, &F.pRight, &F.pBottom, &F.pNear, &F.pFar};
  for (const THmgPlane* p : planes)
    if (p->X * X + p->Y * Y + p->Z * Z + p->W < -E(Radius)) return true;
  return false;
}

}  // namespace

TVector3f TriangleNormal(const TVector3f& P1, const TVector3f& P2, const TVector3f& P3) {
  return Vec3Normalized(Vec3Cross(Vec3Sub(P2, P1), Vec3Sub(P3, P1)));
}

// W is scaled along with the normal, which leaves the plane in place. The normal must not be zero,
// as its length is the divisor.
void PlaneNormalizeInPlace(THmgPlane& Plane) {
  const float k = RSqrt(S(Vec4Norm3(Plane)));
  Vec4ScaleInPlace(Plane, k);
}

TExt PlaneEvaluate(const THmgPlane& Plane, const TVector3f& Point) {
  return E(Plane.X) * Point.X + E(Plane.Y) * Point.Y + E(Plane.Z) * Point.Z + Plane.W;
}
TExt PlaneEvaluate(const THmgPlane& Plane, const TVector4f& Point) {
  return E(Plane.X) * Point.X + E(Plane.Y) * Point.Y + E(Plane.Z) * Point.Z + Plane.W;
}

TFrustum FrustumFromMatrix(const TMatrix4f& M) {
  auto column = [&M](int c) { return TVector4f{M[0][c], M[1][c], M[2][c], M[3][c]}; };
  const TVector4f c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
  // For a row vector, clip x is its product with column 0 and w with column 3. Inside means -w <=
  // x <= w, so c3 + c0 bounds the left and c3 - c0 the right. The order must match the fields of
  // TFrustum.
  TFrustum f{Vec4Add(c3, c0), Vec4Sub(c3, c1), Vec4Sub(c3, c0), Vec4Add(c3, c1), Vec4Add(c3, c2), Vec4Sub(c3, c2)};
  for (THmgPlane* p : {&f.pLeft, &f.pTop, &f.pRight, &f.pBottom, &f.pNear, &f.pFar}) PlaneNormalizeInPlace(*p);
  return f;
}

bool SphereOutsideFrustum(const TVector3f& Centre, const TFrustum& Frustum, float Radius) {
  return SphereOutside(Centre.X, Centre.Y, Centre.Z, Frustum, Radius);
}
bool SphereOutsideFrustumOf(const TVector4f& Centre, const TFrustum& Frustum, float Radius) {
  return SphereOutside(Centre.X, Centre.Y, Centre.Z, Frustum, Radius);
}

// Tests the sphere around the box: corners (0,0,0) and (2,2,2) give centre (1,1,1) and radius
// about 1.73.
bool BoxOutsideFrustum(const TVector3f& Min, const TVector3f& Max, const TFrustum& Frustum) {
  const TVector3f centre = Vec3Scaled(Vec3Add(Min, Max), 0.5f);
  return SphereOutsideFrustum(centre, Frustum, S(Vec3Distance(Min, Max) * 0.5L));
}

bool RayTriangleIntersect(const TVector4f& RayStart, const TVector4f& RayVector, const TVector3f& P1,
                          const TVector3f& P2, const TVector3f& P3, TVector4f* IntersectPoint,
                          TVector4f* IntersectNormal) {
  const TVector4f e1{P2.X - P1.X, P2.Y - P1.Y, P2.Z - P1.Z, 0};
  const TVector4f e2{P3.X - P1.X, P3.Y - P1.Y, P3.Z - P1.Z, 0};
  const TVector4f q = Vec4Cross(RayVector, e2);
  const float det = S(Vec4Dot3(e1, q));
  // Near zero the ray is parallel to the triangle or the triangle has no area. Either sign passes,
  // so both faces can be hit.
  if (det > -EPSILON2 && det < EPSILON2) return false;
  const TExt f = 1 / E(det);
  const TVector4f s = Vec4SubKeepW(RayStart, P1);
  const TExt u = f * Vec4Dot3(s, q);
  if (u < 0 || u > 1) return false;
  const TVector4f r = Vec4Cross(s, e1);
  const TExt v = f * Vec4Dot3(RayVector, r);
  if (v < 0 || u + v > 1) return false;
  const TExt t = f * Vec4Dot3(e2, r);
  if (t <= 0) return false;
  if (IntersectPoint) *IntersectPoint = Vec4Combine(RayStart, RayVector, S(t));
  if (IntersectNormal) *IntersectNormal = Vec4Cross(e1, e2);
  return true;
}

int32_t RaySphereIntersect(const TVector4f& RayStart, const TVector4f& RayVector, const TVector4f& Centre,
                           float Radius, TVector4f& I1, TVector4f& I2) {
  // a is the distance along the ray to the point nearest the centre, h half the chord. Start 0,
  // centre 5 ahead, radius 3: a = 5, h = 3, hits at 2 and 8.
  const float a = S(Vec4Dot3(Vec4Sub(Centre, RayStart), RayVector));
  const TVector4f p = Vec4Combine(RayStart, RayVector, a);
  const float b = S(E(Radius) * Radius - Vec4Norm3(Vec4Sub(Centre, p)));
  if (std::signbit(b)) return 0;
  if (b == 0) {
    if (a > 0) {
      I1 = Vec4Combine(RayStart, RayVector, a);
      return 1;
    }
    return 0;
  }
  const float h = S(std::sqrt(E(b)));
  if (a >= h) {
    I1 = Vec4Combine(RayStart, RayVector, a - h);
    I2 = Vec4Combine(RayStart, RayVector, a + h);
    return 2;
  }
  if (a + h >= 0) {
    I1 = Vec4Combine(RayStart, RayVector, a + h);
    return 1;
  }
  return 0;
}

// Radius, at the centre's depth, of the cone that touches the sphere. Distance 5, Radius 3: e = 4,
// c = 2.25, result 3.75. Distance must exceed Radius, as e is a square root and then a divisor.
float SphereVisibleRadius(float Distance, float Radius) {
  const float d2 = S(E(Distance) * Distance), r2 = S(E(Radius) * Radius);
  const float e = S(std::sqrt(E(d2) - r2));
  const float c = S((E(d2) + r2 - E(e) * e) / (2 * E(e)));
  return S(std::sqrt(E(r2) + E(c) * c));
}

}  // namespace engine3d
