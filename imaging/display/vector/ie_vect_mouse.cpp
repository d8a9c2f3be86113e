// Mouse gestures of TVoradIrVect: creating objects by drag or clicks, rubber-band feedback,
// moving and resizing by grip, rectangle selection, polyline vertex editing, cursors over
// grips, click and hover events and dropping the undo step of a gesture that changed nothing.
// The view's own handling always runs first.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/picture.h"
#include "platform/rtl/scopes.h"

namespace imaging {

using platform::TMouseButton;
using platform::TPoint;
using platform::TRect;
using platform::TShiftState;
using platform::TShiftStateItem;

namespace {

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. Infinity and NaN give 0,
// because converting them to an integer is undefined in C++.
int32_t Trunc(double V) { return std::isfinite(V) ? int32_t(std::trunc(V)) : 0; }
int32_t Round(double V) { return std::isfinite(V) ? int32_t(std::nearbyint(V)) : 0; }

// The VectorMouseModes bit of a mode.
constexpr uint32_t Bit(TIEVMouseMode M) { return 1u << M; }

// The new-object template takes the box of the object just made.
void TakeBox(TIEVObjectRec& To, const TIEVObjectRec& From) {
  To.X1 = From.X1;
  To.Y1 = From.Y1;
  To.X2 = From.X2;
  To.Y2 = From.Y2;
}

// The gestures read Ctrl as a constraint (snapped lines, equal sides), except on a polyline
// vertex, where releasing with Ctrl deletes it.
bool Ctrl(TShiftState S) { return S.Contains(TShiftStateItem::ssCtrl); }

// Cursor ids of the view's cursor table shown over each grip code.
platform::TCursor GripCursor(int32_t Grip) {
  // The codes are those GripMouseMove handles: 1, 2, 4 and 5 pull two edges at once, 6 to 9 pull
  // one edge, and 3 moves the object. Grips that pull opposite edges share a cursor.
  switch (Grip) {
    case 1:
    case 2: return 1786;
    case 3: return 1790;
    case 6:
    case 7: return 1789;
    case 8:
    case 9: return 1787;
    default: return 1788;  // 4, 5 and the angle points
  }
}

// Used inside out, with X1 at 1000000 and X2 at -1000000, so that a new polyline or angle starts
// with a box that encloses nothing until its points set a real one.
constexpr int32_t FarBox = 1000000;

// For these kinds the two corners are the ends of a line, so their order carries the direction.
// MouseUpNoCreation leaves them unsorted, and GripMouseMove can snap one end around the other.
bool IsLineKind(TIEVObjKind K) { return K == ievkLINE || K == ievkRULER || K == ievkLABELLEDLINE; }

}  // namespace

void TVoradIrVect::CreateMouseEditingParts() {
  FObjGripPen = std::make_unique<platform::TPen>();
  FObjGripBrush = std::make_unique<platform::TBrush>();
  FObjGripBrush->SetColor(0xBAFFFF);
  FObjGripBrush->SetStyle(platform::TBrushStyle::bsSolid);
  FRubberPen = std::make_unique<platform::TPen>();
  // An inverting pen restores the pixels when the same figure is drawn twice, and the DrawRubber
  // methods erase that way. RepaintRubberArea takes over when the pen has another mode.
  FRubberPen->SetMode(platform::TPenMode::pmNot);
}

// Gives the kind to create for the active modes, or 0 when none of them applies. Polyline and
// angle are absent because they take several clicks and MouseDown starts them itself.
uint8_t TVoradIrVect::CreationKindOfModes() const {
  static constexpr struct {
    uint32_t Mode;
    uint8_t Kind;
  } order[] = {{Bit(ievmLINE), ievkLINE},   {Bit(ievmLABELLEDLINE), ievkLABELLEDLINE}, {Bit(ievmRULER), ievkRULER},
               {Bit(ievmBOX), ievkBOX},     {Bit(ievmELLIPSE), ievkELLIPSE},           {Bit(ievmBITMAP), ievkBITMAP},
               {Bit(ievmTEXT), ievkTEXT},   {Bit(ievmMEMO), ievkMEMO},                 {Bit(ievmDRAGLEN), ievkLINE},
               {Bit(ievmUSER), ievkUSER}};
  // The table order decides when several modes are set: with both ievmLINE and ievmBOX on, the
  // result is ievkLINE. ievmDRAGLEN borrows the line kind for its feedback, and CreationMouseUp
  // then returns before a line is added.
  for (const auto& o : order)
    if (VectorMouseModes & o.Mode) return o.Kind;
  return 0;
}

// Takes client pixels and accepts a hit only at distance 0, so a near miss returns -1. A result of
// 0 or more guarantees a non-null UserObject, which is why MouseDown and MouseUp call it without a
// test.
int32_t TVoradIrVect::ExactUserObjectAt(int32_t X, int32_t Y) {
  double d;
  const int32_t h = FindObjectAt(ScreenToBitmapX(X), ScreenToBitmapY(Y), false, d);
  if (h < 0 || d != 0) return -1;
  const TIEVObjectRec* r = GetObjRecord(h);
  return r->Kind == ievkUSER && r->UserObject ? h : -1;
}

// --- rubber-band feedback ------------------------------------------------------------------

namespace {
// The canvas set up with the rubber pen; nil when the window is not made.
platform::TCanvas* RubberCanvas(TVoradIrVect& V) {
  if (!V.HandleAllocated()) return nullptr;
  platform::TCanvas* c = V.GetCanvas();
  c->Pen()->Assign(V.RubberPen());
  // With a clear brush the ellipse is drawn as an outline; a filled one would hide the image under
  // it.
  c->Brush()->SetStyle(platform::TBrushStyle::bsClear);
  return c;
}
}  // namespace

// Without an inverting pen an erase repaints the area the figure covered.
bool TVoradIrVect::RepaintRubberArea(bool Erase) {
  // True means the old figure is already gone and the caller must draw nothing. False lets the
  // caller draw, which shows a new figure or, with the inverting pen, removes the old one.
  if (!Erase || FRubberPen->Mode() == platform::TPenMode::pmNot) return false;
  // The drag may run in either direction, so the corners are sorted and widened by one pixel: from
  // (50, 40) to (20, 70) the area is 19, 39 to 51, 71. RubberEndX and RubberEndY must still hold
  // the old end here.
  InvalidateArea(TRect{std::min(DownClientX, RubberEndX) - 1, std::min(DownClientY, RubberEndY) - 1,
                       std::max(DownClientX, RubberEndX) + 1, std::max(DownClientY, RubberEndY) + 1});
  Paint();
  return true;
}

// Callers work in pairs: true while the stored points still describe the figure on screen, then
// new points, then false. Changing the points before the erase would leave the old line behind and
// invert pixels elsewhere.
void TVoradIrVect::DrawRubberLine(bool Erase) {
  if (RepaintRubberArea(Erase)) return;
  if (platform::TCanvas* c = RubberCanvas(*this)) {
    c->MoveTo(DownClientX, DownClientY);
    c->LineTo(RubberEndX, RubberEndY);
  }
}

void TVoradIrVect::DrawRubberBox(bool Erase) {
  if (RepaintRubberArea(Erase)) return;
  if (platform::TCanvas* c = RubberCanvas(*this)) {
    c->MoveTo(DownClientX, DownClientY);
    c->LineTo(RubberEndX, DownClientY);
    c->LineTo(RubberEndX, RubberEndY);
    c->LineTo(DownClientX, RubberEndY);
    c->LineTo(DownClientX, DownClientY);
  }
}

void TVoradIrVect::DrawRubberEllipse(bool Erase) {
  if (RepaintRubberArea(Erase)) return;
  if (platform::TCanvas* c = RubberCanvas(*this)) {
    c->Ellipse(std::min(DownClientX, RubberEndX), std::min(DownClientY, RubberEndY),
               std::max(DownClientX, RubberEndX) + 1, std::max(DownClientY, RubberEndY) + 1);
  }
}

// Moves the stored client points against the offset so they stay on the same image spot: with DX =
// 30 an end at 200 becomes 170. A new field that holds a drag point in client pixels needs the
// same treatment here.
void TVoradIrVect::OffsetDragPoints(int32_t DX, int32_t DY) {
  TVoradIrView::OffsetDragPoints(DX, DY);
  RubberEndX -= DX;
  RubberEndY -= DY;
  // The last vertex of a polyline being drawn is held in client pixels too.
  LastPolyPointX -= DX;
  LastPolyPointY -= DY;
}

// Resets to -1, the value the mouse methods read as none. These are object handles and vertex
// indexes, and a stale one could point at a different object. CreatingKind and ActiveGrip are left
// as they are.
void TVoradIrVect::ForgetMouseGesture() {
  PolylineInProgress = AngleInProgress = -1;
  DraggedVertex = InsertAfterVertex = -1;
  HoveredObject = -1;
}

// --- mouse down ------------------------------------------------------------------------------

void TVoradIrVect::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TVoradIrView::MouseDown(Button, Shift, X, Y);
  const bool dbl = Shift.Contains(TShiftStateItem::ssDouble);
  // After a double-click press the next MouseMove is swallowed, so it cannot begin a drag or add a
  // polyline point.
  SkipNextMove = dbl;
  // The position limited to the displayed image. The polyline and vertex modes take it when
  // PointsOutsideImage is off, while the other modes keep the raw X and Y.
  const int32_t cx = std::clamp(X, ImageOffsetX, ImageOffsetX + DisplayWidth);
  const int32_t cy = std::clamp(Y, ImageOffsetY, ImageOffsetY + DisplayHeight);
  // MouseUp may drop the undo step only if this flag is set again after this point, so a step from
  // an earlier gesture is not taken for this one's.
  LastUndoAutomatic = false;
  if (Button != TMouseButton::mbLeft) return;
  FMouseHeld = true;
  if (IsEmpty()) return;
  // Cleared before the edit's end tells the handlers: one that raises leaves no edit named.
  const bool editing = EditingObject >= 0;
  EditingObject = -1;
  EndTextEdit();
  if (editing) Update();
  InsertAfterVertex = -1;
  // A polyline or angle keeps CreatingKind set between its clicks, so one undo step, saved at the
  // first click, covers the whole figure.
  if (CreatingKind == 0) {
    GestureChanged = false;
    SaveObjUndo();
  }
  const uint32_t m = VectorMouseModes;
  TIEVObjectRec& t = NewObjectTemplate;
  // These kinds only note what is being made. CreationMouseMove shows the feedback and
  // CreationMouseUp adds the object, so no record exists during the drag.
  if (const uint8_t kind = CreationKindOfModes()) {
    CreatingKind = kind;
  } else if (m & Bit(ievmANGLE)) {
    // An angle takes three clicks. The first adds the record with one point, the second sets the
    // middle point and the third sets the last one and finishes it. A double-click press adds no
    // point.
    if (!dbl && AngleInProgress < 0) {
      GestureChanged = true;
      CreatingKind = ievkANGLE;
      t.Kind = ievkANGLE;
      t.AnglePoints[0] = TPoint{ScreenToBitmapX(X), ScreenToBitmapY(Y)};
      // IEV_UNSET marks the points still to come, and the next click reads AnglePoints[1].X to
      // learn which one it must set.
      t.AnglePoints[1] = t.AnglePoints[2] = TPoint{IEV_UNSET, IEV_UNSET};
      AngleInProgress = AppendObject(t);
      // The record is fetched after AppendObject, and the far box goes into the record, not the
      // template.
      TIEVObjectRec* a = GetObjRecord(AngleInProgress);
      a->X1 = a->Y1 = FarBox;
      a->X2 = a->Y2 = -FarBox;
      DeselectAllAndUpdate();
      Update();
    } else if (!dbl) {
      TIEVObjectRec* a = GetObjRecord(AngleInProgress);
      int32_t bx = ScreenToBitmapX(X), by = ScreenToBitmapY(Y);
      if (a->AnglePoints[1].X == IEV_UNSET) {
        if (Ctrl(Shift)) {
          IESnapLineAngle(a->AnglePoints[0].X, a->AnglePoints[0].Y, bx, by);
          // The snapped point becomes the down point, because FreeMouseMove snaps the second leg
          // around DownClientX and DownClientY. Without this the leg would turn around the
          // unsnapped click.
          DownClientX = BitmapToScreenX(bx);
          DownClientY = BitmapToScreenY(by);
        }
        a->AnglePoints[1] = TPoint{bx, by};
      } else {
        if (Ctrl(Shift)) IESnapLineAngle(a->AnglePoints[1].X, a->AnglePoints[1].Y, bx, by);
        a->AnglePoints[2] = TPoint{bx, by};
        // With three points known the real bounds replace the inside-out box, and the template
        // takes them over too.
        const TRect box = IEVAngleBounds(a->AnglePoints);
        a->X1 = box.Left;
        a->Y1 = box.Top;
        a->X2 = box.Right;
        a->Y2 = box.Bottom;
        TakeBox(t, *a);
        // The angle is made: however its handlers end, the control no longer draws it.
        const platform::TScopeExit made([this]() noexcept {
          CreatingKind = 0;
          AngleInProgress = -1;
        });
        // The selection and change handlers may remove the angle just made.
        const uint64_t removals = ObjectTableRemovals();
        SelectObject(IEV_LAST_OBJECT);
        DoVectorialChanged();
        if (removals == ObjectTableRemovals()) DoNewObject(RecordCount() - 1);
      }
      Update();
    }
  } else if (m & Bit(ievmPOLYLINE)) {
    // X and Y themselves are replaced, so the stored point, the last vertex and the rubber end at
    // the bottom of the method agree.
    if (!PointsOutsideImage) {
      X = cx;
      Y = cy;
    }
    if (PolylineInProgress >= 0) {
      if (Ctrl(Shift)) {
        // Snapping here works in client pixels around the last vertex, before the conversion to
        // bitmap coordinates. The down point follows so that the rubber line ends where the vertex
        // lands.
        IESnapLineAngle(LastPolyPointX, LastPolyPointY, X, Y);
        DownClientX = X;
        DownClientY = Y;
      }
      LastPolyPointX = X;
      LastPolyPointY = Y;
      AddPolylinePoint(PolylineInProgress, ScreenToBitmapX(X), ScreenToBitmapY(Y));
      // With PolylineEndMode 0 a double-click ends the polyline, after its own point has been
      // added. With mode 2 the release of the button ends it, through CreationMouseUp.
      if (dbl && PolylineEndMode == 0) {
        if (const TIEVObjectRec* p = GetObjRecord(PolylineInProgress)) TakeBox(t, *p);
        // The handle is copied because the guard below resets PolylineInProgress, while the
        // new-object event still needs to name the object.
        const int32_t made = PolylineInProgress;
        // The polyline is made: however its handlers end, the control no longer draws it.
        const platform::TScopeExit ended([this]() noexcept {
          CreatingKind = 0;
          PolylineInProgress = -1;
        });
        const uint64_t removals = ObjectTableRemovals();
        SelectObject(IEV_LAST_OBJECT);
        DoVectorialChanged();
        GestureChanged = false;
        if (removals == ObjectTableRemovals()) DoNewObject(made);
      }
      Update();
    } else {
      CreatingKind = ievkPOLYLINE;
      t.Kind = ievkPOLYLINE;
      t.X1 = t.Y1 = FarBox;
      t.X2 = t.Y2 = -FarBox;
      GestureChanged = true;
      // Unlike a box or line, a polyline is in the object table from its first click. Its handle
      // in PolylineInProgress marks it as unfinished across mouse events.
      PolylineInProgress = AppendObject(t);
      // The appended record starts without points, whatever the template carries, so the click
      // below becomes its first vertex.
      GetObjRecord(PolylineInProgress)->PolyPoints.clear();
      LastPolyPointX = X;
      LastPolyPointY = Y;
      AddPolylinePoint(PolylineInProgress, ScreenToBitmapX(X), ScreenToBitmapY(Y));
      DeselectAllAndUpdate();
      Update();
    }
  } else if (m & Bit(ievmEDITPOINTS)) {
    if (!PointsOutsideImage) {
      X = cx;
      Y = cy;
    }
    DraggedVertex = FindPolylineVertex(X, Y);
    // A segment is looked for only when no vertex was hit, so one press either drags a vertex or
    // prepares an insertion on release, not both.
    InsertAfterVertex = DraggedVertex == -1 ? FindPolylineSegment(X, Y) : -1;
  } else if (m & Bit(ievmSELECT)) {
    const int32_t bx = ScreenToBitmapX(X), by = ScreenToBitmapY(Y);
    if (dbl) {
      double d;
      const int32_t h = FindObjectAt(bx, by, true, d);
      // Each event's handler may remove the objects: the object is looked up again after it.
      const uint64_t removals = ObjectTableRemovals();
      auto live = [&](int32_t hobj) -> const TIEVObjectRec* {
        return removals == ObjectTableRemovals() && hobj >= 0 ? GetObjRecord(hobj) : nullptr;
      };
      if (live(h)) DoObjectDblClick(h);
      const TIEVObjectRec* r = live(h);
      if (r && (r->Kind == ievkTEXT || r->Kind == ievkMEMO) && ObjectDistance(*r, bx, by) == 0) {
        DrawSelectionGrips(GetCanvas());
        const bool was = IsObjectSelected(h);
        // A copy of the selection, because deselect handlers run inside the loop and may change
        // the list being walked.
        const std::vector<int32_t> sel = SelectedObjects();
        for (int32_t s : sel)
          if (s != h && live(s)) DoUserDeselectObject(s);
        DeselectAllAndUpdate();
        if (live(h)) SelectObject(h);
        if (!was && live(h)) DoUserSelectObject(h);
        if (live(h)) {
          DrawSelectionGrips(GetCanvas());
          EditingObject = h;
          BeginTextEdit();
        }
        Update();
      }
    } else {
      int32_t grip;
      FindGripAt(X, Y, grip);
      // A press on no grip, or on the body when CenterGrip is off, selects first and then looks
      // for a grip again. The same press can thus select an object and start dragging it.
      if ((grip == 0 || (grip == 3 && !CenterGrip)) && SelectOnMouseDown) {
        SelectAtPoint(Shift, X, Y, true);
        FindGripAt(X, Y, grip);
      }
      ActiveGrip = uint8_t(grip);
      if (ActiveGrip != 0)
        for (int32_t h : SelectedObjects()) {
          // The starting box is kept for GripMouseMove, which works out a snapped line end from
          // these values rather than from the box already changed by earlier moves.
          TIEVObjectRec& r = *GetObjRecord(h);
          r.StartX1 = r.X1;
          r.StartY1 = r.Y1;
          r.StartX2 = r.X2;
          r.StartY2 = r.Y2;
        }
    }
    const int32_t u = ExactUserObjectAt(X, Y);
    if (u >= 0) {
      TUserObjectCall call(*this);
      GetObjRecord(u)->UserObject->MouseDown(int32_t(Button), Shift, X, Y);
    }
  }
  // The drag starts with zero length. CreationMouseUp and MouseUpNoCreation compare the down point
  // with the rubber end to tell a click from a drag.
  RubberEndX = X;
  RubberEndY = Y;
  LastDragDX = LastDragDY = 0;
}

// --- mouse move --------------------------------------------------------------------------------

void TVoradIrVect::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (SkipNextMove) {
    SkipNextMove = false;
    return;
  }
  // The hint is erased by putting back saved pixels, so it must go before the view or a gesture
  // draws. Later, those pixels would cover the new picture with old content.
  EraseMeasureHint();
  TVoradIrView::MouseMove(Shift, X, Y);
  // A move event that reports the press position is no movement. Leaving here keeps a plain click
  // from counting as a drag.
  if (X == DownRawX && Y == DownRawY) return;
  // The unclamped position stays in LastMouseX and LastMouseY for the hint, the length drag and
  // points outside the image. X and Y are limited to the image just below.
  LastMouseX = X;
  LastMouseY = Y;
  X = std::clamp(X, ImageOffsetX, ImageOffsetX + DisplayWidth);
  Y = std::clamp(Y, ImageOffsetY, ImageOffsetY + DisplayHeight);
  if (FMouseHeld) {
    // The order matters: creation comes before an active grip, which comes before a vertex drag
    // and a rectangle selection. At most one of these gestures runs per move.
    if (CreatingKind != 0)
      CreationMouseMove(Shift, X, Y);
    else if (ActiveGrip != 0)
      GripMouseMove(Shift, X, Y);
    else if ((VectorMouseModes & Bit(ievmEDITPOINTS)) && DraggedVertex >= 0)
      VertexMouseMove(X, Y);
    else if ((VectorMouseModes & Bit(ievmSELECT)) && RectangleSelect)
      RectSelectMouseMove(Shift, X, Y);
  } else {
    FreeMouseMove(Shift, X, Y);
  }
  // A gesture may have painted the view, and MeasureHintAfterPaint can show the hint again, so it
  // is erased once more before being drawn at the new position.
  EraseMeasureHint();
  ShowMeasureHint(LastMouseX, LastMouseY);
  // While an object is being created, user objects under the cursor get no enter, leave or move
  // calls.
  if (CreatingKind != 0) return;
  int32_t h = ExactUserObjectAt(X, Y);
  // A user object's mouse code may remove the objects: each call looks its object up again.
  const uint64_t removals = ObjectTableRemovals();
  auto userObject = [&](int32_t hobj) -> TIEVUserObject* {
    const TIEVObjectRec* r = removals == ObjectTableRemovals() && hobj >= 0 ? GetObjRecord(hobj) : nullptr;
    return r && r->Kind == ievkUSER ? r->UserObject.get() : nullptr;
  };
  TUserObjectCall call(*this);
  if (HoveredObject != h) {
    // The old object is told that the mouse left before the new one is told that it entered. Both
    // lookups return null after a removal, since the handles may then name other objects.
    if (TIEVUserObject* old = userObject(HoveredObject)) old->MouseLeave();
    if (TIEVUserObject* now = userObject(h)) now->MouseEnter();
  }
  if (!userObject(h)) h = -1;
  HoveredObject = h;
  if (TIEVUserObject* now = userObject(h)) now->MouseMove(Shift, X, Y);
}

void TVoradIrVect::CreationMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  // MouseUp reads this flag to repaint once at the end, and MouseUpNoCreation takes it as proof
  // that a grip was really dragged.
  ObjectsMoving = 1;
  TIEVObjectRec& t = NewObjectTemplate;
  const uint8_t kind = CreatingKind;
  if (kind != ievkPOLYLINE && kind != ievkANGLE && !(t.Flags & ievfSIZABLE)) {
    // The object gets the template's size at mouse-up.
    DownClientX = RubberEndX = X;
    DownClientY = RubberEndY = Y;
    return;
  }
  switch (kind) {
    case ievkLINE:
    case ievkLABELLEDLINE:
      // The length drag uses the unclamped mouse position, so it can measure past the image edge.
      // It switches the hint on; CreationMouseUp switches it off.
      if (VectorMouseModes & Bit(ievmDRAGLEN)) {
        X = LastMouseX;
        Y = LastMouseY;
        MeasureHintOn = true;
      }
      // The old line is erased before the auto-scroll, while the pixels it inverted are still in
      // place. The end is snapped and stored only afterwards.
      DrawRubberLine(true);
      AutoScrollWhileDragging();
      if (Ctrl(Shift)) IESnapLineAngle(DownClientX, DownClientY, X, Y);
      RubberEndX = X;
      RubberEndY = Y;
      DrawRubberLine(false);
      break;
    case ievkBOX:
    case ievkELLIPSE:
    case ievkUSER: {
      const bool ellipse = kind == ievkELLIPSE;
      if (ellipse)
        DrawRubberEllipse(true);
      else
        DrawRubberBox(true);
      AutoScrollWhileDragging();
      if (Ctrl(Shift)) {
        const int32_t dx = X - DownClientX, dy = Y - DownClientY;
        // Ctrl gives both sides the length of the longer one, sign included: 30 right and 50 down
        // gives d = 50, so the end lies 50 right and 50 down of the start.
        const int32_t d = std::abs(dx) > std::abs(dy) ? dx : dy;
        RubberEndX = DownClientX + d;
        RubberEndY = DownClientY + d;
      } else {
        RubberEndX = X;
        RubberEndY = Y;
      }
      if (ellipse)
        DrawRubberEllipse(false);
      else
        DrawRubberBox(false);
      break;
    }
    case ievkBITMAP: {
      DrawRubberBox(true);
      AutoScrollWhileDragging();
      RubberEndX = X;
      RubberEndY = Y;
      TIEBitmap* b = GetSharedBitmap(t.BitmapIndex);
      // The height follows the width at the bitmap's proportions. For a 200 by 100 bitmap dragged
      // from (10, 10) to X = 110, the end is 0.5 * 100 + 10 = 60. A missing or zero-width bitmap
      // leaves the box free.
      if ((Shift.Contains(TShiftStateItem::ssAlt) || ForceConstrain || t.KeepAspectRatio) && b && b->Width() > 0)
        RubberEndY = Trunc(double(b->Height()) / b->Width() * (RubberEndX - DownClientX) + DownClientY);
      DrawRubberBox(false);
      break;
    }
    case ievkTEXT:
    case ievkMEMO:
      DrawRubberBox(true);
      AutoScrollWhileDragging();
      RubberEndX = X;
      RubberEndY = Y;
      DrawRubberBox(false);
      break;
    case ievkRULER:
      AutoScrollWhileDragging();
      if (Ctrl(Shift)) IESnapLineAngle(DownClientX, DownClientY, X, Y);
      RubberEndX = X;
      RubberEndY = Y;
      // A ruler is not erased by inverting. The view is painted afresh and the shape drawn on top,
      // and the angle below works the same way.
      Paint();
      DrawRubberShape();
      break;
    case ievkPOLYLINE:
      if (PolylineInProgress < 0) break;
      if (!PointsOutsideImage) {
        LastMouseX = X;
        LastMouseY = Y;
      }
      // With the button held the polyline is drawn freehand, each move that gets here adding a
      // vertex. LastMouseX and LastMouseY were limited to the image just above unless outside
      // points are allowed.
      AddPolylinePoint(PolylineInProgress, ScreenToBitmapX(LastMouseX), ScreenToBitmapY(LastMouseY));
      LastPolyPointX = LastMouseX;
      LastPolyPointY = LastMouseY;
      Update();
      Paint();
      break;
    case ievkANGLE:
      AutoScrollWhileDragging();
      RubberEndX = X;
      RubberEndY = Y;
      Paint();
      DrawRubberPolyline();
      break;
    default: break;
  }
}

void TVoradIrVect::GripMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  DoBeforeVectorialChanged();
  ObjectsMoving = 1;
  AutoScrollWhileDragging();
  // This is the whole drag since the press, in bitmap pixels: 30 client pixels at a zoom of 200
  // are 15.
  int32_t tx = Trunc((X - DownClientX) * 100 / ZoomX), ty = Trunc((Y - DownClientY) * 100 / ZoomY);
  // A copy, because the move events raised in the loop may change the selection.
  const std::vector<int32_t> sel = SelectedObjects();
  if (Ctrl(Shift) && !sel.empty() && (ActiveGrip == 1 || ActiveGrip == 2)) {
    const TIEVObjectRec& f = *GetObjRecord(sel.front());
    if (IsLineKind(f.Kind)) {
      // The dragged end goes where the drag takes it from its start, snapped around the other end.
      const bool first = ActiveGrip == 1;
      const int32_t ox = first ? f.StartX2 : f.StartX1, oy = first ? f.StartY2 : f.StartY1;
      const int32_t sx = first ? f.StartX1 : f.StartX2, sy = first ? f.StartY1 : f.StartY2;
      int32_t ex = sx + tx, ey = sy + ty;
      IESnapLineAngle(ox, oy, ex, ey);
      tx = ex - sx;
      ty = ey - sy;
    }
  }
  // Only the part not yet applied is passed on. At zoom 200, moves to 3 and then 6 client pixels
  // give totals of 1 and 3, so steps of 1 and 2. Truncating each move by itself would give 1 and 1
  // and lag behind the mouse.
  const int32_t stepX = tx - LastDragDX, stepY = ty - LastDragDY;
  LastDragDX = tx;
  LastDragDY = ty;
  TRect bounds;
  // The bounds are read before any object moves, so the image-edge test below sees the same box
  // for the whole selection.
  GetSelectionBounds(bounds);
  const uint64_t removals = ObjectTableRemovals();
  for (int32_t h : sel) {
    // The move event's handler may remove the objects or end the drag.
    if (removals != ObjectTableRemovals() || ActiveGrip == 0 || !GetObjRecord(h)) break;
    const bool keep = Shift.Contains(TShiftStateItem::ssAlt) || ForceConstrain || GetObjRecord(h)->KeepAspectRatio;
    // Each object starts from the full step, so a change made to dx and dy for one does not carry
    // over to the next.
    int32_t dx = stepX, dy = stepY;
    DoObjectMoveResize(h, ActiveGrip, dx, dy);
    if (removals != ObjectTableRemovals() || ActiveGrip == 0 || !GetObjRecord(h)) break;
    TIEVObjectRec& r = *GetObjRecord(h);
    if (r.Flags & ievfSIZABLE) {
      switch (ActiveGrip) {
        // The last four values hold the step for the edges the grip governs and 0 for the rest:
        // corner grips pass dx and dy, side grips just one of them.
        case 1: ResizeObjectByGrip(h, 1, keep, dx, dy, 0, 0); break;
        case 2: ResizeObjectByGrip(h, 2, keep, 0, 0, dx, dy); break;
        case 4: ResizeObjectByGrip(h, 4, keep, 0, dy, dx, 0); break;
        case 5: ResizeObjectByGrip(h, 5, keep, dx, 0, 0, dy); break;
        case 6: ResizeObjectByGrip(h, 6, keep, dx, 0, 0, 0); break;
        case 7: ResizeObjectByGrip(h, 7, keep, 0, 0, dx, 0); break;
        case 8: ResizeObjectByGrip(h, 8, keep, 0, dy, 0, 0); break;
        case 9: ResizeObjectByGrip(h, 9, keep, 0, 0, 0, dy); break;
        case 10:
        case 11:
        case 12:
          // Grips 10 to 12 stand for the three points of an angle, so subtracting 10 gives the
          // index into AnglePoints.
          r.AnglePoints[ActiveGrip - 10].X += dx;
          r.AnglePoints[ActiveGrip - 10].Y += dy;
          break;
        default: break;
      }
    }
    if ((r.Flags & ievfMOVABLE) && ActiveGrip == 3) {
      // The whole selection must stay in the image, so the objects stop together at the edge. With
      // BitmapWidth 100 and bounds.Right 95, a dx of 4 passes and 5 does not, unless
      // AllowOutsideImage is set.
      const bool inside = bounds.Left + dx >= 0 && bounds.Top + dy >= 0 && bounds.Right + dx < BitmapWidth &&
                          bounds.Bottom + dy < BitmapHeight;
      if (inside || AllowOutsideImage) MoveObject(h, dx, dy);
    }
  }
  Update();
}

void TVoradIrVect::VertexMouseMove(int32_t X, int32_t Y) {
  // A vertex index has meaning only within one polyline, so nothing moves unless exactly one
  // object is selected.
  if (SelectedObjects().size() != 1) return;
  const TObjectHold held(*this, SelectedObjects().front());
  // The check covers the kind and the index range as well as the record, since a handler may also
  // have shortened PolyPoints.
  const auto polyline = [&]() -> TIEVObjectRec* {
    TIEVObjectRec* p = held.Record();
    return p && p->Kind == ievkPOLYLINE && DraggedVertex >= 0 && DraggedVertex < int32_t(p->PolyPoints.size()) ? p
                                                                                                               : nullptr;
  };
  if (!polyline()) return;
  // The auto-scroll paints and tells the view-change handlers, which may remove the objects or
  // append enough of them to move the records: the polyline is looked up again after it.
  AutoScrollWhileDragging();
  TIEVObjectRec* p = polyline();
  if (!p) return;
  TIEVObjectRec& r = *p;
  const int32_t tx = Trunc((X - DownClientX) * 100 / ZoomX), ty = Trunc((Y - DownClientY) * 100 / ZoomY);
  const int32_t dx = tx - LastDragDX, dy = ty - LastDragDY;
  LastDragDX = tx;
  LastDragDY = ty;
  auto grown = [&] {
    return TRect{BitmapToScreenX(r.X1 - 8), BitmapToScreenY(r.Y1 - 8), BitmapToScreenX(r.X2 + 8),
                 BitmapToScreenY(r.Y2 + 8)};
  };
  const TRect before = grown();
  r.PolyPoints[size_t(DraggedVertex)].X += dx;
  r.PolyPoints[size_t(DraggedVertex)].Y += dy;
  // The box and base are rebuilt around the moved vertex. This comes between the two areas, so
  // that the second one describes the new box.
  NormalizePolyline(r);
  const TRect after = grown();
  // The repaint covers the old and new boxes together. When a vertex is pulled inward, the place
  // it left lies outside the new box and would otherwise stay on screen.
  InvalidateArea(TRect{std::min(before.Left, after.Left), std::min(before.Top, after.Top),
                       std::max(before.Right, after.Right), std::max(before.Bottom, after.Bottom)});
}

void TVoradIrVect::RectSelectMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  DrawRubberBox(true);
  AutoScrollWhileDragging();
  RubberEndX = X;
  RubberEndY = Y;
  DrawSelectionGrips(GetCanvas());
  // Without Shift the selection is rebuilt on each move, so an object drops out when the rectangle
  // shrinks away from it. With Shift, earlier selections stay.
  if (!Shift.Contains(TShiftStateItem::ssShift)) DeselectAll();
  SelectObjectsInRect(IEV_ALL_OBJECTS, ScreenToBitmapX(DownClientX), ScreenToBitmapY(DownClientY),
                      ScreenToBitmapX(RubberEndX), ScreenToBitmapY(RubberEndY));
  if (OnSelectObject.Assigned()) OnSelectObject(this);
  DrawSelectionGrips(GetCanvas());
  DrawRubberBox(false);
}

void TVoradIrVect::FreeMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  // Between the clicks of a polyline the button is up, so its rubber line is drawn here, from the
  // last vertex to the cursor.
  if (PolylineInProgress >= 0) {
    DrawRubberLine(true);
    AutoScrollWhileDragging();
    if (Ctrl(Shift)) IESnapLineAngle(LastPolyPointX, LastPolyPointY, LastMouseX, LastMouseY);
    RubberEndX = LastMouseX;
    RubberEndY = LastMouseY;
    // DrawRubberLine starts at the down point, so that point is moved to the last vertex. This
    // waits until after the erase, which needs the old start.
    DownClientX = LastPolyPointX;
    DownClientY = LastPolyPointY;
    DrawRubberLine(false);
    if (VectorMouseModes & Bit(ievmDRAGLEN)) MeasureHintOn = true;
  } else if (AngleInProgress >= 0) {
    AutoScrollWhileDragging();
    if (Ctrl(Shift)) IESnapLineAngle(DownClientX, DownClientY, X, Y);
    RubberEndX = X;
    RubberEndY = Y;
    Paint();
    DrawRubberPolyline();
  } else if (OnObjectOver.Assigned()) {
    double d;
    const int32_t h = FindObjectAt(ScreenToBitmapX(X), ScreenToBitmapY(Y), false, d);
    if (h >= 0) DoObjectOver(h);
  }
  if (VectorMouseModes & Bit(ievmEDITPOINTS)) {
    // The vertex is tested before the segment, as in MouseDown, so the cursor shows what a press
    // would do. Ctrl has its own cursor here because releasing with it deletes the vertex.
    if (FindPolylineVertex(X, Y) >= 0)
      SetTempCursor(Ctrl(Shift) ? 1792 : 1790);
    else if (FindPolylineSegment(X, Y) >= 0)
      SetTempCursor(1791);
    else
      RestoreCursor();
  } else if (VectorMouseModes & Bit(ievmSELECT)) {
    int32_t grip;
    FindGripAt(X, Y, grip);
    if (grip != 0)
      SetTempCursor(GripCursor(grip));
    else
      RestoreCursor();
  }
}

// --- mouse up ------------------------------------------------------------------------------------

void TVoradIrVect::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TVoradIrView::MouseUp(Button, Shift, X, Y);
  if (Button == TMouseButton::mbLeft) FMouseHeld = false;
  SkipNextMove = Shift.Contains(TShiftStateItem::ssDouble);
  const bool click = X == DownClientX && Y == DownClientY;
  const uint32_t m = VectorMouseModes;
  // The release ends no gesture while an angle is in progress, while a polyline waits for more
  // clicks, or when another button is involved. The undo, user-object and hint steps further down
  // still run.
  bool skip = (PolylineInProgress >= 0 && PolylineEndMode != 2) || AngleInProgress >= 0 ||
              Button != TMouseButton::mbLeft;
  // In this mode a press and release at one spot creates nothing. The select and measure modes are
  // exempt because a plain click has a meaning there.
  if (click && (m & Bit(ievmNOCLICKCREATE)) && !(m & (Bit(ievmSELECT) | Bit(ievmMEASURELENGTH) | Bit(ievmMEASUREAREA)))) skip = true;
  if (!skip) {
    // The press has opened a text editor, so its release must not select, click or end anything.
    if (EditingObject >= 0) return;
    // The gesture ends here, however its handlers (the new object, the selection, the change
    // events, the distance measured, the click) end: the control leaves its drawing and
    // dragging state.
    const platform::TScopeExit ended([this]() noexcept {
      DraggedVertex = -1;
      CreatingKind = 0;
      ActiveGrip = 0;
      if (ObjectsMoving) {
        ObjectsMoving = 0;
        Invalidate();
      }
    });
    if (CreatingKind != 0)
      CreationMouseUp();
    else
      MouseUpNoCreation(Shift, X, Y, click);
    if (SelectedObjects().size() == 1) {
      TIEVObjectRec& r = *GetObjRecord(SelectedObjects().front());
      // Releasing with Ctrl deletes the pressed vertex. The size test keeps at least two points: a
      // polyline of three may lose one, a polyline of two may not.
      if (r.Kind == ievkPOLYLINE && DraggedVertex >= 0 && Ctrl(Shift) && r.PolyPoints.size() > 2 &&
          DraggedVertex < int32_t(r.PolyPoints.size())) {
        r.PolyPoints.erase(r.PolyPoints.begin() + DraggedVertex);
        NormalizePolyline(r);
      }
      if (r.Kind == ievkPOLYLINE && InsertAfterVertex >= 0 && InsertAfterVertex < int32_t(r.PolyPoints.size())) {
        double sx, sy;
        PolylineScale(r, sx, sy);
        // A box resized to no width or height maps nothing back: keep the base scale there.
        if (sx == 0) sx = 1;
        if (sy == 0) sy = 1;
        // The inverse of the mapping in NormalizePolyline. With base 0..100 in box 10..60 the
        // scale is 0.5, so a release at 35 becomes (35 - 10) / 0.5 + 0 = 50 in base coordinates.
        const TPoint p{Round((ScreenToBitmapX(X) - r.X1) / sx + r.PolyBaseX1),
                       Round((ScreenToBitmapY(Y) - r.Y1) / sy + r.PolyBaseY1)};
        r.PolyPoints.insert(r.PolyPoints.begin() + InsertAfterVertex + 1, p);
        InsertAfterVertex = -1;
      }
    }
    // The state is cleared here as well as in the guard, so the click handler below already finds
    // the control idle.
    DraggedVertex = -1;
    Update();
    CreatingKind = 0;
    ActiveGrip = 0;
    if (ObjectsMoving) {
      ObjectsMoving = 0;
      Invalidate();
    }
    if (m & Bit(ievmSELECT)) {
      double d;
      const int32_t h = FindObjectAt(ScreenToBitmapX(X), ScreenToBitmapY(Y), false, d);
      if (h >= 0) DoObjectClick(h);
    }
  }
  // MouseDown saved the undo step before knowing whether anything would change. A gesture that
  // changed nothing takes it back, so that undo has no empty step.
  if (!GestureChanged && ObjAutoUndo && LastUndoAutomatic) {
    if (ObjUndoMode == ieumSeparated) {
      DropLastObjUndo();
    } else {
      TVoradIrProc* proc = GetProc();
      // Objects and image share one undo list in this mode, so the search runs from the newest
      // entry back to the first object step and drops that one alone.
      for (int32_t i = proc->UndoCount() - 1; i >= 0; --i)
        if (proc->GetUndoSource(i) == ieuObject) {
          proc->DiscardUndoAt(i);
          break;
        }
    }
  }
  const int32_t u = ExactUserObjectAt(X, Y);
  if (u >= 0) {
    TUserObjectCall call(*this);
    GetObjRecord(u)->UserObject->MouseUp(int32_t(Button), Shift, X, Y);
  }
  ShowMeasureHint(X, Y);
}

void TVoradIrVect::CreationMouseUp() {
  TIEVObjectRec& t = NewObjectTemplate;
  // No drag took place, so the template's size is placed at the click. A template 100 wide clicked
  // at 300 gives 300..400, or 250..350 with CenterNewObjects.
  if (DownClientX == RubberEndX && DownClientY == RubberEndY) {
    // The size must be read before X1 and Y1 are overwritten below.
    const int32_t w = t.X2 - t.X1, h = t.Y2 - t.Y1;
    t.X1 = ScreenToBitmapX(DownClientX);
    t.Y1 = ScreenToBitmapY(DownClientY);
    if (CenterNewObjects) {
      t.X1 -= w / 2;
      t.Y1 -= h / 2;
    }
    t.X2 = t.X1 + w;
    t.Y2 = t.Y1 + h;
  } else {
    t.X1 = ScreenToBitmapX(DownClientX);
    t.Y1 = ScreenToBitmapY(DownClientY);
    t.X2 = ScreenToBitmapX(RubberEndX);
    t.Y2 = ScreenToBitmapY(RubberEndY);
  }
  t.Kind = TIEVObjKind(CreatingKind);
  const bool polyline = CreatingKind == ievkPOLYLINE && PolylineInProgress >= 0;
  if (polyline) {
    // The down point and rubber end span just the last stroke, so a polyline's box comes from its
    // own record.
    if (const TIEVObjectRec* p = GetObjRecord(PolylineInProgress)) TakeBox(t, *p);
  }
  if (VectorMouseModes & Bit(ievmDRAGLEN)) {
    // The hint must be erased first, because EraseMeasureHint does nothing once MeasureHintOn is
    // false and the box would stay on screen.
    EraseMeasureHint();
    MeasureHintOn = false;
    if (OnDragLenEnd.Assigned()) OnDragLenEnd(this, LastMeasure);
    return;
  }
  DoBeforeVectorialChanged();
  int32_t h = PolylineInProgress;
  // The polyline is already in the table, so its handle is reused and the unfinished mark cleared.
  // Other kinds get their record here.
  if (polyline)
    PolylineInProgress = -1;
  else
    h = AppendObject(t);
  // The selection and new-object handlers may remove the object just made.
  const uint64_t removals = ObjectTableRemovals();
  DeselectAllAndUpdate();
  if (removals == ObjectTableRemovals()) DoNewObject(h);
  if (removals == ObjectTableRemovals()) SelectObject(IEV_LAST_OBJECT);
  GestureChanged = true;
  if (removals != ObjectTableRemovals() || h < 0 || !GetObjRecord(h)) {
    // The object may be gone, but the table did change, so the change event is still sent.
    DoVectorialChanged();
  } else if (EditNewText && (t.Kind == ievkTEXT || t.Kind == ievkMEMO)) {
    // When a new text goes straight into editing, the change event is not sent at this point.
    EditingObject = h;
    BeginTextEdit();
  } else {
    DoVectorialChanged();
  }
}

void TVoradIrVect::MouseUpNoCreation(TShiftState Shift, int32_t X, int32_t Y, bool Click) {
  const bool selectModes = (VectorMouseModes & (Bit(ievmSELECT) | Bit(ievmEDITPOINTS))) != 0;
  if ((ActiveGrip == 0 || (ActiveGrip == 3 && Click)) && selectModes && DownClientX == RubberEndX &&
      DownClientY == RubberEndY) {
    // With SelectOnMouseDown the press has normally done the selecting, and the release acts only
    // if PendingSelect left it to do.
    if (!SelectOnMouseDown || PendingSelect) SelectAtPoint(Shift, X, Y, false);
  } else if (ActiveGrip != 0 && ObjectsMoving) {
    for (int32_t h : SelectedObjects()) {
      TIEVObjectRec& r = *GetObjRecord(h);
      // Resizing can pull an edge past the opposite one, for instance X1 = 80 with X2 = 50. The
      // corners are put back in order at the end of the drag, not during it, so the grip keeps its
      // edge.
      if (!IsLineKind(r.Kind) && r.Kind != ievkPOLYLINE) IEOrderCorners(r.X1, r.Y1, r.X2, r.Y2);
    }
    DoVectorialChanged();
  }
}

}  // namespace imaging
