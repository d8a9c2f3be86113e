// Drawing vector objects: the per-kind painters, pen width and zoom, line ends, text, rulers
// and angles, as pixels and drawn rectangles.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_words.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/font_engine.h"
#include "platform/rtl/numbers.h"
#include "tests/imaging/display/vector_draw_support.h"

using namespace imaging;
using vectortest::VectorDrawTest;

namespace {

// Plain (aliased) drawing, for exact pixels.
class VectorPixelsTest : public VectorDrawTest {
protected:
  void SetUp() override {
    VectorDrawTest::SetUp();
    V->ObjAntialias = false;
  }
};

}  // namespace

// Outward arrows put their tips on the end points with their base 20 pixels inside the line
// and 10 wide; inward arrows put the wide side on the end point. The drawn rectangle covers
// both triangles.
TEST_F(VectorPixelsTest, LineEndShapesAtZoom100) {
  auto target = vectortest::WhiteTBitmap(200, 100);
  TIEVObjectRec line = vectortest::Object(ievkLINE, 40, 50, 160, 50);
  line.BeginShape = line.EndShape = 2;
  line.ShapeWidth = 10;
  line.ShapeHeight = 20;
  line.BrushStyle = platform::TBrushStyle::bsSolid;
  line.BrushColor = 0x0000FF;
  const int32_t h = V->AppendObject(line);
  TIEVObjectRec* r = V->GetObjRecord(h);
  ASSERT_TRUE(V->DrawObject(*r, h, target.get(), false, false, nullptr, 1, false));
  // Tips: the end points are drawn, nothing beyond them.
  EXPECT_NE(vectortest::Pixel(*target, 160, 50), 0xFFFFFFu);
  EXPECT_EQ(vectortest::Pixel(*target, 162, 50), 0xFFFFFFu);
  EXPECT_EQ(vectortest::Pixel(*target, 38, 50), 0xFFFFFFu);
  // Bases: 20 pixels inside, 5 above and below the line, filled red inside.
  EXPECT_EQ(vectortest::Pixel(*target, 143, 47), 0xFF0000u);
  EXPECT_EQ(vectortest::Pixel(*target, 57, 53), 0xFF0000u);
  EXPECT_EQ(vectortest::Pixel(*target, 140, 43), 0xFFFFFFu);
  EXPECT_EQ(r->DrawnRect.Left, 40);
  EXPECT_EQ(r->DrawnRect.Right, 160);
  EXPECT_EQ(r->DrawnRect.Top, 45);
  EXPECT_EQ(r->DrawnRect.Bottom, 55);

  r->BeginShape = r->EndShape = 1;
  auto inward = vectortest::WhiteTBitmap(200, 100);
  V->DrawObject(*r, h, inward.get(), false, false, nullptr, 1, false);
  // Wide side on the end point, tip 20 pixels inside.
  EXPECT_NE(vectortest::Pixel(*inward, 160, 46), 0xFFFFFFu);
  EXPECT_NE(vectortest::Pixel(*inward, 40, 54), 0xFFFFFFu);
  EXPECT_EQ(vectortest::Pixel(*inward, 145, 46), 0xFFFFFFu);
}

// The same shapes on a slanted line keep their tips on the end points.
TEST_F(VectorPixelsTest, LineEndShapesOnSlantedLines) {
  struct Case {
    int32_t x1, y1, x2, y2;
  };
  for (const Case c : {Case{20, 20, 120, 80}, Case{120, 20, 20, 80}, Case{20, 80, 120, 20}, Case{60, 10, 60, 90}}) {
    SCOPED_TRACE(testing::Message() << c.x1 << ',' << c.y1 << " - " << c.x2 << ',' << c.y2);
    auto target = vectortest::WhiteTBitmap(150, 100);
    TIEVObjectRec line = vectortest::Object(ievkLINE, c.x1, c.y1, c.x2, c.y2);
    line.BeginShape = line.EndShape = 2;
    line.BrushStyle = platform::TBrushStyle::bsSolid;
    line.BrushColor = 0x0000FF;
    const int32_t h = V->AppendObject(line);
    TIEVObjectRec* r = V->GetObjRecord(h);
    V->DrawObject(*r, h, target.get(), false, false, nullptr, 1, false);
    // Tips on the end points; 15 pixels in, the line runs inside the filled triangle.
    for (const auto& [ex, ey, ox, oy] : {std::array{c.x1, c.y1, c.x2, c.y2}, std::array{c.x2, c.y2, c.x1, c.y1}}) {
      const double len = std::hypot(ox - ex, oy - ey);
      const int32_t bx = ex + int32_t((ox - ex) * 15 / len), by = ey + int32_t((oy - ey) * 15 / len);
      EXPECT_NE(vectortest::Pixel(*target, ex, ey), 0xFFFFFFu);
      EXPECT_EQ(vectortest::Pixel(*target, bx, by), 0xFF0000u);
    }
    EXPECT_LE(r->DrawnRect.Left, std::min(c.x1, c.x2));
    EXPECT_GE(r->DrawnRect.Right, std::max(c.x1, c.x2));
  }
}

// With ZoomObjectsWidth the pen width follows the zoom but never drops below 1; without it
// the stored width is used.
TEST_F(VectorDrawTest, PenWidthFollowsTheZoom) {
  struct Case {
    double zoom;
    int32_t width;
    bool zoomWidth;
    int32_t expected;
  };
  auto* v = MakeVect(200, 200);
  vectortest::LoadWhite(v, 100, 100);
  const int32_t h = v->AppendObject(vectortest::Object(ievkBOX, 10, 10, 40, 40));
  auto target = vectortest::WhiteTBitmap(400, 400);
  for (const Case c : {Case{25, 1, true, 1}, Case{250, 3, true, 8}, Case{100, 3, true, 3}, Case{250, 3, false, 3},
                       Case{400, 2, true, 8}}) {
    SCOPED_TRACE(testing::Message() << c.zoom << "% width " << c.width);
    v->SetZoom(c.zoom);
    v->ZoomObjectsWidth = c.zoomWidth;
    TIEVObjectRec* r = v->GetObjRecord(h);
    r->PenWidth = c.width;
    ASSERT_TRUE(v->DrawObject(*r, h, target.get(), true, true, nullptr, 1, false));
    EXPECT_EQ(r->DrawnMargin, c.expected);
  }
}

// A hidden object fires neither event and draws nothing; a handler that takes over the
// drawing still gets the after-event.
TEST_F(VectorPixelsTest, DrawEventsAndVisibility) {
  std::vector<std::string> calls;
  bool takeOver = false;
  V->OnBeforeDrawObject = [&](platform::TObject*, int32_t, platform::TBitmap*, const platform::TRect&, bool,
                              bool& handled) {
    calls.push_back("before");
    handled = takeOver;
  };
  V->OnAfterDrawObject = [&](platform::TObject*, int32_t, platform::TBitmap*, const platform::TRect&, bool,
                             bool& handled) { calls.push_back(handled ? "after handled" : "after"); };
  TIEVObjectRec box = vectortest::Object(ievkBOX, 2, 2, 8, 8);
  box.BrushStyle = platform::TBrushStyle::bsSolid;
  box.BrushColor = 0x00FF00;
  const int32_t h = V->AppendObject(box);
  TIEVObjectRec* r = V->GetObjRecord(h);

  struct Case {
    uint8_t flags;
    bool takeOver;
    bool drawn;
    std::vector<std::string> calls;
    bool painted;
  };
  for (const Case& c : {Case{ievfALL, false, true, {"before", "after"}, true},
                        Case{ievfALL, true, true, {"before", "after handled"}, false},
                        Case{uint8_t(ievfALL & ~ievfVISIBLE), false, false, {}, false}}) {
    calls.clear();
    takeOver = c.takeOver;
    r->Flags = c.flags;
    V->DrawnCount = 0;
    auto target = vectortest::WhiteTBitmap(10, 10);
    EXPECT_EQ(V->DrawObject(*r, h, target.get(), false, false, nullptr, 1, false), c.drawn);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(vectortest::Pixel(*target, 5, 5) == 0x00FF00u, c.painted);
    EXPECT_EQ(V->DrawnCount, c.painted ? 1 : 0);
  }
}

// A ruler in fine units would put ticks a fraction of a pixel apart: those closer than 2
// pixels are left out, so the paint ends and the ticks drawn stand apart. In inches at 96
// dpi the long ticks stand one inch apart and the medium ones half way.
TEST_F(VectorPixelsTest, RulerTicks) {
  V->SetDpiX(96);
  V->SetDpiY(96);
  struct Case {
    TIEUnits unit;
    int32_t minGap;
  };
  for (const Case c : {Case{ieuNANOMETERS, 2}, Case{ieuPIXELS, 2}, Case{ieuINCHES, 9}}) {
    SCOPED_TRACE(int(c.unit));
    auto target = vectortest::WhiteTBitmap(260, 80);
    TIEVObjectRec ruler = vectortest::Object(ievkRULER, 10, 20, 250, 20);
    ruler.RulerType = 0;
    ruler.RulerUnit = c.unit;
    const int32_t h = V->AppendObject(ruler);
    V->DrawObject(*V->GetObjRecord(h), h, target.get(), false, false, nullptr, 1, false);
    // Row 16 crosses every tick (short ones reach 6 pixels from the line) and nothing else.
    std::vector<int32_t> ticks;
    for (int32_t x = 0; x < 260; ++x)
      if (vectortest::Pixel(*target, x, 16) != 0xFFFFFFu) ticks.push_back(x);
    ASSERT_GE(ticks.size(), 2u);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], c.minGap) << ticks[i];
    if (c.unit == ieuINCHES) {
      EXPECT_EQ(ticks.front(), 10);
      // Long ticks (12 pixels) at 0 and 96, medium (8) at 48.
      EXPECT_NE(vectortest::Pixel(*target, 10, 9), 0xFFFFFFu);
      EXPECT_NE(vectortest::Pixel(*target, 106, 9), 0xFFFFFFu);
      EXPECT_EQ(vectortest::Pixel(*target, 58, 9), 0xFFFFFFu);
      EXPECT_NE(vectortest::Pixel(*target, 58, 13), 0xFFFFFFu);
    }
  }
}

// A ruler reaching far beyond the target walks only the ticks that can show there.
TEST_F(VectorPixelsTest, RulerFarBeyondTheTarget) {
  V->SetDpiX(96);
  V->SetDpiY(96);
  auto target = vectortest::WhiteTBitmap(260, 80);
  TIEVObjectRec ruler = vectortest::Object(ievkRULER, -2000000000, 20, 250, 20);
  ruler.RulerType = 0;
  ruler.RulerUnit = ieuINCHES;
  const int32_t h = V->AppendObject(ruler);
  V->DrawObject(*V->GetObjRecord(h), h, target.get(), false, false, nullptr, 1, false);
  std::vector<int32_t> ticks;
  for (int32_t x = 0; x < 260; ++x)
    if (vectortest::Pixel(*target, x, 16) != 0xFFFFFFu) ticks.push_back(x);
  ASSERT_GE(ticks.size(), 20u);
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 9) << ticks[i];
}

// Angles are labelled in degrees at the vertex; an angle turning the other way is 270
// degrees, or 90 with the reflex option. The label's width shows which.
TEST_F(VectorPixelsTest, AngleLabelAndReflex) {
  TIEVObjectRec angle = vectortest::Object(ievkANGLE, 40, 10, 60, 60);
  angle.Font = vectortest::TestFont(-12);  // measuring objects read the height as points
  angle.AnglePoints[0] = {50, 20};
  angle.AnglePoints[1] = {50, 50};
  angle.AnglePoints[2] = {80, 50};
  const int32_t h = V->AppendObject(angle);
  TIEVObjectRec* r = V->GetObjRecord(h);
  struct Case {
    bool reflex;
    int32_t chars;  // "270.00°" or "90.00°"
  };
  for (const Case c : {Case{false, 7}, Case{true, 6}}) {
    V->AngleReflex = c.reflex;
    auto target = vectortest::WhiteTBitmap(200, 120);
    V->DrawObject(*r, h, target.get(), false, false, nullptr, 1, false);
    // 12 points at 96 dpi is 16 pixels: 8 pixels a character.
    EXPECT_EQ(r->DrawnRect.Right, 50 + 8 * c.chars);
  }
  // Only the first point placed: nothing but the object's corners.
  r->AnglePoints[1].X = IEV_UNSET;
  auto target = vectortest::WhiteTBitmap(200, 120);
  V->DrawObject(*r, h, target.get(), false, false, nullptr, 1, false);
  EXPECT_EQ(r->DrawnRect.Right, 60);
}

// Under a Greek thread locale the labels of rulers and angles are written in the Greek
// character set (161), under others not.
TEST_F(VectorPixelsTest, MeasureLabelsTakeTheGreekCharacterSet) {
  const uint32_t saved = IEThreadLocale();
  const platform::TLogFont font = vectortest::TestFont(-12);
  const platform::TPoint points[3] = {{50, 20}, {50, 50}, {80, 50}};
  for (const auto& [locale, greek] : {std::pair{0x0408u, true}, std::pair{0x0409u, false}}) {
    IESetThreadLocale(locale);
    for (bool ruler : {true, false}) {
      auto target = vectortest::WhiteTBitmap(200, 120);
      TIECanvas canvas(*target->Canvas(), false, false);
      platform::TRect drawn{0, 0, 0, 0};
      if (ruler)
        V->DrawRuler(canvas, 10, 20, 150, 20, font, ieuPIXELS, 2, -1, 0, 1, 1.0, 1.0, drawn);
      else
        V->DrawAngle(canvas, points, font, 1.0, false, 1, 0, 1, drawn);
      EXPECT_EQ(canvas.GetFont()->Charset() == 161, greek) << std::hex << locale << (ruler ? " ruler" : " angle");
    }
  }
  IESetThreadLocale(saved);
}

// Text with a stored font height of 0 takes the box height at every zoom.
TEST_F(VectorDrawTest, TextWithoutFontHeightFillsItsBox) {
  auto* v = MakeVect(300, 300);
  v->ObjAntialias = false;
  vectortest::LoadWhite(v, 200, 200);
  TIEVObjectRec text = vectortest::Object(ievkTEXT, 10, 10, 90, 50);
  text.Text = "A";
  text.Font = vectortest::TestFont(0);
  text.PenStyle = platform::TPenStyle::psClear;
  text.PenColor = 0x0000FF;
  text.TextAlign = 4;
  const int32_t h = v->AppendObject(text);
  for (const double zoom : {100.0, 200.0}) {
    SCOPED_TRACE(zoom);
    v->SetZoom(zoom);
    auto target = vectortest::WhiteTBitmap(300, 300);
    v->DrawObject(*v->GetObjRecord(h), h, target.get(), false, true, nullptr, 1, false);
    const int32_t x = v->BitmapToScreenX(10) + 1;
    int32_t rows = 0;
    for (int32_t y = 0; y < 300; ++y) rows += vectortest::Pixel(*target, x, y) == 0xFF0000u;
    // A cell height of H gives glyphs of the ascent, H - H/4.
    const int32_t H = int32_t(40 * zoom / 100);
    EXPECT_EQ(rows, H - H / 4);
  }
}

// Every kind draws at every zoom, and each drawn object is counted.
TEST_F(VectorDrawTest, EveryKindDrawsAtEveryZoom) {
  auto* v = MakeVect(300, 200);
  vectortest::LoadWhite(v, 120, 80);
  vectortest::AddOneOfEachKind(v);
  for (const double zoom : {25.0, 100.0, 400.0}) {
    for (const bool antialias : {false, true}) {
      SCOPED_TRACE(testing::Message() << zoom << "% antialias " << antialias);
      v->ObjAntialias = antialias;
      v->SetZoom(zoom);
      v->Update();
      v->Paint();
      // Only objects inside the displayed image are drawn; at 400% some are scrolled away.
      EXPECT_GT(v->DrawnCount, 0);
      if (zoom <= 100) {
        EXPECT_EQ(v->DrawnCount, v->ObjectsCount());
      }
    }
  }
}

// Objects at either end of the 32-bit range, or spanning it, draw around their own place: what
// is drawn about a point there (arrow heads, ruler marks and labels, angle arcs, label boxes,
// bitmap borders, text) must not wrap round to the other end. Drawn in bitmap pixels, plain
// and supersampled.
TEST_F(VectorDrawTest, ObjectsAtTheEndsOfTheRangeDoNotWrap) {
  vectortest::AddOneOfEachKind(V);
  for (uint8_t type : {1, 2, 3}) {
    TIEVObjectRec ruler = vectortest::Object(ievkRULER, 5, 75, 60, 70 - type);
    ruler.RulerType = type;
    ruler.Font = vectortest::TestFont(-12);
    V->AppendObject(ruler);
  }
  for (uint8_t shape : {0, 1, 2}) {
    TIEVObjectRec label = vectortest::Object(ievkLABELLEDLINE, 20, 20 + shape, 40, 10);
    label.Text = "label";
    label.LabelShape = shape;
    label.Font = vectortest::TestFont(-12);
    V->AppendObject(label);
  }
  const int32_t count = V->ObjectsCount();
  constexpr int64_t Max = INT32_MAX, Min = INT32_MIN;
  constexpr int32_t Near = 1000000;
  auto sat = [](int64_t v) { return platform::Sat32(v); };
  const struct {
    const char* Name;
    int64_t DX, DY;  // moved by
    bool Spanning;   // boxes from one end to the other
  } places[] = {{"largest", Max - 120, Max - 80, false}, {"smallest", Min, Min, false}, {"spanning", 0, 0, true}};
  for (const auto& place : places) {
    TVoradIrVect* v = new TVoradIrVect(Form);
    v->Assign(V);
    for (int32_t h = 0; h < count; ++h) {
      TIEVObjectRec* r = v->GetObjRecord(h);
      if (place.Spanning) {
        r->X1 = r->Y1 = INT32_MIN;
        r->X2 = r->Y2 = INT32_MAX;
        continue;
      }
      r->X1 = sat(r->X1 + place.DX), r->X2 = sat(r->X2 + place.DX);
      r->Y1 = sat(r->Y1 + place.DY), r->Y2 = sat(r->Y2 + place.DY);
      for (platform::TPoint& p : r->AnglePoints)
        if (p.X != IEV_UNSET) p = {sat(p.X + place.DX), sat(p.Y + place.DY)};
      for (platform::TPoint& p : r->PolyPoints) p = {sat(p.X + place.DX), sat(p.Y + place.DY)};
      r->PolyBaseX1 = sat(r->PolyBaseX1 + place.DX), r->PolyBaseX2 = sat(r->PolyBaseX2 + place.DX);
      r->PolyBaseY1 = sat(r->PolyBaseY1 + place.DY), r->PolyBaseY2 = sat(r->PolyBaseY2 + place.DY);
    }
    for (const int32_t scale : {1, 2}) {
      for (int32_t h = 0; h < count; ++h) {
        SCOPED_TRACE(testing::Message() << place.Name << ", scale " << scale << ", object " << h);
        auto target = vectortest::WhiteTBitmap(40, 30);
        TIEVObjectRec& r = *v->GetObjRecord(h);
        ASSERT_TRUE(v->DrawObject(r, h, target.get(), false, false, nullptr, scale, false));
        // The drawn rectangle starts empty at +-2,000,000,000, and stays there for what lies
        // beyond.
        const platform::TRect d = r.DrawnRect;
        EXPECT_LE(d.Left, d.Right);
        EXPECT_LE(d.Top, d.Bottom);
        if (place.DX > 0) {
          EXPECT_GE(d.Left, 2000000000 - Near);
          EXPECT_GE(d.Top, 2000000000 - Near);
        } else if (place.DX < 0) {
          EXPECT_LE(d.Right, -2000000000 + Near);
          EXPECT_LE(d.Bottom, -2000000000 + Near);
        }
      }
    }
  }
}

// Polyline vertices map from their base box onto the object's box; normalising brings the
// box back to the vertices as drawn.
TEST_F(VectorDrawTest, PolylineScaleAndNormalize) {
  auto* v = MakeVect(100, 100);
  TIEVObjectRec poly = vectortest::Object(ievkPOLYLINE, 0, 0, 0, 0);
  const int32_t h = v->AppendObject(poly);
  for (auto [x, y] : {std::pair{10, 10}, std::pair{30, 10}, std::pair{30, 20}}) v->AddPolylinePoint(h, x, y);
  TIEVObjectRec* r = v->GetObjRecord(h);
  double fx, fy;
  v->PolylineScale(*r, fx, fy);
  EXPECT_EQ(fx, 1.0);
  EXPECT_EQ(fy, 1.0);
  r->X2 = 50;  // twice as wide
  v->PolylineScale(*r, fx, fy);
  EXPECT_EQ(fx, 2.0);
  auto target = vectortest::WhiteTBitmap(100, 100);
  v->DrawObject(*r, h, target.get(), false, false, nullptr, 2, false);
  // Drawn points are kept unscaled.
  ASSERT_EQ(r->DrawPoints.size(), 3u);
  EXPECT_EQ(r->DrawPoints[1].X, 50);
  EXPECT_EQ(r->DrawPoints[2].Y, 20);
  r->PolyPoints[2] = {40, 30};  // a vertex moved below the box
  v->NormalizePolyline(*r);
  EXPECT_EQ(r->Y2, 30);
  EXPECT_EQ(r->X2, 70);
  EXPECT_EQ(r->PolyBaseX2, 40);
  EXPECT_EQ(r->PolyBaseY2, 30);
}

// A bitmap object stretches its picture into the box inside a border of pen-width rings; a
// missing picture draws the placeholder cross.
TEST_F(VectorPixelsTest, BitmapObjects) {
  TIEVObjectRec obj = vectortest::Object(ievkBITMAP, 10, 10, 29, 19);
  obj.PenColor = 0x0000FF;
  obj.PenWidth = 2;
  obj.BitmapBorder = 1;
  const int32_t h = V->AppendObject(obj);
  TIEBitmap picture(2, 1, ie24RGB);
  picture.SetPixel24(0, 0, TRGB{255, 0, 0});  // blue, then green
  picture.SetPixel24(1, 0, TRGB{0, 255, 0});
  V->SetObjBitmap(h, &picture);
  auto target = vectortest::WhiteTBitmap(40, 30);
  V->DrawObject(*V->GetObjRecord(h), h, target.get(), false, false, nullptr, 1, false);
  for (const auto& [x, y] : {std::pair{10, 10}, std::pair{11, 11}, std::pair{29, 19}, std::pair{28, 15}})
    EXPECT_EQ(vectortest::Pixel(*target, x, y), 0xFF0000u) << x << ',' << y;
  EXPECT_EQ(vectortest::Pixel(*target, 12, 12), 0x0000FFu);  // left half of the picture
  EXPECT_EQ(vectortest::Pixel(*target, 27, 17), 0x00FF00u);  // right half
  EXPECT_EQ(vectortest::Pixel(*target, 30, 15), 0xFFFFFFu);

  V->SetObjBitmap(h, nullptr);
  V->GetObjRecord(h)->PenWidth = 1;
  target = vectortest::WhiteTBitmap(40, 30);
  V->DrawObject(*V->GetObjRecord(h), h, target.get(), false, false, nullptr, 1, false);
  EXPECT_NE(vectortest::Pixel(*target, 15, 12), 0xFFFFFFu);  // on the diagonal from (10, 10)
  EXPECT_NE(vectortest::Pixel(*target, 10, 15), 0xFFFFFFu);  // the frame
  EXPECT_EQ(vectortest::Pixel(*target, 20, 12), 0xFFFFFFu);
}

// The label of a labelled line sits at the line's end (or start) and its box is kept in
// bitmap pixels, however the view is zoomed.
TEST_F(VectorDrawTest, LabelBoxInBitmapPixels) {
  auto* v = MakeVect(200, 200);
  v->ObjAntialias = false;
  vectortest::LoadWhite(v, 100, 100);
  v->SetZoom(200);
  TIEVObjectRec line = vectortest::Object(ievkLABELLEDLINE, 20, 30, 60, 50);
  line.Text = "ab";
  line.Font = vectortest::TestFont(-10);
  const int32_t h = v->AppendObject(line);
  struct Case {
    uint8_t position;
    platform::TRect label;
  };
  // At 200 % the font is 20 pixels: "ab" is 20 x 20 screen pixels, 10 x 10 bitmap pixels,
  // standing off the line's end.
  for (const Case c : {Case{1, platform::Rect(60, 50, 70, 60)}, Case{0, platform::Rect(10, 20, 20, 30)}}) {
    SCOPED_TRACE(int(c.position));
    TIEVObjectRec* r = v->GetObjRecord(h);
    r->LabelPosition = c.position;
    auto target = vectortest::WhiteTBitmap(200, 200);
    v->DrawObject(*r, h, target.get(), false, true, nullptr, 1, false);
    EXPECT_EQ(r->LabelRect.Left, c.label.Left);
    EXPECT_EQ(r->LabelRect.Top, c.label.Top);
    EXPECT_EQ(r->LabelRect.Right, c.label.Right);
    EXPECT_EQ(r->LabelRect.Bottom, c.label.Bottom);
  }
}

// A memo is laid out by the memo editor inside its box at the view's zoom: the text it shows
// is collected for the view, and its glyphs land inside the box.
TEST_F(VectorPixelsTest, MemoTextIsLaidOutInItsBox) {
  auto* v = MakeVect(300, 300);
  vectortest::LoadWhite(v, 200, 200);
  TIEVObjectRec memo = vectortest::Object(ievkMEMO, 10, 10, 36, 60);
  memo.Text = "ab cd";
  memo.Font = vectortest::TestFont(-10);
  memo.PenColor = 0x0000FF;
  memo.BrushStyle = platform::TBrushStyle::bsClear;
  memo.MemoTextBackStyle = uint8_t(platform::TBrushStyle::bsClear);
  memo.MemoBorderStyle = uint8_t(platform::TPenStyle::psClear);
  memo.MemoFixed = 0;
  const int32_t h = v->AppendObject(memo);
  v->MemoTextObject = v->GetObjRecord(h);
  for (const double zoom : {100.0, 200.0}) {
    SCOPED_TRACE(zoom);
    v->SetZoom(zoom);
    v->MemoVisibleText.clear();
    auto target = vectortest::WhiteTBitmap(300, 300);
    v->DrawObject(*v->GetObjRecord(h), h, target.get(), false, true, nullptr, 1, false);
    EXPECT_EQ(v->MemoVisibleText, "ab \ncd");
    ASSERT_TRUE(v->GetObjRecord(h)->Text);
    EXPECT_EQ(*v->GetObjRecord(h)->Text, "ab cd");
    int32_t inside = 0, outside = 0;
    for (int32_t y = 0; y < 300; ++y)
      for (int32_t x = 0; x < 300; ++x) {
        if (vectortest::Pixel(*target, x, y) != 0xFF0000u) continue;
        const bool in = x >= v->BitmapToScreenX(10) && x <= v->BitmapToScreenX(37) && y >= v->BitmapToScreenY(10) &&
                        y <= v->BitmapToScreenY(61);
        (in ? inside : outside) += 1;
      }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
  }
}

// A wide line drawn without anti-aliasing has round ends, also after a box (mitred corners)
// on the same pass: 3 pixels past its end on its axis is ink, the corner a square end would
// fill is not.
TEST_F(VectorPixelsTest, WideLinesHaveRoundEnds) {
  TIEBitmap image;
  EXPECT_TRUE(image.Allocate(60, 40, ie24RGB));
  image.Fill(double(0xFFFFFF));
  V->AppendObject(vectortest::Object(ievkBOX, 2, 2, 8, 8));
  TIEVObjectRec line = vectortest::Object(ievkLINE, 20, 20, 40, 20);
  line.PenWidth = 7;
  V->AppendObject(line);
  V->DrawObjectsOnBitmap(&image, false);
  EXPECT_EQ(vectortest::Pixel(image, 30, 23), 0u);
  EXPECT_EQ(vectortest::Pixel(image, 43, 20), 0u);
  EXPECT_EQ(vectortest::Pixel(image, 17, 20), 0u);
  EXPECT_EQ(vectortest::Pixel(image, 43, 23), 0xFFFFFFu);
  EXPECT_EQ(vectortest::Pixel(image, 17, 17), 0xFFFFFFu);
}
