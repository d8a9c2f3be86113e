// Painting the view: the copy of the back buffer onto the window surface and what a paint
// draws over it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/dc.h"
#include "platform/gui/gui_types.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

namespace {

uint32_t Shown(TVoradIrView* V, int32_t X, int32_t Y) { return V->Surface().Pixel(X, Y) & 0xFFFFFF; }

// A 1-bit image of W x H whose pixel (x, y) is white when (x + 2y) % 5 is 0.
void StripeOneBit(TIEBitmap& B, int32_t W, int32_t H) {
  EXPECT_TRUE(B.Allocate(W, H, ie1g));
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(B.ScanLine(y));
    for (int32_t x = 0; x < W; ++x)
      if ((x + 2 * y) % 5 == 0)
        row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      else
        row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
  }
}

}  // namespace

// A back buffer of one bit per pixel is shown black and white, also through the navigator's
// shaded copy (which darkens only outside its rectangle, here nowhere: no rectangle yet).
TEST_F(ViewTest, OneBitBackBufferIsCopiedBlackAndWhite) {
  for (uint8_t options : {uint8_t(0), uint8_t(2)}) {
    TVoradIrView* v = MakeView(100, 100);
    LoadPattern(v, 50, 50);
    v->Paint();
    v->IsNavigator = options != 0;
    v->NavigatorOptions = options;
    v->SelectionScreenRect = platform::Rect(0, 0, 100, 100);
    v->Layer(0)->DrawnRect[2] = v->Layer(0)->DrawnRect[3] = 0;
    const int32_t w = v->ExtentX(), h = v->ExtentY();
    StripeOneBit(*v->BackBuffer(), w, h);
    v->BackBufferDirty = false;
    v->FullRepaint = true;
    v->Paint();
    for (int32_t y = 0; y < h; y += 7)
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(Shown(v, x, y), (x + 2 * y) % 5 == 0 ? 0xFFFFFFu : 0u) << x << "," << y << " " << int(options);
    // Composed again, the buffer is 24-bit once more.
    v->BackBufferDirty = true;
    v->Paint();
    EXPECT_EQ(v->BackBuffer()->PixelFormat(), ie24RGB);
    const TRGB p = v->GetIEBitmap()->GetPixel24(3, 4);
    const int32_t* d = v->Layer(0)->DrawnRect;
    EXPECT_EQ(Shown(v, d[0] + 3, d[1] + 4), uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
    delete Form;
    Form = nullptr;
  }
}

// A paint composes only when the buffer is dirty, then copies, lets the user draw, draws the
// selection outline over that and tells OnPaint last.
TEST_F(ViewTest, PaintRunsItsStepsInOrder) {
  TVoradIrView* v = MakeView(100, 100);
  v->SetCenter(false);
  LoadPattern(v, 100, 100);
  v->SelectionBase = iesbBitmap;
  v->SelectRect(10, 10, 50, 50, 0);
  std::vector<std::string> steps;
  bool outlineOverUser = false;
  v->OnDrawBackBuffer = [&](platform::TObject*) { steps.push_back("back buffer"); };
  v->OnDrawCanvas = [&](platform::TObject*, platform::TCanvas* C, platform::TRect R) {
    steps.push_back("canvas");
    C->Brush()->SetColor(0x00FF00);
    C->FillRect(R);
  };
  v->OnPaint = [&](platform::TObject*) {
    steps.push_back("paint");
    const uint32_t p = Shown(v, 10, 30);  // on the outline's left side
    outlineOverUser = p == 0 || p == 0xFFFFFF;
  };
  v->DelayDisplaySelection = false;
  v->BackBufferDirty = true;
  v->Paint();
  EXPECT_EQ(steps, (std::vector<std::string>{"back buffer", "canvas", "paint"}));
  EXPECT_TRUE(outlineOverUser);
  EXPECT_EQ(Shown(v, 80, 80), 0x00FF00u);
  steps.clear();
  v->Paint();  // nothing changed: no composition
  EXPECT_EQ(steps, (std::vector<std::string>{"canvas", "paint"}));
}

// Without a full repaint only the canvas's clip box is composed and copied (a clip box without
// width or height stands for the whole client area); under the paint lock nothing is copied,
// but OnPaint and the version text still come.
TEST_F(ViewTest, PaintFollowsTheClipBoxAndTheLock) {
  TVoradIrView* v = MakeView(100, 100);
  v->SetCenter(false);
  LoadPattern(v, 100, 100);
  v->Paint();
  const uint32_t before = Shown(v, 60, 60);
  v->GetIEBitmap()->Fill(double(0x0000FF));  // red
  platform::TCanvas* c = v->Canvas();
  platform::IntersectClipRect(c->Handle(), 10, 10, 30, 30);
  v->BackBufferDirty = true;
  v->FullRepaint = false;
  v->Paint();
  platform::SelectClipRgn(c->Handle(), nullptr);
  EXPECT_EQ(Shown(v, 20, 20), 0xFF0000u);
  EXPECT_EQ(Shown(v, 60, 60), before);
  EXPECT_EQ(v->BackBuffer()->GetPixel24(60, 60).r, uint8_t(before >> 16));  // not composed there
  EXPECT_FALSE(v->FullRepaint);

  platform::IntersectClipRect(c->Handle(), 40, 40, 40, 90);
  v->BackBufferDirty = true;
  v->Paint();
  platform::SelectClipRgn(c->Handle(), nullptr);
  EXPECT_EQ(Shown(v, 60, 60), 0xFF0000u);

  int32_t painted = 0, drawn = 0;
  v->OnPaint = [&](platform::TObject*) { ++painted; };
  v->OnDrawCanvas = [&](platform::TObject*, platform::TCanvas*, platform::TRect) { ++drawn; };
  v->GetIEBitmap()->Fill(double(0xFF0000));  // blue
  v->BackBufferDirty = true;
  v->FullRepaint = true;
  v->LockPaint();
  v->SetDrawVersion(true);  // paints under the lock
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(drawn, 0);
  EXPECT_EQ(Shown(v, 20, 20), 0xFF0000u);  // still the old picture
  EXPECT_TRUE(v->BackBufferDirty);
  EXPECT_FALSE(v->FullRepaint);
  EXPECT_EQ(Shown(v, v->ExtentX() - 1, v->ExtentY() - 1), 0xFFFFFFu);  // the version's box
  v->UnlockPaint();
  v->Paint();
  EXPECT_EQ(Shown(v, 20, 20), 0x0000FFu);
}

// The first paint applies the control's cursor again, which makes it the user's cursor.
TEST_F(ViewTest, FirstPaintAppliesThePendingCursor) {
  TVoradIrView* v = MakeView(100, 100);
  EXPECT_EQ(v->UserCursor, 1785);
  static_cast<platform::TControl*>(v)->SetCursor(platform::crHandPoint);
  v->Paint();
  EXPECT_EQ(v->UserCursor, platform::crHandPoint);
  static_cast<platform::TControl*>(v)->SetCursor(platform::crCross);
  v->Paint();  // only once
  EXPECT_EQ(v->UserCursor, platform::crHandPoint);
}

// The pixel grid inverts the lines between image pixels from a zoom of 400 % on, and the
// highlighted pixel gets a red frame; the selection grid divides a rectangle's outline into
// SelectionGridSize cells with grey lines on the window.
TEST_F(ViewTest, PixelAndSelectionGrids) {
  const struct {
    double Zoom;
    int32_t Size;
    bool Grid;
  } cases[] = {{400, 10, true}, {300, 10, false}, {800, 1, false}};
  for (const auto& c : cases) {
    TVoradIrView* v = MakeView(100, 100);
    v->SetCenter(false);
    EXPECT_TRUE(v->GetIEBitmap()->Allocate(c.Size, c.Size, ie24RGB));
    v->GetIEBitmap()->Fill(double(0x646464));
    v->ShowPixelGrid = true;
    v->LayersMinDrawSize = 1;
    v->SetZoomProperty(c.Zoom);
    v->BackBufferDirty = true;
    v->Paint();
    TIEBitmap* bb = v->BackBuffer();
    const int32_t step = int32_t(c.Zoom / 100);
    EXPECT_EQ(bb->GetPixel24(0, 1).r, c.Grid ? 155 : 100) << c.Zoom;  // on a line
    EXPECT_EQ(bb->GetPixel24(1, 1).r, 100) << c.Zoom;
    if (c.Grid) {
      EXPECT_EQ(bb->GetPixel24(step, 1).r, 155);
      EXPECT_EQ(bb->GetPixel24(1, 2 * step).r, 155);
      v->HighlightedPixel = {2, 3};
      v->BackBufferDirty = true;
      v->Paint();
      const TRGB frame = bb->GetPixel24(2 * step + step / 2, 3 * step);  // the frame's top side
      EXPECT_GT(frame.r, 150);
      EXPECT_LT(frame.b, 100);
    }
    delete Form;
    Form = nullptr;
  }

  for (int32_t cells : {1, 3}) {
    TVoradIrView* v = MakeView(100, 100);
    v->SetCenter(false);
    LoadPattern(v, 100, 100);
    v->SelectionBase = iesbBitmap;
    v->SelectionGridSize = cells;
    v->SelectRect(10, 10, 71, 41, 0);
    v->Paint();
    // Lines at 10 + 60 / 3 = 30 and 50 across, 10 + 30 / 3 = 20 and 30 down.
    for (const auto& p : {platform::TPoint{30, 25}, platform::TPoint{50, 15}, platform::TPoint{40, 20},
                          platform::TPoint{60, 30}})
      EXPECT_EQ(Shown(v, p.X, p.Y) == 0xA0A0A0u, cells == 3) << cells << " " << p.X << "," << p.Y;
    EXPECT_NE(Shown(v, 40, 25), 0xA0A0A0u);
    delete Form;
    Form = nullptr;
  }

  // A grid of more cells than the box has pixels draws a line on every row and column (and
  // INT32_MAX cells no longer keep the paint drawing lines for minutes).
  for (int32_t cells : {61, INT32_MAX}) {
    TVoradIrView* v = MakeView(100, 100);
    v->SetCenter(false);
    LoadPattern(v, 100, 100);
    v->SelectionBase = iesbBitmap;
    v->SelectionGridSize = cells;
    v->SelectRect(10, 10, 71, 41, 0);
    v->Paint();
    for (const auto& p : {platform::TPoint{11, 25}, platform::TPoint{40, 11}, platform::TPoint{69, 39}})
      EXPECT_EQ(Shown(v, p.X, p.Y), 0xA0A0A0u) << cells << " " << p.X << "," << p.Y;
    delete Form;
    Form = nullptr;
  }
}

// A handler of a paint, an update or an image change that unassigns itself while it runs (a
// one-shot handler) keeps what its closure holds until it returns.
TEST_F(ViewTest, AHandlerThatUnassignsItselfLivesUntilItReturns) {
  struct TCase {
    const char* Name;
    // Installs the handler, which runs Body once.
    std::function<void(TVoradIrView*, std::function<void()>)> Install;
  };
  using platform::TObject;
  const TCase cases[] = {
      {"OnDrawBackBuffer",
       [](TVoradIrView* V, std::function<void()> Body) {
         V->OnDrawBackBuffer = [V, Body](TObject*) {
           V->OnDrawBackBuffer = nullptr;
           Body();
         };
       }},
      {"OnDrawCanvas",
       [](TVoradIrView* V, std::function<void()> Body) {
         V->OnDrawCanvas = [V, Body](TObject*, platform::TCanvas*, platform::TRect) {
           V->OnDrawCanvas = nullptr;
           Body();
         };
       }},
      {"OnPaint",
       [](TVoradIrView* V, std::function<void()> Body) {
         V->OnPaint = [V, Body](TObject*) {
           V->OnPaint = nullptr;
           Body();
         };
       }},
      {"OnDrawBackground",
       [](TVoradIrView* V, std::function<void()> Body) {
         V->OnDrawBackground = [V, Body](TObject*, platform::TCanvas*, platform::TRect, bool&) {
           V->OnDrawBackground = nullptr;
           Body();
         };
       }},
      {"OnDrawLayerBox",
       [](TVoradIrView* V, std::function<void()> Body) {
         V->OnDrawLayerBox = [V, Body](TObject*, platform::TBitmap*, int32_t) {
           V->OnDrawLayerBox = nullptr;
           Body();
         };
       }},
      {"OnDrawLayerGrip",
       [](TVoradIrView* V, std::function<void()> Body) {
         V->OnDrawLayerGrip = [V, Body](TObject*, platform::TBitmap*, int32_t, int32_t, platform::TRect) {
           V->OnDrawLayerGrip = nullptr;
           Body();
         };
       }},
      {"OnViewChanging",
       [](TVoradIrView* V, std::function<void()> Body) {
         V->OnViewChanging = [V, Body](TObject*, int32_t, double) {
           V->OnViewChanging = nullptr;
           Body();
         };
       }},
      {"OnViewChange",
       [](TVoradIrView* V, std::function<void()> Body) {
         V->OnViewChange = [V, Body](TObject*, int32_t) {
           V->OnViewChange = nullptr;
           Body();
         };
       }},
      {"OnImageChange",
       [](TVoradIrView* V, std::function<void()> Body) {
         V->OnImageChange = [V, Body](TObject*) {
           V->OnImageChange = nullptr;
           Body();
         };
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVoradIrView* v = MakeView(100, 100);
    LoadPattern(v, 100, 100);
    EXPECT_TRUE(v->Layer(v->AddLayer())->Bitmap->Allocate(20, 20, ie24RGB));
    v->Layer(1)->ShowBox = true;
    v->Layer(1)->Locked = false;
    v->SetMouseInteract(miResizeLayers);
    int32_t calls = 0;
    // Read from the handler's closure once the handler has unassigned itself.
    c.Install(v, [&calls, held = std::make_shared<int32_t>(1)] { calls += *held; });
    v->SetZoomProperty(50);  // the background shows around the image
    v->SetBackground(0x00102030);
    v->BackBufferDirty = true;
    v->Paint();
    EXPECT_EQ(calls, 1);
    delete Form;
    Form = nullptr;
  }
}
