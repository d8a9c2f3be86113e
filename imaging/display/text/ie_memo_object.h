// The memo editor styled like a memo object, and a memo object painted through a temporary,
// ownerless editor (the object painter's and the in-place editor's shared part).
#pragma once

#include <cstdint>
#include <string>

#include "imaging/display/vector/ie_vect_types.h"

namespace imaging {

class TIECanvas;
class TIETextControl;

// Margins, default font (face and style of the object's font record, its unscaled height,
// colour PenColor), default background (BrushColor, MemoTextBackStyle), alignment TextAlign,
// fill (BrushColor, BrushStyle), fixed format, auto size, line spacing, border pen and fixed
// character height.
void IEStyleMemoEditor(TIETextControl& Memo, const TIEVObjectRec& Obj);
// Lays Obj's text out in a Width x Height area (bitmap units) and paints it at (X, Y), scaled
// by Zoom. The text, format indexes and formats go back into Obj; DrawingAlpha keeps the
// canvas colours; with CollectText the text that fitted goes to VisibleText.
void IEPaintMemoObject(TIEVObjectRec& Obj, TIECanvas& Canvas, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                       double Zoom, bool DrawingAlpha, bool CollectText, std::string& VisibleText);

}  // namespace imaging
