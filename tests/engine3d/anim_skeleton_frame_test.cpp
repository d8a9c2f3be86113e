/*
 * Checks a single skeleton frame: how its positions and rotations become local matrices, and how
 * it passes through an archive. MakeFrame fills a frame with the same two entries for either
 * transform mode, so the tests differ only in the mode and in what they do next. Matrices are
 * compared within a small tolerance, archives byte for byte. The matrix list is cached in the
 * frame, so loading new content has to discard it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine3d/animation/skeleton_frame.h"
#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/persistent_archive.h"
#include "platform/rtl/stream.h"

using namespace engine3d;

namespace {

void ExpectMatrixNear(const TMatrix4f& A, const TMatrix4f& B) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(A[r][c], B[r][c], 1e-5f) << r << "," << c;
}

void MakeFrame(TSkeletonFrame& f, TSkeletonFrameTransform Mode) {
  f.Name = "walk";
  f.Position.Add({1, 2, 3});
  f.Position.Add({-4, 5, 0.5f});
  f.Rotation.Add({0, 0, 0});
  f.Rotation.Add({0.3f, -0.7f, 1.1f});
  f.Quaternion.Add(IdentityQuaternion);
  // A quaternion holds the sine and cosine of half the angle, so this is a turn of 0.5 radians
  // round Z.
  f.Quaternion.Add({0, 0, std::sin(0.25f), std::cos(0.25f)});
  f.TransformMode = Mode;
}

}  // namespace

TEST(AnimSkeletonFrame, EulerLocalMatricesApplyXThenYThenZ) {
  TSkeletonFrame f;
  MakeFrame(f, sftRotation);
  const auto& m = f.LocalMatrixList();
  ASSERT_EQ(m.size(), 2u);
  TMatrix4f zero = IdentityHmgMatrix;
  zero[3] = {1, 2, 3, 1};
  ExpectMatrixNear(m[0], zero);
  // The translation sits in row 3, so vectors multiply from the left and the leftmost matrix, X,
  // is applied first.
  TMatrix4f want = Mat4Mul(Mat4Mul(Mat4RotationX(std::sin(0.3f), std::cos(0.3f)),
                                   Mat4RotationY(std::sin(-0.7f), std::cos(-0.7f))),
                           Mat4RotationZ(std::sin(1.1f), std::cos(1.1f)));
  want[3] = {-4, 5, 0.5f, 1};
  ExpectMatrixNear(m[1], want);
}

TEST(AnimSkeletonFrame, ArchivesOfEveryVersionRoundTripByteForByte) {
  for (auto mode : {sftRotation, sftQuaternion}) {
    TSkeletonFrame f;
  MakeFrame(f, mode);
    const std::string a = f.SaveToString();
    TSkeletonFrame g;
    g.LoadFromString(a);
    EXPECT_EQ(g.Name, "walk");
    EXPECT_EQ(g.TransformMode, mode);
    EXPECT_EQ(g.SaveToString(), a);
  }
}

TEST(AnimSkeletonFrame, ReadingDropsTheCachedMatrices) {
  TSkeletonFrame f;
  MakeFrame(f, sftRotation);
  (void)f.LocalMatrixList();
  TSkeletonFrame q;
  MakeFrame(q, sftQuaternion);
  f.LoadFromString(q.SaveToString());
  EXPECT_EQ(f.LocalMatrixList().size(), 2u);
  ExpectMatrixNear(f.LocalMatrixList()[0], [] { TMatrix4f m = IdentityHmgMatrix; m[3] = {1, 2, 3, 1}; return m; }());

}

TEST(AnimSkeletonFrame, VersionZeroReadsAsEulerAndOtherVersionsAreRefused) {
  TSkeletonFrame src;
  MakeFrame(src, sftRotation);
  platform::TStringStream st;
  {
    TBinaryWriter w(st);
    // Version 0 carries neither a transform mode nor quaternions, so loading it must also reset
    // the quaternion mode and entries that f already holds.
    w.WriteInteger(0);
    w.WriteString("old");
    src.Position.WriteToArchive(w);
    src.Rotation.WriteToArchive(w);
  }
  TSkeletonFrame f;
  MakeFrame(f, sftQuaternion);
  f.LoadFromString(st.DataString());
  EXPECT_EQ(f.Name, "old");
  EXPECT_EQ(f.TransformMode, sftRotation);
  EXPECT_EQ(f.Quaternion.Count(), 0);
  EXPECT_EQ(f.Rotation.Count(), 2);

  try {
    f.LoadFromString(std::string("\x02\x07", 2));
    FAIL();
  } catch (const EFilerException& e) {
    EXPECT_EQ(e.Message(), "TSkeletonFrame : unknown archive version 7");
  }
  // Truncated archives fail cleanly.
  const std::string good = src.SaveToString();
  // Every proper prefix is tried, from the empty string to one byte short.
  for (size_t n = 0; n < good.size(); ++n) {
    TSkeletonFrame g;
    EXPECT_THROW(g.LoadFromString(good.substr(0, n)), platform::Exception) << n;
  }
}
