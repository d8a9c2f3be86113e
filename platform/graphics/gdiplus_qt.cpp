// Coverage rasteriser of the anti-aliasing graphics library on Qt's raster painter. The
// only file of the library that sees Qt.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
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

  void Stroke(const TGeometry& G, const TStroke& S, const TMatrix& M, bool Antialias, const TRect& Clip) override {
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
    FPainter.fillPath(stroker.createStroke(ToPath(G)), Qt::white);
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
