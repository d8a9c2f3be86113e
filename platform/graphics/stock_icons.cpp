/*
 * Paints each icon as a few canvas shapes laid out on a 32-unit grid, back to front, so later
 * shapes cover earlier ones. The drawing function picks the shapes by id, and the grid helper
 * turns their coordinates into pixels of the target rectangle. The canvas's pen and brush are
 * shared state: a shape drawn directly on the canvas uses the tools set just before it, so that
 * order must hold.
 */
#include "platform/graphics/stock_icons.h"

#include <algorithm>
#include <vector>

#include "platform/graphics/colors.h"

namespace platform {

namespace {

// The icons are drawn on a 32 x 32 grid mapped onto the rectangle.
class TIconGrid {
public:
  TIconGrid(TCanvas& Canvas, const TRect& R) : C(Canvas), FR(R) {}

  // The product is taken in 64 bits so it cannot overflow, then truncated. In a box 48 wide, 15
  // maps to 22 (from 22.5) and 18 to 27.
  int32_t X(int32_t v) const { return FR.Left + int32_t(int64_t(v) * (FR.Right - FR.Left) / 32); }
  int32_t Y(int32_t v) const { return FR.Top + int32_t(int64_t(v) * (FR.Bottom - FR.Top) / 32); }
  TPoint P(int32_t x, int32_t y) const { return TPoint{X(x), Y(y)}; }
  // A pen of Units grid units (at least one pixel).
  int32_t Width(int32_t Units) const {
    // The shorter side sets the scale: 3 units give 4 pixels in a 48 x 64 box.
    return std::max<int32_t>(1, int32_t(int64_t(Units) * std::min(FR.Right - FR.Left, FR.Bottom - FR.Top) / 32));
  }

  void Tools(TColor Pen, int32_t PenUnits, TColor Brush) {
    C.Pen()->SetStyle(TPenStyle::psSolid);
    C.Pen()->SetMode(TPenMode::pmCopy);
    C.Pen()->SetColor(Pen);
    C.Pen()->SetWidth(Width(PenUnits));
    C.Brush()->SetStyle(TBrushStyle::bsSolid);
    C.Brush()->SetColor(Brush);
  }
  void Disc(TColor Fill, TColor Edge) {
    Tools(Edge, 1, Fill);
    C.Ellipse(X(1), Y(1), X(31), Y(31));
  }
  // Changes the brush but not the pen, as the fill has no outline.
  void Block(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor Fill) {
    C.Brush()->SetStyle(TBrushStyle::bsSolid);
    C.Brush()->SetColor(Fill);
    C.FillRect(TRect{X(x1), Y(y1), X(x2), Y(y2)});
  }
  void Stroke(const std::vector<TPoint>& Grid, TColor Color, int32_t Units) {
    Tools(Color, Units, Color);
    std::vector<TPoint> pts;
    for (const TPoint& g : Grid) pts.push_back(P(g.X, g.Y));
    C.Polyline(pts);
  }

  TCanvas& C;

private:
  TRect FR;
};

constexpr TColor IconRed = RGB(204, 0, 0), IconDarkRed = RGB(128, 0, 0), IconBlue = RGB(0, 82, 204),
                 IconDarkBlue = RGB(0, 41, 128), IconYellow = RGB(255, 204, 0), IconNavy = RGB(0, 0, 128);

}  // namespace

bool DrawStockIcon(TCanvas& Canvas, int32_t Id, const TRect& R) {
  if (R.IsEmpty()) return false;
  TIconGrid g(Canvas, R);
  switch (Id) {
    case IDI_HAND:
      g.Disc(IconRed, IconDarkRed);
      g.Stroke({{10, 10}, {22, 22}}, clWhite, 3);
      g.Stroke({{22, 10}, {10, 22}}, clWhite, 3);
      return true;
    case IDI_EXCLAMATION:
      g.Tools(clBlack, 1, IconYellow);
      Canvas.Polygon({g.P(16, 2), g.P(30, 29), g.P(2, 29)});
      g.Block(15, 10, 18, 21, clBlack);
      g.Block(15, 23, 18, 26, clBlack);
      return true;
    case IDI_ASTERISK:
      g.Disc(IconBlue, IconDarkBlue);
      g.Block(14, 7, 18, 11, clWhite);
      g.Block(14, 13, 18, 25, clWhite);
      return true;
    case IDI_QUESTION:
      g.Disc(IconBlue, IconDarkBlue);
      g.Stroke({{11, 11}, {11, 8}, {13, 6}, {19, 6}, {21, 8}, {21, 12}, {16, 15}, {16, 19}}, clWhite, 3);
      g.Block(14, 22, 18, 26, clWhite);
      return true;
    case IDI_APPLICATION:
    case IDI_WINLOGO:
      g.Tools(clBlack, 1, clWhite);
      Canvas.Rectangle(g.X(2), g.Y(4), g.X(30), g.Y(28));
      // Starts one unit inside the frame: at 32 x 32 the frame's sides are columns 2 and 29, and
      // the bar fills 3 to 28.
      g.Block(3, 5, 29, 10, IconNavy);
      return true;
    default: return false;
  }
}

}  // namespace platform
