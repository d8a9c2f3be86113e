// Open/save dialogs answered by the script; filters and the chosen filter index.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/gui/dialogs.h"

using namespace platform;

namespace {

// Checks the dialog classes without a user: a test queues an answer in Script, then executes the
// dialog or message box. A callable answer gets the request, may edit the dialog through r.Dialog,
// and returns the result; a plain number is the result itself. The test then reads the return
// value and the edited properties back from the dialog object.
class DialogsTest : public guitest::GuiTest {};

TEST(Filters, SplitIntoNamesAndPatterns) {
  const auto f = ParseFilter(
      "All File|*.tga;*.bmp;*.jpg;*.png;*.obj;*.txt|BMP File|*.bmp|TGA File|*.tga|JPEG File|*.jpg|PNG "
      "File|*.png|OBJ File|*.obj|Template File|*.txt");
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[0].Name, "All File");
  EXPECT_EQ(f[0].Patterns, (std::vector<std::string>{"*.tga", "*.bmp", "*.jpg", "*.png", "*.obj", "*.txt"}));
  EXPECT_EQ(f[6].Name, "Template File");
  EXPECT_TRUE(ParseFilter("").empty());
  // Names and patterns come in pairs, so the third part, a name with no pattern after it, is
  // dropped.
  EXPECT_EQ(ParseFilter("PNG File|*.png|Dangling").size(), 1u);
}

TEST_F(DialogsTest, SaveDialogGivesBackTheChosenFilterAndName) {
  TSaveDialog d(nullptr);
  d.Title = "Save Texture";
  d.Filter = "PNG File|*.png|TGA File|*.tga";
  Script.Answer([](TDialogRequest& r) {
    EXPECT_EQ(r.Kind, "SaveDialog");
    EXPECT_EQ(r.Caption, "Save Texture");
    auto* dlg = static_cast<TSaveDialog*>(r.Dialog);
    // FilterIndex counts from 1: it starts on the PNG entry, and 2 means the TGA one.
    EXPECT_EQ(dlg->FilterIndex, 1);
    dlg->FilterIndex = 2;
    dlg->FileName = "/tmp/x.png";
    return 1;
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.FilterIndex, 2);
  EXPECT_EQ(d.FileName, "/tmp/x.png");
}

TEST_F(DialogsTest, CancelledOrUnansweredDialogsReturnFalse) {
  TOpenDialog d(nullptr);
  d.Title = "Load Texture";
  // One answer for two Execute calls: the first takes the 0, the second finds none left, counts in
  // Unanswered and returns false too. Both are recorded in Requests.
  Script.Answer(0);
  EXPECT_FALSE(d.Execute());
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(Script.Unanswered, 1);
  ASSERT_EQ(Script.Requests.size(), 2u);
  EXPECT_EQ(Script.Requests[1].Kind, "OpenDialog");
}

TEST_F(DialogsTest, ColourAndFontDialogs) {
  TColorDialog c(nullptr);
  Script.Answer([](TDialogRequest& r) {
    static_cast<TColorDialog*>(r.Dialog)->Color = 0x0000FF;
    return 1;
  });
  ASSERT_TRUE(c.Execute());
  EXPECT_EQ(c.Color, 0x0000FF);
  TFontDialog f(nullptr);
  Script.Answer([](TDialogRequest& r) {
    EXPECT_EQ(r.Kind, "FontDialog");
    static_cast<TFontDialog*>(r.Dialog)->Font()->SetHeight(-12);
    return 1;
  });
  ASSERT_TRUE(f.Execute());
  EXPECT_EQ(f.Font()->Height(), -12);
}

TEST_F(DialogsTest, MessageBoxAnswers) {
  Script.Answer(IDYES);
  EXPECT_EQ(Application->MessageBox("Overwrite?", "RAVELT", MB_YESNO | MB_ICONQUESTION), IDYES);
  // Unanswered: the safe answer of the buttons shown.
  EXPECT_EQ(Application->MessageBox("Overwrite?", "RAVELT", MB_YESNO), IDNO);
  // With OK as the only button, an unanswered box gives IDOK.
  EXPECT_EQ(Application->MessageBox("Note", "RAVELT", MB_OK), IDOK);
}

}  // namespace
