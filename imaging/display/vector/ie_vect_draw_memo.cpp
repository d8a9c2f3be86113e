// Memo objects: an optional picture behind the text, then the text laid out and painted by a
// temporary memo editor.
#include <algorithm>
#include <cstdlib>

#include "imaging/display/text/ie_memo_object.h"
#include "imaging/display/vector/ie_vect_draw_internal.h"

namespace imaging::vectdraw {

void DrawMemoObject(TDrawContext& C) {
  TIEVObjectRec& o = C.Obj;
  if (C.View.EditingObject >= 0 && C.View.EditingObject == C.Handle) return;
  if (o.MemoHasBitmap && !C.DrawingAlpha) DrawBitmapObject(C, C.P1, C.P2);
  // The layout box is in bitmap units; the editor scales it by the zoom itself.
  const int32_t x = std::min(C.P1.X, C.P2.X), y = std::min(C.P1.Y, C.P2.Y);
  const int32_t w = Tr(std::abs(Span(o.X1, o.X2)) + 1), h = Tr(std::abs(Span(o.Y1, o.Y2)) + 1);
  IEPaintMemoObject(o, C.Canvas, x, y, w, h, C.zy, C.DrawingAlpha, C.View.MemoTextObject == &o,
                    C.View.MemoVisibleText);
  // The editor scales the layout box by the vertical zoom on both axes: its frame may reach
  // past the object's box on the screen.
  C.Extend(Add(x, platform::RoundSat32(w * C.zy)), Add(y, platform::RoundSat32(h * C.zy)));
}

}  // namespace imaging::vectdraw
