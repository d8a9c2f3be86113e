// Shared fixture of the window tests: scripted dialogs, a manual clock, and forms
// freed after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gui/application.h"
#include "platform/gui/forms.h"

namespace guitest {

class ManualClock : public platform::TTimerClock {
public:
  int64_t NowMs() override { return Now; }
  int64_t Now = 1000;
};

class GuiTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fresh application object: a test may have terminated the last one.
    delete platform::Application;
    platform::Application = new platform::TApplication(nullptr);
    platform::Application->Title = "ravelt";
    platform::SetDialogScript(&Script);
    platform::Application->SetClock(&Clock);
  }
  void TearDown() override {
    delete Form;
    Form = nullptr;
    platform::Application->ProcessMessages();
    platform::Application->SetClock(nullptr);
    platform::SetDialogScript(nullptr);
  }
  // A shown form of the given client size, owned by the test.
  platform::TForm* MakeForm(int32_t W = 400, int32_t H = 300) {
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(W);
    Form->SetClientHeight(H);
    return Form;
  }

  platform::TDialogScript Script;
  ManualClock Clock;
  platform::TForm* Form = nullptr;
};

}  // namespace guitest
