// Picking of vector objects, their grips, moving and resizing by grip and the selection by
// click or rectangle, on a vector control whose client pixels are image pixels (zoom 100,
// no offset) unless a test zooms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using platform::TPoint;
using platform::TRect;
using platform::TShiftState;
using platform::TShiftStateItem;
using viewtest::ViewTest;

namespace {

// Each test appends objects to one fresh control and calls its picking, grip and selection methods
// directly, without mouse messages. Handles count up from 0 in order of appending, which is why
// the expected event strings can name plain numbers.
class VectorPickTest : public ViewTest {
protected:
  // The control is four pixels larger each way than the 200 x 200 image, so the whole image fits
  // in view. Centring is switched off because it could shift the image from the client origin, and
  // the tests pass the same numbers as client and image coordinates.
  void SetUp() override {
    ViewTest::SetUp();
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(400);
    Form->SetClientHeight(400);
    V = new TVoradIrVect(Form);
    V->SetBounds(0, 0, 204, 204);
    V->SetParent(Form);
    V->HandleNeeded();
    V->SetCenter(false);
    LoadPattern(V, 200, 200);
    // Both handlers write to one list, so a test can check the order between selecting and
    // deselecting, not just how often each happened.
    V->OnUserSelectObject = [this](platform::TObject*, int32_t h) { Events.push_back("sel " + std::to_string(h)); };
    V->OnUserDeselectObject = [this](platform::TObject*, int32_t h) { Events.push_back("desel " + std::to_string(h)); };
  }

  // The corners are stored as given, without sorting, so a test can make a reversed line by
  // passing the larger end first. Pen, brush and flags keep the record's defaults until a test
  // changes them through GetObjRecord.
  int32_t Add(TIEVObjKind Kind, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    TIEVObjectRec r;
    r.Kind = Kind;
    r.X1 = X1;
    r.Y1 = Y1;
    r.X2 = X2;
    r.Y2 = Y2;
    return V->AppendObject(r);
  }

  // Returns the handle of a polyline whose box is built up from its points, so vertices and box
  // start out at the same scale.
  int32_t AddPolyline(std::vector<TPoint> Points, bool Closed, platform::TBrushStyle Brush) {
    TIEVObjectRec r;
    r.Kind = ievkPOLYLINE;
    // The box starts inside out, with left and top far greater than right and bottom, so the first
    // point added replaces all four sides. Starting from 0,0,0,0 would keep the origin in the box
    // of a shape that lies away from it.
    r.X1 = r.Y1 = 1000000;
    r.X2 = r.Y2 = -1000000;
    const int32_t h = V->AppendObject(r);
    for (const TPoint& p : Points) V->AddPolylinePoint(h, p.X, p.Y);
    V->GetObjRecord(h)->PolyClosed = Closed;
    V->GetObjRecord(h)->BrushStyle = Brush;
    return h;
  }

  // Returns only the grip code. The preset -1 is no code that the tests expect, so a call that
  // left the code unwritten would show up as a mismatch.
  int32_t Grip(int32_t X, int32_t Y) {
    int32_t g = -1;
    V->FindGripAt(X, Y, g);
    return g;
  }

  TVoradIrVect* V = nullptr;
  std::vector<std::string> Events;
};

}  // namespace

// The lines run along y = 50, so the expected distances can be worked out by hand. A pen of 8
// reaches 4 to each side and covers a point 3 away, giving 0; with a pen of 4, a point 6 away is 6
// - 2 = 4 from the painted edge. The ruler row has the same pen and point as the wide line but
// wants the full 3.
TEST_F(VectorPickTest, DistanceToEachKind) {
  struct Case {
    const char* Name;
    TIEVObjKind Kind;
    int32_t PenWidth;
    platform::TBrushStyle Brush;
    bool PickInterior;
    TPoint At;
    double Want;
  } cases[] = {
      {"thin line", ievkLINE, 1, platform::TBrushStyle::bsClear, false, {50, 45}, 5},
      {"wide line within half the pen", ievkLINE, 8, platform::TBrushStyle::bsClear, false, {50, 47}, 0},
      {"wide line beyond it", ievkLINE, 4, platform::TBrushStyle::bsClear, false, {50, 44}, 4},
      {"ruler ignores the pen", ievkRULER, 8, platform::TBrushStyle::bsClear, false, {50, 47}, 3},
      {"clear box inside", ievkBOX, 1, platform::TBrushStyle::bsClear, false, {50, 50}, 30},
      {"clear box inside, interior picks", ievkBOX, 1, platform::TBrushStyle::bsClear, true, {50, 50}, 0},
      {"filled box inside", ievkBOX, 1, platform::TBrushStyle::bsSolid, false, {50, 50}, 0},
      {"text is filled", ievkTEXT, 1, platform::TBrushStyle::bsClear, false, {50, 50}, 0},
      {"memo is filled", ievkMEMO, 1, platform::TBrushStyle::bsClear, false, {50, 50}, 0},
      {"clear ellipse centre", ievkELLIPSE, 1, platform::TBrushStyle::bsClear, false, {50, 50}, 29},
      {"filled ellipse centre", ievkELLIPSE, 1, platform::TBrushStyle::bsSolid, false, {50, 50}, 0},
      {"arc is never filled", ievkARC, 1, platform::TBrushStyle::bsSolid, false, {50, 50}, 29},
      {"no object kind", TIEVObjKind(13), 1, platform::TBrushStyle::bsClear, false, {50, 50}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Lines and rulers get a flat box at y = 50; the other kinds get a square from 20 to 80, whose
    // centre (50, 50) is 30 from each side.
    const int32_t h = c.Kind == ievkLINE || c.Kind == ievkRULER ? Add(c.Kind, 20, 50, 80, 50) : Add(c.Kind, 20, 20, 80, 80);
    TIEVObjectRec* r = V->GetObjRecord(h);
    ASSERT_NE(r, nullptr);
    r->PenWidth = c.PenWidth;
    r->BrushStyle = c.Brush;
    // This switch belongs to the control, not to the object, so each row has to set it or it would
    // inherit the value of the row before.
    V->PickBoxInterior = c.PickInterior;
    // The outline of an ellipse is measured at sampled points.
    EXPECT_NEAR(V->ObjectDistance(*r, c.At.X, c.At.Y), c.Want, 1.5);
  }
  // ObjectDistance takes a record rather than a handle, so one that was never appended can be
  // measured too. The -1 means that the kind has no distance, as opposed to 0 for a hit.
  TIEVObjectRec nesting;
  nesting.Kind = ievkNONE;
  EXPECT_EQ(V->ObjectDistance(nesting, 50, 50), -1);
}

// A closed filled polyline is picked anywhere inside, an open one only near its segments;
// scaled boxes map the stored vertices; an angle is measured along its placed arms only.
TEST_F(VectorPickTest, PolylinesAndAnglesArePickedAlongTheirShape) {
  // The two polylines share points and solid brush, so only the closed flag separates 0 from 50.
  // The open one lacks its left side, and the centre is 50 from each of the three sides it has.
  const int32_t closed = AddPolyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, platform::TBrushStyle::bsSolid);
  const int32_t open = AddPolyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, false, platform::TBrushStyle::bsSolid);
  EXPECT_EQ(V->ObjectDistance(*V->GetObjRecord(closed), 50, 50), 0);
  EXPECT_NEAR(V->ObjectDistance(*V->GetObjRecord(open), 50, 50), 50, 0.5);
  TIEVObjectRec* r = V->GetObjRecord(open);
  r->X2 = 50;  // the box halved horizontally: vertex (100, 0) now shows at (50, 0)
  // With the box halved, the segment from (100, 0) to (100, 100) shows at x = 50, so the point
  // lies on it. Measured against the stored vertices it would be 20 away from the top segment.
  EXPECT_NEAR(V->ObjectDistance(*r, 50, 20), 0, 0.5);

  // Only the arm from (10, 10) to (50, 10) is placed. The point (30, 14) is 4 below it, and (50,
  // 60) is 50 below its nearer end; the unset third point must not count as the end of a second
  // arm.
  const int32_t a = Add(ievkANGLE, 0, 0, 100, 100);
  TIEVObjectRec* ang = V->GetObjRecord(a);
  ang->AnglePoints[0] = {10, 10};
  ang->AnglePoints[1] = {50, 10};
  ang->AnglePoints[2] = {IEV_UNSET, IEV_UNSET};
  EXPECT_NEAR(V->ObjectDistance(*ang, 30, 14), 4, 0.01);
  EXPECT_NEAR(V->ObjectDistance(*ang, 50, 60), 50, 0.01);
}

// Four image pixels are stretched over a box of 40, so each covers about ten units. (35, 2) falls
// on column 3, row 0, which is transparent and gives the miss value 1000; (15, 20) falls on column
// 1, row 2, which is opaque and gives 0.
TEST_F(VectorPickTest, BitmapObjectsAreTransparentWhereTheirAlphaIsZero) {
  TIEBitmap img(4, 4, ie24RGB);
  img.Fill(0);
  TIEBitmap* alpha = img.GetAlphaChannel();
  alpha->Fill(255);
  alpha->SetPixel8(3, 0, 0);  // top-right pixel transparent
  // The top-left pixel is cleared for the checks with a flat box further down, where every point
  // maps to the first column or the first row.
  alpha->SetPixel8(0, 0, 0);
  const int32_t h = Add(ievkBITMAP, 0, 0, 39, 39);
  V->SetObjBitmap(h, &img);
  TIEVObjectRec* r = V->GetObjRecord(h);
  EXPECT_EQ(V->BitmapObjectDistance(*r, 35, 2), 1000);
  EXPECT_EQ(V->BitmapObjectDistance(*r, 15, 20), 0);
  V->PickBitmapAlpha = false;
  EXPECT_EQ(V->BitmapObjectDistance(*r, 35, 2), 0);
  V->PickBitmapAlpha = true;
  // A box of no width shows the image's first column; it must not divide by zero.
  r->X2 = r->X1;
  EXPECT_EQ(V->BitmapObjectDistance(*r, 0, 2), 1000);
  EXPECT_EQ(V->BitmapObjectDistance(*r, 0, 30), 0);
  r->X2 = 39;
  // The same with no height: only row 0 shows, so x = 2 meets the transparent first pixel and x =
  // 20 the opaque third one.
  r->Y2 = r->Y1;
  EXPECT_EQ(V->BitmapObjectDistance(*r, 2, 0), 1000);
  EXPECT_EQ(V->BitmapObjectDistance(*r, 20, 0), 0);
}

// Two identical lines lie at the same distance from the point, so the result depends on stacking
// alone: the one appended later is on top and wins the tie.
TEST_F(VectorPickTest, FindObjectAtPrefersTheTopmostAndHonoursFlagsAndMaxDistance) {
  const int32_t below = Add(ievkLINE, 0, 50, 100, 50);
  const int32_t above = Add(ievkLINE, 0, 50, 100, 50);
  double d = 0;
  EXPECT_EQ(V->FindObjectAt(50, 52, false, d), above);
  EXPECT_EQ(d, 2);
  // The complement is computed as an int, so the cast brings it back to the byte width of the
  // flags. The third argument of FindObjectAt limits the search to selectable objects: with true
  // the lower line is found, with false the upper one still is.
  V->GetObjRecord(above)->Flags &= uint8_t(~ievfSELECTABLE);
  EXPECT_EQ(V->FindObjectAt(50, 52, true, d), below);
  EXPECT_EQ(V->FindObjectAt(50, 52, false, d), above);
  // A hidden object is passed over even when the search is not limited to selectable ones.
  V->GetObjRecord(above)->Flags &= uint8_t(~ievfVISIBLE);
  EXPECT_EQ(V->FindObjectAt(50, 52, false, d), below);

  // MaxPickDistance is in client pixels: at 200 % three bitmap pixels are six.
  V->MaxPickDistance = 5;
  // The point stays in image coordinates while the limit is compared after zooming. Two image
  // pixels become 4, within the limit of 5; three become 6, beyond it, and the search returns
  // IEV_ALL_OBJECTS for nothing found.
  V->SetZoom(200);
  V->SetViewXY(0, 0);
  EXPECT_EQ(V->FindObjectAt(50, 53, false, d), IEV_ALL_OBJECTS);
  EXPECT_EQ(V->FindObjectAt(50, 52, false, d), below);
  // Objects scrolled out of view are not picked.
  V->SetViewXY(200, 200);
  // The point lies exactly on the line, so nothing but the scrolled view can reject it.
  EXPECT_EQ(V->FindObjectAt(50, 50, false, d), IEV_ALL_OBJECTS);
}

// The vertex, the middle point, is the centre of the bounds, and the larger reach of the two arms
// sets each half size. In the last row the arms reach 10 and 1 across, giving 40 to 60, and 2 and
// 40 down, giving 10 to 90.
TEST_F(VectorPickTest, AngleBoundsReachBothArms) {
  struct Case {
    TPoint P[3];
    TRect Want;
  } cases[] = {
      {{{0, 50}, {50, 50}, {50, 0}}, {0, 0, 100, 100}},
      // Both arms left of and above the vertex: the farther end decides.
      {{{0, 50}, {50, 50}, {40, 45}}, {0, 45, 100, 55}},
      {{{40, 48}, {50, 50}, {49, 10}}, {40, 10, 60, 90}},
  };
  for (const Case& c : cases) {
    const TRect r = IEVAngleBounds(c.P);
    EXPECT_EQ(r.Left, c.Want.Left);
    EXPECT_EQ(r.Top, c.Want.Top);
    EXPECT_EQ(r.Right, c.Want.Right);
    EXPECT_EQ(r.Bottom, c.Want.Bottom);
    for (const TPoint& p : c.P) EXPECT_TRUE(p.X >= r.Left && p.X <= r.Right && p.Y >= r.Top && p.Y <= r.Bottom);
  }
}

// The start box is twice as wide as high. A side or corner grip that changes the width sets the
// height from it: 200 wide gives 100 high, and the 7 in the corner row is dropped. The top and
// bottom grips work the other way round, from height to width. The side opposite the grip stays
// put, so grip 8 grows the box upwards and to the left.
TEST_F(VectorPickTest, ResizeByGripKeepsTheStartAspectWhenAsked) {
  struct Case {
    int32_t Grip;
    int32_t D[4];
    bool Keep;
    TRect Want;
  } cases[] = {
      // The box started 100 x 50 at (0, 0).
      {6, {-100, 0, 0, 0}, true, {-100, 0, 100, 100}},
      {7, {0, 0, 100, 0}, true, {0, 0, 200, 100}},
      {2, {0, 0, 100, 7}, true, {0, 0, 200, 100}},
      {1, {-100, 3, 0, 0}, true, {-100, -50, 100, 50}},
      {4, {0, 0, 100, 0}, true, {0, -50, 200, 50}},
      {9, {0, 0, 0, 50}, true, {0, 0, 200, 100}},
      {8, {0, -50, 0, 0}, true, {-100, -50, 100, 50}},
      {9, {0, 0, 0, 25}, false, {0, 0, 100, 75}},
      // Half a pixel rounds to even: 101 x 50 / 100 = 50.5 -> 50.
      {7, {0, 0, 1, 0}, true, {0, 0, 101, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Grip);
    const int32_t h = Add(ievkBOX, 0, 0, 100, 50);
    TIEVObjectRec* r = V->GetObjRecord(h);
    // The start box is filled in by hand because no mouse gesture runs here to record it. The
    // offsets and the kept aspect refer to this box.
    r->StartX1 = 0;
    r->StartY1 = 0;
    r->StartX2 = 100;
    r->StartY2 = 50;
    V->ResizeObjectByGrip(h, c.Grip, c.Keep, c.D[0], c.D[1], c.D[2], c.D[3]);
    r = V->GetObjRecord(h);
    EXPECT_EQ((std::vector<int32_t>{r->X1, r->Y1, r->X2, r->Y2}),
              (std::vector<int32_t>{c.Want.Left, c.Want.Top, c.Want.Right, c.Want.Bottom}));
  }
  // A start box of no width keeps the offsets alone.
  const int32_t h = Add(ievkBOX, 10, 0, 10, 50);
  TIEVObjectRec* r = V->GetObjRecord(h);
  r->StartX1 = r->StartX2 = 10;
  r->StartY2 = 50;
  V->ResizeObjectByGrip(h, 7, true, 0, 0, 30, 0);
  EXPECT_EQ(r->X2, 40);
  EXPECT_EQ(r->Y2, 50);
}

// The offset (5, -3) takes Y2 from 100 to 97 and the placed points along with the box. The unset
// marker must keep its exact value, since a shifted one would no longer compare equal to IEV_UNSET
// and would pass for a placed point.
TEST_F(VectorPickTest, MoveObjectMovesTheBoxAndPlacedAnglePointsOnly) {
  const int32_t h = Add(ievkANGLE, 0, 0, 100, 100);
  TIEVObjectRec* r = V->GetObjRecord(h);
  r->AnglePoints[0] = {10, 10};
  r->AnglePoints[1] = {50, 10};
  r->AnglePoints[2] = {IEV_UNSET, IEV_UNSET};
  V->MoveObject(h, 5, -3);
  EXPECT_EQ(r->X1, 5);
  EXPECT_EQ(r->Y2, 97);
  EXPECT_EQ(r->AnglePoints[0].X, 15);
  EXPECT_EQ(r->AnglePoints[1].Y, 7);
  EXPECT_EQ(r->AnglePoints[2].X, IEV_UNSET);
}

// Codes 1, 2, 4 and 5 are the corners, 6 to 9 the middles of the sides, 3 means move and 0
// nothing. The square around (20, 40) starts at 15 and ends before 25, so (15, 35) resizes while
// (25, 40), just past it but on the outline, moves.
TEST_F(VectorPickTest, GripCodesUnderEachGripOfABox) {
  const int32_t h = Add(ievkBOX, 20, 40, 120, 100);
  V->SelectObject(h);
  struct Case {
    TPoint At;
    int32_t Want;
  } cases[] = {
      {{20, 40}, 1},  {{120, 100}, 2}, {{120, 40}, 4}, {{20, 100}, 5}, {{20, 70}, 6},
      {{120, 70}, 7}, {{70, 40}, 8},   {{70, 100}, 9}, {{70, 70}, 0},
      // The grip square: left and top inclusive, right and bottom exclusive.
      {{15, 35}, 1},  {{25, 40}, 3},   {{20, 45}, 3},  {{70, 41}, 8},  {{160, 160}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Grip(c.At.X, c.At.Y), c.Want) << c.At.X << "," << c.At.Y;
  V->GetObjRecord(h)->BrushStyle = platform::TBrushStyle::bsSolid;
  // A solid brush makes the interior part of the object, so the point that gave 0 for the clear
  // box now moves it.
  EXPECT_EQ(Grip(70, 70), 3);
  // An object that cannot be resized offers only moving.
  V->GetObjRecord(h)->Flags &= uint8_t(~ievfSIZABLE);
  // The corner and the bottom middle lie on the outline, so once the resize grips are gone they
  // fall through to moving.
  EXPECT_EQ(Grip(20, 40), 3);
  EXPECT_EQ(Grip(70, 100), 3);
  // With the centre grip, only the diamond moves.
  V->GetObjRecord(h)->Flags |= ievfSIZABLE;
  V->CenterGrip = true;
  EXPECT_EQ(Grip(70, 70), 3);
  // The box is still filled, yet a point inside it and ten pixels off the centre each way no
  // longer moves it.
  EXPECT_EQ(Grip(60, 80), 0);
}

// DeselectAll comes before each new object so that grips of the previous one cannot answer for it.
TEST_F(VectorPickTest, GripCodesOfLinesAnglesAndLabels) {
  const int32_t line = Add(ievkLINE, 20, 50, 120, 50);
  V->SelectObject(line);
  EXPECT_EQ(Grip(70, 50), 3);
  EXPECT_EQ(Grip(70, 51), 0);  // distance 1 is not below PickTolerance 1
  EXPECT_EQ(Grip(120, 50), 2);
  // The line's box has no height, so a middle grip like a box's would cover (70, 45); the 0 shows
  // there is none.
  EXPECT_EQ(Grip(70, 45), 0);  // no side midpoints on a line

  V->DeselectAll();
  const int32_t label = Add(ievkLABELLEDLINE, 20, 150, 120, 150);
  V->GetObjRecord(label)->LabelRect = TRect{150, 120, 180, 140};
  V->SelectObject(label);
  // The label lies well above the line, and pressing on it gives the same code as the line's
  // second end.
  EXPECT_EQ(Grip(160, 130), 2);

  V->DeselectAll();
  const int32_t a = Add(ievkANGLE, 0, 0, 100, 100);
  TIEVObjectRec* r = V->GetObjRecord(a);
  r->AnglePoints[0] = {10, 50};
  r->AnglePoints[1] = {50, 50};
  r->AnglePoints[2] = {50, 10};
  V->SelectObject(a);
  // Each placed point of an angle has its own code, 10 to 12 in the order stored. The last check
  // expects the move code even for a point outside the angle's box.
  EXPECT_EQ(Grip(10, 50), 10);
  EXPECT_EQ(Grip(50, 50), 11);
  EXPECT_EQ(Grip(50, 10), 12);
  EXPECT_EQ(Grip(180, 180), 3);
}

TEST_F(VectorPickTest, PolylineVertexAndSegmentUnderAClientPoint) {
  const int32_t h = AddPolyline({{10, 10}, {60, 10}, {60, 60}}, true, platform::TBrushStyle::bsClear);
  // The drawn points are filled in by hand, since the form is not shown here and no paint is
  // relied on to produce them.
  V->GetObjRecord(h)->DrawPoints = {{10, 10}, {60, 10}, {60, 60}};
  EXPECT_EQ(V->FindPolylineVertex(60, 10), -1);  // nothing selected
  V->SelectObject(h);
  // The tolerance counts per axis: 3 off both ways is a hit although that is more than 4 in a
  // straight line, while 4 off one way is a miss.
  EXPECT_EQ(V->FindPolylineVertex(63, 13), 1);
  EXPECT_EQ(V->FindPolylineVertex(64, 10), -1);
  EXPECT_EQ(V->FindPolylineSegment(30, 11), 0);
  EXPECT_EQ(V->FindPolylineSegment(60, 30), 1);
  // A segment has the index of its first vertex, so the one from the last vertex back to the first
  // is number 2 of three. Opening the polyline below removes it, and the same point then finds
  // nothing.
  EXPECT_EQ(V->FindPolylineSegment(35, 35), 2);  // the closing segment
  EXPECT_EQ(V->FindPolylineSegment(20, 40), -1);
  V->GetObjRecord(h)->PolyClosed = 0;
  EXPECT_EQ(V->FindPolylineSegment(35, 35), -1);
}

// The second plain click on the first box replaces the selection: the other object is deselected
// before the new one is selected, which gives "desel 1" and then "sel 0". Shift toggles a single
// object and leaves the rest alone.
TEST_F(VectorPickTest, SelectionByClickFiresUserEventsInOrder) {
  const int32_t a = Add(ievkBOX, 10, 10, 50, 50);
  const int32_t b = Add(ievkBOX, 100, 100, 150, 150);
  V->GetObjRecord(a)->BrushStyle = V->GetObjRecord(b)->BrushStyle = platform::TBrushStyle::bsSolid;
  V->MaxPickDistance = 5;
  const TShiftState none{}, shift{TShiftStateItem::ssShift};
  V->SelectAtPoint(none, 30, 30, false);
  V->SelectAtPoint(shift, 120, 120, false);
  EXPECT_EQ(V->SelectedObjects(), (std::vector<int32_t>{a, b}));
  V->SelectAtPoint(shift, 30, 30, false);
  EXPECT_EQ(V->SelectedObjects(), (std::vector<int32_t>{b}));
  V->SelectAtPoint(none, 30, 30, false);
  EXPECT_EQ(V->SelectedObjects(), (std::vector<int32_t>{a}));
  // A press on a selected object waits for the release.
  V->SelectAtPoint(none, 30, 30, true);
  EXPECT_TRUE(V->PendingSelect);
  V->SelectAtPoint(none, 30, 30, false);
  EXPECT_FALSE(V->PendingSelect);
  V->SelectAtPoint(shift, 190, 190, false);  // Shift on empty space keeps the selection
  EXPECT_EQ(V->SelectedObjects().size(), 1u);
  V->SelectAtPoint(none, 190, 190, false);
  EXPECT_TRUE(V->SelectedObjects().empty());
  EXPECT_EQ(Events, (std::vector<std::string>{"sel 0", "sel 1", "desel 0", "desel 1", "sel 0", "desel 0"}));
}

// An object must lie wholly inside the rectangle, edges included. The far box overlaps it but
// reaches to 150, so it stays out. The rectangle is given from its lower right corner and the line
// is stored reversed, so both have to be put in order before they are compared.
TEST_F(VectorPickTest, RectangleSelectionAndSelectionBounds) {
  const int32_t box = Add(ievkBOX, 10, 10, 50, 50);
  const int32_t line = Add(ievkLINE, 90, 90, 60, 60);  // kept reversed
  const int32_t far = Add(ievkBOX, 10, 10, 150, 150);
  V->SelectObjectsInRect(IEV_ALL_OBJECTS, 90, 90, 10, 10);  // edges touch both boxes
  EXPECT_EQ(V->SelectedObjects(), (std::vector<int32_t>{box, line}));
  V->SelectObjectsInRect(IEV_ALL_OBJECTS, 10, 10, 90, 90);  // no duplicates
  EXPECT_EQ(V->SelectedObjects().size(), 2u);
  // A handle in place of IEV_ALL_OBJECTS limits the test to that object. Its right side at 150 is
  // one beyond 149, so it is not added, and the earlier selection is kept.
  V->SelectObjectsInRect(far, 0, 0, 149, 149);
  EXPECT_EQ(V->SelectedObjects().size(), 2u);
  TRect r;
  V->GetSelectionBounds(r);
  EXPECT_EQ((std::vector<int32_t>{r.Left, r.Top, r.Right, r.Bottom}), (std::vector<int32_t>{10, 10, 90, 90}));
  V->DeselectAll();
  V->GetSelectionBounds(r);
  // With nothing selected the bounds come back inside out, from the image size to 0, so a caller
  // has to check for left greater than right before using them.
  EXPECT_EQ((std::vector<int32_t>{r.Left, r.Top, r.Right, r.Bottom}), (std::vector<int32_t>{200, 200, 0, 0}));
}

// The canvas is painted black first, so a pixel in the grip colour can only come from the grips.
// The centre stays black, which shows that neither the box itself nor a centre grip is drawn. The
// mask drops the top byte so that only the colour is compared.
TEST_F(VectorPickTest, GripsAreDrawnInTheGripColoursOnlyForSelectableObjects) {
  platform::TBitmap bmp;
  bmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
  bmp.SetSize(200, 200);
  platform::TCanvas* c = bmp.Canvas();
  c->Brush()->SetColor(0x000000);
  c->FillRect(TRect{0, 0, 200, 200});
  const int32_t h = Add(ievkBOX, 20, 40, 120, 100);
  V->ObjGripShape = 0;
  V->DrawObjectGrips(c, *V->GetObjRecord(h));
  EXPECT_EQ(c->Pixels(20, 40) & 0xFFFFFF, 0xBAFFFFu);   // brush inside the first corner's grip
  EXPECT_EQ(c->Pixels(70, 100) & 0xFFFFFF, 0xBAFFFFu);  // bottom midpoint
  EXPECT_EQ(c->Pixels(70, 70) & 0xFFFFFF, 0u);
  c->Brush()->SetColor(0x000000);
  // The canvas is cleared again, or the grips of the first call would still be there and hide that
  // the second one draws nothing.
  c->FillRect(TRect{0, 0, 200, 200});
  V->GetObjRecord(h)->Flags &= uint8_t(~ievfSELECTABLE);
  V->DrawObjectGrips(c, *V->GetObjRecord(h));
  EXPECT_EQ(c->Pixels(20, 40) & 0xFFFFFF, 0u);
}
