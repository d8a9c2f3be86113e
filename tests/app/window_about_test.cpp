// The about box and the two ways to the project's web page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/about_box.h"
#include "app/main_window.h"
#include "platform/gui/application.h"
#include "platform/system/registry.h"
#include "platform/system/shell.h"

namespace {

// Builds the main window with its outside contacts replaced: registry, web page opener and
// dialogs. Opened addresses collect in Launched and dialogs in Script.
class AboutTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::SetRegistryStoreForTesting(std::make_shared<platform::TMemoryRegistryStore>());
    // Records the last argument, which is the address, and reports success without starting a
    // program.
    platform::SetShellLauncherForTesting([this](const std::vector<std::string>& Argv) {
      Launched.push_back(Argv.back());
      return true;
    });
    platform::SetDialogScript(&Script);
    Form = new app::TMainFrm(nullptr);
    Form->AfterConstruction();
  }
  void TearDown() override {
    // The window goes first, while the replacements are still installed. They must then be
    // removed, because the launcher holds this fixture's pointer and the dialog script is one of
    // its members.
    Form->Free();
    platform::SetDialogScript(nullptr);
    platform::SetShellLauncherForTesting({});
    platform::SetRegistryStoreForTesting(nullptr);
  }
  platform::TDialogScript Script;
  std::vector<std::string> Launched;
  app::TMainFrm* Form = nullptr;
};

// The caption is read only after three openings, so a version appended again at each opening would
// be noticed.
TEST_F(AboutTest, ShowsTheVersionOnceHoweverOftenItOpens) {
  for (int i = 0; i < 3; ++i) Script.Answer(platform::mrOk);
  for (int i = 0; i < 3; ++i) Form->ActHelpAbout->Execute();
  ASSERT_EQ(Script.Requests.size(), 3u);
  EXPECT_EQ(Script.Requests[0].Kind, "ShowModal");
  EXPECT_EQ(Script.Requests[0].Caption, "Version infomation");
  ASSERT_NE(app::AboutBox, nullptr);
  // The project's version, handed over by the build.
  EXPECT_EQ(app::AboutBox->ProductName->Caption(), "RAVELT Ver.2.5.24.522");
  EXPECT_EQ(app::AboutBox->ClientWidth(), 299);
  EXPECT_EQ(app::AboutBox->ClientHeight(), 199);
  EXPECT_EQ(app::AboutBox->BorderStyle(), platform::TFormBorderStyle::bsDialog);
  EXPECT_TRUE(app::AboutBox->OKButton->Default);
  EXPECT_EQ(app::AboutBox->OKButton->ModalResult, platform::mrOk);
  EXPECT_EQ(app::AboutBox->ProductName2->Caption(), "- Sculpted Prim Texture Maker -");
  // Every label fits the bevelled panel.
  for (platform::TLabel* L : {app::AboutBox->ProductName, app::AboutBox->L1, app::AboutBox->Label1,
                              app::AboutBox->Label3})
    EXPECT_LE(L->Left() + L->Canvas()->TextWidth(L->Caption()), app::AboutBox->Panel1->Width()) << L->Caption();
  // The box goes with the window that made it.
  Form->Free();
  // Cleared so that nothing uses the freed window. A new one is made below because TearDown frees
  // Form.
  Form = nullptr;
  EXPECT_EQ(app::AboutBox, nullptr);
  Form = new app::TMainFrm(nullptr);
  Form->AfterConstruction();
}

TEST_F(AboutTest, WebSiteActionAndLinkOpenTheOneAddress) {
  Form->ActHelpWeb->Execute();
  Script.Answer(platform::mrOk);
  Form->ActHelpAbout->Execute();
  // The box has been answered by now, but the object stays until its window goes, so its link can
  // still be clicked.
  app::AboutBox->L1->Click();
  EXPECT_EQ(app::AboutBox->L1->Cursor(), platform::crHandPoint);
  EXPECT_EQ(Launched, (std::vector<std::string>{app::WebSiteAddress, app::WebSiteAddress}));
  // A message box would have found no answer queued and been counted here.
  EXPECT_EQ(Script.Unanswered, 0) << "a message was shown although the page opened";
}

TEST_F(AboutTest, WithoutAnOpenerTheUserIsTold) {
  // Replaces the launcher from SetUp with one that always reports failure.
  platform::SetShellLauncherForTesting([](const std::vector<std::string>&) { return false; });
  Form->ActHelpWeb->Execute();
  Script.Answer(platform::mrOk);
  Form->ActHelpAbout->Execute();
  app::AboutBox->L1->Click();
  const std::string Told = std::string("Cannot open the web page ") + app::WebSiteAddress +
                           ": the desktop's opener (xdg-open) could not be started.";
  std::vector<std::string> Boxes;
  for (const platform::TDialogRequest& R : Script.Requests)
    if (R.Kind == "MessageBox") Boxes.push_back(R.Text);
  // One message comes from the menu action and one from the link, with the same text. The about
  // box itself is in Requests too, but as another kind.
  EXPECT_EQ(Boxes, (std::vector<std::string>{Told, Told}));
}

}  // namespace
