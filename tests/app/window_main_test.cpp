// The main window built offscreen: layout, status bar, actions and settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/program_start.h"
#include "engine3d/mesh/base_mesh.h"
#include "platform/gui/application.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new app::TMainFrm(nullptr);
    Form->AfterConstruction();
  }
  void TearDown() override { Form->Free(); }
  app::TMainFrm* Form = nullptr;
};

TEST_F(WindowTest, LayoutAndStatusBar) {
  EXPECT_EQ(Form->Caption(), "RAVELT");
  EXPECT_EQ(Form->ClientWidth(), 933);
  EXPECT_EQ(Form->ClientHeight(), 575);
  EXPECT_EQ(Form->Panel4->Width(), 450);
  EXPECT_FALSE(Form->Panel5->Visible());
  EXPECT_FALSE(Form->Panel3->Visible());
  EXPECT_EQ(Form->Panel2->Height(), 101);
  ASSERT_EQ(Form->StatusBar1->PanelCount(), 5);
  EXPECT_EQ(Form->StatusBar1->Panels(1).Text, "Sculpt: ");
  EXPECT_EQ(Form->StatusBar1->Panels(2).Text, "Texture: ");
  EXPECT_EQ(Form->StatusBar1->Panels(3).Text, "Source: ");
  EXPECT_EQ(Form->StatusBar1->Panels(4).Text, "Size:512x512");
  EXPECT_EQ(Form->ProgressBar1->Parent(), Form->StatusBar1);
}

TEST_F(WindowTest, StartUpShowsTheSphereAndUploadsAtIdle) {
  ASSERT_EQ(Form->GLFreeForm1->MeshObjects()->Count(), 1);
  EXPECT_EQ(Form->GLFreeForm1->MeshObjects()->GetItem(0)->Vertices()->Count(), 6144);
  EXPECT_TRUE(Form->TextureDirty);
  Form->ApplicationEvents1Idle();
  EXPECT_FALSE(Form->TextureDirty);
}

TEST_F(WindowTest, ShadowMarksTheTextureAndBakeNeedsASource) {
  Form->ApplicationEvents1Idle();
  EXPECT_EQ(Form->ActTextureShading->ShortCut(), 16452);
  EXPECT_EQ(Form->ActTxcBake->ShortCut(), 16450);
  Form->ActTextureShading->Execute();
  EXPECT_TRUE(Form->TextureDirty);
  Form->ActTxcBake->Update();
  EXPECT_FALSE(Form->ActTxcBake->Enabled());
}

TEST_F(WindowTest, PaneActionsToggleAndRename) {
  Form->ActObjRt->Execute();
  Form->ActObjRt->Update();
  EXPECT_TRUE(Form->Panel5->Visible());
  EXPECT_EQ(Form->ActObjRt->Caption(), "Hide Object Rotate Pane");
  Form->ActObjRt->Execute();
  Form->ActObjRt->Update();
  EXPECT_EQ(Form->ActObjRt->Caption(), "Show Object Rotate Pane");
}

TEST(ProgramStart, OrderAndReverseShutdown) {
  std::vector<std::string> Names;
  for (const app::TProgramStep& S : app::ProgramSteps()) Names.push_back(S.Name);
  auto At = [&](const std::string& N) { return std::find(Names.begin(), Names.end(), N) - Names.begin(); };
  EXPECT_LT(At("Platform"), At("Engine.VectorLists"));
  EXPECT_LT(At("Engine.VectorLists"), At("Toolkit"));
  EXPECT_LT(At("Toolkit"), At("Engine.GLSceneGraph"));
  EXPECT_LT(At("Engine.GLSceneGraph"), At("Imaging"));
  EXPECT_EQ(Names.back(), "Application");
}

}  // namespace
