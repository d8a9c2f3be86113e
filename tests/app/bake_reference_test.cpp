// The bakes against a plain version written out again from their description: every cell
// of every face's box tested with the divisions as written, no spans, no shortcuts. The
// fast paths must give the same bytes on curved models, where self shadow, rounding ties
// and overlapping faces all occur.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/depth_buffer.h"
#include "app/projection_bake.h"
#include "app/sculpt_reader.h"
#include "app/settings.h"
#include "app/shading_bake.h"
#include "app_test_support.h"

using namespace app;

namespace {

constexpr int H = 1024, Side = 2049;

struct TCell {
  double Depth = -65535.0;
  int Face = -1;
};

struct TPlain {
  std::vector<TCell> Buf = std::vector<TCell>(static_cast<size_t>(Side) * Side);
  TCell& At(int x, int y) { return Buf[static_cast<size_t>(x + H) * Side + (y + H)]; }
};

void Box(double a, double b, double c, int Lo, int Hi, int& From, int& To) {
  From = std::max(Lo, static_cast<int>(std::trunc(std::min({a, b, c}))) - 1);
  To = std::min(Hi, static_cast<int>(std::trunc(std::max({a, b, c}))) + 1);
}

TDbl3D Light(const TDbl3D& p, double A, double B) {
  const double x = std::cos(B) * p.x - std::sin(B) * p.y, y1 = std::sin(B) * p.x + std::cos(B) * p.y;
  const double y = std::cos(A) * y1 - std::sin(A) * p.z, z = std::sin(A) * y1 + std::cos(A) * p.z;
  return {x * 1024, y * 1024, z * 1024};
}

// Calls Fn(x, y, a, b) for every cell of the box inside the triangle.
template <class Fn>
void Raster(const double X[3], const double Y[3], int Lo, int Hi, Fn Cell) {
  int lx, ux, ly, uy;
  Box(X[0], X[1], X[2], Lo, Hi, lx, ux);
  Box(Y[0], Y[1], Y[2], Lo, Hi, ly, uy);
  const double det = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (det == 0) return;
  for (int y = ly; y <= uy; ++y)
    for (int x = lx; x <= ux; ++x) {
      const double a = ((x - X[0]) * (Y[2] - Y[0]) - (y - Y[0]) * (X[2] - X[0])) / det;
      const double b = ((y - Y[0]) * (X[1] - X[0]) - (x - X[0]) * (Y[1] - Y[0])) / det;
      if (a >= 0 && b >= 0 && a + b <= 1) Cell(x, y, a, b);
    }
}

int Clamp1024(double v) { return static_cast<int>(std::clamp(std::nearbyint(v), -1024.0, 1024.0)); }

// Lit-texel map [y * T + x] for light direction L.
std::vector<uint8_t> PlainLitMap(const TOBJState& M, const TDbl3D& L, int T, TPlain& D) {
  TDbl3D l;
  NormalizeDbl3D(L, l);
  std::vector<double> Dot(M.Count);
  for (int f = 0; f < M.Count; ++f) Dot[f] = DotDbl3D(l, M.Faces[f].FaceN);
  const double A = -std::atan2(std::sqrt(L.x * L.x + L.y * L.y), L.z);
  const double B = -std::atan2(L.y, L.x) - std::acos(-1.0) / 2;
  std::fill(D.Buf.begin(), D.Buf.end(), TCell{});
  for (int f = 0; f < M.Count; ++f) {
    if (Dot[f] > 0.5) continue;
    TDbl3D P[3];
    for (int k = 0; k < 3; ++k) P[k] = Light(M.Faces[f].V[k], A, B);
    const double X[3] = {P[0].x, P[1].x, P[2].x}, Y[3] = {P[0].y, P[1].y, P[2].y};
    Raster(X, Y, -H, H, [&](int x, int y, double a, double b) {
      const double z = P[0].z + a * (P[1].z - P[0].z) + b * (P[2].z - P[0].z);
      TCell& C = D.At(x, y);
      if (z > C.Depth) C = {z, f};
    });
  }
  std::vector<uint8_t> Map(static_cast<size_t>(T) * T, 0);
  for (int f = 0; f < M.Count; ++f) {
    if (Dot[f] > 0) continue;
    const TObjFace& F = M.Faces[f];
    TDbl3D P[3];
    double X[3], Y[3];
    for (int k = 0; k < 3; ++k) P[k] = Light(F.V[k], A, B), X[k] = T * F.UV[k].u, Y[k] = T * F.UV[k].v;
    Raster(X, Y, 0, T - 1, [&](int x, int y, double a, double b) {
      const double w = 1 - a - b;
      const double px = w * P[0].x + a * P[1].x + b * P[2].x, py = w * P[0].y + a * P[1].y + b * P[2].y;
      const double pz = w * P[0].z + a * P[1].z + b * P[2].z;
      const TCell& C = D.At(Clamp1024(px), Clamp1024(py));
      if (C.Face == f || C.Depth - 128 < pz) Map[static_cast<size_t>(y) * T + x] = 255;
    });
  }
  return Map;
}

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

void SetAlpha(platform::TBitmap& Bmp, int T, uint8_t V) {
  for (int y = 0; y < T; ++y)
    for (int x = 0; x < T; ++x) Bmp.ScanLine(y)[x * 4 + 3] = V;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

void PlainShading(const TOBJState& M, platform::TBitmap& Src, platform::TBitmap& Dst, const TDbl3D& Cam,
                  const TSettings& S, TPlain& D) {
  const int T = S.TextureSize;
  TDbl3D L{Cam.x, -Cam.z, Cam.y};
  std::vector<uint8_t> Map = S.SelfShadowOn ? PlainLitMap(M, L, T, D) : std::vector<uint8_t>(size_t(T) * T, 255);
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
      NormalizeDbl3DInPlace(n);
      const double d = DotDbl3D(L, n);
      const int Lit = d > 0 && Map[static_cast<size_t>(y) * T + x] == 255 ? 1 : 0;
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
  if (S.BakeType != 1) Map = PlainLitMap(M, ProjectionDirection(E), T, D);
  SetAlpha(Dst, T, 0);
  for (int f = 0; f < M.Count; ++f) {
    const TObjFace& F = M.Faces[f];
    double X[3], Y[3];
    TPicturePoint Q[3];
    for (int k = 0; k < 3; ++k) X[k] = T * F.UV[k].u, Y[k] = T * F.UV[k].v, Q[k] = PicturePoint(E, F.V[k]);
    Raster(X, Y, 0, T - 1, [&](int x, int y, double a, double b) {
      if (S.BakeType != 1 && Map[static_cast<size_t>(y) * T + x] != 255) return;
      const double w = 1 - a - b;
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

}  // namespace

TEST(BakeReference, ShadingEqualsThePlainBake) {
  TPlain D;
  TBakeBuffers Buffers;
  const TOBJState Models[] = {Sphere(), Torus()};
  struct TCase {
    int Model;
    TDbl3D Cam;
    bool SelfShadow;
    int T;
  } Cases[] = {
      {0, {0, 0, 3}, true, 256},    {0, {1.3, -2, 0.7}, true, 512}, {1, {0, 3, 0}, true, 256},
      {1, {2, 1, -1.5}, true, 256}, {1, {0.5, 0.3, 3}, false, 256}, {1, {-1, 2.5, 1}, true, 1024},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "model " << C.Model << " camera " << C.Cam.x << "," << C.Cam.y << ","
                                    << C.Cam.z << " size " << C.T);
    TSettings S;
    S.TextureSize = C.T;
    S.SelfShadowOn = C.SelfShadow;
    platform::TBitmap Src, Got, Want;
    Pattern(Src, C.T, 0);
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
  const TOBJState M = Torus();
  platform::TBitmap Src;
  Pattern(Src, 200, 3);
  const TSourcePlacement Pl{20.5, 10, 220, 230.75};
  for (int Dir = 0; Dir < 6; ++Dir)
    for (int Type : {0, 1}) {
      if (Type == 1 && Dir > 1) continue;
      SCOPED_TRACE(testing::Message() << "direction " << Dir << " type " << Type);
      TSettings S;
      S.TextureSize = 256;
      S.BakeType = Type;
      platform::TBitmap Got, Want;
      Pattern(Got, 256, 5);
      Pattern(Want, 256, 5);
      app_test::TCountingPump Pump;
      BakeFromSource(M, SourceDirTable[Dir], Pump, Got, Src, Pl, S, Buffers);
      PlainProjection(M, SourceDirTable[Dir], Src, Want, Pl, S, D);
      ExpectSame(Got, Want, 256);
    }
}
