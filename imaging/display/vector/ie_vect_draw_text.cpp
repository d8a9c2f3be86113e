// Text of vector objects: one-line text in a box (straight or along a curve), the label of a
// labelled line, and memos laid out by the memo editor.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "imaging/display/vector/ie_vect_draw_internal.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/text.h"

namespace imaging::vectdraw {

using platform::TPoint;
using platform::TRect;

namespace {

constexpr double Pi = std::numbers::pi;
// Output quality byte of each FontQuality index: anti-aliased, ClearType, ClearType
// natural, default, draft, non-anti-aliased, proof.
constexpr uint8_t QualityTable[7] = {4, 5, 6, 0, 1, 3, 2};

struct TTextOffsets {
  int32_t H = 0, V = 0;
};

// Angles are tenths of a degree, as in a Windows font record: 900 is 90 degrees and gives Pi / 2.
double Radians(int32_t Escapement) { return Escapement / 10.0 * Pi / 180.0; }

// Draws the characters of Text along the object's curve, each turned along its step unless
// the object fixes the angle.
void DrawCurvedText(TDrawContext& C, const std::string& Text, platform::TLogFont LF) {
  const TIEVObjectRec& o = C.Obj;
  // Curve points are fractions of the object's box: times w or h they become pixel offsets from
  // P1, so an X of 0.5 in a box 200 pixels wide lies 100 pixels from P1.
  const double w = std::abs(Span(C.P1.X, C.P2.X)), h = std::abs(Span(C.P1.Y, C.P2.Y));
  const auto& pts = o.CurvePoints;
  double S = 0;
  for (size_t i = 1; i < pts.size(); ++i)
    S += std::hypot(std::abs(pts[i].X - pts[i - 1].X) * w, std::abs(pts[i].Y - pts[i - 1].Y) * h);
  // Whole pixels per character: a curve of 105 pixels with 10 characters gives 10. The caller has
  // already turned away empty text, which would divide by zero here. On a curve with fewer pixels
  // than characters the step is 0, and the inner loop then ends by running out of characters.
  const double step = std::trunc(S / double(Text.size()));
  platform::TCanvas& canvas = C.Canvas.Canvas();
  // Each character is centred on its curve point and stands on it with its baseline. The previous
  // alignment is put back at the end because the canvas is shared with the other painters.
  const uint32_t oldAlign = platform::SetTextAlign(canvas.Handle(), platform::TA_BASELINE | platform::TA_CENTER);
  int32_t escapement = INT32_MIN;
  size_t next = 0;
  double px = pts[0].X * w, py = pts[0].Y * h, carry = 0;
  for (size_t i = 1; i < pts.size() && next < Text.size(); ++i) {
    const double ex = pts[i].X * w, ey = pts[i].Y * h;
    // The length not yet used up by characters: what earlier segments left over plus this segment.
    // With a step of 10, two segments of 6 pixels place one character, in the second, and leave 2.
    carry += std::hypot(std::abs(pts[i].X - pts[i - 1].X) * w, std::abs(pts[i].Y - pts[i - 1].Y) * h);
    while (carry >= step && carry > 0 && next < Text.size()) {
      const double f = step / carry;
      const double nx = px + (ex - px) * f, ny = py + (ey - py) * f;
      int32_t e = o.CharAngle;
      // A CharAngle of -10 makes the character follow the curve; another value is used as a fixed
      // angle in tenths of a degree.
      if (o.CharAngle == -10) {
        const double dx = nx - px, dy = ny - py;
        if (std::abs(dx) < 0.01) {
          e = dy > 0 ? 2700 : 900;
        } else {
          // Y grows downwards on the screen, hence the minus. atan covers only steps to the right,
          // so a step to the left gets half a turn more: dx = -10, dy = 0 gives 1800.
          double a = std::atan(-dy / dx);
          if (dx < 0) a += Pi;
          e = platform::RoundSat32(a * 1800 / Pi);
        }
      }
      // The font is selected again only when the angle changes, so straight stretches share one
      // font.
      if (e != escapement) {
        escapement = e;
        LF.lfEscapement = LF.lfOrientation = e;
        SelectFont(C.Canvas, LF, o.PenColor);
      }
      const TPoint at{Add(C.P1.X, Tr(px)), Add(C.P1.Y, Tr(py))};
      const std::string ch(1, Text[next++]);
      canvas.TextOut(at.X, at.Y, ch);
      platform::TGlyphMetrics gm;
      platform::GetGlyphMetrics(canvas.Handle(), char32_t(uint8_t(ch[0])), &gm);
      C.Extend(at);
      // The glyph's box is added on both sides of the point, since a turned character may reach
      // out either way.
      C.Extend(Add(at.X, gm.gmBlackBoxX), Add(at.Y, gm.gmBlackBoxY));
      C.Extend(Add(at.X, -int64_t(gm.gmBlackBoxX)), Add(at.Y, -int64_t(gm.gmBlackBoxY)));
      px = nx, py = ny;
      carry -= step;
    }
    px = ex, py = ey;
  }
  platform::SetTextAlign(canvas.Handle(), oldAlign);
}

}  // namespace

platform::TLogFont ObjectFont(const TIEVObjectRec& Obj, double ZoomY) {
  platform::TLogFont lf = Obj.Font.value_or(platform::TLogFont());
  // An index past the table leaves the quality byte of the font record as it is.
  if (Obj.FontQuality < 7) lf.lfQuality = QualityTable[Obj.FontQuality];
  lf.lfHeight = Tr(lf.lfHeight * ZoomY);
  return lf;
}

void SelectFont(TIECanvas& Canvas, const platform::TLogFont& LF, TColor Color) {
  platform::TFont* f = Canvas.GetFont();
  f->SetLogFont(LF);
  f->SetColor(Color);
}

void DrawTextObject(TDrawContext& C) {
  TIEVObjectRec& o = C.Obj;
  if (!o.Text || o.Text->empty()) return;
  // While the object is being edited only an unfilled frame, one pixel outside its box, is drawn,
  // not the text.
  if (C.View.EditingObject >= 0 && C.View.EditingObject == C.Handle) {
    C.Canvas.Brush->SetStyle(platform::TBrushStyle::bsClear);
    C.Canvas.Rectangle(Add(C.P1.X, -1), Add(C.P1.Y, -1), Add(C.P2.X, 1), Add(C.P2.Y, 1));
    return;
  }
  C.Canvas.Brush->SetColor(o.BrushColor);
  C.Canvas.Brush->SetStyle(o.BrushStyle);
  C.Canvas.Pen->SetLineJoin(platform::LineJoinMiter);
  platform::TLogFont lf = ObjectFont(o, C.zy);
  // Without a font height the text takes the height of the box. The corners are already mapped to
  // Target, so the zoom must not be applied again.
  if (!o.Font || o.Font->lfHeight == 0) lf.lfHeight = Tr(Span(C.P1.Y, C.P2.Y));
  SelectFont(C.Canvas, lf, o.PenColor);
  const std::string& text = *o.Text;
  if (!o.CurvePoints.empty()) {
    C.Canvas.Rectangle(C.P1.X, C.P1.Y, Add(C.P2.X, 1), Add(C.P2.Y, 1));
    C.Canvas.Brush->SetStyle(platform::TBrushStyle::bsClear);
    DrawCurvedText(C, text, lf);
    return;
  }
  const double t = Radians(lf.lfEscapement);
  const double tw = C.Canvas.TextWidth(text), th = C.Canvas.TextHeight(text);
  // Centres the text vertically, its turn included. In a box 100 high, text of 60 x 20 starts at
  // 40 when level and at 80 when turned by 90 degrees, from where it runs up to 20.
  const int32_t v = Tr(Span(C.P1.Y, C.P2.Y) - std::cos(t) * th + std::sin(t) * tw) / 2;
  // Keeps left- and right-aligned text off a visible frame; a pen of width 2 at zoom 2 gives 6
  // pixels.
  const int32_t inset = o.PenStyle != platform::TPenStyle::psClear ? platform::RoundSat32(C.zx * (o.PenWidth + 1)) : 0;
  int32_t hoff = 0;
  // For level text 60 wide in a box 200 wide with an inset of 3, the offset is 3 for alignment 0,
  // 137 for 1 and 70 for 2 or 3.
  switch (o.TextAlign) {
    case 0: hoff = std::abs(Tr(std::sin(t) * th)) + inset; break;
    case 1: hoff = Add(Tr(Span(C.P1.X, C.P2.X) - std::cos(t) * tw), -int64_t(inset)); break;
    case 2:
    case 3: hoff = Tr(Span(C.P1.X, C.P2.X) - std::cos(t) * tw - std::sin(t) * th) / 2; break;
    default: break;
  }
  C.Canvas.Rectangle(C.P1.X, C.P1.Y, Add(C.P2.X, 1), Add(C.P2.Y, 1));
  C.Canvas.Brush->SetStyle(platform::TBrushStyle::bsClear);
  C.Canvas.TextRect(platform::Rect(C.P1.X, C.P1.Y, C.P2.X, C.P2.Y), Add(C.P1.X, hoff), Add(C.P1.Y, v), text);
}

// Draws the label at P1, or at P2 when LabelPosition is 1, and records its box in LabelRect, which
// FindGripAt tests. Empty text returns early and leaves LabelRect unchanged.
void DrawLabel(TDrawContext& C) {
  TIEVObjectRec& o = C.Obj;
  if (!o.Text || o.Text->empty()) return;
  TPoint A = C.P1, B = C.P2;
  if (o.LabelPosition == 1) std::swap(A, B);
  const platform::TLogFont lf = ObjectFont(o, C.zy);
  SelectFont(C.Canvas, lf, o.PenColor);
  const std::string& text = *o.Text;
  const double t = Radians(lf.lfEscapement);
  const int32_t tw = C.Canvas.TextWidth(text), th = C.Canvas.TextHeight(text);
  // The label lies on the side of A away from B, clear of the line. With A at 100, B at 300 and
  // text 40 wide it spans 60 to 100.
  const int32_t L = A.X < B.X ? Add(A.X, -int64_t(tw)) : A.X, T = A.Y < B.Y ? Add(A.Y, -int64_t(th)) : A.Y;
  const int32_t R = Add(L, tw), Bt = Add(T, th);
  const int32_t v = Tr(std::sin(t) * tw + (Bt - T) - std::cos(t) * th) / 2;
  int32_t hoff = 0;
  switch (o.TextAlign) {
    case 0: hoff = std::abs(Tr(std::sin(t) * th)); break;
    case 1: hoff = Tr((R - L) - std::cos(t) * tw); break;
    case 2:
    case 3: hoff = Tr((R - L) - std::cos(t) * tw - std::sin(t) * th) / 2; break;
    default: break;
  }
  C.Canvas.Brush->SetColor(o.LabelBrushColor);
  C.Canvas.Brush->SetStyle(platform::TBrushStyle(o.LabelBrushStyle <= 7 ? o.LabelBrushStyle : 1));
  C.Canvas.Pen->SetStyle(o.LabelShape != 0 ? platform::TPenStyle::psSolid : platform::TPenStyle::psClear);
  C.Canvas.Pen->SetColor(o.PenColor);
  switch (o.LabelShape) {
    case 2: C.Canvas.RoundRect(L, T, Add(R, 1), Add(Bt, 1), 10, 10); break;
    case 3:
      // The ellipse reaches one text height above and below the label's box, so the drawn
      // rectangle must grow by the same amount.
      C.Canvas.Ellipse(L, Add(T, -int64_t(th)), Add(R, 1), Add(Bt, int64_t(th) + 1));
      C.Extend(L, Add(T, -int64_t(th)));
      C.Extend(R, Add(Bt, th));
      break;
    default: C.Canvas.Rectangle(L, T, Add(R, 1), Add(Bt, 1)); break;
  }
  C.Canvas.Brush->SetStyle(platform::TBrushStyle::bsClear);
  C.Canvas.TextRect(platform::Rect(L, T, R, Bt), Add(L, hoff), Add(T, v), text);
  C.Extend(L, T);
  C.Extend(R, Bt);
  // LabelRect is kept in bitmap pixels; a drawing into the image is already there.
  auto back = [&](int32_t v, bool x) {
    // Undoes MapX and MapY in reverse order: first the supersampling scale, then the view mapping.
    v /= C.Scale;
    return C.UseView ? (x ? C.View.ScreenToBitmapX(v) : C.View.ScreenToBitmapY(v)) : v;
  };
  o.LabelRect = platform::Rect(back(L, true), back(T, false), back(R, true), back(Bt, false));
}

}  // namespace imaging::vectdraw
