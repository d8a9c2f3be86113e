// The cursors a display control shows in a real window as injected desktop input moves over
// a selection, its grips and around a rotating layer.
#include <gtest/gtest.h>

#include "gui_display.h"
#include "view_display.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/gui/forms.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/screen.h"

using namespace platform;
using imaging::TVoradIrView;

namespace {

class CursorsOnDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    if (!guix11::StartOnDisplay()) GTEST_SKIP() << "no X display";
    imaging::IEStaticInit();
    Started = true;
    V = guix11::ShowBareView<TVoradIrView>(Form, "Cursors", 40, 40, 360, 360, 300, 300);
    EXPECT_TRUE(V->GetIEBitmap()->Allocate(400, 400, imaging::ie24RGB));
    V->GetIEBitmap()->Fill(0x808080);
    V->SetCenter(false);
    V->Update();
    Settle();
    V->Paint();
  }
  void TearDown() override {
    delete Form;
    if (Application) Application->ProcessMessages();
    if (Screen) Screen->SetCursor(crDefault);
    if (Started) imaging::IEStaticFinal();
  }
  void Settle() {
    for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  }
  // What the desktop shows over the view now: the built-in cursor its id stands for, or
  // the id itself when the id is a picture.
  TCursor Shown() {
    const TCursor id = Screen->EffectiveCursor(V->Cursor());
    const TCursor standard = Screen->CursorStandard(id);
    return standard < 0 ? standard : Screen->CursorImage(id) ? id : crArrow;
  }

  bool Started = false;
  TForm* Form = nullptr;
  TVoradIrView* V = nullptr;
};

TEST_F(CursorsOnDisplay, GripsShowSizeArrowsByDirection) {
  V->SetMouseInteract(imaging::miSelect);
  const TShiftState held{TShiftStateItem::ssLeft};
  InjectMouseDown(V, TMouseButton::mbLeft, 30, 20);
  InjectMouseMove(V, 50, 40, held);
  InjectMouseMove(V, 70, 60, held);
  InjectMouseUp(V, TMouseButton::mbLeft, 70, 60);
  Settle();
  ASSERT_TRUE(V->Selected());
  struct Case {
    const char* Where;
    TPoint At;
    TCursor Want;
  };
  const Case cases[] = {
      {"top-left grip", {30, 20}, crSizeNWSE},   {"bottom-right grip", {70, 60}, crSizeNWSE},
      {"top-right grip", {70, 20}, crSizeNESW},  {"bottom-left grip", {30, 60}, crSizeNESW},
      {"left side", {30, 40}, crSizeWE},         {"right side", {70, 40}, crSizeWE},
      {"top side", {50, 20}, crSizeNS},          {"bottom side", {50, 60}, crSizeNS},
      {"inside", {45, 45}, crSizeAll},           {"outside: the user's cross", {200, 200}, crCross},
  };
  for (const Case& c : cases) {
    InjectMouseMove(V, c.At.X, c.At.Y);
    EXPECT_EQ(Shown(), c.Want) << c.Where;
  }
  // Adding a selection with Shift: the cross with a plus.
  InjectMouseMove(V, 220, 220, TShiftState{TShiftStateItem::ssShift});
  EXPECT_EQ(Shown(), 1791);
}

TEST_F(CursorsOnDisplay, RotationShowsTheQuadrantsArrow) {
  const int32_t i = V->AddLayer();
  imaging::TIELayer* l = V->Layer(i);
  EXPECT_TRUE(l->Bitmap->Allocate(60, 60, imaging::ie24RGB));
  l->Bitmap->Fill(0x0000FF);
  l->PosX = 100;
  l->PosY = 100;
  V->SetMouseInteract(imaging::miRotateLayers);
  V->Update();
  Settle();
  V->Paint();
  // Around the layer's centre (130, 130), outside the layer.
  struct Case {
    TPoint At;
    TCursor Want;
  };
  for (const Case& c : {Case{{60, 200}, 1811}, Case{{200, 60}, 1812}, Case{{200, 200}, 1813}, Case{{60, 60}, 1814}}) {
    InjectMouseMove(V, c.At.X, c.At.Y);
    EXPECT_EQ(Shown(), c.Want) << c.At.X << "," << c.At.Y;
  }
}

}  // namespace
