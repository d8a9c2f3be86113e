// Menus and actions: shortcuts, idle-time updates, bound menu items and buttons.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/gui/actions.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/menus.h"

using namespace platform;

namespace {

// The texture menu's bake and adjustment-pane entries, an action list and a speed
// button bound to the bake action.
class MenusActionsTest : public guitest::GuiTest {
protected:
  // Everything made here is owned by the form, so the fixture's TearDown frees it all by deleting
  // Form. The base SetUp must run first, since it replaces the Application object.
  void SetUp() override {
    GuiTest::SetUp();
    TForm* f = MakeForm(400, 300);
    Actions = new TActionList(f);
    Bake = new TAction(f);
    Bake->SetActionList(Actions);
    Bake->Category = "Texture";
    Bake->SetCaption("Bake");
    // 16450 is Ctrl+B: 16384 for Ctrl plus 66 for 'B'.
    Bake->SetShortCut(16450);
    Bake->OnExecute = [this](TObject*) { ++Bakes; };
    // The handler finds its action through the sender and derives Enabled from SourceWidth, so a
    // test changes that number and lets an update carry it over.
    Bake->OnUpdate = [this](TObject* s) { static_cast<TAction*>(s)->SetEnabled(SourceWidth > 0); };
    Pane = new TAction(f);
    Pane->SetActionList(Actions);
    Pane->SetCaption("Show Adjustment Pane");
    Pane->OnExecute = [this](TObject*) { PaneShown = !PaneShown; };
    Pane->OnUpdate = [this](TObject* s) {
      auto* a = static_cast<TAction*>(s);
      a->SetEnabled(SourceWidth > 0);
      a->SetCaption(PaneShown ? "Hide Adjustment Pane" : "Show Adjustment Pane");
    };

    Menu = new TMainMenu(f);
    Texture = NewItem(f, "Texture");
    Menu->Items()->Add(Texture);
    BakeItem = new TMenuItem(f);
    // The item and the button below share one action; neither gets a caption, a shortcut or a
    // click handler of its own.
    BakeItem->SetAction(Bake);
    PaneItem = new TMenuItem(f);
    PaneItem->SetAction(Pane);
    Texture->Add(NewItem(f, "-"));
    Texture->Add(BakeItem);
    Texture->Add(PaneItem);
    f->SetMenu(Menu);

    Button = new TSpeedButton(f);
    Button->SetBounds(10, 10, 87, 30);
    Button->SetParent(f);
    Button->SetAction(Bake);
    f->Show();
  }

  TActionList* Actions;
  TAction *Bake, *Pane;
  TMainMenu* Menu;
  TMenuItem *Texture, *BakeItem, *PaneItem;
  TSpeedButton* Button;
  int Bakes = 0;
  // Stands at 0 at the start, so the first update disables both actions.
  int SourceWidth = 0;
  bool PaneShown = false;
};

TEST_F(MenusActionsTest, BoundItemsAndButtonsTakeTheActionsCaptionAndShortcut) {
  EXPECT_EQ(BakeItem->Caption(), "Bake");
  EXPECT_EQ(BakeItem->ShortCut(), 16450);
  EXPECT_EQ(Button->Caption(), "Bake");
  // A caption set on the action reaches its bound item and button at once, with no idle moment
  // needed.
  Bake->SetCaption("Bake now");
  EXPECT_EQ(BakeItem->Caption(), "Bake now");
  EXPECT_EQ(Button->Caption(), "Bake now");
}

TEST_F(MenusActionsTest, UpdateHandlersRunAtIdleAndChangeEnabledAndCaption) {
  Application->Idle();
  EXPECT_FALSE(Bake->Enabled());
  EXPECT_FALSE(BakeItem->Enabled());
  EXPECT_FALSE(Button->Enabled());
  EXPECT_FALSE(PaneItem->Enabled());
  SourceWidth = 256;
  PaneShown = true;
  EXPECT_FALSE(Bake->Enabled());  // nothing changes until the next idle moment
  Application->Idle();
  EXPECT_TRUE(Bake->Enabled());
  EXPECT_TRUE(Button->Enabled());
  EXPECT_EQ(PaneItem->Caption(), "Hide Adjustment Pane");
}

TEST_F(MenusActionsTest, IdleInTheEventLoopUpdatesActions) {
  SourceWidth = 1;
  // Terminating from OnIdle makes Run return after the first idle moment; otherwise the loop would
  // keep waiting for events.
  Application->OnIdle = [](TObject*, bool&) { Application->Terminate(); };
  Application->Run();
  EXPECT_TRUE(Bake->Enabled());
}

TEST_F(MenusActionsTest, ShortcutRunsTheActionOnceAndNothingWhileDisabled) {
  Application->Idle();
  InjectKey(Form, 'B', {TShiftStateItem::ssCtrl});
  EXPECT_EQ(Bakes, 0);
  // No Idle call follows this change, and Bake was disabled by the one above. The key press itself
  // must bring the action up to date before it is refused or run.
  SourceWidth = 10;
  InjectKey(Form, 'B', {TShiftStateItem::ssCtrl});
  // The action list and the bound menu item both know Ctrl+B, yet one key press may execute the
  // action only once.
  EXPECT_EQ(Bakes, 1);
  InjectKey(Form, 'B');  // no Ctrl: an ordinary key
  EXPECT_EQ(Bakes, 1);
}

TEST_F(MenusActionsTest, ClickingTheButtonOrTheItemExecutesOnce) {
  SourceWidth = 10;
  // The click needs an enabled button, and this idle moment runs the update that sees the new
  // width.
  Application->Idle();
  InjectClick(Button, 5, 5);
  EXPECT_EQ(Bakes, 1);
  BakeItem->Click();
  EXPECT_EQ(Bakes, 2);
  PaneItem->Click();
  EXPECT_TRUE(PaneShown);
}

TEST_F(MenusActionsTest, ActionListRemovalAndFreeingAreSafe) {
  // Deleting an action must clear the link in each bound item and button and take it out of its
  // list, leaving only Pane. The idle moment and key press below then go through lists that no
  // longer hold it.
  delete Bake;
  EXPECT_EQ(BakeItem->Action(), nullptr);
  EXPECT_EQ(Button->Action(), nullptr);
  EXPECT_EQ(Actions->ActionCount(), 1);
  Application->Idle();
  InjectKey(Form, 'B', {TShiftStateItem::ssCtrl});
  EXPECT_EQ(Bakes, 0);
}

TEST(Menus, RadioItemsCheckOneOfTheirGroupAndHiddenItemsStayOut) {
  TMainMenu menu(nullptr);
  auto* size = NewItem(&menu, "Size");
  menu.Items()->Add(size);
  TMenuItem* items[3];
  const int tags[3] = {512, 1024, 2048};
  int clicked = 0;
  for (int i = 0; i < 3; ++i) {
    items[i] = NewItem(&menu, std::to_string(tags[i]) + "x" + std::to_string(tags[i]));
    items[i]->SetTag(tags[i]);
    items[i]->SetRadioItem(true);
    // Checking a radio item unchecks the others with the same group index under the same parent,
    // so checking items[1] clears items[0].
    items[i]->SetGroupIndex(1);
    // One handler serves the three items and tells them apart by the sender's tag; clicking
    // items[0] therefore gives 512.
    items[i]->OnClick = [&](TObject* s) { clicked = static_cast<int>(static_cast<TMenuItem*>(s)->Tag()); };
    size->Add(items[i]);
  }
  items[2]->SetVisible(false);
  items[0]->SetChecked(true);
  items[1]->SetChecked(true);
  EXPECT_FALSE(items[0]->Checked());
  EXPECT_TRUE(items[1]->Checked());
  items[0]->Click();
  EXPECT_EQ(clicked, 512);
  EXPECT_EQ(size->Find("2048x2048"), items[2]);
  // A hidden item can still be found by caption and keeps its index among its siblings.
  EXPECT_EQ(items[2]->MenuIndex(), 2);
}

TEST(Menus, ShortcutOfAHiddenOrDisabledItemDoesNothing) {
  TMainMenu menu(nullptr);
  auto* top = NewItem(&menu, "Texture");
  menu.Items()->Add(top);
  int runs = 0;
  auto* item = NewItem(&menu, "Shadow", 16452);
  item->OnClick = [&](TObject*) { ++runs; };
  top->Add(item);
  // IsShortCut does more than test for a match: it also runs the item it finds. This call is the
  // single run counted at the end. 16452 is Ctrl+D, 16384 + 68.
  EXPECT_TRUE(menu.IsShortCut(16452));
  item->SetEnabled(false);
  EXPECT_FALSE(menu.IsShortCut(16452));
  item->SetEnabled(true);
  // The item itself is enabled and visible again, but a hidden parent switches off the shortcuts
  // beneath it.
  top->SetVisible(false);
  EXPECT_FALSE(menu.IsShortCut(16452));
  EXPECT_EQ(runs, 1);
}

TEST(Menus, FormKeepsItsClientSizeWhenTheMenuArrives) {
  TForm f(nullptr);
  f.SetClientWidth(933);
  f.SetClientHeight(575);
  const int32_t h = f.Height();
  // The menu is declared after the form that owns it, so it is destroyed first and the form does
  // not try to free a stack object.
  TMainMenu menu(&f);
  menu.Items()->Add(NewItem(&f, "File"));
  f.SetMenu(&menu);
  EXPECT_EQ(f.ClientHeight(), 575);
  // The menu bar is added to the outer height, so the client area keeps its 575.
  EXPECT_EQ(f.Height(), h + MenuBarHeight);
}

}  // namespace
