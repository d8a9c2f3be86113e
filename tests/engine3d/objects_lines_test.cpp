#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <vector>

#include "engine3d/objects/nodes_lines.h"
#include "gl_test_support.h"
#include "objects_feedback_support.h"

using namespace engine3d;

namespace {

class LinesFeedback : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Live.Ok);
    Lines.SetNodesAspect(lnaInvisible);
    Lines.AddNode(-2, 0, 0);
    Lines.AddNode(0, 3, 0);
    Lines.AddNode(2, 0, 1);
  }
  // Vertices of line primitives, joined into one polyline.
  std::vector<float> LineVertices() {
    auto prims = objtest::Feedback([&] { Lines.BuildGeometry(Rci); });
    std::vector<float> out;
    for (auto& p : prims) {
      if (p.Token != GL_LINE_TOKEN && p.Token != GL_LINE_RESET_TOKEN) continue;
      if (p.Token == GL_LINE_RESET_TOKEN || out.empty()) out.insert(out.end(), p.Vertices.begin(), p.Vertices.begin() + 3);
      out.insert(out.end(), p.Vertices.begin() + 3, p.Vertices.end());
    }
    Segments = 0;
    for (auto& p : prims) Segments += p.Token == GL_LINE_TOKEN || p.Token == GL_LINE_RESET_TOKEN;
    return out;
  }
  gltest::TLiveGLContext Live{32, 32};
  TRenderContextInfo Rci;
  TGLLines Lines{nullptr};
  size_t Segments = 0;
};

// Window x of an object x with the feedback helper's [-10, 10] view on 32 pixels.
float WindowX(float X) { return (X + 10) / 20 * 32; }

TEST_F(LinesFeedback, CubicSplinePassesThroughTheNodes) {
  Lines.SetSplineMode(lsmCubicSpline);
  Lines.SetDivision(10);
  auto v = LineVertices();
  ASSERT_EQ(v.size() / 3, 21u);
  EXPECT_NEAR(v[0 * 3], WindowX(-2), 1e-3);
  EXPECT_NEAR(v[10 * 3], WindowX(0), 1e-3);
  EXPECT_NEAR(v[20 * 3], WindowX(2), 1e-3);
}

TEST_F(LinesFeedback, ModesAndDivision) {
  Lines.SetSplineMode(lsmLines);
  LineVertices();
  EXPECT_EQ(Segments, 2u);
  Lines.SetSplineMode(lsmLoop);  // Division plays no part
  LineVertices();
  EXPECT_EQ(Segments, 3u);
  Lines.SetSplineMode(lsmSegments);
  LineVertices();
  EXPECT_EQ(Segments, 1u);
  Lines.SetSplineMode(lsmBezierSpline);
  LineVertices();
  EXPECT_EQ(Segments, 10u);
  Lines.SetDivision(0);
  EXPECT_EQ(Lines.Division(), 1);
  Lines.SetSplineMode(lsmCubicSpline);
  LineVertices();
  EXPECT_EQ(Segments, 2u);  // Division 1: straight through the nodes
}

// The curve reads knot count minus order control points: a knot list that asks for more
// points than there are nodes draws no curve.
TEST_F(LinesFeedback, NURBSCurveNeedsNoMorePointsThanNodes) {
  struct Case {
    const char* Name;
    int32_t Order;
    std::vector<float> Knots;
    bool Draws;
  };
  const Case cases[] = {
      {"three points of three", 3, {0, 0, 0, 1, 1, 1}, true},
      {"thousand points of three", 2, std::vector<float>(1002, 0.5f), false},
      {"four points of three", 3, {0, 0, 0, 0.5f, 1, 1, 1}, false},
  };
  Lines.SetSplineMode(lsmNURBSCurve);
  Lines.SetDivision(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Lines.SetNURBSOrder(c.Order);
    Lines.NURBSKnots()->Clear();
    for (float k : c.Knots) Lines.NURBSKnots()->Add(k);
    const auto v = LineVertices();
    if (!c.Draws) {
      EXPECT_EQ(Segments, 0u);
      continue;
    }
    ASSERT_GE(v.size(), 6u);
    EXPECT_NEAR(v[0], WindowX(-2), 1e-2);  // from the first node to the last
    EXPECT_NEAR(v[v.size() - 3], WindowX(2), 1e-2);
  }
}

// The driver evaluates Bezier curves up to an order of its own (GL_MAX_EVAL_ORDER): a line
// with more nodes is drawn as consecutive Bezier pieces of that order at most, each from the
// node where the last one ended, every piece Division segments long.
TEST_F(LinesFeedback, BezierLineWithMoreNodesThanTheDriversOrderIsDrawnInPieces) {
  GLint order = 0;
  GL.glGetIntegerv(GL_MAX_EVAL_ORDER, &order);
  ASSERT_GE(order, 8);
  Lines.SetSplineMode(lsmBezierSpline);
  Lines.SetDivision(10);
  for (const int32_t n : {order, order + 1, 2 * order - 1, 3 * order + 4}) {
    SCOPED_TRACE(testing::Message() << n << " nodes, order " << order);
    Lines.Nodes()->Clear();
    for (int32_t i = 0; i < n; ++i) Lines.AddNode(-9 + 18.0f * i / (n - 1), (i % 3) - 1.0f, 0);
    while (GL.glGetError() != GL_NO_ERROR) {
    }
    const auto v = LineVertices();
    EXPECT_EQ(GL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const int32_t pieces = (n - 1 + order - 2) / (order - 1);
    EXPECT_EQ(Segments, static_cast<size_t>(pieces) * 10);
    ASSERT_GE(v.size(), 6u);
    EXPECT_NEAR(v[0], WindowX(-9), 1e-3);
    EXPECT_NEAR(v[v.size() - 3], WindowX(9), 1e-3);
    // Piece k starts at its first node, where piece k - 1 ended.
    for (int32_t k = 0; k < pieces; ++k) {
      const size_t at = static_cast<size_t>(k) * 10 * 3;
      EXPECT_NEAR(v[at], WindowX(Lines.Nodes()->Items(k * (order - 1))->X()), 1e-3) << "piece " << k;
    }
  }
}

TEST_F(LinesFeedback, OneNodeDrawsNothingNotEvenItsMarker) {
  TGLLines one(nullptr);
  one.AddNode(1, 1, 1);
  one.SetNodesAspect(lnaCube);
  auto prims = objtest::Feedback([&] { one.BuildGeometry(Rci); });
  EXPECT_TRUE(prims.empty());
}

TEST_F(LinesFeedback, NodeMarkersAreDrawn) {
  Lines.SetNodesAspect(lnaCube);
  auto prims = objtest::Feedback([&] { Lines.BuildGeometry(Rci); });
  // Two line segments plus a wire cube per node.
  EXPECT_GT(prims.size(), 2u + 3u * 4u);
}

TEST(LinesNodes, NodeColourFollowsTheLineUnlessChanged) {
  TGLLines lines(nullptr);
  lines.AddNode(0, 0, 0);
  lines.AddNode(1, 0, 0);
  auto* kept = static_cast<TGLLinesNode*>(lines.Nodes()->Items(1));
  kept->Color()->SetColor(TColorVector{0, 1, 0, 1});
  lines.NodeColor()->SetColor(TColorVector{1, 0, 0, 1});
  auto* first = static_cast<TGLLinesNode*>(lines.Nodes()->Items(0));
  EXPECT_EQ(first->Color()->Color().X, 1);
  EXPECT_EQ(first->Color()->Color().Z, 0);
  EXPECT_EQ(kept->Color()->Color().Y, 1);
  EXPECT_EQ(kept->Color()->Color().X, 0);
  // Nodes made after the change start from the new node colour.
  lines.AddNode(2, 0, 0);
  EXPECT_EQ(static_cast<TGLLinesNode*>(lines.Nodes()->Items(2))->Color()->Color().X, 1);
}

TEST(LinesNodes, DisplayNameExtentsAndSpline) {
  TGLNodes nodes(nullptr);
  TGLNode* n = nodes.AddNode(1, 2.5f, -3);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(n->GetDisplayName(), "1.0000; 2.5000; -3.0000");
  nodes.AddNode(-4, 1, 0);
  auto spline = nodes.CreateNewCubicSpline();
  float x, y, z;
  spline->SplineXYZ(1, x, y, z);
  EXPECT_FLOAT_EQ(x, -4);
  TGLLines lines(nullptr);
  lines.AddNode(1, -5, 0.5f);
  lines.AddNode(-2, 1, 0);
  const TVector4f h = lines.HalfExtents();
  EXPECT_EQ(h.X, 2);
  EXPECT_EQ(h.Y, 5);
  EXPECT_EQ(h.Z, 0.5f);
}

TEST(LinesNodes, EditsReachTheOwnerOnceAfterAnUpdate) {
  struct TCountingLines : TGLLines {
    TCountingLines() : TGLLines(nullptr) {}
    void StructureChanged() override {
      ++Changes;
      TGLLines::StructureChanged();
    }
    int Changes = 0;
  } lines;
  lines.Nodes()->BeginUpdate();
  lines.AddNode(0, 0, 0);
  lines.Nodes()->Items(0)->SetX(3);
  EXPECT_EQ(lines.Changes, 0);
  lines.Nodes()->EndUpdate();
  EXPECT_EQ(lines.Changes, 1);
}

// Node indices are checked: a bad one raises the list's index error and changes nothing.
TEST(LinesNodes, BadNodeIndicesRaiseTheListError) {
  TGLNodes nodes(nullptr);
  nodes.AddNode(1, 2, 3);
  for (int32_t bad : {-1, 1, 5}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(nodes.Delete(bad), platform::EListError);
    EXPECT_THROW(nodes.Items(bad), platform::EListError);
  }
  ASSERT_EQ(nodes.Count(), 1);
  EXPECT_EQ(nodes.Items(0)->Y(), 2);
  EXPECT_THROW(nodes.Items(0)->SetCoordinate(3, 1), platform::EAssertionFailed);
  nodes.Delete(0);
  EXPECT_EQ(nodes.Count(), 0);
}

TEST(LinesNodes, LineNodeNeedsALineOwner) {
  TGLLinesNodes orphan(nullptr);
  EXPECT_THROW(orphan.Add(), platform::EInvalidCast);
}

}  // namespace
