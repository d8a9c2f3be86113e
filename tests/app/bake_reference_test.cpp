// The bakes against a plain version written out again from their description: every cell
// of every face's box tested with the divisions as written, no spans, no shortcuts. The
// fast paths must give the same bytes on curved models, where self shadow, rounding ties
// and overlapping faces all occur.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/depth_buffer.h"
#include "app/obj_reader.h"
#include "app/projection_bake.h"
#include "app/sculpt_reader.h"
#include "app/settings.h"
#include "app/shading_bake.h"
#include "app_test_support.h"

using namespace app;

namespace {

// The light space that holds the whole model: 1024 cells per model unit while every
// corner lies within two units of the origin, fewer beyond; cells out to Half.
struct TSpace {
  double Scale;
  int Half;
  // How far a texel may lie behind the stored depth and still be lit: an eighth of a model unit at
  // either scale.
  double Bias;
};

// R is the largest corner distance from the origin, leaving out corners whose length is not
// finite. R = 4 gives Scale 512, Half 2050 and Bias 64.
TSpace SpaceOf(const TOBJState& M) {
  double R = 0;
  for (int f = 0; f < M.Count; ++f)
    for (const TDbl3D& V : M.Faces[f].V)
      if (std::isfinite(std::hypot(V.x, V.y, V.z))) R = std::max(R, std::hypot(V.x, V.y, V.z));
  TSpace S;
  S.Scale = R <= 2 ? 1024 : 2048 / R;
  S.Half = static_cast<int>(std::ceil(R * S.Scale)) + 2;
  S.Bias = S.Scale / 8;
  return S;
}

// The depth buffer over the cells of the model's light-space rectangle: the face nearest
// the light per cell (-1: empty). Its depth there is worked out again from the face's
// corners with the rasteriser's formula, which gives the rasteriser's value: a cell of
// a face keeps four bytes instead of twelve, for the hundreds of megabytes an oblique
// light on the box would take.
struct TPlain {
  // These bounds are empty, so Has is false for every cell until PlainLitMap sets them.
  int X0 = 0, X1 = -1, Y0 = 0, Y1 = -1;
  std::vector<int> Face;
  std::vector<std::array<TDbl3D, 3>> P;  // light-space corners per face
  bool Has(int x, int y) const { return x >= X0 && x <= X1 && y >= Y0 && y <= Y1; }
  // Cells of one x lie together, Y1 - Y0 + 1 of them. There is no range check: ask Has first or
  // stay inside the bounds.
  int& At(int x, int y) { return Face[static_cast<size_t>(x - X0) * (Y1 - Y0 + 1) + (y - Y0)]; }
};

// Whole-number range covering a triangle along one axis. Truncation goes towards zero, so a step
// is added at both ends to cover negative values too. Corners 2.3, 5.8 and 4 give 1 to 6 before
// the limits Lo and Hi apply.
void Box(double a, double b, double c, int Lo, int Hi, int& From, int& To) {
  From = std::max(Lo, static_cast<int>(std::trunc(std::min({a, b, c}))) - 1);
  To = std::min(Hi, static_cast<int>(std::trunc(std::max({a, b, c}))) + 1);
}

// Turns p about z by B, then about x by A, and scales it. With the angles PlainLitMap works out,
// the light lies along +z, so a larger z is nearer the light.
TDbl3D Light(const TDbl3D& p, double A, double B, double Scale) {
  const double x = std::cos(B) * p.x - std::sin(B) * p.y, y1 = std::sin(B) * p.x + std::cos(B) * p.y;
  const double y = std::cos(A) * y1 - std::sin(A) * p.z, z = std::sin(A) * y1 + std::cos(A) * p.z;
  return {x * Scale, y * Scale, z * Scale};
}

// a is the weight of corner 1 and b that of corner 2; corner 0 gets 1 - a - b. For corners (0,0),
// (4,0), (0,4) and cell (1,2), det is 16, a is 0.25 and b is 0.5. The caller must rule out det =
// 0.
double Weights(const double X[3], const double Y[3], int x, int y, double& a, double& b) {
  const double det = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  a = ((x - X[0]) * (Y[2] - Y[0]) - (y - Y[0]) * (X[2] - X[0])) / det;
  b = ((y - Y[0]) * (X[1] - X[0]) - (x - X[0]) * (Y[1] - Y[0])) / det;
  return det;
}

// Calls Fn(x, y, a, b) for every cell of the box inside the triangle.
template <class Fn>
void Raster(const double X[3], const double Y[3], int Lo, int Hi, Fn Cell) {
  int lx, ux, ly, uy;
  Box(X[0], X[1], X[2], Lo, Hi, lx, ux);
  Box(Y[0], Y[1], Y[2], Lo, Hi, ly, uy);
  const double det = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  // A triangle without area has no weights; Weights would divide by zero.
  if (det == 0) return;
  for (int y = ly; y <= uy; ++y)
    for (int x = lx; x <= ux; ++x) {
      double a, b;
      Weights(X, Y, x, y, a, b);
      // The limits are inclusive, so a cell on a shared edge belongs to both triangles. Dividing
      // by the signed det makes the test work for either winding.
      if (a >= 0 && b >= 0 && a + b <= 1) Cell(x, y, a, b);
    }
}

int Clamp(double v, int H) {
  // NaN has no defined conversion to int, so it becomes cell 0. Other values round half to even,
  // 2.5 to 2, and stop at -H and H.
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(std::nearbyint(v), -double(H), double(H)));
}

// The depth of face f of the buffer at cell (x, y), as the rasteriser worked it out.
double DepthAt(const TPlain& D, int f, int x, int y) {
  const auto& P = D.P[static_cast<size_t>(f)];
  const double X[3] = {P[0].x, P[1].x, P[2].x}, Y[3] = {P[0].y, P[1].y, P[2].y};
  double a, b;
  Weights(X, Y, x, y, a, b);
  return P[0].z + a * (P[1].z - P[0].z) + b * (P[2].z - P[0].z);
}

// Lit-texel map [y * T + x] for light direction L.
std::vector<uint8_t> PlainLitMap(const TOBJState& M, const TDbl3D& L, int T, TPlain& D) {
  TDbl3D l;
  NormalizeDbl3D(L, l);
  // A face seen edge-on within the rounding of the two vectors' lengths has a dot of 0.
  std::vector<double> Dot(M.Count);
  for (int f = 0; f < M.Count; ++f) {
    const TDbl3D& n = M.Faces[f].FaceN;
    Dot[f] = DotDbl3D(l, n);
    if (std::fabs(Dot[f]) <= 64 * 2.220446049250313e-16 * std::hypot(l.x, l.y, l.z) * std::hypot(n.x, n.y, n.z))
      Dot[f] = 0;
  }
  // The angles that turn L onto +z; L = (0, 0, 1) gives A = 0 and B = -pi/2.
  const double A = -std::atan2(std::sqrt(L.x * L.x + L.y * L.y), L.z);
  const double B = -std::atan2(L.y, L.x) - std::acos(-1.0) / 2;
  const TSpace S = SpaceOf(M);
  const int H = S.Half;
  D.P.assign(static_cast<size_t>(M.Count), {});
  double Lx = 1e300, Hx = -1e300, Ly = 1e300, Hy = -1e300;
  for (int f = 0; f < M.Count; ++f)
    for (int k = 0; k < 3; ++k) {
      const TDbl3D P = D.P[f][k] = Light(M.Faces[f].V[k], A, B, S.Scale);
      Lx = std::min(Lx, P.x), Hx = std::max(Hx, P.x), Ly = std::min(Ly, P.y), Hy = std::max(Hy, P.y);
    }
  // The extra cell on each side leaves room for rounding in the inside test, since the raster
  // below writes through At without asking Has.
  D.X0 = Clamp(std::floor(Lx) - 1, H), D.X1 = Clamp(std::ceil(Hx) + 1, H);
  D.Y0 = Clamp(std::floor(Ly) - 1, H), D.Y1 = Clamp(std::ceil(Hy) + 1, H);
  D.Face.assign(static_cast<size_t>(D.X1 - D.X0 + 1) * (D.Y1 - D.Y0 + 1), -1);
  for (int f = 0; f < M.Count; ++f) {
    // Lit faces have negative dots. Faces turned slightly away still cast shadows; only a dot
    // above 0.5, under 60 degrees between the light vector and a unit normal, leaves a face out.
    if (Dot[f] > 0.5) continue;
    const auto& P = D.P[f];
    const double X[3] = {P[0].x, P[1].x, P[2].x}, Y[3] = {P[0].y, P[1].y, P[2].y};
    Raster(X, Y, -H, H, [&](int x, int y, double a, double b) {
      const double z = P[0].z + a * (P[1].z - P[0].z) + b * (P[2].z - P[0].z);
      int& C = D.At(x, y);
      // On equal depth the earlier face stays, so face order decides ties. An empty cell takes a
      // face only above the empty depth of -65535.
      if (C < 0 ? z > -65535.0 : z > DepthAt(D, C, x, y)) C = f;
    });
  }
  std::vector<uint8_t> Map(static_cast<size_t>(T) * T, 0);
  for (int f = 0; f < M.Count; ++f) {
    // Written as a negation so that a NaN dot is skipped as well as the edge-on faces set to 0
    // above.
    if (!(Dot[f] < 0)) continue;
    const TObjFace& F = M.Faces[f];
    const auto& P = D.P[f];
    double X[3], Y[3];
    // Here the triangle is rasterised in texels, u = 0.5 at T = 256 being column 128, while the
    // weights interpolate its light-space corners.
    for (int k = 0; k < 3; ++k) X[k] = T * F.UV[k].u, Y[k] = T * F.UV[k].v;
    Raster(X, Y, 0, T - 1, [&](int x, int y, double a, double b) {
      const double w = 1 - a - b;
      const double px = w * P[0].x + a * P[1].x + b * P[2].x, py = w * P[0].y + a * P[1].y + b * P[2].y;
      const double pz = w * P[0].z + a * P[1].z + b * P[2].z;
      const int cx = Clamp(px, H), cy = Clamp(py, H);
      const int C = D.Has(cx, cy) ? D.At(cx, cy) : -1;
      const double Depth = C < 0 ? -65535.0 : DepthAt(D, C, cx, cy);
      // A face never shadows itself, whatever the rounding. Behind another face a texel is lit
      // only within the bias: with Depth 512 and Bias 128, pz = 400 is lit and pz = 300 is not.
      if (C == f || Depth - S.Bias < pz) Map[static_cast<size_t>(y) * T + x] = 255;
    });
  }
  return Map;
}

// Gives each texel of alpha 0 the mean colour of the alpha 255 texels in the 5 x 5 window around
// it, cut off at the borders. Filled texels keep alpha 0, so they never feed later ones and the
// scan order does not matter. With no painted neighbour the colour stays.
void PlainEdgeFill(platform::TBitmap& Bmp, int T) {
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) {
      uint8_t* p = Bmp.ScanLine(y) + x * 4;
      if (p[3] != 0) continue;
      int Sum[3] = {0, 0, 0}, n = 0;
      for (int yy = std::max(0, y - 2); yy <= std::min(T - 1, y + 2); ++yy)
        for (int xx = std::max(0, x - 2); xx <= std::min(T - 1, x + 2); ++xx) {
          const uint8_t* q = Bmp.ScanLine(yy) + xx * 4;
          if (q[3] != 255) continue;
          for (int c = 0; c < 3; ++c) Sum[c] += q[c];
          ++n;
        }
      if (n > 0)
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::nearbyint(static_cast<double>(Sum[c]) / n));
    }
}

// Alpha doubles as the painted mark: the plain bakes set it to 0, write 255 with each painted
// texel, run the edge fill and only then make everything opaque.
void SetAlpha(platform::TBitmap& Bmp, int T, uint8_t V) {
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) Bmp.ScanLine(y)[x * 4 + 3] = V;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

void PlainShading(const TOBJState& M, platform::TBitmap& Src, platform::TBitmap& Dst, const TDbl3D& Cam,
                  const TSettings& S, TPlain& D) {
  const int T = S.TextureSize;
  // Camera axes to model axes: a camera at (0, 3, 0) gives light from (0, 0, 3).
  TDbl3D L{Cam.x, -Cam.z, Cam.y};
  std::vector<uint8_t> Map = S.SelfShadowOn ? PlainLitMap(M, L, T, D) : std::vector<uint8_t>(size_t(T) * T, 255);
  // Normals of lit faces point away from the light, so L is reversed once the map is made; a lit
  // texel then has a positive d.
  L = {-L.x, -L.y, -L.z};
  NormalizeDbl3DInPlace(L);
  SetAlpha(Dst, T, 0);
  for (int f = 0; f < M.Count; ++f) {
    const TObjFace& F = M.Faces[f];
    double X[3], Y[3];
    for (int k = 0; k < 3; ++k) X[k] = T * F.UV[k].u, Y[k] = T * F.UV[k].v;
    Raster(X, Y, 0, T - 1, [&](int x, int y, double a, double b) {
      const double w = 1 - a - b;
      TDbl3D n{w * F.N[0].x + a * F.N[1].x + b * F.N[2].x, w * F.N[0].y + a * F.N[1].y + b * F.N[2].y,
               w * F.N[0].z + a * F.N[1].z + b * F.N[2].z};
      // A blend of unit normals is shorter than one where they differ, which would darken the
      // texel.
      NormalizeDbl3DInPlace(n);
      const double d = DotDbl3D(L, n);
      const int Lit = d > 0 && Map[static_cast<size_t>(y) * T + x] == 255 ? 1 : 0;
      // With the default levels a fully lit texel gets 1.2 and a shadowed one 0.9, so a channel of
      // 100 becomes 120 or 90.
      const double k = Lit * d * S.DiffuseLevel + S.AmbientLevel;
      const uint8_t* s = Src.ScanLine(y) + x * 4;
      uint8_t* p = Dst.ScanLine(y) + x * 4;
      for (int c = 0; c < 3; ++c) p[c] = ToByte(s[c] * k);
      p[3] = 255;
    });
  }
  PlainEdgeFill(Dst, T);
  SetAlpha(Dst, T, 255);
}

void PlainProjection(const TOBJState& M, const TSourceDirEntry& E, platform::TBitmap& Src, platform::TBitmap& Dst,
                     const TSourcePlacement& Pl, const TSettings& S, TPlain& D) {
  const int T = S.TextureSize;
  std::vector<uint8_t> Map;
  // Bake type 1 needs no lit map: it paints texels whether or not the light reaches them.
  if (S.BakeType != 1) Map = PlainLitMap(M, ProjectionDirection(E), T, D);
  SetAlpha(Dst, T, 0);
  for (int f = 0; f < M.Count; ++f) {
    const TObjFace& F = M.Faces[f];
    double X[3], Y[3];
    TPicturePoint Q[3];
    for (int k = 0; k < 3; ++k) X[k] = T * F.UV[k].u, Y[k] = T * F.UV[k].v, Q[k] = PicturePoint(E, F.V[k]);
    Raster(X, Y, 0, T - 1, [&](int x, int y, double a, double b) {
      // Leaving here keeps alpha at 0 unless another face paints the texel, so the edge fill may
      // still colour it.
      if (S.BakeType != 1 && Map[static_cast<size_t>(y) * T + x] != 255) return;
      const double w = 1 - a - b;
      // SampleSource and PicturePoint are the app's own functions, not written out again here.
      const TBGR c = SampleSource(Src, w * Q[0].px + a * Q[1].px + b * Q[2].px,
                                  w * Q[0].py + a * Q[1].py + b * Q[2].py, Pl);
      uint8_t* p = Dst.ScanLine(y) + x * 4;
      p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
    });
  }
  PlainEdgeFill(Dst, T);
  SetAlpha(Dst, T, 255);
}

// Colours that make rounding ties common: k = 1.2 or 0.9 times an even channel.
void Pattern(platform::TBitmap& Bmp, int T, int Seed) {
  app_test::MakeBitmap(Bmp, T, T, [&](int x, int y) {
    // Only red depends on Seed. Blue stays within 200 to 255, so a factor of 1.2 clamps many
    // texels: 213 gives 255.6.
    return std::array<uint8_t, 3>{static_cast<uint8_t>((x * 5 + Seed) & 0xFE), static_cast<uint8_t>(y * 3 + x),
                                  static_cast<uint8_t>(200 + (x ^ y) % 56)};
  });
}

void ExpectSame(platform::TBitmap& Got, platform::TBitmap& Want, int T) {
  int Diff = 0, fx = -1, fy = -1;
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x)
      if (std::memcmp(Got.ScanLine(y) + x * 4, Want.ScanLine(y) + x * 4, 4) != 0 && Diff++ == 0) fx = x, fy = y;
  EXPECT_EQ(Diff, 0) << "first at " << fx << "," << fy;
}

TOBJState Sphere() {
  TOBJState M;
  app_test::TCountingPump Pump;
  MakeDefaultSphere(M, Pump);
  return M;
}

TOBJState Torus() {
  platform::TBitmap Bmp;
  app_test::LoadPPM("torus_256x64.ppm", Bmp);
  TOBJState M;
  app_test::TCountingPump Pump;
  LoadSculptBitmap(M, Bmp, false, Pump);
  return M;
}

TOBJState Box() {
  TOBJState M;
  app_test::TCountingPump Pump;
  LoadObjFile(M, std::string(RAVELT_SOURCE_DIR) + "/samples/box.obj", Pump);
  return M;
}

// The box three times as large: beyond two units its light space takes fewer cells per unit.
TOBJState BigBox() {
  TOBJState M = Box();
  // Scaling all axes alike leaves the directions of the normals valid, so only positions change.
  for (TObjFace& F : M.Faces)
    for (TDbl3D& V : F.V) V = {3 * V.x, 3 * V.y, 3 * V.z};
  return M;
}

}  // namespace

TEST(BakeReference, ShadingEqualsThePlainBake) {
  TPlain D;
  // Shared by all cases, so anything left over from a bake of another model or size would show as
  // a difference.
  TBakeBuffers Buffers;
  const TOBJState Models[] = {Sphere(), Torus(), Box(), BigBox()};
  struct TCase {
    int Model;
    TDbl3D Cam;
    bool SelfShadow;
    int T;
  } Cases[] = {
      {0, {0, 0, 3}, true, 256},    {0, {1.3, -2, 0.7}, true, 512}, {1, {0, 3, 0}, true, 256},
      {1, {2, 1, -1.5}, true, 256}, {1, {0.5, 0.3, 3}, false, 256}, {1, {-1, 2.5, 1}, true, 1024},
      {2, {2, 2, 2}, true, 512},    {2, {-1.5, 2.5, 1}, true, 256}, {2, {0, 0, 3}, true, 256},
      {3, {3, -1, -2}, true, 256},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "model " << C.Model << " camera " << C.Cam.x << "," << C.Cam.y << ","
                                    << C.Cam.z << " size " << C.T);
    TSettings S;
    S.TextureSize = C.T;
    S.SelfShadowOn = C.SelfShadow;
    platform::TBitmap Src, Got, Want;
    Pattern(Src, C.T, 0);
    // Both targets start with the same colours because texels beyond the reach of the edge fill
    // keep theirs.
    Pattern(Got, C.T, 7);
    Pattern(Want, C.T, 7);
    app_test::TCountingPump Pump;
    BakeShading(Models[C.Model], Src, Got, Pump, C.Cam.x, C.Cam.y, C.Cam.z, S, Buffers);
    PlainShading(Models[C.Model], Src, Want, C.Cam, S, D);
    ExpectSame(Got, Want, C.T);
  }
}

TEST(BakeReference, ProjectionEqualsThePlainBake) {
  TPlain D;
  TBakeBuffers Buffers;
  const TOBJState Models[] = {Torus(), Box(), Sphere()};
  platform::TBitmap Src;
  Pattern(Src, 200, 3);
  // The fractional placement makes samples fall between source pixels, so the blending is
  // exercised.
  const TSourcePlacement Pl{20.5, 10, 220, 230.75};
  for (int Model = 0; Model < 3; ++Model)
    for (int Dir = 0; Dir < 6; ++Dir)
      for (int Type : {0, 1}) {
        // Type 0 runs for all 18 pairs of model and direction, type 1 only for the torus from
        // directions 0 and 1: 20 bakes in all.
        if (Type == 1 && (Dir > 1 || Model > 0)) continue;
        SCOPED_TRACE(testing::Message() << "model " << Model << " direction " << Dir << " type " << Type);
        TSettings S;
        S.TextureSize = 256;
        S.BakeType = Type;
        platform::TBitmap Got, Want;
        Pattern(Got, 256, 5);
        Pattern(Want, 256, 5);
        app_test::TCountingPump Pump;
        BakeFromSource(Models[Model], SourceDirTable[Dir], Pump, Got, Src, Pl, S, Buffers);
        PlainProjection(Models[Model], SourceDirTable[Dir], Src, Want, Pl, S, D);
        ExpectSame(Got, Want, 256);
      }
}
