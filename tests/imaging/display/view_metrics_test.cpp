// What the display's start-up step takes from the screen and sets up for the views.
#include <gtest/gtest.h>

#include "imaging/core/services/ie_display_values.h"
#include "imaging/display/ie_display_startup.h"
#include "imaging/display/ie_view_metrics.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/graphics/screen.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;

namespace {

// The start-up takes the screen's depth and resolution from the platform and makes the
// pixel grid's pen, which the shut-down frees.
TEST(ViewMetrics, DisplayStepReadsTheScreenAndSetsThePixelGrid) {
  const int32_t depth = platform::ScreenColorDepth();
  for (int32_t bits : {32, 24}) {
    platform::SetScreenColorDepth(bits);
    VoradIrViewUnitFinal();
    EXPECT_EQ(IEGridPen, nullptr);
    VoradIrViewUnitInit();
    EXPECT_EQ(ScreenBitDepth, bits);
  }
  platform::SetScreenColorDepth(depth);
  VoradIrViewUnitInit();
  EXPECT_EQ(ScreenDpiX, platform::GetDeviceCaps(nullptr, platform::LOGPIXELSX));
  EXPECT_EQ(ScreenDpiY, platform::GetDeviceCaps(nullptr, platform::LOGPIXELSY));
  EXPECT_EQ(DefaultDpiX, 300);
  EXPECT_EQ(IEMinZoomDisplayGrid, 400);
  ASSERT_NE(IEGridPen, nullptr);
  EXPECT_EQ(IEGridPen->Style(), platform::TPenStyle::psSolid);
  EXPECT_EQ(IEGridPen->Mode(), platform::TPenMode::pmNot);
  EXPECT_EQ(IEGridPen->Width(), 1);
}

class PixelGridTest : public viewtest::ViewTest {
protected:
  void TearDown() override {
    IEMinZoomDisplayGrid = 400;
    ViewTest::TearDown();
  }
};

// The grid inverts the lines between the image's pixels from the minimum zoom on.
TEST_F(PixelGridTest, ShowsFromTheMinimumZoom) {
  TVoradIrView* v = MakeView(100, 100);
  EXPECT_TRUE(v->GetIEBitmap()->Allocate(40, 40, ie24RGB));  // larger than the view at either zoom
  v->GetIEBitmap()->Fill(double(0x404040));
  v->ShowPixelGrid = true;
  v->SetZoomProperty(400);
  // Column 20 starts a cell at 400 and at 500 %; pixel (22, 22) lies inside one at both.
  auto gridShown = [&] {
    v->Update();
    v->Paint();
    const TRGB on = v->BackBuffer()->GetPixel24(20, 22), off = v->BackBuffer()->GetPixel24(22, 22);
    EXPECT_EQ(off.r, 0x40);
    return on.r == 0xBF && on.g == 0xBF && on.b == 0xBF;
  };
  EXPECT_TRUE(gridShown());
  IEMinZoomDisplayGrid = 500;
  EXPECT_FALSE(gridShown());
  v->SetZoomProperty(500);
  EXPECT_TRUE(gridShown());
}

}  // namespace
