#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <random>
#include <vector>

#include "app/depth_buffer.h"
#include "app/face_model.h"
#include "app/obj_reader.h"
#include "app/projection_bake.h"
#include "app/sculpt_reader.h"
#include "app/settings.h"
#include "app/shading_bake.h"
#include "app_test_support.h"
#include "platform/rtl/sysutils.h"

using namespace app;
using app_test::PixelAt;
using app_test::TCountingPump;

namespace {

TOBJState LoadMap(const char* Name) {
  platform::TBitmap Bmp;
  app_test::LoadPPM(Name, Bmp);
  TOBJState M;
  TCountingPump Pump;
  LoadSculptBitmap(M, Bmp, false, Pump);
  return M;
}

void Texture(platform::TBitmap& Bmp, int32_t T, uint8_t r, uint8_t g, uint8_t b) {
  app_test::MakeBitmap(Bmp, T, T, [&](int32_t, int32_t) { return std::array<uint8_t, 3>{r, g, b}; });
}

// Light from +z in model space: the scene camera on its y axis.
constexpr double CamX = 0, CamY = 3, CamZ = 0;

}  // namespace

TEST(DepthBuffer, LightAnglesAndLightSpace) {
  double A, B;
  LightAngles({0, 0, 1}, A, B);
  EXPECT_EQ(A, 0);
  EXPECT_DOUBLE_EQ(B, -std::numbers::pi / 2);
  const TDbl3D P = ToLightSpace({0.25, 0.5, 0.75}, A, B);
  EXPECT_NEAR(P.x, 512, 1e-9);  // y * 1024
  EXPECT_NEAR(P.y, -256, 1e-9);  // -x * 1024
  EXPECT_NEAR(P.z, 768, 1e-9);
}

TEST(DepthBuffer, NearestFaceWinsAndTheWholeModelLiesInTheBuffer) {
  // Two faces over the same area facing the light; the one nearer (larger z) wins. The far
  // one reaches three units out: beyond two, the light space takes fewer cells per unit,
  // so that its corners still lie in the buffer.
  TOBJState M;
  M.Count = 3;
  M.Faces.resize(3);
  auto Set = [&](int f, TDbl3D a, TDbl3D b, TDbl3D c) { M.Faces[f].V[0] = a, M.Faces[f].V[1] = b, M.Faces[f].V[2] = c; };
  Set(0, {-3, -3, -0.5}, {-3, 3, -0.5}, {3, -3, -0.5});
  Set(1, {-0.5, -0.5, 0.25}, {-0.5, 0.5, 0.25}, {0.5, -0.5, 0.25});
  Set(2, {0, 0, 0.9}, {0.5, 0.5, 0.9}, {1, 1, 0.9});  // edge-on: det = 0
  TDArray Dots = {-1, -1, -1};
  double A, B;
  LightAngles({0, 0, 1}, A, B);
  TLightDepthBuffer Buf;
  BuildLightDepth(M, Dots, A, B, Buf);
  const double s = Buf.Space().Scale;
  EXPECT_DOUBLE_EQ(s, 2048 / std::hypot(3.0, 3.0, 0.5));
  EXPECT_DOUBLE_EQ(Buf.Space().Bias, s / 8);
  // Light-space cell (x, y) is model (-y / s, x / s); both faces cover x + y <= 0.
  auto Cell = [&](double x, double y) {
    return Buf.At(static_cast<int32_t>(std::nearbyint(y * s)), static_cast<int32_t>(std::nearbyint(-x * s)));
  };
  EXPECT_EQ(Cell(-2.9, 2.8).Face, 0);  // by the corner (-3, 3)
  EXPECT_EQ(Cell(2.8, -2.9).Face, 0);  // by the corner (3, -3)
  EXPECT_EQ(Cell(-2.9, -2.9).Face, 0);
  EXPECT_EQ(Cell(2.9, 2.9).Face, -1);
  EXPECT_EQ(Buf.At(0, 0).Face, 1);
  EXPECT_NEAR(Buf.At(0, 0).Depth, 0.25 * s, 1e-9);
  EXPECT_EQ(Cell(-0.4, -0.4).Face, 1);

  // Faces turned away by more than the loose filter are left out.
  Dots = {0.6, 0.6, 0.6};
  BuildLightDepth(M, Dots, A, B, Buf);
  EXPECT_EQ(Buf.At(0, 0).Face, -1);
  EXPECT_EQ(Cell(-2.9, -2.9).Depth, EmptyDepth);

  // Within two units of the origin a model takes 1024 cells per unit.
  Set(0, {-1.2, -1.2, -0.5}, {-1.2, 1.2, -0.5}, {1.2, -1.2, -0.5});
  Dots = {-1, -1, -1};
  BuildLightDepth(M, Dots, A, B, Buf);
  EXPECT_EQ(Buf.Space().Scale, 1024);
  EXPECT_EQ(Buf.Space().Bias, 128);
  EXPECT_EQ(Buf.At(1126, 1178).Face, 0);    // model (-1.15, 1.10)
  EXPECT_EQ(Buf.At(1178, -1126).Face, -1);  // model (1.10, 1.15)
}

TEST(ShadingBake, PlaneLitStraightOn) {
  const TOBJState M = LoadMap("plane_64x64.ppm");
  TSettings S;
  TBakeBuffers Buffers;
  platform::TBitmap Src, On, Off;
  Texture(Src, 512, 100, 220, 200);  // red, green, blue
  Texture(On, 512, 0, 0, 0);
  Texture(Off, 512, 0, 0, 0);
  TCountingPump Pump;
  BakeShading(M, Src, On, Pump, CamX, CamY, CamZ, S, Buffers);
  S.SelfShadowOn = false;
  BakeShading(M, Src, Off, Pump, CamX, CamY, CamZ, S, Buffers);
  for (int32_t y = 0; y < 512; ++y)
    for (int32_t x = 0; x < 512; ++x) {
      const app_test::TPx p = PixelAt(On, x, y), q = PixelAt(Off, x, y);
      ASSERT_EQ(p.r, 120) << x << "," << y;  // Round(100 * 1.2)
      ASSERT_EQ(p.g, 255) << x << "," << y;  // 220 * 1.2 clamped
      ASSERT_EQ(p.b, 240) << x << "," << y;  // Round(200 * 1.2)
      ASSERT_EQ(p.a, 255);
      ASSERT_TRUE(p.r == q.r && p.g == q.g && p.b == q.b) << x << "," << y;
    }
  EXPECT_EQ(Pump.Position(), 0);
  EXPECT_EQ(Pump.Maxima.back(), 2048);
}

TEST(ShadingBake, LowerOfTwoStackedPlanesIsInShadow) {
  const TOBJState M = LoadMap("stacked_planes_64x64.ppm");
  TSettings S;
  TBakeBuffers Buffers;
  platform::TBitmap Src, On, Off;
  Texture(Src, 512, 100, 220, 200);
  Texture(On, 512, 0, 0, 0);
  Texture(Off, 512, 0, 0, 0);
  TCountingPump Pump;
  BakeShading(M, Src, On, Pump, CamX, CamY, CamZ, S, Buffers);
  S.SelfShadowOn = false;
  BakeShading(M, Src, Off, Pump, CamX, CamY, CamZ, S, Buffers);
  // Upper plane: texture rows up to 15/32 of the texture; lower plane from 16/32 on.
  for (int32_t y : {24, 100, 200}) {
    for (int32_t x : {40, 256, 470}) {
      const app_test::TPx p = PixelAt(On, x, y);
      EXPECT_EQ(p.b, 240) << x << "," << y;
    }
  }
  for (int32_t y : {300, 400, 480}) {
    for (int32_t x : {40, 256, 470}) {
      const app_test::TPx p = PixelAt(On, x, y), q = PixelAt(Off, x, y);
      EXPECT_EQ(p.r, 90) << x << "," << y;  // ambient only: Round(100 * 0.9)
      EXPECT_EQ(p.g, 198) << x << "," << y;
      EXPECT_EQ(p.b, 180) << x << "," << y;
      EXPECT_EQ(q.b, 240) << x << "," << y;  // lit without self shadow
    }
  }
}

TEST(ShadingBake, ShadeFactor) {
  TSettings S;
  EXPECT_DOUBLE_EQ(ShadeFactor(1, 1, S), 1.2);
  EXPECT_DOUBLE_EQ(ShadeFactor(0.5, 0, S), 0.9);
}

TEST(ShadingBake, EdgeFillGrowsThePaintedAreaByTwo) {
  platform::TBitmap Bmp;
  Texture(Bmp, 16, 0, 0, 255);
  SetColorAlpha(Bmp, 0);
  // Painted: columns 8..9 of rows 4..11, two colours.
  for (int32_t y = 4; y < 12; ++y)
    for (int32_t x = 8; x < 10; ++x) {
      uint8_t* p = Bmp.ScanLine(y) + x * 4;
      p[0] = 0, p[1] = x == 8 ? 10 : 21, p[2] = 200, p[3] = 255;
    }
  EdgeFillTexture(Bmp);
  // Two to the left: only column 8 within reach.
  EXPECT_EQ(PixelAt(Bmp, 6, 7).g, 10);
  EXPECT_EQ(PixelAt(Bmp, 6, 7).a, 0);
  // One to the left: columns 8 and 9, mean 15.5 rounds to 16.
  EXPECT_EQ(PixelAt(Bmp, 7, 7).g, 16);
  EXPECT_EQ(PixelAt(Bmp, 7, 7).r, 200);
  // Three away keeps its colour.
  EXPECT_EQ(PixelAt(Bmp, 5, 7).b, 255);
  EXPECT_EQ(PixelAt(Bmp, 5, 7).g, 0);
  EXPECT_EQ(PixelAt(Bmp, 8, 1).b, 255);
  EXPECT_EQ(PixelAt(Bmp, 8, 2).r, 200);
}

// The fill that also makes every pixel opaque gives the bytes of the fill followed by
// SetColorAlpha(255), on sizes that leave fewer rows than the fill's window at either end
// and on rows with nothing to fill between rows with much.
TEST(ShadingBake, OpaqueEdgeFillIsTheFillThenOpaque) {
  std::mt19937 rng(9);
  for (int32_t size : {1, 2, 3, 4, 5, 7, 16, 33}) {
    platform::TBitmap a, b;
    for (platform::TBitmap* m : {&a, &b}) {
      m->SetPixelFormat(platform::TPixelFormat::pf32bit);
      m->SetSize(size, size);
    }
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size * 4; ++x) {
        const bool band = (y / 3) % 2 == 0;  // rows all painted, then rows with holes
        uint8_t v = static_cast<uint8_t>(rng());
        if (x % 4 == 3) v = band || rng() % 3 ? 255 : 0;
        a.ScanLine(y)[x] = b.ScanLine(y)[x] = v;
      }
    EdgeFillTexture(a);
    SetColorAlpha(a, 255);
    EdgeFillTextureOpaque(b);
    for (int32_t y = 0; y < size; ++y)
      EXPECT_EQ(std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<size_t>(size) * 4), 0) << size << ": row " << y;
  }
}

TEST(ShadingBake, TexelsFarFromTheModelKeepTheirColour) {
  // One face covering a small triangle of the texture.
  TOBJState M;
  M.Count = 1;
  M.Faces.resize(1);
  TObjFace& F = M.Faces[0];
  F.V[0] = {0, 0, 0}, F.V[1] = {0, -0.5, 0}, F.V[2] = {0.5, 0, 0};
  F.UV[0] = {0.25, 0.25, 0}, F.UV[1] = {0.25, 0.5, 0}, F.UV[2] = {0.5, 0.25, 0};
  TCountingPump Pump;
  ComputeModelNormals(M, Pump);
  TSettings S;
  TBakeBuffers Buffers;
  platform::TBitmap Src, Dst;
  Texture(Src, 512, 100, 100, 100);
  Texture(Dst, 512, 1, 2, 3);
  BakeShading(M, Src, Dst, Pump, CamX, CamY, CamZ, S, Buffers);
  EXPECT_EQ(PixelAt(Dst, 150, 150).r, 120);
  EXPECT_EQ(PixelAt(Dst, 126, 150).r, 120);  // two left of the painted edge at 128
  EXPECT_EQ(PixelAt(Dst, 125, 150).r, 1);    // three left
  EXPECT_EQ(PixelAt(Dst, 400, 400).b, 3);
  EXPECT_EQ(PixelAt(Dst, 400, 400).a, 255);
}

namespace {

// The sampling of the projection bake written out again from its description.
std::array<uint8_t, 3> Sample(platform::TBitmap& Src, double px, double py, double ox, double oy, double w, double h) {
  const int W = Src.Width(), H = Src.Height();
  const double sx = (W - 1) * (256 * px - 255 * ox) / (255 * w);
  const double sy = (H - 1) * (256 * py - 255 * oy) / (255 * h);
  if (sx < 0 || sx > W - 1 || sy < 0 || sy > H - 1) return {255, 255, 255};
  const int ix = static_cast<int>(std::trunc(sx)), iy = static_cast<int>(std::trunc(sy));
  const double fx = sx - ix, fy = sy - iy;
  auto At = [&](int x, int y, int c) { return static_cast<double>(Src.ScanLine(y)[x * 4 + c]); };
  std::array<uint8_t, 3> Out{};
  for (int c = 0; c < 3; ++c) {
    double v;
    if (fx != 0 && fy != 0)
      v = At(ix, iy, c) * ((1 - fx) * (1 - fy)) + At(ix + 1, iy, c) * (fx * (1 - fy)) +
          At(ix, iy + 1, c) * ((1 - fx) * fy) + At(ix + 1, iy + 1, c) * (fx * fy);
    else if (fx != 0)
      v = At(ix, iy, c) * (1 - fx) + At(ix + 1, iy, c) * fx;
    else if (fy != 0)
      v = At(ix, iy, c) * (1 - fy) + At(ix, iy + 1, c) * fy;
    else
      v = At(ix, iy, c);
    Out[c] = static_cast<uint8_t>(std::nearbyint(v));  // blue, green, red
  }
  return Out;
}

void ExpectedXRay(const TOBJState& M, platform::TBitmap& Src, platform::TBitmap& Want, int T, double ox, double oy,
                  double w, double h) {
  for (int f = 0; f < M.Count; ++f) {
    const TObjFace& F = M.Faces[f];
    double X[3], Y[3], px[3], py[3];
    for (int k = 0; k < 3; ++k) {
      X[k] = T * F.UV[k].u, Y[k] = T * F.UV[k].v;
      px[k] = 127 * F.V[k].x + 127;  // entry 0: x ascending, y descending
      py[k] = 128 - 127 * F.V[k].y;
    }
    const int lx = std::max(0, static_cast<int>(std::trunc(std::min({X[0], X[1], X[2]}))) - 1);
    const int ux = std::min(T - 1, static_cast<int>(std::trunc(std::max({X[0], X[1], X[2]}))) + 1);
    const int ly = std::max(0, static_cast<int>(std::trunc(std::min({Y[0], Y[1], Y[2]}))) - 1);
    const int uy = std::min(T - 1, static_cast<int>(std::trunc(std::max({Y[0], Y[1], Y[2]}))) + 1);
    const double det = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (det == 0) continue;
    for (int y = ly; y <= uy; ++y)
      for (int x = lx; x <= ux; ++x) {
        const double a = ((x - X[0]) * (Y[2] - Y[0]) - (y - Y[0]) * (X[2] - X[0])) / det;
        const double b = ((y - Y[0]) * (X[1] - X[0]) - (x - X[0]) * (Y[1] - Y[0])) / det;
        if (!(a >= 0 && b >= 0 && a + b <= 1)) continue;
        const auto c = Sample(Src, (1 - a - b) * px[0] + a * px[1] + b * px[2],
                              (1 - a - b) * py[0] + a * py[1] + b * py[2], ox, oy, w, h);
        uint8_t* p = Want.ScanLine(y) + x * 4;
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
      }
  }
}

}  // namespace

TEST(ProjectionBake, XRayOfAGradientMatchesTheSamplingFormula) {
  const TOBJState M = LoadMap("plane_64x64.ppm");
  platform::TBitmap Src;
  app_test::MakeBitmap(Src, 256, 256, [](int32_t x, int32_t y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>((x + y) / 2)};
  });
  TSettings S;
  S.BakeType = 1;
  TBakeBuffers Buffers;
  struct Place {
    double ox, oy, w, h;
  } Placements[] = {{0, 0, 256, 256}, {40.5, 30, 150, 170.25}};
  for (const Place& P : Placements) {
    SCOPED_TRACE(P.ox);
    platform::TBitmap Got, Want;
    Texture(Got, 512, 0, 0, 0);
    Texture(Want, 512, 0, 0, 0);
    TCountingPump Pump;
    BakeFromSource(M, SourceDirTable[0], Pump, Got, Src, TSourcePlacement{P.ox, P.oy, P.w, P.h}, S, Buffers);
    ExpectedXRay(M, Src, Want, 512, P.ox, P.oy, P.w, P.h);
    int32_t White = 0;
    for (int32_t y = 0; y < 512; ++y)
      for (int32_t x = 0; x < 512; ++x) {
        const app_test::TPx g = PixelAt(Got, x, y), w = PixelAt(Want, x, y);
        ASSERT_TRUE(g.b == w.b && g.g == w.g && g.r == w.r) << x << "," << y;
        ASSERT_EQ(g.a, 255);
        White += g.r == 255 && g.g == 255 && g.b == 255;
      }
    if (P.ox > 0) {
      EXPECT_GT(White, 10000);
      // The top-left corner of the plane projects left of and above the placement.
      EXPECT_EQ(PixelAt(Got, 0, 0).r, 255);
      EXPECT_EQ(PixelAt(Got, 0, 0).b, 255);
    }
  }
}

TEST(ProjectionBake, SunraysPaintsOnlyTexelsFacingTheDirection) {
  const TOBJState M = LoadMap("plane_64x64.ppm");
  platform::TBitmap Src;
  Texture(Src, 256, 9, 8, 7);
  TSettings S;  // "Sunrays"
  TBakeBuffers Buffers;
  platform::TBitmap Dst;
  Texture(Dst, 512, 1, 2, 3);
  TCountingPump Pump;
  // From -z the plane's faces turn away: nothing is painted.
  BakeFromSource(M, SourceDirTable[1], Pump, Dst, Src, TSourcePlacement{}, S, Buffers);
  EXPECT_EQ(PixelAt(Dst, 100, 100).r, 1);
  EXPECT_EQ(PixelAt(Dst, 100, 100).a, 255);
  // From +z every texel sees the picture.
  BakeFromSource(M, SourceDirTable[0], Pump, Dst, Src, TSourcePlacement{}, S, Buffers);
  EXPECT_EQ(PixelAt(Dst, 100, 100).r, 9);
  EXPECT_EQ(PixelAt(Dst, 511, 0).b, 7);
  EXPECT_EQ(Buffers.Shadow.Size(), 0);
}

TEST(ProjectionBake, SampleSource) {
  platform::TBitmap Src;
  app_test::MakeBitmap(Src, 256, 256, [](int32_t x, int32_t y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0};
  });
  // With the placement reset a 256 x 256 picture maps one to one.
  EXPECT_EQ(SampleSource(Src, 17, 201, TSourcePlacement{}), (TBGR{0, 201, 17}));
  EXPECT_EQ(SampleSource(Src, 255, 255, TSourcePlacement{}), (TBGR{0, 255, 255}));
  EXPECT_EQ(SampleSource(Src, -0.5, 3, TSourcePlacement{}), (TBGR{255, 255, 255}));
  // A placement without width gives no position: white, never a read outside.
  EXPECT_EQ(SampleSource(Src, 0, 3, TSourcePlacement{0, 0, 0, 256}), (TBGR{255, 255, 255}));
  EXPECT_EQ(SampleSource(Src, 10, 3, TSourcePlacement{0, 0, 0, 256}), (TBGR{255, 255, 255}));
  platform::TBitmap Empty;
  Empty.SetPixelFormat(platform::TPixelFormat::pf32bit);
  EXPECT_EQ(SampleSource(Empty, 10, 3, TSourcePlacement{}), (TBGR{255, 255, 255}));
}

// With the placement reset every face of the sample box lies inside the picture, corners on its
// edges included: no texel comes out white from a picture without white, from any of the six
// directions, Sunrays and X-ray alike (the interpolated position of a corner on the edge could
// round a step past it and sample as outside).
TEST(ProjectionBake, FacesOnThePicturesEdgeTakeTheEdgePixels) {
  TOBJState M;
  TCountingPump Load;
  LoadObjFile(M, std::string(RAVELT_SOURCE_DIR) + "/samples/box.obj", Load);
  ASSERT_GT(M.Count, 0);
  platform::TBitmap Src;
  app_test::MakeBitmap(Src, 200, 150, [](int32_t x, int32_t y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 40};
  });
  TBakeBuffers Buffers;
  for (int32_t bake : {0, 1}) {
    for (int32_t dir = 0; dir < 6; ++dir) {
      SCOPED_TRACE("bake " + std::to_string(bake) + " direction " + std::to_string(dir));
      TSettings S;
      S.BakeType = bake;
      platform::TBitmap Dst;
      Texture(Dst, 512, 1, 2, 3);
      TCountingPump Pump;
      BakeFromSource(M, SourceDirTable[dir], Pump, Dst, Src, TSourcePlacement{}, S, Buffers);
      int32_t white = 0, painted = 0;
      for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 512; ++x) {
          const app_test::TPx p = PixelAt(Dst, x, y);
          white += p.r == 255 && p.g == 255 && p.b == 255;
          painted += !(p.r == 3 && p.g == 2 && p.b == 1);
        }
      EXPECT_EQ(white, 0);
      EXPECT_GT(painted, 1000);
    }
  }
}

TEST(ProjectionBake, DirectionTable) {
  const TDbl3D P{0.5, -0.25, 1};
  const TPicturePoint Q = PicturePoint(SourceDirTable[0], P);
  EXPECT_DOUBLE_EQ(Q.px, 127 * 0.5 + 127);
  EXPECT_DOUBLE_EQ(Q.py, 128 + 127 * 0.25);
  EXPECT_DOUBLE_EQ(Q.depth, 254);
  const TDbl3D D = ProjectionDirection(SourceDirTable[2]);
  EXPECT_EQ(D.x, -1);
  EXPECT_EQ(D.y, 0);
  EXPECT_EQ(D.z, 0);
  EXPECT_EQ(ProjectionDirection(SourceDirTable[5]).y, 1);
}

TEST(Bakes, BitmapsThatDoNotFitTheTextureSizeAreRefused) {
  const TOBJState M = LoadMap("plane_64x64.ppm");
  TSettings S;
  TBakeBuffers Buffers;
  platform::TBitmap Small, Good, Src24;
  Texture(Small, 256, 1, 1, 1);
  Texture(Good, 512, 1, 1, 1);
  Texture(Src24, 64, 1, 1, 1);
  Src24.SetPixelFormat(platform::TPixelFormat::pf24bit);
  TCountingPump Pump;
  EXPECT_THROW(BakeShading(M, Good, Small, Pump, CamX, CamY, CamZ, S, Buffers), platform::Exception);
  EXPECT_THROW(BakeShading(M, Small, Good, Pump, CamX, CamY, CamZ, S, Buffers), platform::Exception);
  EXPECT_THROW(BakeFromSource(M, SourceDirTable[0], Pump, Good, Src24, TSourcePlacement{}, S, Buffers),
               platform::Exception);
  EXPECT_FALSE(Pump.Busy());
  EXPECT_EQ(Buffers.Shadow.Size(), 0);
  // An empty source picture paints white.
  platform::TBitmap Empty;
  Empty.SetPixelFormat(platform::TPixelFormat::pf32bit);
  Empty.SetSize(0, 0);
  S.BakeType = 1;
  BakeFromSource(M, SourceDirTable[0], Pump, Good, Empty, TSourcePlacement{}, S, Buffers);
  EXPECT_EQ(PixelAt(Good, 10, 10).g, 255);
}

TEST(Bakes, RoundingHelpersMatchTheRuntimeRound) {
  for (double v : {0.5, 1.5, 2.5, 254.5, 255.49, -0.5, -1.5, -2.5, 1023.5, -1024.5, 0.49999999999999994, 3.0})
    EXPECT_EQ(RoundHalfEven(v), std::nearbyint(v)) << v;
  EXPECT_EQ(RoundClamp(1024.6, -1024, 1024), 1024);
  EXPECT_EQ(RoundClamp(-2000, -1024, 1024), -1024);
  EXPECT_EQ(RoundClamp(std::nan(""), -1024, 1024), 0);
  EXPECT_EQ(RoundClamp(-7.5, -1024, 1024), -8);
}

namespace {

// A face at height z over the model square's lower-left half, facing down, with a quarter
// of the texture from (u0, v0).
TObjFace StackedFace(double z, double u0, double v0) {
  TObjFace F;
  F.V[0] = {-0.5, -0.5, z}, F.V[1] = {-0.5, 0.5, z}, F.V[2] = {0.5, -0.5, z};
  F.UV[0] = {u0, v0, 0}, F.UV[1] = {u0 + 0.25, v0, 0}, F.UV[2] = {u0, v0 + 0.25, 0};
  F.FaceN = {0, 0, -1};
  return F;
}

}  // namespace

TEST(DepthBuffer, TexelsBehindAnotherFaceAreLitOnlyWithinTheBias) {
  // An upper face at z = 0.5 over three lower faces at z = 0.5 - d, each with its own
  // quarter of the texture. Light from +z; every face's normal points away from it.
  TOBJState M;
  M.Faces = {StackedFace(0.5, 0, 0), StackedFace(0.5 - 0.09, 0.5, 0), StackedFace(0.5 - 0.15, 0, 0.5),
             StackedFace(0.5 - 0.3, 0.5, 0.5)};
  M.Count = 4;
  TDArray Dots;
  ComputeFaceDots(M, {0, 0, 1}, Dots);
  double A, B;
  LightAngles({0, 0, 1}, A, B);
  TLightDepthBuffer Buf;
  BuildLightDepth(M, Dots, A, B, Buf);
  TSelfShadow Map;
  Map.Alloc(64);
  Map.Fill(0);
  MarkLitTexels(M, Map, Dots, A, B, Buf);
  EXPECT_EQ(Map.At(4, 4), 255);   // the upper face itself
  EXPECT_EQ(Map.At(36, 4), 255);  // 92 units behind: within the bias of 128
  EXPECT_EQ(Map.At(4, 36), 0);    // 154 units behind
  EXPECT_EQ(Map.At(36, 36), 0);   // 307 units behind
  EXPECT_EQ(Map.At(30, 30), 0);   // no face there: left as it was
}

TEST(DepthBuffer, ABuildLeavesNothingOfTheBuildsBefore) {
  // Each build must read as if the buffer had been emptied first, wherever earlier builds
  // wrote: in columns it does not touch, and in rows of its columns above, below and
  // between its own triangles.
  auto Tri = [](TDbl3D a, TDbl3D b, TDbl3D c) {
    TObjFace F;
    F.V[0] = a, F.V[1] = b, F.V[2] = c;
    return F;
  };
  TOBJState Big, Apart, Shifted;
  Big.Faces = {Tri({-0.9, -0.9, 0}, {-0.9, 0.9, 0.2}, {0.9, -0.9, 0.1}), Tri({0.9, 0.9, 0}, {0.9, -0.9, 0.3}, {-0.9, 0.9, 0})};
  Big.Count = 2;
  // Two small triangles sharing columns with rows far apart.
  Apart.Faces = {Tri({-0.2, 0.5, 0}, {-0.2, 0.7, 0}, {0.1, 0.5, 0}), Tri({-0.2, -0.7, 0.1}, {-0.2, -0.5, 0.1}, {0.1, -0.7, 0.1})};
  Apart.Count = 2;
  Shifted.Faces = {Tri({0.3, -0.3, 0.5}, {0.3, 0.95, 0.5}, {0.95, -0.3, 0.5})};
  Shifted.Count = 1;
  double A, B;
  LightAngles({0, 0, 1}, A, B);
  TLightDepthBuffer Reused;
  for (const TOBJState* M : {&Big, &Apart, &Shifted, &Big, &Shifted}) {
    const TDArray Dots(M->Count, -1.0);
    BuildLightDepth(*M, Dots, A, B, Reused);
    TLightDepthBuffer Fresh;
    BuildLightDepth(*M, Dots, A, B, Fresh);
    int32_t Diff = 0;
    for (int32_t x = -1024; x <= 1024; ++x)
      for (int32_t y = -1024; y <= 1024; ++y)
        Diff += Reused.At(x, y).Face != Fresh.At(x, y).Face || Reused.At(x, y).Depth != Fresh.At(x, y).Depth;
    EXPECT_EQ(Diff, 0) << M->Count;
  }
  Reused.ClearAll();
  EXPECT_EQ(Reused.At(0, 600).Face, -1);
}

namespace {

// The map MarkLitTexels fills for a build of the given texture size.
std::vector<uint8_t> LitMap(const TOBJState& M, const TDbl3D& L, int32_t T, int32_t BuildSize, bool& Rasterised) {
  TDArray Dots;
  ComputeFaceDots(M, L, Dots);
  double A, B;
  LightAngles(L, A, B);
  TLightDepthBuffer Buf;
  BuildLightDepth(M, Dots, A, B, Buf, BuildSize);
  Rasterised = Buf.Rasterised();
  TSelfShadow Map;
  Map.Alloc(T);
  Map.Fill(0);
  MarkLitTexels(M, Map, Dots, A, B, Buf);
  std::vector<uint8_t> Bytes;
  for (int32_t y = 0; y < T; ++y) Bytes.insert(Bytes.end(), Map.Row(y), Map.Row(y) + T);
  return Bytes;
}

}  // namespace

TEST(DepthBuffer, BinnedAndRasterisedBuildsAgree) {
  // A small texture makes the build bin the faces and find each looked-up cell's face at
  // the lookup; the rasterised build must give the same cells and the same marks.
  TOBJState Sphere;
  TCountingPump Pump;
  MakeDefaultSphere(Sphere, Pump);
  const TOBJState Torus = LoadMap("torus_256x64.ppm");
  TOBJState Box;
  LoadObjFile(Box, std::string(RAVELT_SOURCE_DIR) + "/samples/box.obj", Pump);
  struct TCase {
    const TOBJState* M;
    TDbl3D L;
  } Cases[] = {{&Sphere, {0, -3, 0}}, {&Sphere, {1.3, 0.4, -2}}, {&Torus, {0, 0, 1}}, {&Torus, {2, 1, -1.5}},
               {&Torus, {-1, 2.5, 1}},  {&Box, {1, 1, 1}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "light " << C.L.x << "," << C.L.y << "," << C.L.z);
    for (int32_t T : {96, 200}) {
      bool Binned, Rastered;
      const std::vector<uint8_t> Want = LitMap(*C.M, C.L, T, 0, Rastered);
      const std::vector<uint8_t> Got = LitMap(*C.M, C.L, T, T, Binned);
      ASSERT_TRUE(Rastered);
      ASSERT_FALSE(Binned);
      EXPECT_GT(std::count(Want.begin(), Want.end(), 255), T * T / 20);
      EXPECT_TRUE(Got == Want) << "size " << T;
    }
    TDArray Dots;
    ComputeFaceDots(*C.M, C.L, Dots);
    double A, B;
    LightAngles(C.L, A, B);
    TLightDepthBuffer Rast, Bins;
    BuildLightDepth(*C.M, Dots, A, B, Rast);
    BuildLightDepth(*C.M, Dots, A, B, Bins, 64);
    const int32_t H = Rast.Space().Half;
    int32_t Diff = 0;
    for (int32_t x = -H; x <= H; x += 3)
      for (int32_t y = -H; y <= H; y += 5) {
        const TDepthCell r = Rast.At(x, y), b = Bins.At(x, y);
        Diff += r.Face != b.Face || r.Depth != b.Depth;
      }
    EXPECT_EQ(Diff, 0);
  }
}

TEST(DepthBuffer, FaceIndicesBeyondSixteenBits) {
  // The stacked faces of the bias test at indices 65536 (whose low sixteen bits are 0) and
  // 69999, among faces with no area; both builds must tell them apart.
  TOBJState M;
  M.Count = 70000;
  M.Faces.assign(70000, TObjFace{});
  for (TObjFace& F : M.Faces) F.FaceN = {0, 0, -1};
  M.Faces[65536] = StackedFace(0.5, 0, 0);
  M.Faces[69999] = StackedFace(0.5 - 0.15, 0, 0.5);
  for (int32_t BuildSize : {0, 64}) {
    SCOPED_TRACE(BuildSize);
    bool Rasterised;
    const std::vector<uint8_t> Map = LitMap(M, {0, 0, 1}, 64, BuildSize, Rasterised);
    EXPECT_EQ(Rasterised, BuildSize == 0);
    EXPECT_EQ(Map[4 * 64 + 4], 255);  // the upper face
    EXPECT_EQ(Map[36 * 64 + 4], 0);   // the lower one, 154 units behind
    TDArray Dots;
    ComputeFaceDots(M, {0, 0, 1}, Dots);
    double A, B;
    LightAngles({0, 0, 1}, A, B);
    TLightDepthBuffer Buf;
    BuildLightDepth(M, Dots, A, B, Buf, BuildSize);
    EXPECT_EQ(Buf.At(0, 0).Face, 65536);
    EXPECT_NEAR(Buf.At(0, 0).Depth, 512, 1e-9);
  }
}

namespace {

TOBJState SampleModel(const char* Name) {
  TOBJState M;
  TCountingPump Pump;
  const std::string Path = std::string(RAVELT_SOURCE_DIR) + "/samples/" + Name;
  if (std::string(Name).ends_with(".obj"))
    LoadObjFile(M, Path, Pump);
  else
    LoadSculptMap(M, Path, Pump);
  return M;
}

// The texels of the closed texture rectangle a face's corners span, in a T x T texture.
struct TTexelRect {
  int32_t X0, X1, Y0, Y1;
  bool Has(int32_t x, int32_t y) const { return x >= X0 && x <= X1 && y >= Y0 && y <= Y1; }
};
TTexelRect FaceRect(const TObjFace& F, int32_t T) {
  double u0 = 1, u1 = 0, v0 = 1, v1 = 0;
  for (const TDbl2D& UV : F.UV) u0 = std::min(u0, UV.u), u1 = std::max(u1, UV.u), v0 = std::min(v0, UV.v), v1 = std::max(v1, UV.v);
  return {static_cast<int32_t>(std::ceil(u0 * T)), static_cast<int32_t>(std::floor(u1 * T)),
          static_cast<int32_t>(std::ceil(v0 * T)), static_cast<int32_t>(std::floor(v1 * T))};
}

}  // namespace

// The box is convex: from each of the six directions "Sunrays" paints every texel of the
// sides that face it, and beyond them only the edge fill's two texels. The sides seen exactly
// edge-on keep their colour (the light skims them): none of their texels sees the picture,
// whatever the rounding of the model's turn in the Object Rotate pane (a quarter turn leaves
// their normals 2.5e-20 off the axis) or of the light's turn makes of their dot products and
// cells. The pane turns each axis from 0 to 90 degrees: each axis at 0, 90 and a few angles
// between, and quarter turns of two and three axes.
TEST(ProjectionBake, SunraysPaintsTheSidesFacingTheDirectionAndNoSideSeenEdgeOn) {
  const TOBJState Base = SampleModel("box.obj");
  ASSERT_EQ(Base.Count, 12);
  struct TTurn {
    double X, Y, Z;
  };
  std::vector<TTurn> Turns = {{90, 90, 0}, {90, 0, 90}, {0, 90, 90}, {90, 90, 90}};
  for (const double a : {0.0, 30.0, 45.0, 60.0, 90.0}) {
    Turns.push_back({0, 0, a});
    if (a == 0) continue;
    Turns.push_back({a, 0, 0});
    Turns.push_back({0, a, 0});
  }
  constexpr int32_t T = 512;
  platform::TBitmap Src;
  Texture(Src, 64, 200, 100, 50);
  TBakeBuffers Buffers;
  for (const TTurn& Turn : Turns) {
    TOBJState M;
    TSettings S;
    S.ObjRotX = Turn.X, S.ObjRotY = Turn.Y, S.ObjRotZ = Turn.Z;
    RotateModelCopy(Base, M, S);
    for (int32_t Dir = 0; Dir < 6; ++Dir) {
      SCOPED_TRACE(testing::Message() << "turned " << Turn.X << "," << Turn.Y << "," << Turn.Z << ", direction " << Dir);
      // The sides facing the direction: dot products beyond what rounding makes of an edge.
      const TDbl3D L = ProjectionDirection(SourceDirTable[Dir]);
      std::vector<TTexelRect> Facing;
      for (int32_t f = 0; f < M.Count; ++f) {
        const TDbl3D& n = M.Faces[f].FaceN;
        if (L.x * n.x + L.y * n.y + L.z * n.z < -1e-6) Facing.push_back(FaceRect(M.Faces[f], T));
      }
      ASSERT_GE(Facing.size(), 2u);
      platform::TBitmap Dst;
      Texture(Dst, T, 1, 2, 3);
      TCountingPump Pump;
      BakeFromSource(M, SourceDirTable[Dir], Pump, Dst, Src, TSourcePlacement{}, S, Buffers);
      int32_t Unpainted = 0, Stray = 0;
      for (int32_t y = 0; y < T; ++y)
        for (int32_t x = 0; x < T; ++x) {
          bool In = false, Near = false;
          for (const TTexelRect& R : Facing) {
            In |= R.Has(x, y);
            Near |= x >= R.X0 - 2 && x <= R.X1 + 2 && y >= R.Y0 - 2 && y <= R.Y1 + 2;
          }
          // A turned side may reach past the picture's place, whose texels come out white.
          const app_test::TPx p = PixelAt(Dst, x, y);
          const bool Painted = !(p.r == 1 && p.g == 2 && p.b == 3);
          Unpainted += In && !Painted;
          Stray += !Near && Painted;
        }
      EXPECT_EQ(Unpainted, 0);
      EXPECT_EQ(Stray, 0);
    }
  }
}

// A convex model casts no shadow on itself: seen from anywhere, "Self Shadow" changes no
// texel of the box's or the default sphere's quads that face the light. The light-space
// buffer must hold the whole box, whose corners lie about 1.75 model units from its centre,
// from every direction.
TEST(ShadingBake, SelfShadowLeavesConvexModelsLitWhereTheyFaceTheLight) {
  TOBJState Sphere;
  TCountingPump Load;
  MakeDefaultSphere(Sphere, Load);
  const TOBJState Models[] = {SampleModel("box.obj"), Sphere};
  constexpr int32_t T = 512;
  platform::TBitmap Src;
  Texture(Src, T, 150, 160, 170);
  TBakeBuffers Buffers;
  const TDbl3D Cameras[] = {{2, 2, 2}, {-1.5, 2.5, 1}, {3, -1, -2}, {0.2, 3, 0.1}, {1, 0, -3}};
  for (const TOBJState& M : Models)
    for (const TDbl3D& C : Cameras) {
      SCOPED_TRACE(testing::Message() << M.Count << " faces, camera " << C.x << "," << C.y << "," << C.z);
      TDArray Dots;
      ComputeFaceDots(M, {C.x, -C.z, C.y}, Dots);
      // Both models are made of quads, two faces each over one rectangle of the texture.
      std::vector<TTexelRect> Facing;
      for (int32_t f = 0; f + 1 < M.Count; f += 2)
        if (Dots[f] < 0 && Dots[f + 1] < 0) Facing.push_back(FaceRect(M.Faces[f], T));
      platform::TBitmap On, Off;
      Texture(On, T, 0, 0, 0);
      Texture(Off, T, 0, 0, 0);
      TSettings S;
      TCountingPump Pump;
      BakeShading(M, Src, On, Pump, C.x, C.y, C.z, S, Buffers);
      S.SelfShadowOn = false;
      BakeShading(M, Src, Off, Pump, C.x, C.y, C.z, S, Buffers);
      int32_t Shadowed = 0, Inside = 0;
      for (const TTexelRect& R : Facing)
        // The rectangle's own edges are shared with the quads next to it.
        for (int32_t y = R.Y0 + 1; y < R.Y1; ++y)
          for (int32_t x = R.X0 + 1; x < R.X1; ++x) {
            ++Inside;
            const app_test::TPx a = PixelAt(On, x, y), b = PixelAt(Off, x, y);
            Shadowed += a.r != b.r || a.g != b.g || a.b != b.b;
          }
      EXPECT_GT(Inside, 10000);
      EXPECT_EQ(Shadowed, 0);
    }
}

// The sample vase is wound like the default sphere, so its faces turn towards the side
// they are seen from: "Sunrays" from the front (direction 4, from -y) paints the near half
// of the vase (texture columns right of the middle, angles from 180 to 360 degrees) and
// nothing of the far half.
TEST(ProjectionBake, SunraysFromTheFrontPaintsTheNearSideOfTheSampleVase) {
  const TOBJState M = SampleModel("vase_64x64.png");
  ASSERT_EQ(M.Count, 2048);
  constexpr int32_t T = 512;
  platform::TBitmap Src;
  Texture(Src, 64, 200, 100, 50);
  platform::TBitmap Dst;
  Texture(Dst, T, 1, 2, 3);
  TSettings S;
  TBakeBuffers Buffers;
  TCountingPump Pump;
  BakeFromSource(M, SourceDirTable[4], Pump, Dst, Src, TSourcePlacement{}, S, Buffers);
  int32_t Near = 0, Far = 0;
  for (int32_t y = 0; y < T; ++y)
    for (int32_t x = 0; x < T; ++x) {
      const app_test::TPx p = PixelAt(Dst, x, y);
      if (p.r == 1 && p.g == 2 && p.b == 3) continue;
      if (x > T / 2 + 8) ++Near;
      if (x < T / 2 - 8 && x > 8) ++Far;
    }
  EXPECT_GT(Near, T * T / 8);
  EXPECT_EQ(Far, 0);
}
