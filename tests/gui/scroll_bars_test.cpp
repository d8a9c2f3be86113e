// Window scroll bars: state, client extent and the synchronous size notice.
#include <gtest/gtest.h>

#include <vector>

#include "gui_fixture.h"
#include "platform/gui/scroll_bars.h"

using namespace platform;

namespace {

// Drives the scroll bar functions by window handle and reads the outcome back through them or from
// the control. Make shows a 200 by 100 control with a 2 pixel border, which leaves a client of 196
// by 96. Its WM_SIZE handler appends each reported size to Sizes, so a test can tell whether a
// notice came before the call returned.
class ScrollBarsTest : public guitest::GuiTest {
protected:
  TCustomControl* Make() {
    TForm* f = MakeForm();
    auto* c = new TCustomControl(f);
    c->SetBounds(0, 0, 200, 100);
    c->SetBorderSize(2);
    c->SetParent(f);
    // Set after the bounds and border, so sizing the control during setup adds nothing to Sizes
    // and the tests count from zero.
    c->SetMessageHandler(WM_SIZE, [this](TMessage& m) {
      Sizes.push_back({LParamX(m.LParam), LParamY(m.LParam)});
    });
    f->Show();
    return c;
  }
  std::vector<TPoint> Sizes;
};

TEST_F(ScrollBarsTest, RangePageAndPositionTogetherOrAlone) {
  TCustomControl* c = Make();
  const HWND h = c->Handle();
  TScrollInfo si;
  si.fMask = SIF_ALL;
  si.nMin = 0;
  si.nMax = 65535;
  si.nPage = 1000;
  // The highest position is nMax - nPage + 1, here 65535 - 1000 + 1 = 64536.
  si.nPos = 70000;
  // The position stops where the page touches the end.
  EXPECT_EQ(SetScrollInfo(h, SB_HORZ, si, true), 64536);
  // SetScrollPos returns the previous position, which also proves that the limited value was
  // stored and not just returned.
  EXPECT_EQ(SetScrollPos(h, SB_HORZ, 12, true), 64536);
  EXPECT_EQ(GetScrollPos(h, SB_HORZ), 12);
  TScrollInfo got;
  got.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(h, SB_HORZ, got));
  EXPECT_EQ(got.nMax, 65535);
  EXPECT_EQ(got.nPage, 1000u);
  EXPECT_EQ(got.nPos, 12);
  ASSERT_TRUE(SetScrollRange(h, SB_VERT, 0, 10, true));
  // The return value is the old position 0; the check after it shows that -5 was raised to the
  // minimum.
  EXPECT_EQ(SetScrollPos(h, SB_VERT, -5, true), 0);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
  EXPECT_FALSE(SetScrollRange(0, SB_VERT, 0, 10, true));
}

TEST_F(ScrollBarsTest, ShowingABarShrinksTheClientAndSendsTheSizeFirst) {
  TCustomControl* c = Make();
  const HWND h = c->Handle();
  EXPECT_EQ(c->ClientWidth(), 196);
  EXPECT_EQ(c->ClientHeight(), 96);
  ASSERT_TRUE(ShowScrollBar(h, SB_VERT, true));
  ASSERT_EQ(Sizes.size(), 1u);  // before ShowScrollBar returned
  EXPECT_EQ(Sizes[0], (TPoint{196 - ScrollBarWidth, 96}));
  EXPECT_EQ(c->ClientWidth(), 196 - ScrollBarWidth);
  ShowScrollBar(h, SB_VERT, true);  // no change, no notice
  EXPECT_EQ(Sizes.size(), 1u);
  // Only the vertical bar was showing, so hiding both changes the client once and sends one
  // notice.
  ShowScrollBar(h, SB_BOTH, false);
  EXPECT_EQ(Sizes.size(), 2u);
  EXPECT_EQ(c->ClientWidth(), 196);
  ShowScrollBar(h, SB_BOTH, true);
  EXPECT_EQ(c->ClientHeight(), 96 - ScrollBarWidth);
}

TEST_F(ScrollBarsTest, FlatBarsShareTheStateAndEnableDisable) {
  TCustomControl* c = Make();
  const HWND h = c->Handle();
  ASSERT_TRUE(InitializeFlatSB(h));
  FlatSB_SetScrollRange(h, SB_HORZ, 0, 65535, false);
  FlatSB_ShowScrollBar(h, SB_HORZ, true);
  // ScrollBar(false) is the horizontal bar.
  EXPECT_TRUE(c->ScrollBar(false).Shown);
  FlatSB_EnableScrollBar(h, SB_HORZ, ESB_DISABLE_BOTH);
  EXPECT_FALSE(c->ScrollBar(false).Enabled);
  // The plain function undoes what the flat one disabled, which works only if both act on one
  // state.
  EnableScrollBar(h, SB_HORZ, ESB_ENABLE_BOTH);
  EXPECT_TRUE(c->ScrollBar(false).Enabled);
  UninitializeFlatSB(h);
}

TEST_F(ScrollBarsTest, ScrollMessagesCarryCodeAndThumbPosition) {
  TCustomControl* c = Make();
  std::vector<std::pair<int, int>> seen;
  c->SetMessageHandler(WM_HSCROLL, [&](TMessage& m) { seen.push_back({LoWord(m.WParam), HiWord(m.WParam)}); });
  // The scroll code sits in the low word and the thumb position in the high word, so 300 is
  // shifted up by 16 bits. The next message leaves the high word empty and reads as position 0.
  c->Perform(WM_HSCROLL, (static_cast<WPARAM>(300) << 16) | SB_THUMBTRACK);
  c->Perform(WM_HSCROLL, SB_LINERIGHT);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{SB_THUMBTRACK, 300}, {SB_LINERIGHT, 0}}));
}

}  // namespace
