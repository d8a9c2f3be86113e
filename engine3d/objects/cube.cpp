/*
 * Draws a box centred on its local origin, hit-tests it against rays and builds its silhouette.
 * All three work from the full edge lengths in FCubeSize, halved where corners are needed. Drawing
 * and silhouette leave out faces missing from FParts, while the ray test goes through all six. The
 * property setters report a structure change when a value really changes; Assign and the stream
 * reader write the fields directly.
 */
#include "engine3d/objects/cube.h"

#include <cmath>

#include "engine3d/base/coordinates.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "engine3d/scene/silhouette.h"
#include "platform/rtl/filer.h"

namespace engine3d {

// The three sizes travel as the binary "CubeSize", not as properties.
PLATFORM_CLASS_INFO(TGLCube, TGLSceneObject, {
  b.Property("CubeWidth", &TGLCube::CubeWidth, &TGLCube::SetCubeWidth).NotStored();
  b.Property("CubeHeight", &TGLCube::CubeHeight, &TGLCube::SetCubeHeight).NotStored();
  b.Property("CubeDepth", &TGLCube::CubeDepth, &TGLCube::SetCubeDepth).NotStored();
  b.Property("Parts", &TGLCube::Parts, &TGLCube::SetParts).Default(cAllCubeParts);
  b.Property("NormalDirection", &TGLCube::NormalDirection, &TGLCube::SetNormalDirection).Default(ndOutside);
})

TGLCube::TGLCube(platform::TComponent* AOwner) : TGLSceneObject(AOwner) {
  ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
}

void TGLCube::Assign(const platform::TPersistent* Source) {
  // A source that is not a cube leaves size, parts and normal direction alone and goes only
  // through the inherited Assign.
  if (auto* src = dynamic_cast<const TGLCube*>(Source)) {
    FCubeSize = src->FCubeSize;
    FParts = src->FParts;
    FNormalDirection = src->FNormalDirection;
  }
  TGLSceneObject::Assign(Source);
}

// Setting the value already held returns early, so no change notice is sent; the other setters
// follow the same pattern.
void TGLCube::SetCubeWidth(float V) {
  if (V == FCubeSize.X) return;
  FCubeSize.X = V;
  StructureChanged();
}

void TGLCube::SetCubeHeight(float V) {
  if (V == FCubeSize.Y) return;
  FCubeSize.Y = V;
  StructureChanged();
}

void TGLCube::SetCubeDepth(float V) {
  if (V == FCubeSize.Z) return;
  FCubeSize.Z = V;
  StructureChanged();
}

void TGLCube::SetParts(TCubeParts V) {
  if (V == FParts) return;
  FParts = V;
  StructureChanged();
}

void TGLCube::SetNormalDirection(TNormalDirection V) {
  if (V == FNormalDirection) return;
  FNormalDirection = V;
  StructureChanged();
}

void TGLCube::DefineProperties(platform::TFiler& Filer) {
  TGLSceneObject::DefineProperties(Filer);
  // The last argument tells the filer whether there is a size to write. Reader and writer must
  // keep the same layout, three little-endian floats in the order X, Y, Z.
  Filer.DefineBinaryProperty(
      cCubeSizePropertyName, [this](platform::TStream& S) { ReadCubeSize(S); },
      [this](platform::TStream& S) { WriteCubeSize(S); }, CubeSizeStored());
}

void TGLCube::ReadCubeSize(platform::TStream& Stream) { FCubeSize = ReadVector3fLE(Stream); }

void TGLCube::WriteCubeSize(platform::TStream& Stream) const { WriteVector3fLE(Stream, FCubeSize); }

TVector4f TGLCube::HalfExtents() { return Vec4Make(FCubeSize.X / 2, FCubeSize.Y / 2, FCubeSize.Z / 2, 0); }

namespace {
// The texture coordinate has to come first, because glVertex takes whatever coordinate is current
// when it is called.
void TexVertex(float S, float T, float X, float Y, float Z) {
  MappedTexCoord2f(S, T);
  GL.glVertex3f(X, Y, Z);
}
}  // namespace

void TGLCube::BuildGeometry(TRenderContextInfo& rci) {
  (void)rci;
  const float w = FCubeSize.X / 2, h = FCubeSize.Y / 2, d = FCubeSize.Z / 2;
  // Inside-facing normals also reverse each face's winding.
  const float a = FNormalDirection == ndOutside ? 1.0f : -1.0f;
  // One glBegin/glEnd pair spans all the faces, so only per-vertex calls may stand between them.
  GL.glBegin(GL_QUADS);
  if (FParts.Contains(cpFront)) {
    GL.glNormal3f(0, 0, a);
    // The first and third corners stay put and a swaps the other two. With a = 1 the order is (w,
    // h), (-w, h), (-w, -h), (w, -h), counter-clockwise seen from the front; with a = -1 the
    // second becomes (w, -h) and the fourth (-w, h), which is clockwise. Texture coordinates
    // follow the call order, so they change corners as well. The other faces use the same scheme.
    TexVertex(1, 1, w, h, d);
    TexVertex(0, 1, -a * w, a * h, d);
    TexVertex(0, 0, -w, -h, d);
    TexVertex(1, 0, a * w, -a * h, d);
  }
  if (FParts.Contains(cpBack)) {
    GL.glNormal3f(0, 0, -a);
    TexVertex(0, 1, w, h, -d);
    TexVertex(0, 0, a * w, -a * h, -d);
    TexVertex(1, 0, -w, -h, -d);
    TexVertex(1, 1, -a * w, a * h, -d);
  }
  if (FParts.Contains(cpLeft)) {
    GL.glNormal3f(-a, 0, 0);
    TexVertex(1, 1, -w, h, d);
    TexVertex(0, 1, -w, a * h, -a * d);
    TexVertex(0, 0, -w, -h, -d);
    TexVertex(1, 0, -w, -a * h, a * d);
  }
  if (FParts.Contains(cpRight)) {
    GL.glNormal3f(a, 0, 0);
    TexVertex(0, 1, w, h, d);
    TexVertex(0, 0, w, -a * h, a * d);
    TexVertex(1, 0, w, -h, -d);
    TexVertex(1, 1, w, a * h, -a * d);
  }
  if (FParts.Contains(cpTop)) {
    GL.glNormal3f(0, a, 0);
    TexVertex(0, 1, -w, h, -d);
    TexVertex(0, 0, -a * w, h, a * d);
    TexVertex(1, 0, w, h, d);
    TexVertex(1, 1, a * w, h, -a * d);
  }
  if (FParts.Contains(cpBottom)) {
    GL.glNormal3f(0, -a, 0);
    TexVertex(0, 0, -w, -h, -d);
    TexVertex(1, 0, a * w, -h, -a * d);
    TexVertex(1, 1, w, -h, d);
    TexVertex(0, 1, -a * w, -h, a * d);
  }
  GL.glEnd();
}

bool TGLCube::RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector, TVector4f* IntersectPoint,
                           TVector4f* IntersectNormal) {
  const TVector4f p = AbsoluteToLocal(RayStart);
  const TVector4f v = Vec4Normalized(AbsoluteToLocal(RayVector));
  // Half the size plus a small margin, so that rounding does not lose hits on an edge: a width of
  // 2 allows 1.0002 instead of 1.
  const float limit[3] = {FCubeSize.X * 0.5001f, FCubeSize.Y * 0.5001f, FCubeSize.Z * 0.5001f};
  const float size[3] = {FCubeSize.X, FCubeSize.Y, FCubeSize.Z};
  for (int i = 0; i < 6; ++i) {
    TVector4f n = Vec4Make(0, 0, 0, 0);
    // Here n points into the box from the face under test: i = 0 has n = +X and tests the face at
    // -X, and i = 3 the one at +X.
    n[i % 3] = i < 3 ? 1.0f : -1.0f;
    const float nv = static_cast<float>(Vec4Dot3(n, v));
    // Only faces the ray enters through pass. Rays parallel to the face are dropped as well, which
    // keeps the division below away from zero; written this way the test also rejects NaN.
    if (!(nv > 0)) continue;
    // Solves n·(p + t·v) = -size/2. With width 2, p = (-5, 0, 0) and v = (1, 0, 0), t is -(-5 + 1)
    // / 1 = 4 and the hit lies at x = -1.
    const float t = -(static_cast<float>(Vec4Dot3(n, p)) + size[i % 3] / 2) / nv;
    TVector4f q = Vec4Make(p[0] + t * v[0], p[1] + t * v[1], p[2] + t * v[2], 1);
    if (std::fabs(q[0]) > limit[0] || std::fabs(q[1]) > limit[1] || std::fabs(q[2]) > limit[2]) continue;
    const TVector4f pq = Vec4Make(q[0] - p[0], q[1] - p[1], q[2] - p[2], 0);
    // Drops faces behind the start, so a ray that begins inside the box finds no hit. The output
    // pointers are written only on a hit, and either may be null.
    if (Vec4Dot3(pq, v) > 0) {
      if (IntersectPoint) *IntersectPoint = LocalToAbsolute(q);
      // Negating n turns it outward, whatever FNormalDirection says.
      if (IntersectNormal) *IntersectNormal = LocalToAbsolute(Vec4Negated(n));
      return true;
    }
  }
  return false;
}

std::unique_ptr<TGLSilhouette> TGLCube::BuildSilhouette(const TGLSilhouetteRequest& Request) {
  const float w = FCubeSize.X / 2, h = FCubeSize.Y / 2, d = FCubeSize.Z / 2;
  TConnectivity connectivity(true);
  // Corners counter-clockwise seen from outside; the connectivity takes them in Z order.
  auto quad = [&](TAffineVector C0, TAffineVector C1, TAffineVector C2, TAffineVector C3) {
    // The last two corners trade places: the front face goes in as bottom left, bottom right, top
    // left, top right.
    connectivity.AddQuad(C0, C1, C3, C2);
  };
  // Unlike the drawing, these corners do not depend on FNormalDirection. Leaving a part out leaves
  // its quad out of the connectivity, so the shape is then open on that side.
  if (FParts.Contains(cpFront)) quad({-w, -h, d}, {w, -h, d}, {w, h, d}, {-w, h, d});
  if (FParts.Contains(cpBack)) quad({w, -h, -d}, {-w, -h, -d}, {-w, h, -d}, {w, h, -d});
  if (FParts.Contains(cpLeft)) quad({-w, -h, -d}, {-w, -h, d}, {-w, h, d}, {-w, h, -d});
  if (FParts.Contains(cpRight)) quad({w, -h, d}, {w, -h, -d}, {w, h, -d}, {w, h, d});
  if (FParts.Contains(cpTop)) quad({-w, h, d}, {w, h, d}, {w, h, -d}, {-w, h, -d});
  if (FParts.Contains(cpBottom)) quad({-w, -h, -d}, {w, -h, -d}, {w, -h, d}, {-w, -h, d});
  std::unique_ptr<TGLSilhouette> result;
  connectivity.CreateSilhouette(Request, result, false);
  return result;
}

}  // namespace engine3d
