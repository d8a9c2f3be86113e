// Base fixture of the X11 tests that drive the baker's main window: the program's own
// start-up on the X display, a fresh window per test (as MainFormTest gives it), a timer
// that keeps the loop turning while the display maps windows and opens menus, and the
// user's side of menus and file dialogs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "common/main_form_test.h"
#include "gui_display.h"
#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/timer.h"

namespace guix11 {

class AppWindowTest : public testing_support::MainFormTest {
protected:
  static void SetUpTestSuite() {
    if (!PrepareDisplaySession()) return;
    app::ProgramStartup();
    Ready = true;
  }
  // Derived fixtures return when IsSkipped() after calling this.
  void SetUp() override {
    if (!Ready) GTEST_SKIP() << "no X display";
    MainFormTest::SetUp();
    Tick = std::make_unique<platform::TTimer>(nullptr);
    Tick->SetInterval(5);
    Tick->OnTimer = [](platform::TObject*) {};
    platform::SetDialogScript(&Script);
  }
  void TearDown() override {
    platform::SetDialogScript(nullptr);
    Tick.reset();
    MainFormTest::TearDown();
  }

  // Runs the loop until nothing is waiting and the idle step has run.
  void Settle() {
    for (int i = 0; i < 5; ++i) platform::Application->HandleMessage();
  }
  template <class F>
  bool PumpUntil(F Condition, int Rounds = 400) {
    return guix11::PumpUntil(Condition, Rounds);
  }

  // Opens a top-level menu by mouse and chooses an item in it (Path: the items, sub-menus first).
  void Choose(const std::string& Menu, const std::vector<std::string>& Path) {
    ASSERT_TRUE(platform::InjectMenuBarClick(Form, Menu)) << Menu;
    ASSERT_TRUE(PumpUntil([] { return platform::OpenMenuCount() == 1; })) << Menu << " did not open";
    for (size_t i = 0; i < Path.size(); ++i) {
      ASSERT_TRUE(platform::InjectMenuClick(Path[i])) << Path[i] << " is not in the open menu";
      const int32_t Depth = static_cast<int32_t>(i) + 2;
      if (i + 1 == Path.size()) break;
      ASSERT_TRUE(PumpUntil([Depth] { return platform::OpenMenuCount() == Depth; })) << Path[i] << " did not open";
    }
    EXPECT_TRUE(PumpUntil([] { return platform::OpenMenuCount() == 0; })) << "the menu stayed open";
  }

  // The open dialog's answer: the named file, as a user picks it.
  void AnswerOpen(const std::string& Path) {
    Script.Answer([Path](platform::TDialogRequest& R) {
      static_cast<platform::TOpenDialog*>(R.Dialog)->FileName = Path;
      return 1;
    });
  }
  // The save dialog's answer: a typed name and the chosen file type (1 PNG, 2 TGA).
  void AnswerSave(const std::string& Path, int32_t FilterIndex) {
    Script.Answer([Path, FilterIndex](platform::TDialogRequest& R) {
      auto* d = static_cast<platform::TSaveDialog*>(R.Dialog);
      d->FileName = Path;
      d->FilterIndex = FilterIndex;
      return 1;
    });
  }

  static inline bool Ready = false;
  std::unique_ptr<platform::TTimer> Tick;
  platform::TDialogScript Script;
};

// The same, with the window shown and settled before each test.
class AppShownWindowTest : public AppWindowTest {
protected:
  void SetUp() override {
    AppWindowTest::SetUp();
    if (IsSkipped()) return;
    Form->Show();
    Settle();
  }
};

}  // namespace guix11
