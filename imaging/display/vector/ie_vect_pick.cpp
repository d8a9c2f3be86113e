// Picking of vector objects (distance to each kind, the object under a point), moving and
// resizing by grip, the polyline vertex and segment tests and the selection by click or
// rectangle.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/rtl/numbers.h"

namespace imaging {

using platform::TBrushStyle;
using platform::TPoint;
using platform::TRect;

namespace {

// Halves go to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
// NaN and infinity give 0, because casting them to an integer is undefined.
int32_t Round(double V) { return std::isfinite(V) ? int32_t(std::nearbyint(V)) : 0; }

// These kinds store two end points, which may lie in any order, so SelectObjectsInRect sorts them
// before comparing.
bool IsLineKind(TIEVObjKind K) { return K == ievkLINE || K == ievkRULER || K == ievkLABELLEDLINE; }

// Measures to the edge of the pen stroke instead of its centre line: with a pen width of 10, a
// point 7 away gives 2 and a point 4 away gives 0.
double LineDistance(const TIEVObjectRec& R, int32_t X, int32_t Y) {
  const double d = IEPointSegmentDistance(X, Y, R.X1, R.Y1, R.X2, R.Y2);
  if (R.PenWidth <= 1) return d;
  const double half = R.PenWidth / 2.0;
  return d < half ? 0 : d - half;
}

}  // namespace

// The box is symmetric about the vertex P[1]. Points (0,0), (10,10), (12,30) give dx 10 and dy 20,
// hence the box 0, -10, 20, 30.
TRect IEVAngleBounds(const TPoint (&P)[3]) {
  // Both arms count: an arm shorter along an axis must not hide the longer one's end.
  const int32_t dx = std::max(std::abs(P[1].X - P[0].X), std::abs(P[1].X - P[2].X));
  const int32_t dy = std::max(std::abs(P[1].Y - P[0].Y), std::abs(P[1].Y - P[2].Y));
  return TRect{P[1].X - dx, P[1].Y - dy, P[1].X + dx, P[1].Y + dy};
}

// --- distances -----------------------------------------------------------------------------

double TVoradIrVect::ObjectDistance(const TIEVObjectRec& R, int32_t X, int32_t Y) {
  // Zero means a direct hit. A kind without a case gives -1, which FindObjectAt skips, so a new
  // kind can't be picked until it has a case here.
  switch (R.Kind) {
    case ievkLINE: return LineDistance(R, X, Y);
    case ievkLABELLEDLINE:
      // The nearer of line and label counts, so a click on the label picks the object even far
      // from its line.
      return std::min(LineDistance(R, X, Y), IEPointRectDistance(X, Y, R.LabelRect.Left, R.LabelRect.Top,
                                                                 R.LabelRect.Right, R.LabelRect.Bottom, true, 1));
    case ievkBOX:
      return IEPointRectDistance(X, Y, R.X1, R.Y1, R.X2, R.Y2, R.BrushStyle != TBrushStyle::bsClear || PickBoxInterior,
                                 R.PenWidth);
    case ievkELLIPSE:
      return IEPointEllipseDistance(X, Y, R.X1, R.Y1, R.X2, R.Y2, R.BrushStyle != TBrushStyle::bsClear, R.PenWidth);
    case ievkARC: return IEPointEllipseDistance(X, Y, R.X1, R.Y1, R.X2, R.Y2, false, R.PenWidth);
    case ievkBITMAP: return BitmapObjectDistance(R, X, Y);
    case ievkTEXT:
    case ievkMEMO:
    case ievkUSER: return IEPointRectDistance(X, Y, R.X1, R.Y1, R.X2, R.Y2, true, 1);
    case ievkRULER: return IEPointSegmentDistance(X, Y, R.X1, R.Y1, R.X2, R.Y2);
    case ievkPOLYLINE: {
      const int32_t n = int32_t(R.PolyPoints.size());
      double fx, fy;
      PolylineScale(R, fx, fy);
      // Only a closed polyline with a brush can be hit by its interior; in the other cases the
      // distance to its outline decides.
      if (R.PolyClosed && R.BrushStyle != TBrushStyle::bsClear && n > 0 &&
          IEPointInScaledPolygon(X, Y, R.PolyPoints.data(), fx, fy, R.X1, R.Y1, R.PolyBaseX1, R.PolyBaseY1, n))
        return 0;
      return IEPointPolylineDistance(X, Y, R.PolyPoints.data(), n, R.PolyClosed != 0, R.PenWidth, fx, fy,
                                     R.PolyBaseX1, R.PolyBaseY1, R.X1, R.Y1);
    }
    case ievkANGLE:
      // The angle's points are used as stored, with scale 1 and no offset, and only those already
      // placed take part.
      return IEPointPolylineDistance(X, Y, R.AnglePoints, AnglePointCount(R.AnglePoints), false, 1, 1, 1, 0, 0, 0,
                                     0);
    default: return -1;
  }
}

double TVoradIrVect::BitmapObjectDistance(const TIEVObjectRec& R, int32_t X, int32_t Y) {
  const double d = IEPointRectDistance(X, Y, R.X1, R.Y1, R.X2, R.Y2, true, R.PenWidth);
  // The alpha test refines only a hit on the box; a point outside keeps its plain distance.
  if (d != 0 || !PickBitmapAlpha) return d;
  TIEBitmap* b = GetSharedBitmap(R.BitmapIndex);
  if (!b || !b->HasAlphaChannel() || b->Width() <= 0 || b->Height() <= 0) return d;
  // A box of no width or height shows pixel 0 on that axis.
  auto pixel = [](int32_t P, int32_t A, int32_t B, int32_t Size) {
    if (B == A) return 0;
    // With A 100, B 300 and Size 50, P 150 gives 50 / 4 = 12.5, rounded to pixel 12. P equal to B
    // gives 50, which the clamp brings back to the last pixel, 49. A box with B below A also
    // works, since both signs cancel.
    return IEClamp(Round((P - A) / (double(B - A) / Size)), 0, Size - 1);
  };
  const int32_t px = pixel(X, R.X1, R.X2, b->Width()), py = pixel(Y, R.Y1, R.Y2, b->Height());
  // A fully transparent pixel counts as 1000 away, not as a miss: nearer objects win, yet the
  // bitmap can still be found when nothing else is closer and no pick limit applies.
  return b->GetAlphaValue(px, py) == 0 ? 1000 : 0;
}

int32_t TVoradIrVect::FindObjectAt(int32_t X, int32_t Y, bool SelectableOnly, double& Distance) {
  // In doubles: ViewX * 100 leaves the 32-bit range from a scroll position of 21,474,837.
  const int32_t left = platform::TruncSat32(ViewX * 100.0 / ZoomX), top = platform::TruncSat32(ViewY * 100.0 / ZoomY);
  // Zooms are percentages: ViewX 300 and DisplayWidth 800 at ZoomX 200 make the visible range 150
  // to 550.
  int32_t right = platform::TruncSat32((double(ViewX) + DisplayWidth) * 100 / ZoomX);
  int32_t bottom = platform::TruncSat32((double(ViewY) + DisplayHeight) * 100 / ZoomY);
  // A zero edge, as with an unscrolled view that has no size yet, would exclude nearly everything,
  // so it is taken as unlimited.
  if (right == 0) right = std::numeric_limits<int32_t>::max();
  if (bottom == 0) bottom = std::numeric_limits<int32_t>::max();
  int32_t found = IEV_ALL_OBJECTS;
  double best = 2147483647.0;
  // Walking backwards with a strict comparison below gives ties to the object later in the list:
  // of two filled boxes under the point, both at 0, the later one is returned.
  for (auto it = ObjectList().rbegin(); it != ObjectList().rend(); ++it) {
    const TIEVObjectRec& r = *GetObjRecord(*it);
    if (!(r.Flags & ievfVISIBLE) || (SelectableOnly && !(r.Flags & ievfSELECTABLE))) continue;
    if (!IERectsOverlap(r.X1, r.Y1, r.X2, r.Y2, left, top, right, bottom)) continue;
    const double d = ObjectDistance(r, X, Y);
    if (d >= 0 && d < best) {
      best = d;
      found = *it;
    }
  }
  // Distance is set even when no object is returned; it stays 2147483647 if there was no
  // candidate.
  Distance = best;
  // MaxPickDistance is in screen pixels, so 5 at ZoomX 200 allows 2.5 bitmap pixels. A negative
  // value turns the limit off.
  if (MaxPickDistance >= 0 && best > MaxPickDistance * 100.0 / ZoomX) return IEV_ALL_OBJECTS;
  return found;
}

int32_t TVoradIrVect::FindObjectAtScreen(int32_t X, int32_t Y, double& Distance) {
  return FindObjectAt(ScreenToBitmapX(X), ScreenToBitmapY(Y), false, Distance);
}

// --- edits -----------------------------------------------------------------------------------

void TVoradIrVect::MoveObject(int32_t hobj, int32_t DX, int32_t DY) {
  TIEVObjectRec* r = GetObjRecord(hobj);
  if (!r) return;
  // The caller's offsets are added in 64 bits and held to the 32-bit range.
  auto add = [](int32_t& V, int32_t D) { V = platform::Sat32(int64_t(V) + D); };
  add(r->X1, DX);
  add(r->Y1, DY);
  add(r->X2, DX);
  add(r->Y2, DY);
  // Entries not yet placed must keep their values, so only the placed points are shifted.
  const int32_t placed = AnglePointCount(r->AnglePoints);
  for (int32_t i = 0; i < placed; ++i) {
    add(r->AnglePoints[i].X, DX);
    add(r->AnglePoints[i].Y, DY);
  }
}

void TVoradIrVect::ResizeObjectByGrip(int32_t hobj, int32_t Grip, bool KeepAspect, int32_t dX1, int32_t dY1,
                                      int32_t dX2, int32_t dY2) {
  TIEVObjectRec* r = GetObjRecord(hobj);
  if (!r) return;
  auto add = [](int32_t& V, int32_t D) { V = platform::Sat32(int64_t(V) + D); };
  add(r->X1, dX1);
  add(r->Y1, dY1);
  add(r->X2, dX2);
  add(r->Y2, dY2);
  // Without KeepAspect the corners simply take the deltas, and nothing here stops them from
  // crossing.
  if (!KeepAspect) return;
  // The proportions come from the Start corners, not the current ones, so rounding doesn't build
  // up over repeated calls.
  const int64_t startW = int64_t(r->StartX2) - r->StartX1, startH = int64_t(r->StartY2) - r->StartY1;
  switch (Grip) {
    case 1: case 2: case 4: case 5: case 6: case 7: {
      // Here width drives height: a start size of 200 by 100 and a new width of 300 give 300 * 100
      // / 200 = 150.
      const int64_t prod = (int64_t(r->X2) - r->X1) * startH;
      // A zero size has no ratio to keep and could divide by zero; the deltas already added stay.
      if (prod == 0 || startW == 0) return;
      const int32_t g = platform::RoundSat32(double(prod) / double(startW));
      // Grips 1 and 4 hold the bottom edge Y2 and move Y1; the others hold Y1.
      if (Grip == 1 || Grip == 4)
        r->Y1 = platform::Sat32(int64_t(r->Y2) - g);
      else
        r->Y2 = platform::Sat32(int64_t(r->Y1) + g);
      break;
    }
    case 8: case 9: {
      // For these two grips height drives width, with X2 held for grip 8 and X1 for grip 9.
      const int64_t prod = (int64_t(r->Y2) - r->Y1) * startW;
      if (prod == 0 || startH == 0) return;
      const int32_t g = platform::RoundSat32(double(prod) / double(startH));
      if (Grip == 8)
        r->X1 = platform::Sat32(int64_t(r->X2) - g);
      else
        r->X2 = platform::Sat32(int64_t(r->X1) + g);
      break;
    }
    default: break;
  }
}

// --- polyline vertices -------------------------------------------------------------------------

namespace {
// The one selected object when it is a polyline.
const TIEVObjectRec* SoleSelectedPolyline(TVoradIrVect& V) {
  if (V.SelectedObjects().size() != 1) return nullptr;
  const TIEVObjectRec* r = V.GetObjRecord(V.SelectedObjects().front());
  return r && r->Kind == ievkPOLYLINE ? r : nullptr;
}
}  // namespace

int32_t TVoradIrVect::FindPolylineVertex(int32_t X, int32_t Y) {
  const TIEVObjectRec* r = SoleSelectedPolyline(*this);
  if (!r) return -1;
  for (size_t i = 0; i < r->DrawPoints.size(); ++i) {
    const TPoint& p = r->DrawPoints[i];
    // Where the boxes of close vertices overlap, the lowest index wins.
    if (IEPointInRect(X, Y, p.X - 3, p.Y - 3, p.X + 3, p.Y + 3)) return int32_t(i);
  }
  return -1;
}

int32_t TVoradIrVect::FindPolylineSegment(int32_t X, int32_t Y) {
  const TIEVObjectRec* r = SoleSelectedPolyline(*this);
  if (!r) return -1;
  const std::vector<TPoint>& p = r->DrawPoints;
  // Writing i + 1 < size avoids the unsigned wrap that size - 1 would give for an empty list.
  for (size_t i = 0; i + 1 < p.size(); ++i)
    if (IEPointSegmentDistance(X, Y, p[i].X, p[i].Y, p[i + 1].X, p[i + 1].Y) < 1.5) return int32_t(i);
  // The closing edge takes the index of the last point, so four points give segments 0 to 3.
  if (r->PolyClosed && p.size() > 1 &&
      IEPointSegmentDistance(X, Y, p.back().X, p.back().Y, p.front().X, p.front().Y) < 1.5)
    return int32_t(p.size()) - 1;
  return -1;
}

// --- selection -----------------------------------------------------------------------------------

void TVoradIrVect::GetSelectionBounds(TRect& Rect) {
  // The rectangle starts inside out so that the first corner can pull in every side; an empty
  // selection leaves it that way.
  Rect = TRect{BitmapWidth, BitmapHeight, 0, 0};
  for (int32_t h : SelectedObjects()) {
    const TIEVObjectRec& r = *GetObjRecord(h);
    // Both corners are tested against all four sides because X1, Y1 need not be the upper left
    // one.
    for (const TPoint& p : {TPoint{r.X1, r.Y1}, TPoint{r.X2, r.Y2}}) {
      Rect.Left = std::min(Rect.Left, p.X);
      Rect.Top = std::min(Rect.Top, p.Y);
      Rect.Right = std::max(Rect.Right, p.X);
      Rect.Bottom = std::max(Rect.Bottom, p.Y);
    }
  }
}

void TVoradIrVect::SelectAtPoint(platform::TShiftState Shift, int32_t X, int32_t Y, bool AtMouseDown) {
  double dist;
  const int32_t h = FindObjectAt(ScreenToBitmapX(X), ScreenToBitmapY(Y), true, dist);
  const bool shift = Shift.Contains(platform::TShiftStateItem::ssShift);
  // The selection handlers may remove the objects: no event is sent for an object after that.
  const uint64_t removals = ObjectTableRemovals();
  auto live = [&](int32_t hobj) { return removals == ObjectTableRemovals() && hobj >= 0 && GetObjRecord(hobj); };
  auto deselectOthers = [&](int32_t Keep) {
    // A copy is walked because the handlers called in the loop may change the selection.
    const std::vector<int32_t> sel = SelectedObjects();
    for (int32_t s : sel)
      if (s != Keep && live(s)) DoUserDeselectObject(s);
  };
  if (h < 0) {
    if (shift) return;
    deselectOthers(-1);
    DeselectAllAndUpdate();
    return;
  }
  const bool selected = IsObjectSelected(h);
  // A press on an already selected object changes nothing yet, so a multiple selection survives
  // it; PendingSelect records that the choice is still open.
  if (selected && SelectOnMouseDown && AtMouseDown) {
    PendingSelect = true;
    return;
  }
  PendingSelect = false;
  platform::TCanvas* c = GetCanvas();
  DrawSelectionGrips(c);
  if (!selected) {
    if (!shift) {
      // The deselect events go out while the objects are still selected; DeselectAll follows.
      deselectOthers(h);
      DeselectAll();
    }
    if (live(h)) SelectObject(h);
    // Checked again, separately from the selection above, so that the event is sent only for an
    // object that still exists.
    if (live(h)) DoUserSelectObject(h);
  } else if (shift) {
    DoUserDeselectObject(h);
    DeselectObject(h);
  } else {
    // A plain click on a selected object narrows the selection to it. DeselectAll drops it too, so
    // it is selected again, without a select event from here.
    deselectOthers(h);
    DeselectAll();
    if (live(h)) SelectObject(h);
  }
  DrawSelectionGrips(c);
}

void TVoradIrVect::SelectObjectsInRect(int32_t hobj, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  IEOrderCorners(X1, Y1, X2, Y2);
  auto consider = [&](int32_t h) {
    const TIEVObjectRec* r = GetObjRecord(h);
    if (!r) return;
    int32_t a = r->X1, b = r->Y1, c = r->X2, d = r->Y2;
    // Sorting works on local copies, so the direction of the stored line isn't changed.
    if (IsLineKind(r->Kind) || r->Kind == ievkPOLYLINE || r->Kind == ievkANGLE) IEOrderCorners(a, b, c, d);
    // The object must lie wholly inside, touching edges included. Matches are added to the
    // existing selection.
    if (a >= X1 && b >= Y1 && c <= X2 && d <= Y2 && !IsObjectSelected(h)) AddToSelection(h);
  };
  if (hobj == IEV_ALL_OBJECTS) {
    for (int32_t h : ObjectList()) consider(h);
  } else {
    consider(hobj);
  }
}

}  // namespace imaging
