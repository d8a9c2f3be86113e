#include <gtest/gtest.h>

#include <cmath>

#include "app/face_model.h"
#include "app/settings.h"
#include "app_test_support.h"

using namespace app;
using app_test::TCountingPump;

namespace {

TObjFace Tri(TDbl3D a, TDbl3D b, TDbl3D c) {
  TObjFace F;
  F.V[0] = a, F.V[1] = b, F.V[2] = c;
  return F;
}

TOBJState Model(std::initializer_list<TObjFace> Faces) {
  TOBJState M;
  M.Faces.assign(Faces);
  M.Count = static_cast<int32_t>(M.Faces.size());
  return M;
}

void ExpectVec(const TDbl3D& Got, const TDbl3D& Want, double Tol = 0) {
  EXPECT_NEAR(Got.x, Want.x, Tol);
  EXPECT_NEAR(Got.y, Want.y, Tol);
  EXPECT_NEAR(Got.z, Want.z, Tol);
}

}  // namespace

TEST(FaceModel, EmptyModelIsLeftAlone) {
  TOBJState M;
  TCountingPump Pump;
  NormalizeModelExtent(M);
  ComputeModelNormals(M, Pump);
  EXPECT_EQ(M.Count, 0);
  EXPECT_EQ(Pump.Max(), 0);
  EXPECT_FALSE(Pump.Busy());
}

TEST(FaceModel, NormalizeFitsLargestAxisOntoSculptRange) {
  TOBJState M = Model({Tri({3, 10, -2}, {5, 11, -2}, {3, 10, -1})});
  NormalizeModelExtent(M);
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  for (const TDbl3D& P : M.Faces[0].V) {
    const double v[3] = {P.x, P.y, P.z};
    for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
  }
  EXPECT_DOUBLE_EQ(lo[0], -1);
  EXPECT_DOUBLE_EQ(hi[0], 128.0 / 127);
  for (int i = 1; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(lo[i], -0.5);
    EXPECT_DOUBLE_EQ(hi[i], 64.0 / 127);
  }
  // Encoded as sculpt pixels the largest axis fills 0 .. 255 exactly.
  EXPECT_DOUBLE_EQ(CoordToPixelAsc(lo[0]), 0);
  EXPECT_DOUBLE_EQ(CoordToPixelAsc(hi[0]), 255);
}

TEST(FaceModel, NormalizeLeavesModelWithoutExtent) {
  TOBJState M = Model({Tri({1, 2, 3}, {1, 2, 3}, {1, 2, 3})});
  NormalizeModelExtent(M);
  ExpectVec(M.Faces[0].V[2], {1, 2, 3});
}

TEST(FaceModel, NormalsSmoothAcrossPointsWithinTolerance) {
  // Two faces at a right angle meeting along x; the second is off by 0.0005 on the seam.
  TOBJState M = Model({Tri({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), Tri({0.0005, 0, 0}, {1, 0, 0}, {0, 0, 1})});
  TCountingPump Pump;
  ComputeModelNormals(M, Pump);
  // normalize(b x a) with a = V1 - V0, b = V2 - V0.
  ExpectVec(M.Faces[0].FaceN, {0, 0, 1});
  ExpectVec(M.Faces[1].FaceN, {0, 1, 0}, 1e-15);
  const double h = std::sqrt(0.5);
  ExpectVec(M.Faces[0].N[0], {0, h, h}, 1e-15);
  ExpectVec(M.Faces[1].N[0], {0, h, h}, 1e-15);
  ExpectVec(M.Faces[0].N[1], {0, 0, 1});
  EXPECT_EQ(Pump.Max(), 2);
  EXPECT_EQ(Pump.Pumps, 3);  // once before, once per face of the smoothing pass
}

TEST(FaceModel, DegenerateFacesTakeCornerNormals) {
  const TDbl3D O{0, 0, 0}, X{1, 0, 0}, Y{0, 1, 0};
  struct Case {
    const char* Name;
    TObjFace Degenerate;
    int i, j;  // FaceN = (N_i + N_j) / 2; i == j: N_i
  } Cases[] = {
      {"V0 = V1", Tri(O, O, X), 0, 2},
      {"V1 = V2", Tri(X, O, O), 0, 2},
      {"V2 = V0", Tri(O, X, O), 0, 1},
      {"all equal", Tri(O, O, O), 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOBJState M = Model({Tri(O, Y, X), C.Degenerate});
    TCountingPump Pump;
    ComputeModelNormals(M, Pump);
    const TObjFace& F = M.Faces[1];
    // Its corners pick up the real face's normal where they meet it.
    ExpectVec(F.N[0], {0, 0, 1});
    const TDbl3D Want{(F.N[C.i].x + F.N[C.j].x) / 2, (F.N[C.i].y + F.N[C.j].y) / 2, (F.N[C.i].z + F.N[C.j].z) / 2};
    ExpectVec(F.FaceN, Want);
  }
}

TEST(FaceModel, RotatedCopy) {
  TOBJState Base = Model({Tri({0, 1, 0}, {1, 0, 0}, {0, 0, 1})});
  TCountingPump Pump;
  ComputeModelNormals(Base, Pump);
  TOBJState Work;
  CopyModelShape(Base, Work);
  ASSERT_EQ(Work.Count, 1);
  TSettings S;
  RotateModelCopy(Base, Work, S);
  ExpectVec(Work.Faces[0].V[0], Base.Faces[0].V[0]);
  ExpectVec(Work.Faces[0].FaceN, Base.Faces[0].FaceN);

  S.ObjRotX = 90;
  RotateModelCopy(Base, Work, S);
  ExpectVec(Work.Faces[0].V[0], {0, 0, 1}, 1e-15);  // (y, z) := (c y - s z, s y + c z)
  S.ObjRotX = 0, S.ObjRotZ = 90;
  RotateModelCopy(Base, Work, S);
  ExpectVec(Work.Faces[0].V[1], {0, 1, 0}, 1e-15);
}

TEST(FaceModel, RotatedCopyFollowsAnEmptiedBase) {
  TOBJState Base = Model({Tri({0, 1, 0}, {1, 0, 0}, {0, 0, 1})}), Work;
  CopyModelShape(Base, Work);
  Base = TOBJState{};  // a load that failed before it read anything
  RotateModelCopy(Base, Work, TSettings{});
  EXPECT_EQ(Work.Count, 0);
}

TEST(FaceModel, SmoothingEqualsComparingEveryCornerWithEveryCorner) {
  // Corners on a coarse lattice with jitter below and above the 0.001 tolerance, so that
  // near, exact and far neighbours all occur.
  uint32_t Seed = 12345;
  auto Rand = [&]() {
    Seed = Seed * 1664525u + 1013904223u;
    return (Seed >> 8) / 16777216.0;
  };
  auto Point = [&]() {
    const double Jitter[] = {0, 0, 0.0004, -0.0009, 0.0011};
    auto Axis = [&]() { return std::floor(Rand() * 4) / 4 + Jitter[static_cast<int>(Rand() * 5)]; };
    return TDbl3D{Axis(), Axis(), Axis()};
  };
  TOBJState M;
  for (int i = 0; i < 400; ++i) M.Faces.push_back(Tri(Point(), Point(), Point()));
  M.Count = static_cast<int32_t>(M.Faces.size());
  TCountingPump Pump;
  ComputeModelNormals(M, Pump);
  // The definition: for every corner, the face normals of all corners within 0.001 in
  // face order; the first-pass normals are recomputed here.
  std::vector<TDbl3D> First(M.Faces.size());
  for (size_t g = 0; g < M.Faces.size(); ++g) {
    const TObjFace& G = M.Faces[g];
    TDbl3D a, b, c;
    NormalizeDbl3D({G.V[1].x - G.V[0].x, G.V[1].y - G.V[0].y, G.V[1].z - G.V[0].z}, a);
    NormalizeDbl3D({G.V[2].x - G.V[0].x, G.V[2].y - G.V[0].y, G.V[2].z - G.V[0].z}, b);
    CrossDbl3D(b, a, c);
    NormalizeDbl3D(c, First[g]);
  }
  for (const TObjFace& F : M.Faces)
    for (int j = 0; j < 3; ++j) {
      long double sx = 0, sy = 0, sz = 0;
      for (size_t g = 0; g < M.Faces.size(); ++g)
        for (int k = 0; k < 3; ++k)
          if (SamePoint3D(F.V[j], M.Faces[g].V[k])) sx += First[g].x, sy += First[g].y, sz += First[g].z;
      const long double L = std::sqrt(sx * sx + sy * sy + sz * sz);
      const TDbl3D Want = L > 0 ? TDbl3D{static_cast<double>(sx / L), static_cast<double>(sy / L),
                                         static_cast<double>(sz / L)}
                                : TDbl3D{};
      ASSERT_EQ(F.N[j].x, Want.x);
      ASSERT_EQ(F.N[j].y, Want.y);
      ASSERT_EQ(F.N[j].z, Want.z);
    }
}

TEST(FaceModel, SmoothingAcrossFarOutCoordinates) {
  // A model left unfitted (all corners in one place) or far out still smooths exactly.
  const double Big = 1e9;
  TOBJState M = Model({Tri({Big - 0.0004, 0, 0}, {Big - 0.0004, 1, 0}, {Big + 1, 0, 0}),
                       Tri({Big + 0.0004, 0, 0}, {Big + 1, 0, 0}, {Big, 0, 1})});
  TCountingPump Pump;
  ComputeModelNormals(M, Pump);
  EXPECT_EQ(M.Faces[0].N[0].x, M.Faces[1].N[0].x);
  EXPECT_EQ(M.Faces[0].N[0].z, M.Faces[1].N[0].z);
  EXPECT_NE(M.Faces[0].N[0].z, M.Faces[0].FaceN.z);  // both faces contributed
}
