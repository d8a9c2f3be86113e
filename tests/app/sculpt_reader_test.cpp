/*
 * Checks how sculpt map pixels become the 2048 triangles of a TOBJState. The tests go from the
 * decoding of one pixel, through the choice of grid and sampling step, to whole maps compared with
 * separately stored points. Maps of unusable size and files that cannot be read must end in the
 * default sphere, which one helper recognises for all those tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/sculpt_reader.h"
#include "app_test_support.h"

using namespace app;
using app_test::TCountingPump;

namespace {

// Red sits in the low byte: Rgb(255, 1, 128) is 0x8001FF.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// Compares without tolerance, so the reader has to arrive at the very same doubles as the expected
// point.
void ExpectSame(const TDbl3D& Got, const TDbl3D& Want) {
  EXPECT_EQ(Got.x, Want.x);
  EXPECT_EQ(Got.y, Want.y);
  EXPECT_EQ(Got.z, Want.z);
}

void ExpectDefaultSphere(const TOBJState& M) {
  // The size checks come first and leave the helper on failure, so the face reads below stay
  // inside the array.
  ASSERT_EQ(M.Count, 2048);
  ASSERT_EQ(M.Faces.size(), 2048u);
  const TObjFace& F = M.Faces[0];
  const double a = std::numbers::pi / 32;
  EXPECT_NEAR(F.V[0].x, 0, 1e-17);
  EXPECT_EQ(F.V[0].z, 1);
  EXPECT_DOUBLE_EQ(F.V[1].x, std::sin(a));
  EXPECT_EQ(F.V[1].y, 0);
  EXPECT_DOUBLE_EQ(F.V[1].z, std::cos(a));
  EXPECT_NEAR(F.V[2].x, 0, 1e-17);
  EXPECT_EQ(F.V[2].z, 1);
  // V2 = V0: the face normal is the mean of the first two corner normals.
  EXPECT_DOUBLE_EQ(F.FaceN.x, (F.N[0].x + F.N[1].x) / 2);
  EXPECT_DOUBLE_EQ(F.FaceN.z, (F.N[0].z + F.N[1].z) / 2);
}

}  // namespace

TEST(SculptReader, PixelDecodings) {
  // The plain results fit (b - 127) / 127, so 255 gives 128/127 and passes 1. The tagged ones fit
  // (b - 128) / 127, which puts 255, 1 and 128 on exactly 1, -1 and 0.
  const TDbl3D Plain = DecodeSculptPixel(Rgb(255, 1, 128));
  EXPECT_DOUBLE_EQ(Plain.x, 128.0 / 127);
  EXPECT_DOUBLE_EQ(Plain.y, -126.0 / 127);
  EXPECT_DOUBLE_EQ(Plain.z, 1.0 / 127);
  ExpectSame(DecodeTaggedSculptPixel(Rgb(255, 1, 128)), {1, -1, 0});
}

TEST(SculptReader, GridByRatioAndStepByWidth) {
  struct Case {
    int32_t W, H;
    bool Ok;
    // In every accepted case C * R is 1024, two faces per cell making 2048, and Step is W / C:
    // 2048 x 128 gives 128 x 8 cells and 2048 / 128 = 16. Matching a ratio is not enough, as 1024
    // x 1024 is refused.
    int32_t C, R, Step;
  } Cases[] = {
      {64, 64, true, 32, 32, 2},     {512, 512, true, 32, 32, 16},  {1024, 1024, false, 0, 0, 0},
      {2048, 128, true, 128, 8, 16}, {256, 64, true, 64, 16, 4},    {32, 128, true, 16, 64, 2},
      {4096, 64, true, 256, 4, 16},  {8, 512, true, 4, 256, 2},     {16, 256, true, 8, 128, 2},
      {100, 50, false, 0, 0, 0},     {0, 0, false, 0, 0, 0},        {64, 0, false, 0, 0, 0},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    int32_t C = 0, R = 0, Step = 0;
    EXPECT_EQ(SculptGridFor(c.W, c.H, C, R, Step), c.Ok);
    // The outputs of a refused size are not checked.
    if (!c.Ok) continue;
    EXPECT_EQ(C, c.C);
    EXPECT_EQ(R, c.R);
    EXPECT_EQ(Step, c.Step);
  }
}

class SculptFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(SculptFixture, FacesFollowTheScriptsOwnDecode) {
  const std::string Name = GetParam();
  platform::TBitmap Bmp;
  app_test::LoadPPM(Name + ".ppm", Bmp);
  const app_test::TPoints Pts = app_test::LoadPoints(Name + ".points.txt");
  TOBJState M;
  TCountingPump Pump;
  LoadSculptBitmap(M, Bmp, false, Pump);
  ASSERT_EQ(M.Count, 2048);
  ASSERT_EQ(Pts.Columns * Pts.Rows * 2, 2048);
  int32_t k = 0;
  // Cell (c, r) owns faces k and k + 1 with k = 2 * (r * Columns + c). The points need one more
  // column and row than the cells, since the last cell reads At(Columns, Rows).
  for (int32_t r = 0; r < Pts.Rows; ++r)
    for (int32_t c = 0; c < Pts.Columns; ++c, k += 2) {
      const TObjFace& F0 = M.Faces[k];
      const TObjFace& F1 = M.Faces[k + 1];
      ExpectSame(F0.V[0], Pts.At(c, r));
      ExpectSame(F0.V[1], Pts.At(c, r + 1));
      ExpectSame(F0.V[2], Pts.At(c + 1, r));
      // The second triangle starts at the opposite corner and shares the diagonal (c, r + 1) to (c
      // + 1, r). This order gives both the same winding, so their normals face the same way.
      ExpectSame(F1.V[0], Pts.At(c + 1, r + 1));
      ExpectSame(F1.V[1], Pts.At(c + 1, r));
      ExpectSame(F1.V[2], Pts.At(c, r + 1));
      EXPECT_EQ(F0.UV[2].u, static_cast<double>(c + 1) / Pts.Columns);
      EXPECT_EQ(F1.UV[0].v, static_cast<double>(r + 1) / Pts.Rows);
      // Stops after the first bad cell, since one shifted row would otherwise report hundreds of
      // failures.
      if (::testing::Test::HasFailure()) return;
    }
  EXPECT_EQ(Pump.Max(), 2048);
}

INSTANTIATE_TEST_SUITE_P(Maps, SculptFixture,
                         ::testing::Values("plane_64x64", "sphere_64x64", "torus_256x64", "cylinder_32x128",
                                           "stacked_planes_64x64"));

TEST(SculptReader, PlaneCornerNormalsAreExactlyVertical) {
  platform::TBitmap Bmp;
  app_test::LoadPPM("plane_64x64.ppm", Bmp);
  TOBJState M;
  TCountingPump Pump;
  LoadSculptBitmap(M, Bmp, false, Pump);
  ASSERT_EQ(M.Count, 2048);
  for (const TObjFace& F : M.Faces)
    for (const TDbl3D& N : F.N) {
      ASSERT_EQ(N.x, 0);
      ASSERT_EQ(N.y, 0);
      // The sign is left open; only the direction along z is required.
      ASSERT_EQ(std::fabs(N.z), 1);
    }
}

TEST(SculptReader, TaggedDecodingOfAWholeMap) {
  platform::TBitmap Bmp;
  app_test::LoadPPM("uniform_64x64.ppm", Bmp);
  TOBJState M;
  TCountingPump Pump;
  LoadSculptBitmap(M, Bmp, true, Pump);
  ASSERT_EQ(M.Count, 2048);
  // The map is uniform, so the face picked here has no special meaning.
  ExpectSame(M.Faces[777].V[1], {1, -1, 0});
}

TEST(SculptReader, UnusableSizesGiveTheDefaultSphere) {
  for (const auto& [W, H] : {std::pair{1024, 1024}, {100, 50}}) {
    SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
    platform::TBitmap Bmp;
    app_test::MakeBitmap(Bmp, W, H, [](int32_t, int32_t) { return std::array<uint8_t, 3>{10, 20, 30}; });
    TOBJState M;
    TCountingPump Pump;
    LoadSculptBitmap(M, Bmp, false, Pump);
    ExpectDefaultSphere(M);
  }
}

TEST(SculptReader, UnreadableFilesGiveTheDefaultSphere) {
  // One file exists but is no image, the other is missing. Neither raises an error here, unlike a
  // missing OBJ file.
  for (const char* Name : {"template.txt", "no_such_map.png"}) {
    SCOPED_TRACE(Name);
    TOBJState M;
    TCountingPump Pump;
    LoadSculptMap(M, app_test::AppFixture(Name), Pump);
    ExpectDefaultSphere(M);
  }
}

TEST(SculptReader, DefaultSphere) {
  TOBJState M;
  TCountingPump Pump;
  MakeDefaultSphere(M, Pump);
  ExpectDefaultSphere(M);
  // The seam at a = 32 meets a = 0, so normals there are smoothed across it.
  const TObjFace& Last = M.Faces[703];   // i = 10, j = 31, second face: corner 0 at (32, 11)
  const TObjFace& First = M.Faces[704];  // i = 11, j = 0, first face: corner 0 at (0, 11)
  EXPECT_NEAR(Last.N[0].x, First.N[0].x, 1e-12);
  EXPECT_NEAR(Last.N[0].y, First.N[0].y, 1e-12);
}
