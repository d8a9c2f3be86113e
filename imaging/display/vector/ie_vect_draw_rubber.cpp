// Rubber-band feedback of the measuring objects being created: the ruler and the angle are
// drawn by their own painters, so the gesture shows ticks, length, arms and angle as the
// finished object will.
#include <algorithm>
#include <iterator>

#include "imaging/display/vector/ie_vect_draw_internal.h"

namespace imaging {

using platform::TPoint;
using platform::TRect;

void TVoradIrVect::DrawRubberShape() {
  if (!HandleAllocated()) return;
  const TIEVObjectRec& t = NewObjectTemplate;
  TIECanvas canvas(*GetCanvas(), ObjAntialias, true);
  canvas.Pen->SetLineJoin(platform::LineJoinMiter);
  canvas.Brush->SetColor(t.BrushColor);
  canvas.Brush->SetStyle(t.BrushStyle);
  TRect drawn;
  DrawRuler(canvas, DownClientX, DownClientY, RubberEndX, RubberEndY, vectdraw::ObjectFont(t, 1.0), t.RulerUnit,
            t.RulerType, -1, t.PenColor, t.PenWidth, 1 / ZoomXFactor, 1 / ZoomYFactor, drawn);
}

void TVoradIrVect::DrawRubberPolyline() {
  const TIEVObjectRec* r = AngleInProgress >= 0 ? GetObjRecord(AngleInProgress) : nullptr;
  if (!r || !HandleAllocated()) return;
  TPoint p[3];
  std::copy(std::begin(r->AnglePoints), std::end(r->AnglePoints), p);
  const int32_t placed = AnglePointCount(p);
  if (placed < 3) p[placed] = TPoint{ScreenToBitmapX(RubberEndX), ScreenToBitmapY(RubberEndY)};
  TIECanvas canvas(*GetCanvas(), ObjAntialias, true);
  canvas.Pen->SetLineJoin(platform::LineJoinMiter);
  canvas.Brush->SetColor(r->BrushColor);
  canvas.Brush->SetStyle(r->BrushStyle);
  TRect drawn;
  DrawAngle(canvas, p, vectdraw::ObjectFont(*r, 1.0), 1 / ZoomYFactor, true, 1, r->PenColor, r->PenWidth, drawn);
}

}  // namespace imaging
