// Push buttons, check boxes, radio groups and speed buttons.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/std_controls.h"

using namespace platform;

namespace {

// Sends injected clicks and keys to buttons, check boxes, radio groups and speed buttons, and
// counts what their OnClick handlers see. Each test builds its controls on a form and shows it
// before any input. The checks separate input by the user from changes made in code, since some
// controls report both.
class StdButtonsTest : public guitest::GuiTest {};

TEST_F(StdButtonsTest, ButtonClickFiresOnceAndSpaceClicksTheFocusedButton) {
  TForm* f = MakeForm();
  auto* b = new TButton(f);
  b->SetParent(f);
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  f->Show();
  InjectClick(b, 10, 10);
  EXPECT_EQ(clicks, 1);
  b->SetFocus();
  InjectKey(b, VK_SPACE, {}, ' ');
  EXPECT_EQ(clicks, 2);
  // A disabled button ignores the click, so the count stays at 2.
  b->SetEnabled(false);
  InjectClick(b, 10, 10);
  EXPECT_EQ(clicks, 2);
}

TEST_F(StdButtonsTest, EscapeClicksTheCancelButton) {
  TForm* f = MakeForm();
  auto* cancel = new TButton(f);
  cancel->SetParent(f);
  cancel->Cancel = true;
  cancel->ModalResult = mrCancel;
  int clicks = 0;
  cancel->OnClick = [&](TObject*) { ++clicks; };
  f->Show();
  // The key goes to the form, not to the button. The form finds the button marked Cancel, and the
  // click hands that button's ModalResult to the form.
  InjectKey(f, VK_ESCAPE);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(f->ModalResult(), mrCancel);
}

TEST_F(StdButtonsTest, CheckBoxTogglesByClickAndReportsCodeChangesToo) {
  TForm* f = MakeForm();
  auto* c = new TCheckBox(f);
  c->SetParent(f);
  c->SetCaption("Self Shadow");
  std::vector<bool> seen;
  // Reads the state inside the handler, so the new value must be in place before OnClick fires.
  c->OnClick = [&](TObject*) { seen.push_back(c->Checked()); };
  f->Show();
  InjectClick(c, 3, 3);
  c->SetChecked(false);
  c->SetChecked(false);  // no change, no click
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(StdButtonsTest, RadioGroupPicksTheClickedItem) {
  TForm* f = MakeForm();
  auto* g = new TRadioGroup(f);
  g->SetParent(f);
  g->SetCaption("Bake Type");
  g->SetBounds(0, 0, 120, 60);
  g->SetItems({"Sunrays", "X-ray"});
  std::vector<int32_t> seen;
  g->OnClick = [&](TObject*) { seen.push_back(g->ItemIndex()); };
  f->Show();
  // The click point is taken from the item's own rectangle, so the test does not depend on how the
  // group lays out its items.
  const TRect second = g->ItemRect(1);
  InjectClick(g, second.Left + 5, second.Top + 3);
  g->SetItemIndex(0);
  // With two items, 7 becomes index 1. That differs from the current 0, so it counts as a click
  // and adds the last 1 to seen.
  g->SetItemIndex(7);  // past the end: the last item
  g->SetItemIndex(-1);  // cleared: no click
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(g->ItemIndex(), -1);
}

TEST_F(StdButtonsTest, SpeedButtonsOfAGroupAreRadioButtons) {
  TForm* f = MakeForm();
  std::vector<TSpeedButton*> b;
  // The cube net of the direction buttons: 0 (38,4), 2 (6,36), 4 (38,36), 3 (70,36), 5 (102,36), 1 (38,68).
  const int pos[6][2] = {{38, 4}, {38, 68}, {6, 36}, {70, 36}, {38, 36}, {102, 36}};
  int lastClicked = -1, clicks = 0;
  for (int i = 0; i < 6; ++i) {
    auto* s = new TSpeedButton(f);
    s->SetBounds(pos[i][0], pos[i][1], 30, 30);
    // All six share group 1, so pressing one releases the others.
    s->SetGroupIndex(1);
    s->SetCaption(std::to_string(i));
    s->SetTag(i);
    s->SetParent(f);
    // s is captured by value because it ends with each pass of the loop; the counters outlive the
    // handlers' use and go by reference.
    s->OnClick = [&, s](TObject*) {
      lastClicked = static_cast<int>(s->Tag());
      ++clicks;
    };
    b.push_back(s);
  }
  f->Show();
  // Pressed from code without a click: clicks is still only 1 after the injected click below.
  b[4]->SetDown(true);
  EXPECT_TRUE(b[4]->Down());
  InjectClick(b[3], 15, 15);
  EXPECT_EQ(lastClicked, 3);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(b[3]->Down());
  EXPECT_FALSE(b[4]->Down());
  // Clicking the down button again keeps it down (no AllowAllUp) and still clicks.
  InjectClick(b[3], 15, 15);
  EXPECT_TRUE(b[3]->Down());
  EXPECT_EQ(clicks, 2);
  // A button outside any group never stays down.
  auto* plain = new TSpeedButton(f);
  plain->SetParent(f);
  plain->SetDown(true);
  EXPECT_FALSE(plain->Down());
}

}  // namespace
