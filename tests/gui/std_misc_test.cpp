// Edit box, combo box, status bar, progress bar, up-down, page control and label.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/screen_capture.h"
#include "platform/gui/std_controls.h"
#include "platform/system/clipboard.h"

using namespace platform;

namespace {

// Exercises the smaller standard controls one by one: edit and combo boxes, status and progress
// bars, up-downs, page controls, labels and panels. Tests place controls on a form, show it,
// inject input or call setters, then compare state with the events counted by handlers. Many
// checks hinge on which changes raise an event, because several setters change a control silently
// while the same change by the user is reported.
class StdMiscTest : public guitest::GuiTest {};

TEST_F(StdMiscTest, EditTypesAndUndoes) {
  TForm* f = MakeForm();
  auto* e = new TEdit(f);
  e->SetParent(f);
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  f->Show();
  e->SetFocus();
  InjectKey(e, 'A', {TShiftStateItem::ssShift}, 'A');
  // The text comes from the character argument, not the key code: key 'B' with character 'b' gives
  // "Ab".
  InjectKey(e, 'B', {}, 'b');
  EXPECT_EQ(e->Text(), "Ab");
  EXPECT_EQ(changes, 2);
  InjectKey(e, VK_BACK, {}, '\b');
  EXPECT_EQ(e->Text(), "A");
  ASSERT_TRUE(e->CanUndo());
  // There is one level of undo, and undoing swaps the two states: "A" goes back to "Ab", and the
  // next Undo returns to "A".
  e->Perform(WM_UNDO);
  EXPECT_EQ(e->Text(), "Ab");
  e->Undo();  // an undo of the undo
  EXPECT_EQ(e->Text(), "A");
  e->ReadOnly = true;
  InjectKey(e, 'C', {}, 'c');
  EXPECT_EQ(e->Text(), "A");
}

TEST_F(StdMiscTest, ComboBoxReportsOnlyTheUsersChoices) {
  TForm* f = MakeForm();
  auto* c = new TComboBox(f);
  c->SetParent(f);
  c->Items = {"512", "1024", "2048"};
  int changes = 0;
  c->OnChange = [&](TObject*) { ++changes; };
  f->Show();
  // Choosing an item from code updates the text but does not fire OnChange.
  c->SetItemIndex(1);
  EXPECT_EQ(c->Text(), "1024");
  EXPECT_EQ(changes, 0);
  c->SetFocus();
  InjectKey(c, VK_DOWN);
  EXPECT_EQ(c->ItemIndex(), 2);
  // Index 2 is the last item, so this key changes nothing and the count stays at 1.
  InjectKey(c, VK_DOWN);  // already at the end
  EXPECT_EQ(changes, 1);
  // An index past the end clears the choice, unlike TRadioGroup, which takes the last item.
  c->SetItemIndex(5);
  EXPECT_EQ(c->ItemIndex(), -1);
  EXPECT_EQ(c->Text(), "");
}

TEST_F(StdMiscTest, StatusBarPanelsHaveFixedWidthsAndTexts) {
  TForm* f = MakeForm(933, 575);
  auto* s = new TStatusBar(f);
  s->SetParent(f);
  for (int32_t w : {200, 200, 200, 200, 100}) s->AddPanel(w);
  s->SetPanelText(4, "Size:512x512");
  EXPECT_EQ(s->Panels(4).Text, "Size:512x512");
  // Panels lie side by side, so panel 1 starts where the 200 pixels of panel 0 end.
  EXPECT_EQ(s->PanelRect(1), Bounds(200, 0, 200, 19));
  f->Show();
  s->Repaint();  // painting a full bar is fine offscreen
  // The bar places itself along the bottom without being given bounds: 575 - 19 = 556, at the full
  // width of 933.
  EXPECT_EQ(s->BoundsRect(), Bounds(0, 556, 933, 19));
}

TEST_F(StdMiscTest, ProgressBarClampsAndSteps) {
  TProgressBar p(nullptr);
  p.SetMax(500);
  p.SetPosition(499);
  EXPECT_EQ(p.Position(), 499);
  p.SetPosition(900);
  EXPECT_EQ(p.Position(), 500);
  // Lowering the maximum pulls the position down with it, from 500 to 100.
  p.SetMax(100);
  EXPECT_EQ(p.Position(), 100);
  p.SetPosition(0);
  p.Step = 30;
  p.StepIt();
  p.StepIt();
  EXPECT_EQ(p.Position(), 60);
}

TEST_F(StdMiscTest, ProgressBarWithAnEmptyRangeLooksIdle) {
  // A long operation over nothing (a model without faces) leaves the range 0..0.
  TForm* f = MakeForm(220, 40);
  auto* idle = new TProgressBar(f);
  idle->SetParent(f);
  idle->SetBounds(0, 0, 196, 15);
  // The reference bar: position 0 in a range of 0..100, the same size as the other one.
  idle->SetMax(100);
  auto* empty = new TProgressBar(f);
  empty->SetParent(f);
  empty->SetBounds(0, 20, 196, 15);
  empty->SetMax(0);
  f->Show();
  TWindowSurface a, b;
  ASSERT_TRUE(GrabControl(idle, a));
  ASSERT_TRUE(GrabControl(empty, b));
  // The loop below reads both surfaces at the same x, so their widths must agree first.
  ASSERT_EQ(a.Width(), b.Width());
  int32_t differ = 0;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) differ += a.Pixel(x, y) != b.Pixel(x, y);
  EXPECT_EQ(differ, 0) << "a 0..0 bar does not look like an idle one";
}

TEST_F(StdMiscTest, UpDownStepsItsAssociate) {
  TForm* f = MakeForm();
  auto* e = new TEdit(f);
  e->SetParent(f);
  auto* u = new TUpDown(f);
  u->SetParent(f);
  u->SetBounds(130, 0, 17, 24);
  u->Max = 3;
  u->SetAssociate(e);
  std::vector<int> clicks;
  u->OnClick = [&](TObject*, TUDBtnType b) { clicks.push_back(static_cast<int>(b)); };
  f->Show();
  // The control is 24 high: y = 2 hits the upper button and steps up, y = 20 further down hits the
  // lower one.
  InjectMouseDown(u, TMouseButton::mbLeft, 5, 2);
  InjectMouseUp(u, TMouseButton::mbLeft, 5, 2);
  EXPECT_EQ(u->Position(), 1);
  EXPECT_EQ(e->Text(), "1");
  // Without Wrap the position stops at Max: from 1, five steps end at 3.
  for (int i = 0; i < 5; ++i) u->Step(TUDBtnType::btNext);
  EXPECT_EQ(u->Position(), 3);
  u->Wrap = true;
  // With Wrap a step past Max lands on the minimum, 0, and the press on the lower button then goes
  // from 0 back to 3.
  u->Step(TUDBtnType::btNext);
  EXPECT_EQ(u->Position(), 0);
  InjectMouseDown(u, TMouseButton::mbLeft, 5, 20);
  // Checked before any mouse up, so the step is taken on the press.
  EXPECT_EQ(u->Position(), 3);
  EXPECT_EQ(clicks.front(), static_cast<int>(TUDBtnType::btNext));
  EXPECT_EQ(clicks.back(), static_cast<int>(TUDBtnType::btPrev));
  delete e;
  u->Step(TUDBtnType::btNext);  // the freed associate is forgotten
}

TEST_F(StdMiscTest, PageControlShowsOnePageAndAsksBeforeChanging) {
  TForm* f = MakeForm();
  auto* pc = new TPageControl(f);
  pc->SetParent(f);
  pc->SetAlign(TAlign::alClient);
  auto* a = new TTabSheet(f);
  a->SetCaption("General");
  a->SetPageControl(pc);
  auto* b = new TTabSheet(f);
  b->SetCaption("Advanced");
  b->SetPageControl(pc);
  int changes = 0;
  bool allow = false;
  pc->OnChange = [&](TObject*) { ++changes; };
  // The handler's answer in ok decides whether the page may change; while allow is false the click
  // on the second tab has no effect.
  pc->OnChanging = [&](TObject*, bool& ok) { ok = allow; };
  f->Show();
  // The first sheet added becomes the active page without being asked for.
  EXPECT_EQ(pc->ActivePage(), a);
  EXPECT_TRUE(a->Visible());
  EXPECT_FALSE(b->Visible());
  // The page keeps 4 pixels free at the left, right and bottom and starts below the tabs: 400 - 4
  // - 4 = 392 wide.
  EXPECT_EQ(a->BoundsRect(), Bounds(4, TPageControl::TabHeight, 392, 300 - TPageControl::TabHeight - 4));
  // Ten pixels into the second tab, past a 2 pixel margin and a first tab 80 wide.
  InjectClick(pc, 2 + 80 + 10, 10);
  EXPECT_EQ(pc->ActivePage(), a);
  allow = true;
  InjectClick(pc, 2 + 80 + 10, 10);
  EXPECT_EQ(pc->ActivePage(), b);
  EXPECT_EQ(changes, 1);
  // Changing the page from code does not fire OnChange. It also makes a the active page, so
  // deleting it next shows that the control moves on to b.
  pc->SetActivePageIndex(0);
  EXPECT_EQ(changes, 1);
  delete a;
  EXPECT_EQ(pc->PageCount(), 1);
  EXPECT_EQ(pc->ActivePage(), b);
}

TEST_F(StdMiscTest, LabelClicksAndShowsItsCursor) {
  TForm* f = MakeForm();
  auto* l = new TLabel(f);
  l->SetParent(f);
  l->SetCaption("http://example.invalid/");
  l->SetCursor(crHandPoint);
  int clicks = 0;
  l->OnClick = [&](TObject*) { ++clicks; };
  f->Show();
  InjectClick(l, 2, 2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(l->Cursor(), crHandPoint);
}

}  // namespace

namespace {

TEST_F(StdMiscTest, EditCopiesCutsAndPastesThroughTheClipboard) {
  // The clipboard outlives a single test, so it is emptied before and after.
  ResetClipboardForTesting();
  TForm* f = MakeForm();
  auto* a = new TEdit(f);
  a->SetParent(f);
  auto* b = new TEdit(f);
  b->SetParent(f);
  a->SetText("Größe 512");
  a->SelectAll();
  a->Perform(WM_CUT);
  EXPECT_EQ(a->Text(), "");
  b->SetText("x ");
  b->Perform(WM_PASTE);
  EXPECT_EQ(b->Text(), "x Größe 512");
  std::string ansi;
  ASSERT_TRUE(OpenClipboard(0));
  ASSERT_TRUE(GetClipboardData(CF_TEXT, ansi));
  CloseClipboard();
  // CF_TEXT holds one byte per character, F6 and DF for the two umlaut letters, plus a closing
  // zero. The literal is split because the e would otherwise be read as part of the hex escape.
  EXPECT_EQ(ansi, std::string("Gr\xF6\xDF" "e 512") + '\0');
  ResetClipboardForTesting();
}

TEST_F(StdMiscTest, MouseEnterAndLeaveFollowThePointer) {
  TForm* f = MakeForm();
  auto* p = new TPanel(f);
  p->SetBounds(10, 10, 50, 50);
  p->SetParent(f);
  std::vector<std::string> seen;
  p->OnMouseEnter = [&](TObject*) { seen.push_back("enter"); };
  p->OnMouseLeave = [&](TObject*) { seen.push_back("leave"); };
  f->Show();
  // Starts outside the panel, which covers 10 to 60, so the next move is a real entry. The second
  // move within the panel must not report another.
  InjectMouseMove(f, 100, 100);
  InjectMouseMove(p, 5, 5);
  InjectMouseMove(p, 6, 6);
  InjectMouseMove(f, 200, 200);
  EXPECT_EQ(seen, (std::vector<std::string>{"enter", "leave"}));
}

}  // namespace

namespace {

TEST_F(StdMiscTest, ClickingAnEditFocusesItAndTypingGoesThere) {
  TForm* f = MakeForm();
  auto* a = new TEdit(f);
  a->SetParent(f);
  auto* b = new TEdit(f);
  // Placed below the first edit so that the two do not overlap and the click can only hit this
  // one.
  b->SetBounds(0, 40, 121, 21);
  b->SetParent(f);
  f->Show();
  a->SetFocus();
  InjectClick(b, 5, 5);
  EXPECT_TRUE(b->Focused());
  // Sent to the form, and passed on to whichever control has the focus.
  InjectKey(f, 'Q', {TShiftStateItem::ssShift}, 'Q');
  EXPECT_EQ(b->Text(), "Q");
  EXPECT_EQ(a->Text(), "");
}

}  // namespace
