// Grips of the selected vector objects: where they sit in client pixels, how they are drawn
// and which grip code a client point hits.
#include <algorithm>

#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/picture.h"

namespace imaging {

using platform::TPoint;

namespace {
// Index 0 of the grip tables is the centre grip; 1..12 are the grip codes.
constexpr int32_t CentreSlot = 0;

// Kinds defined by their points rather than by a box get no grips on the remaining corners and the
// sides (codes 4 to 9). Drawing and hit testing both depend on this answer.
bool HasEightGrips(TIEVObjKind K) {
  return K != ievkLINE && K != ievkRULER && K != ievkLABELLEDLINE && K != ievkANGLE;
}
}  // namespace

// Fills C and Has for the grips R owns, in client pixels. An entry of C is meaningful only where
// Has is true; false is returned, with no grip set, for an object outside the displayed image
// area.
bool TVoradIrVect::GripCentres(const TIEVObjectRec& R, TPoint (&C)[13], bool (&Has)[13]) {
  std::fill(std::begin(Has), std::end(Has), false);
  const int32_t x1 = BitmapToScreenX(R.X1), y1 = BitmapToScreenY(R.Y1);
  int32_t x2 = BitmapToScreenX(R.X2), y2 = BitmapToScreenY(R.Y2);
  if (R.Kind == ievkBITMAP) {
    // A zoomed bitmap's last pixel covers several client pixels: grips sit on its far edge.
    if (ZoomX != 100) x2 = BitmapToScreenX(R.X2 + 1) - 1;
    if (ZoomY != 100) y2 = BitmapToScreenY(R.Y2 + 1) - 1;
  }
  if (!IERectsOverlap(x1, y1, x2, y2, ImageOffsetX, ImageOffsetY, ImageOffsetX + DisplayWidth - 1,
                      ImageOffsetY + DisplayHeight - 1))
    return false;
  auto set = [&](int32_t Code, int32_t X, int32_t Y) {
    C[Code] = TPoint{X, Y};
    Has[Code] = true;
  };
  set(1, x1, y1);
  set(2, x2, y2);
  if (R.Kind == ievkANGLE) {
    for (int32_t i = 0; i < 3; ++i)
      set(10 + i, BitmapToScreenX(R.AnglePoints[i].X), BitmapToScreenY(R.AnglePoints[i].Y));
  } else if (HasEightGrips(R.Kind)) {
    set(4, x2, y1);
    set(5, x1, y2);
    set(6, x1, (y1 + y2) / 2);
    set(7, x2, (y1 + y2) / 2);
    set(8, (x1 + x2) / 2, y1);
    set(9, (x1 + x2) / 2, y2);
  }
  if (CenterGrip) {
    // Taken from the smaller corner, so swapped corners give the same centre: 10 and 20 give 10 +
    // 11 / 2 = 15.
    const int32_t l = std::min(x1, x2), t = std::min(y1, y2);
    set(CentreSlot, l + (std::abs(x2 - x1) + 1) / 2, t + (std::abs(y2 - y1) + 1) / 2);
  }
  return true;
}

// ObjGripSize is half the side of the square, whose right and bottom edges are excluded: a grip at
// 100 with size 4 takes 96 to 103. The same square is tested whatever the grip's shape.
bool TVoradIrVect::PointInGrip(int32_t GripX, int32_t GripY, int32_t X, int32_t Y) const {
  return X >= GripX - ObjGripSize && X < GripX + ObjGripSize && Y >= GripY - ObjGripSize && Y < GripY + ObjGripSize;
}

void TVoradIrVect::DrawGrip(TIECanvas* Canvas, bool IsCenterGrip, int32_t X, int32_t Y) {
  platform::TGraphic* image = FObjGripImage.Graphic();
  if (image && !image->Empty()) {
    // A grip image replaces pen, brush and shape. The size follows it so that PointInGrip tests
    // the area drawn: a 16 x 12 image gives 8.
    ObjGripSize = std::max(image->Width(), image->Height()) / 2;
    Canvas->Canvas().Draw(X - image->Width() / 2, Y - image->Height() / 2, image);
    return;
  }
  Canvas->Pen->SetWidth(float(IsCenterGrip ? 1 : FObjGripPen->Width()));
  Canvas->Pen->SetColor(FObjGripPen->Color());
  Canvas->Pen->SetStyle(FObjGripPen->Style());
  Canvas->Pen->SetMode(FObjGripPen->Mode());
  Canvas->Pen->SetTransparency(180);
  Canvas->Brush->SetColor(FObjGripBrush->Color());
  Canvas->Brush->SetStyle(FObjGripBrush->Style());
  Canvas->Brush->SetTransparency(180);
  const int32_t s = ObjGripSize;
  if (IsCenterGrip) {
    const TPoint diamond[4] = {{X, Y - s}, {X + s, Y}, {X, Y + s}, {X - s, Y}};
    Canvas->Polygon(diamond, 3);
  } else if (ObjGripShape == 0) {
    Canvas->Rectangle(X - s, Y - s, X + s, Y + s);
  } else {
    Canvas->Ellipse(X - s, Y - s, X + s, Y + s);
  }
}

void TVoradIrVect::DrawObjectGrips(platform::TCanvas* Canvas, const TIEVObjectRec& Rec) {
  TPoint c[13];
  bool has[13];
  if (!Canvas || !(Rec.Flags & ievfSELECTABLE) || !GripCentres(Rec, c, has)) return;
  TIECanvas ie(*Canvas, false, false);
  // The centre grip is drawn last, so on a small object it lies over the others.
  for (int32_t i = 1; i < 13; ++i)
    if (has[i]) DrawGrip(&ie, false, c[i].X, c[i].Y);
  if (has[CentreSlot]) DrawGrip(&ie, true, c[CentreSlot].X, c[CentreSlot].Y);
}

void TVoradIrVect::DrawSelectionGrips(platform::TCanvas* Canvas) {
  if (!Canvas || !HandleAllocated()) return;
  for (int32_t h : SelectedObjects()) DrawObjectGrips(Canvas, *GetObjRecord(h));
}

// Returns the first selected object hit at the client point, with the code in Grip; a miss returns
// IEV_ALL_OBJECTS with Grip 0. The tests run in order and a later one may replace the code found
// before it.
int32_t TVoradIrVect::FindGripAt(int32_t X, int32_t Y, int32_t& Grip) {
  Grip = 0;
  for (int32_t h : SelectedObjects()) {
    const TIEVObjectRec& r = *GetObjRecord(h);
    TPoint c[13];
    bool has[13];
    if (!GripCentres(r, c, has)) continue;
    auto in = [&](int32_t Code) { return has[Code] && PointInGrip(c[Code].X, c[Code].Y, X, Y); };
    int32_t g = 0;
    if (in(1)) {
      g = 1;
    } else if (in(2)) {
      g = 2;
    } else if (CenterGrip) {
      // With a centre grip shown, only that grip gives code 3; without one, the object's body
      // within PickTolerance does. A negative distance counts as a miss.
      if (in(CentreSlot)) g = 3;
    } else {
      const double d = ObjectDistance(r, ScreenToBitmapX(X), ScreenToBitmapY(Y));
      if (d >= 0 && d < PickTolerance) g = 3;
    }
    // Corner and side grips win over the codes found above, so a side grip lying on the body is
    // not taken for code 3.
    if (HasEightGrips(r.Kind))
      for (int32_t code : {4, 5, 6, 7, 8, 9})
        if (in(code)) {
          g = code;
          break;
        }
    if (r.Kind == ievkANGLE) g = in(10) ? 10 : in(11) ? 11 : in(12) ? 12 : 3;
    // LabelRect is in bitmap pixels, as DrawLabel stored it, so the point is converted first. A
    // hit on the label counts as grip 2.
    if (r.Kind == ievkLABELLEDLINE &&
        IEPointRectDistance(ScreenToBitmapX(X), ScreenToBitmapY(Y), r.LabelRect.Left, r.LabelRect.Top,
                            r.LabelRect.Right, r.LabelRect.Bottom, true, 1) == 0)
      g = 2;
    // An object that cannot be sized still reports a hit, but with code 3 whichever grip was under
    // the point.
    if (g != 0 && !(r.Flags & ievfSIZABLE)) g = 3;
    if (g != 0) {
      Grip = g;
      return h;
    }
  }
  return IEV_ALL_OBJECTS;
}

}  // namespace imaging
