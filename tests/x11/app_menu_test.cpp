// The baker driven from its menu bar with the mouse on a real X server (run under
// xvfb-run): the user opens a menu, chooses a command whose work pumps the message loop
// (a model load, a bake, a texture size), answers its dialog and then goes on clicking.
// Twenty rounds of each: the program must survive every one and show what it loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "common/test_paths.h"
#include "engine3d/viewer/scene_viewer.h"
#include "platform/gui/screen_capture.h"

namespace {

using platform::TShiftStateItem;

constexpr int Rounds = 20;

class AppMenu : public guix11::AppShownWindowTest {
protected:
  // What a user does between commands: orbits the view, clicks the preview and a direction
  // button, turns the wheel.
  void ClickAround(int Round) {
    auto* View = Form->GLSceneViewer1;
    const int32_t cx = View->ClientWidth() / 2, cy = View->ClientHeight() / 2;
    platform::InjectMouseDown(View, platform::TMouseButton::mbLeft, cx, cy);
    platform::InjectMouseMove(View, cx + 10, cy + 4, {TShiftStateItem::ssLeft});
    platform::InjectMouseUp(View, platform::TMouseButton::mbLeft, cx + 10, cy + 4);
    platform::InjectClick(Form->Image1, 30 + Round, 40);
    platform::InjectClick(Form->SpeedButtons[Round % 6], 15, 15);
    platform::InjectWheel(View, Round % 2 ? 120 : -120, cx, cy);
    Settle();
  }
};

TEST_F(AppMenu, LoadingModelsFromTheFileMenuAgainAndAgain) {
  struct Kind {
    const char* File;
    int32_t Faces;  // 2048 for a sculpt map and for the default sphere
  } Kinds[] = {
      {"assimp_torus.obj", 256},        // corners "v/vt/vn"
      {"no_texture_field.obj", 2048},   // corners "v": the default sphere
      {"assimp_no_uv.obj", 3},          // corners "v//vn"
      {"sphere_64x64.png", 2048},       // a sculpt map
  };
  for (const Kind& K : Kinds) {
    const std::string Path = testing_support::FixturePath(std::string("app/") + K.File);
    for (int Round = 0; Round < Rounds; ++Round) {
      AnswerOpen(Path);
      Choose("File", {"Load Sculpt/OBJ..."});
      Settle();
      ASSERT_EQ(Form->BaseModel.Count, K.Faces) << K.File << " round " << Round;
      EXPECT_FALSE(Form->Pump.Busy());
      EXPECT_TRUE(Form->ActFilespLoad->Enabled()) << "the actions stayed off after the load";
      ClickAround(Round);
    }
  }
}

TEST_F(AppMenu, BakingAndResizingFromTheTextureMenuAgainAndAgain) {
  AnswerOpen(testing_support::FixturePath("app/gradient_256x256.png"));
  Choose("Source", {"Load..."});
  Settle();
  ASSERT_TRUE(Form->HasSource());
  for (int Round = 0; Round < Rounds; ++Round) {
    Form->TextureDirty = false;
    Choose("Texture", {"Shadow"});
    EXPECT_TRUE(Form->TextureDirty) << "round " << Round;
    Settle();
    Form->TextureDirty = false;
    Choose("Texture", {"Bake"});
    EXPECT_TRUE(Form->TextureDirty) << "round " << Round;
    Settle();
    const char* Size = Round % 2 ? "512x512" : "1024x1024";
    Choose("Texture", {"Size", Size});
    Settle();
    EXPECT_EQ(Form->Settings.TextureSize, Round % 2 ? 512 : 1024);
    EXPECT_EQ(Form->ResultColor->Width(), Form->Settings.TextureSize);
    ClickAround(Round);
  }
}

}  // namespace

// A separator shows only its line: every pixel row of its area is either the menu's background
// or one unbroken run across most of the width (the line). A caption drawn beside the line (the
// "-" the item is made from) breaks that.
TEST_F(AppMenu, SeparatorsShowOnlyTheirLine) {
  int32_t seen = 0;
  for (const char* Menu : {"File", "Texture"}) {
    SCOPED_TRACE(Menu);
    ASSERT_TRUE(platform::InjectMenuBarClick(Form, Menu));
    ASSERT_TRUE(PumpUntil([] { return platform::OpenMenuCount() == 1; }));
    Settle();
    platform::TWindowSurface Shot;
    std::vector<platform::TRect> Lines;
    ASSERT_TRUE(platform::GrabOpenMenu(Shot, Lines));
    for (const platform::TRect& R : Lines) {
      ++seen;
      ASSERT_GT(R.Width(), 20);
      const uint32_t Background = Shot.Scanline(R.Top)[R.Left] & 0xFFFFFF;
      for (int32_t y = R.Top; y < R.Bottom; ++y) {
        const uint32_t* Row = Shot.Scanline(y);
        int32_t Runs = 0, Marked = 0;
        bool In = false;
        for (int32_t x = R.Left; x < R.Right; ++x) {
          const uint32_t p = Row[x] & 0xFFFFFF;
          const int32_t d = std::abs(int32_t(p & 255) - int32_t(Background & 255)) +
                            std::abs(int32_t((p >> 8) & 255) - int32_t((Background >> 8) & 255)) +
                            std::abs(int32_t(p >> 16) - int32_t(Background >> 16));
          const bool Mark = d > 24;
          Marked += Mark;
          if (Mark && !In) ++Runs;
          In = Mark;
        }
        EXPECT_TRUE(Marked == 0 || (Runs == 1 && Marked > R.Width() / 2))
            << "row " << y - R.Top << ": " << Runs << " runs, " << Marked << " marked pixels of " << R.Width();
      }
    }
    ASSERT_TRUE(platform::InjectMenuEscape());
    ASSERT_TRUE(PumpUntil([] { return platform::OpenMenuCount() == 0; }));
  }
  EXPECT_GE(seen, 2);
}
