// Measurement in TVoradIrVect: bitmap pixels converted to a unit through the resolution and
// MeasureScale, lengths and areas of the view's selection, and the hint box that shows them
// near the cursor. The hint remembers the pixels it covers and erases itself by putting them
// back, so it can follow the mouse without a repaint.
#include <algorithm>
#include <cmath>
#include <string>

#include "imaging/core/ie_mask.h"
#include "imaging/display/selection/ie_polygon_record.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/ie_imports_drawing.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/float_format.h"

namespace imaging {

namespace {

// Units per inch of each TIEUnits value (pixels: none).
constexpr double UnitsPerInch[] = {0, 1, 2.54 / 100000, 2.54 / 100, 2.54, 2.54 * 10, 2.54 * 10000,
                                   2.54 * 10000000, 1.0 / 12, 1.0 / 36, 1.0 / 63360};


constexpr platform::TColor HintShadowColor = 0x808080;
constexpr platform::TColor HintLightColor = 0xFFFFFF;

bool IsBreak(const platform::TPoint& P) { return P.X == IEPolygonSeparator; }

}  // namespace

const char* IEUnitText(TIEUnits Unit) {
  static constexpr const char* Texts[] = {"pixels",  "inches",     "km",   "mt",    "cm",   "mm",
                                          "microns", "nanometers", "feet", "yards", "miles"};
  return Texts[Unit <= ieuMILES ? Unit : ieuPIXELS];
}

void TVoradIrVect::InitMeasureHint() {
  MeasureHintFont.SetColor(0x000000);
  MeasureHintFont.SetStyle({platform::TFontStyle::fsBold});
  MeasureHintBrush.SetStyle(platform::TBrushStyle::bsSolid);
  MeasureHintBrush.SetColor(0x60FFFF);
  MeasureHintBitmap = std::make_unique<platform::TBitmap>();
  MeasureHintBitmap->SetSize(1, 1);
  MeasureHintX = MeasureHintY = 0;
}

// --- factors and settings ----------------------------------------------------------------------

void TVoradIrVect::ComputeMeasureFactors(TIEUnits Unit, double& FactorX, double& FactorY) {
  FactorX = FactorY = 1.0;
  // A resolution of 0 has no inch to measure by: such an image is measured in pixels.
  if (Unit != ieuPIXELS && Unit <= ieuMILES && DpiX() > 0 && DpiY() > 0) {
    FactorX = UnitsPerInch[Unit] / DpiX();
    FactorY = UnitsPerInch[Unit] / DpiY();
  }
  FactorX *= MeasureScale;
  FactorY *= MeasureScale;
}

void TVoradIrVect::SetMUnit(TIEUnits Value) {
  FMUnit = Value <= ieuMILES ? Value : ieuPIXELS;
  NewObjectTemplate.RulerUnit = FMUnit;
  ComputeMeasureFactors(FMUnit, MeasureFactorX, MeasureFactorY);
  RefreshMeasureHint(IEV_UNSET, IEV_UNSET);
}

void TVoradIrVect::SetFloatDigits(int32_t Value) {
  FFloatDigits = Value;
  RefreshMeasureHint(IEV_UNSET, IEV_UNSET);
}

void TVoradIrVect::SetFloatPrecision(int32_t Value) {
  FFloatPrecision = Value;
  RefreshMeasureHint(IEV_UNSET, IEV_UNSET);
}

void TVoradIrVect::SetMeasureScale(double Value) {
  MeasureScale = Value;
  ComputeMeasureFactors(FMUnit, MeasureFactorX, MeasureFactorY);
  RefreshMeasureHint(IEV_UNSET, IEV_UNSET);
  Update();
}

// --- measures ---------------------------------------------------------------------------------

double TVoradIrVect::MeasureSelectionLength() {
  const platform::TPoint* p = GetSelectionPolygon();
  const int32_t n = p ? GetSelectionPointCount() : 0;
  auto dist = [this](const platform::TPoint& a, const platform::TPoint& b) {
    return std::hypot(MeasureFactorX * (b.X - a.X), MeasureFactorY * (b.Y - a.Y));
  };
  double len = 0;
  int32_t first = 0;  // first point of the current polygon
  if (n >= 2) {
    for (int32_t i = 0; i < n; ++i) {
      if (IsBreak(p[i])) {
        first = i + 1;
        continue;
      }
      if (i + 1 >= n) break;
      len += IsBreak(p[i + 1]) ? dist(p[i], p[first]) : dist(p[i], p[i + 1]);
    }
    // The last polygon closes once it is finished.
    if (!PolySelecting && n > 2 && first < n && !IsBreak(p[n - 1])) len += dist(p[first], p[n - 1]);
  }
  // While a polygon is drawn, the rubber line to the cursor counts.
  if (MeasureToCursor && n >= 1 && PolySelecting && !IsBreak(p[n - 1]))
    len += dist(p[n - 1], platform::TPoint{ScreenToBitmapX(RubberX), ScreenToBitmapY(RubberY)});
  return len;
}

double TVoradIrVect::MeasureSelectionArea() {
  const platform::TPoint* p = GetSelectionPolygon();
  const int32_t n = p ? GetSelectionPointCount() : 0;
  const double f = MeasureFactorX * MeasureFactorY;
  if (n > 2) {
    // Shoelace per polygon. Each polygon's area counts positively whichever way round it was
    // drawn, so that two polygons always add up.
    double area = 0;
    int32_t first = 0;
    while (first < n) {
      int32_t end = first;
      while (end < n && !IsBreak(p[end])) ++end;
      double sum = 0;
      for (int32_t k = first; k < end; ++k) {
        const platform::TPoint& a = p[k];
        const platform::TPoint& b = p[k + 1 < end ? k + 1 : first];
        sum += double(a.X - b.X) * double(b.Y + a.Y);
      }
      area += std::fabs(sum * f) / 2;
      first = end + 1;
    }
    return area;
  }
  TIEMask* mask = SelectionMask();
  if (!mask || mask->IsEmpty() || mask->BitsPerPixel() != 1) return 0;
  int64_t set = 0;
  for (int32_t y = std::max(mask->y1, 0); y <= std::min(mask->y2, mask->Height() - 1); ++y)
    for (int32_t x = std::max(mask->x1, 0); x <= std::min(mask->x2, mask->Width() - 1); ++x)
      if (mask->IsPixelSet(x, y)) ++set;
  return f * double(set);
}

std::string TVoradIrVect::FormatMeasure(double Value) const {
  return platform::FloatToStrF(Value, platform::TFloatFormat::ffFixed, FFloatPrecision, FFloatDigits,
                               platform::UserFormatSettings());
}

// --- the hint box -----------------------------------------------------------------------------

void TVoradIrVect::ShowMeasureHint(int32_t X, int32_t Y) {
  if (!MeasureHintOn) return;
  if (X == IEV_UNSET) X = MeasureHintX;
  if (Y == IEV_UNSET) Y = MeasureHintY;
  X = std::max(X, 0);
  Y = std::max(Y, 0);
  auto mode = [this](TIEVMouseMode M) { return (VectorMouseModes & (1u << M)) != 0; };
  // A measure that drops to 0 for a moment (a selection being redrawn) keeps showing the last.
  auto present = [this](double V, TIEVValType Type, const char* Suffix) {
    if (V == 0) V = LastMeasure;
    LastMeasure = V;
    std::string text = FormatMeasure(V) + " " + IEUnitText(FMUnit) + Suffix;
    if (OnMeasureHint.Assigned()) OnMeasureHint(this, text, V);
    if (OnPresentMeasure.Assigned()) OnPresentMeasure(this, text, V, Type);
    return text;
  };
  std::string text;
  if (mode(ievmMEASUREAREA)) {
    text = present(MeasureSelectionArea(), ievtAREA, "\u00B2");
  } else if (mode(ievmMEASURELENGTH)) {
    text = present(MeasureSelectionLength(), ievtLENGTH, "");
  } else if (mode(ievmDRAGLEN)) {
    // Both ends count: the down point itself measures one pixel on each axis.
    const double fx = MeasureFactorX * 100 / ZoomX, fy = MeasureFactorY * 100 / ZoomY;
    text = present(std::hypot((X - DownClientX + 1) * fx, (Y - DownClientY + 1) * fy), ievtLENGTH, "");
  }
  IEDrawHintBox(GetCanvas(), X, Y, HintShadowColor, HintLightColor, ClientHeight(), ClientWidth(), MeasureHintBitmap,
                &MeasureHintBrush, &MeasureHintFont, text);
  MeasureHintX = X;
  MeasureHintY = Y;
}

void TVoradIrVect::EraseMeasureHint() {
  if (!MeasureHintOn || !MeasureHintBitmap || MeasureHintBitmap->Width() < 2) return;
  GetCanvas()->Draw(MeasureHintX, MeasureHintY, MeasureHintBitmap.get());
  MeasureHintBitmap->SetWidth(1);
}

void TVoradIrVect::RefreshMeasureHint(int32_t X, int32_t Y) {
  EraseMeasureHint();
  ShowMeasureHint(X, Y);
}

void TVoradIrVect::MeasureHintAfterPaint() {
  if (MeasureHintBitmap) MeasureHintBitmap->SetWidth(1);
  if (DelayDisplayCountdown == 0) ShowMeasureHint(LastMouseX, LastMouseY);
}

}  // namespace imaging
