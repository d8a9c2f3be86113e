/*
 * Feeds OBJ fixtures and short inline texts to the reader and checks the triangles it leaves in a
 * TOBJState. Files go through LoadObjFile and inline texts through SplitTextLines and
 * LoadObjLines, with a counting pump standing in for the window. Most expected coordinates follow
 * from one fit: the longest axis is stretched onto -1 .. 128/127 and the others take the same
 * scale about their own middle. Bad input has distinct outcomes that the tests keep apart:
 * unusable records give the default sphere, a text without faces gives an empty model, and a
 * missing file raises.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>

#include "app/obj_reader.h"
#include "app/sculpt_reader.h"
#include "app_test_support.h"
#include "platform/rtl/sysutils.h"

using namespace app;
using app_test::TCountingPump;

namespace {

struct TExtent {
  double Lo[3], Hi[3];
};

// Measures face corners, not vertex records, so a vertex no face uses has no effect here.
TExtent ExtentOf(const TOBJState& M) {
  // The box starts inside out, so the first corner replaces both ends. A model without faces
  // returns it unchanged.
  TExtent E{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}};
  for (int32_t f = 0; f < M.Count; ++f)
    for (const TDbl3D& P : M.Faces[f].V) {
      const double v[3] = {P.x, P.y, P.z};
      for (int i = 0; i < 3; ++i) E.Lo[i] = std::min(E.Lo[i], v[i]), E.Hi[i] = std::max(E.Hi[i], v[i]);
    }
  return E;
}

// Recognises the sphere by its face count and its first face: corner 0 at the pole, z = 1, and
// corner 1 one step of pi/32 away from it. The comparisons are exact, so a fitted model of 2048
// faces does not pass by being close.
bool IsDefaultSphere(const TOBJState& M) {
  return M.Count == 2048 && M.Faces[0].V[0].z == 1 && M.Faces[0].V[1].y == 0 &&
         M.Faces[0].V[1].x == std::sin(3.14159265358979323846 / 32);
}

// The caller keeps the pump so it can check afterwards that the load has released it.
TOBJState FromFixture(const std::string& File, TCountingPump& Pump) {
  TOBJState M;
  LoadObjFile(M, app_test::AppFixture(File), Pump);
  return M;
}

TOBJState FromFixture(const std::string& File) {
  TCountingPump Pump;
  return FromFixture(File, Pump);
}

TOBJState FromText(const std::string& Text) {
  TOBJState M;
  TCountingPump Pump;
  LoadObjLines(M, SplitTextLines(Text), Pump);
  return M;
}

}  // namespace

TEST(ObjReader, FixtureFilesGiveFansFittedIntoTheSculptRange) {
  struct Case {
    const char* File;
    int32_t Faces;
    // The axis with the longest span, 0 for x to 2 for z; it alone is sure to fill the whole
    // range. The face counts are sums of corners - 2, so a quad, a pentagon and a triangle give 2
    // + 3 + 1.
    int LargestAxis;
  } Cases[] = {
      {"ngons.obj", 2 + 3 + 1, 0},
      {"negative.obj", 2, 2},
      {"vnormals.obj", 2, 0},
      {"tabs_crlf.obj", 1, 0},
      {"comma.obj", 1, 0},
      {"torus_quads.obj", 2 * 24 * 12 + 3 + 4, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    TCountingPump Pump;
    const TOBJState M = FromFixture(C.File, Pump);
    ASSERT_EQ(M.Count, C.Faces);
    // The array must end at the last face, with no spare records left behind it.
    EXPECT_EQ(M.Faces.size(), static_cast<size_t>(C.Faces));
    const TExtent E = ExtentOf(M);
    EXPECT_DOUBLE_EQ(E.Lo[C.LargestAxis], -1);
    EXPECT_DOUBLE_EQ(E.Hi[C.LargestAxis], 128.0 / 127);
    EXPECT_FALSE(Pump.Busy());
  }
}

// Files written by an independent exporter (see make_fixtures.py): its own number format,
// "f  a/b/c" with two blanks, three-component "vt", material lines, n-gons kept or split.
TEST(ObjReader, FilesFromAnIndependentExporter) {
  struct Case {
    const char* File;
    int32_t Faces;  // the sum of (corners - 2) over the file's polygons
    double Span[3];
  } Cases[] = {
      {"assimp_prism.obj", 2 + 3 + 1, {6, 3, 1}},
      {"assimp_torus.obj", 2 * 128, {8, 8, 2}},
      {"assimp_torus_tri.obj", 256, {8, 8, 2}},
      {"assimp_no_uv.obj", 2 + 1, {1, 1, 0.5}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    const TOBJState M = FromFixture(C.File);
    ASSERT_EQ(M.Count, C.Faces);
    const double S = std::max({C.Span[0], C.Span[1], C.Span[2]});
    const TExtent E = ExtentOf(M);
    for (int i = 0; i < 3; ++i) {
      // The share of the range this axis takes. For the prism's y it is 3 / 6 = 0.5, so y runs
      // from -0.5 to 0.5 * 128 / 127 = 64/127.
      const double r = C.Span[i] / S;
      EXPECT_NEAR(E.Lo[i], -r, 1e-12) << i;
      EXPECT_NEAR(E.Hi[i], r * 128 / 127, 1e-12) << i;
      // The longest axis is held to a tighter bound: its ends must hit the range to within
      // rounding of the last digits.
      if (C.Span[i] == S) {
        EXPECT_DOUBLE_EQ(E.Lo[i], -1) << i;
        EXPECT_DOUBLE_EQ(E.Hi[i], 128.0 / 127) << i;
      }
    }
    for (int32_t f = 0; f < M.Count; ++f)
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(M.Faces[f].UV[k].u >= 0 && M.Faces[f].UV[k].u <= 1) << f;
        ASSERT_TRUE(M.Faces[f].UV[k].v >= 0 && M.Faces[f].UV[k].v <= 1) << f;
        ASSERT_NEAR(std::hypot(M.Faces[f].N[k].x, M.Faces[f].N[k].y, M.Faces[f].N[k].z), 1, 1e-12) << f;
      }
  }
}

TEST(ObjReader, ExportedPolygonsAreFannedFromTheirFirstCorner) {
  const TOBJState M = FromFixture("assimp_prism.obj");
  ASSERT_EQ(M.Count, 6);
  // The source's x spans 6 from 0, y 3 from 0, z 1 from 0.
  const double K = 255.0 / 127;
  auto Fit = [&](double x, double y, double z) {
    // Every axis is divided by the longest span, 6, then shifted down by half its own share: 6/6,
    // 3/6 and 1/6 of the range's 2 nominal units, halved. So y = 3 lands on 3 * K / 6 - 0.5 =
    // 64/127.
    return TDbl3D{x * K / 6 - 1, y * K / 6 - 0.5, z * K / 6 - 1.0 / 6};
  };
  auto ExpectCorner = [&](int32_t f, int k, TDbl3D P, double u, double v) {
    SCOPED_TRACE(testing::Message() << "face " << f << " corner " << k);
    EXPECT_NEAR(M.Faces[f].V[k].x, P.x, 1e-12);
    EXPECT_NEAR(M.Faces[f].V[k].y, P.y, 1e-12);
    EXPECT_NEAR(M.Faces[f].V[k].z, P.z, 1e-12);
    EXPECT_NEAR(M.Faces[f].UV[k].u, u, 1e-7);
    EXPECT_NEAR(M.Faces[f].UV[k].v, v, 1e-7);
  };
  // The quad (0,0,0) (4,0,0) (4,2,0) (0,2,0) gives (1, 2, 3) and (1, 3, 4); v = 1 - t.
  ExpectCorner(0, 0, Fit(0, 0, 0), 0, 1);
  ExpectCorner(0, 2, Fit(4, 2, 0), 1, 0);
  ExpectCorner(1, 2, Fit(0, 2, 0), 0, 0);
  // The pentagon's last triangle: its first, fourth and fifth corners.
  ExpectCorner(4, 0, Fit(4, 0, 0), 1, 1);
  // Faces 0 and 1 come from the quad and 2 to 4 from the pentagon, so face 4 joins its corners 1,
  // 4 and 5.
  ExpectCorner(4, 1, Fit(5, 3, 0.25), 0.7, 0.1);
  ExpectCorner(4, 2, Fit(4, 2, 0), 1, 0);
}

TEST(ObjReader, FanAroundTheFirstCorner) {
  const TOBJState M = FromText("v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n");
  ASSERT_EQ(M.Count, 2);
  // Corners (1, 2, 3) and (1, 3, 4); x and y span 2, fitted onto -1 .. 128/127.
  const double Hi = 128.0 / 127;
  EXPECT_DOUBLE_EQ(M.Faces[0].V[1].x, Hi);
  EXPECT_DOUBLE_EQ(M.Faces[1].V[1].y, Hi);
  EXPECT_DOUBLE_EQ(M.Faces[1].V[2].x, -1);
  EXPECT_DOUBLE_EQ(M.Faces[1].UV[2].v, 0);  // v = 1 - 1
  EXPECT_DOUBLE_EQ(M.Faces[0].UV[0].v, 1);
}

TEST(ObjReader, TextureCoordinatesAndIndexForms) {
  TOBJState M = FromText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.75\nvt 0.5 0.5\nf 1//1 2//1 3//1\n");
  ASSERT_EQ(M.Count, 1);
  EXPECT_DOUBLE_EQ(M.Faces[0].UV[2].u, 0.25);  // v//vn takes texture index 1
  EXPECT_DOUBLE_EQ(M.Faces[0].UV[2].v, 0.25);

  // Negative indices count back from the latest record: with three read, -1 is the third and -3
  // the first. The two lists run in opposite directions here, so mixing up vertex and texture
  // indices would show.
  M = FromText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 0.5 0\nvt 1 0\nf -3/-1 -2/-2 -1/-3\n");
  ASSERT_EQ(M.Count, 1);
  EXPECT_DOUBLE_EQ(M.Faces[0].UV[0].u, 1);
  EXPECT_DOUBLE_EQ(M.Faces[0].UV[2].u, 0);
  EXPECT_DOUBLE_EQ(M.Faces[0].V[1].x, 128.0 / 127);

  // Text that is not an index reads as 1.
  M = FromText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0\nf 1/x 2/1 3/1\n");
  ASSERT_EQ(M.Count, 1);
  EXPECT_DOUBLE_EQ(M.Faces[0].UV[0].u, 0.5);
}

TEST(ObjReader, NumbersUseAPointWhateverTheLocale) {
  const char* Old = std::setlocale(LC_NUMERIC, nullptr);
  // The returned pointer may be overwritten by the next setlocale call, so the name is copied
  // before the locale changes.
  const std::string Saved = Old ? Old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where available; harmless otherwise
  EXPECT_DOUBLE_EQ(ParseObjFloat("0.5"), 0.5);
  EXPECT_DOUBLE_EQ(ParseObjFloat("0,5"), 0);
  EXPECT_DOUBLE_EQ(ParseObjFloat("-1.25e1"), -12.5);
  EXPECT_DOUBLE_EQ(ParseObjFloat("abc"), 0);
  // Overflow reads as 0, not as infinity, which would spoil the fit.
  EXPECT_DOUBLE_EQ(ParseObjFloat("1e999"), 0);
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_NUMERIC, Saved.c_str());
}

TEST(ObjReader, UnparsableFilesGiveTheSphere) {
  for (const char* File : {"no_texture_field.obj", "short_vertex.obj"}) {
    SCOPED_TRACE(File);
    EXPECT_TRUE(IsDefaultSphere(FromFixture(File)));
  }
  // With three vertices, -4 resolves to a place before the first. In the second text the x span is
  // 2e308, more than a double can hold, so no finite scale exists.
  for (const char* Text : {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 -4/1\n",                 // before the first
                           "v 0 0 0\nv 1e308 0 0\nv -1e308 1 0\nvt 0 0\nf 1/1 2/1 3/1\n",         // no finite fit
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 99999/1\n"}) {           // past the array
    SCOPED_TRACE(Text);
    const TOBJState M = FromText(Text);
    EXPECT_TRUE(IsDefaultSphere(M)) << M.Count;
  }
}

TEST(ObjReader, IndexAheadReadsAZeroSpareRecord) {
  // An index past the records read so far but inside the array reads zeros.
  const TOBJState M = FromText("v 1 1 1\nv 2 1 1\nv 1 2 1\nvt 0 0\nf 1/1 2/1 9/1\nf 1/1 2/1 3/1\n");
  ASSERT_EQ(M.Count, 2);
  const TExtent E = ExtentOf(M);
  EXPECT_DOUBLE_EQ(E.Lo[0], -1);
  EXPECT_DOUBLE_EQ(E.Hi[0], 128.0 / 127);
}

TEST(ObjReader, FacesWithFewerThanThreeCornersAndOtherRecordsAreSkipped) {
  const TOBJState M = FromText("# comment\ng group\nusemtl x\ns 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n"
                               "l 1 2\np 1\nf 1/1 2/1\nf 1/1 2/1 3/1\n");
  // The two-corner face, the line and the point add nothing, and none of them makes the file
  // unusable.
  EXPECT_EQ(M.Count, 1);
}

TEST(ObjReader, VerticesOnlyGiveAnEmptyModel) {
  const TOBJState M = FromText("v 0 0 0\nv 1 0 0\n");
  // Having no faces is not a parse failure, so the sphere is not put in its place.
  EXPECT_EQ(M.Count, 0);
  EXPECT_TRUE(M.Faces.empty());
}

TEST(ObjReader, MissingFileRaisesAndLeavesAnEmptyModel) {
  TOBJState M;
  TCountingPump Pump;
  // The model is filled first, so the zero count below proves that the failed load emptied it.
  MakeDefaultSphere(M, Pump);
  EXPECT_THROW(LoadObjFile(M, app_test::AppFixture("no_such_file.obj"), Pump), platform::Exception);
  EXPECT_EQ(M.Count, 0);
  // The busy state must end on the exception path as well, or later operations would be refused.
  EXPECT_FALSE(Pump.Busy());
}

TEST(ObjReader, ReportsModelsABakeCannotPaint) {
  struct Case {
    const char* Text;
    TModelProblem Problem;
  } Cases[] = {
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nf 1/1 2/2 3/1\n", TModelProblem::None},
      // Texture indices but no "vt" records: every corner reads the zero spare record.
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/2 3/3\n", TModelProblem::NoTexCoords},
      // "v//vn" corners all take the first record.
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nvn 0 0 1\nf 1//1 2//1 3//1\n", TModelProblem::NoTexCoords},
      // One textured face is enough to paint.
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 1\nf 1//1 2//1 3//1\nf 1/1 2/2 3/1\n", TModelProblem::None},
      {"v 0 0 0\nv 1 0 0\n", TModelProblem::NoFaces},
      {"", TModelProblem::NoFaces},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", TModelProblem::ObjUnusable},
  };
  for (const Case& C : Cases) {
    TOBJState M;
    TCountingPump Pump;
    TModelLoadReport Report;
    LoadObjLines(M, SplitTextLines(C.Text), Pump, &Report);
    EXPECT_EQ(Report.Problem, C.Problem) << C.Text;
    // The report and the model must tell the same story: the sphere appears for the corners
    // without a texture field, while the NoTexCoords and NoFaces cases keep what was read.
    EXPECT_EQ(Report.DefaultSphere(), IsDefaultSphere(M)) << C.Text;
  }
}
