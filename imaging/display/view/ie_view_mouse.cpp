// Mouse interaction of TVoradIrView: the MouseInteract modes turned into selections, zooms,
// scrolls and layer edits.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "imaging/processing/ie_proc.h"
#include "platform/graphics/canvas.h"
#include "platform/gui/input.h"
#include "platform/gui/screen.h"
#include "platform/rtl/numbers.h"

namespace imaging {

using platform::TMouseButton;
using platform::TShiftState;
using platform::TShiftStateItem;

namespace {
// Rounds half to even in the default rounding mode: 2.5 gives 2, 3.5 gives 4. A NaN or an infinity
// gives 0. The cast does not saturate, so callers have to pass values that fit 32 bits.
int32_t Round(double V) { return std::isfinite(V) ? int32_t(std::nearbyint(V)) : 0; }
// Cuts toward zero, so -1.7 gives -1 and not -2. NaN and infinities give 0 here too.
int32_t Trunc(double V) { return std::isfinite(V) ? int32_t(std::trunc(V)) : 0; }

// miSelectZoom is left out on purpose: MouseDown adds it by hand, while MouseMoveFree tests this
// set alone and so shows no grip or move cursors for a zoom rectangle.
constexpr uint16_t SelectionModes = miSelect | miSelectPolygon | miSelectCircle | miSelectMagicWand | miSelectLasso;
constexpr uint16_t LayerModes = miMoveLayers | miResizeLayers | miRotateLayers;

// Cursor identifiers of the view's cursor table.
constexpr platform::TCursor CursorCross = 1785, CursorHand = 1782, CursorMove = 1790, CursorNWSE = 1786,
                            CursorNESW = 1788, CursorWE = 1789, CursorNS = 1787, CursorCrossAdd = 1791,
                            CursorCross2 = 1793, CursorCross2Add = 1794, CursorHourGlass = -11;

platform::TCursor GripCursor(int32_t Grip) {
  switch (Grip) {
    case ieTopLeft:
    case ieBottomRight: return CursorNWSE;
    case ieTopRight:
    case ieBottomLeft: return CursorNESW;
    case ieLeftSide:
    case ieRightSide: return CursorWE;
    case ieTopSide:
    case ieBottomSide: return CursorNS;
    default: return CursorNWSE;
  }
}

// The exclusivity of the modes: the first mode newly asked for decides what stays.
uint16_t ExclusiveModes(uint16_t Old, uint16_t Value) {
  // The rules below deal with the lower bits; whichever of them fires, these upper bits are added
  // back to its result.
  const uint16_t kept = Value & uint16_t(0xF800);  // miMovingScroll and beyond always stay
  // The order is the priority: the first row whose mode is in Value but not in Old decides. From
  // miSelect to miSelect | miScroll the first row fires and leaves miScroll. From 0 to miSelect |
  // miSelectPolygon the miSelect row comes first and the polygon mode is dropped.
  static constexpr struct {
    uint16_t Mode, Keep;
  } rules[] = {
      {miScroll, miZoom | miScroll},
      {miSelect, miZoom | miSelect},
      {miSelectPolygon, miSelectPolygon},
      {miSelectCircle, miZoom | miSelectCircle},
      {miSelectLasso, miZoom | miSelectLasso},
      {miSelectZoom, miZoom | miSelectZoom},
      {miZoom, miZoom | miScroll | miSelect | miSelectCircle | miSelectZoom | miSelectLasso},
      {miSelectMagicWand, miSelectMagicWand},
  };
  for (const auto& r : rules)
    if ((Value & r.Mode) && !(Old & r.Mode)) return uint16_t((Value & r.Keep) | kept);
  // The layer modes are judged by Value alone, without asking whether they are new. Selection,
  // scroll and zoom bits that were already on are dropped here as soon as a layer mode is present.
  // Rotating may stay together with moving but not with resizing.
  if (Value & miRotateLayers) return uint16_t((Value & (miMoveLayers | miRotateLayers)) | kept);
  if (Value & miMoveLayers) {
    uint16_t v = Value & LayerModes;
    if (v & miResizeLayers) v &= uint16_t(~miRotateLayers);
    return uint16_t(v | kept);
  }
  if (Value & miResizeLayers) return uint16_t((Value & (miMoveLayers | miResizeLayers)) | kept);
  // Reached when no listed mode is new and no layer mode is set, for instance when a mode is just
  // switched off: miZoom | miSelect reduced to miSelect passes unchanged.
  return Value;
}
}  // namespace

void TVoradIrView::SetMouseInteract(uint16_t Value) {
  if (Value == MouseInteract) return;
  // An open polygon is ended while the old mode still holds. If PolySelecting stayed true,
  // MouseMoveFree would go on drawing the rubber line under the new mode.
  if (PolySelecting && (MouseInteract & miSelectPolygon)) {
    RemoveLastPoint();
    FSelectionMask->Empty();
    EndSelect();
    PolySelecting = false;
    Invalidate();
  }
  const uint16_t result = ExclusiveModes(MouseInteract, Value);
  // Tests the filtered result and not Value: a request for miSelect | miRotateLayers coming from 0
  // ends up as miSelect, so the rotations are applied although rotating was asked for.
  if (!(result & miRotateLayers))
    ApplyLayerRotations(-1);
  else if (CropLayersOnRotate)
    CropLayersToOpaque(-1);
  // Stored last, so that the calls above still run under the previous mode.
  MouseInteract = result;
}

bool TVoradIrView::Constrain(TShiftState Shift) const { return Shift.Contains(TShiftStateItem::ssAlt) || ForceConstrain; }
bool TVoradIrView::AddMode(TShiftState Shift) const { return Shift.Contains(TShiftStateItem::ssShift) && EnableMultiSelect; }

// Takes client coordinates and changes them in place; Right and Bottom themselves are allowed
// results. std::clamp needs its upper bound not below the lower one, hence the max: with Left 10
// and Right 5 both bounds become 10.
void TVoradIrView::ClampToCurrentLayer(int32_t& X, int32_t& Y) {
  const platform::TRect& r = GetCurrentLayer()->ScreenRect;
  X = std::clamp(X, r.Left, std::max(r.Left, r.Right));
  Y = std::clamp(Y, r.Top, std::max(r.Top, r.Bottom));
}

// Keeps the last pointer positions on the same image point after the view has scrolled by DX, DY:
// when the view moves 15 to the right, a PrevX of 200 becomes 185. The press anchors are not
// touched here; AutoScrollWhileDragging shifts those itself.
void TVoradIrView::OffsetDragPoints(int32_t DX, int32_t DY) {
  RubberX -= DX;
  RubberY -= DY;
  PrevX -= DX;
  PrevY -= DY;
  PrevRawX -= DX;
  PrevRawY -= DY;
}

// Scrolls the view toward a pointer that lies outside the displayed image and shifts the drag
// anchors to match. Returns true when the view moved. It can run user code through the scrolling,
// so callers must not rely on a layer index read before it.
bool TVoradIrView::AutoScrollWhileDragging() {
  // The edges below are those of the last Update: a window that is not shown, or whose size
  // changed since, has none to go by yet.
  if (!HandleAllocated() || !Showing() || InUpdate || UpdateLockCount > 0 || !HasParentWindow()) return false;
  if (DisplayWidth != std::min(ZoomedWidth, ExtentX()) || DisplayHeight != std::min(ZoomedHeight, ExtentY()))
    return false;
  // The outlines stay hidden while it scrolls, and show again however it ends.
  const platform::TRollback<bool> scrolling(AutoScrolling, true);
  bool scrolled = false;
  // The cursor stays where the message put it while the view scrolls under it.
  const platform::TPoint p = FMouseMessagePos;
  // The pointer position is fixed, so each pass asks for the same step as long as the image edges
  // stay put, and the loop runs until the view stops moving. With offset 0, width 400 and the
  // pointer at 410, dx is 11; from ViewX 0 with a limit of 100 it goes 11, 22, up to 99, then 100,
  // and ends on the pass that moves nothing.
  for (;;) {
    const int32_t right = ImageOffsetX + DisplayWidth - 1, bottom = ImageOffsetY + DisplayHeight - 1;
    const int32_t dx = p.X < ImageOffsetX ? p.X - ImageOffsetX : p.X > right ? p.X - right : 0;
    const int32_t dy = p.Y < ImageOffsetY ? p.Y - ImageOffsetY : p.Y > bottom ? p.Y - bottom : 0;
    if (dx == 0 && dy == 0) break;
    const int32_t oldX = ViewX, oldY = ViewY;
    SetViewXY(ViewX + dx, ViewY + dy);
    // What the view really moved: a side already at its limit does not move the anchors.
    const int32_t mx = ViewX - oldX, my = ViewY - oldY;
    if (mx == 0 && my == 0) break;
    scrolled = true;
    // These anchors are in client coordinates, so they move against the view to stay on the image
    // point that was pressed.
    DownX -= mx;
    DownY -= my;
    DownClientX -= mx;
    DownClientY -= my;
    OffsetDragPoints(mx, my);
  }
  return scrolled;
}

// Draws from the rubber point to the last polygon point by inverting the pixels, so a second call
// with the same two ends removes the line again without a repaint.
void TVoradIrView::DrawRubberLine() {
  TIEPolygonRecord& poly = SelectionPolygon();
  if (!PolySelecting || LassoSelecting || poly.Count() == 0 || !HandleAllocated()) return;
  const platform::TPoint& last = poly.Points.back();
  // After a break the next point starts a new part, so there is no edge to preview.
  if (TIEPolygonRecord::IsBreak(last)) return;
  platform::TCanvas* c = Canvas();
  c->Pen()->SetStyle(platform::TPenStyle::psSolid);
  c->Pen()->SetMode(platform::TPenMode::pmNot);
  c->Pen()->SetWidth(1);
  c->MoveTo(RubberX, RubberY);
  c->LineTo(GetCurrentLayer()->LayerToScreenX(last.X), GetCurrentLayer()->LayerToScreenY(last.Y));
  // The canvas is shared with the other drawing, which would invert too if the mode were left at
  // pmNot.
  c->Pen()->SetMode(platform::TPenMode::pmCopy);
}

// Remembers the cursor chosen from outside. SetTempCursor goes straight to the base class and
// leaves UserCursor alone, which is what lets RestoreCursor find its way back.
void TVoradIrView::SetCursor(platform::TCursor Value) {
  UserCursor = Value;
  platform::TControl::SetCursor(Value);
}

// The control's cursor shows at once while the pointer is over the control; the screen's
// cursor is left alone (it would be the whole program's until set back).
void TVoradIrView::SetTempCursor(platform::TCursor Id) {
  if (!HasOwner()) return;
  platform::TControl::SetCursor(Id);
}

void TVoradIrView::RestoreCursor() { SetTempCursor(UserCursor); }

// Only stores the text, its place and the sample. The layer drags call it just before their
// Update, and MouseUp clears the text when the button is released.
void TVoradIrView::SetHint(const std::string& Text, int32_t X, int32_t Y, const std::string& Sample) {
  HintText = Text;
  HintX = X;
  HintY = Y;
  HintSample = Sample;
}

// MouseUpSelection hands in its proposed zoom by reference and afterwards zooms to whatever value
// is left in it. The guard has to be a named local, so that it lives until the handler has
// returned; the other event methods below do the same.
void TVoradIrView::DoZoomIn(double& Zoom) {
  const TUserSelectionBase user(*this);
  OnZoomIn(this, Zoom);
}

void TVoradIrView::DoZoomOut(double& Zoom) {
  const TUserSelectionBase user(*this);
  OnZoomOut(this, Zoom);
}

void TVoradIrView::DoMouseInResizingGrip(int32_t Grip) {
  const TUserSelectionBase user(*this);
  OnMouseInResizingGrip(this, Grip);
}

// The handler may remove layers. After this call a layer index or reference taken earlier has to
// be checked again, as MouseDownLayers does with MovingLayer.
void TVoradIrView::DoLayerNotify(int32_t Layer, TIELayerEvent Event) {
  const TUserSelectionBase user(*this);
  OnLayerNotify(this, Layer, Event);
}

void TVoradIrView::DoMouseInSel() {
  const TUserSelectionBase user(*this);
  OnMouseInSel(this);
}

// --- mouse down ---------------------------------------------------------------------------

void TVoradIrView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TIEView::MouseDown(Button, Shift, X, Y);
  if (CanFocus()) SetFocus();
  FSavedZoomFilter = FZoomFilter;
  // A right press during a left-button drag is ignored, so the anchors and the captured button of
  // that drag survive it.
  if (Button == TMouseButton::mbRight && FButtonCaptured && FCapturedButton == TMouseButton::mbLeft) return;
  LayerMoved = false;
  FMouseMessagePos = {X, Y};
  const bool rightLayers = Button == TMouseButton::mbRight && (SelectionOptions & iesoRightButtonSelectLayers);
  // Decides which presses start a captured drag: the left button in any mode, any button while
  // miZoom is on, since a click with another button zooms out, and the right button if it may
  // select layers.
  if (!(Button == TMouseButton::mbLeft || (MouseInteract & miZoom) || rightLayers)) return;
  FButtonCaptured = true;
  FCapturedButton = Button;
  if (!(MouseInteract & miScroll) && DelayZoomFilter) FZoomFilter = rfNone;
  {
    // The braces limit this guard: it is gone before FinishPolygonSelection is reached below.
    const TClientSelectionBase clientBase(*this);
    // Three kinds of anchor are taken. The raw ones serve scrolling and layer drags, which may
    // leave the layer; the client ones are held to the displayed image; DownX and DownY are held
    // to the current layer and serve the selections and the click test on release.
    DownRawX = PrevRawX = X;
    DownRawY = PrevRawY = Y;
    DownClientX = std::clamp(X, ImageOffsetX, ImageOffsetX + DisplayWidth);
    DownClientY = std::clamp(Y, ImageOffsetY, ImageOffsetY + DisplayHeight);
    int32_t cx = X, cy = Y;
    ClampToCurrentLayer(cx, cy);
    DownX = PrevX = RubberX = cx;
    DownY = PrevY = RubberY = cy;
    // ScrollToDragPoint measures from this view position for the whole drag.
    DownViewX = ViewX;
    DownViewY = ViewY;
    // Marks where the parts from before this press end; DiscardDragPreview cuts the polygon back
    // to this count on each move that adds.
    DownPolygonCount = SelectionPolygon().Count();
    // Selection modes are asked first, so a layer drag starts with the left button only when none
    // of them is on. Both helpers get the raw position, not the clamped one.
    const bool selectionMode = (MouseInteract & (SelectionModes | miSelectZoom)) != 0;
    if (Button == TMouseButton::mbLeft && selectionMode)
      MouseDownSelection(Shift, X, Y);
    else if ((Button == TMouseButton::mbLeft || rightLayers) && (MouseInteract & LayerModes))
      MouseDownLayers(Button, X, Y);
    if (Button == TMouseButton::mbLeft && (MouseInteract & miScroll) && CanScroll()) SetTempCursor(CursorHand);
  }
  // The second press of a double click has added its point again: it ends the polygon.
  if (Shift.Contains(TShiftStateItem::ssDouble) && Button == TMouseButton::mbLeft && PolySelecting &&
      !LassoSelecting)
    FinishPolygonSelection(Shift.Contains(TShiftStateItem::ssShift), true);
}

// Decides whether the press takes hold of the existing selection or begins a new one, and leaves
// the answer in SelectionGrip, SelectionMoveState and the RectSelecting, PolySelecting,
// CircleSelecting and LassoSelecting flags. MouseMoveCaptured picks its action from these, and
// MouseUp resets them.
void TVoradIrView::MouseDownSelection(TShiftState Shift, int32_t X, int32_t Y) {
  TIEPolygonRecord& poly = SelectionPolygon();
  if (MouseInteract & (miSelectPolygon | miSelectLasso)) {
    ApplyLayerRotations(-1);
    DoBeforeSelectionChange();
    // -1 means that no movable selection was hit. Any other value turns the drag into a move, so
    // no point may be added for this press.
    SelectionMoveState = HitMovableSelection(X, Y, Shift);
    if (SelectionMoveState != -1) return;
    // Snaps the new edge to an angle from the last point, which is kept in layer coordinates and
    // has to be converted to the screen first. After a break there is no edge to snap.
    if (Constrain(Shift) && poly.Count() > 0 && !TIEPolygonRecord::IsBreak(poly.Points.back())) {
      const TIELayer* l = GetCurrentLayer();
      const platform::TPoint& p = poly.Points.back();
      IESnapLineAngle(l->LayerToScreenX(p.X), l->LayerToScreenY(p.Y), X, Y);
    }
    // Only the first press of a polygon gets here. Later presses find PolySelecting set and go on
    // adding points to the same part; otherwise each click would start over.
    if (!PolySelecting) {
      if (AddMode(Shift))
        AddSelBreak();
      else
        Deselect();
    }
    // Set before AddSelPoint, because X and Y are client coordinates.
    SelectionBase = iesbClientArea;
    AddSelPoint(X, Y);
    PolySelecting = true;
    // A lasso sets both flags. The difference shows on release: MouseUp ends a lasso there but
    // keeps a polygon open for further clicks.
    LassoSelecting = (MouseInteract & miSelectLasso) != 0;
    DoSelectionChanging();
  } else if (MouseInteract & miSelect) {
    ApplyLayerRotations(-1);
    DoBeforeSelectionChange();
    // A grip wins over a move: the inside of the selection is tested only when no grip was hit.
    SelectionGrip = SelectionGripAt(X, Y, Shift);
    if (SelectionGrip == 0) SelectionMoveState = HitMovableSelection(X, Y, Shift);
    if (SelectionGrip == 0 && SelectionMoveState < 0) {
      RectSelecting = true;
      // A ratio of 0 stands for a selection of fixed size, which has its full extent at once, so
      // it appears with the press and not with the first move.
      if (FSelectionAspectRatio == 0) DragRectSelection(X, Y, Shift);
      DoSelectionChanging();
    } else if (SelectionGrip != 0) {
      GripStartRect = platform::Rect(poly.X1, poly.Y1, poly.X2 - 1, poly.Y2 - 1);
    }
  } else if (MouseInteract & miSelectZoom) {
    RectSelecting = true;
    DoSelectionChanging();
    // The zoom rectangle borrows the user's selection. What was there is put aside here and
    // brought back by PopSelection in MouseUpSelection, so each push needs its release.
    PushSelection();
  } else if (MouseInteract & miSelectCircle) {
    ApplyLayerRotations(-1);
    DoBeforeSelectionChange();
    SelectionMoveState = HitMovableSelection(X, Y, Shift);
    if (SelectionMoveState == -1) {
      CircleSelecting = true;
      HideSelectionOutline(false);
      if (FSelectionAspectRatio == 0) DragCircleSelection(X, Y, Shift);
      DoSelectionChanging();
    }
  } else if (MouseInteract & miSelectMagicWand) {
    // The press only checks for a move. The wand itself runs on release, in MouseUpSelection.
    ApplyLayerRotations(-1);
    DoBeforeSelectionChange();
    SelectionMoveState = HitMovableSelection(X, Y, Shift);
  }
}

// Chooses one kind of layer drag by setting LayerGrip, CenterMovingLayer, RotatingLayer or
// MovingLayer. MouseMoveLayers acts on whichever is set and MouseUpLayers clears it.
void TVoradIrView::MouseDownLayers(TMouseButton, int32_t X, int32_t Y) {
  // Allows one undo record for the drag that starts here; the first move takes it, so a plain
  // click leaves none.
  LayerUndoSaved = false;
  LayerGrip = (MouseInteract & miResizeLayers) ? uint8_t(GetLayerGripAt(X, Y)) : 0;
  if (LayerGrip != 0 && LayerGrip != ieRotationCenter) {
    ApplyLayerRotations(-1);
    // Its Update may have run a handler that removed the current layer (LayersRemoved then
    // cleared the grip): there is nothing left to resize.
    if (LayerGrip == 0) return;
    // The start rectangle is kept because ResizeLayerByGrip measures from its edges on later
    // moves, when the layer's own size has already changed.
    LayerResizeStartRect = GetCurrentLayer()->ScreenRect;
    std::copy(std::begin(GetCurrentLayer()->DrawnCorners), std::end(GetCurrentLayer()->DrawnCorners),
              LayerResizeStartCorners);
    DoLayerNotify(FLayersCurrent, ielBeginResizing);
    return;
  }
  LayerGrip = 0;
  if (!(MouseInteract & (miMoveLayers | miRotateLayers))) return;
  // The order matters: the centre mark comes first, since it may lie inside the layer, where a
  // press would otherwise start a move. A press outside the current layer rotates it.
  if ((MouseInteract & miRotateLayers) && GetLayerGripAt(X, Y) == ieRotationCenter) {
    CenterMovingLayer = FLayersCurrent;
  } else if ((MouseInteract & miRotateLayers) && !IsPointInLayer(X, Y, FLayersCurrent)) {
    RotatingLayer = FLayersCurrent;
    // Starts from the present angle, so the layer does not jump on the first move.
    RotationAccumulator = GetCurrentLayer()->Rotation();
  } else {
    MovingLayer = FindLayerAt(X, Y, true);
    if (MovingLayer >= 0) {
      // Made current before the notifications, since they report FLayersCurrent.
      SetLayersCurrent(MovingLayer);
      DoLayerNotify(FLayersCurrent, ielSelected);
      DoLayerNotify(FLayersCurrent, ielBeginMoving);
      // A handler that removed the layer ended the drag.
      if (MovingLayer >= 0 && !Layer(MovingLayer)->Locked) SetTempCursor(CursorMove);
    }
  }
}

// --- mouse move ----------------------------------------------------------------------------

void TVoradIrView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TIEView::MouseMove(Shift, X, Y);
  const TClientSelectionBase clientBase(*this);
  // The clamped position drives the selections, while layer drags, scrolling and cursors need the
  // true one, so both are passed on.
  const int32_t rawX = X, rawY = Y;
  FMouseMessagePos = {X, Y};
  ClampToCurrentLayer(X, Y);
  if (FButtonCaptured)
    MouseMoveCaptured(Shift, X, Y, rawX, rawY);
  else
    MouseMoveFree(Shift, X, Y, rawX, rawY);
  if (FSelectionMask->IsPixelSet(ClientToLayerX(X), ClientToLayerY(Y))) DoMouseInSel();
  // Updated last: the handlers above work with the distance from the previous message, which would
  // be zero if these were set earlier.
  RubberX = PrevX = X;
  RubberY = PrevY = Y;
  PrevRawX = rawX;
  PrevRawY = rawY;
}

// Measures from the press and not from the last move, so fractions cut off on one move do not add
// up. With DownViewX 100, a press at 50, the pointer at 30 and a rate of 1 the view goes to 120:
// dragging left moves the view right. The subtraction is done in double so that extreme
// coordinates cannot overflow it.
void TVoradIrView::ScrollToDragPoint(int32_t RawX, int32_t RawY) {
  SetViewXY(platform::TruncSat32(DownViewX - (double(RawX) - DownRawX) * MouseScrollRate),
            platform::TruncSat32(DownViewY - (double(RawY) - DownRawY) * MouseScrollRate));
}

// Works through the kinds of drag in fixed order: scrolling, a selection grip, a new selection, a
// layer, and last the move of an existing selection. The first that applies takes the whole
// message.
void TVoradIrView::MouseMoveCaptured(TShiftState Shift, int32_t X, int32_t Y, int32_t RawX, int32_t RawY) {
  if (MouseInteract & miScroll) {
    ScrollToDragPoint(RawX, RawY);
    return;
  }
  const bool selectionScroll = (SelectionOptions & iesoCanScroll) != 0;
  if (SelectionGrip != 0) {
    if (selectionScroll) AutoScrollWhileDragging();
    // The returned grip is stored, so the next move continues with the grip this call ended on.
    SelectionGrip = ResizeSelectionByGrip(SelectionGrip, X, Constrain(Shift) || FSelectionAspectRatio > 0, Y);
    DoSelectionChanging();
    return;
  }
  if (SelectionMoveState < 0) {
    if (RectSelecting) {
      DragRectSelection(X, Y, Shift);
    } else if (PolySelecting) {
      // With the button held each move hands a point to the polygon, which is how the lasso is
      // drawn.
      if (selectionScroll) AutoScrollWhileDragging();
      Paint();
      DrawRubberLine();
      AppendPointAndPaint(ClientToLayerX(X), ClientToLayerY(Y));
      DrawSelectionOutline(nullptr, false);
      DoSelectionChanging();
    } else if (CircleSelecting) {
      DragCircleSelection(X, Y, Shift);
    } else {
      MouseMoveLayers(Shift, RawX, RawY);
    }
    return;
  }
  if (selectionScroll) AutoScrollWhileDragging();
  // Both ends are converted before subtracting, so small moves are not lost. At 200% the client
  // positions 100, 101, 102 map to 50, 50, 51, giving steps of 0 and 1, while halving each
  // one-pixel step would give 0 every time. Auto-scrolling has already shifted PrevX, so the
  // scrolled distance is part of dx and the selection keeps up with the pointer.
  const int32_t dx = ClientToLayerX(X) - ClientToLayerX(PrevX), dy = ClientToLayerY(Y) - ClientToLayerY(PrevY);
  SelectionMoveState = MoveSelection(SelectionMoveState, dx, dy, (SelectionOptions & iesoCutBorders) != 0);
  DoSelectionChanging();
}

// The undo record (OnSaveUndo) and the auto-scroll (paints, view-change events) run user code
// that may remove layers: the dragged layer is held by identity across them, and a drag whose
// layer went ends there.
void TVoradIrView::MouseMoveLayers(TShiftState Shift, int32_t RawX, int32_t RawY) {
  // Takes at most one undo record per drag. The flag goes up before SaveUndo runs user code, so a
  // move arriving from inside it cannot save again. It is also set when LayersAutoUndo is off,
  // since the resize branch uses it to recognise the first move.
  const auto undo = [&](TIEUndoSource Kind) {
    if (!LayerUndoSaved && LayersAutoUndo) {
      LayerUndoSaved = true;
      GetProc()->SaveUndo(Kind);
    }
    LayerUndoSaved = true;
  };
  if (MovingLayer >= 0 && !Layer(MovingLayer)->Locked) {
    const TLayerHold held(*this, MovingLayer);
    undo(ieuLayer);
    if (held.Index() >= 0) AutoScrollWhileDragging();
    // Read back from the hold, since the layer may have a different index after the user code has
    // run.
    MovingLayer = held.Index();
    if (MovingLayer < 0) return;
    TIELayer& l = *held.Layer();
    // Uses the raw positions, so the layer can be dragged past its own old outline. As with
    // selections, subtracting converted positions keeps fractions from being lost.
    l.PosX += ScreenToBitmapX(RawX) - ScreenToBitmapX(PrevRawX);
    l.PosY += ScreenToBitmapY(RawY) - ScreenToBitmapY(PrevRawY);
    if (l.PosX != 0 || l.PosY != 0) LayerMoved = true;
    SetHint("X=" + std::to_string(l.PosX) + " Y=" + std::to_string(l.PosY), RawX, RawY, "X=000 Y=000");
    LayerCacheToDrop = MovingLayer;
    Update();
    DoLayerNotify(FLayersCurrent, ielMoving);
  } else if (RotatingLayer >= 0 && !Layer(RotatingLayer)->Locked) {
    const TLayerHold held(*this, RotatingLayer);
    undo(ieuFullLayer);
    RotatingLayer = held.Index();
    if (RotatingLayer < 0) return;
    TIELayer& l = *held.Layer();
    // Positions mapped from far off the image may lie at either end of the 32-bit range.
    double sx = (double(ScreenToBitmapX(RawX)) - ScreenToBitmapX(PrevRawX)) / 4.0;
    double sy = (double(ScreenToBitmapY(RawY)) - ScreenToBitmapY(PrevRawY)) / 4.0;
    const int32_t cx = l.LayerToScreenX(Trunc(l.Bitmap->Width() * l.RotationCenterX));
    const int32_t cy = l.LayerToScreenY(Trunc(l.Bitmap->Height() * l.RotationCenterY));
    // The signs make a clockwise movement around the centre lower the angle on every side. Above
    // and right of the centre, 8 bitmap pixels right and 4 down give sx 2 and sy 1, both are
    // negated, and the accumulator falls by 3 degrees.
    if (RawX > cx) sy = -sy;
    if (RawY < cy) sx = -sx;
    RotationAccumulator += sx + sy;
    double angle = RotationAccumulator;
    // Only the applied angle is stepped; the accumulator keeps the exact one, so moves smaller
    // than a step still add up. With a step of 45, 50 gives 45, 95 gives 90 and -50 gives -45.
    if (Shift.Contains(TShiftStateItem::ssShift) && LayersRotateStep > 0)
      angle = std::trunc(angle / LayersRotateStep) * LayersRotateStep;
    l.SetRotation(angle);
    SetHint(std::to_string(Trunc(l.Rotation())) + "\xC2\xB0", RawX, RawY, "0000\xC2\xB0");
    LayerCacheToDrop = RotatingLayer;
    Update();
    DoLayerNotify(FLayersCurrent, ielRotating);
  } else if (CenterMovingLayer >= 0) {
    TIELayer& l = *Layer(CenterMovingLayer);
    // The centre is kept as a fraction of the bitmap, so an empty bitmap would mean dividing by
    // zero. Layer position 50 in a width of 200 gives 0.25.
    if (l.Bitmap->Width() > 0 && l.Bitmap->Height() > 0) {
      l.RotationCenterX = double(l.ScreenToLayerX(RawX)) / l.Bitmap->Width();
      l.RotationCenterY = double(l.ScreenToLayerY(RawY)) / l.Bitmap->Height();
    }
    SetHint("X=" + std::to_string(Trunc(l.GetWidth() * l.RotationCenterX)) +
                " Y=" + std::to_string(Trunc(l.GetHeight() * l.RotationCenterY)),
            RawX, RawY, "X=000 Y=000");
    LayerCacheToDrop = CenterMovingLayer;
    Update();
  } else if (LayerGrip != 0 && !GetCurrentLayer()->Locked) {
    // The grips resize the current layer: its removal ends the drag (LayersRemoved clears
    // LayerGrip).
    const TLayerHold held(*this, FLayersCurrent);
    // First move of this drag. The ratio is taken before the undo handler runs and before any size
    // changes: a layer 400 wide and 200 high gives 0.5.
    if (!LayerUndoSaved) {
      const TIELayer& l = *GetCurrentLayer();
      LayerResizeRatio = l.GetWidth() > 0 ? double(l.GetHeight()) / l.GetWidth() : 1;
      undo(ieuLayer);
    }
    if (LayerGrip != 0 && held.Index() >= 0) AutoScrollWhileDragging();
    // ResizeLayerByGrip works on the current layer, so the drag may go on only if the held layer
    // is still that one.
    if (LayerGrip == 0 || held.Index() != FLayersCurrent) return;
    ResizeLayerByGrip(RawX, RawY, Constrain(Shift));
    const TIELayer& l = *GetCurrentLayer();
    SetHint(std::to_string(l.GetWidth()) + " x " + std::to_string(l.GetHeight()), RawX, RawY, "0000 x 0000");
    LayerCacheToDrop = FLayersCurrent;
    Update();
    DoLayerNotify(FLayersCurrent, ielResizing);
  }
}

void TVoradIrView::MouseMoveFree(TShiftState Shift, int32_t X, int32_t Y, int32_t RawX, int32_t RawY) {
  // With no button down there is either an open polygon, whose next edge is previewed, or just the
  // cursor to choose. A lasso is drawn with the button held and so counts as the second case.
  if (!PolySelecting || LassoSelecting) {
    if (MouseInteract & SelectionModes) {
      const int32_t g = SelectionGripAt(RawX, RawY, Shift);
      // Reported on each such move, also with 0, so a handler can tell when the pointer has left a
      // grip.
      DoMouseInResizingGrip(g);
      if (g != 0)
        SetTempCursor(GripCursor(g));
      else if (HitMovableSelection(RawX, RawY, Shift) >= 0)
        SetTempCursor(CursorMove);
      else if (AddMode(Shift))
        SetTempCursor(UserCursor == CursorCross2 ? CursorCross2Add : CursorCrossAdd);
      else
        RestoreCursor();
    } else if (MouseInteract & miRotateLayers) {
      TIELayer& l = *GetCurrentLayer();
      if (IsPointInLayer(RawX, RawY, FLayersCurrent)) {
        RestoreCursor();
      } else {
        const int32_t cx = l.LayerToScreenX(Trunc(l.Bitmap->Width() * l.RotationCenterX));
        const int32_t cy = l.LayerToScreenY(Trunc(l.Bitmap->Height() * l.RotationCenterY));
        // One cursor for each quadrant around the rotation centre. Exactly level with the centre,
        // or straight above or below it, no case applies and the cursor stays as it was.
        if (RawX < cx && RawY > cy) SetTempCursor(1811);
        else if (RawX > cx && RawY < cy) SetTempCursor(1812);
        else if (RawX > cx && RawY > cy) SetTempCursor(1813);
        else if (RawX < cx && RawY < cy) SetTempCursor(1814);
      }
    } else if (MouseInteract & (miResizeLayers | miMoveLayers)) {
      // A locked layer offers no grips, in line with MouseMoveLayers, which refuses to resize it.
      const int32_t g =
          (MouseInteract & miResizeLayers) && !GetCurrentLayer()->Locked ? GetLayerGripAt(RawX, RawY) : 0;
      if (g == 0) {
        const int32_t over = FindLayerAt(RawX, RawY, true);
        if ((MouseInteract & miMoveLayers) && over >= 0 && !Layer(over)->Locked)
          SetTempCursor(CursorMove);
        else
          RestoreCursor();
      } else {
        SetTempCursor(g <= ieBottomSide ? GripCursor(g) : CursorNWSE);
      }
    }
  } else {
    DrawRubberLine();
    if (Constrain(Shift) && SelectionPolygon().Count() > 0 &&
        !TIEPolygonRecord::IsBreak(SelectionPolygon().Points.back())) {
      const platform::TPoint& p = SelectionPolygon().Points.back();
      IESnapLineAngle(GetCurrentLayer()->LayerToScreenX(p.X), GetCurrentLayer()->LayerToScreenY(p.Y), X, Y);
    }
    RubberX = X;
    RubberY = Y;
    DrawRubberLine();
    DoSelectionChanging();
  }
  // Repeated messages at the same position must not scroll. The extents have to be positive for
  // the clamp and the division below.
  if ((MouseInteract & miMovingScroll) && (RawX != PrevRawX || RawY != PrevRawY) && ExtentX() > 0 &&
      ExtentY() > 0) {
    int32_t maxX = 0, maxY = 0;
    GetMaxViewXY(maxX, maxY);
    // Maps the pointer's place in the window to a view position, with a margin so the ends are
    // reached before the window edge. With an extent of 1000 and maxX 2000, 520 gives 0.5 and
    // about 1050, 0 gives -42 and 999 gives 2055, so the target may lie outside the range from 0
    // to maxX.
    const double fx = double(std::clamp(RawX, 0, ExtentX() - 1)) / ExtentX() - 0.02;
    const double fy = double(std::clamp(RawY, 0, ExtentY() - 1)) / ExtentY() - 0.02;
    SmoothScrollTo(Trunc(fx * 1.05 * maxX), Trunc(fy * 1.05 * maxY));
  }
}

// --- mouse up ------------------------------------------------------------------------------

void TVoradIrView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TIEView::MouseUp(Button, Shift, X, Y);
  // Has to be read before the next line clears the capture. The release of another button leaves
  // the running drag alone.
  const bool wasCaptured = FButtonCaptured && FCapturedButton == Button;
  if (FCapturedButton == Button) FButtonCaptured = false;
  const TClientSelectionBase clientBase(*this);
  HintText.clear();
  const int32_t rawX = X, rawY = Y;
  ClampToCurrentLayer(X, Y);
  bool changed = false;
  // Runs while the drag flags are still set, since it reads them to tell what kind of drag has
  // ended.
  if (wasCaptured) changed = MouseUpSelection(Button, Shift, X, Y, rawX, rawY);
  if (Button == TMouseButton::mbLeft && wasCaptured) {
    if (MovingRectSelection) {
      FSelectionMask->Empty();
      EndSelect();
      MovingRectSelection = false;
    }
    MouseUpLayers(rawX, rawY);
    // A polygon survives the release and waits for the next click; a lasso does not.
    PolySelecting = PolySelecting && !LassoSelecting && (MouseInteract & miSelectPolygon);
    RectSelecting = CircleSelecting = LassoSelecting = false;
    SelectionGrip = 0;
    SelectionMoveState = -1;
    // Sent after the flags are reset, so the handler finds the drag finished.
    if (changed) DoSelectionChange();
  }
  if (Button == TMouseButton::mbRight && (SelectionOptions & iesoRightButtonTerminatePolySelect) && PolySelecting)
    FinishPolygonSelection(Shift.Contains(TShiftStateItem::ssShift), false);
  if (wasCaptured && (SelectionOptions & iesoRightButtonSelectLayers) && Button == TMouseButton::mbRight)
    MouseUpLayers(rawX, rawY);
  FZoomFilter = FSavedZoomFilter;
}

// Completes the zoom, scroll or selection of the drag and returns true if the selection should be
// reported as changed. MouseUp sends that event once its own cleanup is done.
bool TVoradIrView::MouseUpSelection(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y, int32_t RawX,
                                    int32_t RawY) {
  // A fixed-size rectangle does not count as a click even without movement, because
  // DragRectSelection moved DownX by half the width. A fixed-size circle keeps DownX at its
  // centre, which is why its branch below also asks for the ratio.
  const bool click = X == DownX && Y == DownY;
  const bool add = AddMode(Shift);
  // A click zooms before any other mode is considered; a drag with miZoom on falls through to the
  // scroll and selection modes.
  if ((MouseInteract & miZoom) && click && !IsEmpty()) {
    double z = ZoomX;
    if (Button == TMouseButton::mbLeft) {
      if (MouseInteract & miScroll) RestoreCursor();
      static constexpr double steps[] = {2, 5, 10, 25, 33, 50, 75, 100};
      // Takes the next step above the present zoom, then goes on by whole hundreds: 60 becomes 75,
      // 100 becomes 200.
      if (ZoomX < 100) {
        for (double s : steps)
          if (s > ZoomX) {
            z = s;
            break;
          }
      } else {
        z = ZoomX + 100;
      }
      DoZoomIn(z);
    } else {
      static constexpr double steps[] = {100, 75, 50, 33, 25, 10, 5, 2};
      // Takes the next step below, or 100 less from 200 upwards: 250 becomes 150, 150 becomes 100,
      // 60 becomes 50. The preset 2 is the floor when no step is smaller.
      if (ZoomX < 200) {
        z = 2;
        for (double s : steps)
          if (s < ZoomX) {
            z = s;
            break;
          }
      } else {
        z = ZoomX - 100;
      }
      DoZoomOut(z);
    }
    // Both axes are compared because they may differ: with ZoomX already at z, an unequal ZoomY
    // still has to be brought in line.
    if (z != ZoomX || z != ZoomY) ZoomAt(X, Y, z, false);
    PolySelecting = false;
    return false;
  }
  if (Button != TMouseButton::mbLeft) return false;
  bool changed = false;
  if ((MouseInteract & miScroll) && CanScroll()) {
    ScrollToDragPoint(RawX, RawY);  // the release point may lie beyond the last move
    RestoreCursor();
  } else if (MouseInteract & miSelectZoom) {
    SelectionBase = iesbClientArea;
    if (RectSelecting) {
      FSelectionMask->Empty();
      EndSelect();
    }
    // Has to come before PopSelection, which puts the user's own selection back in place of the
    // zoom rectangle.
    ZoomSelection(ZoomSelectionUniform, true);
    RectSelecting = false;
    PopSelection(true, 0);
  } else if (MouseInteract & miSelect) {
    if (!click || SelectionGrip != 0 || SelectionMoveState >= 0) {
      if (RectSelecting || SelectionGrip != 0) {
        // Without Add the mask is emptied first, so nothing of the old selection is left in it
        // when EndSelect runs.
        if (!add) FSelectionMask->Empty();
        EndSelect();
      }
      // MouseUp resets these too, but only after the Update below, which must already see the drag
      // as ended.
      RectSelecting = false;
      SelectionGrip = 0;
      SelectionMoveState = -1;
      changed = true;
      if (IsNavigator) {
        Invalidate();
      } else {
        UpdateReason = 3;
        Update();
      }
    } else if (FSelected) {
      // A plain click beside the selection clears it; with nothing selected there is no change to
      // report.
      Deselect();
      changed = true;
    }
  } else if (MouseInteract & miSelectCircle) {
    // A click draws no circle unless the size is fixed, in which case the press has already placed
    // one that must be kept.
    if (click && SelectionMoveState < 0 && FSelectionAspectRatio != 0) {
      Deselect();
    } else {
      if (CircleSelecting) {
        if (!add) FSelectionMask->Empty();
        EndSelect();
      }
      CircleSelecting = false;
      SelectionMoveState = -1;
      UpdateReason = 3;
      Update();
    }
    changed = true;
  } else if (!(MouseInteract & miSelectLasso)) {
    // Releasing the button does not close the polygon; that is left to FinishPolygonSelection,
    // reached by a double click or, if the option is set, by the right button.
    if (MouseInteract & miSelectPolygon) {
      SelectionMoveState = -1;
      changed = true;
      UpdateReason = 3;
      Update();
    } else if (MouseInteract & miSelectMagicWand) {
      // A press that moved the existing selection must not also start a new wand selection at the
      // release point.
      if (SelectionMoveState < 0) {
        SetTempCursor(CursorHourGlass);
        SelectMagicWand(X, Y, add ? 1 : 0);
        RestoreCursor();
      }
      SelectionMoveState = -1;
      changed = true;
      UpdateReason = 3;
      Update();
    }
  } else {
    if (click && SelectionMoveState < 0) {
      Deselect();
    } else if (LassoSelecting) {
      if (!add) FSelectionMask->Empty();
      EndSelect();
    }
    LassoSelecting = PolySelecting = false;
    changed = true;
    UpdateReason = 3;
    Update();
  }
  return changed;
}

void TVoradIrView::MouseUpLayers(int32_t RawX, int32_t RawY) {
  if (MovingLayer >= 0) {
    // Cleared before the notification, so a handler that looks at the drag state finds no move in
    // progress.
    MovingLayer = -1;
    RestoreCursor();
    if (LayerMoved) DoLayerNotify(FLayersCurrent, ielMoved);
    BackBufferDirty = true;
    Invalidate();
  }
  const bool click = RawX == DownRawX && RawY == DownRawY;
  bool centreMoved = false;
  if (RotatingLayer >= 0) {
    // A press outside the current layer starts a rotation; released where it was pressed, it
    // was a click, which picks the layer under it below.
    RotatingLayer = -1;
    if (!click) DoLayerNotify(FLayersCurrent, ielRotated);
    BackBufferDirty = true;
    Invalidate();
  } else if (CenterMovingLayer >= 0) {
    CenterMovingLayer = -1;
    centreMoved = true;
  }
  // Picking the clicked layer is skipped after the centre mark was held, otherwise a click on the
  // mark could switch to another layer.
  if (!centreMoved && (MouseInteract & miRotateLayers) && click) {
    const int32_t l = FindLayerAt(RawX, RawY, true);
    if (l >= 0) {
      SetLayersCurrent(l);
      DoLayerNotify(FLayersCurrent, ielSelected);
    }
  }
  if (LayerGrip != 0) {
    LayerGrip = 0;
    if (RawX != DownRawX || RawY != DownRawY) DoLayerNotify(FLayersCurrent, ielResized);
    Update();
  }
}

void TVoradIrView::DragRectSelection(int32_t X, int32_t Y, TShiftState Shift) {
  if (SelectionOptions & iesoCanScroll) AutoScrollWhileDragging();
  // A fixed size is centred on the pointer. With 100 pixels at factor 1 and X 200, hw is 50 and
  // the span is 150 to 249; the -1 makes it 100 pixels with both ends counted.
  if (FSelectionAspectRatio == 0) {
    const int32_t hw = Round(SelectionFixedWidth * ZoomXFactor) / 2, hh = Round(SelectionFixedHeight * ZoomYFactor) / 2;
    DownX = X - hw;
    DownY = Y - hh;
    X = X + hw - 1;
    Y = Y + hh - 1;
  }
  const bool add = AddMode(Shift);
  // Each move draws the whole rectangle again from the anchor, so the one from the previous move
  // has to go first.
  DiscardDragPreview(add);
  SelectRectInternal(DownX, DownY, X, Y, add ? 1 : 0, !(SelectionOptions & iesoSizeable), Constrain(Shift));
  DoSelectionChanging();
}

// With Add the part the previous move of this drag added goes, and what the polygon held at
// the press stays. A move without Add replaces the selection, as its preview shows: from then
// on nothing of before the drag is kept, even when Shift is pressed again.
void TVoradIrView::DiscardDragPreview(bool Add) {
  std::vector<platform::TPoint>& points = SelectionPolygon().Points;
  if (!Add) {
    DownPolygonCount = 0;
    FSelectionMask->Empty();
    return;
  }
  // Only ever shortens: 4 points at the press and 5 added since go back to 4, while a polygon
  // already shorter is left as it is.
  if (int32_t(points.size()) > DownPolygonCount) points.resize(size_t(std::max(DownPolygonCount, 0)));
}

// The press point is the centre, and the distance to the pointer gives the radii. With a fixed
// size the centre follows the pointer instead and the radii are half the zoomed width and height.
void TVoradIrView::DragCircleSelection(int32_t X, int32_t Y, TShiftState Shift) {
  if (SelectionOptions & iesoCanScroll) AutoScrollWhileDragging();
  if (FSelectionAspectRatio == 0) {
    const int32_t hw = Round(SelectionFixedWidth * ZoomXFactor) / 2, hh = Round(SelectionFixedHeight * ZoomYFactor) / 2;
    DownX = X;
    DownY = Y;
    X += hw;
    Y += hh;
  }
  TIEPolygonRecord& poly = SelectionPolygon();
  const bool add = AddMode(Shift);
  DiscardDragPreview(add);
  if (add)
    poly.AppendBreak();  // none before the first part
  else
    ClearPolygon();
  const int32_t dx = std::abs(DownX - X), dy = std::abs(DownY - Y);
  int32_t rx = dx, ry = dy;
  // A ratio of -1 leaves the shape free, and the constrain key then makes it a circle. A positive
  // ratio holds without the key: distances of 30 and 50 with ratio 0.5 give rx 50 and ry 25.
  if (Constrain(Shift) && FSelectionAspectRatio == -1) {
    rx = ry = std::max(dx, dy);
  } else if (FSelectionAspectRatio > 0) {
    rx = std::max(dx, dy);
    ry = Round(rx * FSelectionAspectRatio);
  }
  AppendEllipse(DownX, DownY, rx, ry);
  ShowSelectionOutline(true);
  DoSelectionChanging();
}

// Turns the pointer into a new size and position, in bitmap coordinates, for the current layer.
// Grips 1 to 4 are the corners clockwise from the top left; 5 to 8 are the left, right, top and
// bottom sides.
void TVoradIrView::ResizeLayerByGrip(int32_t X, int32_t Y, bool ConstrainKey) {
  TIELayer& l = *GetCurrentLayer();
  const int32_t w = l.GetWidth(), h = l.GetHeight();
  int32_t f = ScreenToBitmapX(X), g = ScreenToBitmapY(Y);
  const int32_t fp = ScreenToBitmapX(PrevRawX), gp = ScreenToBitmapY(PrevRawY);
  const platform::TRect& s = LayerResizeStartRect;
  const double r = LayerResizeRatio;
  // A local copy, because the aspect code below may swap a side for a corner; LayerGrip must still
  // name the grip the user holds on the next move.
  int32_t grip = LayerGrip;
  bool aspect = false;
  switch (LayerResizeAspectMode) {
    // Mode 1 keeps the proportions while the constrain key is held, mode 2 for each grip, mode 3
    // for the corners only.
    case 1: aspect = ConstrainKey; break;
    case 2: aspect = true; break;
    case 3: aspect = grip >= 1 && grip <= 4; break;
    default: break;
  }
  // One coordinate is worked out from the other, measured from the start rectangle. For grip 3
  // with Left 100, Top 50, r 0.5 and X 300, the bottom goes to screen row 150. Side grips become a
  // corner so that both dimensions change; top and bottom divide by r, hence the test for r above
  // 0.
  if (aspect && r > 0) {
    switch (grip) {
      case 1:
      case 3: g = ScreenToBitmapY(Trunc((X - s.Left) * r) + s.Top); break;
      case 2: g = ScreenToBitmapY(Trunc(r * (s.Right - X)) + s.Top); break;
      case 4: g = ScreenToBitmapY(Trunc(r * (s.Left - X)) + s.Bottom); break;
      case 5:
        g = ScreenToBitmapY(Trunc(r * (s.Left - X)) + s.Bottom);
        grip = 4;
        break;
      case 6:
        g = ScreenToBitmapY(Trunc((X - s.Left) * r) + s.Top);
        grip = 3;
        break;
      case 7:
        f = ScreenToBitmapX(Trunc((Y - s.Top) / r) + s.Left);
        grip = 1;
        break;
      case 8:
        f = ScreenToBitmapX(Trunc((Y - s.Top) / r) + s.Left);
        grip = 3;
        break;
      default: break;
    }
  }
  switch (grip) {
    case 1:
      // The opposite edge stays put: PosX 10, width 100 and f 30 give width 80 at 30, so the right
      // edge remains 110. With the pointer past that edge the width stops at 1 and PosX is left
      // alone, so the layer is not pushed along. Sizes are computed before the position they
      // depend on changes.
      l.Width = std::max(1, l.PosX + w - f);
      l.Height = std::max(1, l.PosY + h - g);
      if (l.Width > 1) l.PosX = f;
      if (l.Height > 1) l.PosY = g;
      break;
    case 2:
      l.Width = std::max(1, f - l.PosX);
      l.Height = std::max(1, l.PosY + h - g);
      if (l.Height > 1) l.PosY = g;
      break;
    case 3:
      l.Width = std::max(1, f - ScreenToBitmapX(s.Left));
      l.Height = std::max(1, g - ScreenToBitmapY(s.Top));
      break;
    case 4:
      l.Width = std::max(1, l.PosX + w - f);
      l.Height = std::max(1, g - ScreenToBitmapY(s.Top));
      if (l.Width > 1) l.PosX = f;
      break;
    case 5:
      // Goes by the distance since the previous move, which is why PrevRawX must have been shifted
      // along with any auto-scroll.
      l.Width = std::max(1, w + fp - f);
      if (l.Width > 1) l.PosX += f - fp;
      break;
    case 6: l.Width = std::max(1, f - ScreenToBitmapX(s.Left)); break;
    case 7:
      l.Height = std::max(1, l.PosY + h - g);
      if (l.Height > 1) l.PosY = g;
      break;
    case 8: l.Height = std::max(1, h + g - gp); break;
    default: return;
  }
  // A free resize updates the ratio, so pressing the constrain key in mid-drag holds the shape
  // reached so far. While the aspect is kept, the ratio stays as it was, or rounding would slowly
  // change it.
  if (!aspect && l.GetWidth() > 0) LayerResizeRatio = double(l.GetHeight()) / l.GetWidth();
}

// --- keys --------------------------------------------------------------------

void TVoradIrView::KeyDown(uint16_t& Key, TShiftState Shift) {
  TIEView::KeyDown(Key, Shift);
  if (Shift.Contains(TShiftStateItem::ssShift) && EnableMultiSelect) {
    // Shows the adding cursor at once, without waiting for a mouse move. Other cursors, such as
    // those of a grip, are left alone.
    if (Cursor() == CursorCross) SetTempCursor(CursorCrossAdd);
    else if (Cursor() == CursorCross2) SetTempCursor(CursorCross2Add);
  }
}

void TVoradIrView::KeyUp(uint16_t& Key, TShiftState Shift) {
  TIEView::KeyUp(Key, Shift);
  // Returns to the user's cursor on a key release without Shift held; the next mouse move picks a
  // grip or move cursor again if one is due.
  if (!Shift.Contains(TShiftStateItem::ssShift) && EnableMultiSelect) RestoreCursor();
}

}  // namespace imaging
