// Coverage rasteriser of the anti-aliasing graphics library on Qt's raster painter. The
// only file of the library that sees Qt.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/graphics/gdiplus_raster.h"

namespace platform::gdip {

namespace {

// Pixel centres lie on integer coordinates here and half-way between them in Qt. Qt's
// aliased rasteriser settles a centre that falls exactly on an edge towards the right and
// bottom; a shift a little short of half a pixel gives the left/top rule instead.
constexpr qreal kAntialiasShift = 0.5;
constexpr qreal kAliasedShift = 0.5 - 1.0 / 64;

QPainterPath ToPath(const TGeometry& G) {
  QPainterPath p;
  p.setFillRule(G.FillMode == 1 ? Qt::WindingFill : Qt::OddEvenFill);
  for (const TFigure& f : G.Figures) {
    bool first = true;
    for (const TPathElement& e : f.Elements) {
      if (e.IsArc) {
        // Qt counts angles counter-clockwise.
        const QRectF r(e.X, e.Y, e.W, e.H);
        if (first) p.arcMoveTo(r, -e.Start);
        p.arcTo(r, -e.Start, -e.Sweep);
      } else if (first) {
        p.moveTo(e.X, e.Y);
      } else {
        p.lineTo(e.X, e.Y);
      }
      first = false;
    }
    if (f.Closed && !f.Elements.empty()) p.closeSubpath();
  }
  return p;
}

// Narrows Touched to the pixels the painter can reach when it fills P through T within Clip.
// A point inside an outline has outline on both sides of it along its own row, so each row's
// coverage lies within the reach of the edges crossing that row; a curve stays within the
// box of its control points. A row and a column to spare on each side take up the
// rasteriser's rounding.
void Reach(const QPainterPath& P, const QTransform& T, const TRect& Clip, TRowExtents& Touched) {
  const int32_t rows = std::max(Clip.Bottom - Clip.Top, 0);
  // Found first for rows Top - 1 to Bottom, then grown by a row each way.
  std::vector<int32_t>& lo = Touched.X0;
  std::vector<int32_t>& hi = Touched.X1;
  lo.assign(size_t(rows) + 2, INT32_MAX);
  hi.assign(size_t(rows) + 2, INT32_MIN);
  const double top = Clip.Top - 1.0, bottom = Clip.Bottom, left = Clip.Left - 2.0, right = Clip.Right + 2.0;
  // Truncation floors what is not negative and errs upwards on the few columns left of 0,
  // hence the two columns taken off on the left.
  auto mark = [&](int32_t Row, double X0, double X1) {
    const size_t i = size_t(Row - Clip.Top + 1);
    lo[i] = std::min(lo[i], int32_t(std::clamp(X0, left, right)) - 2);
    hi[i] = std::max(hi[i], int32_t(std::clamp(X1, left, right)) + 2);
  };
  auto box = [&](double X0, double Y0, double X1, double Y1) {
    const double first = std::max(std::floor(Y0), top), last = std::min(std::floor(Y1), bottom);
    if (!(first <= last)) return;
    for (int32_t r = int32_t(first); r <= int32_t(last); ++r) mark(r, X0, X1);
  };
  auto edge = [&](QPointF A, QPointF B) {
    if (A.y() > B.y()) std::swap(A, B);
    const double ya = A.y(), yb = B.y(), xlo = std::min(A.x(), B.x()), xhi = std::max(A.x(), B.x());
    if (yb - ya < 1) {
      box(xlo, ya, xhi, yb);
      return;
    }
    const double dxdy = (B.x() - A.x()) / (yb - ya);
    const double first = std::max(std::floor(ya), top), last = std::min(std::floor(yb), bottom);
    if (!(first <= last)) return;
    // Each row takes the columns between where the edge crosses its top and its bottom.
    double x = A.x() + (std::max(ya, first) - ya) * dxdy;
    for (int32_t r = int32_t(first); r <= int32_t(last); ++r) {
      const double next = r + 1.0 >= yb ? B.x() : A.x() + (r + 1.0 - ya) * dxdy;
      mark(r, std::max(std::min(x, next), xlo), std::min(std::max(x, next), xhi));
      x = next;
    }
  };
  // Figures are filled closed whether or not they were closed.
  QPointF start, last;
  bool open = false;
  const int n = P.elementCount();
  for (int i = 0; i < n; ++i) {
    const QPainterPath::Element e = P.elementAt(i);
    const QPointF p = T.map(QPointF(e.x, e.y));
    if (e.type == QPainterPath::MoveToElement) {
      if (open) edge(last, start);
      start = last = p;
      open = true;
    } else if (e.type == QPainterPath::LineToElement) {
      edge(last, p);
      last = p;
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < n) {
      const QPointF c2 = T.map(QPointF(P.elementAt(i + 1))), end = T.map(QPointF(P.elementAt(i + 2)));
      box(std::min({last.x(), p.x(), c2.x(), end.x()}), std::min({last.y(), p.y(), c2.y(), end.y()}),
          std::max({last.x(), p.x(), c2.x(), end.x()}), std::max({last.y(), p.y(), c2.y(), end.y()}));
      last = end;
      i += 2;
    }
  }
  if (open) edge(last, start);
  // Row i of Touched takes rows i - 1 to i + 1 of what was found, within the clip.
  Touched.Top = Clip.Top;
  for (int32_t i = 0; i < rows; ++i) {
    lo[size_t(i)] = std::max(std::min({lo[size_t(i)], lo[size_t(i) + 1], lo[size_t(i) + 2]}), Clip.Left);
    hi[size_t(i)] = std::min(std::max({hi[size_t(i)], hi[size_t(i) + 1], hi[size_t(i) + 2]}), Clip.Right);
  }
  lo.resize(size_t(rows));
  hi.resize(size_t(rows));
}

class TQtCoverageRaster : public TCoverageRaster {
public:
  TQtCoverageRaster(uint32_t* Bits, int32_t W, int32_t H)
      : FBits(Bits), FW(W), FH(H),
        FImage(reinterpret_cast<uchar*>(Bits), W, H, qsizetype(W) * 4, QImage::Format_ARGB32_Premultiplied),
        FPainter(&FImage) {}
  ~TQtCoverageRaster() override {
    FPainter.end();
    std::free(FBits);
  }

  uint32_t* Bits() override { return FBits; }
  int32_t Width() const override { return FW; }
  int32_t Height() const override { return FH; }

  void Fill(const TGeometry& G, const TMatrix& M, bool Antialias, const TRect& Clip) override {
    Prepare(M, Antialias, Clip);
    FPainter.fillPath(ToPath(G), Qt::white);
  }

  void Stroke(const TGeometry& G, const TStroke& S, const TMatrix& M, bool Antialias, const TRect& Clip,
              TRowExtents& Touched) override {
    Prepare(M, Antialias, Clip);
    // The outline is filled rather than stroked: Qt draws pens of one pixel or less with
    // its thin-line stroker, which knows no joins.
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(1.0f, S.Width));
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setMiterLimit(10);
    switch (S.Join) {
      case 0: stroker.setJoinStyle(Qt::SvgMiterJoin); break;  // a bevel beyond the limit
      case 1: stroker.setJoinStyle(Qt::BevelJoin); break;
      case 3: stroker.setJoinStyle(Qt::MiterJoin); break;  // cut at the limit
      default: stroker.setJoinStyle(Qt::RoundJoin); break;
    }
    if (!S.Dashes.empty()) stroker.setDashPattern(QList<qreal>(S.Dashes.begin(), S.Dashes.end()));
    const QPainterPath outline = stroker.createStroke(ToPath(G));
    // Open lines are what leaves most of a box empty (a slanted line crosses each row of its box
    // in a few pixels); closed outlines span their rows, and finding their reach costs more
    // than it saves.
    if (std::none_of(G.Figures.begin(), G.Figures.end(), [](const TFigure& F) { return F.Closed; }))
      Reach(outline, FPainter.transform(), Clip, Touched);
    FPainter.fillPath(outline, Qt::white);
  }

private:
  void Prepare(const TMatrix& M, bool Antialias, const TRect& Clip) {
    FPainter.resetTransform();
    FPainter.setClipRect(QRect(Clip.Left, Clip.Top, Clip.Width(), Clip.Height()));
    FPainter.setRenderHint(QPainter::Antialiasing, Antialias);
    const qreal shift = Antialias ? kAntialiasShift : kAliasedShift;
    FPainter.setTransform(QTransform(M.M11, M.M12, M.M21, M.M22, M.DX + shift, M.DY + shift));
  }

  uint32_t* FBits;
  int32_t FW, FH;
  QImage FImage;
  QPainter FPainter;
};

}  // namespace

std::unique_ptr<TCoverageRaster> CreateCoverageRaster(int32_t Width, int32_t Height) {
  if (Width <= 0 || Height <= 0) return nullptr;
  // Zeroed pages from calloc cost nothing until a call draws on them.
  auto* bits = static_cast<uint32_t*>(std::calloc(size_t(Width) * size_t(Height), 4));
  if (!bits) return nullptr;
  return std::make_unique<TQtCoverageRaster>(bits, Width, Height);
}

}  // namespace platform::gdip
