// Memo objects: an optional picture behind the text, then the text laid out and painted by a
// temporary memo editor.
#include "imaging/display/vector/ie_vect_draw_internal.h"

namespace imaging::vectdraw {

void DrawMemoObject(TDrawContext& C) {
  TIEVObjectRec& o = C.Obj;
  if (C.View.EditingObject >= 0 && C.View.EditingObject == C.Handle) return;
  if (o.MemoHasBitmap && !C.DrawingAlpha) DrawBitmapObject(C, C.P1, C.P2);
}

}  // namespace imaging::vectdraw
