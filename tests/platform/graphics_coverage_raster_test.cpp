// The anti-aliasing library's scanline rasteriser against an analytic reference: each pixel
// cut into 256 rows, and along the centre line of each the exact extent of the shape (where
// its outline crosses the line, the fill rule applied to the crossings, or the union of a
// stroke's pieces: one rectangle per segment, a disc or corner per join). That is finer than
// 16 x 16 samples a pixel, which alone can be several levels off along nearly level edges
// and thin slivers. Coverage must be within one level of it.
//
// Where a shape overlaps itself inside a pixel (the winding number takes two non-zero
// values there, or one beyond 1), coverage is what the winding number integrates to over the
// pixel, as in every rasteriser of this kind; the reference leaves such pixels out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/coverage_path.h"
#include "platform/graphics/coverage_raster.h"

using namespace platform;
using namespace platform::coverage;

namespace {

constexpr int32_t kW = 48, kH = 40, kSubRows = 256;
// [A, B) along a line, inside with winding number W.
struct TRun {
  double A, B;
  int32_t W = 1;
  bool In = true;  // by the fill rule
};
using TFigures = std::vector<std::vector<TPointD>>;

// What a sweep hands over, as one coverage value per pixel; a reference also says which
// pixels it leaves out.
struct TGrid : TSpanSink {
  TRect Box;
  std::vector<int32_t> Cov;
  std::vector<uint8_t> Skip;
  std::string Error;
  int32_t LastRow = INT32_MIN;
  explicit TGrid(const TRect& B) : Box(B), Cov(size_t(B.Width() * B.Height()), 0), Skip(Cov.size(), 0) {}
  void Row(int32_t Y, const TSpan* Spans, size_t Count) override {
    if (Y <= LastRow || Y < Box.Top || Y >= Box.Bottom) Error = "row " + std::to_string(Y) + " out of order or place";
    LastRow = Y;
    int32_t prev = INT32_MIN;
    for (size_t i = 0; i < Count; ++i) {
      const TSpan& s = Spans[i];
      if (s.X0 < std::max(prev, Box.Left) || s.X1 > Box.Right || s.X0 >= s.X1 || s.Coverage < 1 || s.Coverage > 255)
        Error = "bad span on row " + std::to_string(Y);
      prev = s.X1;
      for (int32_t x = std::max(s.X0, Box.Left); x < std::min(s.X1, Box.Right); ++x)
        if (Y >= Box.Top && Y < Box.Bottom) At(x, Y) = int32_t(s.Coverage);
    }
  }
  size_t Index(int32_t X, int32_t Y) const { return size_t((Y - Box.Top) * Box.Width() + X - Box.Left); }
  int32_t& At(int32_t X, int32_t Y) { return Cov[Index(X, Y)]; }
};

// The reference: Runs(y) gives the parts of the line at height y inside the shape.
template <class Fn>
TGrid Reference(const TRect& Box, Fn&& Runs) {
  TGrid g(Box);
  std::vector<double> sum(g.Cov.size(), 0.0);
  std::vector<uint8_t> seen(g.Cov.size(), 0);  // 1: winding +1, 2: -1, 4: beyond
  for (int32_t y = Box.Top; y < Box.Bottom; ++y)
    for (int32_t k = 0; k < kSubRows; ++k)
      for (const TRun& r : Runs(y + (k + 0.5) / kSubRows)) {
        const double a = std::max(r.A, double(Box.Left)), b = std::min(r.B, double(Box.Right));
        for (int32_t x = int32_t(std::floor(a)); x < b && x < Box.Right; ++x) {
          if (r.In) sum[g.Index(x, y)] += std::min(b, x + 1.0) - std::max(a, double(x));
          seen[g.Index(x, y)] |= r.W == 1 ? 1 : r.W == -1 ? 2 : 4;
        }
      }
  for (size_t i = 0; i < sum.size(); ++i) {
    g.Cov[i] = int32_t(std::lround(sum[i] / kSubRows * 255));
    g.Skip[i] = seen[i] >= 3;
  }
  return g;
}

// Where the winding number of the figures (closed) is not 0 along the line at height Y, and
// whether the rule takes it.
std::vector<TRun> FillRuns(const TFigures& F, TFillRule Rule, double Y) {
  std::vector<std::pair<double, int32_t>> x;
  for (const std::vector<TPointD>& f : F)
    for (size_t i = 0; i < f.size(); ++i) {
      const TPointD a = f[i], b = f[(i + 1) % f.size()];
      if ((a.Y <= Y && Y < b.Y) || (b.Y <= Y && Y < a.Y))
        x.emplace_back(a.X + (Y - a.Y) * (b.X - a.X) / (b.Y - a.Y), b.Y > a.Y ? 1 : -1);
    }
  std::sort(x.begin(), x.end());
  std::vector<TRun> out;
  int32_t w = 0;
  for (size_t i = 0; i + 1 < x.size(); ++i) {
    w += x[i].second;
    if (w) out.push_back(TRun{x[i].first, x[i + 1].first, w, Rule == TFillRule::NonZero || (w & 1) != 0});
  }
  return out;
}

// The union of runs, as the parts of a stroke join into one shape.
std::vector<TRun> Union(std::vector<TRun> V) {
  std::sort(V.begin(), V.end(), [](const TRun& P, const TRun& Q) { return P.A < Q.A; });
  std::vector<TRun> out;
  for (const TRun& r : V) {
    if (!out.empty() && r.A <= out.back().B)
      out.back().B = std::max(out.back().B, r.B);
    else
      out.push_back(TRun{r.A, r.B, 1});
  }
  return out;
}

void AddConvex(const std::vector<TPointD>& P, double Y, std::vector<TRun>& Out) {
  const std::vector<TRun> v = FillRuns({P}, TFillRule::NonZero, Y);  // convex: one run
  if (!v.empty()) Out.push_back(TRun{v.front().A, v.back().B});
}

void AddDisc(TPointD C, double R, double Y, std::vector<TRun>& Out) {
  const double d = R * R - (Y - C.Y) * (Y - C.Y);
  if (d > 0) Out.push_back(TRun{C.X - std::sqrt(d), C.X + std::sqrt(d)});
}

// An open polyline stroked Width wide with flat ends and the given join, piece by piece.
std::vector<TRun> StrokeRuns(const std::vector<TPointD>& P, double Width, int32_t Join, double Y) {
  const double h = Width / 2;
  std::vector<TRun> out;
  auto normal = [&](size_t i) {
    const double dx = P[i + 1].X - P[i].X, dy = P[i + 1].Y - P[i].Y, l = std::hypot(dx, dy);
    return TPointD{-dy / l * h, dx / l * h};
  };
  for (size_t i = 0; i + 1 < P.size(); ++i) {
    const TPointD n = normal(i);
    AddConvex({{P[i].X + n.X, P[i].Y + n.Y}, {P[i + 1].X + n.X, P[i + 1].Y + n.Y},
               {P[i + 1].X - n.X, P[i + 1].Y - n.Y}, {P[i].X - n.X, P[i].Y - n.Y}},
              Y, out);
  }
  for (size_t j = 1; j + 1 < P.size(); ++j) {
    if (Join == 2) {
      AddDisc(P[j], h, Y, out);
      continue;
    }
    // The corner on the outer side: a triangle to the bevel, or to the miter's tip.
    const TPointD na = normal(j - 1), nb = normal(j);
    const double cross = na.X * nb.Y - na.Y * nb.X;
    const double s = cross > 0 ? -1 : 1;  // the side the turn opens on
    const TPointD a{P[j].X + s * na.X, P[j].Y + s * na.Y}, b{P[j].X + s * nb.X, P[j].Y + s * nb.Y};
    if (Join == 1) {
      AddConvex({P[j], a, b}, Y, out);
    } else {
      const double dot = (na.X * nb.X + na.Y * nb.Y) / (h * h);
      const TPointD tip{P[j].X + s * (na.X + nb.X) / (1 + dot), P[j].Y + s * (na.Y + nb.Y) / (1 + dot)};
      AddConvex({P[j], a, tip, b}, Y, out);
    }
  }
  return Union(out);
}

TGrid Ours(const TRect& Box, const TPolylines& P, TFillRule Rule, bool Antialias = true) {
  TScanlineRaster r;
  r.Reset(Box, Antialias);
  r.AddFigures(P.Points, P.Starts);
  TGrid g(Box);
  r.Sweep(Rule, g);
  return g;
}

TPolylines Polylines(const TFigures& F) {
  TPolylines p;
  for (const std::vector<TPointD>& f : F) {
    p.EndFigure();
    for (const TPointD& q : f) p.LineTo(q);
    p.Close();
  }
  return p;
}

// The worst pixel, where it is, and the error of the sweep's output, if any.
std::string Compare(TGrid& Got, TGrid& Want, int32_t Tolerance) {
  if (!Got.Error.empty()) return Got.Error;
  std::string worst;
  int32_t over = 0, err = 0;
  for (int32_t y = Got.Box.Top; y < Got.Box.Bottom; ++y)
    for (int32_t x = Got.Box.Left; x < Got.Box.Right; ++x) {
      const int32_t e = std::abs(Got.At(x, y) - Want.At(x, y));
      if (e <= Tolerance || Want.Skip[Want.Index(x, y)]) continue;
      ++over;
      if (e > err) {
        err = e;
        worst = "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(Got.At(x, y)) +
                " against " + std::to_string(Want.At(x, y));
      }
    }
  return over ? worst + " (" + std::to_string(over) + " pixels off)" : "";
}

const TRect kBox{0, 0, kW, kH};

}  // namespace

// Polygons of every kind, both rules, partly outside the box (what lies left of it still
// counts on the rows it crosses).
TEST(CoverageRaster, PolygonsAreWithinOneLevelOfTheirExactArea) {
  struct TCase {
    const char* Name;
    TFigures Figures;
  };
  std::vector<TCase> cases = {
      {"pixel-aligned square", {{{4, 4}, {20, 4}, {20, 12}, {4, 12}}}},
      {"thin sliver", {{{2, 10.3}, {45, 11.1}, {45, 11.2}}}},
      {"five-pointed star (overlapping itself)",
       {{{24, 2}, {35.8, 37.3}, {5.2, 14.7}, {42.8, 14.7}, {12.2, 37.3}}}},
      {"square with a square hole drawn the same way round", {{{3, 3}, {30, 3}, {30, 30}, {3, 30}}, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}}},
      {"triangle reaching past every side of the box", {{{-30.7, -8.2}, {70.3, 18.9}, {12.1, 77.4}}}},
      {"left of the box only", {{{-20, 5.5}, {-3, 9.25}, {-10, 30.75}}}},
      {"edges on pixel corners and a vertical edge at a fraction", {{{0, 0}, {17.75, 0}, {17.75, 21}, {0, 21}}}},
      {"nearly horizontal edges", {{{1, 20}, {47, 20.4}, {47, 21.9}, {1, 21.3}}}},
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-6, 54);
  for (int32_t i = 0; i < 30; ++i) {
    TCase c{"random polygon", {{}}};
    const int32_t n = 3 + int32_t(rng() % 9);
    for (int32_t k = 0; k < n; ++k) c.Figures[0].push_back({u(rng), u(rng)});
    cases.push_back(c);
  }
  for (const TCase& c : cases)
    for (TFillRule rule : {TFillRule::EvenOdd, TFillRule::NonZero}) {
      TGrid ours = Ours(kBox, Polylines(c.Figures), rule);
      TGrid want = Reference(kBox, [&](double Y) { return FillRuns(c.Figures, rule, Y); });
      EXPECT_EQ(Compare(ours, want, 1), "") << c.Name << (rule == TFillRule::NonZero ? ", non-zero" : ", even-odd");
    }
}

// Rectangles swept from their sides give what their outline swept as a shape gives.
TEST(CoverageRaster, RectanglesAreWithinOneLevelOfTheirExactArea) {
  const double rects[][4] = {{4, 4, 20, 12}, {2.25, 3.5, 30.75, 3.9}, {10.3, 5.1, 10.8, 30}, {-7, -3.3, 60, 50.6},
                             {46.5, 38.5, 49, 41}, {12.2, 7.7, 12.4, 7.8}};
  for (const auto& r : rects) {
    TGrid got(kBox);
    SweepRectangle(r[0], r[1], r[2], r[3], kBox, got);
    const TFigures f = {{{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}}};
    TGrid want = Reference(kBox, [&](double Y) { return FillRuns(f, TFillRule::NonZero, Y); });
    EXPECT_EQ(Compare(got, want, 1), "") << r[0] << "," << r[1] << " - " << r[2] << "," << r[3];
  }
}

// Rings between two rectangles, as mitred rectangle outlines are, against the two as one
// shape.
TEST(CoverageRaster, RingsAreWithinOneLevelOfTheirExactArea) {
  const double rings[][8] = {{3.5, 4.5, 30.5, 20.5, 5.5, 6.5, 28.5, 18.5},
                             {10.25, 7.75, 12.6, 33.1, 11.1, 9.9, 11.8, 30},
                             {-5, -5, 60, 60, 0.3, 0.7, 47.2, 39.9},
                             {20, 20, 21, 21, 20.4, 20.4, 20.6, 20.6},
                             {2, 2, 40, 30, 20, 10, 20, 12}};  // an inner rectangle of no width
  for (const auto& r : rings) {
    TGrid got(kBox);
    SweepRing(r, r + 4, kBox, got);
    const TFigures f = {{{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}},
                        {{r[4], r[5]}, {r[6], r[5]}, {r[6], r[7]}, {r[4], r[7]}}};
    TGrid want = Reference(kBox, [&](double Y) { return FillRuns(f, TFillRule::EvenOdd, Y); });
    EXPECT_EQ(Compare(got, want, 1), "") << r[0] << "," << r[1] << " - " << r[2] << "," << r[3];
  }
}

// Curves flattened to the default tolerance: ellipses and arcs against the exact ellipse,
// a cubic against the same cubic flattened forty times finer.
TEST(CoverageRaster, CurvesAreWithinOneLevelOfTheirExactArea) {
  const struct {
    double CX, CY, RX, RY;
  } ellipses[] = {{24, 20, 15, 15}, {24.3, 19.6, 21.7, 8.2}, {10, 30, 3.3, 2.1}, {40, -5, 30, 25}, {24, 20, 0.4, 0.6}};
  for (const auto& e : ellipses) {
    TPolylines p;
    p.ArcTo(e.CX, e.CY, e.RX, e.RY, 0, 360, TFlattening{});
    p.Close();
    TGrid ours = Ours(kBox, p, TFillRule::NonZero);
    TGrid want = Reference(kBox, [&](double Y) {
      std::vector<TRun> v;
      const double t = 1 - (Y - e.CY) * (Y - e.CY) / (e.RY * e.RY);
      if (t > 0) v.push_back(TRun{e.CX - e.RX * std::sqrt(t), e.CX + e.RX * std::sqrt(t)});
      return v;
    });
    EXPECT_EQ(Compare(ours, want, 1), "") << "ellipse " << e.RX << " x " << e.RY;
  }
  // A pie: the centre, then an arc a little over a half turn, clockwise from 30 degrees.
  {
    TPolylines p;
    p.LineTo({24, 20});
    p.ArcTo(24, 20, 17, 17, 30, 200, TFlattening{});
    p.Close();
    TGrid ours = Ours(kBox, p, TFillRule::NonZero);
    TPolylines fine;
    fine.LineTo({24, 20});
    fine.ArcTo(24, 20, 17, 17, 30, 200, TFlattening{1e-4});
    TGrid want = Reference(kBox, [&](double Y) { return FillRuns({fine.Points}, TFillRule::NonZero, Y); });
    EXPECT_EQ(Compare(ours, want, 1), "") << "pie";
  }
  {
    auto shape = [](double Tolerance) {
      TPolylines p;
      p.MoveTo({3, 35});
      p.CubicTo({10, -20}, {40, 60}, {45, 4}, TFlattening{Tolerance});
      p.CubicTo({30, 30}, {20, 10}, {3, 35}, TFlattening{Tolerance});
      p.Close();
      return p;
    };
    const TPolylines fine = shape(1e-4);
    TGrid ours = Ours(kBox, shape(1.0 / 256), TFillRule::EvenOdd);
    TGrid want = Reference(kBox, [&](double Y) { return FillRuns({fine.Points}, TFillRule::EvenOdd, Y); });
    EXPECT_EQ(Compare(ours, want, 1), "") << "cubic";
  }
}

// A whole ellipse made of chords that only cut inside it would come out short by the
// segments between them, a quarter pixel or so at these sizes; its coverage must add up to
// its area.
TEST(CoverageRaster, WholeEllipsesKeepTheirArea) {
  const struct {
    double CX, CY, RX, RY;
  } ellipses[] = {{24, 20, 15, 15}, {24.3, 19.6, 21.7, 13.2}, {20, 22, 6.5, 17}, {24, 20, 3, 2}};
  for (const auto& e : ellipses) {
    TPolylines p;
    p.ArcTo(e.CX, e.CY, e.RX, e.RY, 0, 360, TFlattening{});
    p.Close();
    TGrid ours = Ours(kBox, p, TFillRule::NonZero);
    double area = 0;
    for (int32_t c : ours.Cov) area += c / 255.0;
    EXPECT_NEAR(area, std::numbers::pi * e.RX * e.RY, 0.05) << "ellipse " << e.RX << " x " << e.RY;
  }
}

// Strokes: the outline filled non-zero against the union of their pieces, for each join.
TEST(CoverageRaster, StrokesAreWithinOneLevelOfTheUnionOfTheirPieces) {
  const std::vector<std::vector<TPointD>> lines = {
      {{3, 5}, {44, 9.5}},
      {{5.5, 35}, {20, 6}, {30.3, 30}, {44, 12}},
      {{4, 20}, {24, 20}, {24, 4}, {40, 36}},
      {{6, 6}, {42, 8}, {8, 12}},  // a sharp turn: the miter is cut back to a bevel
  };
  const double widths[] = {1, 2.5, 6};
  for (size_t i = 0; i < std::size(lines); ++i)
    for (double width : widths)
      for (int32_t join : {0, 1, 2}) {
        TPolylines path;
        for (const TPointD& p : lines[i]) path.LineTo(p);
        TStrokeStyle style;
        style.Width = width;
        style.Join = join;
        TPolylines outline;
        StrokeOutline(path, style, TFlattening{}, outline);
        TGrid ours = Ours(kBox, outline, TFillRule::NonZero);
        // Beyond the miter limit a miter join is a bevel.
        int32_t refJoin = join;
        if (join == 0 && i == 3) refJoin = 1;
        TGrid want = Reference(kBox, [&](double Y) { return StrokeRuns(lines[i], width, refJoin, Y); });
        // 6 wide, the sides of the sharp turn would meet inside it beyond the end of the second
        // segment: the outline goes round the corner point instead and overlaps itself there,
        // which over-covers the pixel where the end crosses the first segment's side.
        const int32_t tolerance = i == 3 && width == 6 ? 12 : 1;
        EXPECT_EQ(Compare(ours, want, tolerance), "") << "line " << i << ", width " << width << ", join " << join;
      }
}

// A dashed line is its dashes; a closed figure is stroked all round; nothing is left of a
// figure of one point.
TEST(CoverageRaster, DashesAndClosedFigures) {
  TStrokeStyle style;
  style.Width = 2;
  style.Dashes = {3, 1, 1, 1};  // 6 on, 2 off, 2 on, 2 off
  TPolylines path;
  path.LineTo({1, 10});
  path.LineTo({47, 10});
  TPolylines outline;
  StrokeOutline(path, style, TFlattening{}, outline);
  TGrid ours = Ours(kBox, outline, TFillRule::NonZero);
  TGrid want = Reference(kBox, [&](double Y) {
    std::vector<TRun> v;
    if (Y >= 9 && Y < 11)
      for (double x = 1; x < 47; x += 12) {
        v.push_back(TRun{x, std::min(x + 6, 47.0)});
        if (x + 8 < 47) v.push_back(TRun{x + 8, std::min(x + 10, 47.0)});
      }
    return v;
  });
  EXPECT_EQ(Compare(ours, want, 1), "") << "dashed";

  // A square outline 4 wide with miter joins: the ring between two squares.
  TPolylines square;
  for (TPointD p : {TPointD{10, 8}, TPointD{36, 8}, TPointD{36, 30}, TPointD{10, 30}}) square.LineTo(p);
  square.Close();
  TStrokeStyle solid;
  solid.Width = 4;
  outline.Clear();
  StrokeOutline(square, solid, TFlattening{}, outline);
  TGrid ring = Ours(kBox, outline, TFillRule::NonZero);
  const TFigures rings = {{{8, 6}, {38, 6}, {38, 32}, {8, 32}}, {{12, 10}, {34, 10}, {34, 28}, {12, 28}}};
  TGrid wantRing = Reference(kBox, [&](double Y) { return FillRuns(rings, TFillRule::EvenOdd, Y); });
  EXPECT_EQ(Compare(ring, wantRing, 1), "") << "closed square";

  TPolylines dot;
  dot.LineTo({5, 5});
  dot.LineTo({5, 5});
  outline.Clear();
  StrokeOutline(dot, solid, TFlattening{}, outline);
  EXPECT_TRUE(outline.Empty());
}

// Aliased: a pixel is in when its centre is, a centre on a left or top edge in, on a right
// or bottom edge out.
TEST(CoverageRaster, AliasedSamplesPixelCentres) {
  // Edges through centres (x + 0.5): columns 2..9 and rows 3..6 of [2.5, 10.5) x [3.5, 7.5).
  const TFigures box = {{{2.5, 3.5}, {10.5, 3.5}, {10.5, 7.5}, {2.5, 7.5}}};
  TGrid g = Ours(kBox, Polylines(box), TFillRule::NonZero, false);
  ASSERT_EQ(g.Error, "");
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      EXPECT_EQ(g.At(x, y), x >= 2 && x < 10 && y >= 3 && y < 7 ? 255 : 0) << x << "," << y;
  // Elsewhere as a point test: each centre inside a random polygon by the rule.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-4, 52);
  for (int32_t i = 0; i < 20; ++i) {
    TFigures f{{}};
    for (int32_t k = 0; k < 7; ++k) f[0].push_back({u(rng), u(rng)});
    for (TFillRule rule : {TFillRule::EvenOdd, TFillRule::NonZero}) {
      TGrid got = Ours(kBox, Polylines(f), rule, false);
      ASSERT_EQ(got.Error, "");
      for (int32_t y = 0; y < kH; ++y) {
        const std::vector<TRun> in = FillRuns(f, rule, y + 0.5);
        for (int32_t x = 0; x < kW; ++x) {
          const bool inside =
              std::any_of(in.begin(), in.end(), [&](const TRun& R) { return R.In && R.A <= x + 0.5 && x + 0.5 < R.B; });
          EXPECT_EQ(got.At(x, y), inside ? 255 : 0) << i << ": " << x << "," << y;
        }
      }
    }
  }
}

// A clip keeps the product of both coverages: a box that covers whole pixels, clipped by a
// disc, is the disc inside the box.
TEST(CoverageRaster, ClipPathLimitsCoverage) {
  TPolylines disc;
  disc.ArcTo(20, 18, 13, 13, 0, 360, TFlattening{});
  disc.Close();
  TScanlineRaster r;
  r.Reset(kBox, true);
  r.AddFigures(disc.Points, disc.Starts);
  TCoverageClip clip;
  clip.Reset(kBox);
  r.Sweep(TFillRule::NonZero, clip);

  const TFigures box = {{{12, 2}, {45, 2}, {45, 25}, {12, 25}}};
  const TPolylines p = Polylines(box);
  r.Reset(kBox, true);
  r.AddFigures(p.Points, p.Starts);
  TGrid got(kBox);
  TClippedSink clipped(clip, got);
  r.Sweep(TFillRule::NonZero, clipped);
  TGrid want = Reference(kBox, [&](double Y) {
    std::vector<TRun> v;
    const double d = 169 - (Y - 18) * (Y - 18);
    if (d > 0 && Y >= 2 && Y < 25) v.push_back(TRun{std::max(20 - std::sqrt(d), 12.0), 20 + std::sqrt(d)});
    return v;
  });
  EXPECT_EQ(Compare(got, want, 1), "");
}

// Points that are not numbers draw nothing; huge ones stay within the box, in bounded time.
TEST(CoverageRaster, HostileCoordinatesStayHarmless) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf, -inf}) {
    TPolylines p = Polylines({{{1, 1}, {30, 2}, {bad, 20}, {4, 30}}});
    TGrid g = Ours(kBox, p, TFillRule::NonZero);
    EXPECT_EQ(g.Error, "");
    EXPECT_EQ(std::count(g.Cov.begin(), g.Cov.end(), 0), kW * kH);
  }
  // Corners next to a point that is not a number have no direction: every join still
  // takes a bounded number of chords (a round one took its count from a NaN).
  for (int32_t join : {0, 1, 2, 3}) {
    TStrokeStyle style;
    style.Width = 4;
    style.Join = join;
    TPolylines line = Polylines({{{1, 1}, {nan, 2}, {30, 20}, {4, 30}}}), outline;
    StrokeOutline(line, style, TFlattening{}, outline);
    EXPECT_LT(outline.Points.size(), 100u);
    EXPECT_EQ(Ours(kBox, outline, TFillRule::NonZero).Error, "");
  }
  const TFigures huge = {{{-1e300, -1e300}, {1e300, 3}, {5, 1e300}}, {{-1e30, 20}, {1e30, 20.5}, {0, 1e30}}};
  for (bool aa : {true, false}) {
    TGrid g = Ours(kBox, Polylines(huge), TFillRule::EvenOdd, aa);
    EXPECT_EQ(g.Error, "");
  }
  // A circle as large as a double allows, and a dashed stroke of it: only what is near the
  // box is made in detail.
  TFlattening f;
  f.Interest = TBoxD{-20, -20, 70, 60};
  TPolylines big;
  big.ArcTo(24 + 1e12, 20, 1e12, 1e12, 0, 360, f);
  big.Close();
  EXPECT_LT(big.Points.size(), 100000u);
  TStrokeStyle style;
  style.Width = 3;
  style.Dashes = {2, 1};
  TPolylines outline;
  StrokeOutline(big, style, f, outline);
  EXPECT_LT(outline.Points.size(), 400000u);
  EXPECT_EQ(Ours(kBox, outline, TFillRule::NonZero).Error, "");
  // A cubic as large as a double allows, where everything is of interest, and a stroke of it
  // so wide that its round joins would take 10^19 chords each: bounded all the same.
  TPolylines cubic;
  cubic.MoveTo({-1e300, 0});
  cubic.CubicTo({1e300, 1e300}, {-1e300, 1e300}, {1e300, 0}, TFlattening{});
  EXPECT_LE(cubic.Points.size(), size_t(kMaxAdaptiveChords) + 200);  // and a chord per piece still waiting
  TStrokeStyle wide;
  wide.Width = 1e30;
  wide.Join = 2;
  outline.Clear();
  StrokeOutline(Polylines({{{0, 0}, {10, 0}, {0, 1}}}), wide, TFlattening{}, outline);
  EXPECT_LE(outline.Points.size(), size_t(4 * kMaxJoinChords));
  // ... and round the 65536 corners of that cubic.
  outline.Clear();
  StrokeOutline(cubic, wide, TFlattening{}, outline);
  EXPECT_LE(outline.Points.size(), size_t(kMaxStrokeJoinChords + 8 * cubic.Points.size()));
  // Dots where a segment crosses the interest 5e16 pixels along it, where a dot's length is
  // lost in the rounding of the distance: the dots are still made, a few dozen of them.
  TStrokeStyle dotted;
  dotted.Width = 3;
  dotted.Dashes = {1, 1};
  TPolylines far;
  far.LineTo({0.5, -5e16});
  far.LineTo({0.6, 9e18});
  outline.Clear();
  StrokeOutline(far, dotted, f, outline);
  EXPECT_GT(outline.Starts.size(), 5u);
  EXPECT_LT(outline.Starts.size(), 30u);
  // A segment 1e38 long passing the interest by: where it comes near lies within the rounding
  // of its length, and must not be taken for a long stretch of dashes.
  TPolylines past;
  past.LineTo({1.7e38, 7.8e25});
  past.LineTo({-1.07e8, -1.07e8});
  outline.Clear();
  StrokeOutline(past, dotted, f, outline);
  EXPECT_LT(outline.Starts.size(), 30u);
  // A pattern far too fine to draw is drawn solid.
  style.Dashes = {1e-30, 1e-30};
  TPolylines line;
  line.LineTo({0, 10});
  line.LineTo({48, 10});
  outline.Clear();
  StrokeOutline(line, style, f, outline);
  EXPECT_EQ(outline.Starts.size(), 1u);
}

// The fuzz target is built into this suite: its committed seeds run clean (the target
// aborts on a span out of place).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

TEST(CoverageRasterFuzzSeeds, EveryCommittedSeedRunsClean) {
  int32_t seeds = 0;
  for (const auto& e : std::filesystem::directory_iterator(RAVELT_SOURCE_DIR "/fuzz/corpus/graphics_coverage_fuzz")) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}
