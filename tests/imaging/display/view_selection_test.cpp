// Selections of the display control: rectangles, added parts, moving, ellipses, the
// selection state stream and its stack, the mouse-mode rules and the dashed outline.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/pipe_stream.h"
#include "imaging/core/ie_mask.h"
#include "imaging/processing/ie_proc.h"
#include "platform/graphics/canvas.h"
#include "platform/gui/application.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/messages.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

namespace {

std::vector<uint8_t> MaskBytes(TIEMask& M) {
  if (!M.Bits()) return {};
  return std::vector<uint8_t>(M.Bits(), M.Bits() + size_t(M.RowLen()) * size_t(M.Height()));
}

// The mask a polygon of these points makes on its own.
std::vector<uint8_t> PolygonMask(int32_t W, int32_t H, const std::vector<TIEMaskPoint>& Points) {
  TIEMask m;
  m.AllocateBits(W, H, 1);
  m.AddPolygons(1, Points.data(), int32_t(Points.size()));
  return MaskBytes(m);
}

int32_t SetPixels(TIEMask& M) {
  int32_t n = 0;
  for (int32_t y = 0; y < M.Height(); ++y)
    for (int32_t x = 0; x < M.Width(); ++x) n += M.IsPixelSet(x, y) ? 1 : 0;
  return n;
}

class SelectionTest : public ViewTest {
protected:
  TVoradIrView* MakeImageView(int32_t W = 80, int32_t H = 60) {
    TVoradIrView* v = MakeView(200, 200);
    LoadPattern(v, W, H);
    v->SelectionBase = iesbBitmap;
    return v;
  }
};

}  // namespace

TEST_F(SelectionTest, RectanglesAreOrderedClampedOrIgnored) {
  const struct {
    int32_t X1, Y1, X2, Y2;
    bool Selected;
    std::vector<platform::TPoint> Polygon;
  } cases[] = {
      {10, 10, 10, 50, false, {}},
      {10, 10, 50, 40, true, {{10, 10}, {50, 10}, {50, 40}, {10, 40}}},
      {50, 40, 10, 10, true, {{10, 10}, {50, 10}, {50, 40}, {10, 40}}},
      {70, 50, 500, 300, true, {{70, 50}, {80, 50}, {80, 60}, {70, 60}}},
      {-5, -5, 3, 2, true, {{0, 0}, {3, 0}, {3, 2}, {0, 2}}},
  };
  for (const auto& c : cases) {
    TVoradIrView* v = MakeImageView();
    v->SelectRect(c.X1, c.Y1, c.X2, c.Y2, 0);
    EXPECT_EQ(v->Selected(), c.Selected) << c.X1 << "," << c.Y1;
    const TIEPolygonRecord& p = v->SelectionPolygon();
    EXPECT_EQ(p.Points, c.Polygon) << c.X1 << "," << c.Y1;
    if (c.Selected) {
      std::vector<TIEMaskPoint> pts;
      for (const auto& q : c.Polygon) pts.push_back({q.X, q.Y});
      EXPECT_EQ(MaskBytes(*v->SelectionMask()), PolygonMask(80, 60, pts));
    }
    delete Form;
    Form = nullptr;
  }
}

// A rectangle without width or height does nothing: a selection held only in the mask (magic
// wand, colour range) stays.
TEST_F(SelectionTest, EmptyRectangleKeepsAMaskOnlySelection) {
  for (uint8_t mode : {uint8_t(1), uint8_t(2)}) {
    TVoradIrView* v = MakeImageView();
    v->MagicWandMode = mode;
    v->SelectMagicWand(5, 5, 0);
    ASSERT_TRUE(v->Selected()) << int(mode);
    ASSERT_EQ(v->SelectionPolygon().Count(), 0) << int(mode);
    const std::vector<uint8_t> mask = MaskBytes(*v->SelectionMask());
    v->SelectRect(10, 10, 10, 50, 0);
    v->SelectRect(10, 10, 50, 10, 1);
    EXPECT_TRUE(v->Selected()) << int(mode);
    EXPECT_EQ(MaskBytes(*v->SelectionMask()), mask) << int(mode);
    delete Form;
    Form = nullptr;
  }
}

TEST_F(SelectionTest, AddedRectangleIsANewPartAndBothAreasAreSelected) {
  TVoradIrView* v = MakeImageView();
  v->SelectRect(0, 0, 10, 10, 0);
  v->SelectRect(30, 30, 40, 40, 1);
  const auto& pts = v->SelectionPolygon().Points;
  ASSERT_EQ(pts.size(), 9u);
  EXPECT_TRUE(TIEPolygonRecord::IsBreak(pts[4]));
  EXPECT_TRUE(v->SelectionMask()->IsPixelSet(5, 5));
  EXPECT_TRUE(v->SelectionMask()->IsPixelSet(35, 35));
  EXPECT_FALSE(v->SelectionMask()->IsPixelSet(20, 20));
  v->AppendBreak();
  v->AppendBreak();
  EXPECT_EQ(v->SelectionPolygon().Count(), 10);
  v->RemoveLastPoint();  // the marker
  v->RemoveLastPoint();
  EXPECT_EQ(v->SelectionPolygon().Count(), 8);
  v->DiscardLastPolygonPart();
  EXPECT_EQ(v->SelectionPolygon().Count(), 4);
  v->DiscardLastPolygonPart();
  EXPECT_EQ(v->SelectionPolygon().Count(), 0);
  v->Deselect();
  EXPECT_FALSE(v->Selected());
  EXPECT_TRUE(v->SelectionMask()->IsEmpty());
  EXPECT_EQ(v->SelectionPolygon().Count(), 0);
}

TEST_F(SelectionTest, AspectRatioSetsTheHeightFromTheWidth) {
  TVoradIrView* v = MakeView(200, 200);
  LoadPattern(v, 300, 300);
  v->SelectionBase = iesbBitmap;
  v->SetSelectionAspectRatio(0.5);
  v->SelectRect(10, 10, 110, 20, 0);
  const TIEPolygonRecord& p = v->SelectionPolygon();
  EXPECT_EQ(p.X2 - p.X1, 100);
  EXPECT_EQ(p.Y2 - p.Y1, 50);
}

TEST_F(SelectionTest, MovingPastTheBorderStopsOrCuts) {
  const struct {
    bool Cut;
    int32_t Right, Left;
  } cases[] = {{false, 80, 60}, {true, 80, 75}};
  for (const auto& c : cases) {
    TVoradIrView* v = MakeImageView();
    v->SetSelectionOptions(uint16_t(iesoAnimated | iesoSizeable | iesoMoveable | (c.Cut ? iesoCutBorders : 0)));
    v->SelectRect(40, 10, 60, 20, 0);
    v->MoveSelectionBy(35, 0);
    const TIEPolygonRecord& p = v->SelectionPolygon();
    EXPECT_EQ(p.X2, c.Right) << c.Cut;
    EXPECT_EQ(p.X1, c.Left) << c.Cut;
    EXPECT_EQ(SetPixels(*v->SelectionMask()), (c.Right - c.Left) * 10) << c.Cut;
    delete Form;
    Form = nullptr;
  }
}

TEST_F(SelectionTest, EllipseHasAtLeastFiftyPointsInsideTheImage) {
  TVoradIrView* v = MakeView(200, 200);
  LoadPattern(v, 200, 200);
  v->SetCenter(false);
  v->Update();
  v->AppendEllipse(100, 100, 30, 20);
  const auto& pts = v->SelectionPolygon().Points;
  EXPECT_EQ(pts.size(), 125u);  // Trunc(20 x 2 pi)
  EXPECT_EQ(pts[0], (platform::TPoint{130, 100}));
  v->ClearPolygon();
  v->AppendEllipse(2, 2, 5, 5);
  ASSERT_EQ(v->SelectionPolygon().Points.size(), 50u);
  for (const auto& p : v->SelectionPolygon().Points) {
    EXPECT_GE(p.X, 0);
    EXPECT_GE(p.Y, 0);
  }
}

TEST_F(SelectionTest, StateStreamRestoresTheSameMaskAndPolygon) {
  TVoradIrView* v = MakeImageView();
  v->SelectRect(5, 7, 33, 41, 0);
  v->SelectRect(50, 2, 70, 9, 1);
  const std::vector<uint8_t> mask = MaskBytes(*v->SelectionMask());
  const auto polygon = v->SelectionPolygon().Points;
  platform::TMemoryStream s;
  ASSERT_TRUE(v->SaveSelectionToStream(s));
  v->Deselect();
  s.SetPosition(0);
  ASSERT_TRUE(v->LoadSelectionFromStream(s, 0));
  EXPECT_TRUE(v->Selected());
  EXPECT_EQ(MaskBytes(*v->SelectionMask()), mask);
  EXPECT_EQ(v->SelectionPolygon().Points, polygon);
  EXPECT_EQ(s.Position(), s.Size());
  // From a pipe (no size, no seek), with other bytes after it: the same state, and the pipe left
  // after it; cut inside the mask's rows, refused.
  std::vector<uint8_t> bytes(s.Memory(), s.Memory() + s.Size());
  bytes.insert(bytes.end(), {1, 2, 3});
  v->Deselect();
  testing_support::TPipeStream pipe(bytes);
  ASSERT_TRUE(v->LoadSelectionFromStream(pipe, 0));
  EXPECT_EQ(MaskBytes(*v->SelectionMask()), mask);
  EXPECT_EQ(v->SelectionPolygon().Points, polygon);
  EXPECT_EQ(pipe.Delivered(), s.Size());
  bytes.resize(size_t(s.Size()) - 10);
  testing_support::TPipeStream cut(bytes);
  EXPECT_FALSE(v->LoadSelectionFromStream(cut, 0));
}

TEST_F(SelectionTest, StateStreamWithEmptyMaskDeselectsAndShortStreamChangesNothing) {
  TVoradIrView* v = MakeImageView();
  platform::TMemoryStream empty;
  v->SaveSelectionToStream(empty);
  v->SelectRect(5, 5, 20, 20, 0);
  platform::TMemoryStream full;
  v->SaveSelectionToStream(full);
  const std::vector<uint8_t> mask = MaskBytes(*v->SelectionMask());

  // Every cut of the stream is refused and the selection stays.
  for (int64_t cut : {int64_t(0), int64_t(7), int64_t(20), full.Size() - 1}) {
    platform::TMemoryStream part;
    full.SetPosition(0);
    if (cut > 0) part.CopyFrom(full, cut);
    part.SetPosition(0);
    EXPECT_FALSE(v->LoadSelectionFromStream(part, 0)) << cut;
    EXPECT_EQ(MaskBytes(*v->SelectionMask()), mask) << cut;
  }
  empty.SetPosition(0);
  EXPECT_TRUE(v->LoadSelectionFromStream(empty, 0));
  EXPECT_FALSE(v->Selected());
  EXPECT_EQ(v->SelectionPolygon().Count(), 0);
}

TEST_F(SelectionTest, UndoAfterCropMovesTheSelectionInside) {
  TVoradIrView* v = MakeImageView();
  v->SelectRect(60, 10, 75, 20, 0);
  platform::TMemoryStream s;
  v->SaveSelectionToStream(s);
  LoadPattern(v, 50, 60);  // cropped to its left 50 columns
  s.SetPosition(0);
  ASSERT_TRUE(v->LoadSelectionFromStream(s, 1));
  TIEMask& m = *v->SelectionMask();
  EXPECT_EQ(m.Width(), 50);
  EXPECT_TRUE(v->Selected());
  EXPECT_EQ(SetPixels(m), 15 * 10);
  EXPECT_TRUE(m.IsPixelSet(48, 15));
}

// A paint during the load (the state's own repaint in mode 2, the move back inside in mode
// 1) may run a handler that gives the image another size: the mask takes the image's size as
// it is when the load ends, also when that is the size the view last knew (so that no later
// Update would mend it).
TEST_F(SelectionTest, StateStreamMaskFollowsAnImageResizedByAPaintHandler) {
  for (int32_t mode : {1, 2}) {
    TVoradIrView* v = MakeImageView();
    v->SelectRect(60, 10, 75, 20, 0);
    platform::TMemoryStream s;
    v->SaveSelectionToStream(s);
    EXPECT_TRUE(v->GetIEBitmap()->Allocate(50, 60, ie24RGB));  // not yet shown
    int32_t resized = 0;
    v->OnPaint = [&](platform::TObject*) {
      if (resized++ == 0) {
        EXPECT_TRUE(v->GetIEBitmap()->Allocate(80, 60, ie24RGB));
      }
    };
    s.SetPosition(0);
    ASSERT_TRUE(v->LoadSelectionFromStream(s, mode)) << mode;
    v->OnPaint = nullptr;
    ASSERT_GT(resized, 0) << mode;
    TIEMask& m = *v->SelectionMask();
    EXPECT_EQ(m.Width(), 80) << mode;
    EXPECT_EQ(m.Height(), 60) << mode;
    delete Form;
    Form = nullptr;
  }
}

TEST_F(SelectionTest, SelectionStackPushesAndPops) {
  TVoradIrView* v = MakeImageView();
  EXPECT_FALSE(v->PopSelection(true, 0));
  v->SelectRect(1, 1, 9, 9, 0);
  const std::vector<uint8_t> mask = MaskBytes(*v->SelectionMask());
  v->PushSelection();
  v->Deselect();
  EXPECT_TRUE(v->PopSelection(false, 0));
  EXPECT_EQ(MaskBytes(*v->SelectionMask()), mask);
  EXPECT_EQ(v->LayerSelectionCount(), 1u);
  EXPECT_TRUE(v->PopSelection(true, 0));
  EXPECT_EQ(v->LayerSelectionCount(), 0u);
}

// A grip drag with the aspect kept: the corner or side opposite the grip stays, the mouse
// gives the width (the height for the top and bottom sides) and the other side follows the
// ratio of the rectangle at the drag's start (or 1 / SelectionAspectRatio); a side acts as
// the corner beside it, a drag past the anchor flips the grip, and the mouse is held on the
// image so that the ratio survives its border.
TEST_F(SelectionTest, GripResizeKeepingTheAspect) {
  const struct {
    const char* Name;
    platform::TRect Start;  // inclusive
    double Ratio;           // SelectionAspectRatio, -1 for the start's own
    int32_t Grip, X, Y;
    platform::TRect Result;  // right and bottom exclusive
    int32_t GripAfter;
  } cases[] = {
      {"top side", {50, 50, 100, 100}, -1, ieTopSide, 70, 30, {30, 30, 101, 101}, ieTopSide},
      {"bottom side", {50, 50, 100, 100}, -1, ieBottomSide, 70, 120, {50, 50, 121, 121}, ieBottomSide},
      {"left side", {50, 50, 100, 100}, -1, ieLeftSide, 30, 70, {30, 30, 101, 101}, ieLeftSide},
      {"right side", {50, 50, 100, 100}, -1, ieRightSide, 120, 70, {50, 50, 121, 121}, ieRightSide},
      {"top-left corner", {50, 50, 100, 100}, -1, ieTopLeft, 30, 90, {30, 30, 101, 101}, ieTopLeft},
      {"bottom-left corner", {50, 50, 100, 100}, -1, ieBottomLeft, 40, 10, {40, 50, 101, 111}, ieBottomLeft},
      {"past the anchor", {50, 50, 100, 100}, -1, ieTopLeft, 120, 60, {100, 80, 121, 101}, ieTopRight},
      {"top side upside down", {50, 50, 100, 100}, -1, ieTopSide, 70, 110, {90, 100, 101, 111}, ieBottomSide},
      {"fixed ratio", {50, 50, 100, 75}, 0.5, ieRightSide, 130, 60, {50, 50, 131, 91}, ieRightSide},
      {"beyond the right border", {50, 50, 150, 100}, -1, ieBottomRight, 300, 150, {50, 50, 200, 126},
       ieBottomRight},
      {"beyond the top border", {50, 50, 100, 100}, -1, ieTopSide, 70, -40, {0, 0, 101, 101}, ieTopSide},
  };
  for (const auto& c : cases) {
    TVoradIrView* v = MakeView(300, 300);
    v->SetCenter(false);
    LoadPattern(v, 200, 200);
    v->SelectionBase = iesbBitmap;
    if (c.Ratio > 0) v->SetSelectionAspectRatio(c.Ratio);
    v->SelectRect(c.Start.Left, c.Start.Top, c.Start.Right + 1, c.Start.Bottom + 1, 0);
    v->GripStartRect = c.Start;
    v->SelectionGrip = c.Grip;
    EXPECT_EQ(v->ResizeSelectionByGrip(c.Grip, c.X, true, c.Y), c.GripAfter) << c.Name;
    const TIEPolygonRecord& p = v->SelectionPolygon();
    EXPECT_EQ(platform::Rect(p.X1, p.Y1, p.X2, p.Y2), c.Result)
        << c.Name << ": " << p.X1 << "," << p.Y1 << "," << p.X2 << "," << p.Y2;
    delete Form;
    Form = nullptr;
  }
}

TEST_F(SelectionTest, MouseModesExcludeEachOther) {
  const struct {
    uint16_t From, Value, Result;
  } cases[] = {
      {0, miZoom | miSelectPolygon, miSelectPolygon},
      {miSelect, miSelect | miZoom, miZoom | miSelect},
      {0, miMoveLayers | miResizeLayers | miRotateLayers, miMoveLayers | miRotateLayers},
      {0, miMoveLayers | miResizeLayers, miMoveLayers | miResizeLayers},
      {miZoom, miZoom | miScroll | miSelectMagicWand, miZoom | miScroll},
      {0, miSelectMagicWand | miMovingScroll | miSelect, miSelect | miMovingScroll},
  };
  for (const auto& c : cases) {
    TVoradIrView* v = MakeImageView();
    v->MouseInteract = c.From;
    v->SetMouseInteract(c.Value);
    EXPECT_EQ(v->GetMouseInteract(), c.Result) << c.From << " + " << c.Value;
    delete Form;
    Form = nullptr;
  }
}

TEST_F(SelectionTest, SelectionUndoStepRestoresTheSelection) {
  TVoradIrView* v = MakeImageView();
  v->SelectRect(10, 10, 30, 25, 0);
  const std::vector<uint8_t> mask = MaskBytes(*v->SelectionMask());
  v->GetProc()->SaveUndo(ieuSelection);
  v->SelectRect(40, 40, 60, 50, 0);
  v->GetProc()->Undo();
  EXPECT_TRUE(v->Selected());
  EXPECT_EQ(MaskBytes(*v->SelectionMask()), mask);
  EXPECT_EQ(v->SelectionPolygon().Points, (std::vector<platform::TPoint>{{10, 10}, {30, 10}, {30, 25}, {10, 25}}));
}

// Filled inverts the selected pixels in the back buffer, MarkOuter blends its colour into the
// others; the image itself is never touched.
TEST_F(SelectionTest, FilledAndMarkOuterShadeTheComposition) {
  const struct {
    uint16_t Options;
    bool ShowSelection;
    bool InsideInverted, OutsideBlack;
  } cases[] = {
      {0, true, false, false},
      {iesoFilled, true, true, false},
      {iesoMarkOuter, true, false, true},
      {iesoFilled | iesoMarkOuter, true, true, true},
      {iesoFilled | iesoMarkOuter, false, false, false},
  };
  for (const auto& c : cases) {
    TVoradIrView* v = MakeImageView();
    v->SelectRect(10, 10, 30, 20, 0);
    v->MarkOuterParam = 255;
    v->MarkOuterColor = 0;
    v->ShowSelection = c.ShowSelection;
    v->SetSelectionOptions(c.Options);
    v->BackBufferDirty = true;
    v->Paint();
    TIEBitmap* bb = v->BackBuffer();
    const int32_t* d = v->Layer(0)->DrawnRect;
    const TRGB in = v->GetIEBitmap()->GetPixel24(15, 12), out = v->GetIEBitmap()->GetPixel24(40, 40);
    const TRGB gotIn = bb->GetPixel24(d[0] + 15, d[1] + 12), gotOut = bb->GetPixel24(d[0] + 40, d[1] + 40);
    const TRGB wantIn = c.InsideInverted ? TRGB{uint8_t(~in.b), uint8_t(~in.g), uint8_t(~in.r)} : in;
    const TRGB wantOut = c.OutsideBlack ? TRGB{0, 0, 0} : out;
    EXPECT_TRUE(gotIn.r == wantIn.r && gotIn.g == wantIn.g && gotIn.b == wantIn.b) << c.Options;
    EXPECT_TRUE(gotOut.r == wantOut.r && gotOut.g == wantOut.g && gotOut.b == wantOut.b) << c.Options;
    EXPECT_EQ(v->GetIEBitmap()->GetPixel24(15, 12).r, in.r);
    delete Form;
    Form = nullptr;
  }
}

// Navigator option bit 1 darkens on the window what lies outside the navigator's rectangle;
// the back buffer keeps the plain picture.
TEST_F(SelectionTest, NavigatorShadesOutsideItsRectangle) {
  for (uint8_t options : {uint8_t(0), uint8_t(2)}) {
    TVoradIrView* master = MakeView(100, 100);
    LoadPattern(master, 400, 300);
    auto* nav = new TVoradIrView(Form);
    nav->SetBounds(150, 0, 104, 104);
    nav->SetParent(Form);
    nav->HandleNeeded();
    master->SetNavigator(nav, options);
    nav->Paint();
    nav->Paint();  // the rectangle is known once the outline was drawn
    const platform::TRect s = nav->SelectionScreenRect;
    ASSERT_GT(s.Right, s.Left);
    const int32_t* d = nav->Layer(0)->DrawnRect;
    const int32_t ox = d[0] + d[2] - 3, oy = d[1] + d[3] - 3;  // outside the rectangle, inside the image
    ASSERT_GT(ox, s.Right + 2);
    const TRGB b = nav->BackBuffer()->GetPixel24(ox, oy);
    const uint32_t shown = nav->Surface().Pixel(ox, oy) & 0xFFFFFF;
    const uint32_t plain = uint32_t(b.r) << 16 | uint32_t(b.g) << 8 | b.b;
    if (options == 0) {
      EXPECT_EQ(shown, plain);
    } else {
      EXPECT_EQ(shown >> 16, uint32_t(b.r * 105 / 255)) << std::hex << shown << " " << plain;
      EXPECT_EQ(shown & 0xFF, uint32_t(b.b * 105 / 255));
    }
    delete nav;
    delete Form;
    Form = nullptr;
  }
}

// A selection drag that leaves the image scrolls the view toward the cursor as far as it can
// go, and the anchor of the drag stays on the same image pixel.
TEST_F(SelectionTest, DragOutsideTheImageScrollsToTheLimit) {
  const struct {
    uint16_t Options;
    platform::TPoint End;
    bool ScrollsX, ScrollsY;
  } cases[] = {
      {iesoCanScroll, {150, 40}, true, false},
      {iesoCanScroll, {40, 150}, false, true},
      {iesoCanScroll, {-30, 40}, false, false},  // already at the left edge
      {0, {150, 150}, false, false},
  };
  for (const auto& c : cases) {
    TVoradIrView* v = MakeView(100, 100);
    LoadPattern(v, 400, 300);
    v->SelectionBase = iesbBitmap;
    v->SetSelectionOptions(c.Options | iesoSizeable);
    v->SetMouseInteract(miSelect);
    Form->Show();
    v->Paint();
    platform::InjectMouseDown(v, platform::TMouseButton::mbLeft, 20, 30, {});
    platform::InjectMouseMove(v, c.End.X, c.End.Y, platform::TShiftState{platform::TShiftStateItem::ssLeft});
    platform::InjectMouseUp(v, platform::TMouseButton::mbLeft, c.End.X, c.End.Y, {});
    const int32_t viewX = v->ViewX, viewY = v->ViewY;
    EXPECT_EQ(viewX > 0, c.ScrollsX) << c.End.X << "," << c.End.Y;
    EXPECT_EQ(viewY > 0, c.ScrollsY) << c.End.X << "," << c.End.Y;
    ASSERT_TRUE(v->Selected()) << c.End.X << "," << c.End.Y;
    const TIEMask& m = *v->SelectionMask();
    // The corner pressed stays where it was on the image; the far side reaches the image's
    // border when the view scrolled.
    EXPECT_EQ(std::min(m.x1, m.x2), std::min(20, c.End.X < 0 ? 0 : 20));
    if (c.ScrollsX) {
      EXPECT_EQ(m.x2, 399);
    }
    if (c.ScrollsY) {
      EXPECT_EQ(m.y2, 299);
    }
    EXPECT_FALSE(v->AutoScrolling);
    v->SetViewXY(viewX + (c.ScrollsX ? 50 : 0), viewY + (c.ScrollsY ? 50 : 0));  // already at the limit
    EXPECT_EQ(v->ViewX, viewX);
    EXPECT_EQ(v->ViewY, viewY);
    delete Form;
    Form = nullptr;
  }
}

// With option bit 0 the wheel over the navigator zooms the master by the navigator's wheel
// settings; without it the navigator's wheel leaves the master alone.
TEST_F(SelectionTest, NavigatorWheelZoomsTheMaster) {
  const struct {
    uint8_t Options;
    int32_t Delta;
    bool Reversed;
    uint8_t StepKind;
    double Zoom;
  } cases[] = {
      {1, 120, false, 1, 92},   // forward zooms out by 8 %
      {1, -120, false, 1, 108},
      {1, 120, true, 1, 108},
      {1, -120, false, 0, 108},  // absolute: 100 + 8
      {0, 120, false, 1, 100},
  };
  for (const auto& c : cases) {
    TVoradIrView* master = MakeView(100, 100);
    LoadPattern(master, 400, 300);
    auto* nav = new TVoradIrView(Form);
    nav->SetBounds(150, 0, 104, 104);
    nav->SetParent(Form);
    nav->HandleNeeded();
    nav->MouseWheelParams.Reversed = c.Reversed;
    nav->MouseWheelParams.StepKind = c.StepKind;
    master->SetNavigator(nav, c.Options);
    double asked = 0;
    master->OnZoomOut = [&](platform::TObject*, double& Z) { asked = Z; };
    master->OnZoomIn = [&](platform::TObject*, double& Z) { asked = Z; };
    bool handled = false;
    nav->OnMouseWheel(nav, platform::TShiftState{}, c.Delta, platform::TPoint{160, 20}, handled);
    EXPECT_EQ(handled, c.Options != 0);
    EXPECT_DOUBLE_EQ(master->ZoomX, c.Zoom) << int(c.Options) << " " << c.Delta;
    EXPECT_DOUBLE_EQ(asked, c.Options ? c.Zoom : 0);
    master->SetNavigator(nullptr, 0);
    EXPECT_FALSE(nav->OnMouseWheel.Assigned());
    delete nav;
    delete Form;
    Form = nullptr;
  }
}

// Every key that reaches the view is reported with its direction after the key handlers ran;
// the special-key question is answered by the user's handler.
TEST_F(SelectionTest, KeysAreReportedAndSpecialKeysAskTheUser) {
  TVoradIrView* v = MakeImageView();
  Form->Show();
  Form->SetActiveControl(v);
  struct Seen {
    uint16_t Key;
    bool Down;
  };
  std::vector<Seen> seen;
  v->OnVirtualKey = [&](platform::TObject*, uint16_t Key, int32_t, bool Down) { seen.push_back({Key, Down}); };
  v->OnKeyDown = [](platform::TObject*, uint16_t& Key, platform::TShiftState) {
    if (Key == 'Q') Key = 0;  // a key handler that takes Q
  };
  platform::InjectKey(v, platform::VK_LEFT);
  platform::InjectKey(v, 'F', platform::TShiftState{platform::TShiftStateItem::ssAlt});
  platform::InjectKey(v, 'Q');
  const std::vector<std::pair<uint16_t, bool>> want = {{platform::VK_LEFT, true}, {platform::VK_LEFT, false},
                                                        {'F', true},           {'F', false},
                                                        {0, true},             {'Q', false}};
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seen[i].Key, want[i].first) << i;
    EXPECT_EQ(seen[i].Down, want[i].second) << i;
  }

  EXPECT_EQ(v->Perform(platform::CM_WANTSPECIALKEY, platform::VK_TAB), 0);
  uint16_t asked = 0;
  v->OnSpecialKey = [&](platform::TObject*, uint16_t Key, platform::TShiftState, bool& Handled) {
    asked = Key;
    Handled = Key == platform::VK_TAB;
  };
  EXPECT_EQ(v->Perform(platform::CM_WANTSPECIALKEY, platform::VK_TAB), 1);
  EXPECT_EQ(asked, platform::VK_TAB);
  EXPECT_EQ(v->Perform(platform::CM_WANTSPECIALKEY, platform::VK_ESCAPE), 0);
  EXPECT_EQ(asked, platform::VK_ESCAPE);
}
