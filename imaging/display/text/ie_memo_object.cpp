#include "imaging/display/text/ie_memo_object.h"

#include <algorithm>

#include "imaging/core/ie_routines.h"
#include "imaging/display/text/ie_text_control.h"

namespace imaging {

namespace {
// Margins are percentages of the box; stored ones are kept to that range (a NaN is none).
double BoxPercent(double V) { return V >= 0 ? std::min(V, 100.0) : 0; }
}  // namespace

void IEStyleMemoEditor(TIETextControl& M, const TIEVObjectRec& Obj) {
  M.MarginLeft = BoxPercent(Obj.MemoMarginLeft);
  M.MarginTop = BoxPercent(Obj.MemoMarginTop);
  M.MarginRight = BoxPercent(Obj.MemoMarginRight);
  M.MarginBottom = BoxPercent(Obj.MemoMarginBottom);
  M.DefaultFont->SetName(Obj.Font ? Obj.Font->FaceName() : std::string());
  M.DefaultFont->SetStyle(Obj.Font ? IELogFontStyles(&*Obj.Font) : platform::TFontStyles{});
  M.DefaultFont->SetColor(Obj.PenColor);
  M.DefaultFont->SetHeight(Obj.Font ? Obj.Font->lfHeight : 0);
  M.DefaultBackBrush->SetColor(Obj.BrushColor);
  // Stored bytes are not trusted to name a style.
  M.DefaultBackBrush->SetStyle(Obj.MemoTextBackStyle <= uint8_t(platform::TBrushStyle::bsDiagCross)
                                   ? platform::TBrushStyle(Obj.MemoTextBackStyle)
                                   : platform::TBrushStyle::bsClear);
  M.DefaultAlign = Obj.TextAlign;
  M.FillBrush->SetColor(Obj.BrushColor);
  M.FillBrush->SetStyle(Obj.BrushStyle);
  M.SetMemoFixed(Obj.MemoFixed != 0);
  M.AutoSize = Obj.AutoSize != 0;
  M.LineSpacing = Obj.MemoLineSpacing;
  M.BorderPen->SetColor(Obj.MemoBorderColor);
  M.BorderPen->SetStyle(Obj.MemoBorderStyle <= uint8_t(platform::TPenStyle::psClear)
                            ? platform::TPenStyle(Obj.MemoBorderStyle)
                            : platform::TPenStyle::psClear);
  M.FixedCharHeight = Obj.MemoLineHeight;
}

void IEPaintMemoObject(TIEVObjectRec& Obj, TIECanvas& Canvas, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                       double Zoom, bool DrawingAlpha, bool CollectText, std::string& VisibleText) {
  TIETextControl m(nullptr);
  // Formats the editor makes from the defaults take the colours of this drawing: those of an
  // alpha channel (the grey of the object's transparency) are not the memo's.
  const bool madeHere = DrawingAlpha && Obj.MemoFormats.empty();
  const bool hadIndex = Obj.MemoCharIndex.has_value();
  m.Text = std::move(Obj.Text);
  m.CharFormatIndex = std::move(Obj.MemoCharIndex);
  m.CharFormats = std::move(Obj.MemoFormats);
  m.Zoom = Zoom;
  IEStyleMemoEditor(m, Obj);
  m.KeepColors = m.KeepColors2 = DrawingAlpha;
  m.CollectText = CollectText;
  m.LoadText();
  m.PaintTo(Canvas, X, Y, Width, Height);
  Obj.Text = std::move(m.Text);
  Obj.MemoCharIndex = std::move(m.CharFormatIndex);
  Obj.MemoFormats = std::move(m.CharFormats);
  if (madeHere) {
    Obj.MemoFormats.clear();
    if (!hadIndex) Obj.MemoCharIndex.reset();
  }
  if (CollectText) VisibleText = m.VisibleText;
}

}  // namespace imaging
