/*
 * Builds a sphere, or the part of one between latitude and longitude limits, as triangle strips,
 * with optional caps over the cut ends. The setters store a changed value and call
 * StructureChanged; BuildGeometry reads the fields, turns degrees into radians and emits a unit
 * sphere that a matrix scales to the radius. GeneratedVertexCount repeats the cap conditions of
 * BuildGeometry, so the two must change together. The ray test and the silhouette work on the full
 * sphere around the local origin.
 */
#include "engine3d/objects/sphere.h"

#include <algorithm>
#include <cmath>

#include "engine3d/base/planes_intersections.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "engine3d/scene/silhouette.h"
#include "engine3d/base/scalar_math.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLSphere, TGLQuadricObject, {
  b.Property("Radius", &TGLSphere::Radius, &TGLSphere::SetRadius);
  b.Property("Slices", &TGLSphere::Slices, &TGLSphere::SetSlices).Default(16);
  b.Property("Stacks", &TGLSphere::Stacks, &TGLSphere::SetStacks).Default(16);
  b.Property("Top", &TGLSphere::Top, &TGLSphere::SetTop).Default(90);
  b.Property("Bottom", &TGLSphere::Bottom, &TGLSphere::SetBottom).Default(-90);
  b.Property("Start", &TGLSphere::Start, &TGLSphere::SetStart).Default(0);
  b.Property("Stop", &TGLSphere::Stop, &TGLSphere::SetStop).Default(360);
  b.Property("TopCap", &TGLSphere::TopCap, &TGLSphere::SetTopCap).Default(ctNone);
  b.Property("BottomCap", &TGLSphere::BottomCap, &TGLSphere::SetBottomCap).Default(ctNone);
})

TGLSphere::TGLSphere(platform::TComponent* AOwner) : TGLQuadricObject(AOwner) {}

void TGLSphere::Assign(const platform::TPersistent* Source) {
  if (auto* src = dynamic_cast<const TGLSphere*>(Source)) {
    FRadius = src->FRadius;
    FSlices = src->FSlices;
    FStacks = src->FStacks;
    FBottom = src->FBottom;
    FTop = src->FTop;
    FStart = src->FStart;
    FStop = src->FStop;
  }
  TGLQuadricObject::Assign(Source);
}

TVector4f TGLSphere::HalfExtents() {
  // A negative radius still gives positive extents.
  const float r = std::fabs(FRadius);
  return Vec4Make(r, r, r, 0);
}

void TGLSphere::SetRadius(float V) {
  if (V == FRadius) return;
  FRadius = V;
  StructureChanged();
}

void TGLSphere::SetSlices(int32_t V) {
  if (V == FSlices) return;
  // At least one slice is kept because the angle step and the silhouette divide by such counts; 0
  // becomes 1.
  FSlices = std::clamp(V, 1, cMaxObjectDivisions);
  StructureChanged();
}

void TGLSphere::SetStacks(int32_t V) {
  if (V == FStacks) return;
  FStacks = std::clamp(V, 1, cMaxObjectDivisions);
  StructureChanged();
}

void TGLSphere::SetTop(TAngleLimit1 V) {
  if (V == FTop) return;
  FTop = V;
  StructureChanged();
}

void TGLSphere::SetBottom(TAngleLimit1 V) {
  if (V == FBottom) return;
  FBottom = V;
  StructureChanged();
}

void TGLSphere::SetStart(TAngleLimit2 V) {
  if (V == FStart) return;
  // Start may not pass Stop, so moving both upwards needs Stop first: going from 0..90 to
  // 180..270, SetStart(180) would assert while Stop is still 90.
  PLATFORM_ASSERT(V <= FStop);
  FStart = V;
  StructureChanged();
}

void TGLSphere::SetStop(TAngleLimit2 V) {
  if (V == FStop) return;
  // Moving both downwards needs Start first, for the same reason.
  PLATFORM_ASSERT(V >= FStart);
  FStop = V;
  StructureChanged();
}

void TGLSphere::SetTopCap(TCapType V) {
  if (V == FTopCap) return;
  FTopCap = V;
  StructureChanged();
}

void TGLSphere::SetBottomCap(TCapType V) {
  if (V == FBottomCap) return;
  FBottomCap = V;
  StructureChanged();
}

namespace {
constexpr double cDegToRad = M_PI / 180.0;

// Y is the polar axis; longitude 0 lies on +Z and 90 degrees on +X. The result has length 1, so it
// also serves as the outward normal.
TVector3f UnitSpherePoint(double Lat, double Lon) {
  return Vec3Make(static_cast<float>(std::cos(Lat) * std::sin(Lon)), static_cast<float>(std::sin(Lat)),
                  static_cast<float>(std::cos(Lat) * std::cos(Lon)));
}

void Normal(const TVector3f& N, bool Inside) {
  if (Inside)
    GL.glNormal3f(-N.X, -N.Y, -N.Z);
  else
    GL.glNormal3f(N.X, N.Y, N.Z);
}

// Axis minus its component along R.
TVector3f CentreCapNormal(const TVector3f& Axis, const TVector3f& R) {
  // R has length 1, so d is the length of the axis along it. A centre cap is a cone whose side
  // runs along R, and the remainder is perpendicular to that side: R = (0, 0.5, 0.866) with the +Y
  // axis gives about (0, 0.75, -0.433).
  const float d = static_cast<float>(Vec3Dot(Axis, R));
  return Vec3Make(Axis.X - d * R.X, Axis.Y - d * R.Y, Axis.Z - d * R.Z);
}
}  // namespace

void TGLSphere::BuildGeometry(TRenderContextInfo& rci) {
  // Slices and stacks share the cut when the scene's objects ask for more than its budget.
  const double share = std::sqrt(DetailScale());
  // The square root splits the cut over both directions: a scale of 0.25 gives a share of 0.5, and
  // halving slices and stacks leaves a quarter of the quads.
  const int32_t slices = ScaledDivisions(FSlices, share, 16), stacks = ScaledDivisions(FStacks, share, 16);
  const bool inside = NormalDirection() == ndInside;
  GL.glPushAttrib(GL_POLYGON_BIT);
  // Seen from inside, the same vertex order winds the other way, so the front face is flipped
  // instead of reordering the vertices.
  if (inside && rci.stateCache) rci.stateCache->InvertFrontFace();
  const double top = FTop * cDegToRad, bottom = FBottom * cDegToRad;
  const double start = FStart * cDegToRad, stop = FStop * cDegToRad;
  const double hStep = (stop - start) / slices;
  const double vStep = (top - bottom) / stacks;
  GL.glPushMatrix();
  GL.glScalef(FRadius, FRadius, FRadius);

  // A cap is drawn only where the sphere is cut short of the pole and a centre or flat cap is
  // chosen.
  if (FTop < 90 && (FTopCap == ctCenter || FTopCap == ctFlat)) {
    GL.glBegin(GL_TRIANGLE_FAN);
    MappedTexCoord2f(0.5f, 0.5f);
    GL.glNormal3f(0, inside ? -1.0f : 1.0f, 0);
    // The fan's hub is the sphere's centre for ctCenter, and the height of the cut for ctFlat:
    // with Top at 30 it lies at half the radius.
    GL.glVertex3f(0, FTopCap == ctCenter ? 0.0f : static_cast<float>(std::sin(top)), 0);
    double lon = start;
    for (int32_t i = 0; i <= slices; ++i, lon += hStep) {
      const TVector3f r = UnitSpherePoint(top, lon);
      Normal(FTopCap == ctFlat ? Vec3Make(0, 1, 0) : CentreCapNormal(Vec3Make(0, 1, 0), r), inside);
      MappedTexCoord2f(static_cast<float>(0.5 * std::sin(lon) + 0.5), static_cast<float>(0.5 * std::cos(lon) + 0.5));
      GL.glVertex3f(r.X, r.Y, r.Z);
    }
    GL.glEnd();
  }

  for (int32_t j = 0; j < stacks; ++j) {
    // Both latitudes come from the row index rather than a running sum, so the lower edge of one
    // strip equals the upper edge of the next and no cracks open.
    const double upLat = top - j * vStep, lowLat = top - (j + 1) * vStep;
    const float upV = 1.0f - static_cast<float>(j) / stacks, lowV = 1.0f - static_cast<float>(j + 1) / stacks;
    GL.glBegin(GL_TRIANGLE_STRIP);
    // One more column than slices: on a full turn the last repeats the first position but with u =
    // 1, so the texture runs to its edge at the seam.
    for (int32_t i = 0; i <= slices; ++i) {
      const double lon = start + i * hStep;
      const float u = static_cast<float>(i) / slices;
      const TVector3f up = UnitSpherePoint(upLat, lon), low = UnitSpherePoint(lowLat, lon);
      MappedTexCoord2f(u, upV);
      Normal(up, inside);
      GL.glVertex3f(up.X, up.Y, up.Z);
      MappedTexCoord2f(u, lowV);
      Normal(low, inside);
      GL.glVertex3f(low.X, low.Y, low.Z);
    }
    GL.glEnd();
  }

  if (FBottom > -90 && (FBottomCap == ctCenter || FBottomCap == ctFlat)) {
    GL.glBegin(GL_TRIANGLE_FAN);
    MappedTexCoord2f(0.5f, 0.5f);
    const TVector3f centreNormal = Vec3Make(0, inside ? 1.0f : -1.0f, 0);
    GL.glNormal3f(centreNormal.X, centreNormal.Y, centreNormal.Z);
    GL.glVertex3f(0, FBottomCap == ctCenter ? 0.0f : static_cast<float>(std::sin(bottom)), 0);
    // Runs from stop back to start, against the top cap's direction, so that the fan faces
    // downwards.
    double lon = stop;
    for (int32_t i = 0; i <= slices; ++i, lon -= hStep) {
      const TVector3f r = UnitSpherePoint(bottom, lon);
      if (FBottomCap == ctFlat)
        GL.glNormal3f(centreNormal.X, centreNormal.Y, centreNormal.Z);
      else
        Normal(CentreCapNormal(Vec3Make(0, -1, 0), r), inside);
      MappedTexCoord2f(static_cast<float>(0.5 * std::sin(lon) + 0.5), static_cast<float>(0.5 * std::cos(lon) + 0.5));
      GL.glVertex3f(r.X, r.Y, r.Z);
    }
    GL.glEnd();
  }

  // Undoes the earlier flip through the cache, so its record agrees with the state that
  // glPopAttrib restores.
  if (inside && rci.stateCache) rci.stateCache->InvertFrontFace();
  GL.glPopMatrix();
  GL.glPopAttrib();
}

int64_t TGLSphere::GeneratedVertexCount() const {
  // Counts from the undivided settings, not the scaled ones: 16 slices and 16 stacks give 16 * 2 *
  // 17 = 544. Each cap adds its hub and Slices + 1 rim points. Widening before multiplying avoids
  // 32-bit overflow.
  int64_t n = int64_t{FStacks} * 2 * (int64_t{FSlices} + 1);
  if (FTop < 90 && (FTopCap == ctCenter || FTopCap == ctFlat)) n += FSlices + 2;
  if (FBottom > -90 && (FBottomCap == ctCenter || FBottomCap == ctFlat)) n += FSlices + 2;
  return n;
}

bool TGLSphere::RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector, TVector4f* IntersectPoint,
                             TVector4f* IntersectNormal) {
  // In local space the sphere sits at the origin, so the object's placement needs no handling in
  // the test itself.
  const TVector4f p = AbsoluteToLocal(RayStart);
  const TVector4f v = Vec4Normalized(AbsoluteToLocal(RayVector));
  TVector4f i1, i2;
  if (RaySphereIntersect(p, v, Vec4MakePoint(0, 0, 0), FRadius, i1, i2) <= 0) return false;
  if (IntersectPoint) *IntersectPoint = LocalToAbsolute(Vec4MakePoint(i1[0], i1[1], i1[2]));
  // From the origin, the hit point is also the outward direction; w = 0 marks it as a direction,
  // not a position.
  if (IntersectNormal) *IntersectNormal = LocalToAbsolute(Vec4Make(i1[0], i1[1], i1[2], 0));
  return true;
}

std::unique_ptr<TGLSilhouette> TGLSphere::BuildSilhouette(const TGLSilhouetteRequest& Request) {
  const int32_t n = std::max(FStacks, FSlices);
  TVector3f a = Vec3Cross(Request.ViewPoint, XVector);
  // A view direction along X makes the first cross product vanish, so Y steps in: (5, 0, 0) gives
  // (0, 0, 5). The vectors a and b then span the plane through the centre that faces the viewer.
  if (Vec3Length(a) < 0.001) a = Vec3Cross(Request.ViewPoint, YVector);
  TVector3f b = Vec3Cross(Request.ViewPoint, a);
  Vec3NormalizeInPlace(a);
  Vec3NormalizeInPlace(b);
  auto s = std::make_unique<TGLSilhouette>();
  for (int32_t i = 0; i < n; ++i) {
    float sine, cosine;
    SinCosSingle(static_cast<float>(i * 2 * M_PI / n), sine, cosine);
    s->Vertices().AddPoint(Vec3Combine2(a, b, FRadius * cosine, FRadius * sine));
    // The remainder closes the outline: with n = 16, point 15 joins back to point 0.
    const int32_t next = (i + 1) % n;
    s->Indices().AddTwo(i, next);
    // Index n refers to the centre vertex, which is added after the loop, so exactly n rim points
    // must precede it.
    if (Request.WithCaps) s->CapIndices().AddThree(n, i, next);
  }
  if (Request.WithCaps) s->Vertices().Add(NullHmgPoint);
  return s;
}

}  // namespace engine3d
