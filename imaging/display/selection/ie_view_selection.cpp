// The selection operations of TVoradIrView: the polygon the user drew and the mask kept in
// step with it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/processing/ie_region_select.h"
#include "platform/gui/timer.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {
// Halves go to the even neighbour in the default rounding mode (2.5 gives 2), and NaN or infinity
// gives 0.
int32_t Round(double V) { return std::isfinite(V) ? int32_t(std::nearbyint(V)) : 0; }
int32_t Trunc(double V) { return std::isfinite(V) ? int32_t(std::trunc(V)) : 0; }
}  // namespace

// The list owns the record. The returned pointer survives later growth of the list, because the
// list holds pointers and not the records themselves.
TIEPolygonRecord* TVoradIrView::NewPolygonRecord(TColor Color1, TColor Color2, bool Sizeable, bool Animated) {
  auto r = std::make_unique<TIEPolygonRecord>();
  r->Color1 = Color1;
  r->Color2 = Color2;
  r->Sizeable = Sizeable;
  r->Animated = Animated;
  const bool live = !Designing() && (HasOwner() || HasParentWindow());
  // This test has to come before the record is added, as it takes an empty list for the first
  // record. A view in design mode, or with neither owner nor parent window, gets no timer here and
  // its records do not plot lines.
  if (FPolygonRecords.empty() && live && !FAnimationTimer) {
    FAnimationTimer = new platform::TTimer(this);
    FAnimationTimer->SetEnabled(false);
    FAnimationTimer->SetInterval(210);
    FAnimationTimer->OnTimer = [this](platform::TObject* S) { AnimationTimerTick(S); };
    FAnimationTimer->SetEnabled(true);
  }
  r->CanPlot = live;
  FPolygonRecords.push_back(std::move(r));
  return FPolygonRecords.back().get();
}

// The pointer leads into the record's own storage, so a change to the points can invalidate it. At
// least one record must exist.
const platform::TPoint* TVoradIrView::GetSelectionPolygon() const {
  const auto& p = FPolygonRecords.front()->Points;
  return p.empty() ? nullptr : p.data();
}

int32_t TVoradIrView::GetSelectionPointCount() const { return FPolygonRecords.front()->Count(); }

int32_t TVoradIrView::ClientToLayerX(int32_t X) { return GetCurrentLayer()->ScreenToLayerX(X); }
int32_t TVoradIrView::ClientToLayerY(int32_t Y) { return GetCurrentLayer()->ScreenToLayerY(Y); }

void TVoradIrView::ClearPolygon() {
  SelectionPolygon().Clear();
  if (PaintLockCount == 0) Paint();
}

// Only the record and the flag change here; nothing is painted, so a caller such as AddSelPoint
// has to show the new point itself.
void TVoradIrView::AppendPointAndPaint(int32_t X, int32_t Y) {
  SelectionPolygon().AppendPoint(X, Y);
  FSelected = true;
}

void TVoradIrView::DiscardLastPolygonPart() {
  SelectionPolygon().DiscardLastPart();
  if (PaintLockCount == 0) Paint();
}

void TVoradIrView::Deselect() {
  if (FSelected) {
    FSelected = false;
    // Hiding repaints the view, unless painting is locked, while the polygon still has its points;
    // Visible = false keeps them from being drawn. It stays false until ShowSelectionOutline is
    // called, so new selections have to call that.
    HideSelectionOutline(true);
  }
  SelectionPolygon().Clear();
  FSelectionMask->Empty();
  FSelected = false;
  PolySelecting = LassoSelecting = RectSelecting = CircleSelecting = false;
  SelectionGrip = 0;
  SelectionMoveState = -1;
  RestoreCursor();
  UpdateReason = 3;
  Update();
}

// An empty rectangle changes nothing, also a selection held only in the mask (magic wand,
// colour range).
void TVoradIrView::SelectRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Op) {
  if (X1 == X2 || Y1 == Y2) return;
  std::optional<TPaintLock> navigatorLock;
  if (IsNavigator) navigatorLock.emplace(*this);
  SelectRectInternal(X1, Y1, X2, Y2, Op, false, false);
  if (Op == 0) FSelectionMask->Empty();
  // EndSelect adds the polygon to whatever the mask holds. The mask therefore has to be empty by
  // now for Op 0, while for Op 1 the earlier selection stays and is extended.
  EndSelect();
  if (!navigatorLock) {
    BackBufferDirty = true;
    Paint();
  } else {
    navigatorLock->UnlockNoUpdate();
    DrawSelectionOutline(nullptr, false);
    Paint();
    DrawSelectionOutline(nullptr, false);
  }
}

// Builds only the four polygon points and shows them; the caller fills the mask afterwards through
// EndSelect, as SelectRect does. The order of the steps matters: the ratio works on signed
// distances, so the corners are sorted only after it, and clamping comes last.
void TVoradIrView::SelectRectInternal(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Op, bool ShiftInside,
                                      bool Square) {
  if (X1 == X2 || Y1 == Y2) return;
  if (SelectionBase == iesbClientArea) {
    X1 = ClientToLayerX(X1);
    Y1 = ClientToLayerY(Y1);
    X2 = ClientToLayerX(X2);
    Y2 = ClientToLayerY(Y2);
  }
  TIEPolygonRecord& poly = SelectionPolygon();
  FSelected = true;
  if (Op == 1 && poly.Count() > 0)
    poly.AppendBreak();
  else
    ClearPolygon();
  if (Op == 0) FSelectionMask->Empty();
  const int32_t w = FIEBitmap->Width(), h = FIEBitmap->Height();
  const double r = FSelectionAspectRatio;
  if (Square && r == -1) {
    // The height takes over the signed width: from (10, 20) to X2 = 50 this gives Y2 = 50 + 20 -
    // 10 = 60.
    Y2 = Round(X2 + Y1 - X1);
  } else if (r > 0) {
    // The ratio is height per width: with 0.5, X from 10 to 110 and Y1 = 20, Y2 becomes 50 + 20 =
    // 70.
    Y2 = Round(r * (X2 - X1)) + Y1;
    if (Y2 >= h) X2 = Round((h - Y1 - 1 + X1 * r) / r);
    if (Y2 < 0) X2 = Round((X1 * r - Y1) / r);
  }
  if (ShiftInside) {
    if (X1 < 0) {
      X2 -= X1;
      X1 = 0;
    }
    if (Y1 < 0) {
      Y2 -= Y1;
      Y1 = 0;
    }
    if (X2 >= w) {
      // The whole rectangle shifts and keeps its width: with w = 100, X 80..110 becomes 69..99.
      X1 -= X2 - (w - 1);
      X2 = w - 1;
    }
    if (Y2 >= h) {
      Y1 -= Y2 - (h - 1);
      Y2 = h - 1;
    }
  }
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  // The first corner must lie on a pixel, while the second may equal the image size because the
  // box is exclusive there. The inner max keeps the clamp range valid for an empty image.
  X1 = std::clamp(X1, 0, std::max(w - 1, 0));
  Y1 = std::clamp(Y1, 0, std::max(h - 1, 0));
  X2 = std::clamp(X2, 0, w);
  Y2 = std::clamp(Y2, 0, h);
  // Going around from the top-left corner gives the alternation IsRectangle tests for, and the
  // corner numbers GetSelectionGripAt returns depend on this order.
  poly.AppendPoint(X1, Y1);
  poly.AppendPoint(X2, Y1);
  poly.AppendPoint(X2, Y2);
  poly.AppendPoint(X1, Y2);
  ShowSelectionOutline(true);
}

void TVoradIrView::AppendEllipse(int32_t CX, int32_t CY, int32_t RX, int32_t RY) {
  const int32_t ex = Trunc(RX * ZoomXInverse), ey = Trunc(RY * ZoomYInverse);
  // The point count follows the circumference of the smaller radius: radii of 100 and 40 give 40 *
  // 2 * pi, cut to 251 points. Small ellipses still get 50.
  const int32_t n = std::max(Trunc(std::min(ex, ey) * 2 * std::numbers::pi), 50);
  const int32_t bx = ClientToLayerX(CX), by = ClientToLayerY(CY);
  const int32_t w = FIEBitmap->Width(), h = FIEBitmap->Height();
  for (int32_t k = 0; k < n; ++k) {
    const double t = 2 * std::numbers::pi / n * k;
    AppendPointAndPaint(std::clamp(Round(std::cos(t) * ex + bx), 0, w), std::clamp(Round(std::sin(t) * ey + by), 0, h));
  }
}

void TVoradIrView::AddSelPoint(int32_t X, int32_t Y) {
  if (SelectionBase == iesbClientArea) {
    X = std::clamp(ClientToLayerX(X), 0, FIEBitmap->Width());
    Y = std::clamp(ClientToLayerY(Y), 0, FIEBitmap->Height());
  }
  AppendPointAndPaint(X, Y);
  // Only the Visible flag is set here, as the Paint below brings the outline with it.
  ShowSelectionOutline(false);
  BackBufferDirty = true;
  Paint();
}

void TVoradIrView::AddSelBreak() {
  if (SelectionPolygon().Count() > 0) AppendBreak();
}

// Brings the mask in step with the polygon by adding the parts to it. It never empties the mask,
// so the caller chooses between replacing and adding beforehand. With no points the mask stays as
// it is, and if it is empty in the end, flag and polygon are dropped.
void TVoradIrView::EndSelect() {
  TIEPolygonRecord& poly = SelectionPolygon();
  if (poly.Count() > 0) {
    const std::vector<TIEMaskPoint> pts = poly.MaskPoints();
    FSelectionMask->AddPolygons(SelectionIntensity, pts.data(), int32_t(pts.size()));
  }
  if (FSelectionMask->IsEmpty()) {
    FSelected = false;
    poly.Clear();
  }
}

void TVoradIrView::FinishPolygonSelection(bool AddMode, bool DropLastPoint) {
  // The point has to go before EndSelect, or it would still shape the mask.
  if (DropLastPoint) RemoveLastPoint();
  if (!(AddMode && EnableMultiSelect)) FSelectionMask->Empty();
  EndSelect();
  UpdateReason = 3;
  Update();
  PolySelecting = false;
  // The event comes last, when the mask is filled and PolySelecting is off, so the bounds a
  // handler reads are no longer held to the polygon by that flag.
  DoSelectionChange();
}

void TVoradIrView::SelectMagicWand(int32_t X, int32_t Y, int32_t Op) {
  if (SelectionBase == iesbClientArea) {
    X = ClientToLayerX(X);
    Y = ClientToLayerY(Y);
  }
  const int32_t w = FIEBitmap->Width(), h = FIEBitmap->Height();
  if (X < 0 || X > w || Y < 0 || Y > h) return;
  TIEPolygonRecord& poly = SelectionPolygon();
  // Modes 1 and 2 write straight into the mask and add no polygon points. Mode 0 gets a contour,
  // stores it as a polygon part and lets EndSelect fill the mask.
  if (MagicWandMode == 1 || MagicWandMode == 2) {
    if (Op == 0) {
      poly.Clear();
      FSelectionMask->Empty();
    }
    if (MagicWandMode == 1)
      IEMagicWandFill(*FIEBitmap, X, Y, SelectionIntensity, *FSelectionMask, MagicWandTolerance, MagicWandMaxFilter);
    else
      IEMagicWandColorRange(*FIEBitmap, X, Y, SelectionIntensity, *FSelectionMask, MagicWandTolerance);
    // EndSelect is not called in these modes, so the flag is taken from the mask here.
    FSelected = !FSelectionMask->IsEmpty();
    ShowSelectionOutline(true);
  } else if (MagicWandMode == 0) {
    const std::vector<TIEMaskPoint> contour =
        IEMagicWandContour(*FIEBitmap, X, Y, MagicWandTolerance, MagicWandMaxFilter);
    // An empty contour leaves the earlier selection as it was, even for Op 0.
    if (!contour.empty()) {
      FSelected = true;
      if (Op == 1 && poly.Count() > 0) {
        poly.AppendBreak();
      } else {
        poly.Clear();
        FSelectionMask->Empty();
      }
      for (const TIEMaskPoint& p : contour) poly.AppendPoint(std::clamp(p.x, 0, w), std::clamp(p.y, 0, h));
      if (Op == 0) FSelectionMask->Empty();
      EndSelect();
      ShowSelectionOutline(true);
    }
  }
  BackBufferDirty = true;
  Paint();
}

// Moves polygon and mask by different ways. A rectangle has its mask emptied, to be rebuilt from
// the moved polygon, so EndSelect must follow, even after a zero offset; a mask of another shape
// is shifted itself. State is handed back unchanged.
int32_t TVoradIrView::MoveSelection(int32_t State, int32_t DX, int32_t DY, bool CutBorders) {
  TIEPolygonRecord& poly = SelectionPolygon();
  MovingRectSelection = poly.IsRectangle();
  if (MovingRectSelection)
    FSelectionMask->Empty();
  else
    FSelectionMask->Translate(DX, DY, CutBorders);
  if (DX == 0 && DY == 0) return State;
  if (PaintLockCount == 0) Paint();
  // Height goes before width in this call. Both are read after Paint, whose handlers may have
  // resized the image.
  poly.Offset(DX, DY, CutBorders, FIEBitmap->Height(), FIEBitmap->Width());
  DrawSelectionOutline(nullptr, false);
  if (IsNavigator) {
    Paint();
    DrawSelectionOutline(nullptr, false);
  }
  return State;
}

void TVoradIrView::MoveSelectionBy(int32_t DX, int32_t DY) {
  MoveSelection(0, DX, DY, (SelectionOptions & iesoCutBorders) != 0);
  // Refills the mask that MoveSelection emptied for a rectangle; without it the selection would
  // end up with no pixels.
  EndSelect();
}

namespace {
// The grip across the vertical axis and across the horizontal one.
int32_t MirrorGripX(int32_t G) {
  switch (G) {
    case ieTopLeft: return ieTopRight;
    case ieTopRight: return ieTopLeft;
    case ieBottomLeft: return ieBottomRight;
    case ieBottomRight: return ieBottomLeft;
    case ieLeftSide: return ieRightSide;
    case ieRightSide: return ieLeftSide;
    // The top and bottom sides stay the same across the vertical axis, as does 0 for no grip.
    default: return G;
  }
}
int32_t MirrorGripY(int32_t G) {
  switch (G) {
    case ieTopLeft: return ieBottomLeft;
    case ieBottomLeft: return ieTopLeft;
    case ieTopRight: return ieBottomRight;
    case ieBottomRight: return ieTopRight;
    case ieTopSide: return ieBottomSide;
    case ieBottomSide: return ieTopSide;
    default: return G;
  }
}
}  // namespace

// Returns the grip that is held after the move, which the caller must pass next time, as it
// changes when an edge crosses its opposite. Only the polygon is rebuilt; the mask is left for a
// later EndSelect.
int32_t TVoradIrView::ResizeSelectionByGrip(int32_t Grip, int32_t X, bool KeepAspect, int32_t Y) {
  TIEPolygonRecord& poly = SelectionPolygon();
  if (!poly.IsRectangle()) return Grip;
  X = ClientToLayerX(X);
  Y = ClientToLayerY(Y);
  const int32_t w = FIEBitmap->Width(), h = FIEBitmap->Height();
  const platform::TRect& s = GripStartRect;
  // The exclusive box is turned into edges on real pixels here, and the + 1 further down turns it
  // back.
  int32_t left = poly.X1, top = poly.Y1, right = poly.X2 - 1, bottom = poly.Y2 - 1;
  const bool movesLeft = Grip == ieTopLeft || Grip == ieBottomLeft || Grip == ieLeftSide;
  const bool movesRight = Grip == ieTopRight || Grip == ieBottomRight || Grip == ieRightSide;
  const bool movesTop = Grip == ieTopLeft || Grip == ieTopRight || Grip == ieTopSide;
  const bool movesBottom = Grip == ieBottomLeft || Grip == ieBottomRight || Grip == ieBottomSide;
  double r = 0;
  if (KeepAspect) {
    // Here r is width per height, the inverse of the stored ratio: 0.5 becomes 2. Without a stored
    // ratio the rectangle at the start of the drag supplies it, and r = 0 leaves the edges free.
    if (FSelectionAspectRatio > 0)
      r = 1 / FSelectionAspectRatio;
    else if (s.Height() + 1 != 0)
      r = double(s.Width() + 1) / (s.Height() + 1);
    else
      return Grip;
  }
  if (r > 0) {
    // A side acts as the corner beside it (left and top as the top-left, right and bottom as
    // the bottom-right); the anchor is the opposite corner of the rectangle at the drag's start.
    // The mouse gives the width (the height for the top and bottom sides) and the other side
    // follows the ratio. The mouse is held on the image, and steps toward the anchor while the
    // derived edge would leave it, so the ratio survives the image's border.
    const bool byRow = Grip == ieTopSide || Grip == ieBottomSide;
    const bool actsLeft = movesLeft || Grip == ieTopSide;
    const bool actsTop = movesTop || Grip == ieLeftSide;
    const int32_t ax = actsLeft ? s.Right : s.Left, ay = actsTop ? s.Bottom : s.Top;
    X = std::clamp(X, 0, std::max(w - 1, 0));
    Y = std::clamp(Y, 0, std::max(h - 1, 0));
    const auto derived = [](int32_t Anchor, bool Before, double Extent) {
      const int64_t e = platform::RoundSat32(Extent);
      return int32_t(std::clamp<int64_t>(Before ? Anchor - e : Anchor + e, INT32_MIN, INT32_MAX));
    };
    // With the anchor at (10, 10), r = 1 and h = 25, X = 50 gives Y = 50, so X steps back until
    // both are 24. The loop ends at the anchor at the latest.
    for (;;) {
      if (!byRow) {
        Y = derived(ay, actsTop, std::abs(double(X) - ax) / r);
        if ((Y >= 0 && Y < h) || X == ax) break;
        X += X < ax ? 1 : -1;
      } else {
        X = derived(ax, actsLeft, std::abs(double(Y) - ay) * r);
        if ((X >= 0 && X < w) || Y == ay) break;
        Y += Y < ay ? 1 : -1;
      }
    }
    left = s.Left;
    top = s.Top;
    right = s.Right;
    bottom = s.Bottom;
    (actsLeft ? left : right) = X;
    (actsTop ? top : bottom) = Y;
  } else {
    if (movesLeft) left = X;
    if (movesRight) right = X;
    if (movesTop) top = Y;
    if (movesBottom) bottom = Y;
  }
  // If the right side of a box starting at 10 is dragged to 5, the box becomes 5 to 11 and the
  // held grip turns into the left side.
  if (right < left) Grip = MirrorGripX(Grip);
  if (bottom < top) Grip = MirrorGripY(Grip);
  int32_t x1 = std::min(left, right), x2 = std::max(left, right) + 1;
  int32_t y1 = std::min(top, bottom), y2 = std::max(top, bottom) + 1;
  x1 = std::clamp(x1, 0, w);
  x2 = std::clamp(x2, 0, w);
  y1 = std::clamp(y1, 0, h);
  y2 = std::clamp(y2, 0, h);
  poly.Clear();
  poly.AppendPoint(x1, y1);
  poly.AppendPoint(x2, y1);
  poly.AppendPoint(x2, y2);
  poly.AppendPoint(x1, y2);
  ShowSelectionOutline(true);
  return Grip;
}

int32_t TVoradIrView::GetSelectionGripAt(int32_t X, int32_t Y) {
  TIEPolygonRecord& poly = SelectionPolygon();
  if (!poly.Visible || !poly.Sizeable || !poly.IsRectangle() || RectSelecting) return 0;
  TIELayer* l = GetCurrentLayer();
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t cx = l->LayerToScreenX(poly.Points[size_t(i)].X), cy = l->LayerToScreenY(poly.Points[size_t(i)].Y);
    // Corners are tested before sides because their squares overlap the ends of the sides. The
    // result is the point's index plus 1, which relies on the order top-left, top-right,
    // bottom-right, bottom-left.
    if (X >= cx - SelGripSize && X <= cx + SelGripSize && Y >= cy - SelGripSize && Y <= cy + SelGripSize) return i + 1;
  }
  const int32_t x1 = l->LayerToScreenX(poly.X1), y1 = l->LayerToScreenY(poly.Y1);
  const int32_t x2 = l->LayerToScreenX(poly.X2), y2 = l->LayerToScreenY(poly.Y2);
  const bool inRows = Y >= y1 - 2 && Y <= y2 + 2, inCols = X >= x1 - 2 && X <= x2 + 2;
  // A side is hit within 2 screen pixels. On a very narrow rectangle left wins over right, and top
  // over bottom.
  if (inRows && std::abs(X - x1) < 3) return ieLeftSide;
  if (inRows && std::abs(X - x2) < 3) return ieRightSide;
  if (inCols && std::abs(Y - y1) < 3) return ieTopSide;
  if (inCols && std::abs(Y - y2) < 3) return ieBottomSide;
  return 0;
}

int32_t TVoradIrView::SelectionGripAt(int32_t X, int32_t Y, platform::TShiftState Shift) {
  return Shift.Contains(platform::TShiftStateItem::ssShift) ? 0 : GetSelectionGripAt(X, Y);
}

// Gives 0 for a hit and -1 for a miss, the idle value of SelectionMoveState, whereas
// SelectionGripAt reports a miss as 0.
int32_t TVoradIrView::HitMovableSelection(int32_t X, int32_t Y, platform::TShiftState Shift) {
  if (Shift.Contains(platform::TShiftStateItem::ssShift) || FSelectionMask->IsEmpty() || RectSelecting ||
      PolySelecting || CircleSelecting)
    return -1;
  // The mask decides and not the box, so holes and the gaps between parts do not count as inside.
  const bool inside = FSelectionMask->IsPixelSet(ClientToLayerX(X), ClientToLayerY(Y));
  return inside && (SelectionOptions & iesoMoveable) ? 0 : -1;
}

namespace {
// While one of these states is on, the mask may be empty or out of date, so the bounds come from
// the polygon.
bool Drawing(const TVoradIrView& V) {
  return V.PolySelecting || V.LassoSelecting || V.RectSelecting || V.CircleSelecting || V.SelectionGrip != 0 ||
         V.MovingRectSelection;
}
}  // namespace

int32_t TVoradIrView::GetSelectionLeft() { return Drawing(*this) ? SelectionPolygon().X1 : FSelectionMask->x1; }
int32_t TVoradIrView::GetSelectionTop() { return Drawing(*this) ? SelectionPolygon().Y1 : FSelectionMask->y1; }
// The mask's x2 is the last selected column, but the polygon's X2 lies one past it, hence the - 1.
int32_t TVoradIrView::GetSelectionRight() { return Drawing(*this) ? SelectionPolygon().X2 - 1 : FSelectionMask->x2; }
int32_t TVoradIrView::GetSelectionBottom() {
  return Drawing(*this) ? SelectionPolygon().Y2 - 1 : FSelectionMask->y2;
}

void TVoradIrView::SetSelectionOptions(uint16_t Value) {
  SelectionOptions = Value;
  // Drawing and hit testing read the flags of the record, so the options have to be copied into
  // it.
  SelectionPolygon().Animated = (Value & iesoAnimated) != 0;
  SelectionPolygon().Sizeable = (Value & iesoSizeable) != 0;
  UpdateReason = 3;
  Update();
}

void TVoradIrView::SetSelectionAspectRatio(double Value) {
  if (Value == FSelectionAspectRatio) return;
  FSelectionAspectRatio = Value;
  // Setting any ratio other than 0 makes the selection sizeable and setting 0 takes that away;
  // SetSelectionOptions passes it on to the record and updates the view.
  SetSelectionOptions(Value != 0 ? uint16_t(SelectionOptions | iesoSizeable)
                                 : uint16_t(SelectionOptions & ~iesoSizeable));
}

void TVoradIrView::SetSelectionColor1(TColor Value) {
  SelectionColor1 = Value;
  SelectionPolygon().Color1 = Value;
}

void TVoradIrView::SetSelectionColor2(TColor Value) {
  SelectionColor2 = Value;
  SelectionPolygon().Color2 = Value;
}

void TVoradIrView::ShowSelectionOutline(bool Redraw) {
  SelectionPolygon().Visible = true;
  if (Redraw) DrawSelectionOutline(nullptr, false);
}

void TVoradIrView::HideSelectionOutline(bool Repaint) {
  SelectionPolygon().Visible = false;
  // The outline lies on the canvas, so it takes a paint to remove it.
  if (Repaint && PaintLockCount == 0) Paint();
}

void TVoradIrView::DoBeforeSelectionChange() {
  // The object needs a name to last through the handler call; an unnamed temporary would end on
  // this line.
  const TUserSelectionBase user(*this);
  OnBeforeSelectionChange(this);
}

void TVoradIrView::DoSelectionChanging() {
  const TUserSelectionBase user(*this);
  OnSelectionChanging(this);
}

void TVoradIrView::DoSelectionChange() { OnSelectionChange(this); }

void TVoradIrView::ZoomSelection(bool Uniform, bool FireZoomIn) {
  if (!FSelected) return;
  // The bounds are read before Deselect, which clears the polygon and the mask they come from.
  const int32_t left = GetSelectionLeft(), top = GetSelectionTop();
  const int32_t w = GetSelectionRight() - left + 1, h = GetSelectionBottom() - top + 1;
  if (left < 0 || top < 0 || w < 2 || h < 2) return;
  Deselect();
  // The smaller factor lets the whole selection fit: 200 x 100 pixels in an 800 x 600 client area
  // give min(400, 600) = 400 percent.
  double z = std::min(ClientWidth() / (w / 100.0), ClientHeight() / (h / 100.0));
  if (FireZoomIn) DoZoomIn(z);
  if (Uniform) {
    SetZoomProperty(z);
  } else {
    SetZoomXProperty(ClientWidth() / (w / 100.0));
    SetZoomYProperty(ClientHeight() / (h / 100.0));
  }
  // The zoom is read back from the view, so the centring below serves both branches. At 400
  // percent, a top of 30 and a height of 100 in an extent of 600 give 120 - (600 - 400) / 2 = 20.
  const double zx = ZoomX / 100, zy = ZoomY / 100;
  SetViewXY(Trunc(left * zx) - (ExtentX() - Trunc(w * zx)) / 2, Trunc(top * zy) - (ExtentY() - Trunc(h * zy)) / 2);
}

}  // namespace imaging
