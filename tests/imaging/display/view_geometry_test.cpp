// How the display control maps its image onto the client area: fitting, scroll limits,
// centring, the coordinate tables, zoom and scroll changes, the wheel and the scroll bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/io/ie_io.h"
#include "platform/gui/messages.h"
#include "view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

namespace {
platform::WPARAM WheelParam(int32_t Delta, platform::WPARAM Keys = 0) {
  return (platform::WPARAM(uint16_t(int16_t(Delta))) << 16) | Keys;
}
}  // namespace

// A 1000 x 10 strip in a 100 x 100 client: shrinking fits it, stretching alone leaves 100 %.
TEST_F(ViewTest, AutomaticZoomOfAWideStrip) {
  struct Case {
    bool Shrink, Stretch;
    double Zoom;
  } cases[] = {{true, false, (104 - 2 * 2) / (1000 / 100.0)}, {false, true, 100}, {true, true, 10}};
  for (const Case& c : cases) {
    TVoradIrView* v = MakeView();
    v->AutoShrink = c.Shrink;
    v->AutoStretch = c.Stretch;
    v->GetIO()->LoadFromFile(testing_support::FixturePath("imaging/view/gradient_1000x10.png"));
    ASSERT_EQ(v->BitmapWidth, 1000);
    EXPECT_DOUBLE_EQ(v->ZoomX, c.Zoom) << c.Shrink << c.Stretch;
    EXPECT_DOUBLE_EQ(v->ZoomY, c.Zoom);
    delete Form;
    Form = nullptr;
  }
}

TEST_F(ViewTest, OnePixelImageUnderAutoFitStaysAtHundred) {
  TVoradIrView* v = MakeView();
  v->AutoFit = true;
  LoadPattern(v, 1, 1);
  EXPECT_DOUBLE_EQ(v->ZoomX, 100);
}

// At zoom 100: the overhang, plus one image pixel once more than 10 pixels hang over; an image
// that fits inside the control with its border cannot be scrolled.
TEST_F(ViewTest, ScrollLimitsOfImagesWiderThanTheClient) {
  struct Case {
    int32_t W, MaxX;
  } cases[] = {{105, 5}, {120, 21}, {103, 0}, {100, 0}};
  for (const Case& c : cases) {
    TVoradIrView* v = MakeView();
    LoadPattern(v, c.W, 50);
    int32_t mx = -1, my = -1;
    v->GetMaxViewXY(mx, my);
    EXPECT_EQ(mx, c.MaxX) << c.W;
    EXPECT_EQ(my, 0) << c.W;
    EXPECT_EQ(v->CanScroll(), c.MaxX > 0);
    delete Form;
    Form = nullptr;
  }
}

TEST_F(ViewTest, NarrowImageIsCentred) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 51, 40);
  EXPECT_EQ(v->ImageOffsetX, 24);
  EXPECT_EQ(v->ImageOffsetY, 30);
  EXPECT_EQ(v->ScreenToBitmapX(24), 0);
  EXPECT_EQ(v->ScreenToBitmapX(23), -1);
  EXPECT_EQ(v->BitmapToScreenX(50), 74);
  v->SetCenter(false);
  EXPECT_EQ(v->ImageOffsetX, 0);
  EXPECT_EQ(v->ScreenToBitmapX(0), 0);
}

// Which image column a client column shows, and where an image column starts.
TEST_F(ViewTest, CoordinateTablesAtHighAndLowZoom) {
  struct Case {
    double Zoom;
    int32_t Size, Offset;
  } cases[] = {{400, 20, 10}, {25, 200, 25}, {100, 60, 20}};
  for (const Case& c : cases) {
    TVoradIrView* v = MakeView();
    LoadPattern(v, c.Size, c.Size);
    v->SetZoomProperty(c.Zoom);
    ASSERT_EQ(v->ImageOffsetX, c.Offset) << c.Zoom;
    const double f = c.Zoom / 100;
    for (int32_t b = 0; b < c.Size; ++b)
      EXPECT_EQ(v->BitmapToScreenX(b), c.Offset + int32_t(std::trunc(b * f))) << c.Zoom << " column " << b;
    for (int32_t s = 0; s < int32_t(c.Size * f); ++s) {
      // The first image column that reaches the client column.
      const int32_t expected = int32_t(std::ceil(s / f - 1e-9));
      EXPECT_EQ(v->ScreenToBitmapX(c.Offset + s), f > 1 ? int32_t(s / f) : expected) << c.Zoom << " client " << s;
    }
    delete Form;
    Form = nullptr;
  }
}

// The zoom setters ignore NaN as they ignore values not above 0, and hold the zoom to
// IEMaxZoom: at 1e8 % the coordinate tables took 594 MB.
TEST_F(ViewTest, ZoomIgnoresNaNAndIsHeldToItsMaximum) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 20, 20);
  v->SetZoomProperty(200);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  v->SetZoomProperty(nan);
  v->SetZoomXProperty(nan);
  v->SetZoomYProperty(nan);
  v->SetZoom(nan);
  EXPECT_EQ(v->ZoomX, 200);
  EXPECT_EQ(v->ZoomY, 200);
  for (double z : {1e8, 1e12, std::numeric_limits<double>::infinity()}) {
    v->SetZoomProperty(z);
    EXPECT_EQ(v->ZoomX, IEMaxZoom) << z;
    EXPECT_EQ(v->ZoomY, IEMaxZoom) << z;
    v->SetZoomProperty(100);
    v->SetZoomYProperty(z);
    EXPECT_EQ(v->ZoomY, IEMaxZoom) << z;
  }
  v->Paint();
  EXPECT_EQ(v->ScreenToBitmapX(v->BitmapToScreenX(7)), 7);
}

// The coordinate tables are as long as what the view shows, not as the zoomed image: at
// IEMaxZoom a 100,000-pixel-wide image is 10^8 pixels wide zoomed (its tables took 414 MB) and
// a 3,000,000-pixel-wide one passes 2^31 (the zoom threw). Far along such an image the paint
// shows the columns the conversions name.
TEST_F(ViewTest, CoordinateTablesOfHugeZoomedImagesAreAsLongAsTheView) {
  const struct {
    int32_t Width;
    int32_t ScrollTo;  // client offset into the zoomed image
  } cases[] = {{100000, 50000000}, {3000000, 2000000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    TVoradIrView* v = MakeView(100, 100);
    TIEBitmap* b = v->GetIEBitmap();
    EXPECT_TRUE(b->Allocate(c.Width, 2, ie24RGB));
    for (int32_t x = 0; x < c.Width; ++x) b->SetPixel24(x, 0, TRGB{uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16)});
    v->Update();
    ASSERT_NO_THROW(v->SetZoomProperty(IEMaxZoom));
    ASSERT_EQ(v->ZoomX, IEMaxZoom);
    v->SetViewX(c.ScrollTo);
    ASSERT_GT(v->ViewX, 1000000);
    v->Paint();
    // What the view shows: its client columns, or the one image column that covers more.
    const size_t shown = size_t(std::max(v->ExtentX(), 1000));
    EXPECT_LE(v->ScreenToBitmapSliceX().size(), shown);
    EXPECT_LE(v->BitmapToScreenSliceX().size(), shown);
    EXPECT_LE(v->ScreenToBitmapSliceY().size(), shown);
    const int32_t first = v->ScreenToBitmapX(0);
    EXPECT_NEAR(first, v->ViewX / 1000, 1);
    const platform::TWindowSurface& s = v->Surface();
    for (int32_t x = 0; x < std::min(v->VisibleScreenWidth, s.Width()); ++x) {
      const int32_t bx = v->ScreenToBitmapX(x);
      ASSERT_GE(bx, first);
      ASSERT_LE(bx, first + 1);
      const TRGB p = b->GetPixel24(bx, 0);
      ASSERT_EQ(s.Pixel(x, 0), 0xFF000000u | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b) << x;
      // The column's first client pixel is where its image column starts.
      if (x > 0 && bx != v->ScreenToBitmapX(x - 1)) {
        EXPECT_EQ(v->BitmapToScreenX(bx), x);
      }
    }
    delete Form;
    Form = nullptr;
  }
}

// A paint from a handler the update calls before it has laid the view out again (here the
// automatic fit's view-changing event, right after a zoom far below 1 %) builds its tables with
// the new zoom and the old client extent: the image-to-client slice is held to the image's
// columns (it took the old client width times the inverse zoom: at 1e-6 % 2^31 entries, 8 GB).
TEST_F(ViewTest, CoordinateTablesBuiltInTheMiddleOfAnUpdateAreAsLongAsTheImage) {
  TVoradIrView* v = MakeView(79, 100);
  LoadPattern(v, 100, 100);
  TIELayer* l = v->Layer(v->AddLayer());
  EXPECT_TRUE(l->Bitmap->Allocate(20, 20, ie24RGB));
  l->PosX = l->PosY = 10;
  v->Update();
  v->AutoFit = true;
  size_t longestX = 0, longestY = 0;
  bool painting = false;
  v->OnViewChanging = [&](platform::TObject*, int32_t, double) {
    if (painting) return;
    painting = true;
    // As a transition captures the view.
    TIEBitmap composed(79, 100, ie24RGB);
    v->PaintToBackBuffer(&composed, false, true, nullptr);
    longestX = std::max(longestX, v->BitmapToScreenSliceX().size());
    longestY = std::max(longestY, v->BitmapToScreenSliceY().size());
    painting = false;
  };
  for (double zoom : {1e-2, 1.0, 400.0}) {
    SCOPED_TRACE(zoom);
    v->SetZoomProperty(zoom);
    EXPECT_LE(longestX, size_t(100 + 1)) << "x";
    EXPECT_LE(longestY, size_t(100 + 1)) << "y";
  }
  // Laid out again, the view maps as before.
  v->OnViewChanging = nullptr;
  v->AutoFit = false;
  v->SetZoomProperty(100);
  v->Paint();
  EXPECT_EQ(v->ScreenToBitmapX(v->BitmapToScreenX(37)), 37);
}

// Far outside the image the conversions saturate at the ends of the 32-bit range (keeping
// their direction) instead of wrapping; the layer conversions do too.
TEST_F(ViewTest, ConversionsSaturateFarOutside) {
  for (double zoom : {1.0, 3200.0}) {
    TVoradIrView* v = MakeView();
    LoadPattern(v, 20, 20);
    v->SetZoomProperty(zoom);
    if (zoom < 100) {
      ASSERT_GT(v->ImageOffsetX, 0);  // so that X - ImageOffsetX leaves the range
    }
    for (int32_t x : {INT32_MIN, INT32_MIN + 1, -2000000000}) {
      EXPECT_LT(v->ScreenToBitmapX(x), 0) << zoom << " " << x;
      EXPECT_LT(v->ScreenToBitmapY(x), 0) << zoom << " " << x;
      EXPECT_LT(v->BitmapToScreenX(x), 0) << zoom << " " << x;
      EXPECT_LT(v->GetCurrentLayer()->LayerToScreenX(x), 0) << zoom << " " << x;
      EXPECT_LT(v->GetCurrentLayer()->ScreenToLayerY(x), 0) << zoom << " " << x;
    }
    for (int32_t x : {INT32_MAX, INT32_MAX - 1, 2000000000}) {
      EXPECT_GT(v->ScreenToBitmapX(x), 19) << zoom << " " << x;
      EXPECT_GT(v->BitmapToScreenX(x), 0) << zoom << " " << x;
      EXPECT_GT(v->BitmapToScreenY(x), 0) << zoom << " " << x;
      EXPECT_GT(v->GetCurrentLayer()->LayerToScreenY(x), 0) << zoom << " " << x;
      EXPECT_GT(v->GetCurrentLayer()->ScreenToLayerX(x), 19) << zoom << " " << x;
    }
    EXPECT_EQ(v->BitmapToScreenX(INT32_MAX), zoom > 100 ? INT32_MAX : v->BitmapToScreenX(INT32_MAX));
    v->GetCurrentLayer()->PosX = INT32_MAX / 2;
    EXPECT_GT(v->GetCurrentLayer()->LayerToScreenX(10), 0) << zoom;
    delete Form;
    Form = nullptr;
  }
}

TEST_F(ViewTest, ViewChangesAndTheirEvents) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 300, 300);
  std::vector<std::string> events;
  v->OnViewChanging = [&](platform::TObject*, int32_t c, double n) {
    events.push_back("changing " + std::to_string(c) + " " + std::to_string(int(n)));
  };
  v->OnViewChange = [&](platform::TObject*, int32_t c) { events.push_back("change " + std::to_string(c)); };
  v->SetViewXY(0, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"changing 0 0", "changing 1 0"}));
  events.clear();
  v->SetZoomProperty(100);
  EXPECT_EQ(events, (std::vector<std::string>{"changing 2 100"}));
  events.clear();
  int32_t mx, my;
  v->GetMaxViewXY(mx, my);
  v->SetViewXY(5000, -7);
  EXPECT_EQ(v->ViewX, mx);
  EXPECT_EQ(v->ViewY, 0);
  EXPECT_EQ(events.back(), "change 0");
  EXPECT_EQ(mx, 301 - v->ExtentX());
  // The scroll bar shows the position in its 0..65535 range.
  EXPECT_EQ(v->ScrollBar(false).Pos, int32_t(mx / v->HScrollScale));
}

TEST_F(ViewTest, WheelNotchZoomsByEightPercent) {
  struct Case {
    int32_t Delta;
    double Zoom;
  } cases[] = {{120, 92}, {-120, 108}};
  for (const Case& c : cases) {
    TVoradIrView* v = MakeView();
    LoadPattern(v, 50, 50);
    const platform::TPoint p = v->ClientToScreen({20, 20});
    v->Perform(platform::WM_MOUSEWHEEL, WheelParam(c.Delta), platform::MakeLParam(p.X, p.Y));
    EXPECT_DOUBLE_EQ(v->ZoomX, c.Zoom) << c.Delta;
    delete Form;
    Form = nullptr;
  }
}

TEST_F(ViewTest, WheelScrollsHorizontallyWithControl) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 400, 400);
  v->MouseWheelParams.WheelAction = 1;  // scroll, by 8 % of the extent
  v->Perform(platform::WM_MOUSEWHEEL, WheelParam(-120, platform::MK_CONTROL), 0);
  EXPECT_EQ(v->ViewX, int32_t(std::nearbyint(v->ExtentX() * 0.08)));
  EXPECT_EQ(v->ViewY, 0);
  v->Perform(platform::WM_MOUSEWHEEL, WheelParam(-120), 0);
  EXPECT_EQ(v->ViewY, int32_t(std::nearbyint(v->ExtentY() * 0.08)));
  v->AutoFit = true;  // the wheel does nothing then
  const int32_t y = v->ViewY;
  v->Perform(platform::WM_MOUSEWHEEL, WheelParam(-120), 0);
  EXPECT_EQ(v->ViewY, y);
}

TEST_F(ViewTest, ScrollBarMessagesMoveByLinesPagesAndThumb) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 1000, 50);
  auto hscroll = [&](uint16_t code, int32_t thumb = 0) {
    v->Perform(platform::WM_HSCROLL, (platform::WPARAM(uint16_t(thumb)) << 16) | code, 0);
  };
  hscroll(platform::SB_LINERIGHT);
  EXPECT_EQ(v->ViewX, 1);
  hscroll(platform::SB_PAGERIGHT);
  EXPECT_EQ(v->ViewX, 1 + v->ExtentX());
  hscroll(platform::SB_RIGHT);
  int32_t mx, my;
  v->GetMaxViewXY(mx, my);
  EXPECT_EQ(v->ViewX, mx);
  hscroll(platform::SB_LEFT);
  EXPECT_EQ(v->ViewX, 0);
  v->HScrollBarParams.TrackThumb = false;
  hscroll(platform::SB_THUMBTRACK, 30000);
  EXPECT_EQ(v->ViewX, 0);
  hscroll(platform::SB_THUMBPOSITION, 30000);
  EXPECT_EQ(v->ViewX, int32_t(std::nearbyint(30000 * v->HScrollScale)));
  // At 400 % a line is four client pixels.
  v->SetZoomProperty(400);
  const int32_t x = v->ViewX;
  hscroll(platform::SB_LINERIGHT);
  EXPECT_EQ(v->ViewX, x + 4);
  // Steps times the zoom beyond the 32-bit range go to the end, not round to the start.
  int32_t mx4, my4;
  v->GetMaxViewXY(mx4, my4);
  v->HScrollBarParams.SmallStep = INT32_MAX;
  v->HScrollBarParams.LargeStep = INT32_MAX / 2;
  for (uint16_t code : {uint16_t(platform::SB_LINERIGHT), uint16_t(platform::SB_PAGERIGHT)}) {
    v->SetViewX(5);
    hscroll(code);
    EXPECT_EQ(v->ViewX, mx4) << code;
  }
  v->SetViewX(mx4 - 5);
  hscroll(platform::SB_LINELEFT);
  EXPECT_EQ(v->ViewX, 0);
}

TEST_F(ViewTest, ZoomAtKeepsThePointUnderTheCursor) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 80, 80);
  const int32_t before = v->ScreenToBitmapX(50);
  v->ZoomAt(50, 60, 200, false);
  EXPECT_DOUBLE_EQ(v->ZoomX, 200);
  EXPECT_LE(std::abs(v->ScreenToBitmapX(50) - before), 1);
}

// What the control paints: the image through the tables, the background around it.
TEST_F(ViewTest, PaintShowsZoomedPixelsOnTheBackground) {
  TVoradIrView* v = MakeView();
  v->SetBackground(0x00336699);
  LoadPattern(v, 20, 15);
  for (double zoom : {100.0, 400.0, 50.0}) {
    v->SetZoomProperty(zoom);
    v->Paint();
    const platform::TWindowSurface& s = v->Surface();
    ASSERT_EQ(s.Width(), v->ExtentX());
    for (int32_t y = 0; y < s.Height(); ++y)
      for (int32_t x = 0; x < s.Width(); ++x) {
        const int32_t bx = v->ScreenToBitmapX(x), by = v->ScreenToBitmapY(y);
        const bool inside = x >= v->ImageOffsetX && x < v->ImageOffsetX + v->VisibleScreenWidth &&
                            y >= v->ImageOffsetY && y < v->ImageOffsetY + v->VisibleScreenHeight;
        uint32_t expected = 0xFF996633;
        if (inside) {
          const TRGB p = v->GetIEBitmap()->GetPixel24(bx, by);
          expected = 0xFF000000u | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
        }
        ASSERT_EQ(s.Pixel(x, y), expected) << "zoom " << zoom << " at " << x << ", " << y;
      }
  }
}
