// The main window built offscreen: layout, status bar, actions and settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/program_start.h"
#include "common/main_form_test.h"
#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/viewer/scene_viewer.h"
#include "platform/gui/application.h"

namespace {

using WindowTest = testing_support::MainFormTest;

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
  // The progress bar lives inside the status bar, so it moves along with it.
  EXPECT_EQ(Form->ProgressBar1->Parent(), Form->StatusBar1);
  ASSERT_EQ(Form->Menu(), Form->MainMenu1);
  EXPECT_EQ(Form->MainMenu1->Items()->Count(), 4);
  // The first size item belongs to 512 and has to agree with the size text above.
  EXPECT_TRUE(Form->SizeItems[0]->Checked());
}

TEST_F(WindowTest, StartUpShowsTheSphereAndUploadsAtIdle) {
  ASSERT_EQ(Form->GLFreeForm1->MeshObjects()->Count(), 1);
  // The default sphere has 2048 faces with three vertices of their own each.
  EXPECT_EQ(Form->GLFreeForm1->MeshObjects()->GetItem(0)->Vertices()->Count(), 6144);
  EXPECT_TRUE(Form->TextureDirty);
  // Called directly, since no message loop runs here. The upload waits for idle time: start-up
  // only sets TextureDirty, and the idle handler clears it.
  Form->ApplicationEvents1Idle();
  EXPECT_FALSE(Form->TextureDirty);
}

// Offscreen there is no GL context: the viewer must still be built and wired, rendering nothing.
TEST_F(WindowTest, ViewerShowsTheCameraWithTheUnlitTexture) {
  ASSERT_NE(Form->GLSceneViewer1, nullptr);
  EXPECT_EQ(Form->GLSceneViewer1->Camera(), Form->GLCamera1);
  EXPECT_EQ(Form->GLSceneViewer1->Buffer()->BackgroundColor(), platform::clGray);
  EXPECT_NEAR(Form->GLCamera1->FocalLength(), 100, 1e-3);
  // 2 * atan(225 / 100) is 132.075 degrees, where 100 is the focal length and 225 half of the 450
  // pixels that Panel4 is wide. A change to the layout or the focal length therefore shifts this
  // angle.
  EXPECT_NEAR(Form->GLSceneViewer1->FieldOfView(), 132.075, 0.5);
  EXPECT_NEAR(Form->GLDummyCube1->PitchAngle(), 90, 1e-3);
  EXPECT_NEAR(Form->GLFreeForm1->RollAngle(), -90, 1e-3);
  EXPECT_NEAR(Form->GLFreeForm1->TurnAngle(), -90, 1e-3);
  ASSERT_NE(Form->GLLightSource1, nullptr);
  // The light hangs on the camera, so it moves along with the view.
  EXPECT_EQ(Form->GLLightSource1->Parent(), Form->GLCamera1);
  engine3d::TGLMaterial* Mat = Form->GLFreeForm1->Material();
  EXPECT_EQ(Mat->BlendingMode(), engine3d::bmTransparency);
  // Lighting is off and the texture replaces the surface colour, so the model shows the texture's
  // own colours. Shading has to be in the texture already.
  EXPECT_TRUE(Mat->MaterialOptions().Contains(engine3d::TMaterialOption::moNoLighting));
  EXPECT_TRUE(Mat->MaterialOptions().Contains(engine3d::TMaterialOption::moIgnoreFog));
  EXPECT_TRUE(Mat->GetTexture()->Enabled());
  EXPECT_EQ(Mat->GetTexture()->TextureMode(), engine3d::TGLTextureMode::tmReplace);
  Form->ApplicationEvents1Idle();
  Form->GLSceneViewer1->Repaint();
}

TEST_F(WindowTest, ShadowMarksTheTextureAndBakeNeedsASource) {
  // Clears the flag left by start-up, so that it can only be the shading action that sets it
  // again.
  Form->ApplicationEvents1Idle();
  EXPECT_EQ(Form->ActTextureShading->ShortCut(), 16452);
  EXPECT_EQ(Form->ActTxcBake->ShortCut(), 16450);
  Form->ActTextureShading->Execute();
  EXPECT_TRUE(Form->TextureDirty);
  // Whether an action is enabled is worked out in Update, so it has to run before the check. No
  // source picture has been loaded at this point.
  Form->ActTxcBake->Update();
  EXPECT_FALSE(Form->ActTxcBake->Enabled());
}

TEST_F(WindowTest, PaneActionsToggleAndRename) {
  // Execute switches the pane and Update sets the caption to match, so each step needs both calls.
  // The pane starts hidden, which makes the first round show it.
  Form->ActObjRt->Execute();
  Form->ActObjRt->Update();
  EXPECT_TRUE(Form->Panel5->Visible());
  EXPECT_EQ(Form->ActObjRt->Caption(), "Hide Object Rotate Pane");
  Form->ActObjRt->Execute();
  Form->ActObjRt->Update();
  EXPECT_EQ(Form->ActObjRt->Caption(), "Show Object Rotate Pane");
}

TEST_F(WindowTest, WheelOverThePreviewScalesIt) {
  const double Before = Form->Settings.PreviewScale;
  // The handler gets screen coordinates and finds the control under them, so a point inside the
  // preview is converted first.
  const platform::TPoint P = Form->Image1->ClientToScreen(platform::TPoint{20, 20});
  bool Handled = false;
  Form->FormMouseWheel(Form, {}, 120, P, Handled);
  // One step of 120 multiplies the scale once by the wheel base: with a base of 1.1, a scale of 2
  // would become 2.2.
  EXPECT_DOUBLE_EQ(Form->Settings.PreviewScale, Before * Form->Settings.WheelZoomBase);
  // Over the 3D view the focal length moves and stays inside 50..300.
  const platform::TPoint V = Form->GLSceneViewer1->ClientToScreen(platform::TPoint{20, 20});
  // Far more steps than the way from 100 down to 50 needs, so the result shows the lower bound and
  // not a chance value.
  for (int i = 0; i < 100; ++i) Form->FormMouseWheel(Form, {}, -120, V, Handled);
  EXPECT_FLOAT_EQ(Form->GLCamera1->FocalLength(), 50.0f);
}

TEST_F(WindowTest, RotationRebuildsTheMeshFromTheRotatedCopy) {
  // Starts from a known angle, so that moving the track bar to 90 is a real change.
  Form->Settings.ObjRotX = 0;
  Form->TrackBar3->SetPosition(90);
  EXPECT_EQ(Form->Settings.ObjRotX, 90);
  auto* Mesh = Form->GLFreeForm1->MeshObjects()->GetItem(0);
  // Vertex 7 is corner 1 of face 2, as each face takes three vertices in a row: 2 * 3 + 1 = 7.
  const engine3d::TAffineVector V = Mesh->Vertices()->GetItem(7);
  const app::TDbl3D& W = Form->WorkModel.Faces[2].V[1];
  // The model keeps doubles and the mesh single precision, so the expected value is narrowed
  // before comparing.
  EXPECT_FLOAT_EQ(V.X, static_cast<float>(W.x));
  EXPECT_FLOAT_EQ(V.Y, static_cast<float>(W.y));
  EXPECT_FLOAT_EQ(V.Z, static_cast<float>(W.z));
}

TEST_F(WindowTest, SettingsSurviveARestart) {
  // Most values are set through the controls, as a user would, so the way from control to setting
  // is tested along with the storage.
  Form->SpeedButtons[3]->Click();
  Form->RGBakeType->SetItemIndex(1);
  Form->TrackBar1->SetPosition(5);
  Form->TrackBar2->SetPosition(14);
  Form->CheckBox1->SetChecked(false);
  // Set directly in the settings; after the restart the status bar must show this size, although
  // no size menu item was used.
  Form->Settings.TextureSize = 1024;
  Restart();
  // The button and the setting are checked apart, because a restart has to restore both from the
  // one stored value.
  EXPECT_TRUE(Form->SpeedButtons[3]->Down());
  EXPECT_EQ(Form->Settings.SourceDirection, 3);
  EXPECT_EQ(Form->RGBakeType->ItemIndex(), 1);
  EXPECT_EQ(Form->TrackBar1->Position(), 5);
  EXPECT_EQ(Form->TrackBar2->Position(), 14);
  EXPECT_FALSE(Form->CheckBox1->Checked());
  EXPECT_EQ(Form->StatusBar1->Panels(4).Text, "Size:1024x1024");
}

TEST(ProgramStart, OrderAndReverseShutdown) {
  std::vector<std::string> Names;
  for (const app::TProgramStep& S : app::ProgramSteps()) Names.push_back(S.Name);
  // Gives the position of a step, or Names.size() if it is missing. A missing name then fails as
  // the left side of a comparison below; Imaging, which stands only on the right, is covered by
  // the check of the last five.
  auto At = [&](const std::string& N) { return std::find(Names.begin(), Names.end(), N) - Names.begin(); };
  EXPECT_LT(At("Platform"), At("Engine.VectorLists"));
  EXPECT_LT(At("Engine.VectorLists"), At("Toolkit"));
  EXPECT_LT(At("Toolkit"), At("Engine.GLSceneGraph"));
  EXPECT_LT(At("Engine.GLSceneGraph"), At("Imaging"));
  // The application's own modules close the start-up, the program module last.
  ASSERT_GE(Names.size(), 5u);
  // Compares the tail as a whole, so a step added between or after these five breaks the test.
  // Five names must exist before stepping back from the end, hence the size check above.
  EXPECT_EQ(std::vector<std::string>(Names.end() - 5, Names.end()),
            (std::vector<std::string>{"Imaging", "SculptUnit", "TextureUnit", "SourceUnit", "Program"}));
}

}  // namespace

namespace {

TEST_F(WindowTest, SaveWithThePngFilterReplacesTheExtension) {
  // The script is a local variable, so it is detached below before the test ends.
  platform::TDialogScript Script;
  platform::SetDialogScript(&Script);
  std::string Title;
  // Plays the user in the save dialog. The title is copied out here, as the dialog is only at hand
  // during this call; the .tga name with filter 1 asks for a change of extension.
  Script.Answer([&](platform::TDialogRequest& R) {
    auto* D = static_cast<platform::TSaveDialog*>(R.Dialog);
    Title = D->Title;
    D->FileName = "/nonexistent-dir/y.tga";
    D->FilterIndex = 1;
    return 1;
  });
  Script.Answer(platform::IDOK);  // the error box, should the save fail
  Form->ActTextureSave->Execute();
  platform::SetDialogScript(nullptr);
  EXPECT_EQ(Title, "Save Texture");
  ASSERT_GE(Script.Requests.size(), 2u);
  // The folder does not exist: the error is shown and the status bar keeps its text.
  EXPECT_EQ(Script.Requests[1].Kind, "MessageBox");
  // Still without a name: only a save that succeeds may put one here.
  EXPECT_EQ(Form->StatusBar1->Panels(2).Text, "Texture: ");
}

}  // namespace

namespace {

// Filter 1 forces .png and filter 2 keeps the typed name, even x.png. Only the last extension is
// replaced, so a/b.c.tga becomes a/b.c.png, and a dot in a folder name does not count: dir.v2/name
// gets .png added.
TEST(SaveDialogName, PngFilterReplacesTheExtension) {
  struct Case {
    const char* Typed;
    int32_t Filter;
    const char* Written;
  } Cases[] = {{"y.tga", 1, "y.png"}, {"x.png", 2, "x.png"}, {"dir.v2/name", 1, "dir.v2/name.png"},
               {"a/b.c.tga", 1, "a/b.c.png"}, {"z.tga", 2, "z.tga"}};
  for (const Case& C : Cases) EXPECT_EQ(app::SaveDialogName(C.Typed, C.Filter), C.Written) << C.Typed;
}

}  // namespace
