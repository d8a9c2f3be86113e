// Window functions by handle.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/window_api.h"

using namespace platform;

namespace {

// Checks that the window functions, given only a handle, agree with the control behind it on
// geometry, visibility, focus and painting, and that they fail once the control is deleted.
class WindowApiTest : public guitest::GuiTest {};

TEST_F(WindowApiTest, RectanglesVisibilityFocusAndPainting) {
  TForm* f = MakeForm(300, 200);
  auto* v = new TCustomControl(f);
  v->SetBounds(20, 30, 105, 105);
  v->SetBorderSize(2);
  v->SetParent(f);
  const HWND h = v->Handle();
  TRect r;
  ASSERT_TRUE(GetClientRect(h, r));
  // The border takes 2 pixels on each side: 105 - 4 = 101.
  EXPECT_EQ(r, Rect(0, 0, 101, 101));
  ASSERT_TRUE(GetWindowRect(h, r));
  TPoint p{0, 0};
  ClientToScreen(h, p);
  EXPECT_EQ(r.Left, p.X - 2);
  EXPECT_EQ(r.Width(), 105);
  ScreenToClient(h, p);
  EXPECT_EQ(p, (TPoint{0, 0}));
  EXPECT_EQ(GetParent(h), f->Handle());
  EXPECT_FALSE(IsWindowVisible(h));
  f->Show();
  EXPECT_TRUE(IsWindowVisible(h));
  // SetFocus returns the window that had the focus before, here the form.
  EXPECT_EQ(SetFocus(h), f->Handle());
  EXPECT_EQ(GetFocus(), h);
  // Clears any paint left over from Show, so the pending one below can only come from
  // InvalidateRect.
  v->Update();
  ASSERT_TRUE(InvalidateRect(h, nullptr, true));
  EXPECT_TRUE(v->PaintPending());
  ASSERT_TRUE(UpdateWindow(h));
  EXPECT_FALSE(v->PaintPending());
  delete v;
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(InvalidateRect(h, nullptr, false));
}

}  // namespace
