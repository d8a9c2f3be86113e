// The menu bar chosen from with the mouse while the chosen item's handler changes the
// menu, runs the message loop and even frees the form: the desktop objects under the
// running handler stay alive and the bar shows every change at once.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/menus.h"
#include "platform/gui/messages.h"

using namespace platform;

namespace {

class MenuBarTest : public guitest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    MakeForm(300, 200);
    Form->AfterConstruction();  // its OnDestroy runs when it goes
    Menu = new TMainMenu(Form);
    File = NewItem(Form, "&File");
    Menu->Items()->Add(File);
    Load = NewItem(Form, "Load...");
    Recent = NewItem(Form, "Recent");
    Recent->Add(NewItem(Form, "a.obj"));
    Exit = NewItem(Form, "Exit");
    File->Add(Load);
    File->Add(Recent);
    File->Add(NewItem(Form, "-"));
    File->Add(Exit);
    Exit->OnClick = [this](TObject*) { ++Exits; };
    Form->SetMenu(Menu);
    Form->Show();
  }

  // Opens File with the mouse and chooses Caption; false when it is not shown.
  bool Choose(const std::string& Caption) {
    if (!InjectMenuBarClick(Form, "File") || OpenMenuCount() != 1) return false;
    const bool shown = InjectMenuClick(Caption);
    // A choice that was not made leaves the menu open; a click on the bar closes it.
    if (OpenMenuCount() > 0) InjectMenuBarClick(Form, "File");
    return shown;
  }

  TMainMenu* Menu = nullptr;
  TMenuItem *File = nullptr, *Load = nullptr, *Recent = nullptr, *Exit = nullptr;
  int Exits = 0;
};

TEST_F(MenuBarTest, ChangesMadeByTheRunningHandlerShowAtOnce) {
  int loads = 0;
  TMenuItem* added = nullptr;
  Load->OnClick = [&](TObject*) {
    ++loads;
    // As a long operation's busy guard does, while the loop keeps running.
    Exit->SetEnabled(false);
    Load->SetCaption("Load again...");
    delete Recent;
    Recent = nullptr;
    added = NewItem(Form, "Added");
    added->OnClick = [&](TObject*) { ++loads; };
    File->Insert(0, added);
    for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  };
  ASSERT_TRUE(Choose("Load..."));
  EXPECT_EQ(loads, 1);
  Application->ProcessMessages();

  EXPECT_FALSE(Choose("Load...")) << "the old caption is still shown";
  EXPECT_FALSE(Choose("Recent")) << "a freed item is still shown";
  EXPECT_TRUE(Choose("Exit"));
  EXPECT_EQ(Exits, 0) << "a disabled item ran";
  EXPECT_TRUE(Choose("Added"));
  EXPECT_EQ(loads, 2);
  Exit->SetEnabled(true);
  EXPECT_TRUE(Choose("Exit"));
  EXPECT_EQ(Exits, 1);
  Exit->SetVisible(false);
  EXPECT_FALSE(Choose("Exit"));
}

TEST_F(MenuBarTest, ItemsShowTheStateTheirHandlerLeft) {
  Load->SetRadioItem(true);
  Load->SetChecked(true);
  Load->OnClick = [this](TObject*) { Exit->SetEnabled(false); };
  // Chosen again, a checked radio item stays checked, though the desktop toggles a
  // checkable entry by itself.
  ASSERT_TRUE(Choose("Load..."));
  ASSERT_TRUE(InjectMenuBarClick(Form, "File"));
  const TShownMenuItem load = ShownMenuItem("Load...");
  const TShownMenuItem exit = ShownMenuItem("Exit");
  InjectMenuBarClick(Form, "File");
  EXPECT_TRUE(load.Shown);
  EXPECT_TRUE(load.Checked);
  EXPECT_TRUE(exit.Shown);
  EXPECT_FALSE(exit.Enabled);
}

TEST_F(MenuBarTest, FormFreedByItsOwnItemWhileTheLoopRuns) {
  int destroyed = 0;
  Form->OnDestroy = [&](TObject*) { ++destroyed; };
  Load->OnClick = [&](TObject*) {
    Form->Release();
    // The release arrives here, while the menu that runs this handler is on the stack.
    for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  };
  ASSERT_TRUE(Choose("Load..."));
  Form = nullptr;  // gone, not the fixture's to free
  EXPECT_EQ(destroyed, 1);
  Application->ProcessMessages();
}

TEST_F(MenuBarTest, ModalFormReleasedByItsOwnHandlerGoesAfterShowModal) {
  SetDialogScript(nullptr);
  auto* dialog = new TForm(nullptr);
  dialog->AfterConstruction();
  int destroyed = 0;
  dialog->OnDestroy = [&](TObject*) { ++destroyed; };
  constexpr uint32_t WM_RELEASE_ME = WM_USER + 1, WM_DONE = WM_USER + 2;
  // The first message asks for the release, the second (queued after it) ends the dialog.
  dialog->SetMessageHandler(WM_RELEASE_ME, [&](TMessage&) {
    dialog->Release();
    PostMessage(dialog->Handle(), WM_DONE, 0, 0);
  });
  dialog->SetMessageHandler(WM_DONE, [&](TMessage&) { dialog->SetModalResult(mrOk); });
  PostMessage(dialog->Handle(), WM_RELEASE_ME, 0, 0);
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(destroyed, 0) << "freed while its modal loop ran";
  EXPECT_EQ(Application->ModalLevel(), 0);
  Application->ProcessMessages();
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
