// Mouse, wheel, keys, focus, capture, caret and cursors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_fixture.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/input.h"
#include "platform/gui/input_injection.h"

using namespace platform;

namespace {

// Drives controls with injected mouse, wheel and key events and checks which handlers hear them,
// in what order and with what coordinates. Most tests call MakeTarget, which builds a shown form
// with one control whose mouse handlers write text lines to Log; the test injects events and
// compares Log with the expected lines. Wheel, key and focus tests attach handlers of their own
// and collect into local vectors. The caret, cursor and shortcut tests check state or return
// values instead.
class InputTest : public guitest::GuiTest {
protected:
  // A custom-drawn control at (10, 20), 100 x 80, recording its mouse events.
  TCustomControl* MakeTarget() {
    // Call this once per test: MakeForm overwrites Form, and TearDown deletes only the form it
    // points to. The control is owned by the form and goes with it.
    TForm* f = MakeForm();
    auto* c = new TCustomControl(f);
    c->SetBounds(10, 20, 100, 80);
    c->SetParent(f);
    // The button is logged as its number, which the tests below expect to be 0 for left, 1 for
    // right and 2 for middle; the shift state is logged as its raw bits.
    c->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
      Log.push_back("down " + std::to_string(int(b)) + " " + std::to_string(s.Bits()) + " " + std::to_string(x) +
                    "," + std::to_string(y));
    };
    c->OnMouseMove = [this](TObject*, TShiftState s, int32_t x, int32_t y) {
      Log.push_back("move " + std::to_string(s.Bits()) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    // The shift state is left out here, so an "up" line holds only the button and the position.
    c->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int32_t x, int32_t y) {
      Log.push_back("up " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    c->OnClick = [this](TObject*) { Log.push_back("click"); };
    c->OnDblClick = [this](TObject*) { Log.push_back("dblclick"); };
    f->Show();
    return c;
  }
  // Lets a braced list such as {S::ssShift, S::ssLeft} become a TShiftState, so expected lines are
  // built from the same bits the handlers log.
  static uint64_t Bits(TShiftState s) { return s.Bits(); }
  std::vector<std::string> Log;
};

using S = TShiftStateItem;

TEST_F(InputTest, ClickGivesDownUpAndOneClickWithShiftState) {
  TCustomControl* c = MakeTarget();
  InjectMouseDown(c, TMouseButton::mbLeft, 5, 6, {S::ssShift});
  InjectMouseUp(c, TMouseButton::mbLeft, 5, 6, {S::ssShift});
  // Only ssShift is injected; the handler must also see ssLeft, because the pressed button is part
  // of the state on a mouse down.
  const std::string downShift = std::to_string(Bits({S::ssShift, S::ssLeft}));
  ASSERT_EQ(Log.size(), 3u);
  EXPECT_EQ(Log[0], "down 0 " + downShift + " 5,6");
  // OnClick comes before OnMouseUp, so a click handler runs while the up event is still to be
  // reported.
  EXPECT_EQ(Log[1], "click");
  EXPECT_EQ(Log[2], "up 0 5,6");
}

TEST_F(InputTest, ReleaseOutsideTheControlGivesNoClick) {
  TCustomControl* c = MakeTarget();
  InjectMouseDown(c, TMouseButton::mbLeft, 5, 6);
  // The control is 100 wide, so x = 150 lies outside it. The press was inside, but a click needs
  // the release inside as well.
  InjectMouseUp(c, TMouseButton::mbLeft, 150, 6);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "click"), 0);
}

TEST_F(InputTest, DoubleClickCarriesDoubleInTheShiftState) {
  TCustomControl* c = MakeTarget();
  InjectDoubleClick(c, 7, 8);
  const std::string dbl = std::to_string(Bits({S::ssLeft, S::ssDouble}));
  // The second press gives OnDblClick first, then a down with ssDouble added, and its release
  // still gives an ordinary click. One double click thus runs OnClick twice.
  const std::vector<std::string> want = {"down 0 " + std::to_string(Bits({S::ssLeft})) + " 7,8", "click", "up 0 7,8",
                                         "dblclick", "down 0 " + dbl + " 7,8", "click", "up 0 7,8"};
  EXPECT_EQ(Log, want);
}

TEST_F(InputTest, CaptureDeliversMovesOutsideWhileTheButtonIsHeld) {
  TCustomControl* c = MakeTarget();
  InjectMouseDown(c, TMouseButton::mbLeft, 50, 40);
  EXPECT_EQ(GetCaptureControl(), c);
  // A move over the form, left of the control, still reaches the control in its
  // own coordinates.
  InjectMouseMove(Form, 2, 30, {S::ssLeft});
  // The release is injected on the form, not on the control, yet it must reach the control that
  // holds the capture and end that capture.
  InjectMouseUp(Form, TMouseButton::mbLeft, 2, 30);
  EXPECT_EQ(GetCaptureControl(), nullptr);
  ASSERT_GE(Log.size(), 3u);
  // The control sits at (10, 20), so form point (2, 30) becomes 2 - 10 = -8 and 30 - 20 = 10.
  // Negative coordinates are normal during capture.
  EXPECT_EQ(Log[1], "move " + std::to_string(Bits({S::ssLeft})) + " -8,10");
  EXPECT_EQ(Log.back(), "up 0 -8,10");
}

TEST_F(InputTest, RightButtonAndMiddleButton) {
  TCustomControl* c = MakeTarget();
  InjectMouseDown(c, TMouseButton::mbRight, 1, 1);
  InjectMouseUp(c, TMouseButton::mbRight, 1, 1);
  InjectMouseDown(c, TMouseButton::mbMiddle, 1, 1);
  InjectMouseUp(c, TMouseButton::mbMiddle, 1, 1);
  // Neither button gives a "click" line: OnClick belongs to the left button.
  const std::vector<std::string> want = {"down 1 " + std::to_string(Bits({S::ssRight})) + " 1,1", "up 1 1,1",
                                         "down 2 " + std::to_string(Bits({S::ssMiddle})) + " 1,1", "up 2 1,1"};
  EXPECT_EQ(Log, want);
}

TEST_F(InputTest, WheelNotchesReachTheFormsHandlerWithScreenPosition) {
  TCustomControl* c = MakeTarget();
  std::vector<int32_t> deltas;
  TPoint pos;
  // The control has no wheel handler here, so the event climbs to the form.
  Form->OnMouseWheel = [&](TObject*, TShiftState, int32_t d, TPoint p, bool& handled) {
    deltas.push_back(d);
    pos = p;
    handled = true;
  };
  InjectWheel(c, 120, 5, 5);
  InjectWheel(c, -240, 5, 5);
  // Two notches down arrive as one call with -240, not as two calls with -120.
  EXPECT_EQ(deltas, (std::vector<int32_t>{120, -240}));
  // The handler gets a screen position; converting it back must give the injected client point.
  EXPECT_EQ(c->ScreenToClient(pos), (TPoint{5, 5}));
}

TEST_F(InputTest, WheelGoesToTheFocusedControlFirstThenClimbs) {
  TCustomControl* c = MakeTarget();
  std::vector<std::string> order;
  c->OnMouseWheel = [&](TObject*, TShiftState, int32_t, TPoint, bool& handled) {
    order.push_back("control");
    // Leaving handled false is what passes the event on to the parent; true here would keep the
    // form from hearing it.
    handled = false;
  };
  Form->OnMouseWheel = [&](TObject*, TShiftState, int32_t, TPoint, bool& handled) {
    order.push_back("form");
    handled = true;
  };
  c->SetFocus();
  InjectWheel(c, 120, 5, 5);
  EXPECT_EQ(order, (std::vector<std::string>{"control", "form"}));
}

TEST_F(InputTest, KeysGoToTheFocusedControlWithVirtualKeyCodes) {
  TCustomControl* c = MakeTarget();
  std::vector<std::string> keys;
  c->OnKeyDown = [&](TObject*, uint16_t& k, TShiftState s) { keys.push_back("down " + std::to_string(k) + " " + std::to_string(s.Bits())); };
  c->OnKeyUp = [&](TObject*, uint16_t& k, TShiftState) { keys.push_back("up " + std::to_string(k)); };
  c->OnKeyPress = [&](TObject*, char& ch) { keys.push_back(std::string("press ") + ch); };
  c->SetFocus();
  EXPECT_TRUE(c->Focused());
  // The last argument is the typed character. It gives the OnKeyPress between down and up; the
  // arrow and F1 below pass none and give no press.
  InjectKey(c, 'A', {}, 'a');
  InjectKey(c, VK_LEFT, {S::ssShift});
  InjectKey(c, VK_F1);
  // Codes are virtual keys: 'A' is 65, VK_LEFT 37 and VK_F1 112.
  const std::vector<std::string> want = {"down 65 0", "press a", "up 65",
                                         "down 37 " + std::to_string(Bits({S::ssShift})), "up 37", "down 112 0",
                                         "up 112"};
  EXPECT_EQ(keys, want);
}

TEST_F(InputTest, KeyPreviewLetsTheFormSeeAndEatKeysFirst) {
  TCustomControl* c = MakeTarget();
  std::vector<std::string> seen;
  Form->KeyPreview = true;
  Form->OnKeyDown = [&](TObject*, uint16_t& k, TShiftState) {
    seen.push_back("form " + std::to_string(k));
    // The key is passed by reference, and setting it to 0 eats it. Escape (27) therefore stops at
    // the form, while X (88) goes on to the control.
    if (k == VK_ESCAPE) k = 0;
  };
  c->OnKeyDown = [&](TObject*, uint16_t& k, TShiftState) { seen.push_back("control " + std::to_string(k)); };
  c->SetFocus();
  InjectKey(c, 'X');
  InjectKey(c, VK_ESCAPE);
  EXPECT_EQ(seen, (std::vector<std::string>{"form 88", "control 88", "form 27"}));
}

TEST_F(InputTest, FocusMovesWithEnterAndExit) {
  TCustomControl* a = MakeTarget();
  auto* b = new TCustomControl(Form);
  b->SetBounds(200, 20, 50, 50);
  b->SetParent(Form);
  std::vector<std::string> seen;
  a->OnEnter = [&](TObject*) { seen.push_back("enter a"); };
  a->OnExit = [&](TObject*) { seen.push_back("exit a"); };
  b->OnEnter = [&](TObject*) { seen.push_back("enter b"); };
  a->SetFocus();
  b->SetFocus();
  // The old control hears OnExit before the new one hears OnEnter.
  EXPECT_EQ(seen, (std::vector<std::string>{"enter a", "exit a", "enter b"}));
  EXPECT_EQ(Form->ActiveControl(), b);
  b->SetEnabled(false);
  // Focusing a disabled control raises instead of being ignored, so callers must check first.
  EXPECT_THROW(b->SetFocus(), EInvalidOperation);
}

TEST_F(InputTest, CursorPositionAndScreenToClient) {
  TCustomControl* c = MakeTarget();
  // An injected move also moves the cursor that GetCursorPos reports.
  InjectMouseMove(c, 30, 40);
  TPoint p;
  ASSERT_TRUE(GetCursorPos(p));
  EXPECT_EQ(c->ScreenToClient(p), (TPoint{30, 40}));
  SetCursorPos(500, 600);
  GetCursorPos(p);
  EXPECT_EQ(p, (TPoint{500, 600}));
}

TEST_F(InputTest, PrimaryButtonHonoursSwappedButtons) {
  TCustomControl* c = MakeTarget();
  SetMouseButtonsSwapped(true);
  // The physical right button is the primary one when swapped.
  InjectMouseDown(c, TMouseButton::mbRight, 1, 1);
  // A held key gives a negative value, since the top bit of the 16-bit result is set.
  // PrimaryButtonKey names the physical button for GetAsyncKeyState, while GetKeyState follows the
  // swap and reports the logical left button.
  EXPECT_LT(GetAsyncKeyState(PrimaryButtonKey()), 0);
  EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
  InjectMouseUp(c, TMouseButton::mbRight, 1, 1);
  EXPECT_EQ(GetAsyncKeyState(PrimaryButtonKey()), 0);
  // The fixture does not reset this setting, so the test must put it back for the tests that
  // follow.
  SetMouseButtonsSwapped(false);
  EXPECT_EQ(PrimaryButtonKey(), VK_LBUTTON);
}

TEST_F(InputTest, CaretFollowsCreateMoveShowHideDestroy) {
  TCustomControl* c = MakeTarget();
  // There is no caret yet, so showing one fails.
  EXPECT_FALSE(ShowCaret(c->Handle()));
  ASSERT_TRUE(CreateCaret(c->Handle(), 1, 12));
  EXPECT_FALSE(CaretState().Visible());  // created hidden
  ASSERT_TRUE(SetCaretPos(4, 5));
  ASSERT_TRUE(ShowCaret(c->Handle()));
  EXPECT_TRUE(CaretState().Visible());
  // Two hides need two shows: after the first ShowCaret below the caret is still hidden, and the
  // second brings it back at the position set earlier.
  HideCaret(c->Handle());
  HideCaret(c->Handle());
  ShowCaret(c->Handle());
  EXPECT_FALSE(CaretState().Visible());  // hides nest
  ShowCaret(c->Handle());
  TPoint p;
  GetCaretPos(p);
  EXPECT_EQ(p, (TPoint{4, 5}));
  EXPECT_TRUE(DestroyCaret());
  EXPECT_FALSE(CaretState().Visible());
}

TEST_F(InputTest, ScreenCursorOverridesControlCursors) {
  TCustomControl* c = MakeTarget();
  c->SetCursor(crHandPoint);
  Screen->SetCursors(1785, 42);
  EXPECT_TRUE(Screen->CursorRegistered(1785));
  EXPECT_FALSE(Screen->CursorRegistered(1786));
  // While the screen cursor is crDefault, each control's own cursor counts; any other value
  // replaces it until crDefault is set again.
  EXPECT_EQ(Screen->EffectiveCursor(c->Cursor()), crHandPoint);
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(Screen->EffectiveCursor(c->Cursor()), crHourGlass);
  Screen->SetCursor(crDefault);
  // A cursor made from an image, used by a shown control.
  TWindowSurface img;
  img.SetSize(16, 16, 0x000000);
  Screen->SetCursorImage(1790, img, TPoint{7, 7});
  ASSERT_NE(Screen->CursorImage(1790), nullptr);
  EXPECT_EQ(Screen->CursorImage(1790)->HotSpot, (TPoint{7, 7}));
  c->SetCursor(1790);
  EXPECT_TRUE(Screen->CursorRegistered(1790));
  // An id standing for a built-in cursor; the last registration of an id wins.
  Screen->SetCursorStandard(1791, crSizeNS);
  EXPECT_TRUE(Screen->CursorRegistered(1791));
  EXPECT_EQ(Screen->CursorStandard(1791), crSizeNS);
  Screen->SetCursorImage(1791, img, TPoint{0, 0});
  // crDefault is the answer for an id with no built-in cursor behind it, here because the image
  // took its place.
  EXPECT_EQ(Screen->CursorStandard(1791), crDefault);
  Screen->SetCursorStandard(1790, crSizeWE);
  EXPECT_EQ(Screen->CursorImage(1790), nullptr);
  // Built-in ids stay themselves.
  Screen->SetCursorStandard(crCross, crSizeWE);
  EXPECT_EQ(Screen->CursorStandard(crCross), crDefault);
}

TEST(ShortCuts, EncodeAsTheClassLibraryDoes) {
  // The key code sits in the low bits and Ctrl adds 16384: 'B' is 66, giving 16450, and 'D' is 68,
  // giving 16452.
  EXPECT_EQ(ShortCut('B', {TShiftStateItem::ssCtrl}), 16450);
  EXPECT_EQ(ShortCut('D', {TShiftStateItem::ssCtrl}), 16452);
  EXPECT_EQ(ShortCutToText(16450), "Ctrl+B");
  // VK_F1 + 4 is F5. The order in which the text names the modifiers does not matter to the
  // result.
  EXPECT_EQ(TextToShortCut("Shift+Ctrl+F5"), ShortCut(VK_F1 + 4, {TShiftStateItem::ssShift, TShiftStateItem::ssCtrl}));
  EXPECT_EQ(ShortCutToText(scNone), "");
}

}  // namespace
