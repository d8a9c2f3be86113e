// Measurement in the vector control: unit factors, lengths and areas of the selection, the
// drag length, the hint's text and events, and the hint box drawn and erased on the control.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "imaging/core/ie_mask.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/graphics/canvas.h"
#include "platform/rtl/float_format.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

namespace {

class VectorMeasureTest : public ViewTest {
protected:
  // A vector control on a form with a client area of 200 x 150 and a 300 x 300 image.
  void SetUp() override {
    ViewTest::SetUp();
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(400);
    Form->SetClientHeight(300);
    V = new TVoradIrVect(Form);
    V->SetBounds(0, 0, 204, 154);
    V->SetParent(Form);
    V->HandleNeeded();
    LoadPattern(V, 300, 300);
    V->SelectionBase = iesbBitmap;
  }

  void Polygon(const std::vector<platform::TPoint>& Points) {
    V->SelectionPolygon().Clear();
    for (const platform::TPoint& p : Points) {
      if (p.X == IEPolygonSeparator)
        V->AppendBreak();
      else
        V->AppendPointAndPaint(p.X, p.Y);
    }
  }

  void Mode(TIEVMouseMode M) { V->VectorMouseModes = 1u << M; }

  // The text the hint would show, caught by its first event.
  std::string HintText(int32_t X = 10, int32_t Y = 10) {
    std::string shown;
    V->OnMeasureHint = [&](platform::TObject*, std::string& T, double) { shown = T; };
    V->MeasureHintOn = true;
    V->ShowMeasureHint(X, Y);
    V->EraseMeasureHint();
    V->MeasureHintOn = false;
    V->OnMeasureHint = nullptr;
    return shown;
  }

  static std::string Dec(const std::string& Number) {
    std::string s = Number;
    const size_t dot = s.find('.');
    if (dot != std::string::npos) s.replace(dot, 1, platform::UserFormatSettings().DecimalSeparator);
    return s;
  }

  TVoradIrVect* V = nullptr;
};

}  // namespace

// Units per pixel for each unit and resolution; pixels ignore the resolution; the scale
// multiplies every unit.
TEST_F(VectorMeasureTest, FactorsByUnitResolutionAndScale) {
  struct Case {
    TIEUnits Unit;
    int32_t DpiX, DpiY;
    double Scale;
    double X, Y;
  };
  for (const Case& c : {Case{ieuCENTIMETERS, 254, 254, 1, 0.01, 0.01}, Case{ieuCENTIMETERS, 254, 254, 2, 0.02, 0.02},
                        Case{ieuPIXELS, 254, 72, 1, 1, 1}, Case{ieuPIXELS, 254, 72, 3, 3, 3},
                        Case{ieuINCHES, 100, 50, 1, 0.01, 0.02}, Case{ieuMILLIMETERS, 254, 254, 1, 0.1, 0.1},
                        Case{ieuMETERS, 254, 254, 1, 0.0001, 0.0001}, Case{ieuKM, 254, 254, 1, 1e-7, 1e-7},
                        Case{ieuMICRONS, 254, 254, 1, 100, 100}, Case{ieuNANOMETERS, 254, 254, 1, 1e5, 1e5},
                        Case{ieuFEET, 12, 12, 1, 1.0 / 144, 1.0 / 144}, Case{ieuYARDS, 36, 36, 1, 1.0 / 1296, 1.0 / 1296},
                        Case{ieuMILES, 1, 1, 1, 1.0 / 63360, 1.0 / 63360}}) {
    V->SetMeasureScale(c.Scale);
    V->SetDpiX(c.DpiX);
    V->SetDpiY(c.DpiY);
    V->SetMUnit(c.Unit);
    EXPECT_NEAR(V->MeasureFactorX, c.X, c.X * 1e-12) << int(c.Unit) << " " << c.Scale;
    EXPECT_NEAR(V->MeasureFactorY, c.Y, c.Y * 1e-12) << int(c.Unit) << " " << c.Scale;
    double fx = 0, fy = 0;
    V->ComputeMeasureFactors(c.Unit, fx, fy);
    EXPECT_EQ(fx, V->MeasureFactorX);
    EXPECT_EQ(fy, V->MeasureFactorY);
  }
  EXPECT_EQ(V->NewObjectTemplate.RulerUnit, ieuMILES);
}

// A 100 x 100 square measures 10000 and 400; two polygons add their areas whichever way
// round each was drawn; an unfinished polygon is not closed but reaches the cursor.
TEST_F(VectorMeasureTest, SelectionPolygonLengthAndArea) {
  const int32_t B = IEPolygonSeparator;
  V->SelectRect(10, 10, 110, 110, 0);
  EXPECT_DOUBLE_EQ(V->MeasureSelectionArea(), 10000);
  EXPECT_DOUBLE_EQ(V->MeasureSelectionLength(), 400);

  Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  EXPECT_DOUBLE_EQ(V->MeasureSelectionArea(), 10000);
  EXPECT_DOUBLE_EQ(V->MeasureSelectionLength(), 400);
  Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {B, B}, {50, 50}, {50, 70}, {80, 70}, {80, 50}});
  EXPECT_DOUBLE_EQ(V->MeasureSelectionArea(), 100 + 600);
  EXPECT_DOUBLE_EQ(V->MeasureSelectionLength(), 40 + 100);

  // cm at 254 dpi: 0.01 per pixel.
  V->SetDpiX(254);
  V->SetDpiY(254);
  V->SetMUnit(ieuCENTIMETERS);
  Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  EXPECT_NEAR(V->MeasureSelectionArea(), 1, 1e-12);
  EXPECT_NEAR(V->MeasureSelectionLength(), 4, 1e-12);
  V->SetMUnit(ieuPIXELS);

  // Drawing: no closing segment; the rubber line to the cursor counts only with
  // MeasureToCursor.
  Polygon({{0, 0}, {30, 0}, {30, 40}});
  V->PolySelecting = true;
  V->RubberX = V->BitmapToScreenX(30);
  V->RubberY = V->BitmapToScreenY(60);
  EXPECT_DOUBLE_EQ(V->MeasureSelectionLength(), 30 + 40 + 20);
  V->MeasureToCursor = false;
  EXPECT_DOUBLE_EQ(V->MeasureSelectionLength(), 30 + 40);
  V->PolySelecting = false;
  EXPECT_DOUBLE_EQ(V->MeasureSelectionLength(), 30 + 40 + 50);

  Polygon({{5, 5}});
  EXPECT_DOUBLE_EQ(V->MeasureSelectionLength(), 0);
}

// Without a polygon the area counts the set pixels of a 1-bit mask; other masks measure 0.
TEST_F(VectorMeasureTest, AreaFromTheMask) {
  Polygon({});
  TIEMask* m = V->SelectionMask();
  m->AllocateBits(300, 300, 1);
  EXPECT_EQ(V->MeasureSelectionArea(), 0);
  for (int32_t x = 3; x < 8; ++x) m->SetPixel(x, 4, 1);
  m->SetPixel(20, 30, 1);
  m->SyncBoundingBox();
  EXPECT_EQ(V->MeasureSelectionArea(), 6);
  m->AllocateBits(300, 300, 8);
  m->SetPixel(3, 3, 255);
  m->SyncBoundingBox();
  EXPECT_EQ(V->MeasureSelectionArea(), 0);
}

// The hint's text by mode: area with the squared sign, length, and the drag length, which
// counts both end pixels and follows the zoom. A measure of 0 shows the last one.
TEST_F(VectorMeasureTest, HintTextByMode) {
  Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  Mode(ievmMEASUREAREA);
  EXPECT_EQ(HintText(), Dec("10000.00") + " pixels\u00B2");
  Mode(ievmMEASURELENGTH);
  EXPECT_EQ(HintText(), Dec("400.00") + " pixels");
  Polygon({});
  EXPECT_EQ(HintText(), Dec("400.00") + " pixels");
  EXPECT_EQ(V->LastMeasure, 400);

  Mode(ievmDRAGLEN);
  V->DownClientX = 20;
  V->DownClientY = 30;
  V->LastMeasure = 0;
  EXPECT_EQ(HintText(20, 30), Dec("1.41") + " pixels");
  EXPECT_EQ(HintText(29, 30), Dec(platform::FloatToStrF(std::sqrt(101.0), platform::TFloatFormat::ffFixed, 15, 2)) +
                                  " pixels");
  V->SetZoom(200);
  EXPECT_EQ(HintText(29, 30), Dec(platform::FloatToStrF(std::sqrt(101.0) / 2, platform::TFloatFormat::ffFixed, 15, 2)) +
                                  " pixels");
  V->SetZoom(100);

  V->VectorMouseModes = 0;
  EXPECT_EQ(HintText(), "");
}

// FloatDigits decimals in the user's separator, then a space and the unit.
TEST_F(VectorMeasureTest, Formatting) {
  V->SetMUnit(ieuMILLIMETERS);
  EXPECT_EQ(V->FormatMeasure(12.3456), Dec("12.35"));
  V->SetFloatDigits(0);
  EXPECT_EQ(V->FormatMeasure(12.3456), "12");
  V->SetFloatDigits(2);
  // 100 pixels at 254 dpi are 10 mm, scaled to 12.3456.
  V->SetDpiX(254);
  V->SetDpiY(254);
  Polygon({{0, 0}, {100, 0}});
  Mode(ievmMEASURELENGTH);
  V->SetMeasureScale(1.23456);
  EXPECT_EQ(HintText(), Dec("12.35") + " mm");
}

// Both events fire in order, the second with the value type, and each may rewrite the text;
// with the hint off neither fires and nothing is drawn.
TEST_F(VectorMeasureTest, EventsAndHintOff) {
  Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  Mode(ievmMEASUREAREA);
  std::vector<std::string> log;
  V->OnMeasureHint = [&](platform::TObject*, std::string& T, double Val) {
    log.push_back("hint " + T + " " + std::to_string(int(Val)));
    T = "first";
  };
  V->OnPresentMeasure = [&](platform::TObject*, std::string& T, double Val, TIEVValType Type) {
    log.push_back("present " + T + " " + std::to_string(int(Val)) + " " + std::to_string(int(Type)));
    T = "x";
  };
  V->Paint();
  const platform::TColor before = V->GetCanvas()->Pixels(20, 20);
  V->ShowMeasureHint(10, 10);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(V->GetCanvas()->Pixels(20, 20), before);
  V->MeasureHintOn = true;
  V->ShowMeasureHint(10, 10);
  EXPECT_EQ(log, (std::vector<std::string>{"hint " + Dec("10000.00") + " pixels\u00B2 10000", "present first 10000 0"}));
  log.clear();
  Mode(ievmMEASURELENGTH);
  V->RefreshMeasureHint(IEV_UNSET, IEV_UNSET);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "present first 400 1");
}

// The box: light yellow inside a gray and white frame at the given place, kept inside the
// client area; erasing puts back exactly the pixels it covered.
TEST_F(VectorMeasureTest, HintBoxDrawnAndErased) {
  V->Paint();
  platform::TCanvas* c = V->GetCanvas();
  const int32_t W = V->ClientWidth(), H = V->ClientHeight();
  std::vector<platform::TColor> before;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) before.push_back(c->Pixels(x, y));
  auto unchanged = [&] {
    int32_t differ = 0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) differ += c->Pixels(x, y) != before[size_t(y * W + x)];
    return differ;
  };

  Mode(ievmMEASURELENGTH);
  Polygon({{0, 0}, {100, 0}});
  V->MeasureHintOn = true;
  V->ShowMeasureHint(30, 40);
  EXPECT_EQ(V->MeasureHintX, 30);
  EXPECT_EQ(V->MeasureHintY, 40);
  const int32_t bw = V->MeasureHintBitmap->Width(), bh = V->MeasureHintBitmap->Height();
  ASSERT_GT(bw, 12);
  ASSERT_GT(bh, 12);
  EXPECT_EQ(c->Pixels(30 + 6, 40 + 6 + 2) & 0xFFFFFF, 0xFFFFFF);             // left edge, light
  EXPECT_EQ(c->Pixels(30 + bw - 1, 40 + 8) & 0xFFFFFF, 0x808080);             // right edge, shadow
  EXPECT_EQ(c->Pixels(30 + 7, 40 + bh - 3) & 0xFFFFFF, 0x60FFFF);             // inside
  EXPECT_EQ(c->Pixels(30 + 2, 40 + 2), before[size_t(42 * W + 32)]);          // outside the frame
  EXPECT_GT(unchanged(), 0);
  V->EraseMeasureHint();
  EXPECT_EQ(unchanged(), 0);
  EXPECT_EQ(V->MeasureHintBitmap->Width(), 1);

  // Near the far corner the box moves in; negative places become 0.
  V->ShowMeasureHint(W - 3, H - 3);
  EXPECT_EQ(V->MeasureHintX, W - 1 - bw);
  EXPECT_EQ(V->MeasureHintY, H - 1 - bh);
  V->EraseMeasureHint();
  V->ShowMeasureHint(-50, -7);
  EXPECT_EQ(V->MeasureHintX, 0);
  EXPECT_EQ(V->MeasureHintY, 0);
  V->EraseMeasureHint();
  EXPECT_EQ(unchanged(), 0);
  // Erasing twice draws nothing more.
  V->EraseMeasureHint();
  EXPECT_EQ(unchanged(), 0);
}

// After a paint the hint comes back at the last mouse position, unless a delayed display is
// pending.
TEST_F(VectorMeasureTest, HintAfterPaint) {
  Mode(ievmMEASURELENGTH);
  Polygon({{0, 0}, {100, 0}});
  V->MeasureHintOn = true;
  V->LastMouseX = 50;
  V->LastMouseY = 60;
  V->DelayDisplayCountdown = 2;
  V->MeasureHintAfterPaint();
  EXPECT_EQ(V->MeasureHintBitmap->Width(), 1);
  V->DelayDisplayCountdown = 0;
  V->MeasureHintAfterPaint();
  EXPECT_GT(V->MeasureHintBitmap->Width(), 1);
  EXPECT_EQ(V->MeasureHintX, 50);
  EXPECT_EQ(V->MeasureHintY, 60);
}
