// Planes, the six clip planes of a view, culling and the ray tests.
#pragma once

#include <cstdint>

#include "engine3d/base/vector_types.h"

namespace engine3d {

struct TFrustum {
  THmgPlane pLeft, pTop, pRight, pBottom, pNear, pFar;
};

TVector3f TriangleNormal(const TVector3f& P1, const TVector3f& P2, const TVector3f& P3);
void PlaneNormalizeInPlace(THmgPlane& Plane);
TExt PlaneEvaluate(const THmgPlane& Plane, const TVector3f& Point);
TExt PlaneEvaluate(const THmgPlane& Plane, const TVector4f& Point);
// Clip planes of M (normally projection times model-view), each normalised.
TFrustum FrustumFromMatrix(const TMatrix4f& M);
bool SphereOutsideFrustum(const TVector3f& Centre, const TFrustum& Frustum, float Radius);
bool SphereOutsideFrustumOf(const TVector4f& Centre, const TFrustum& Frustum, float Radius);
bool BoxOutsideFrustum(const TVector3f& Min, const TVector3f& Max, const TFrustum& Frustum);

// A hit needs t > 0 along RayVector; the normal, when asked, is e1 x e2 (not normalised).
bool RayTriangleIntersect(const TVector4f& RayStart, const TVector4f& RayVector, const TVector3f& P1,
                          const TVector3f& P2, const TVector3f& P3, TVector4f* IntersectPoint = nullptr,
                          TVector4f* IntersectNormal = nullptr);
// RayVector must be unit length. Returns the number of intersections ahead of RayStart
// (0, 1 or 2); from inside the sphere the one exit point.
int32_t RaySphereIntersect(const TVector4f& RayStart, const TVector4f& RayVector, const TVector4f& Centre,
                           float Radius, TVector4f& I1, TVector4f& I2);
float SphereVisibleRadius(float Distance, float Radius);

}  // namespace engine3d
