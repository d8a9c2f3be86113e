// Mouse interaction of the display control in a real window, driven by injected desktop
// input: every mouse mode, the selection outline's dashes on the window surface and its
// animation on a manual timer clock, and the navigator link.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gui_display.h"
#include "view_display.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/display/ie_startup.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/gui/forms.h"
#include "platform/gui/input_injection.h"

using namespace platform;
using imaging::TVoradIrView;

namespace {

class ManualClock : public TTimerClock {
public:
  int64_t NowMs() override { return Now; }
  int64_t Now = 1000;
};

constexpr TShiftState Held{TShiftStateItem::ssLeft};

class SelectionOnDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    if (!guix11::StartOnDisplay()) GTEST_SKIP() << "no X display";
    imaging::IEStaticInit();
    Started = true;
    Application->SetClock(&Clock);
  }
  void TearDown() override {
    delete Form;
    if (Application) {
      Application->ProcessMessages();
      Application->SetClock(nullptr);
    }
    if (Started) imaging::IEStaticFinal();
  }

  // A view of W x H client pixels on a shown form, its image ImageW x ImageH: each pixel a
  // colour of its own, or with TwoColours white with a black square at (20..59, 20..59).
  TVoradIrView* MakeView(int32_t W, int32_t H, int32_t ImageW, int32_t ImageH, bool TwoColours = false) {
    TVoradIrView* v = guix11::ShowBareView<TVoradIrView>(Form, "Selections", 40, 40, W + 60, H + 60, W, H);
    imaging::TIEBitmap* b = v->GetIEBitmap();
    EXPECT_TRUE(b->Allocate(ImageW, ImageH, imaging::ie24RGB));
    for (int32_t y = 0; y < ImageH; ++y)
      for (int32_t x = 0; x < ImageW; ++x) {
        const bool dark = TwoColours && x >= 20 && x < 60 && y >= 20 && y < 60;
        b->SetPixel24(x, y,
                      TwoColours ? (dark ? imaging::TRGB{0, 0, 0} : imaging::TRGB{255, 255, 255})
                                 : imaging::TRGB{uint8_t(x * 3), uint8_t(y * 5), uint8_t(90)});
      }
    v->SetCenter(false);
    v->Update();
    Settle();
    // Mouse positions are clamped to the layer's rectangle on the screen, which the first
    // composition sets: on a busy machine the desktop's paint may not have come yet.
    v->Paint();
    EXPECT_GT(v->GetCurrentLayer()->ScreenRect.Right, 0);
    return v;
  }

  // The manual clock never wakes a waiting loop, so the queue is only drained.
  void Settle() {
    for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  }

  void Drag(TVoradIrView* V, std::vector<TPoint> Path, TShiftState Extra = {}) {
    TShiftState held = Held;
    for (auto item : {TShiftStateItem::ssShift, TShiftStateItem::ssAlt})
      if (Extra.Contains(item)) held.Include(item);
    InjectMouseDown(V, TMouseButton::mbLeft, Path.front().X, Path.front().Y, Extra);
    for (size_t i = 1; i < Path.size(); ++i) InjectMouseMove(V, Path[i].X, Path[i].Y, held);
    InjectMouseUp(V, TMouseButton::mbLeft, Path.back().X, Path.back().Y, Extra);
  }

  static std::vector<uint8_t> Bytes(imaging::TIEMask& M) {
    return std::vector<uint8_t>(M.Bits(), M.Bits() + size_t(M.RowLen()) * size_t(M.Height()));
  }

  static std::vector<uint8_t> PolygonMask(TVoradIrView* V) {
    imaging::TIEMask m;
    m.AllocateBits(V->GetIEBitmap()->Width(), V->GetIEBitmap()->Height(), 1);
    std::vector<imaging::TIEMaskPoint> pts = V->SelectionPolygon().MaskPoints();
    m.AddPolygons(1, pts.data(), int32_t(pts.size()));
    return Bytes(m);
  }

  // The surface pixels of row Y from X0 on, 0 black, 1 white, 2 anything else.
  std::vector<int> Row(TVoradIrView* V, int32_t X0, int32_t X1, int32_t Y) {
    std::vector<int> r;
    for (int32_t x = X0; x < X1; ++x) {
      const uint32_t p = V->Surface().Pixel(x, Y) & 0xFFFFFF;
      r.push_back(p == 0 ? 0 : p == 0xFFFFFF ? 1 : 2);
    }
    return r;
  }

  // A new current layer of W x H at (At, At), composed once so that the mouse finds it.
  imaging::TIELayer* AddShownLayer(TVoradIrView* V, int32_t W, int32_t H, int32_t At) {
    imaging::TIELayer* l = V->Layer(V->AddLayer());
    EXPECT_TRUE(l->Bitmap->Allocate(W, H, imaging::ie24RGB));
    l->PosX = l->PosY = At;
    V->Update();
    Settle();
    V->Paint();
    return l;
  }

  void Tick(int64_t Ms) {
    Clock.Now += Ms;
    Application->FireDueTimers();
  }

  ManualClock Clock;
  bool Started = false;
  TForm* Form = nullptr;
};

}  // namespace

TEST_F(SelectionOnDisplay, RectangleDragSelectsDashesAndAnimates) {
  TVoradIrView* v = MakeView(300, 300, 400, 400);
  v->SetMouseInteract(imaging::miSelect);
  ASSERT_EQ(v->ImageOffsetX, 0);
  InjectMouseDown(v, TMouseButton::mbLeft, 10, 10);
  InjectMouseMove(v, 30, 30, Held);
  InjectMouseMove(v, 50, 50, Held);
  EXPECT_EQ(v->SelectionPolygon().Points, (std::vector<TPoint>{{10, 10}, {50, 10}, {50, 50}, {10, 50}}));
  EXPECT_TRUE(v->RectSelecting);
  // While the button is held: 4 black, 4 white along the top edge from its left corner.
  // (The corner pixel itself is drawn again by the left side, which ends the loop.)
  EXPECT_EQ(Row(v, 11, 26, 10), (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}));
  // No animation while drawing.
  const int32_t phase0 = v->SelectionAnimPhase;
  Tick(210);
  EXPECT_EQ(v->SelectionAnimPhase, phase0);

  InjectMouseUp(v, TMouseButton::mbLeft, 50, 50);
  EXPECT_TRUE(v->Selected());
  EXPECT_EQ(v->SelectionPolygon().Points, (std::vector<TPoint>{{10, 10}, {50, 10}, {50, 50}, {10, 50}}));
  EXPECT_EQ(Bytes(*v->SelectionMask()), PolygonMask(v));

  ASSERT_NE(v->AnimationTimer(), nullptr);
  ASSERT_TRUE(v->AnimationTimer()->Enabled());
  const int32_t phase1 = v->SelectionAnimPhase;
  const std::vector<int> before = Row(v, 12, 48, 10);
  Tick(209);
  EXPECT_EQ(v->SelectionAnimPhase, phase1);
  Tick(1);
  EXPECT_EQ(v->SelectionAnimPhase, phase1 + 1);
  const std::vector<int> after = Row(v, 12, 48, 10);
  EXPECT_NE(before, after);
  // The pattern moved by one pixel.
  const bool left = std::equal(after.begin(), after.end() - 1, before.begin() + 1);
  const bool right = std::equal(after.begin() + 1, after.end(), before.begin());
  EXPECT_TRUE(left || right);

  // A click without drag removes the selection.
  InjectClick(v, 100, 100);
  EXPECT_FALSE(v->Selected());
  EXPECT_TRUE(v->SelectionMask()->IsEmpty());
}

TEST_F(SelectionOnDisplay, DraggingInsideMovesAndAGripResizes) {
  TVoradIrView* v = MakeView(300, 300, 400, 400);
  v->SetMouseInteract(imaging::miSelect);
  Drag(v, {{10, 10}, {50, 50}});
  Drag(v, {{30, 30}, {40, 35}, {50, 40}});
  EXPECT_EQ(v->SelectionPolygon().Points, (std::vector<TPoint>{{30, 20}, {70, 20}, {70, 60}, {30, 60}}));
  EXPECT_EQ(Bytes(*v->SelectionMask()), PolygonMask(v));
  // The bottom-right grip sits on the last inclusive pixel's corner point (70, 60).
  Drag(v, {{70, 60}, {80, 70}, {90, 100}});
  EXPECT_EQ(v->SelectionPolygon().Points, (std::vector<TPoint>{{30, 20}, {91, 20}, {91, 101}, {30, 101}}));
  EXPECT_TRUE(v->Selected());
}

TEST_F(SelectionOnDisplay, ShiftDragAddsASecondRectangle) {
  TVoradIrView* v = MakeView(300, 300, 400, 400);
  v->SetMouseInteract(imaging::miSelect);
  Drag(v, {{10, 10}, {40, 40}});
  Drag(v, {{100, 100}, {120, 130}, {140, 150}}, TShiftState{TShiftStateItem::ssShift});
  const auto& p = v->SelectionPolygon().Points;
  ASSERT_EQ(p.size(), 9u);
  EXPECT_EQ(p[5], (TPoint{100, 100}));
  EXPECT_EQ(p[7], (TPoint{140, 150}));
  EXPECT_TRUE(v->SelectionMask()->IsPixelSet(20, 20));
  EXPECT_TRUE(v->SelectionMask()->IsPixelSet(120, 120));
}

TEST_F(SelectionOnDisplay, EllipsePolygonAndLassoSelections) {
  TVoradIrView* v = MakeView(300, 300, 400, 400);
  v->SetMouseInteract(imaging::miSelectCircle);
  Drag(v, {{100, 100}, {120, 110}, {140, 120}});
  EXPECT_TRUE(v->Selected());
  EXPECT_EQ(v->SelectionPolygon().Count(), 125);  // max(Trunc(20 x 2 pi), 50)
  EXPECT_TRUE(v->SelectionMask()->IsPixelSet(100, 100));
  EXPECT_TRUE(v->SelectionMask()->IsPixelSet(135, 100));
  EXPECT_FALSE(v->SelectionMask()->IsPixelSet(135, 115));
  EXPECT_EQ(Bytes(*v->SelectionMask()), PolygonMask(v));

  v->SetMouseInteract(imaging::miSelectPolygon);
  InjectClick(v, 200, 10);
  InjectClick(v, 260, 10);
  InjectClick(v, 260, 70);
  EXPECT_TRUE(v->PolySelecting);
  InjectDoubleClick(v, 200, 70);
  EXPECT_FALSE(v->PolySelecting);
  EXPECT_EQ(v->SelectionPolygon().Points, (std::vector<TPoint>{{200, 10}, {260, 10}, {260, 70}, {200, 70}}));
  EXPECT_EQ(Bytes(*v->SelectionMask()), PolygonMask(v));
  EXPECT_FALSE(v->SelectionMask()->IsPixelSet(100, 100));

  v->SetMouseInteract(imaging::miSelectLasso);
  Drag(v, {{10, 200}, {60, 200}, {60, 250}, {10, 250}});
  EXPECT_TRUE(v->Selected());
  EXPECT_EQ(v->SelectionPolygon().Count(), 4);
  EXPECT_TRUE(v->SelectionMask()->IsPixelSet(30, 220));
  EXPECT_FALSE(v->SelectionMask()->IsPixelSet(230, 30));
}

TEST_F(SelectionOnDisplay, MagicWandModesSelectTheBlackSquare) {
  for (uint8_t mode : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
    TVoradIrView* v = MakeView(200, 200, 100, 100, true);
    v->SetMouseInteract(imaging::miSelectMagicWand);
    v->MagicWandMode = mode;
    // The click must land on the square: the view shows the image unscrolled at 100 %.
    for (int i = 0; i < 50 && (v->ClientToLayerX(30) != 30 || v->ClientToLayerY(30) != 30); ++i)
      Application->ProcessMessages();
    ASSERT_TRUE(v->ClientToLayerX(30) == 30 && v->ClientToLayerY(30) == 30)
        << int(mode) << ": client 30 is layer " << v->ClientToLayerX(30) << "," << v->ClientToLayerY(30);
    ASSERT_EQ(v->GetIEBitmap()->GetPixel24(30, 30).r, 0) << int(mode);
    InjectClick(v, 30, 30);
    EXPECT_TRUE(v->Selected()) << int(mode);
    imaging::TIEMask& m = *v->SelectionMask();
    int32_t n = 0;
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 100; ++x) n += m.IsPixelSet(x, y) ? 1 : 0;
    EXPECT_EQ(n, 40 * 40) << int(mode);
    delete Form;
    Form = nullptr;
  }
}

TEST_F(SelectionOnDisplay, ZoomClicksScrollDragAndZoomToSelection) {
  TVoradIrView* v = MakeView(300, 300, 1000, 1000);
  v->SetMouseInteract(imaging::miZoom);
  const struct {
    double From;
    TMouseButton Button;
    double To;
  } clicks[] = {{40, TMouseButton::mbLeft, 50},   {150, TMouseButton::mbLeft, 250},
                {150, TMouseButton::mbRight, 100}, {250, TMouseButton::mbRight, 150},
                {3, TMouseButton::mbRight, 2}};
  for (const auto& c : clicks) {
    v->SetZoomProperty(c.From);
    InjectMouseDown(v, c.Button, 100, 100);
    InjectMouseUp(v, c.Button, 100, 100);
    EXPECT_DOUBLE_EQ(v->ZoomX, c.To) << c.From;
  }

  v->SetZoomProperty(100);
  v->SetMouseInteract(imaging::miScroll);
  v->SetViewXY(100, 100);
  Drag(v, {{100, 100}, {115, 100}, {130, 100}});
  EXPECT_EQ(v->ViewX, 70);
  EXPECT_EQ(v->ViewY, 100);

  v->SetViewXY(0, 0);
  v->SetMouseInteract(imaging::miSelectZoom);
  Drag(v, {{0, 0}, {50, 50}, {100, 100}});
  EXPECT_DOUBLE_EQ(v->ZoomX, 300);
  EXPECT_FALSE(v->Selected());
}

TEST_F(SelectionOnDisplay, LayersMoveResizeAndRotateWithTheMouse) {
  TVoradIrView* v = MakeView(300, 300, 400, 400);
  imaging::TIELayer* l = AddShownLayer(v, 50, 40, 100);
  int32_t moved = 0;
  v->OnLayerNotify = [&](TObject*, int32_t, imaging::TIELayerEvent E) { moved += E == imaging::ielMoved; };
  v->SetMouseInteract(imaging::miMoveLayers);
  Drag(v, {{120, 120}, {130, 125}, {140, 130}});
  EXPECT_EQ(l->PosX, 120);
  EXPECT_EQ(l->PosY, 110);
  EXPECT_EQ(moved, 1);
  EXPECT_TRUE(v->HintText.empty());

  v->SetMouseInteract(imaging::miResizeLayers);
  v->Update();
  Settle();
  v->Paint();  // the grips are where the layer was last drawn
  // The right side grip sits at the middle of the layer's right edge.
  const TRect r = l->ScreenRect;
  Drag(v, {{r.Right, (r.Top + r.Bottom) / 2}, {r.Right + 10, 130}, {r.Right + 30, 130}});
  EXPECT_EQ(l->GetWidth(), 80);
  EXPECT_EQ(l->GetHeight(), 40);

  v->SetMouseInteract(imaging::miRotateLayers);
  v->Update();
  Settle();
  v->Paint();
  InjectMouseDown(v, TMouseButton::mbLeft, 250, 250, TShiftState{TShiftStateItem::ssShift});
  for (int32_t k = 1; k <= 10; ++k)
    InjectMouseMove(v, 250, 250 - 20 * k, TShiftState{TShiftStateItem::ssLeft, TShiftStateItem::ssShift});
  const double angle = l->Rotation();
  InjectMouseUp(v, TMouseButton::mbLeft, 250, 50, TShiftState{TShiftStateItem::ssShift});
  EXPECT_NE(angle, 0);
  EXPECT_EQ(std::fmod(angle, 45.0), 0) << angle;
}

// Drags that leave the view scroll it toward the cursor of the mouse message, as far as the
// image goes; what was pressed stays on its image pixel.
TEST_F(SelectionOnDisplay, DragsBeyondTheEdgeScrollTheView) {
  TVoradIrView* v = MakeView(200, 150, 600, 400);
  v->SetMouseInteract(imaging::miSelect);
  Drag(v, {{20, 30}, {120, 60}, {260, 60}});
  EXPECT_EQ(v->ViewX, 400);
  EXPECT_EQ(v->ViewY, 0);
  ASSERT_TRUE(v->Selected());
  EXPECT_EQ(v->SelectionMask()->x1, 20);
  EXPECT_EQ(v->SelectionMask()->x2, 599);
  EXPECT_FALSE(v->AutoScrolling);
  Settle();
  const imaging::TRGB c = v->GetIEBitmap()->GetPixel24(599, 100);
  EXPECT_EQ(v->Surface().Pixel(199, 100) & 0xFFFFFF, uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);

  // A layer dragged below the bottom edge goes along with the view scrolling under it.
  v->SetViewXY(0, 0);
  v->SetMouseInteract(imaging::miMoveLayers);
  imaging::TIELayer* l = AddShownLayer(v, 40, 40, 50);
  Drag(v, {{60, 60}, {60, 100}, {60, 170}});
  EXPECT_EQ(v->ViewY, 250);
  EXPECT_EQ(l->PosY, 50 + 110 + 250);
  EXPECT_EQ(l->PosX, 50);

  // Until the view has taken its new size (an update lock held over a resize) the old edges
  // say nothing: no scroll.
  v->SetViewXY(0, 0);
  v->SetMouseInteract(imaging::miSelect);
  v->LockUpdate();
  v->SetBounds(0, 0, 300, 150);
  Drag(v, {{20, 30}, {250, 60}});
  EXPECT_EQ(v->ViewX, 0);
  v->UnlockUpdate();
}

// A view-change handler that raises while a drag past the edge scrolls the view, with the mouse
// driven as a user does: the raise reaches the program's exception handler, and the view is left
// with no paint lock and no auto-scroll set, so the next drag scrolls and paints again.
TEST_F(SelectionOnDisplay, AHandlerRaisingWhileADragScrollsLeavesTheViewWhole) {
  TVoradIrView* v = MakeView(200, 150, 600, 400);
  v->SetMouseInteract(imaging::miSelect);
  std::vector<std::string> errors;
  Application->OnException = [&](TObject*, const std::exception& e) { errors.push_back(e.what()); };
  bool raise = true;
  v->OnViewChange = [&](TObject*, int32_t) {
    if (raise) throw Exception("view change refused");
  };
  Drag(v, {{20, 30}, {120, 60}, {260, 60}});
  EXPECT_FALSE(errors.empty());
  EXPECT_EQ(v->PaintLockCount, 0);
  EXPECT_FALSE(v->AutoScrolling);

  raise = false;
  v->SetViewXY(0, 0);
  Drag(v, {{20, 30}, {120, 60}, {260, 60}});
  EXPECT_EQ(v->ViewX, 400);
  Settle();
  const imaging::TRGB c = v->GetIEBitmap()->GetPixel24(599, 100);
  EXPECT_EQ(v->Surface().Pixel(199, 100) & 0xFFFFFF, uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
  Application->OnException = nullptr;
}

TEST_F(SelectionOnDisplay, MovingScrollFollowsTheCursorOnTheTimer) {
  TVoradIrView* v = MakeView(300, 300, 1000, 1000);
  v->SetMouseInteract(imaging::miMovingScroll);
  InjectMouseMove(v, 290, 150);
  ASSERT_NE(v->SmoothScrollTimer(), nullptr);
  const int32_t first = v->ViewX;
  EXPECT_GT(first, 0);
  Tick(30);
  EXPECT_GT(v->ViewX, first);
  for (int k = 0; k < 200 && v->SmoothScrollTimer(); ++k) Tick(30);
  EXPECT_EQ(v->SmoothScrollTimer(), nullptr);
  // The target is Trunc((290 / 300 - 0.02) x 1.05 x 700) = 695; the scroll stops where an
  // eighth of what remains rounds to nothing.
  EXPECT_EQ(v->ViewX, 692);
}

TEST_F(SelectionOnDisplay, NavigatorFollowsAndScrollsItsMaster) {
  TVoradIrView* master = MakeView(200, 200, 800, 600);
  Form->SetBounds(40, 40, 480, 260);
  TVoradIrView* nav = new TVoradIrView(Form);
  nav->SetBorderStyle(imaging::bsNone);
  nav->SetScrollBars(imaging::ssNone);
  nav->SetBounds(210, 0, 200, 150);
  nav->SetParent(Form);
  master->SetNavigator(nav, 0);
  Settle();
  EXPECT_EQ(nav->GetIEBitmap(), master->GetIEBitmap());
  EXPECT_TRUE(nav->IsNavigator);
  EXPECT_EQ(nav->GetSelectionLeft(), 0);
  EXPECT_EQ(nav->GetSelectionRight(), 199);

  master->SetViewXY(300, 100);
  EXPECT_EQ(nav->GetSelectionLeft(), 300);
  EXPECT_EQ(nav->GetSelectionTop(), 100);
  EXPECT_EQ(nav->GetSelectionRight(), 499);

  // Dragging the navigator's rectangle by 20 client pixels (80 image pixels at its 25 %).
  ASSERT_DOUBLE_EQ(nav->ZoomX, 25);
  nav->Paint();  // drags are held to where the image was last drawn
  Drag(nav, {{100, 50}, {110, 50}, {120, 50}});
  EXPECT_EQ(nav->GetSelectionLeft(), 380);
  EXPECT_EQ(master->ViewX, 380);
  EXPECT_EQ(master->ViewY, 100);

  master->SetZoomProperty(200);
  EXPECT_EQ(nav->GetSelectionRight() - nav->GetSelectionLeft() + 1, 100);
  delete nav;
  EXPECT_EQ(master->Navigator(), nullptr);
}

// Shift drags add what they draw and nothing else: an ellipse with nothing selected begins
// with its own points (a leading break marker drew a line toward (1048575, 1048575)), and
// releasing Shift and pressing it again during a drag never pads the polygon with (0, 0)
// points (whose mask reached the image's origin).
TEST_F(SelectionOnDisplay, ShiftDragsAddOnlyWhatTheyDraw) {
  const TShiftState shift{TShiftStateItem::ssShift};
  const TShiftState heldShift{TShiftStateItem::ssLeft, TShiftStateItem::ssShift};
  for (uint16_t mode : {uint16_t(imaging::miSelect), uint16_t(imaging::miSelectCircle)}) {
    TVoradIrView* v = MakeView(300, 300, 400, 400);
    v->SetMouseInteract(mode);
    if (mode == imaging::miSelectCircle) {
      Drag(v, {{100, 100}, {120, 110}, {140, 120}}, shift);
      ASSERT_GT(v->SelectionPolygon().Count(), 0);
      EXPECT_FALSE(imaging::TIEPolygonRecord::IsBreak(v->SelectionPolygon().Points.front()));
      EXPECT_TRUE(v->SelectionMask()->IsPixelSet(100, 100));
    }
    // Two parts, then an adding drag that lets go of Shift and takes it again.
    Drag(v, {{20, 20}, {40, 40}});
    Drag(v, {{200, 20}, {220, 40}}, shift);
    InjectMouseDown(v, TMouseButton::mbLeft, 100, 200, shift);
    InjectMouseMove(v, 120, 220, heldShift);
    InjectMouseMove(v, 130, 230, Held);
    InjectMouseMove(v, 140, 240, heldShift);
    InjectMouseUp(v, TMouseButton::mbLeft, 140, 240, shift);
    for (const TPoint& p : v->SelectionPolygon().Points) EXPECT_FALSE(p.X == 0 && p.Y == 0) << mode;
    EXPECT_FALSE(v->SelectionMask()->IsPixelSet(50, 107)) << mode;  // on the way to the origin
    EXPECT_TRUE(v->SelectionMask()->IsPixelSet(120, 220)) << mode;
    EXPECT_EQ(Bytes(*v->SelectionMask()), PolygonMask(v)) << mode;
    delete Form;
    Form = nullptr;
  }
}

// A rectangle moved by dragging inside it leaves no outline at its old place.
TEST_F(SelectionOnDisplay, MovedRectangleLeavesNoOutlineBehind) {
  TVoradIrView* v = MakeView(300, 300, 400, 400);
  v->SetMouseInteract(imaging::miSelect);
  Drag(v, {{10, 10}, {50, 50}});
  InjectMouseDown(v, TMouseButton::mbLeft, 30, 30);
  InjectMouseMove(v, 60, 30, Held);
  InjectMouseMove(v, 90, 30, Held);
  // Where the left side was before the last move (x = 40) the image shows again; the new
  // side (x = 70) is dashed.
  int32_t old = 0, moved = 0;
  for (int32_t y = 15; y < 45; ++y) {
    const imaging::TRGB c = v->GetIEBitmap()->GetPixel24(40, y);
    old += (v->Surface().Pixel(40, y) & 0xFFFFFF) != (uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    const uint32_t p = v->Surface().Pixel(70, y) & 0xFFFFFF;
    moved += p == 0 || p == 0xFFFFFF;
  }
  EXPECT_EQ(old, 0);
  EXPECT_EQ(moved, 30);
  InjectMouseUp(v, TMouseButton::mbLeft, 90, 30);
  EXPECT_EQ(v->SelectionPolygon().Points, (std::vector<TPoint>{{70, 10}, {110, 10}, {110, 50}, {70, 50}}));
}

// The rubber line of a polygon being drawn is drawn again over a repaint, so the next move's
// inverting erase takes it away instead of drawing it back.
TEST_F(SelectionOnDisplay, RubberLineSurvivesARepaint) {
  TVoradIrView* v = MakeView(300, 300, 400, 400);
  v->SetMouseInteract(imaging::miSelectPolygon);
  InjectClick(v, 50, 50);
  ASSERT_TRUE(v->PolySelecting);
  InjectMouseMove(v, 150, 50);
  v->FullRepaint = true;
  v->Paint();
  InjectMouseMove(v, 50, 150);
  const imaging::TRGB c = v->GetIEBitmap()->GetPixel24(100, 50);
  EXPECT_EQ(v->Surface().Pixel(100, 50) & 0xFFFFFF, uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
  const imaging::TRGB d = v->GetIEBitmap()->GetPixel24(50, 100);
  EXPECT_EQ(v->Surface().Pixel(50, 100) & 0xFFFFFF,
            ~(uint32_t(d.r) << 16 | uint32_t(d.g) << 8 | d.b) & 0xFFFFFF);  // the new line, inverted
}

// A scroll drag ends where the button is released, also past the last move.
TEST_F(SelectionOnDisplay, ScrollDragEndsAtTheReleasePoint) {
  TVoradIrView* v = MakeView(300, 300, 1000, 1000);
  v->SetMouseInteract(imaging::miScroll);
  v->SetViewXY(100, 100);
  InjectMouseDown(v, TMouseButton::mbLeft, 100, 100);
  InjectMouseMove(v, 110, 100, Held);
  InjectMouseUp(v, TMouseButton::mbLeft, 130, 100);
  EXPECT_EQ(v->ViewX, 70);
  EXPECT_EQ(v->ViewY, 100);
}

// In rotate mode a click (no drag) outside the current layer picks the layer under it; a
// drag there turns the current layer.
TEST_F(SelectionOnDisplay, RotateModeClickPicksAnotherLayer) {
  TVoradIrView* v = MakeView(300, 300, 400, 400);
  imaging::TIELayer* a = AddShownLayer(v, 50, 40, 100);
  imaging::TIELayer* b = AddShownLayer(v, 40, 40, 220);
  v->SetMouseInteract(imaging::miRotateLayers);
  std::vector<imaging::TIELayerEvent> events;
  v->OnLayerNotify = [&](TObject*, int32_t, imaging::TIELayerEvent E) { events.push_back(E); };
  ASSERT_EQ(v->LayersCurrent(), 2);
  InjectClick(v, 120, 120);
  EXPECT_EQ(v->LayersCurrent(), 1);
  EXPECT_EQ(events, (std::vector<imaging::TIELayerEvent>{imaging::ielSelected}));
  EXPECT_EQ(b->Rotation(), 0);
  EXPECT_EQ(a->Rotation(), 0);
}

// Layer events see the user's SelectionBase, not the one the mouse code works with, and a
// handler's change to it stays.
TEST_F(SelectionOnDisplay, LayerEventsSeeTheUsersSelectionBase) {
  TVoradIrView* v = MakeView(300, 300, 400, 400);
  AddShownLayer(v, 50, 40, 100);
  v->SetMouseInteract(imaging::miMoveLayers);
  v->SelectionBase = imaging::iesbBitmap;
  std::vector<imaging::TIESelectionBase> seen;
  v->OnLayerNotify = [&](TObject*, int32_t, imaging::TIELayerEvent E) {
    seen.push_back(v->SelectionBase);
    if (E == imaging::ielMoved) v->SelectionBase = imaging::iesbClientArea;
  };
  Drag(v, {{120, 120}, {130, 125}, {140, 130}});
  ASSERT_FALSE(seen.empty());
  for (imaging::TIESelectionBase b : seen) EXPECT_EQ(b, imaging::iesbBitmap);
  EXPECT_EQ(v->SelectionBase, imaging::iesbClientArea);
}

// The cursor the user gives the view is the one every interaction comes back to, and an
// interaction changes only the view's own cursor, never the whole program's.
TEST_F(SelectionOnDisplay, InteractionsComeBackToTheUsersCursor) {
  TVoradIrView* v = MakeView(300, 300, 400, 400);
  v->SetMouseInteract(imaging::miSelect);
  v->SetCursor(crHandPoint);
  Drag(v, {{10, 10}, {50, 50}});
  InjectMouseMove(v, 200, 200);
  EXPECT_EQ(v->Cursor(), crHandPoint);
  EXPECT_EQ(v->UserCursor, crHandPoint);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}
