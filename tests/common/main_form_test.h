// Base fixture of the tests that drive the program's main window: each test gets a fresh
// window over a registry that lives in memory, so no test sees another's settings.
// Header only: only the suites that link the application include it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/main_window.h"
#include "platform/system/registry.h"

namespace testing_support {

class MainFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Store = std::make_shared<platform::TMemoryRegistryStore>();
    platform::SetRegistryStoreForTesting(Store);
    Form = new app::TMainFrm(nullptr);
    Form->AfterConstruction();
  }
  void TearDown() override {
    if (Form) Form->Free();
    platform::SetRegistryStoreForTesting(nullptr);
  }
  // Closes the window and opens a new one over the same registry, as a second run of the
  // program would.
  void Restart() {
    Form->Free();
    Form = new app::TMainFrm(nullptr);
    Form->AfterConstruction();
  }

  std::shared_ptr<platform::TMemoryRegistryStore> Store;
  app::TMainFrm* Form = nullptr;
};

}  // namespace testing_support
