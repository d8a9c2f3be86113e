// Every painter of effects 31..187 on one 400 x 300 frame: where each must show the new
// picture (and which part of it) and where it must leave the old one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/display/transitions/ie_effect_table.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/dc.h"
#include "tests/imaging/display/transition_test_support.h"

using transtest::At;
using transtest::TBgr;
using transtest::TransitionTest;

namespace {

// Each probe in the table is worked out by hand for this size, so changing either number
// invalidates the table. The size also divides evenly into the 4 x 4 cells: 400 / 100 and 300 /
// 75.
constexpr int32_t kW = 400, kH = 300;
// The new picture is a grid of 4 x 4 uniform cells, 100 x 75 pixels each, so that a stretch
// shows the cell's own colour and a misplaced source shows another cell's.
constexpr int32_t kCellW = 100, kCellH = 75;
// Cells have blue and green between 40 and 190 and a red of 200, so no cell can be mistaken for
// this colour. It is uniform on purpose: a probe tells old from new, not which old pixel it sees.
constexpr TBgr kOld{10, 10, 10};
// Only 10 below kOld in each channel, which is enough because the colours are compared exactly.
constexpr TBgr kBlack{0, 0, 0};

// Integer division picks the cell: (150, 112) lies in column 1 and row 1 and gives blue 90, green
// 90, red 200. Division truncates towards zero, so a marker such as SX = -1 would also give column
// 0; callers must sort out the markers first.
TBgr NewCell(int32_t X, int32_t Y) { return TBgr{uint8_t(40 + 50 * (X / kCellW)), uint8_t(40 + 50 * (Y / kCellH)), 200}; }

// A frame pixel and what it must show: the new picture's point (SX, SY), or the old picture
// (SX = -1), or the black fold line (SX = -2).
struct TProbe {
  // X and Y are frame pixels, SX and SY pixels of the new picture, which has the same size.
  // Negative SX values are free to act as markers because a real source column starts at 0; SY
  // means nothing beside a marker.
  int32_t X, Y, SX, SY;
};
// The frame pixel comes first, then its source. For effect 31 at 50 % the picture is squeezed into
// the left 200 columns, so frame x = 75 shows source x = 75 * 400 / 200 = 150.
TProbe New(int32_t X, int32_t Y, int32_t SX, int32_t SY) { return {X, Y, SX, SY}; }
// For pixels copied in place. A source equal to the frame position also exempts the probe from the
// test's cell margin check, so it may sit on or near a cell border, as (100, 3) does.
TProbe Same(int32_t X, int32_t Y) { return {X, Y, X, Y}; }
// Says that the painter must not have put the new picture here. For effects that move the frame's
// content it accepts old pixels from anywhere.
TProbe Old(int32_t X, int32_t Y) { return {X, Y, -1, 0}; }
TProbe Line(int32_t X, int32_t Y) { return {X, Y, -2, 0}; }

// One painter call and what the frame must show after it. An effect may have several cases, as 89
// has at 25 and 75 %, where its two sets of bars grow in turn.
struct TPainterCase {
  // Counted from 1, so the effect's table entry is at Effect - 1.
  int32_t Effect;
  // Handed to the painter as it is; effect 185 is probed only at the ends, 0 and 100.
  int32_t Percent;
  // Most lists mix new and old points, so a painter that fills the frame fails as surely as one
  // that draws nothing.
  std::vector<TProbe> Probes;
};

// Worked out from each effect's geometry on 400 x 300: at 50 %, cx = 200 and cy = 150; at
// 25 %, cx = 100 and cy = 75.
const std::vector<TPainterCase>& PainterCases() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. To add a case, map the frame pixel back to its source. Effect 47 at 50 % fills rows 75
  // to 225, so row 131 shows (131 - 75) * 2 = 112. Effect 65 at 50 % shows source x = frame x +
  // 200, so 50 shows 250. Effect 186 at 75 % squeezes the left 200 columns into x = 100 to 200, so
  // 125 shows (125 - 100) * 2 = 50.
  static const std::vector<TPainterCase> cases = {
      // The whole new picture stretched into a growing rectangle.
      {31, 50, {New(75, 112, 150, 112), Old(300, 112)}},
      {32, 50, {New(275, 112, 150, 112), Old(100, 112)}},
      {33, 50, {New(150, 56, 150, 112), Old(150, 225)}},
      {34, 50, {New(150, 206, 150, 112), Old(150, 75)}},
      {35, 50, {New(75, 56, 150, 112), Old(300, 56), Old(75, 225)}},
      {36, 50, {New(275, 56, 150, 112), Old(100, 56), Old(275, 225)}},
      {37, 50, {New(75, 206, 150, 112), Old(75, 56), Old(275, 206)}},
      {38, 50, {New(275, 206, 150, 112), Old(275, 56), Old(75, 206)}},
      {47, 50, {New(150, 131, 150, 112), Old(150, 30), Old(150, 270)}},
      {48, 50, {New(175, 112, 150, 112), Old(40, 112), Old(360, 112)}},
      // A growing part of the new picture stretched over more than the frame.
      {39, 50, {New(40, 112, 280, 112), New(250, 187, 350, 187)}},
      {40, 50, {New(150, 112, 50, 112), New(375, 187, 125, 187)}},
      {41, 50, {New(150, 187, 150, 262), New(250, 30, 250, 210)}},
      {42, 50, {New(150, 112, 150, 37), New(250, 262, 250, 87)}},
      {43, 50, {New(20, 112, 155, 112), New(360, 187, 240, 187)}},
      {44, 50, {New(150, 20, 150, 117), New(250, 270, 250, 180)}},
      {69, 50, {New(150, 112, 50, 37), New(375, 262, 125, 87)}},
      {70, 50, {New(25, 112, 275, 37), New(250, 262, 350, 87)}},
      {71, 50, {New(150, 37, 50, 212), New(375, 187, 125, 262)}},
      {72, 50, {New(25, 37, 275, 212), New(250, 187, 350, 262)}},
      {73, 50, {New(20, 20, 155, 117), New(360, 270, 240, 180)}},
      {45, 50, {New(75, 112, 150, 112), New(325, 187, 250, 187), Old(200, 112)}},
      {46, 50, {New(150, 56, 150, 112), New(250, 243, 250, 186), Old(200, 150)}},
      // Wipes: rectangles copied in place.
      {49, 50, {Same(50, 37), Old(300, 37), Old(50, 225)}},
      {50, 50, {Same(350, 37), Old(50, 37), Old(350, 225)}},
      {51, 50, {Same(50, 262), Old(50, 37), Old(350, 262)}},
      {52, 50, {Same(350, 262), Old(350, 37), Old(50, 262)}},
      {53, 50, {Same(150, 37), Same(250, 262), Old(150, 112)}},
      {54, 50, {Same(150, 112), Old(150, 37), Old(150, 262)}},
      {55, 50, {Same(50, 112), Same(350, 187), Old(200, 112)}},
      {56, 50, {Same(150, 112), Old(50, 112), Old(350, 112)}},
      {74, 50, {Same(50, 37), Same(350, 262), Old(200, 150), Old(150, 37)}},
      // Build up: a copied part and the strip beside it stretched over the rest.
      {57, 50, {Same(350, 37), New(100, 112, 180, 112)}},
      {58, 50, {Same(50, 37), New(300, 112, 220, 112)}},
      {59, 50, {Same(50, 262), New(150, 75, 150, 135)}},
      {60, 50, {Same(50, 37), New(150, 225, 150, 165)}},
      // Unroll: the copied part and the mirrored roll ahead of it.
      {61, 25, {Same(50, 37), New(120, 112, 160, 112), Old(250, 112)}},
      {62, 25, {Same(350, 37), New(280, 112, 240, 112), Old(150, 112)}},
      {63, 25, {Same(50, 37), New(150, 90, 150, 120), Old(150, 150)}},
      {64, 25, {Same(50, 262), New(150, 210, 150, 180), Old(150, 112)}},
      // Slides: the whole new picture at an offset.
      {65, 50, {New(50, 37, 250, 37), Old(300, 37)}},
      {66, 50, {New(250, 37, 50, 37), Old(100, 37)}},
      {67, 50, {New(50, 37, 50, 187), Old(50, 225)}},
      {68, 50, {New(50, 187, 50, 37), Old(50, 75)}},
      // Quarters.
      {75, 50, {New(75, 56, 150, 112), New(325, 56, 250, 112), New(75, 243, 150, 186), Old(200, 150)}},
      {76, 50,
       {New(50, 37, 150, 37), New(250, 37, 250, 112), New(350, 187, 250, 187), New(150, 262, 150, 187),
        Old(150, 187)}},
      // Curved wipes and the circular wipes: rounded rectangles.
      {77, 50, {Same(100, 150), Old(350, 5)}},
      {78, 50, {Same(300, 150), Old(50, 5)}},
      {79, 50, {Same(200, 150), Old(5, 250)}},
      {80, 50, {Same(200, 150), Old(5, 50)}},
      {81, 50, {Same(90, 70), Old(290, 215), Old(350, 37)}},
      {82, 50, {Same(310, 70), Old(110, 215), Old(50, 37)}},
      {83, 50, {Same(90, 230), Old(290, 85), Old(350, 262)}},
      {84, 50, {Same(310, 230), Old(110, 85), Old(50, 262)}},
      {117, 50, {Same(200, 150), Old(3, 3)}},
      {118, 50, {Same(3, 3), Old(200, 150)}},
      // Bars 7 rows (columns) thick: every other one grows first, the ones between after 50 %.
      {85, 25, {Same(100, 3), Old(100, 10), Old(300, 3)}},
      {86, 25, {Same(300, 3), Old(100, 3), Old(300, 10)}},
      {87, 25, {Same(3, 100), Old(10, 100), Old(3, 250)}},
      {88, 25, {Same(3, 250), Old(3, 100), Old(10, 250)}},
      {89, 25, {Same(100, 3), Old(300, 3)}},
      {89, 75, {Same(300, 10), Same(100, 3), Old(100, 10)}},
      {90, 25, {Same(300, 3), Old(100, 3)}},
      {90, 75, {Same(100, 10), Old(300, 10)}},
      {91, 25, {Same(3, 100), Old(3, 250)}},
      {91, 75, {Same(10, 250), Old(10, 100)}},
      {92, 25, {Same(3, 250), Old(3, 100)}},
      {92, 75, {Same(10, 100), Old(10, 250)}},
      {93, 50, {Same(300, 3), Same(100, 10), Old(100, 3), Old(300, 10)}},
      {94, 50, {Same(3, 250), Same(10, 100), Old(3, 100), Old(10, 250)}},
      {119, 25, {Same(100, 254), Same(296, 100), Old(350, 250)}},
      {120, 25, {Same(300, 254), Same(100, 100), Old(100, 250)}},
      {121, 25, {Same(100, 3), Same(296, 200), Old(300, 100)}},
      {122, 25, {Same(300, 3), Same(100, 200), Old(100, 100)}},
      {123, 25, {Same(100, 254), Same(296, 100), Old(350, 250)}},
      {123, 75, {Same(305, 10), Old(95, 10)}},
      {124, 25, {Same(300, 254), Same(100, 100), Old(100, 250)}},
      {124, 75, {Same(95, 10), Old(305, 10)}},
      {125, 25, {Same(100, 3), Same(296, 200), Old(300, 100)}},
      {125, 75, {Same(305, 161), Old(95, 161)}},
      {126, 25, {Same(300, 3), Same(100, 200), Old(100, 100)}},
      {126, 75, {Same(95, 161), Old(305, 161)}},
      {127, 50, {Same(305, 3), Same(100, 100), Old(95, 3)}},
      {128, 50, {Same(305, 3), Same(100, 200), Old(95, 3)}},
      {129, 50, {Same(100, 3), Same(305, 10), Old(300, 3), Old(305, 200)}},
      {130, 50, {Same(305, 3), Same(98, 154), Old(98, 3)}},
      {131, 50, {Same(308, 3), Same(98, 154), Old(98, 10)}},
      {132, 25, {Same(296, 3), Same(98, 154), Old(305, 3), Old(100, 3)}},
      // Torn strips: ragged within a tenth of the frame around the progress.
      {95, 50, {Same(100, 150), Old(300, 150)}},
      {96, 50, {Same(300, 150), Old(100, 150)}},
      {97, 50, {Same(200, 60), Old(200, 240)}},
      {98, 50, {Same(200, 240), Old(200, 60)}},
      {99, 50, {Same(100, 240), Same(300, 60), Old(300, 240)}},
      {100, 50, {Same(300, 240), Same(100, 60), Old(100, 240)}},
      {101, 50, {Same(100, 60), Same(300, 240), Old(300, 60)}},
      {102, 50, {Same(300, 60), Same(100, 240), Old(100, 60)}},
      {103, 50, {Same(100, 20), Same(300, 150), Old(300, 20), Old(300, 280)}},
      {104, 50, {Same(300, 20), Same(100, 150), Old(100, 20), Old(100, 280)}},
      {105, 50, {Same(200, 250), Same(50, 60), Old(50, 250), Old(350, 250)}},
      {106, 50, {Same(200, 50), Same(50, 250), Old(50, 50), Old(350, 50)}},
      {107, 50, {Same(200, 20), Same(20, 150), Old(20, 20), Old(380, 280)}},
      {108, 50, {Same(20, 150), Same(200, 20), Old(200, 150)}},
      {109, 50, {Same(200, 20), Same(200, 280), Old(200, 150)}},
      {110, 50, {Same(20, 150), Same(380, 150), Old(200, 150)}},
      {111, 50, {Same(200, 150), Old(200, 20), Old(200, 280)}},
      {112, 50, {Same(200, 150), Old(20, 150), Old(380, 150)}},
      // Speckles: a solid part and cells up to a tenth of the frame ahead of it.
      {147, 50, {Same(100, 150), Old(300, 150)}},
      {148, 50, {Same(300, 150), Old(100, 150)}},
      {149, 50, {Same(200, 60), Old(200, 240)}},
      {150, 50, {Same(200, 240), Old(200, 60)}},
      // Rectangle patterns.
      {113, 50, {Same(31, 31), Same(93, 155), Old(62, 62), Old(62, 31)}},
      {159, 50, {Same(200, 8), Old(200, 16)}},
      {160, 50, {Same(11, 150), Old(22, 150)}},
      {161, 50, {Same(50, 150), Same(250, 150), Old(150, 150), Old(350, 150)}},
      {162, 50, {Same(350, 150), Same(150, 150), Old(50, 150), Old(250, 150)}},
      {163, 50, {Same(200, 37), Same(200, 187), Old(200, 112), Old(200, 262)}},
      {164, 50, {Same(200, 262), Same(200, 112), Old(200, 37), Old(200, 187)}},
      {165, 50, {Same(350, 30), Same(50, 50), Old(150, 50), Old(350, 50)}},
      {166, 50, {Same(50, 30), Same(150, 50), Old(50, 50), Old(250, 50)}},
      {167, 50, {Same(40, 112), Same(70, 37), Old(70, 112), Old(70, 262)}},
      {168, 50, {Same(40, 37), Same(70, 262), Old(70, 37), Old(70, 187)}},
      {185, 0, {Old(200, 150), Old(20, 20)}},
      {185, 100, {Same(200, 150), Same(20, 20), Same(390, 290)}},
      // Polygons.
      {133, 50, {Same(100, 75), Old(300, 225)}},
      {134, 50, {Same(300, 75), Old(100, 225)}},
      {135, 50, {Same(100, 225), Old(300, 75)}},
      {136, 50, {Same(300, 225), Old(100, 75)}},
      {137, 50, {Same(300, 50), Same(100, 280), Same(200, 50), Old(100, 100), Old(50, 100)}},
      {138, 50, {Same(50, 200), Same(380, 50), Same(50, 100), Old(200, 150), Old(200, 50)}},
      {141, 50, {Same(150, 50), Same(50, 200), Old(50, 100), Old(350, 200)}},
      {142, 50, {Same(50, 100), Old(150, 50)}},
      {171, 25, {Same(50, 150), Old(250, 150), Old(50, 40)}},
      {172, 25, {Same(350, 150), Old(150, 150)}},
      {173, 25, {Same(200, 40), Old(200, 250)}},
      {174, 25, {Same(200, 260), Old(200, 40)}},
      {175, 25, {Same(30, 150), Same(370, 150), Old(200, 150)}},
      {176, 25, {Same(200, 40), Same(200, 260), Old(30, 150)}},
      {177, 50, {Same(200, 150), Old(20, 150), Old(200, 20)}},
      {178, 50, {Same(20, 150), Same(200, 20), Old(200, 150)}},
      {179, 50, {Same(200, 150), Old(200, 10), Old(200, 290)}},
      {180, 50, {Same(200, 150), Old(10, 150), Old(390, 150)}},
      {181, 50, {Same(200, 150), Old(20, 20)}},
      {182, 50, {Same(20, 20), Old(200, 150)}},
      {183, 50, {Same(20, 150), Old(200, 150), Old(5, 5)}},
      {184, 25, {Same(155, 120), Old(205, 155)}},
      {114, 50, {Same(41, 31), Old(82, 31)}},
      {115, 50, {Same(31, 31), Old(62, 62), Old(62, 31)}},
      {116, 50, {Same(31, 31), Old(62, 62)}},
      // Pies from 12 o'clock.
      {139, 50, {Same(300, 150), Old(100, 150)}},
      {140, 50, {Same(100, 150), Old(300, 150)}},
      // Turning rectangles and stars: clockwise turns towards the lower right.
      {143, 12, {Same(215, 164), Old(215, 136)}},
      {144, 12, {Same(215, 136), Old(215, 164)}},
      {145, 8, {Same(235, 169), Old(235, 131)}},
      {146, 8, {Same(235, 131), Old(235, 169)}},
      {169, 25, {Same(30, 175), Old(175, 10), Old(200, 150)}},
      {170, 25, {Same(175, 10), Old(30, 175)}},
      // Moves of the frame's own content, then the new picture's entering edge.
      {151, 50, {New(250, 37, 50, 37), Old(100, 37)}},
      {152, 50, {New(50, 37, 250, 37), Old(300, 37)}},
      {153, 50, {New(50, 187, 50, 37), Old(50, 75)}},
      {154, 50, {New(50, 37, 50, 187), Old(50, 225)}},
      {155, 50, {New(250, 37, 50, 37), Old(100, 37)}},
      {156, 50, {New(50, 37, 250, 37), Old(300, 37)}},
      {157, 50, {New(50, 187, 50, 37), Old(50, 75)}},
      {158, 50, {New(50, 37, 50, 187), Old(50, 225)}},
      // Page flips at 75 %: the new left half folded over to x = 100.
      {186, 75, {New(125, 37, 50, 37), New(175, 112, 150, 112), Same(350, 37), New(100, 187, 0, 187), Old(50, 37)}},
      {186, 25, {Same(350, 37), Old(250, 37), Old(50, 37)}},
      {187, 75, {New(175, 112, 150, 112), Same(350, 262), Line(100, 187), Old(50, 112)}},
  };
  return cases;
}

}  // namespace

// Runs the painters directly, without advancing the clock: each case puts the old picture back on
// one shared frame, calls its painter once and then reads single pixels. A last loop makes sure
// that no effect was left out of the table.
TEST_F(TransitionTest, EveryPainterShowsTheNewPictureWhereItsShapeLies) {
  // The fixture owns the engine; the reference is good until TearDown.
  auto& e = MakeEngine(kW, kH);
  // Which effect is started does not matter to the cases, since their painters come from the
  // table. Start has to precede the fill below, because the test's pictures replace those taken
  // from the view.
  e.Start(31);
  // Put writes into the scan lines without a bounds check, so a narrower frame has to end the test
  // before the fill.
  ASSERT_EQ(e.FrameWidth, kW);
  // FillPictures does not serve here: its colours change from pixel to pixel, so a stretched pixel
  // could be a blend that matches no expected value. Uniform areas keep their exact colour when
  // stretched.
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      transtest::Put(*e.OldPicture, x, y, kOld);
      transtest::Put(*e.NewPicture, x, y, NewCell(x, y));
    }
  platform::HDC frame = e.FrameBitmap->Canvas()->Handle();
  // One slot more than there are effects lets the effect number itself be the index; slot 0 stays
  // unused.
  std::vector<bool> covered(imaging::kIEEffectCount + 1, false);
  for (const TPainterCase& c : PainterCases()) {
    // All cases fail on the same source lines, so the trace is what names the effect and its
    // progress.
    SCOPED_TRACE("effect " + std::to_string(c.Effect) + " at " + std::to_string(c.Percent) + " %");
    covered[size_t(c.Effect)] = true;
    // The frame still holds the previous case's result. Without this copy effect 32 would find the
    // new picture that effect 31 left at (100, 112), where it expects the old one.
    platform::BitBlt(frame, 0, 0, kW, kH, e.OldPicture->Canvas()->Handle(), 0, 0, platform::SRCCOPY);
    // In GDI this mode averages source pixels when shrinking, so colours mix only near cell
    // borders. Setting it for each case keeps a mode left by one painter from reaching the next.
    platform::SetStretchBltMode(frame, platform::HALFTONE);
    // Effect 31 is entry 30. The single call has to produce the whole state at Percent from a
    // frame that shows just the old picture.
    imaging::IEEffectTable()[size_t(c.Effect) - 1].Painter(e.FrameBitmap->Canvas(), e.OldPicture.get(),
                                                           e.NewPicture.get(), platform::Rect(0, 0, kW, kH), 1,
                                                           c.Percent);
    for (const TProbe& p : c.Probes) {
      // Checks the table, not the painter: a moved or stretched source must keep 3 pixels from its
      // cell's borders, where rounding or averaging could give a neighbour's colour. For (155,
      // 117) the remainders are 55 and 42, which pass. Column 0 is let through for the fold of
      // effect 186, whose frame x = 100 shows the picture's left edge. Probes copied in place and
      // markers skip the check.
      if (p.SX >= 0 && (p.SX != p.X || p.SY != p.Y)) {
        // A moved or stretched source point lies well inside a cell (or on the picture's edge).
        ASSERT_TRUE((p.SX == 0 || (p.SX % kCellW >= 3 && p.SX % kCellW <= kCellW - 3)) &&
                    p.SY % kCellH >= 3 && p.SY % kCellH <= kCellH - 3)
            << p.SX << "," << p.SY;
      }
      // The markers are resolved before NewCell is called, which would turn them into the colour
      // of a cell in column 0.
      const TBgr want = p.SX == -1 ? kOld : p.SX == -2 ? kBlack : NewCell(p.SX, p.SY);
      // Exact, with no tolerance. A mismatch does not end the loop, so one run reports each wrong
      // probe.
      EXPECT_EQ(At(*e.FrameBitmap, p.X, p.Y), want) << "at " << p.X << "," << p.Y;
    }
  }
  // The limits come from the effect table's constants, so raising kIEEffectCount fails here until
  // the new effect has a case.
  for (int32_t effect = imaging::kIEBuiltinEffects + 1; effect <= imaging::kIEEffectCount; ++effect)
    EXPECT_TRUE(covered[size_t(effect)]) << "effect " << effect << " has no case";
  // A failed ASSERT leaves the test before this line; TearDown still destroys the engine.
  e.Stop();
}
