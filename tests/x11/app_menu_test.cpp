// The baker driven from its menu bar with the mouse on a real X server (run under
// xvfb-run): the user opens a menu, chooses a command whose work pumps the message loop
// (a model load, a bake, a texture size), answers its dialog and then goes on clicking.
// Twenty rounds of each: the program must survive every one and show what it loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "common/test_paths.h"
#include "engine3d/viewer/scene_viewer.h"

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
