// The baker's object rotate pane on a real X server: each axis' handle is pressed where it
// is drawn on the screen, as a user aims at it, and dragged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app_window_fixture.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/range_controls.h"
#include "platform/gui/screen_capture.h"
#include "platform/gui/window_surface.h"

namespace {

class AppRotatePane : public guix11::AppShownWindowTest {
protected:
  // The columns of the track bar's middle row as the screen shows them.
  std::vector<uint32_t> MiddleRow(platform::TTrackBar* T) {
    Settle();
    T->Repaint();
    Settle();
    platform::TWindowSurface S;
    const platform::TRect R = platform::ControlScreenRect(T);
    EXPECT_TRUE(platform::GrabScreen(R, S));
    std::vector<uint32_t> Row(static_cast<size_t>(S.Width()));
    for (int32_t x = 0; x < S.Width(); ++x) Row[static_cast<size_t>(x)] = S.Pixel(x, T->ClientHeight() / 2);
    return Row;
  }
};

// The handle at 0 is found as the columns of the left half that change when it moves to
// the far end; a press on their middle and a drag to the right turns the model.
TEST_F(AppRotatePane, PressingTheMiddleOfAHandleAtZeroDragsIt) {
  Form->ActObjRt->Execute();
  Settle();
  ASSERT_TRUE(Form->Panel5->Visible());
  for (platform::TTrackBar* T : {Form->TrackBar3, Form->TrackBar4, Form->TrackBar5}) {
    SCOPED_TRACE("axis " + std::to_string(T->Tag()));
    T->SetPosition(T->Max());
    const std::vector<uint32_t> AtMax = MiddleRow(T);
    T->SetPosition(0);
    const std::vector<uint32_t> AtZero = MiddleRow(T);
    int32_t First = -1, Last = -1;
    for (int32_t x = 0; x < T->ClientWidth() / 2; ++x)
      if (AtMax[static_cast<size_t>(x)] != AtZero[static_cast<size_t>(x)]) {
        if (First < 0) First = x;
        Last = x;
      }
    ASSERT_GE(First, 0) << "no handle drawn at 0";
    const int32_t Middle = (First + Last) / 2, y = T->ClientHeight() / 2;
    platform::InjectMouseDown(T, platform::TMouseButton::mbLeft, Middle, y);
    platform::InjectMouseMove(T, Middle + 40, y, {platform::TShiftStateItem::ssLeft});
    platform::InjectMouseUp(T, platform::TMouseButton::mbLeft, Middle + 40, y);
    Settle();
    // Dragged, not paged: a press beside the handle moves it by a page (10) towards it.
    EXPECT_GT(T->Position(), T->PageSize) << "handle drawn over columns " << First << ".." << Last;
  }
  EXPECT_GT(Form->Settings.ObjRotY, 10);
  EXPECT_GT(Form->Settings.ObjRotZ, 10);
}

}  // namespace
