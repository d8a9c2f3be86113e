/*
 * Exercises the source preview: fitting and scrolling it in a control, shading it by the model's
 * depth, and moving or resizing the source frame with the mouse. Each test starts with a new
 * bitmap pair, a 480 x 345 control and the default sphere as model. DrawPreview corrects scale and
 * scroll inside the settings it is given, and the frame functions then use those same settings to
 * turn screen positions into placement units. A drag runs from BeginSourceDrag through
 * DragSourceFrame to EndSourceDrag, with the grabbed part kept in SrcDragMode.
 */
#include <gtest/gtest.h>

#include "app/sculpt_reader.h"
#include "app/settings.h"
#include "app/source_preview.h"
#include "app_test_support.h"

using namespace app;
using app_test::PixelAt;
using app_test::TCountingPump;

namespace {

struct PreviewTest : ::testing::Test {
  void SetUp() override {
    CreateSourcePair(Preview, Image, State);
    // The control is wider than high and larger than the 256 x 256 preview, so its height decides
    // the fitting scale.
    Control.SetPixelFormat(platform::TPixelFormat::pf32bit);
    Control.SetSize(480, 345);
    TCountingPump Pump;
    MakeDefaultSphere(Model, Pump);
  }
  TSourcePreview State;
  TBitmapPtr Preview, Image;
  platform::TBitmap Control;
  TOBJState Model;
  TSettings S;
};

}  // namespace

TEST_F(PreviewTest, ResetSource) {
  EXPECT_EQ(Image->Width(), 0);
  EXPECT_EQ(PixelAt(*Preview, 0, 0).r, 255);
  EXPECT_EQ(PixelAt(*Preview, 255, 255).b, 255);
  State.Placement = {1, 2, 3, 4};
  State.ResetSource(*Preview, *Image);
  EXPECT_EQ(State.Placement.SrcWidth, 256);
  EXPECT_EQ(State.Placement.SrcOffsetX, 0);
}

TEST_F(PreviewTest, FitsTheControlAndClampsTheScroll) {
  S.PreviewScrollX = 50;
  S.PreviewScrollY = 50;
  State.DrawPreview(Control, Model, *Preview, S);
  // At scale 1 the picture would be only 256 pixels high, so the scale is raised to 345 / 256 and
  // nothing is left to scroll.
  EXPECT_DOUBLE_EQ(S.PreviewScale, 345.0 / 256);
  EXPECT_EQ(S.PreviewScrollX, 0);  // R = 345 is below 480
  EXPECT_EQ(S.PreviewScrollY, 0);
  S.PreviewScale = 4;
  S.PreviewScrollX = 5000;
  S.PreviewScrollY = 7;
  State.DrawPreview(Control, Model, *Preview, S);
  EXPECT_EQ(S.PreviewScale, 4);
  // The picture is now 4 * 256 = 1024 pixels wide, so the scroll stops at 544. Vertically up to
  // 1024 - 345 = 679 is possible, and 7 stays.
  EXPECT_EQ(S.PreviewScrollX, 1024 - 480);
  EXPECT_EQ(S.PreviewScrollY, 7);
}

TEST_F(PreviewTest, ComposedPreviewDarkensByDepth) {
  // A grey source preview; seen from +z the sphere's top faces cover the middle.
  app_test::FillBitmap(*Preview, 200, 100, 50, 255);
  State.DrawPreview(Control, Model, *Preview, S);
  // The corner is over no face: the source preview shows unchanged.
  EXPECT_EQ(PixelAt(State.ComposedPreview, 2, 2).r, 200);
  EXPECT_EQ(PixelAt(State.ComposedPreview, 2, 2).b, 50);
  // Near the middle the nearest surface is the top of the sphere, depth close to 254.
  const app_test::TPx Mid = PixelAt(State.ComposedPreview, 127, 127);
  EXPECT_LT(Mid.r, 200);
  EXPECT_GT(Mid.r, 170);  // 200 * ~254 / 255 * 0.9 = ~179
  EXPECT_EQ(ClampToByte(300), 255);
  EXPECT_EQ(ClampToByte(-2), 0);
  EXPECT_EQ(ClampToByte(2.5), 2);
}

TEST_F(PreviewTest, CornerDragAtScaleTwo) {
  S.PreviewScale = 2;
  State.Placement = {10, 20, 100, 80};  // frame l = 20, t = 40, r = 220, b = 200
  // The corners are numbered 0 top left, 1 top right, 2 bottom left and 3 bottom right; 4 is the
  // inside and -1 a miss. The points lie up to 3 pixels off the edges, partly outside the frame,
  // and still count as corners.
  EXPECT_EQ(State.HitSourceFrame(22, 41, S), 0);
  EXPECT_EQ(State.HitSourceFrame(217, 43, S), 1);
  EXPECT_EQ(State.HitSourceFrame(20, 203, S), 2);
  EXPECT_EQ(State.HitSourceFrame(223, 197, S), 3);
  EXPECT_EQ(State.HitSourceFrame(100, 100, S), 4);
  EXPECT_EQ(State.HitSourceFrame(300, 100, S), -1);
  // Before a drag has begun the call only picks the cursor and leaves the placement alone.
  EXPECT_EQ(State.DragSourceFrame(22, 41, *Control.Canvas(), S), TFrameCursor::SizeNWSE);
  EXPECT_EQ(State.DragSourceFrame(100, 100, *Control.Canvas(), S), TFrameCursor::SizeAll);
  EXPECT_EQ(State.DragSourceFrame(20, 203, *Control.Canvas(), S), TFrameCursor::SizeNESW);

  State.BeginSourceDrag(22, 41, S);
  ASSERT_EQ(State.SrcDragMode, 0);
  State.DragSourceFrame(32, 41, *Control.Canvas(), S);  // 10 screen pixels right
  // 10 screen pixels at scale 2 are 5 units: the left edge goes from 10 to 15 and the width from
  // 100 to 95, so the right edge stays at 110.
  EXPECT_DOUBLE_EQ(State.Placement.SrcOffsetX, 15);
  EXPECT_DOUBLE_EQ(State.Placement.SrcWidth, 95);
  EXPECT_DOUBLE_EQ(State.Placement.SrcOffsetY, 20);
  EXPECT_DOUBLE_EQ(State.Placement.SrcHeight, 80);
  State.EndSourceDrag();
  EXPECT_EQ(State.SrcDragMode, -1);

  State.BeginSourceDrag(100, 100, S);
  State.DragSourceFrame(90, 120, *Control.Canvas(), S);
  // Dragging the inside moves the frame without resizing it: -10 and 20 pixels are -5 and 10
  // units, so 15 becomes 10 and 20 becomes 30.
  EXPECT_DOUBLE_EQ(State.Placement.SrcOffsetX, 10);
  EXPECT_DOUBLE_EQ(State.Placement.SrcOffsetY, 30);
  EXPECT_DOUBLE_EQ(State.Placement.SrcWidth, 95);
}

TEST_F(PreviewTest, ZoomedAndScrolledFrameCornerIsHit) {
  S.PreviewScale = 3;
  Control.SetSize(300, 300);
  S.PreviewScrollX = 100;
  S.PreviewScrollY = 60;
  State.DrawPreview(Control, Model, *Preview, S);
  // Bottom-right corner of the full placement: (768 - 100, 768 - 60).
  EXPECT_EQ(State.HitSourceFrame(668, 708, S), 3);
  // Hit testing is not limited to the visible area: with this scroll the top left corner lies at
  // negative coordinates.
  EXPECT_EQ(State.HitSourceFrame(-100, -60, S), 0);
}

TEST_F(PreviewTest, FrameDrawnTwiceRestoresThePicture) {
  S.PreviewScale = 1.5;
  State.DrawPreview(Control, Model, *Preview, S);
  platform::TBitmap Before;
  Before.Assign(&Control);
  State.DrawSourceFrame(*Control.Canvas(), S);
  // At scroll 0 the full placement has its left edge in column 0, so a drawn frame must change
  // this pixel.
  EXPECT_NE(PixelAt(Control, 0, 100).r, PixelAt(Before, 0, 100).r);  // the left edge of the frame
  State.DrawSourceFrame(*Control.Canvas(), S);
  for (int32_t y = 0; y < Control.Height(); y += 7)
    for (int32_t x = 0; x < Control.Width(); x += 5) ASSERT_EQ(PixelAt(Control, x, y).g, PixelAt(Before, x, y).g);
}

TEST_F(PreviewTest, Nudges) {
  // The first argument picks the value to change: 0 and 1 the offsets, 2 the width, 3 the height.
  // The second is the signed step.
  State.Nudge(0, -1);
  State.Nudge(1, 1);
  State.Nudge(2, 1);
  State.Nudge(3, -1);
  EXPECT_DOUBLE_EQ(State.Placement.SrcOffsetX, -1);
  EXPECT_DOUBLE_EQ(State.Placement.SrcOffsetY, 1);
  EXPECT_DOUBLE_EQ(State.Placement.SrcWidth, 257);
  EXPECT_DOUBLE_EQ(State.Placement.SrcHeight, 255);
}
