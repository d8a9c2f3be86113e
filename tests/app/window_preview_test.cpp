// The main window's preview pane, its gestures and nudges, the bakes started from the
// window and the busy guard, built offscreen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app_test_support.h"
#include "common/main_form_test.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/texture/gl_bitmap32.h"
#include "engine3d/texture/gl_texture.h"
#include "platform/gui/application.h"
#include "platform/gui/input_injection.h"
#include "platform/rtl/file_utils.h"
#include "common/test_paths.h"

namespace {

using platform::TMouseButton;

// Builds a fresh main window for each test and drives it mostly through the handlers and actions a
// user's input would trigger, then checks settings, placement, cursors, bitmaps and action states.
// View fixes the zoom and scroll, so that Press, Move and Release can use control pixels whose
// place in the 256-unit preview is known. Dialogs are answered in order from a script that the
// test body owns. Bakes only mark the texture as changed, and the idle step passes it to the 3D
// view, so tests call that step by hand. Tests of the busy state bracket their input with
// BeginBusy and EndBusy.
class WindowPreview : public testing_support::MainFormTest {
protected:
  void TearDown() override {
    // The scripts are locals of the test bodies and are gone by now, so the pointer is dropped
    // before the base class frees the window.
    platform::SetDialogScript(nullptr);
    MainFormTest::TearDown();
  }
  // Zoom and scroll as given, then a redraw (which keeps them when they fit).
  void View(double Scale, int32_t ScrollX, int32_t ScrollY) {
    Form->Settings.PreviewScale = Scale;
    Form->Settings.PreviewScrollX = ScrollX;
    Form->Settings.PreviewScrollY = ScrollY;
    Form->DrawPreview();
    // These checks catch a view that the redraw had to change, on which the caller's pixel numbers
    // would not hold. A failed ASSERT leaves only this helper; the test itself goes on.
    ASSERT_DOUBLE_EQ(Form->Settings.PreviewScale, Scale);
    ASSERT_EQ(Form->Settings.PreviewScrollX, ScrollX);
    ASSERT_EQ(Form->Settings.PreviewScrollY, ScrollY);
  }
  // Calls the handler itself, so a point outside the control, such as (-20, -20), reaches it too.
  void Press(TMouseButton B, int32_t X, int32_t Y) { Form->Image1->OnMouseDown(Form->Image1, B, {}, X, Y); }
  void Move(int32_t X, int32_t Y) { Form->Image1->OnMouseMove(Form->Image1, {}, X, Y); }
  void Release(TMouseButton B, int32_t X, int32_t Y) { Form->Image1->OnMouseUp(Form->Image1, B, {}, X, Y); }
  // Answers the next open dialog with Name.
  void OpenWith(platform::TDialogScript& Script, const std::string& Name) {
    // Name is captured by value because the answer runs later, when an action opens the dialog.
    Script.Answer([Name](platform::TDialogRequest& R) {
      static_cast<platform::TOpenDialog*>(R.Dialog)->FileName = Name;
      return 1;
    });
  }
  std::vector<uint8_t> ShownTexture() {
    // Reads the image held by the 3D view's material, not ResultColor, so a finished bake shows
    // here only after the idle step has handed it over.
    engine3d::TGLBitmap32* B = Form->GLFreeForm1->Material()->GetTexture()->Image()->GetBitmap32(GL_TEXTURE_2D);
    std::vector<uint8_t> Bytes;
    // A blank image gives an empty result. Two empty results compare equal, so a test that relies
    // on equality must first make sure there are bytes.
    if (B->Blank()) return Bytes;
    for (int32_t y = 0; y < Form->Settings.TextureSize; ++y) {
      const uint8_t* Row = B->ScanLine(y);
      // Four bytes a pixel: a 512 texture gives 512 * 512 * 4 = 1048576 bytes.
      Bytes.insert(Bytes.end(), Row, Row + Form->Settings.TextureSize * 4);
    }
    return Bytes;
  }
};

bool White(app_test::TPx P) { return P.r == 255 && P.g == 255 && P.b == 255; }

TEST_F(WindowPreview, FitsTheControlAndDarkensTheObjectByDepth) {
  platform::TBitmap* B = Form->Image1->Picture()->Bitmap();
  ASSERT_GT(Form->Image1->Width(), 0);
  EXPECT_EQ(B->Width(), Form->Image1->Width());
  EXPECT_EQ(B->Height(), Form->Image1->Height());
  // The preview is composed at 256 x 256, so this is the scale at which it just fits the control's
  // shorter side.
  const double Fit = std::min(B->Width(), B->Height()) / 256.0;
  EXPECT_GE(Form->Settings.PreviewScale, Fit);
  // The default sphere covers the middle of the white preview, not its corner.
  const app_test::TPx Mid = app_test::PixelAt(Form->Source.ComposedPreview, 128, 128);
  EXPECT_LT(Mid.r, 255);
  EXPECT_TRUE(White(app_test::PixelAt(Form->Source.ComposedPreview, 2, 2)));
  // The control's bitmap shows it scaled: the sphere's middle is dark there too.
  const int32_t c = static_cast<int32_t>(128 * Form->Settings.PreviewScale) - Form->Settings.PreviewScrollX;
  const int32_t r = static_cast<int32_t>(128 * Form->Settings.PreviewScale) - Form->Settings.PreviewScrollY;
  EXPECT_LT(app_test::PixelAt(*B, c, r).r, 255);
}

TEST_F(WindowPreview, FrameDragsMoveTheCornerOrTheWholeFrame) {
  struct Case {
    const char* What;
    int32_t X, Y;  // press, on the frame drawn at scale 2 from (0, 0) to (512, 512)
    int32_t Mode;
    double Ox, Oy, W, H;  // placement after moving by (+10, +6) screen pixels
  } Cases[] = {
      {"top-left", 1, 2, 0, 5, 3, 251, 253},      {"top-right", 510, 2, 1, 0, 3, 261, 253},
      {"bottom-left", 2, 510, 2, 5, 0, 251, 259}, {"bottom-right", 512, 512, 3, 0, 0, 261, 259},
      {"inside", 100, 100, 4, 5, 3, 256, 256},    {"outside", -20, -20, -1, 0, 0, 256, 256},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // Each case starts from the full 256 x 256 frame, otherwise the drags would add up and the
    // expected numbers would fail.
    Form->Source.ResetSourcePlacement();
    View(2, 0, 0);
    Press(TMouseButton::mbLeft, C.X, C.Y);
    EXPECT_EQ(Form->Source.SrcDragMode, C.Mode);
    Move(C.X + 10, C.Y + 6);
    Release(TMouseButton::mbLeft, C.X + 10, C.Y + 6);
    // -1 means no drag, both after a release and after a press that hit nothing.
    EXPECT_EQ(Form->Source.SrcDragMode, -1);
    const app::TSourcePlacement& P = Form->Source.Placement;
    EXPECT_DOUBLE_EQ(P.SrcOffsetX, C.Ox);
    EXPECT_DOUBLE_EQ(P.SrcOffsetY, C.Oy);
    EXPECT_DOUBLE_EQ(P.SrcWidth, C.W);
    EXPECT_DOUBLE_EQ(P.SrcHeight, C.H);
  }
}

TEST_F(WindowPreview, ZoomedAndScrolledFrameCornerIsHitWhereItIsDrawn) {
  Form->Source.Placement = {30, 20, 100, 100};
  View(4, 100, 50);  // the top-left corner is drawn at (120 - 100, 80 - 50)
  // No button is down, so these moves only choose the cursor. (21, 31) is one pixel from the
  // corner drawn at (20, 30), and (200, 200) lies inside the frame, which ends at (130 * 4 - 100,
  // 120 * 4 - 50) = (420, 430).
  Move(21, 31);
  EXPECT_EQ(Form->Image1->Cursor(), platform::crSizeNWSE);
  Move(200, 200);
  EXPECT_EQ(Form->Image1->Cursor(), platform::crSizeAll);
  Move(10, 10);
  EXPECT_EQ(Form->Image1->Cursor(), platform::crDefault);
  // The press misses the drawn corner by two pixels each way, and the drag must count from the
  // press: (8, 4) / 4 moves the offset by (2, 1) and takes 2 off the width. Snapping the corner to
  // the pointer would give (30 + 100) / 4 = 32.5 instead of 32.
  Press(TMouseButton::mbLeft, 22, 28);
  Move(30, 32);
  Release(TMouseButton::mbLeft, 30, 32);
  EXPECT_DOUBLE_EQ(Form->Source.Placement.SrcOffsetX, 32);
  EXPECT_DOUBLE_EQ(Form->Source.Placement.SrcOffsetY, 21);
  EXPECT_DOUBLE_EQ(Form->Source.Placement.SrcWidth, 98);
}

// A press in the control's first column with no scroll gives an anchor of 0; it pans all the same.
TEST_F(WindowPreview, RightDragPansFromAnyPressAndEndsOnRelease) {
  View(4, 0, 0);
  Press(TMouseButton::mbRight, 0, 0);
  EXPECT_EQ(Form->Image1->Cursor(), platform::crHandPoint);
  // The scroll grows as the pointer moves left or up: the anchor 0 less -30 gives 30, and 0 less
  // -40 gives 40.
  Move(-30, -40);
  EXPECT_EQ(Form->Settings.PreviewScrollX, 30);
  EXPECT_EQ(Form->Settings.PreviewScrollY, 40);
  Release(TMouseButton::mbRight, -30, -40);
  EXPECT_EQ(Form->Image1->Cursor(), platform::crDefault);
  // With the pan ended this move must do nothing; a pan still running would scroll to 60.
  Move(-60, -60);
  EXPECT_EQ(Form->Settings.PreviewScrollX, 30);
  // The pan never touched the placement.
  EXPECT_DOUBLE_EQ(Form->Source.Placement.SrcOffsetX, 0);
  EXPECT_DOUBLE_EQ(Form->Source.Placement.SrcWidth, 256);
}

TEST_F(WindowPreview, NudgeButtonsMoveAndSizeThePictureByOnePixel) {
  Form->Source.LoadSource(app_test::AppFixture("gradient_256x256.png"), *Form->SourcePreview, *Form->SourceImage);
  // Makes sure column 0 shows the picture at first, so that white there after the nudge means
  // something.
  ASSERT_FALSE(White(app_test::PixelAt(*Form->SourcePreview, 0, 100)));
  struct Case {
    platform::TSpeedButton* Button;
    double app::TSourcePlacement::*Field;
    double Delta;
  } Cases[] = {
      {Form->SBOLeft, &app::TSourcePlacement::SrcOffsetX, -1}, {Form->SBORight, &app::TSourcePlacement::SrcOffsetX, 1},
      {Form->SBOUp, &app::TSourcePlacement::SrcOffsetY, -1},   {Form->SBODown, &app::TSourcePlacement::SrcOffsetY, 1},
      {Form->SBZLeft, &app::TSourcePlacement::SrcWidth, -1},   {Form->SBZRight, &app::TSourcePlacement::SrcWidth, 1},
      {Form->SBZUp, &app::TSourcePlacement::SrcHeight, -1},    {Form->SBZDown, &app::TSourcePlacement::SrcHeight, 1},
  };
  for (const Case& C : Cases) {
    // Read anew for each button, since the clicks add up; the second button of each pair undoes
    // the first.
    const double Before = Form->Source.Placement.*C.Field;
    C.Button->Click();
    EXPECT_DOUBLE_EQ(Form->Source.Placement.*C.Field, Before + C.Delta) << C.Button->Tag();
    EXPECT_EQ(C.Button->Width(), 24);
    EXPECT_FALSE(C.Button->Glyph()->Empty());
  }
  // Moved right by one pixel, the picture leaves the preview's first column white.
  Form->Source.ResetSourcePlacement();
  // The offset goes from 0 to 1, so the picture starts at column 1 and column 0 shows the white
  // ground.
  Form->SBORight->Click();
  EXPECT_TRUE(White(app_test::PixelAt(*Form->SourcePreview, 0, 100)));
  EXPECT_FALSE(White(app_test::PixelAt(*Form->SourcePreview, 1, 100)));
}

TEST_F(WindowPreview, DirectionButtonAndModelLoadRedrawThePreview) {
  platform::TDialogScript Script;
  platform::SetDialogScript(&Script);
  OpenWith(Script, app_test::AppFixture("cylinder_32x128.png"));
  Form->ActFilespLoad->Execute();
  EXPECT_EQ(Form->StatusBar1->Panels(1).Text, "Sculpt: cylinder_32x128.png");
  platform::TBitmap Along;
  // A copy is needed because the click redraws ComposedPreview itself; a reference would compare
  // the new picture with itself.
  Along.Assign(&Form->Source.ComposedPreview);
  // The same cylinder seen from the side covers other pixels than seen along its axis.
  Form->SpeedButtons[2]->Click();
  EXPECT_EQ(Form->Settings.SourceDirection, 2);
  int32_t Differ = 0;
  // Every fourth pixel each way gives 64 * 64 = 4096 samples, of which more than 100 must differ.
  for (int32_t y = 0; y < 256; y += 4)
    for (int32_t x = 0; x < 256; x += 4)
      Differ += app_test::PixelAt(Along, x, y).r != app_test::PixelAt(Form->Source.ComposedPreview, x, y).r;
  EXPECT_GT(Differ, 100);
}

TEST_F(WindowPreview, SourceLoadEnablesTheBakeAndResetTakesItBack) {
  platform::TDialogScript Script;
  platform::SetDialogScript(&Script);
  // The actions' enabled state is refreshed by hand here, as no message loop runs to do it.
  Form->UpdateActions();
  EXPECT_FALSE(Form->ActTxcBake->Enabled());
  EXPECT_FALSE(Form->ActSrcOfZm->Enabled());
  OpenWith(Script, app_test::AppFixture("gradient_256x256.png"));
  Form->ActSrcLoad->Execute();
  EXPECT_EQ(Script.Requests.at(0).Caption, "Load Src Texture");
  EXPECT_EQ(Form->StatusBar1->Panels(3).Text, "Source: gradient_256x256.png");
  // This corner is white with the sphere alone, so another colour here comes from the loaded
  // picture.
  EXPECT_FALSE(White(app_test::PixelAt(Form->Source.ComposedPreview, 2, 2)));
  Form->UpdateActions();
  for (platform::TAction* A : {Form->ActTxcBake, Form->ActSrcFlip0, Form->ActSrcFlip1, Form->ActSrcFlip2,
                               Form->ActSrcOfZm})
    EXPECT_TRUE(A->Enabled()) << A->Caption();

  // A file that cannot be read: the error is shown, the status bar keeps the old name.
  OpenWith(Script, "/nonexistent-dir/missing.png");
  // The answers are used in order: the first names the file, the second closes the error message
  // that the failed load raises.
  Script.Answer(platform::IDOK);
  Form->ActSrcLoad->Execute();
  EXPECT_EQ(Script.Requests.back().Kind, "MessageBox");
  EXPECT_EQ(Form->StatusBar1->Panels(3).Text, "Source: gradient_256x256.png");

  // A placement other than the default, so that the width of 256 below proves the reset.
  Form->Source.Placement = {10, 10, 50, 50};
  Form->ActSrcInit->Execute();
  EXPECT_EQ(Form->StatusBar1->Panels(3).Text, "Source: ");
  EXPECT_DOUBLE_EQ(Form->Source.Placement.SrcWidth, 256);
  EXPECT_TRUE(White(app_test::PixelAt(*Form->SourcePreview, 2, 2)));
  EXPECT_TRUE(White(app_test::PixelAt(Form->Source.ComposedPreview, 2, 2)));
  Form->UpdateActions();
  EXPECT_FALSE(Form->ActTxcBake->Enabled());
}

TEST_F(WindowPreview, CtrlBBakesOnlyWithASourcePicture) {
  // Hands the first texture over and leaves nothing pending, so a dirty flag seen later comes from
  // the shortcut.
  Form->ApplicationEvents1Idle();
  const std::vector<uint8_t> Before = ShownTexture();
  Form->UpdateActions();
  // 16450 is 16384 + 66, the Ctrl bit plus the code of 'B'; 16452 is the same with 'D', 68.
  Form->IsShortCut(16450);
  EXPECT_FALSE(Form->TextureDirty);
  // Executed directly despite the disabled state, it still leaves the texture alone.
  Form->ActTxcBakeExecute(Form->ActTxcBake);
  EXPECT_FALSE(Form->TextureDirty);

  app_test::MakeBitmap(*Form->SourceImage, 8, 8, [](int32_t, int32_t) { return std::array<uint8_t, 3>{250, 0, 0}; });
  Form->UpdateActions();
  ASSERT_TRUE(Form->ActTxcBake->Enabled());
  EXPECT_TRUE(Form->IsShortCut(16450));
  EXPECT_TRUE(Form->TextureDirty);
  EXPECT_EQ(Form->StatusBar1->Panels(2).Text, "Texture: ");
  int32_t Red = 0;
  // Samples every eighth pixel, 64 * 64 = 4096 in all. The picture has one colour, so the baked
  // pixels counted must match it exactly.
  for (int32_t y = 0; y < 512; y += 8)
    for (int32_t x = 0; x < 512; x += 8) {
      const app_test::TPx P = app_test::PixelAt(*Form->ResultColor, x, y);
      Red += P.r == 250 && P.g == 0 && P.b == 0;
    }
  EXPECT_GT(Red, 100);
  Form->ApplicationEvents1Idle();
  EXPECT_NE(ShownTexture(), Before);
}

TEST_F(WindowPreview, CtrlDChangesTheShownTextureAtTheNextIdle) {
  Form->ApplicationEvents1Idle();
  const std::vector<uint8_t> Before = ShownTexture();
  // Without bytes the equality check below would hold for two empty results and prove nothing.
  ASSERT_FALSE(Before.empty());
  Form->UpdateActions();
  EXPECT_TRUE(Form->IsShortCut(16452));
  EXPECT_EQ(ShownTexture(), Before);  // not before the idle step
  Form->ApplicationEvents1Idle();
  EXPECT_NE(ShownTexture(), Before);
}

TEST_F(WindowPreview, BusyWindowDisablesActionsAndDefersClosing) {
  // With a source picture the bake would be enabled, so finding it off below is due to the busy
  // state alone.
  app_test::MakeBitmap(*Form->SourceImage, 8, 8, [](int32_t, int32_t) { return std::array<uint8_t, 3>{1, 2, 3}; });
  Form->ApplicationEvents1Idle();
  Form->Pump.BeginBusy();
  // The idle-time update handlers must not switch the bake back on mid-operation.
  Form->UpdateActions();
  for (int i = 0; i < Form->ActionList1->ActionCount(); ++i)
    EXPECT_FALSE(Form->ActionList1->Actions(i)->Enabled()) << Form->ActionList1->Actions(i)->Caption();
  Form->IsShortCut(16452);
  EXPECT_FALSE(Form->TextureDirty);  // no shading bake started
  // A close asked for during work is refused but remembered; EndBusy then carries it out.
  EXPECT_FALSE(Form->CloseQuery());
  EXPECT_TRUE(Form->Pump.ClosePending());
  EXPECT_FALSE(Form->Closing);
  Form->Pump.EndBusy();
  EXPECT_TRUE(Form->Closing);  // the deferred close ran
  EXPECT_TRUE(Form->ActTxcBake->Enabled());
  // Without a source picture the end of the work leaves the bake off.
  Form->ActSrcInit->Execute();
  Form->Pump.BeginBusy();
  Form->Pump.EndBusy();
  EXPECT_FALSE(Form->ActTxcBake->Enabled());
  EXPECT_TRUE(Form->ActTextureShading->Enabled());
}

// The same gestures as the desktop delivers them to the shown window.
TEST_F(WindowPreview, DesktopInputReachesThePreviewAndTheShortcuts) {
  using namespace platform;
  // The window is shown and its waiting messages handled first, since the injected input goes
  // through the desktop's delivery and not straight to the handlers.
  Form->Show();
  Application->ProcessMessages();
  View(2, 0, 0);
  InjectWheel(Form->Image1, 120, 50, 50);
  // 120 is one wheel notch, which multiplies the scale by the zoom base once. The next View puts
  // the scale back to 2 for the drag.
  EXPECT_DOUBLE_EQ(Form->Settings.PreviewScale, 2 * Form->Settings.WheelZoomBase);
  View(2, 0, 0);
  InjectMouseDown(Form->Image1, TMouseButton::mbLeft, 1, 1);
  InjectMouseMove(Form->Image1, 11, 7, TShiftState{TShiftStateItem::ssLeft});
  InjectMouseUp(Form->Image1, TMouseButton::mbLeft, 11, 7);
  EXPECT_DOUBLE_EQ(Form->Source.Placement.SrcOffsetX, 5);
  EXPECT_DOUBLE_EQ(Form->Source.Placement.SrcHeight, 253);
  View(4, 0, 0);
  InjectMouseDown(Form->Image1, TMouseButton::mbRight, 100, 100);
  // The pointer goes 40 left and 20 up, so the scroll becomes (40, 20).
  InjectMouseMove(Form->Image1, 60, 80, TShiftState{TShiftStateItem::ssRight});
  InjectMouseUp(Form->Image1, TMouseButton::mbRight, 60, 80);
  EXPECT_EQ(Form->Settings.PreviewScrollX, 40);
  EXPECT_EQ(Form->Settings.PreviewScrollY, 20);

  // Clears the dirty flag and refreshes the actions, so the keys below start from a known state:
  // no source picture for Ctrl+B, nothing pending for Ctrl+D.
  Form->ApplicationEvents1Idle();
  Form->UpdateActions();
  InjectKey(Form, 'B', TShiftState{TShiftStateItem::ssCtrl});
  EXPECT_FALSE(Form->TextureDirty);
  InjectKey(Form, 'D', TShiftState{TShiftStateItem::ssCtrl});
  EXPECT_TRUE(Form->TextureDirty);
}

// What the pumped messages of a running bake may reach: nothing that frees its textures or
// changes the model or the placement it reads.
TEST_F(WindowPreview, BusyWindowKeepsTexturesModelAndPlacementStill) {
  // Kept only to compare addresses: a size change that replaced the bitmap would leave this
  // pointer dangling.
  platform::TBitmap* Colour = Form->ResultColor.get();
  const double FaceX = Form->WorkModel.Faces[2].V[1].x;
  Form->Pump.BeginBusy();
  // Calls the handler directly, past the item's own enabled state, so the handler itself has to
  // refuse while work runs.
  Form->SizeItems[1]->OnClick(Form->SizeItems[1]);
  EXPECT_EQ(Form->ResultColor.get(), Colour);
  EXPECT_EQ(Form->Settings.TextureSize, 512);
  Form->SBORight->Click();
  View(2, 0, 0);
  Press(TMouseButton::mbLeft, 100, 100);
  // In an idle window this drag of 20 pixels at scale 2 would move the offset by 10, and the nudge
  // above by 1; the offset of 0 shows that both were refused.
  Move(120, 120);
  Release(TMouseButton::mbLeft, 120, 120);
  EXPECT_DOUBLE_EQ(Form->Source.Placement.SrcOffsetX, 0);
  // The track bar may move, but the faces must keep their positions until EndBusy, since running
  // work reads them.
  Form->TrackBar4->SetPosition(90);
  EXPECT_EQ(Form->WorkModel.Faces[2].V[1].x, FaceX);
  EXPECT_FALSE(Form->Panel5->Enabled());
  Form->Pump.EndBusy();
  // The rotation asked for meanwhile is applied once the work ends.
  EXPECT_EQ(Form->Settings.ObjRotY, 90);
  EXPECT_NE(Form->WorkModel.Faces[2].V[1].x, FaceX);
  EXPECT_TRUE(Form->Panel5->Enabled());
  EXPECT_TRUE(Form->SizeItems[1]->Enabled());
}

TEST_F(WindowPreview, PngSaveReplacesTheExtensionAndAFailedSaveKeepsTheStatus) {
  testing_support::TempDir Dir;
  platform::TDialogScript Script;
  platform::SetDialogScript(&Script);
  auto SaveAs = [&](const std::string& Name, int32_t Filter) {
    // Name and Filter are captured by value because the answer runs after SaveAs has returned.
    Script.Answer([=](platform::TDialogRequest& R) {
      auto* D = static_cast<platform::TSaveDialog*>(R.Dialog);
      D->FileName = Name;
      D->FilterIndex = Filter;
      return 1;
    });
  };
  // With the first filter chosen the .tga ending gives way to .png, so only y.png may exist
  // afterwards.
  SaveAs(Dir.File("y.tga"), 1);
  Form->ActTextureSave->Execute();
  EXPECT_EQ(Form->StatusBar1->Panels(2).Text, "Texture: y.png");
  EXPECT_TRUE(platform::FileExists(Dir.File("y.png")));
  EXPECT_FALSE(platform::FileExists(Dir.File("y.tga")));
  // The directory does not exist, so the write fails; the second answer closes the error message.
  SaveAs(Dir.File("missing-dir/z.png"), 1);
  Script.Answer(platform::IDOK);
  Form->ActTextureSave->Execute();
  EXPECT_EQ(Script.Requests.back().Kind, "MessageBox");
  EXPECT_EQ(Form->StatusBar1->Panels(2).Text, "Texture: y.png");
}

TEST_F(WindowPreview, SizeItemAndPreviewViewSurviveARestart) {
  Form->SizeItems[1]->Click();
  EXPECT_EQ(Form->StatusBar1->Panels(4).Text, "Size:1024x1024");
  EXPECT_EQ(Form->ResultColor->Width(), 1024);
  EXPECT_TRUE(Form->SizeItems[1]->Checked());
  EXPECT_FALSE(Form->SizeItems[0]->Checked());
  Form->SpeedButtons[5]->Click();
  View(3, 20, 10);
  // Both windows share one registry store, so what the old one saved is all the new one can know.
  // Form points to another window afterwards, and pointers taken from the old one are dangling.
  Restart();
  EXPECT_EQ(Form->StatusBar1->Panels(4).Text, "Size:1024x1024");
  EXPECT_TRUE(Form->SizeItems[1]->Checked());
  EXPECT_EQ(Form->ResultColor->Width(), 1024);
  EXPECT_TRUE(Form->SpeedButtons[5]->Down());
  EXPECT_DOUBLE_EQ(Form->Settings.PreviewScale, 3);
  EXPECT_EQ(Form->Settings.PreviewScrollX, 20);
  EXPECT_EQ(Form->Settings.PreviewScrollY, 10);
}

TEST_F(WindowPreview, PanesFitTheWindowAndTheAdjustmentPaneResizesThePreview) {
  // Nothing in the top pane runs past its right edge.
  for (int i = 0; i < Form->Panel2->ControlCount(); ++i) {
    platform::TControl* C = Form->Panel2->Controls(i);
    EXPECT_LE(C->Left() + C->Width(), Form->Panel2->ClientWidth()) << C->Name();
  }
  EXPECT_EQ(Form->SpeedButton6->Caption(), "Bake");
  EXPECT_EQ(Form->SpeedButton7->Caption(), "Shadow");
  const int32_t Tall = Form->Image1->Picture()->Bitmap()->Height();
  // The pane's action is enabled only with a source picture, so one is put in place first.
  app_test::MakeBitmap(*Form->SourceImage, 8, 8, [](int32_t, int32_t) { return std::array<uint8_t, 3>{1, 2, 3}; });
  Form->ActSrcOfZm->Execute();
  // Refreshes the caption by hand, which the idle-time update would otherwise do.
  Form->ActSrcOfZm->Update();
  EXPECT_TRUE(Form->Panel3->Visible());
  EXPECT_EQ(Form->ActSrcOfZm->Caption(), "Hide Adjustment Pane");
  EXPECT_EQ(Form->Image1->Picture()->Bitmap()->Height(), Tall - 110);
  // A larger window, or the splitter moved, gives the preview's bitmap the control's new size.
  Form->SetClientSize(1033, 675);
  EXPECT_EQ(Form->Image1->Picture()->Bitmap()->Width(), Form->Image1->Width());
  // The pane took 110 pixels and the larger window gives 100 back, which leaves the bitmap 10
  // short of its first height.
  EXPECT_EQ(Form->Image1->Picture()->Bitmap()->Height(), Tall - 10);
  Form->Panel4->SetWidth(400);
  // Setting the width in code is not a drag of the splitter, so its handler is called here to
  // resize the bitmap.
  Form->Splitter1->OnMoved(Form->Splitter1);
  EXPECT_EQ(Form->Image1->Picture()->Bitmap()->Width(), Form->Image1->Width());
}

}  // namespace
