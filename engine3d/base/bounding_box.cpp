/*
 * Builds, merges and transforms the two box shapes and tests points and rays against the
 * axis-aligned one. Corner boxes are edited a side at a time through the table cSides, while
 * axis-aligned boxes grow through IncludeAxis, one axis after another. CornerBoxFromAxisBox and
 * AxisBoxFromCorners convert between the two; going back to an axis-aligned box gives the
 * enclosing box, so any rotation held in the corners is lost. The functions share no changing
 * state and work only on their arguments.
 */
#include "engine3d/base/bounding_box.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine3d/base/matrix_geometry.h"

namespace engine3d {

namespace {

// Row s lists the four corners on side s. Even rows are maxima and odd rows minima, so s / 2 is
// the axis; the order has to agree with the corner signs of TCornerBox.
constexpr int cSides[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 5, 6, 2}, {0, 1, 5, 4}, {2, 3, 7, 6}};

inline void IncludeAxis(float& Min, float& Max, float V) {
  // The negated test also holds when Min is a NaN, which V then replaces; writing it as V < Min
  // would change that.
  if (!(V >= Min)) Min = V;
  if (V > Max) Max = V;
}

}  // namespace

void CornerBoxSetSide(TCornerBox& Box, int Side, double Value) {
  const int axis = Side / 2;
  const float v = static_cast<float>(Value);
  for (int c : cSides[Side]) {
    Box.Corner[c][axis] = v;
    Box.Corner[c].W = 1;
  }
}

// Compares bits, not values: 0 and -0 count as different, and a NaN equals itself when its bits
// match.
bool CornerBoxEquals(const TCornerBox& A, const TCornerBox& B) { return std::memcmp(&A, &B, sizeof(TCornerBox)) == 0; }

TCornerBox CornerBoxAdd(TCornerBox& A, const TCornerBox& B) {
  const TCornerBox b = B;  // B may be A itself
  for (const TVector4f& p : b.Corner) {
    for (int axis = 0; axis < 3; ++axis) {
      const int maxSide = axis * 2, minSide = axis * 2 + 1;
      // One corner short of the point moves the whole side, after which the other corners of that
      // side pass the test. A maximum X of 1 and a point at X = 3 put corners 0 to 3 at X = 3.
      for (int c : cSides[maxSide])
        if (A.Corner[c][axis] < p[axis]) CornerBoxSetSide(A, maxSide, p[axis]);
      for (int c : cSides[minSide])
        if (A.Corner[c][axis] > p[axis]) CornerBoxSetSide(A, minSide, p[axis]);
    }
  }
  return A;
}

void CornerBoxTransformInPlace(TCornerBox& Box, const TMatrix4f& M) {
  for (TVector4f& c : Box.Corner) c = Vec4MulMat4(c, M);
}

void CornerBoxTranslateInPlace(TCornerBox& Box, const TVector3f& V) {
  for (TVector4f& c : Box.Corner) c = {c.X + V.X, c.Y + V.Y, c.Z + V.Z, 1};
}

void CornerBoxFromAxisBox(const TAxisAlignedBox& AxisBox, TCornerBox& Box) {
  // Each corner lies on one X, one Y and one Z side, so the six calls fill every component, W
  // included, and Box may come in uninitialised.
  CornerBoxSetSide(Box, 0, AxisBox.Max.X);
  CornerBoxSetSide(Box, 1, AxisBox.Min.X);
  CornerBoxSetSide(Box, 2, AxisBox.Max.Y);
  CornerBoxSetSide(Box, 3, AxisBox.Min.Y);
  CornerBoxSetSide(Box, 4, AxisBox.Max.Z);
  CornerBoxSetSide(Box, 5, AxisBox.Min.Z);
}

TAxisAlignedBox AxisBoxFromCorners(const TCornerBox& Box) {
  const TVector3f c0{Box.Corner[0].X, Box.Corner[0].Y, Box.Corner[0].Z};
  TAxisAlignedBox r{c0, c0};
  for (int i = 1; i < 8; ++i) AxisBoxIncludePoint(r, {Box.Corner[i].X, Box.Corner[i].Y, Box.Corner[i].Z});
  return r;
}

void AxisBoxIncludePoint(TAxisAlignedBox& Box, const TVector3f& P) {
  for (int axis = 0; axis < 3; ++axis) IncludeAxis(Box.Min[axis], Box.Max[axis], P[axis]);
}

void AxisBoxAddInPlace(TAxisAlignedBox& A, const TAxisAlignedBox& B) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!(B.Min[axis] >= A.Min[axis])) A.Min[axis] = B.Min[axis];
    if (B.Max[axis] > A.Max[axis]) A.Max[axis] = B.Max[axis];
  }
}

TAxisAlignedBox AxisBoxFromHalfExtents(const TVector4f& HalfExtents) {
  const TVector3f mx{std::fabs(HalfExtents.X), std::fabs(HalfExtents.Y), std::fabs(HalfExtents.Z)};
  return {{-mx.X, -mx.Y, -mx.Z}, mx};
}

void AxisBoxScaleInPlace(TAxisAlignedBox& Box, const TVector3f& V) {
  for (int axis = 0; axis < 3; ++axis) {
    Box.Min[axis] *= V[axis];
    Box.Max[axis] *= V[axis];
  }
}

void AxisBoxTransformInPlace(TAxisAlignedBox& Box, const TMatrix4f& M) {
  const TVector3f mn = Box.Min, mx = Box.Max;
  const TVector3f first = Vec3TransformPoint(mn, M);
  TAxisAlignedBox r{first, first};
  // Any corner can become the extreme one after a rotation, so all eight are transformed. A box
  // from -1 to 1 turned 45 degrees about Z reaches about 1.414 in X and Y; turning it back does
  // not shrink it again.
  const TVector3f corners[7] = {{mn.X, mn.Y, mx.Z}, {mn.X, mx.Y, mn.Z}, {mn.X, mx.Y, mx.Z}, {mx.X, mn.Y, mn.Z},
                                {mx.X, mn.Y, mx.Z}, {mx.X, mx.Y, mn.Z}, mx};
  for (const TVector3f& c : corners) AxisBoxIncludePoint(r, Vec3TransformPoint(c, M));
  Box = r;
}

bool AxisBoxContainsPoint(const TVector3f& P, const TAxisAlignedBox& Box) {
  // Points on the border are inside, and a NaN coordinate makes the test fail.
  for (int axis = 0; axis < 3; ++axis)
    if (!(Box.Min[axis] <= P[axis] && P[axis] <= Box.Max[axis])) return false;
  return true;
}

bool RayAxisBoxIntersect(const TVector3f& Origin, const TVector3f& Direction, const TAxisAlignedBox& Box,
                         float& Near, float& Far) {
  Near = -std::numeric_limits<float>::infinity();
  Far = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    const float d = Direction[axis], o = Origin[axis];
    if (d != 0) {
      // Distances are in units of Direction, which need not be normalised: from X = -5 towards a
      // box from -1 to 1, direction 1 gives 4 and 6, direction 2 gives 2 and 3.
      const TExt k = 1 / static_cast<TExt>(d);
      float t1 = static_cast<float>((static_cast<TExt>(Box.Min[axis]) - o) * k);
      float t2 = static_cast<float>((static_cast<TExt>(Box.Max[axis]) - o) * k);
      if (t1 > t2) std::swap(t1, t2);
      if (t1 > Near) Near = t1;
      if (!(t2 >= Far)) Far = t2;
      // The ray misses once the slabs no longer overlap or the exit lies behind the origin. A
      // negative Near with Far at or above 0 is a hit from inside the box. After a miss, Near and
      // Far hold whatever the axes tested so far left.
      if (Near > Far || !(Far >= 0)) return false;
    } else if (!(o >= Box.Min[axis]) || o > Box.Max[axis]) {
      return false;
    }
  }
  return true;
}

}  // namespace engine3d
