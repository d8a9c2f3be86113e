// Base fixture of the X11 tests that drive the baker's main window: the program's own
// start-up on the X display, a fresh window per test (as MainFormTest gives it) and a timer
// that keeps the loop turning while the display maps windows and opens menus.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/program_start.h"
#include "common/main_form_test.h"
#include "gui_display.h"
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
  }
  void TearDown() override {
    Tick.reset();
    MainFormTest::TearDown();
  }

  static inline bool Ready = false;
  std::unique_ptr<platform::TTimer> Tick;
};

}  // namespace guix11
