// The measuring objects of TVoradIrVect: rulers (a line with ticks or end marks and its
// length) and angles (two legs, an arc and the angle in degrees). The mouse code draws the
// object being created through the same painters.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "imaging/display/ie_words.h"
#include "imaging/display/vector/ie_vect_draw_internal.h"

namespace imaging {

using platform::TPoint;
using vectdraw::Add;
using vectdraw::Tr;

namespace {

constexpr double Pi = std::numbers::pi;
// Ticks closer than this many pixels are not drawn: fine units would otherwise walk
// millions of ticks per paint.
constexpr double MinTickSpacing = 2.0;

// Pen and font of the measuring objects: unzoomed width, solid; the font's face at
// max(3, |height| x zoom) points with no turn, clear brush.
void SetMeasureTools(TIECanvas& Canvas, const platform::TLogFont& Font, double ZoomY, TColor PenColor,
                     int32_t PenWidth) {
  Canvas.Pen->SetMode(platform::TPenMode::pmCopy);
  Canvas.Pen->SetWidth(float(PenWidth));
  Canvas.Pen->SetStyle(platform::TPenStyle::psSolid);
  Canvas.Pen->SetColor(PenColor);
  platform::TFont* f = Canvas.GetFont();
  f->SetName(Font.FaceName());
  f->SetSize(std::max(3, Tr(std::abs(Font.lfHeight) * ZoomY)));
  f->SetOrientation(0);
  f->SetColor(PenColor);
  // Greek labels need the Greek character set (the primary language of the thread locale).
  if ((IEThreadLocale() & 0x3FF) == 8) f->SetCharset(161);
  Canvas.Brush->SetStyle(platform::TBrushStyle::bsClear);
}

}  // namespace

void TVoradIrVect::DrawRuler(TIECanvas& Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                             const platform::TLogFont& Font, TIEUnits Unit, uint8_t RulerType, double Length,
                             TColor PenColor, int32_t PenWidth, double InvZoomX, double InvZoomY,
                             platform::TRect& Drawn) {
  if (X1 == X2 && Y1 == Y2) return;
  double sx, sy;
  ComputeMeasureFactors(Unit, sx, sy);
  if (Length == -1)
    Length = std::hypot(std::abs(double(X2) - X1) * sx * InvZoomX, std::abs(double(Y2) - Y1) * sy * InvZoomY);
  const double zx = 1 / InvZoomX, zy = 1 / InvZoomY;
  SetMeasureTools(Canvas, Font, zy, PenColor, PenWidth);
  platform::TFont* font = Canvas.GetFont();

  double a;
  if (X1 == X2)
    a = Y1 < Y2 ? -Pi / 2 : Pi / 2;
  else
    a = IEAngleBetweenSegments(X1, Y1, X2, Y2, X1, Y2);
  const bool f = (X1 > X2 && Y2 < Y1) || (X1 < X2 && Y1 < Y2);
  const double r = f ? 2 * Pi - a + Pi / 2 : a + Pi / 2;
  double cr = std::cos(r), sr = std::sin(r), crp = std::cos(r + Pi), srp = std::sin(r + Pi);
  double cr2 = std::cos(r + 2 * Pi), crm = std::cos(r - Pi);
  const double dist = std::hypot(double(X2) - X1, double(Y2) - Y1);
  Canvas.DrawLine(X1, Y1, X2, Y2);

  if (RulerType >= 1 && RulerType <= 3) {
    const int32_t mx = Tr(9 * zx), my = Tr(9 * zy);
    for (const TPoint P : {TPoint{X1, Y1}, TPoint{X2, Y2}})
      Canvas.DrawLine(Add(P.X, Tr(cr * mx)), Add(P.Y, Tr(sr * my)), Add(P.X, Tr(crp * mx)), Add(P.Y, Tr(srp * my)));
    const double lineAngle = IELineAngle(X1, Y1, X2, Y2);
    double q = 2 * Pi - lineAngle;
    if (RulerUpright && q > Pi / 2 && q <= 3 * Pi / 2) q -= Pi;
    std::string text = FormatMeasure(Length) + " " + IEUnitText(Unit);
    if (OnPresentMeasure.Assigned()) {
      ++FDrawUserCalls;
      OnPresentMeasure(this, text, Length, ievtLENGTH);
      // The handler took away the image the canvas draws into.
      if (!LoopTargetHeld()) return;
    }
    const bool forward = !(RulerUpright && lineAngle >= Pi / 2 && lineAngle <= 3 * Pi / 2);
    if (RulerType == 1) text = " " + text;
    if (RulerType == 3) text += " ";
    font->SetOrientation(Tr(-q * 1800 / Pi));
    const double tw = Canvas.TextWidth(text), th = Canvas.TextHeight(text);
    TPoint T;
    switch (RulerType) {
      case 1: T = forward ? TPoint{X1, Y1} : TPoint{X2, Y2}; break;
      case 2:
        T = forward ? TPoint{Add(X1, Tr(std::cos(q) * (dist - tw) / 2)), Add(Y1, Tr(std::sin(q) * (dist - tw) / 2))}
                    : TPoint{Add(X1, -int64_t(Tr(std::cos(q) * (dist + tw) / 2))),
                             Add(Y1, -int64_t(Tr(std::sin(q) * (dist + tw) / 2)))};
        break;
      default: {
        const TPoint base = forward ? TPoint{X1, Y1} : TPoint{X2, Y2};
        T = {Add(base.X, Tr(std::cos(q) * (dist - tw))), Add(base.Y, Tr(std::sin(q) * (dist - tw)))};
        break;
      }
    }
    Canvas.TextOut(T.X, T.Y, text);
    font->SetOrientation(0);
    const TPoint Cn{Add(T.X, Tr(std::cos(q) * tw - std::sin(q) * th)),
                    Add(T.Y, Tr(std::sin(q) * tw + std::cos(q) * th))};
    // The label's other two corners too: a turned label reaches beyond its diagonal.
    const TPoint along{Add(T.X, Tr(std::cos(q) * tw)), Add(T.Y, Tr(std::sin(q) * tw))};
    const TPoint across{Add(T.X, Tr(-std::sin(q) * th)), Add(T.Y, Tr(std::cos(q) * th))};
    IEExtendRect(Drawn, along.X, along.Y);
    IEExtendRect(Drawn, across.X, across.Y);
    for (const TPoint p : {T, Cn}) {
      IEExtendRect(Drawn, p.X, p.Y);
      IEExtendRect(Drawn, Add(p.X, -15), Add(p.Y, -15));
      IEExtendRect(Drawn, Add(p.X, 15), Add(p.Y, 15));
    }
    return;
  }
  if (RulerType != 0) return;

  if (Y1 == Y2) cr = 0, sr = -1, crp = 0, srp = 1, cr2 = 0, crm = 0;
  const int32_t shortL = Tr(6 * zy), mediumL = Tr(8 * zy), longL = Tr(12 * zy);
  const double sxp = sx / zx * 10, syp = sy / zy * 10;
  if (sxp == 0 || syp == 0 || !std::isfinite(sxp) || !std::isfinite(syp)) return;
  const double dx = 1 / sxp, dy = 1 / syp;
  const bool leftwards = X1 > X2;
  // Distance between neighbouring ticks on the screen; the walk steps over ticks in strides
  // of 1, 5, 10, 50, 100... so that those drawn keep their medium and long marks.
  const double spacing = std::hypot(dx * sr, dy * cr);
  if (!(spacing > 0)) return;
  int64_t stride = 1;
  for (int64_t k = 1; spacing * double(stride) < MinTickSpacing; ++k) {
    if (stride > 1000000000000000) return;
    stride = (k % 2 ? 5 : 2) * stride;
  }
  // Tick n stands at P1 + n x (ux, uy). Only the ticks that can reach the target are
  // walked: a ruler far longer than the screen costs no more than one across it.
  const double ux = dx * (leftwards ? sr : srp), uy = dy * (leftwards ? crp : cr);
  const platform::TRect clip = Canvas.Canvas().ClipRect();
  const double margin = 4.0 * longL + 4.0 * Canvas.TextHeight("0") + 64;
  double nLo = 0, nHi = 1e18;
  auto clipAxis = [&](double p0, double u, double lo, double hi) {
    if (u == 0) {
      if (p0 < lo || p0 > hi) nHi = -1;
      return;
    }
    double a = (lo - p0) / u, b = (hi - p0) / u;
    if (a > b) std::swap(a, b);
    nLo = std::max(nLo, a);
    nHi = std::min(nHi, b);
  };
  clipAxis(X1, ux, clip.Left - margin, clip.Right + margin);
  clipAxis(Y1, uy, clip.Top - margin, clip.Bottom + margin);
  if (!(nLo <= nHi)) return;
  int64_t n = int64_t(std::ceil(nLo / double(stride))) * stride;
  double travelled = 0;
  while (travelled < dist && double(n) <= nHi) {
    const double ox = double(n) * ux, oy = double(n) * uy;
    const int32_t L = n % 10 == 0 ? longL : n % 5 == 0 ? mediumL : shortL;
    if (IEPointInRectAnyOrder(Add(X1, Tr(ox)), Add(Y1, Tr(oy)), X1, Y1, X2, Y2)) {
      const TPoint S{Add(X1, Tr(cr * L + ox)), Add(Y1, Tr(sr * L + oy))};
      Canvas.DrawLine(S.X, S.Y, Add(X1, Tr(crp * L + ox)), Add(Y1, Tr(srp * L + oy)));
      if (n % 10 == 0) {
        const std::string label = std::to_string(n / 10);
        const double h2 = 2.0 * Canvas.TextHeight(label) + 1, hw = Canvas.TextWidth(label) / 2;
        const TPoint at = f ? TPoint{Tr(h2 * cr2 + S.X - 2 * hw * cr + hw * sr), Add(Tr(h2 * sr + S.Y + hw * crm), 20)}
                            : TPoint{Tr(h2 * cr + S.X + hw * sr), Add(Tr(h2 * sr + S.Y + hw * cr), 20)};
        Canvas.TextOut(at.X, at.Y, label);
        IEExtendRect(Drawn, Add(at.X, -15), Add(at.Y, -15));
        IEExtendRect(Drawn, Add(at.X, 15), Add(at.Y, 15));
        // The whole label, which a large font takes past those 15 pixels.
        IEExtendRect(Drawn, Add(at.X, Canvas.TextWidth(label)), Add(at.Y, Canvas.TextHeight(label)));
      }
    }
    n += stride;
    travelled = std::trunc(std::hypot(ox, oy));
  }
}

void TVoradIrVect::DrawAngle(TIECanvas& Canvas, const TPoint* Points, const platform::TLogFont& Font, double InvZoomY,
                             bool UseView, int32_t Scale, TColor PenColor, int32_t PenWidth, platform::TRect& Drawn) {
  if (Points[0].X == IEV_UNSET) return;
  SetMeasureTools(Canvas, Font, 1 / InvZoomY, PenColor, PenWidth);
  // Times the supersampling scale in 64 bits, held to the 32-bit range.
  auto map = [&](const TPoint& p) {
    const int64_t x = UseView ? BitmapToScreenX(p.X) : p.X, y = UseView ? BitmapToScreenY(p.Y) : p.Y;
    return TPoint{platform::Sat32(x * Scale), platform::Sat32(y * Scale)};
  };
  TPoint line[3];
  int32_t count = 0;
  while (count < 3 && Points[count].X != IEV_UNSET) {
    line[count] = map(Points[count]);
    ++count;
  }
  Canvas.Polyline(line, count - 1);
  for (int32_t i = 0; i < count; ++i) IEExtendRect(Drawn, line[i].X, line[i].Y);
  if (count < 3) return;
  const TPoint &p0 = Points[0], &p1 = Points[1], &p2 = Points[2];
  const double deg = IEVertexAngle(p0.X, p0.Y, p1.X, p1.Y, p2.X, p2.Y) * 180 / Pi;
  const bool reflex = AngleReflex && deg >= 180;
  const std::string text = FormatMeasure(reflex ? 360 - deg : deg) + "\u00B0";
  const TPoint V = line[1];
  Canvas.TextOut(V.X, V.Y, text);
  IEExtendRect(Drawn, V.X, V.Y);
  IEExtendRect(Drawn, Add(V.X, Canvas.TextWidth(text)), Add(V.Y, Canvas.TextHeight(text)));
  const TPoint& m0 = line[0];
  const TPoint& m2 = line[2];
  const int32_t rho = std::min(Tr(std::hypot(double(V.X) - m2.X, double(V.Y) - m2.Y)) / 4,
                               Tr(std::hypot(double(V.X) - m0.X, double(V.Y) - m0.Y)) / 4);
  const TPoint& from = reflex ? m2 : m0;
  const TPoint& to = reflex ? m0 : m2;
  Canvas.Arc(Add(V.X, -int64_t(rho)), Add(V.Y, -int64_t(rho)), Add(V.X, rho), Add(V.Y, rho), from.X, from.Y, to.X,
             to.Y);
  IEExtendRect(Drawn, Add(V.X, -int64_t(rho)), Add(V.Y, -int64_t(rho)));
  IEExtendRect(Drawn, Add(V.X, rho), Add(V.Y, rho));
}

}  // namespace imaging
