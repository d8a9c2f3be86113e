/*
 * Draws lines, shapes and text on a wrapped canvas, sending shapes to GDI+ when it is in use and
 * to the canvas itself otherwise. The pen and brush wrappers hold the current colour, opacity and
 * style, push changes to the library object, and copy what the canvas's own pen or brush can hold
 * to it as well. Each shape method picks its path by UseGDIPlus, which is fixed at construction,
 * and reads the library handles at the moment of drawing, so a brush handle may be replaced
 * between two calls. The library path also needs its own pen position, because GDI+ has none.
 */
#include "imaging/processing/canvas/ie_canvas.h"

#include <cmath>
#include <vector>

#include "imaging/processing/ie_drawing_routines.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/canvas/ie_gdiplus.h"
#include "platform/graphics/lines.h"
#include "platform/graphics/text.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

using platform::TBrushStyle;
using platform::TPenStyle;

namespace {

// Packs the colour as 0xAARRGGBB: opaque red gives 0xFFFF0000. Alpha is cut to its low 8 bits, so
// callers must stay within 0..255; 256 would become 0. Each byte is widened before the shift
// because a plain int could overflow at 24 bits.
platform::ARGB ToARGB(TColor Color, int32_t Alpha) {
  const TRGBA c = IETColorToRGBA(Color, uint8_t(Alpha));
  return (platform::ARGB(c.a) << 24) | (platform::ARGB(c.r) << 16) | (platform::ARGB(c.g) << 8) | c.b;
}

// 180 / pi. Arc multiplies the angles from its helpers by this because GdipDrawArc takes degrees.
constexpr double kDegreesPerRadian = 57.295779513082320877;

}  // namespace

// ---------------------------------------------------------------------------
// TIEPen

TIEPen::TIEPen(platform::TPen* APen)
    : FPen(APen), FColor(APen->Color()), FWidth(float(APen->Width())), FStyle(APen->Style()), FMode(APen->Mode()) {
  // Without the library FHandle stays null, and each setter checks for the library again before it
  // touches the handle.
  if (IEGDIPlusAvailable()) Recreate();
}

TIEPen::~TIEPen() {
  // Only the library's pen is deleted; FPen belongs to the canvas and must outlive this object.
  if (IEGDIPlusAvailable()) GDIPlus.GdipDeletePen(FHandle);
}

platform::ARGB TIEPen::GetARGB() const { return ToARGB(FColor, FStyle == TPenStyle::psClear ? 0 : FAlpha); }

// Callers check that the library is available first; this method does not. The handle is set to
// null after the delete so that a failed creation leaves null rather than a dangling pointer.
void TIEPen::Recreate() {
  if (FHandle) GDIPlus.GdipDeletePen(FHandle);
  FHandle = nullptr;
  GDIPlus.GdipCreatePen1(GetARGB(), FWidth, platform::UnitPixel, &FHandle);
  if (!FHandle) throw platform::Exception("Cannot create TIEPen. GdipCreatePen1 failed.");
  // A new library pen knows only its colour and width, so dash style and line join have to be
  // applied again.
  SetStyle(FStyle);
  SetLineJoin(FLineJoin);
}

void TIEPen::SetColor(TColor Value) {
  FColor = Value;
  if (IEGDIPlusAvailable()) GDIPlus.GdipSetPenColor(FHandle, GetARGB());
  FPen->SetColor(Value);
}

void TIEPen::SetTransparency(int32_t Value) {
  FAlpha = Value;
  if (IEGDIPlusAvailable()) GDIPlus.GdipSetPenColor(FHandle, GetARGB());
}

void TIEPen::SetWidth(float Value) {
  FWidth = Value;
  if (IEGDIPlusAvailable()) GDIPlus.GdipSetPenWidth(FHandle, Value);
  // The canvas's pen takes whole widths, while FWidth and the library keep the fraction: 2.7
  // reaches the canvas as 2.
  FPen->SetWidth(platform::TruncSat32(Value));
}

void TIEPen::SetStyle(TPenStyle Value) {
  FStyle = Value;
  if (IEGDIPlusAvailable()) {
    switch (Value) {
      case TPenStyle::psClear:
        // Leaving psClear keeps alpha 0 until the next colour or transparency change.
        GDIPlus.GdipSetPenColor(FHandle, GetARGB());
        GDIPlus.GdipSetPenDashStyle(FHandle, platform::DashStyleSolid);
        break;
      case TPenStyle::psInsideFrame: GDIPlus.GdipSetPenDashStyle(FHandle, platform::DashStyleSolid); break;
      // The remaining styles go over by number, which relies on TPenStyle numbering them as the
      // library numbers its dash styles.
      default: GDIPlus.GdipSetPenDashStyle(FHandle, int32_t(Value)); break;
    }
  }
  FPen->SetStyle(Value);
}

void TIEPen::SetMode(platform::TPenMode Value) {
  FMode = Value;
  FPen->SetMode(Value);
}

void TIEPen::SetLineJoin(uint8_t Value) {
  FLineJoin = Value;
  if (IEGDIPlusAvailable()) GDIPlus.GdipSetPenLineJoin(FHandle, Value);
}

// ---------------------------------------------------------------------------
// TIEBrush

TIEBrush::TIEBrush(platform::TBrush* ABrush) : FBrush(ABrush), FColor(ABrush->Color()), FStyle(ABrush->Style()) {
  if (IEGDIPlusAvailable()) Recreate();
}

TIEBrush::~TIEBrush() {
  if (IEGDIPlusAvailable()) GDIPlus.GdipDeleteBrush(FHandle);
}

// Clear only substitutes 0 here. FAlpha keeps its value, so changing to another style brings the
// earlier opacity back.
platform::ARGB TIEBrush::GetARGB() const { return ToARGB(FColor, FStyle == TBrushStyle::bsClear ? 0 : FAlpha); }

// The setters rebuild the brush instead of altering it, because a style change may need another
// kind of library brush and a hatch brush has its colours fixed at creation.
void TIEBrush::Recreate() {
  if (FHandle) GDIPlus.GdipDeleteBrush(FHandle);
  FHandle = nullptr;
  if (FStyle == TBrushStyle::bsSolid || FStyle == TBrushStyle::bsClear) {
    GDIPlus.GdipCreateSolidFill(GetARGB(), &FHandle);
    if (!FHandle) throw platform::Exception("Cannot create TIEBrush. GdipCreateSolidFill failed.");
  } else {
    // The two styles handled above hold the first two numbers, so style 2 becomes hatch 0.
    // HatchBackColor and HatchBackAlpha are plain fields: a new value shows only after the next
    // Recreate or setter call.
    GDIPlus.GdipCreateHatchBrush(int32_t(FStyle) - 2, GetARGB(), ToARGB(HatchBackColor, HatchBackAlpha), &FHandle);
    if (!FHandle) throw platform::Exception("Cannot create TIEBrush. GdipCreateHatchBrush failed.");
  }
}

void TIEBrush::SetColor(TColor Value) {
  FColor = Value;
  if (IEGDIPlusAvailable()) Recreate();
  FBrush->SetColor(Value);
}

void TIEBrush::SetTransparency(int32_t Value) {
  FAlpha = Value;
  if (IEGDIPlusAvailable()) Recreate();
}

void TIEBrush::SetStyle(TBrushStyle Value) {
  FStyle = Value;
  if (IEGDIPlusAvailable()) Recreate();
  FBrush->SetStyle(Value);
}

// ---------------------------------------------------------------------------
// TIECanvas

TIECanvas::TIECanvas(platform::TCanvas& ACanvas, bool AntiAlias, bool UseGDIPlus)
    : Pen(std::make_unique<TIEPen>(ACanvas.Pen())),
      Brush(std::make_unique<TIEBrush>(ACanvas.Brush())),
      UseGDIPlus(UseGDIPlus && IEGDIPlusAvailable()),
      FCanvas(ACanvas) {
  // The parameter hides the member of the same name. The member must be tested, since the
  // parameter can be true while the library is unavailable.
  if (this->UseGDIPlus) {
    GDIPlus.GdipCreateFromHDC(ACanvas.Handle(), &Graphics);
    // Pen and Brush go with the unfinished object.
    if (!Graphics) throw platform::Exception("Cannot create TIECanvas. GdipCreateFromHDC failed.");
  }
  SetSmoothingMode(AntiAlias ? 5 : 2);
}

TIECanvas::~TIECanvas() {
  // Members would otherwise be destroyed after this body, so the explicit resets release the
  // library's brush and pen before its graphics object.
  Brush.reset();
  Pen.reset();
  if (UseGDIPlus) GDIPlus.GdipDeleteGraphics(Graphics);
}

platform::HDC TIECanvas::GetHandle() { return FCanvas.Handle(); }

void TIECanvas::SetSmoothingMode(uint8_t Mode) {
  if (UseGDIPlus) GDIPlus.GdipSetSmoothingMode(Graphics, int32_t(Mode) - 1);
}

void TIECanvas::SetPenPos(const platform::TPoint& P) {
  PenX = P.X;
  PenY = P.Y;
  if (!UseGDIPlus) FCanvas.SetPenPos(P);
}

void TIECanvas::MoveTo(int32_t X, int32_t Y) {
  PenX = X;
  PenY = Y;
  if (!UseGDIPlus) FCanvas.MoveTo(X, Y);
}

void TIECanvas::LineTo(int32_t X, int32_t Y) {
  if (!UseGDIPlus) {
    FCanvas.LineTo(X, Y);
    return;
  }
  // The library draws between explicit points, so the line starts at PenX, PenY and its end is
  // stored afterwards. After MoveTo(0, 0) and LineTo(10, 0), a LineTo(10, 10) therefore starts at
  // (10, 0).
  GDIPlus.GdipDrawLine(Graphics, Pen->Handle(), float(PenX), float(PenY), float(X), float(Y));
  SetPenPos(platform::TPoint{X, Y});
}

void TIECanvas::DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  if (UseGDIPlus)
    GDIPlus.GdipDrawLine(Graphics, Pen->Handle(), float(X1), float(Y1), float(X2), float(Y2));
  else
    FCanvas.Polyline({{X1, Y1}, {X2, Y2}});
}

void TIECanvas::FillRect(const platform::TRect& R) {
  if (!UseGDIPlus) {
    FCanvas.FillRect(R);
    return;
  }
  int32_t l = R.Left, t = R.Top, r = R.Right, b = R.Bottom;
  // The corners are ordered in local copies, because R is const and a reversed rectangle would
  // give a negative size.
  IEOrderCorners(l, t, r, b);
  GDIPlus.GdipFillRectangle(Graphics, Brush->Handle(), float(l), float(t), float(r - l - 1), float(b - t - 1));
}

void TIECanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  if (!UseGDIPlus) {
    FCanvas.Rectangle(X1, Y1, X2, Y2);
    return;
  }
  IEOrderCorners(X1, Y1, X2, Y2);
  // The outline runs along x + w, so one is taken off to keep it inside the exclusive right edge:
  // 0 to 10 gives w = 9 and a line on column 9. The subtraction is done in 64 bits because corners
  // at opposite ends of the range would overflow 32.
  const float x = float(X1), y = float(Y1), w = float(int64_t(X2) - X1 - 1), h = float(int64_t(Y2) - Y1 - 1);
  // Fill first, so that the outline stays whole on top.
  GDIPlus.GdipFillRectangle(Graphics, Brush->Handle(), x, y, w, h);
  GDIPlus.GdipDrawRectangle(Graphics, Pen->Handle(), x, y, w, h);
}

void TIECanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  if (!UseGDIPlus) {
    FCanvas.Ellipse(X1, Y1, X2, Y2);
    return;
  }
  // Boxes may reach the ends of the 32-bit range: the corners are moved in 64 bits.
  int64_t l = X1, t = Y1, r = X2, b = Y2;
  // A width of exactly 1 leaves the box as given.
  if (Pen->Width() != 1) {
    // Keeps a wide outline from eating a small or mirrored box.
    const int64_t e = platform::SafeRound(Pen->Width() / 2.0);
    if (l > r) l += e;
    // The order of these steps matters: this one may set r to exactly l + e, which the later l ==
    // r - e test recognises in order to push l outwards too. With width 4 and X from 10 to 11, e
    // is 2, r becomes 12, l becomes 8 and the drawn width is 3.
    if (l <= r && r - l - 1 <= e) r = l + e;
    if (l > r && l - r - 1 <= e) r = l - e;
    if (t > b) t += e;
    if (t <= b && b - t - 1 <= e) b = t + e;
    if (t > b && t - b - 1 <= e) b = t - e;
    if (l == r - e) l -= e;
    if (t == b - e) t -= e;
    // A box that has collapsed to a line gets one pixel of extent, so that the outline
    // still shows where it is.
    if (l == r) ++r;
    // A positive e has already separated the sides by now, so this matters when e rounds to 0, as
    // for a width of 0.5.
    if (t == b) ++b;
    if (l > r) {
      l -= e;
      r -= e - 1;
    }
  }
  const float x = float(l), y = float(t), w = float(r - l - 1), h = float(b - t - 1);
  GDIPlus.GdipFillEllipse(Graphics, Brush->Handle(), x, y, w, h);
  GDIPlus.GdipDrawEllipse(Graphics, Pen->Handle(), x, y, w, h);
}

void TIECanvas::Polygon(const platform::TPoint* Points, int32_t High) {
  // No points (High -1) or a High below that: nothing to draw.
  if (High < 0 || !Points) return;
  if (!UseGDIPlus) {
    FCanvas.Polygon(std::vector<platform::TPoint>(Points, Points + High + 1));
    return;
  }
  // The fill comes second and covers the inner half of the outline.
  GDIPlus.GdipDrawPolygonI(Graphics, Pen->Handle(), Points, High + 1);
  // Alternate mode leaves areas enclosed twice unfilled, such as the middle of a five-pointed star
  // drawn in one stroke.
  GDIPlus.GdipFillPolygonI(Graphics, Brush->Handle(), Points, High + 1, platform::FillModeAlternate);
}

void TIECanvas::Polyline(const platform::TPoint* Points, int32_t High) {
  if (High < 0 || !Points) return;
  if (!UseGDIPlus)
    FCanvas.Polyline(std::vector<platform::TPoint>(Points, Points + High + 1));
  else
    GDIPlus.GdipDrawLinesI(Graphics, Pen->Handle(), Points, High + 1);
}

void TIECanvas::Arc(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4) {
  if (!UseGDIPlus) {
    FCanvas.Arc(X1, Y1, X2, Y2, X3, Y3, X4, Y4);
    return;
  }
  // Boxes may reach both ends of the 32-bit range: the centre and size are taken in 64 bits.
  const int32_t cx = int32_t((int64_t(X1) + X2) / 2), cy = int32_t((int64_t(Y1) + Y2) / 2);
  // The library sweeps clockwise: from the end direction round to the start direction.
  const double start = -(IELineAngle(cx, cy, X4, Y4) * kDegreesPerRadian);
  // For a quarter arc from the right to the top, a line angle of pi/2 gives a start of -90 and a
  // vertex angle of pi/2 gives a sweep of 90, ending at 0, which is the right.
  const double sweep = IEVertexAngle(X3, Y3, cx, cy, X4, Y4) * kDegreesPerRadian;
  GDIPlus.GdipDrawArc(Graphics, Pen->Handle(), float(X1), float(Y1), float(int64_t(X2) - X1 + 1), float(int64_t(Y2) - Y1 + 1),
                      float(start), float(sweep));
}

void TIECanvas::RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t W, int32_t H) {
  if (!UseGDIPlus) {
    FCanvas.RoundRect(X1, Y1, X2, Y2, W, H);
    return;
  }
  IEOrderCorners(X1, Y1, X2, Y2);
  // A corner ellipse may not exceed the box: W = 50 in a box 30 wide becomes 30, and the left and
  // right arcs then meet. The corners must be ordered first, or the difference could be negative.
  W = int32_t(std::min<int64_t>(W, int64_t(X2) - X1));
  H = int32_t(std::min<int64_t>(H, int64_t(Y2) - Y1));
  platform::GpPath* path = nullptr;
  GDIPlus.GdipCreatePath(platform::FillModeAlternate, &path);
  const float l = float(X1), t = float(Y1), r = float(X2), b = float(Y2), w = float(W), h = float(H);
  // Quarter arcs run clockwise from the left side, and the path joins the end of each to the start
  // of the next with a straight line.
  GDIPlus.GdipAddPathArc(path, l, t, w, h, 180, 90);
  GDIPlus.GdipAddPathArc(path, r - w, t, w, h, 270, 90);
  GDIPlus.GdipAddPathArc(path, r - w, b - h, w, h, 0, 90);
  GDIPlus.GdipAddPathArc(path, l, b - h, w, h, 90, 90);
  // Nothing joins the last arc to the first by itself, so this line supplies the left side;
  // without it the outline would stay open there.
  GDIPlus.GdipAddPathLine(path, l, b - h, l, t + h / 2);
  GDIPlus.GdipFillPath(Graphics, Brush->Handle(), path);
  GDIPlus.GdipDrawPath(Graphics, Pen->Handle(), path);
  GDIPlus.GdipDeletePath(path);
}

int32_t TIECanvas::TextWidth(const std::string& Text) { return FCanvas.TextWidth(Text); }
int32_t TIECanvas::TextHeight(const std::string& Text) { return FCanvas.TextHeight(Text); }
void TIECanvas::TextOut(int32_t X, int32_t Y, const std::string& Text) { FCanvas.TextOut(X, Y, Text); }

void TIECanvas::TextRect(const platform::TRect& R, int32_t X, int32_t Y, const std::string& Text) {
  FCanvas.TextRect(R, X, Y, Text);
}

// Goes round the canvas's own TextRect. The null spacing array leaves character spacing to the
// font.
void TIECanvas::TextRectDirect(const platform::TRect& R, int32_t X, int32_t Y, const std::string& Text) {
  // Canvases here always run left to right, so right-to-left reading never moves X.
  platform::ExtTextOut(FCanvas.Handle(), X, Y, uint32_t(FCanvas.TextFlags) | platform::ETO_CLIPPED, &R, Text,
                       nullptr);
}

platform::TFont* TIECanvas::GetFont() { return FCanvas.Font(); }

}  // namespace imaging
