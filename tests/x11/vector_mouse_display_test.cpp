// Creating and editing vector objects with injected desktop input in a real window: drags and
// clicks in the creation modes, moving and resizing by grip, angle and polyline drawing,
// vertex editing and rectangle selection. The image is shown at zoom 100 from the client's
// top-left, so client and image pixels coincide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui_display.h"
#include "view_display.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/gui/forms.h"
#include "platform/gui/input.h"
#include "platform/gui/input_injection.h"

using namespace platform;
using imaging::TIEVObjectRec;
using imaging::TVoradIrVect;

namespace {

constexpr TShiftState Held{TShiftStateItem::ssLeft};
constexpr TShiftState Ctrl{TShiftStateItem::ssCtrl};

constexpr uint32_t Mode(imaging::TIEVMouseMode M) { return 1u << M; }

std::vector<int32_t> Box(const TIEVObjectRec* R) { return {R->X1, R->Y1, R->X2, R->Y2}; }

// A user object that writes what reaches it into a log shared by its clones.
class LoggingUserObject : public imaging::TIEVUserObject {
public:
  explicit LoggingUserObject(std::vector<std::string>* L) : Log(L) {}
  std::unique_ptr<imaging::TIEVUserObject> Clone() const override { return std::make_unique<LoggingUserObject>(Log); }
  void MouseDown(int32_t, TShiftState, int32_t X, int32_t Y) override { Note("down", X, Y); }
  void MouseUp(int32_t, TShiftState, int32_t X, int32_t Y) override { Note("up", X, Y); }
  void MouseMove(TShiftState, int32_t X, int32_t Y) override { Note("move", X, Y); }
  void MouseEnter() override { Log->push_back("enter"); }
  void MouseLeave() override { Log->push_back("leave"); }

private:
  void Note(const char* What, int32_t X, int32_t Y) {
    Log->push_back(std::string(What) + " " + std::to_string(X) + "," + std::to_string(Y));
  }
  std::vector<std::string>* Log;
};

class VectorMouseOnDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    if (!guix11::StartOnDisplay()) GTEST_SKIP() << "no X display";
    imaging::IEStaticInit();
    Started = true;
    V = guix11::ShowBareView<TVoradIrVect>(Form, "Objects", 40, 40, 300, 300, 240, 240);
    EXPECT_TRUE(V->GetIEBitmap()->Allocate(200, 200, imaging::ie24RGB));
    V->GetIEBitmap()->Fill(0xFFFFFF);
    V->SetCenter(false);
    V->Update();
    V->OnNewObject = [this](TObject*, int32_t h) { Log.push_back("new " + std::to_string(h)); };
    Settle();
  }
  void TearDown() override {
    delete Form;
    if (Application) Application->ProcessMessages();
    if (Started) imaging::IEStaticFinal();
  }

  void Settle() {
    for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  }

  // Press at the first point, moves through the others with the button held, release at the last.
  void Drag(std::vector<TPoint> Path, TShiftState Extra = {}) {
    TShiftState held = Held;
    for (auto item : {TShiftStateItem::ssShift, TShiftStateItem::ssAlt, TShiftStateItem::ssCtrl})
      if (Extra.Contains(item)) held.Include(item);
    InjectMouseDown(V, TMouseButton::mbLeft, Path.front().X, Path.front().Y, Extra);
    for (size_t i = 1; i < Path.size(); ++i) InjectMouseMove(V, Path[i].X, Path[i].Y, held);
    InjectMouseUp(V, TMouseButton::mbLeft, Path.back().X, Path.back().Y, Extra);
    Settle();
  }

  // Alt reaches mouse messages through the key state, as while a user holds the key.
  void AltDrag(std::vector<TPoint> Path) {
    NoteKeyState(VK_MENU, true);
    Drag(Path, TShiftState{TShiftStateItem::ssAlt});
    NoteKeyState(VK_MENU, false);
  }

  void Click(int32_t X, int32_t Y, TShiftState Extra = {}) {
    InjectMouseDown(V, TMouseButton::mbLeft, X, Y, Extra);
    InjectMouseUp(V, TMouseButton::mbLeft, X, Y, Extra);
    Settle();
  }

  // (10,10), (60,10), (60,60) by clicks, the last a double click that ends the polyline.
  void DrawThreeVertexPolyline() {
    V->VectorMouseModes = Mode(imaging::ievmPOLYLINE);
    Click(10, 10);
    Click(60, 10);
    InjectDoubleClick(V, 60, 60);
    Settle();
  }

  int32_t AddBox(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    TIEVObjectRec r;
    r.Kind = imaging::ievkBOX;
    r.X1 = X1;
    r.Y1 = Y1;
    r.X2 = X2;
    r.Y2 = Y2;
    r.BrushStyle = TBrushStyle::bsSolid;
    return V->AppendObject(r);
  }

  bool Started = false;
  TForm* Form = nullptr;
  TVoradIrVect* V = nullptr;
  std::vector<std::string> Log;
};

}  // namespace

TEST_F(VectorMouseOnDisplay, BoxModeCreatesBoxesByDragAndByClick) {
  V->VectorMouseModes = Mode(imaging::ievmBOX);
  Drag({{10, 10}, {20, 12}, {30, 15}}, Ctrl);
  ASSERT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(Box(V->GetObjRecord(0)), (std::vector<int32_t>{10, 10, 30, 30}));
  EXPECT_EQ(V->GetObjRecord(0)->Kind, imaging::ievkBOX);
  EXPECT_EQ(V->SelectedObjects(), (std::vector<int32_t>{0}));
  Drag({{10, 10}, {15, 40}}, Ctrl);
  EXPECT_EQ(Box(V->GetObjRecord(1)), (std::vector<int32_t>{10, 10, 40, 40}));
  // No minimum size: one pixel of drag gives corners one pixel apart.
  Drag({{100, 100}, {101, 100}});
  EXPECT_EQ(Box(V->GetObjRecord(2)), (std::vector<int32_t>{100, 100, 101, 100}));
  EXPECT_EQ(Log, (std::vector<std::string>{"new 0", "new 1", "new 2"}));
}

TEST_F(VectorMouseOnDisplay, AClickCreatesTheTemplateSizeUnlessClicksCreateNothing) {
  V->VectorMouseModes = Mode(imaging::ievmBOX);
  Click(50, 60);
  ASSERT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(Box(V->GetObjRecord(0)), (std::vector<int32_t>{50, 60, 113, 123}));  // 64 x 64
  V->CenterNewObjects = true;
  Click(100, 100);
  EXPECT_EQ(Box(V->GetObjRecord(1)), (std::vector<int32_t>{69, 69, 132, 132}));
  V->VectorMouseModes = Mode(imaging::ievmBOX) | Mode(imaging::ievmNOCLICKCREATE);
  Click(150, 150);
  EXPECT_EQ(V->ObjectsCount(), 2);
  Drag({{150, 150}, {170, 160}});
  EXPECT_EQ(V->ObjectsCount(), 3);
}

TEST_F(VectorMouseOnDisplay, BitmapDragWithAltKeepsTheTemplateImageAspect) {
  imaging::TIEBitmap img(40, 20, imaging::ie24RGB);
  img.Fill(0);
  V->SetObjBitmap(imaging::IEV_TEMPLATE, &img);
  V->VectorMouseModes = Mode(imaging::ievmBITMAP);
  AltDrag({{10, 10}, {60, 90}});
  ASSERT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(Box(V->GetObjRecord(0)), (std::vector<int32_t>{10, 10, 60, 35}));
}

TEST_F(VectorMouseOnDisplay, DraggingMovesAndEachGripResizes) {
  struct Case {
    TPoint From;
    int32_t Grip;
    std::vector<int32_t> Want;
  } cases[] = {
      {{70, 70}, 3, {50, 45, 130, 105}},    {{40, 40}, 1, {50, 45, 120, 100}},
      {{120, 100}, 2, {40, 40, 130, 105}},  {{120, 40}, 4, {40, 45, 130, 100}},
      {{40, 100}, 5, {50, 40, 120, 105}},   {{40, 70}, 6, {50, 40, 120, 100}},
      {{120, 70}, 7, {40, 40, 130, 100}},   {{80, 40}, 8, {40, 45, 120, 100}},
      {{80, 100}, 9, {40, 40, 120, 105}},
  };
  V->VectorMouseModes = Mode(imaging::ievmSELECT);
  std::vector<int32_t> grips;
  V->OnObjectMoveResize = [&](TObject*, int32_t, int32_t Grip, int32_t&, int32_t&) {
    if (grips.empty() || grips.back() != Grip) grips.push_back(Grip);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Grip);
    V->RemoveAllObjects();
    const int32_t h = AddBox(40, 40, 120, 100);
    Click(70, 70);
    ASSERT_TRUE(V->IsObjectSelected(h));
    Drag({c.From, {c.From.X + 5, c.From.Y + 2}, {c.From.X + 10, c.From.Y + 5}});
    EXPECT_EQ(Box(V->GetObjRecord(h)), c.Want);
  }
  EXPECT_EQ(grips, (std::vector<int32_t>{3, 1, 2, 4, 5, 6, 7, 8, 9}));
}

TEST_F(VectorMouseOnDisplay, ResizingPastTheOppositeEdgeOrdersTheCornersAndAltKeepsAspect) {
  V->VectorMouseModes = Mode(imaging::ievmSELECT);
  const int32_t h = AddBox(40, 40, 120, 80);
  Click(70, 60);
  Drag({{40, 40}, {100, 50}, {150, 60}});
  EXPECT_EQ(Box(V->GetObjRecord(h)), (std::vector<int32_t>{120, 60, 150, 80}));
  V->RemoveAllObjects();
  const int32_t k = AddBox(40, 40, 120, 80);  // 80 x 40
  Click(70, 60);
  AltDrag({{120, 60}, {160, 60}});
  EXPECT_EQ(Box(V->GetObjRecord(k)), (std::vector<int32_t>{40, 40, 160, 100}));
}

TEST_F(VectorMouseOnDisplay, RectangleDragSelectsTheObjectsInside) {
  V->VectorMouseModes = Mode(imaging::ievmSELECT);
  V->MaxPickDistance = 3;
  const int32_t a = AddBox(20, 20, 40, 40);
  const int32_t b = AddBox(60, 20, 80, 40);
  AddBox(20, 120, 80, 160);
  Drag({{10, 10}, {50, 50}, {90, 50}});
  EXPECT_EQ(V->SelectedObjects(), (std::vector<int32_t>{a, b}));
  Click(150, 100);
  EXPECT_TRUE(V->SelectedObjects().empty());
}

TEST_F(VectorMouseOnDisplay, ThreeClicksMakeAnAngleWhosePointsDragAround) {
  V->VectorMouseModes = Mode(imaging::ievmANGLE);
  Click(20, 100);
  Click(100, 100);
  EXPECT_EQ(V->CreatingKind, imaging::ievkANGLE);
  EXPECT_TRUE(Log.empty());
  Click(100, 40);
  ASSERT_EQ(V->ObjectsCount(), 1);
  const TIEVObjectRec* r = V->GetObjRecord(0);
  EXPECT_EQ(r->Kind, imaging::ievkANGLE);
  EXPECT_EQ(r->AnglePoints[0].X, 20);
  EXPECT_EQ(r->AnglePoints[2].Y, 40);
  EXPECT_EQ(Box(r), (std::vector<int32_t>{20, 40, 180, 160}));
  EXPECT_EQ(V->CreatingKind, 0);
  EXPECT_EQ(Log, (std::vector<std::string>{"new 0"}));
  // The third arm turns round the vertex by its grip.
  V->VectorMouseModes = Mode(imaging::ievmSELECT);
  Drag({{100, 40}, {130, 60}, {160, 100}});
  EXPECT_EQ(r->AnglePoints[2].X, 160);
  EXPECT_EQ(r->AnglePoints[2].Y, 100);
  EXPECT_EQ(r->AnglePoints[1].X, 100);
}

TEST_F(VectorMouseOnDisplay, PolylineClicksAddVerticesAndADoubleClickEndsIt) {
  DrawThreeVertexPolyline();
  ASSERT_EQ(V->ObjectsCount(), 1);
  const TIEVObjectRec* r = V->GetObjRecord(0);
  ASSERT_EQ(r->PolyPoints.size(), 3u);  // the double click's point once
  EXPECT_EQ(r->PolyPoints[2].X, 60);
  EXPECT_EQ(r->PolyPoints[2].Y, 60);
  EXPECT_EQ(Box(r), (std::vector<int32_t>{10, 10, 60, 60}));
  EXPECT_EQ(V->CreatingKind, 0);
  EXPECT_EQ(V->SelectedObjects(), (std::vector<int32_t>{0}));
  EXPECT_EQ(Log, (std::vector<std::string>{"new 0"}));
}

// Removing every object ends the polyline being drawn: the next click starts a new one.
TEST_F(VectorMouseOnDisplay, RemovingAllObjectsEndsThePolylineBeingDrawn) {
  V->VectorMouseModes = Mode(imaging::ievmPOLYLINE);
  Click(10, 10);
  Click(60, 10);
  V->RemoveAllObjects();
  EXPECT_EQ(V->CreatingKind, 0);
  Click(30, 30);
  Click(90, 30);
  ASSERT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(V->GetObjRecord(0)->PolyPoints.size(), 2u);
  EXPECT_EQ(V->GetObjRecord(0)->PolyPoints[0].X, 30);
}

TEST_F(VectorMouseOnDisplay, VertexEditingMovesDeletesAndInsertsVertices) {
  DrawThreeVertexPolyline();
  TIEVObjectRec* r = V->GetObjRecord(0);
  // Vertices are found where they were last drawn on the client.
  auto shown = [&] { r->DrawPoints.assign(r->PolyPoints.begin(), r->PolyPoints.end()); };
  shown();
  V->VectorMouseModes = Mode(imaging::ievmEDITPOINTS);
  Drag({{60, 10}, {70, 15}, {80, 20}});
  ASSERT_EQ(r->PolyPoints.size(), 3u);
  EXPECT_EQ(r->PolyPoints[1].X, 80);
  EXPECT_EQ(r->PolyPoints[1].Y, 20);
  EXPECT_EQ(Box(r), (std::vector<int32_t>{10, 10, 80, 60}));
  shown();
  Click(45, 15);  // on the first segment: a vertex is inserted after vertex 0
  ASSERT_EQ(r->PolyPoints.size(), 4u);
  EXPECT_EQ(r->PolyPoints[1].X, 45);
  EXPECT_EQ(r->PolyPoints[1].Y, 15);
  shown();
  Click(45, 15, Ctrl);
  EXPECT_EQ(r->PolyPoints.size(), 3u);
  shown();
  Click(80, 20, Ctrl);
  ASSERT_EQ(r->PolyPoints.size(), 2u);
  shown();
  Click(60, 60, Ctrl);  // a line keeps its two ends
  EXPECT_EQ(r->PolyPoints.size(), 2u);
}

// A box resized to no width still takes a vertex inserted on its line.
TEST_F(VectorMouseOnDisplay, VertexInsertionOnABoxOfNoWidth) {
  DrawThreeVertexPolyline();
  TIEVObjectRec* r = V->GetObjRecord(0);
  r->X2 = r->X1;  // squeezed onto x = 10; the base box keeps the stored width
  r->DrawPoints = {{10, 10}, {10, 10}, {10, 60}};
  V->VectorMouseModes = Mode(imaging::ievmEDITPOINTS);
  Click(10, 30);
  ASSERT_EQ(r->PolyPoints.size(), 4u);
  EXPECT_EQ(r->PolyPoints[2].X, 10);
  EXPECT_EQ(r->PolyPoints[2].Y, 30);
}

TEST_F(VectorMouseOnDisplay, ClicksHoversAndCursorsOverObjects) {
  V->VectorMouseModes = Mode(imaging::ievmSELECT);
  V->MaxPickDistance = 3;
  const int32_t box = AddBox(40, 40, 120, 100);
  TIEVObjectRec t;
  t.Kind = imaging::ievkTEXT;
  t.X1 = 140;
  t.Y1 = 140;
  t.X2 = 190;
  t.Y2 = 170;
  t.Text = "Hi";
  const int32_t text = V->AppendObject(t);
  V->OnObjectClick = [this](TObject*, int32_t h) { Log.push_back("click " + std::to_string(h)); };
  V->OnObjectDblClick = [this](TObject*, int32_t h) { Log.push_back("dbl " + std::to_string(h)); };
  V->OnObjectOver = [this](TObject*, int32_t h) { Log.push_back("over " + std::to_string(h)); };
  V->OnUserSelectObject = [this](TObject*, int32_t h) { Log.push_back("sel " + std::to_string(h)); };
  Click(70, 70);
  InjectMouseMove(V, 40, 40);
  EXPECT_EQ(V->Cursor(), 1786);  // first corner
  InjectMouseMove(V, 80, 100);
  EXPECT_EQ(V->Cursor(), 1787);  // bottom side
  InjectMouseMove(V, 70, 70);  // the press point: no move at all
  EXPECT_EQ(V->Cursor(), 1787);
  InjectMouseMove(V, 72, 70);
  EXPECT_EQ(V->Cursor(), 1790);  // moving
  InjectMouseMove(V, 190, 20);
  EXPECT_EQ(V->Cursor(), V->UserCursor);
  InjectDoubleClick(V, 160, 150);
  Settle();
  EXPECT_EQ(V->EditingObject, text);
  EXPECT_EQ(V->SelectedObjects(), (std::vector<int32_t>{text}));
  EXPECT_EQ(Log, (std::vector<std::string>{"sel " + std::to_string(box), "click " + std::to_string(box),
                                           "over " + std::to_string(box), "over " + std::to_string(box),
                                           "over " + std::to_string(box), "sel " + std::to_string(text),
                                           "click " + std::to_string(text), "dbl " + std::to_string(text)}));
}

TEST_F(VectorMouseOnDisplay, EachCreationModeMakesItsKindAndDragLengthMakesNone) {
  struct Case {
    imaging::TIEVMouseMode Mode;
    imaging::TIEVObjKind Kind;
    std::vector<int32_t> Want;
  } cases[] = {
      {imaging::ievmLINE, imaging::ievkLINE, {60, 50, 20, 10}},  // a line keeps its direction
      {imaging::ievmRULER, imaging::ievkRULER, {60, 50, 20, 10}},
      {imaging::ievmLABELLEDLINE, imaging::ievkLABELLEDLINE, {60, 50, 20, 10}},
      {imaging::ievmELLIPSE, imaging::ievkELLIPSE, {20, 10, 60, 50}},
      {imaging::ievmMEMO, imaging::ievkMEMO, {20, 10, 60, 50}},
  };
  V->EditNewText = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Mode));
    V->RemoveAllObjects();
    V->VectorMouseModes = Mode(c.Mode);
    Drag({{60, 50}, {40, 30}, {20, 10}});
    ASSERT_EQ(V->ObjectsCount(), 1);
    EXPECT_EQ(V->GetObjRecord(0)->Kind, c.Kind);
    EXPECT_EQ(Box(V->GetObjRecord(0)), c.Want);
  }
  V->RemoveAllObjects();
  V->VectorMouseModes = Mode(imaging::ievmDRAGLEN);
  int ends = 0;
  V->OnDragLenEnd = [&](TObject*, double) { ++ends; };
  Drag({{60, 50}, {40, 30}, {20, 10}});
  EXPECT_EQ(V->ObjectsCount(), 0);
  EXPECT_EQ(ends, 1);
}

TEST_F(VectorMouseOnDisplay, CtrlSnapsADraggedLineEndAndTheImageCanHoldMovedObjects) {
  V->VectorMouseModes = Mode(imaging::ievmSELECT);
  TIEVObjectRec line;
  line.Kind = imaging::ievkLINE;
  line.X1 = 20;
  line.Y1 = 100;
  line.X2 = 100;
  line.Y2 = 100;
  const int32_t h = V->AppendObject(line);
  Click(60, 100);
  ASSERT_TRUE(V->IsObjectSelected(h));
  Drag({{100, 100}, {130, 104}, {150, 107}}, Ctrl);  // nearly level: snapped level
  EXPECT_EQ(Box(V->GetObjRecord(h)), (std::vector<int32_t>{20, 100, 150, 100}));
  Drag({{150, 100}, {100, 140}, {64, 141}}, Ctrl);  // near 45 degrees from the first end
  EXPECT_EQ(Box(V->GetObjRecord(h)), (std::vector<int32_t>{20, 100, 64, 144}));

  V->RemoveAllObjects();
  V->AllowOutsideImage = false;
  const int32_t b = AddBox(150, 150, 190, 190);
  Click(170, 170);
  Drag({{170, 170}, {175, 175}});
  EXPECT_EQ(Box(V->GetObjRecord(b)), (std::vector<int32_t>{155, 155, 195, 195}));
  Drag({{175, 175}, {185, 180}});  // the right edge would leave the image
  EXPECT_EQ(Box(V->GetObjRecord(b)), (std::vector<int32_t>{155, 155, 195, 195}));
  V->AllowOutsideImage = true;
  Drag({{175, 175}, {185, 180}});
  EXPECT_EQ(Box(V->GetObjRecord(b)), (std::vector<int32_t>{165, 160, 205, 200}));
}

TEST_F(VectorMouseOnDisplay, UserObjectsHearTheMouseExactlyOverThem) {
  V->VectorMouseModes = Mode(imaging::ievmSELECT);
  std::vector<std::string> heard;
  TIEVObjectRec r;
  r.Kind = imaging::ievkUSER;
  r.X1 = r.Y1 = 100;
  r.X2 = r.Y2 = 150;
  r.UserObject = std::make_unique<LoggingUserObject>(&heard);
  V->AppendObject(r);
  for (TPoint p : {TPoint{50, 50}, TPoint{120, 120}, TPoint{130, 130}, TPoint{180, 180}}) InjectMouseMove(V, p.X, p.Y);
  Click(120, 125);
  EXPECT_EQ(heard, (std::vector<std::string>{"enter", "move 120,120", "move 130,130", "leave", "down 120,125",
                                             "up 120,125"}));
}

// Each gesture that changes objects records one undo step, which restores the objects as they
// were before it; a gesture that changes nothing leaves the list as it was.
TEST_F(VectorMouseOnDisplay, UndoRestoresEachGestureAndDropsEmptyOnes) {
  V->ObjAutoUndo = true;
  V->ObjUndoLimit = 10;
  V->PickBoxInterior = true;
  V->VectorMouseModes = Mode(imaging::ievmBOX);
  Drag({{10, 10}, {50, 40}});
  ASSERT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(V->ObjUndoCount(), 1);
  V->VectorMouseModes = Mode(imaging::ievmSELECT);
  V->MaxPickDistance = 3;
  Click(150, 150);
  EXPECT_EQ(V->ObjUndoCount(), 1);
  Click(30, 25);
  EXPECT_EQ(V->ObjUndoCount(), 1);
  Drag({{30, 25}, {40, 35}});
  EXPECT_EQ(Box(V->GetObjRecord(0)), (std::vector<int32_t>{20, 20, 60, 50}));
  Drag({{60, 50}, {70, 60}});
  EXPECT_EQ(Box(V->GetObjRecord(0)), (std::vector<int32_t>{20, 20, 70, 60}));
  EXPECT_EQ(V->ObjUndoCount(), 3);
  ASSERT_TRUE(V->RestoreObjUndo());
  EXPECT_EQ(Box(V->GetObjRecord(0)), (std::vector<int32_t>{20, 20, 60, 50}));
  ASSERT_TRUE(V->RestoreObjUndo());
  EXPECT_EQ(Box(V->GetObjRecord(0)), (std::vector<int32_t>{10, 10, 50, 40}));
  ASSERT_TRUE(V->RestoreObjUndo());
  EXPECT_EQ(V->ObjectsCount(), 0);
}

namespace {

// Pixels of the client rectangle [X1,X2) x [Y1,Y2) that are not white, leaving out those that
// Skip says belong to a figure's plain lines.
template <class F>
int32_t InkOutside(TVoradIrVect* V, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, F Skip) {
  int32_t n = 0;
  for (int32_t y = Y1; y < Y2; ++y)
    for (int32_t x = X1; x < X2; ++x)
      if (!Skip(x, y) && (V->Surface().Pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
  return n;
}

}  // namespace

// While a ruler or an angle is being made it is drawn as the finished object would be: a
// ruler's ticks and length leave its line, an angle shows its arc and degrees at the vertex.
TEST_F(VectorMouseOnDisplay, RulerAndAngleBeingMadeShowTheirMeasures) {
  V->VectorMouseModes = Mode(imaging::ievmRULER);
  V->NewObjectTemplate.PenColor = 0;
  InjectMouseDown(V, TMouseButton::mbLeft, 20, 100);
  InjectMouseMove(V, 100, 100, Held);
  InjectMouseMove(V, 180, 100, Held);
  const auto offRulerLine = [](int32_t, int32_t y) { return y >= 98 && y <= 102; };
  EXPECT_GT(InkOutside(V, 20, 60, 181, 140, offRulerLine), 0);
  InjectMouseUp(V, TMouseButton::mbLeft, 180, 100);
  Settle();
  ASSERT_EQ(V->ObjectsCount(), 1);

  V->RemoveAllObjects();
  V->Update();
  Settle();
  V->VectorMouseModes = Mode(imaging::ievmANGLE);
  Click(20, 150);
  Click(100, 150);
  InjectMouseMove(V, 100, 50);
  // The arms run along row 150 and column 100; the arc and the degrees lie between and beside.
  const auto onArms = [](int32_t x, int32_t y) { return std::abs(y - 150) <= 2 || std::abs(x - 100) <= 2; };
  EXPECT_GT(InkOutside(V, 60, 110, 140, 190, onArms), 0);
  const int32_t arm = InkOutside(V, 100, 60, 101, 140, [](int32_t, int32_t) { return false; });
  EXPECT_GT(arm, 40) << "the arm toward the cursor";
}

// A drag that leaves the image scrolls a zoomed view toward the cursor, and what is being made
// reaches into the area scrolled in.
TEST_F(VectorMouseOnDisplay, DragsPastTheEdgeScrollTheZoomedView) {
  V->SetZoom(200);
  V->SetViewXY(0, 0);
  V->Update();
  Settle();
  V->VectorMouseModes = Mode(imaging::ievmBOX);
  Drag({{20, 20}, {120, 60}, {300, 100}});
  EXPECT_EQ(V->ViewX, 160);
  EXPECT_EQ(V->ViewY, 0);
  EXPECT_FALSE(V->AutoScrolling);
  ASSERT_EQ(V->ObjectsCount(), 1);
  const TIEVObjectRec* r = V->GetObjRecord(0);
  EXPECT_EQ(r->X1, 10);
  EXPECT_EQ(r->Y1, 10);
  EXPECT_GE(r->X2, 198);
  EXPECT_EQ(r->Y2, 50);

  // Moving an object by its body past the bottom edge takes it along as the view scrolls: the
  // drag of 200 client pixels down to the edge is 100 image pixels, plus the 80 scrolled in.
  V->SetViewXY(0, 0);
  V->AllowOutsideImage = true;
  V->VectorMouseModes = Mode(imaging::ievmSELECT);
  V->RemoveAllObjects();
  const int32_t h = AddBox(10, 10, 30, 30);
  V->Update();
  Settle();
  Drag({{40, 40}, {40, 100}, {40, 300}});
  EXPECT_EQ(V->ViewY, 160);
  EXPECT_EQ(V->GetObjRecord(h)->Y1, 10 + 100 + 80);
}
