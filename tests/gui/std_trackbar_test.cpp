// Track bars: clamping, OnChange from code, keys and the mouse.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/screen_capture.h"

using namespace platform;

namespace {

class TrackBarTest : public guitest::GuiTest {
protected:
  TTrackBar* Make() {
    TForm* f = MakeForm();
    auto* t = new TTrackBar(f);
    t->SetParent(f);
    t->SetBounds(0, 0, 150, 45);
    t->SetRange(0, 90);
    t->LineSize = 5;
    t->PageSize = 10;
    t->OnChange = [this](TObject* s) { Seen.push_back(static_cast<TTrackBar*>(s)->Position()); };
    f->Show();
    return t;
  }
  std::vector<int32_t> Seen;
};

TEST_F(TrackBarTest, PositionIsClampedAndEveryChangeFiresOnChangeOnce) {
  TTrackBar* t = Make();
  t->SetPosition(45);
  t->SetPosition(45);
  t->SetPosition(200);
  t->SetPosition(-3);
  EXPECT_EQ(Seen, (std::vector<int32_t>{45, 90, 0}));
  t->SetPosition(80);
  t->SetMax(20);  // the position follows the range
  EXPECT_EQ(t->Position(), 20);
  EXPECT_EQ(Seen.back(), 20);
}

TEST_F(TrackBarTest, KeysMoveByLineAndPageSize) {
  TTrackBar* t = Make();
  t->SetFocus();
  struct Step {
    uint16_t Key;
    int32_t Want;
  };
  const Step steps[] = {{VK_RIGHT, 5}, {VK_NEXT, 15}, {VK_LEFT, 10}, {VK_PRIOR, 0}, {VK_END, 90}, {VK_HOME, 0}};
  for (const Step& s : steps) {
    InjectKey(t, s.Key);
    EXPECT_EQ(t->Position(), s.Want) << s.Key;
  }
  EXPECT_EQ(Seen.size(), 6u);
}

TEST_F(TrackBarTest, DraggingTheThumbAndClickingTheChannel) {
  TTrackBar* t = Make();
  const int32_t thumb = t->ValueToPixel(0);
  InjectMouseDown(t, TMouseButton::mbLeft, thumb, 20);
  InjectMouseMove(t, t->ValueToPixel(45), 20, {TShiftStateItem::ssLeft});
  InjectMouseUp(t, TMouseButton::mbLeft, t->ValueToPixel(45), 20);
  EXPECT_EQ(t->Position(), 45);
  EXPECT_EQ(Seen, (std::vector<int32_t>{45}));
  // A click on the channel right of the thumb moves one page.
  InjectClick(t, t->ValueToPixel(80), 20);
  EXPECT_EQ(t->Position(), 55);
  EXPECT_EQ(Seen.size(), 2u);
}

TEST(TrackBarMapping, PixelsAndValuesRoundTrip) {
  TTrackBar t(nullptr);
  t.SetBounds(0, 0, 150, 45);
  t.SetRange(0, 20);
  for (int32_t v = 0; v <= 20; ++v) EXPECT_EQ(t.PixelToValue(t.ValueToPixel(v)), v);
  EXPECT_EQ(t.PixelToValue(-100), 0);
  EXPECT_EQ(t.PixelToValue(1000), 20);
}

// The thumb is drawn ThumbLength across the channel, whatever size the desktop style gives it
// (the style paints a little inside the rect it draws in): the run of rows of the middle column
// that change when the thumb moves from there to the end.
TEST_F(TrackBarTest, ThumbIsDrawnThumbLengthAcross) {
  std::vector<int32_t> drawn;
  for (int32_t length : {10, 20, 30}) {
    SCOPED_TRACE(length);
    TTrackBar* t = Make();
    t->SetThumbLength(length);
    EXPECT_EQ(t->ThumbLength(), length);
    TWindowSurface a, b;
    t->SetPosition(45);
    ASSERT_TRUE(GrabControl(t, a));
    t->SetPosition(90);
    ASSERT_TRUE(GrabControl(t, b));
    const int32_t x = t->ValueToPixel(45);
    int32_t first = 0;
    while (first < a.Height() && a.Pixel(x, first) == b.Pixel(x, first)) ++first;
    ASSERT_LT(first, a.Height()) << "no thumb drawn";
    int32_t last = first;
    while (last + 1 < a.Height() && a.Pixel(x, last + 1) != b.Pixel(x, last + 1)) ++last;
    drawn.push_back(last - first + 1);
    EXPECT_NEAR(drawn.back(), length, length / 5 + 1);
  }
  EXPECT_TRUE(drawn[0] < drawn[1] && drawn[1] < drawn[2]);
  TTrackBar* t = Make();
  t->SetThumbLength(0);
  EXPECT_EQ(t->ThumbLength(), 1);
}

}  // namespace
