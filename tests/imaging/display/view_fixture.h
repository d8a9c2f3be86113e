// Shared fixture of the display-control tests: the windowing layer offscreen and a form
// holding a view whose client area has a chosen size.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"

namespace viewtest {

class ViewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!getenv("XDG_RUNTIME_DIR")) {
      const std::string dir =
          (std::filesystem::temp_directory_path() / ("ravelt-view-" + std::to_string(getpid()))).string();
      std::filesystem::create_directories(dir);
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    // Started once and stopped when the whole program ends (main.cpp): stopping it between
    // suites lets the font engine make a headless application of its own for text measured
    // meanwhile, and a later window suite would then find no widget application.
    platform::InitGuiUnit();
  }
  void SetUp() override {
    delete platform::Application;
    platform::Application = new platform::TApplication(nullptr);
  }
  void TearDown() override {
    delete Form;
    Form = nullptr;
    platform::Application->ProcessMessages();
  }

  // A view on a form with a client area of W x H while no scroll bar shows (a client edge of
  // 2 pixels around it), its window made.
  imaging::TVoradIrView* MakeView(int32_t W = 100, int32_t H = 100) {
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(W + 100);
    Form->SetClientHeight(H + 100);
    auto* v = new imaging::TVoradIrView(Form);
    v->SetBounds(0, 0, W + 4, H + 4);
    v->SetParent(Form);
    v->HandleNeeded();
    return v;
  }

  // Gives the view's image the size W x H, each pixel (x, y) a colour of its own.
  static void LoadPattern(imaging::TVoradIrView* V, int32_t W, int32_t H) {
    imaging::TIEBitmap* b = V->GetIEBitmap();
    EXPECT_TRUE(b->Allocate(W, H, imaging::ie24RGB));
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        b->SetPixel24(x, y, imaging::TRGB{uint8_t(x * 7), uint8_t(y * 13), uint8_t((x + y) & 0xFF)});
    V->Update();
  }

  platform::TForm* Form = nullptr;
};

}  // namespace viewtest
