/*
 * Draws both rectangles in immediate mode, and computes extents for both and ray hits and outlines
 * for the plane. The sprite reads the current model-view matrix at each draw to find the view's
 * right and up axes, so its corners depend on the matrix set at that moment. The plane stays in
 * its local XY plane at Z 0: it first turns style, tiles, scope and offset into a texture span,
 * then emits one quad or a grid of strips over it. Sprite setters report through NotifyChange,
 * plane setters through StructureChanged.
 */
#include "engine3d/objects/sprite_plane.h"

#include <algorithm>
#include <cmath>

#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "engine3d/scene/silhouette.h"

namespace engine3d {

// The defaults named here match the field initialisers in the header. Change the two together, or
// a property left out of a stored form would come back with another value.
PLATFORM_CLASS_INFO(TGLSprite, TGLSceneObject, {
  b.Property("Width", &TGLSprite::Width, &TGLSprite::SetWidth);
  b.Property("Height", &TGLSprite::Height, &TGLSprite::SetHeight);
  b.Property("Rotation", &TGLSprite::Rotation, &TGLSprite::SetRotation);
  b.Property("AlphaChannel", &TGLSprite::AlphaChannel, &TGLSprite::SetAlphaChannel)
      .Stored([](const TGLSprite& o) { return o.AlphaChannel() != 1; });
  b.Property("MirrorU", &TGLSprite::MirrorU, &TGLSprite::SetMirrorU).Default(false);
  b.Property("MirrorV", &TGLSprite::MirrorV, &TGLSprite::SetMirrorV).Default(false);
})
PLATFORM_CLASS_INFO(TGLPlane, TGLSceneObject, {
  b.Property("XOffset", &TGLPlane::XOffset, &TGLPlane::SetXOffset);
  b.Property("YOffset", &TGLPlane::YOffset, &TGLPlane::SetYOffset);
  b.Property("XScope", &TGLPlane::XScope, &TGLPlane::SetXScope)
      .Stored([](const TGLPlane& o) { return o.XScope() != 1; });
  b.Property("YScope", &TGLPlane::YScope, &TGLPlane::SetYScope)
      .Stored([](const TGLPlane& o) { return o.YScope() != 1; });
  b.Property("Width", &TGLPlane::Width, &TGLPlane::SetWidth);
  b.Property("Height", &TGLPlane::Height, &TGLPlane::SetHeight);
  b.Property("XTiles", &TGLPlane::XTiles, &TGLPlane::SetXTiles).Default(1u);
  b.Property("YTiles", &TGLPlane::YTiles, &TGLPlane::SetYTiles).Default(1u);
  b.Property("Style", &TGLPlane::Style, &TGLPlane::SetStyle)
      .Default(TPlaneStyles{TPlaneStyle::psSingleQuad, TPlaneStyle::psTileTexture});
})

// --- sprite ---

TGLSprite::TGLSprite(platform::TComponent* AOwner) : TGLSceneObject(AOwner) {
  // A recorded display list would freeze the corners computed for one view, so the sprite has to
  // be drawn afresh.
  ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  ObjectStyle.Include(TGLObjectStyle::NeverCulled);
}

void TGLSprite::Assign(const platform::TPersistent* Source) {
  if (auto* src = dynamic_cast<const TGLSprite*>(Source)) {
    FWidth = src->FWidth;
    FHeight = src->FHeight;
    FRotation = src->FRotation;
    FAlphaChannel = src->FAlphaChannel;
    SetBoxChanges(BoxChanges() | bcSelf);
  }
  TGLSceneObject::Assign(Source);
}

// Half the width also serves as the Z extent, because the quad turns out of the object's XY plane
// to face the viewer. Negative sizes count by magnitude.
TVector4f TGLSprite::HalfExtents() {
  return Vec4Make(std::fabs(FWidth) / 2, std::fabs(FHeight) / 2, std::fabs(FWidth) / 2, 0);
}

void TGLSprite::SetWidth(float V) {
  if (V == FWidth) return;
  FWidth = V;
  // HalfExtents reads the size, so the box is marked as changed before the notice goes out and
  // whoever reacts to it finds the mark set.
  SetBoxChanges(BoxChanges() | bcSelf);
  NotifyChange(this);
}

void TGLSprite::SetHeight(float V) {
  if (V == FHeight) return;
  FHeight = V;
  SetBoxChanges(BoxChanges() | bcSelf);
  NotifyChange(this);
}

// Leaves the box mark alone, since HalfExtents does not depend on the rotation.
void TGLSprite::SetRotation(float V) {
  if (V == FRotation) return;
  FRotation = V;
  NotifyChange(this);
}

void TGLSprite::SetAlphaChannel(float V) {
  if (V == FAlphaChannel) return;
  FAlphaChannel = V < 0 ? 0 : V > 1 ? 1 : V;
  NotifyChange(this);
}

void TGLSprite::SetMirrorU(bool V) {
  FMirrorU = V;
  NotifyChange(this);
}

void TGLSprite::SetMirrorV(bool V) {
  FMirrorV = V;
  NotifyChange(this);
}

// Builds the quad from two half-axes, r to the right and u upwards, and takes its corners as their
// sums and differences, counter-clockwise as the viewer sees them.
void TGLSprite::BuildGeometry(TRenderContextInfo& rci) {
  if (FAlphaChannel != 1 && rci.stateCache) rci.stateCache->SetMaterialAlpha(GL_FRONT, FAlphaChannel);
  GLfloat m[16];
  GL.glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // The model-view's first two rows are the view's right and up axes in object space.
  auto scaledTo = [](float X, float Y, float Z, float Len) {
    const float l = std::sqrt(X * X + Y * Y + Z * Z);
    // Dividing by the row's length removes the matrix's own scale from the axis, which GL applies
    // again to the vertex. With a uniform scale of 2 and a width of 4, r gets length 2 in object
    // space and 4 in view space. A zero row gives a zero vector instead of a division by zero.
    const float f = l > 0 ? Len / l : 0;
    return Vec3Make(X * f, Y * f, Z * f);
  };
  const TVector3f r = scaledTo(m[0], m[4], m[8], FWidth / 2);
  const TVector3f u = scaledTo(m[1], m[5], m[9], FHeight / 2);
  const bool rotated = FRotation != 0;
  if (rotated) {
    GL.glPushMatrix();
    // The third row is the viewing axis in object space. r and u come from the matrix as it was
    // before this turn, so the rotation is applied once.
    GL.glRotatef(FRotation, m[2], m[6], m[10]);
  }
  // Mirroring swaps the texture coordinates and leaves the corners alone, so the winding stays the
  // same.
  const float uHigh = FMirrorU ? 0.0f : 1.0f, uLow = 1 - uHigh;
  const float vHigh = FMirrorV ? 0.0f : 1.0f, vLow = 1 - vHigh;
  GL.glBegin(GL_QUADS);
  MappedTexCoord2f(uHigh, vHigh);
  GL.glVertex3f(r.X + u.X, r.Y + u.Y, r.Z + u.Z);
  MappedTexCoord2f(uLow, vHigh);
  GL.glVertex3f(u.X - r.X, u.Y - r.Y, u.Z - r.Z);
  MappedTexCoord2f(uLow, vLow);
  GL.glVertex3f(-r.X - u.X, -r.Y - u.Y, -r.Z - u.Z);
  MappedTexCoord2f(uHigh, vLow);
  GL.glVertex3f(r.X - u.X, r.Y - u.Y, r.Z - u.Z);
  GL.glEnd();
  if (rotated) GL.glPopMatrix();
}

// --- plane ---

TGLPlane::TGLPlane(platform::TComponent* AOwner) : TGLSceneObject(AOwner) {
  ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
}

void TGLPlane::Assign(const platform::TPersistent* Source) {
  if (auto* src = dynamic_cast<const TGLPlane*>(Source)) {
    FWidth = src->FWidth;
    FHeight = src->FHeight;
  }
  TGLSceneObject::Assign(Source);
}

TVector4f TGLPlane::HalfExtents() { return Vec4Make(std::fabs(FWidth) / 2, std::fabs(FHeight) / 2, 0, 0); }

// Generates the setters that store a value as given. An equal value returns early and causes no
// rebuild.
#define RAVELT_PLANE_SETTER(Name, Field, Type) \
  void TGLPlane::Set##Name(Type V) {           \
    if (V == Field) return;                    \
    Field = V;                                 \
    StructureChanged();                        \
  }
RAVELT_PLANE_SETTER(XOffset, FXOffset, float)
RAVELT_PLANE_SETTER(YOffset, FYOffset, float)
RAVELT_PLANE_SETTER(Width, FWidth, float)
RAVELT_PLANE_SETTER(Height, FHeight, float)
RAVELT_PLANE_SETTER(Style, FStyle, TPlaneStyles)
#undef RAVELT_PLANE_SETTER

void TGLPlane::SetXTiles(uint32_t V) {
  // Capped before the comparison, so repeating an oversized value counts as no change. Zero is
  // accepted and makes the grid draw nothing.
  V = std::min<uint32_t>(V, cMaxObjectDivisions);
  if (V == FXTiles) return;
  FXTiles = V;
  StructureChanged();
}

void TGLPlane::SetYTiles(uint32_t V) {
  V = std::min<uint32_t>(V, cMaxObjectDivisions);
  if (V == FYTiles) return;
  FYTiles = V;
  StructureChanged();
}

void TGLPlane::SetXScope(float V) {
  if (V == FXScope) return;
  FXScope = V > 1 ? 1 : V;
  StructureChanged();
}

void TGLPlane::SetYScope(float V) {
  if (V == FYScope) return;
  FYScope = V > 1 ? 1 : V;
  StructureChanged();
}

void TGLPlane::BuildGeometry(TRenderContextInfo& rci) {
  (void)rci;
  GL.glNormal3f(0, 0, 1);
  float s0, s1, t0, t1;
  // With tiling, 4 tiles, a scope of 0.5 and an offset of 0.25 give s from 0.25 to 2.25. Without
  // it the offsets and tile counts have no effect on the texture, and s runs from 0 to the scope.
  if (FStyle.Contains(TPlaneStyle::psTileTexture)) {
    s0 = FXOffset;
    s1 = FXTiles * FXScope + FXOffset;
    t0 = FYOffset;
    t1 = FYTiles * FYScope + FYOffset;
  } else {
    s0 = 0;
    s1 = FXScope;
    t0 = 0;
    t1 = FYScope;
  }
  const float w = FWidth / 2, h = FHeight / 2;
  if (FStyle.Contains(TPlaneStyle::psSingleQuad)) {
    GL.glBegin(GL_QUADS);
    MappedTexCoord2f(s1, t1);
    GL.glVertex2f(w, h);
    MappedTexCoord2f(s0, t1);
    GL.glVertex2f(-w, h);
    MappedTexCoord2f(s0, t0);
    GL.glVertex2f(-w, -h);
    MappedTexCoord2f(s1, t0);
    GL.glVertex2f(w, -h);
    GL.glEnd();
    return;
  }
  // A grid without columns has no cells (and would divide by zero).
  if (FXTiles == 0 || FYTiles == 0) return;
  // The grid is coarser when the scene's objects ask for more than its budget; the texture
  // still spans it the same way.
  const double share = std::sqrt(DetailScale());
  // Both axes take the square root, so the number of cells, their product, follows the scale
  // itself: a scale of 0.25 means a factor of 0.5 per axis.
  const auto xTiles = static_cast<uint32_t>(ScaledDivisions(static_cast<int32_t>(FXTiles), share, 1));
  const auto yTiles = static_cast<uint32_t>(ScaledDivisions(static_cast<int32_t>(FYTiles), share, 1));
  const float cellW = FWidth / xTiles, cellH = FHeight / yTiles;
  const float ds = (s1 - s0) / xTiles, dt = (t1 - t0) / yTiles;
  for (uint32_t r = 0; r < yTiles; ++r) {
    // Edges are computed from the row index, not summed up. The top of one row and the bottom of
    // the next come from the same expression, so neighbouring strips meet without cracks.
    const float yLow = -h + r * cellH, yHigh = -h + (r + 1) * cellH;
    const float tLow = t0 + r * dt, tHigh = t0 + (r + 1) * dt;
    GL.glBegin(GL_TRIANGLE_STRIP);
    for (uint32_t k = 0; k <= xTiles; ++k) {
      const float x = k * cellW - w, s = s0 + k * ds;
      MappedTexCoord2f(s, tHigh);
      GL.glVertex2f(x, yHigh);
      MappedTexCoord2f(s, tLow);
      GL.glVertex2f(x, yLow);
    }
    GL.glEnd();
  }
}

// Counts the grid at its full tile numbers, before any coarsening: 4 by 3 tiles give 3 strips of 2
// * 5 vertices, 30 in all. A single quad reports 0. Widening to 64 bits comes before the
// multiplication so that it cannot wrap at 32 bits.
int64_t TGLPlane::GeneratedVertexCount() const {
  if (FStyle.Contains(TPlaneStyle::psSingleQuad) || FXTiles == 0) return 0;
  return int64_t{FYTiles} * 2 * (int64_t{FXTiles} + 1);
}

bool TGLPlane::RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector, TVector4f* IntersectPoint,
                            TVector4f* IntersectNormal) {
  const TVector4f p = AbsoluteToLocal(RayStart);
  const TVector4f v = AbsoluteToLocal(RayVector);
  const bool front = p.Z >= 0;
  // The ray has to move towards the plane from its starting side; parallel rays miss. The negated
  // comparisons also turn away NaN.
  if (front ? !(v.Z < 0) : !(v.Z > 0)) return false;
  // k is zero or negative here, so subtracting k * v moves forward along the ray: a start at Z 2
  // with v.Z -1 gives k = -2, and x becomes p.X + 2 * v.X.
  const float k = p.Z / v.Z;
  const float x = p.X - k * v.X, y = p.Y - k * v.Y;
  if (!(FWidth / 2 >= std::fabs(x) && FHeight / 2 >= std::fabs(y))) return false;
  // The normal faces the side the ray came from.
  if (IntersectNormal) *IntersectNormal = front ? AbsoluteDirection() : Vec4Negated(AbsoluteDirection());
  if (IntersectPoint) *IntersectPoint = LocalToAbsolute(Vec4MakePoint(x, y, 0));
  return true;
}

// The outline is the same rectangle for every request, in local coordinates: four corners joined
// by a closed loop of index pairs. Caps add two triangles that share the diagonal from corner 0 to
// corner 2. The caller owns the result.
std::unique_ptr<TGLSilhouette> TGLPlane::BuildSilhouette(const TGLSilhouetteRequest& Request) {
  const float w = FWidth / 2, h = FHeight / 2;
  auto s = std::make_unique<TGLSilhouette>();
  s->Vertices().Add(Vec4MakePoint(w, h, 0));
  s->Vertices().Add(Vec4MakePoint(w, -h, 0));
  s->Vertices().Add(Vec4MakePoint(-w, -h, 0));
  s->Vertices().Add(Vec4MakePoint(-w, h, 0));
  s->Indices().AddTwo(0, 1);
  s->Indices().AddTwo(1, 2);
  s->Indices().AddTwo(2, 3);
  s->Indices().AddTwo(3, 0);
  if (Request.WithCaps) {
    s->CapIndices().AddThree(0, 1, 2);
    s->CapIndices().AddThree(2, 3, 0);
  }
  return s;
}

}  // namespace engine3d
