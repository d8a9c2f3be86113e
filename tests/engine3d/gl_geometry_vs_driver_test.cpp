// The geometry base against the driver's own matrix code: rotations about an axis and
// matrix products must equal what glRotatef and glMultMatrixf leave on the matrix stack.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/planes_intersections.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "gl_test_support.h"

using namespace engine3d;

namespace {

// Our matrices multiply row vectors on the left and are stored row by row, which is the
// column-major layout OpenGL reads, so the same 16 floats mean the same transformation.
TMatrix4f ReadModelView() {
  TMatrix4f m;
  GL.glGetFloatv(GL_MODELVIEW_MATRIX, &m.Row[0].X);
  return m;
}

double MaxDifference(const TMatrix4f& A, const TMatrix4f& B) {
  double worst = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) worst = std::max(worst, double(std::fabs(A[r][c] - B[r][c])));
  return worst;
}

class GeometryVsDriver : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Live.Ok);
    GL.glMatrixMode(GL_MODELVIEW);
  }
  gltest::TLiveGLContext Live;
  std::mt19937 Rng{20261212};
  float Uniform(float Lo, float Hi) { return std::uniform_real_distribution<float>(Lo, Hi)(Rng); }
};

// The engine's rotation matrix holds the rotation's rows as written for column vectors; a
// row vector times it turns the other way, so it equals the driver's rotation by minus the
// angle.
TEST_F(GeometryVsDriver, RotationAboutAnAxisMatchesGlRotate) {
  double worst = 0;
  int worstCase = -1;
  for (int i = 0; i < 1000; ++i) {
    TVector3f axis{Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
    if (std::fabs(axis.X) + std::fabs(axis.Y) + std::fabs(axis.Z) < 0.1f) axis = {0, 0, 1};
    const float degrees = Uniform(-360, 360);
    GL.glLoadIdentity();
    GL.glRotatef(-degrees, axis.X, axis.Y, axis.Z);
    const double d = MaxDifference(ReadModelView(), Mat4RotationAxis(axis, degrees * float(M_PI / 180.0)));
    if (d > worst) {
      worst = d;
      worstCase = i;
    }
  }
  EXPECT_LE(worst, 1e-6) << "worst case " << worstCase;
}

TEST_F(GeometryVsDriver, MatrixProductsMatchGlMultMatrix) {
  double worst = 0;
  int worstCase = -1;
  for (int i = 0; i < 1000; ++i) {
    TMatrix4f a, b;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        a[r][c] = Uniform(-1, 1);
        b[r][c] = Uniform(-1, 1);
      }
    GL.glLoadMatrixf(&a.Row[0].X);
    GL.glMultMatrixf(&b.Row[0].X);
    // The driver applies b first, then a: in row-vector order that is b times a.
    const double d = MaxDifference(ReadModelView(), Mat4Mul(b, a));
    if (d > worst) {
      worst = d;
      worstCase = i;
    }
  }
  EXPECT_LE(worst, 1e-6) << "worst case " << worstCase;
}

// The clip planes taken from the driver's own frustum matrix are the planes of that
// frustum: through the eye and the edges of the near rectangle, and the near and far planes.
TEST_F(GeometryVsDriver, FrustumPlanesOfGlFrustum) {
  double worst = 0;
  int worstCase = -1;
  auto unit = [](TVector4f p) {
    const double len = std::sqrt(double(p.X) * p.X + double(p.Y) * p.Y + double(p.Z) * p.Z);
    return TVector4f{float(p.X / len), float(p.Y / len), float(p.Z / len), float(p.W / len)};
  };
  auto diff = [](const TVector4f& a, const TVector4f& b) {
    return std::max({std::fabs(double(a.X) - b.X), std::fabs(double(a.Y) - b.Y), std::fabs(double(a.Z) - b.Z),
                     std::fabs(double(a.W) - b.W)});
  };
  GL.glMatrixMode(GL_PROJECTION);
  for (int i = 0; i < 1000; ++i) {
    const float l = Uniform(-2, -0.1f), r = Uniform(0.1f, 2), b = Uniform(-2, -0.1f), t = Uniform(0.1f, 2);
    const float n = Uniform(0.5f, 1), f = n * Uniform(2, 4);
    GL.glLoadIdentity();
    GL.glFrustum(l, r, b, t, n, f);
    TMatrix4f m;
    GL.glGetFloatv(GL_PROJECTION_MATRIX, &m.Row[0].X);
    const TFrustum got = FrustumFromMatrix(m);
    const TFrustum want{unit({n, 0, l, 0}), unit({0, -n, -t, 0}), unit({-n, 0, -r, 0}),
                        unit({0, n, b, 0}),  {0, 0, -1, -n},         {0, 0, 1, f}};
    const double d = std::max({diff(got.pLeft, want.pLeft), diff(got.pTop, want.pTop), diff(got.pRight, want.pRight),
                               diff(got.pBottom, want.pBottom), diff(got.pNear, want.pNear),
                               diff(got.pFar, want.pFar)});
    if (d > worst) {
      worst = d;
      worstCase = i;
    }
  }
  GL.glMatrixMode(GL_MODELVIEW);
  EXPECT_LE(worst, 1e-6) << "worst case " << worstCase;
}

}  // namespace
