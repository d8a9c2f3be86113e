// Handlers that raise at the end of a gesture of the vector control: the control leaves its
// drawing state however the gesture ends, so that the next gesture does what the user does.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/rtl/sysutils.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using platform::TMouseButton;
using platform::TObject;
using platform::TShiftState;
using platform::TShiftStateItem;

namespace {

// The mouse handlers reachable, as the platform's messages reach them (a raise from a handler
// then reaches the caller, not the platform's exception box).
class TOpenVect : public TVoradIrVect {
public:
  using TVoradIrVect::TVoradIrVect;
  using TVoradIrVect::MouseDown;
  using TVoradIrVect::MouseMove;
  using TVoradIrVect::MouseUp;
};

constexpr uint32_t Mode(TIEVMouseMode M) { return 1u << M; }
const TShiftState Held{TShiftStateItem::ssLeft};
const TShiftState Double{TShiftStateItem::ssDouble};

class VectorMouseRaises : public viewtest::ViewTest {
public:  // the cases below reach the fixture through a reference
  // A 200 x 200 image shown at its size, with a filled box at (20, 20)-(60, 60).
  void Build() {
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(300);
    Form->SetClientHeight(300);
    V = new TOpenVect(Form);
    V->SetBounds(0, 0, 204, 204);
    V->SetParent(Form);
    V->HandleNeeded();
    V->SetCenter(false);
    LoadPattern(V, 200, 200);
    Form->Show();
    TIEVObjectRec box;
    box.Kind = ievkBOX;
    box.X1 = 20, box.Y1 = 20, box.X2 = 60, box.Y2 = 60;
    box.BrushStyle = platform::TBrushStyle::bsSolid;
    Box = V->AppendObject(box);
  }
  void Drag(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    V->MouseDown(TMouseButton::mbLeft, {}, X1, Y1);
    V->MouseMove(Held, (X1 + X2) / 2, (Y1 + Y2) / 2);
    V->MouseMove(Held, X2, Y2);
    V->MouseUp(TMouseButton::mbLeft, {}, X2, Y2);
  }
  void Click(int32_t X, int32_t Y, TShiftState Shift = {}) {
    V->MouseDown(TMouseButton::mbLeft, Shift, X, Y);
    V->MouseUp(TMouseButton::mbLeft, Shift, X, Y);
  }

  TOpenVect* V = nullptr;
  int32_t Box = -1;
};

}  // namespace

// A handler that raises once at the end of a gesture (the new object, the selection, the change
// events, the distance measured, the click on an object; a drag, a polyline's closing double
// click, an angle's third click): the raise reaches the caller, and the control is no longer
// drawing. The next
// drag in select mode moves the box and makes no object, and its mouse-up tells the click. The
// control stayed in its drawing state: the box did not move and an object the user never drew
// was made (a line after a distance gesture, which never makes objects), and after a polyline's
// or an angle's end no mouse-up did anything until the interaction was cancelled.
TEST_F(VectorMouseRaises, AGestureWhoseEndRaisesLeavesNoDrawingState) {
  struct TCase {
    const char* Name;
    uint32_t Modes;
    std::function<void(TOpenVect*, std::function<void()>)> Arm;
    std::function<void(VectorMouseRaises&)> Gesture;
  };
  auto drag = [](VectorMouseRaises& T) { T.Drag(100, 100, 150, 150); };
  auto polyline = [](VectorMouseRaises& T) {
    T.Click(100, 100);
    T.Click(150, 120);
    T.Click(150, 150);
    T.V->MouseDown(TMouseButton::mbLeft, Double, 150, 150);
    T.V->MouseUp(TMouseButton::mbLeft, Double, 150, 150);
  };
  auto angle = [](VectorMouseRaises& T) {
    T.Click(100, 100);
    T.Click(150, 120);
    T.Click(150, 150);
  };
  auto onNew = [](TOpenVect* V, std::function<void()> R) { V->OnNewObject = [R](TObject*, int32_t) { R(); }; };
  const TCase cases[] = {
      {"box, new object", Mode(ievmBOX), onNew, drag},
      {"box, selection", Mode(ievmBOX), [](TOpenVect* V, auto R) { V->OnSelectObject = [R](TObject*) { R(); }; }, drag},
      {"box, before the change",
       Mode(ievmBOX), [](TOpenVect* V, auto R) { V->OnBeforeVectorialChanged = [R](TObject*) { R(); }; }, drag},
      {"box, the change", Mode(ievmBOX), [](TOpenVect* V, auto R) { V->OnVectorialChanged = [R](TObject*) { R(); }; },
       drag},
      {"distance", Mode(ievmDRAGLEN), [](TOpenVect* V, auto R) { V->OnDragLenEnd = [R](TObject*, double) { R(); }; },
       drag},
      {"polyline's closing double click", Mode(ievmPOLYLINE), onNew, polyline},
      {"angle's third click", Mode(ievmANGLE), onNew, angle},
      {"click on an object", Mode(ievmSELECT),
       [](TOpenVect* V, auto R) { V->OnObjectClick = [R](TObject*, int32_t) { R(); }; },
       [](VectorMouseRaises& T) { T.Click(40, 40); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Build();
    V->VectorMouseModes = c.Modes;
    int32_t raises = 0;
    c.Arm(V, [&raises] {
      if (raises++ == 0) throw platform::Exception("raised at the end of a gesture");
    });
    EXPECT_THROW(c.Gesture(*this), platform::Exception);
    EXPECT_EQ(raises, 1);
    EXPECT_EQ(V->CreatingKind, 0);
    EXPECT_EQ(V->ActiveGrip, 0);
    EXPECT_LT(V->PolylineInProgress, 0);
    EXPECT_LT(V->AngleInProgress, 0);
    EXPECT_EQ(V->ObjectsMoving, 0);

    const int32_t count = V->ObjectsCount();
    int32_t clicked = 0;
    V->OnObjectClick = [&](TObject*, int32_t h) { clicked += h == Box ? 1 : 0; };
    V->VectorMouseModes = Mode(ievmSELECT);
    Drag(40, 40, 70, 50);
    EXPECT_EQ(V->ObjectsCount(), count) << "no object made";
    EXPECT_EQ(V->GetObjRecord(Box)->X1, 50);
    EXPECT_EQ(V->GetObjRecord(Box)->Y1, 30);
    EXPECT_EQ(clicked, 1);
    delete Form;
    Form = nullptr;
  }
}

// A mouse-down ends the text edit open on an object; an end handler that raises leaves no edit
// named, and the object is drawn again with its text. The edit stayed named, and the object was
// drawn as an empty frame until the next mouse-down.
TEST_F(VectorMouseRaises, AMouseDownWhoseEditEndRaisesLeavesNoEditNamed) {
  Build();
  TIEVObjectRec text;
  text.Kind = ievkTEXT;
  text.X1 = 100, text.Y1 = 100, text.X2 = 180, text.Y2 = 130;
  text.Text = "text";
  const int32_t h = V->AppendObject(text);
  V->EditingObject = h;
  V->BeginTextEdit();
  ASSERT_TRUE(V->IsTextEditing());
  V->OnDeactivateTextEdit = [](TObject*) { throw platform::Exception("raised as the edit ends"); };
  V->VectorMouseModes = Mode(ievmSELECT);
  EXPECT_THROW(V->MouseDown(TMouseButton::mbLeft, {}, 10, 150), platform::Exception);
  V->MouseUp(TMouseButton::mbLeft, {}, 10, 150);
  EXPECT_EQ(V->EditingObject, -1);
  EXPECT_FALSE(V->IsTextEditing());
}
