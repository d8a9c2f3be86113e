/*
 * Drawing calls are turned into operations on a device context that is either supplied through
 * SetHandle or made on demand by CreateHandle. The pen, brush and font objects hold what the
 * caller asked for, and RequiredState copies them into FPenObj, FBrushObj and FFontObj and selects
 * those into the context. Handle runs RequiredState each time, so a drawing method that fetches
 * its context there picks up the latest settings. Methods that draw call Changing first and
 * Changed last, so that listeners can act on both sides of the modification. The pen position is
 * stored in the context, not in the canvas.
 */
#include "platform/graphics/canvas.h"

#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/fill.h"
#include "platform/graphics/lines.h"
#include "platform/graphics/shapes.h"
#include "platform/graphics/text.h"

#include <algorithm>
#include <cstdint>

namespace platform {

PLATFORM_CLASS_INFO(TCanvas, TPersistent)

TCanvas::TCanvas()
    : FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()), FFont(std::make_unique<TFont>()) {
  FPen->OnChange = TNotifyEvent(this, &TCanvas::ToolChanged);
  FBrush->OnChange = TNotifyEvent(this, &TCanvas::ToolChanged);
  FFont->OnChange = TNotifyEvent(this, &TCanvas::ToolChanged);
  // The three objects are members, so they live exactly as long as the canvas, whatever context
  // they are selected into.
  FPenObj.Stock = FBrushObj.Stock = FFontObj.Stock = true;
}

TCanvas::~TCanvas() {
  // Leave the context with stock objects: ours die with the canvas.
  if (FHandle) {
    // Only a tool that is still ours is replaced; one selected by other code stays in place. The
    // context itself is not released here.
    if (FHandle->Pen() == &FPenObj) FHandle->Select(GetStockObject(BLACK_PEN));
    if (FHandle->Brush() == &FBrushObj) FHandle->Select(GetStockObject(WHITE_BRUSH));
    if (FHandle->Font() == &FFontObj) FHandle->Select(GetStockObject(SYSTEM_FONT));
  }
}

// Nothing to do on a change: RequiredState copies the complete settings again before the next use.
// A context fetched earlier does not show the change until then.
void TCanvas::ToolChanged(TObject*) {}

HDC TCanvas::Handle() {
  RequiredState();
  return FHandle;
}

// Detaches our tools from the old context, then stores the new one. Nothing is selected into the
// new context until RequiredState next runs, so attaching a context leaves its tools as they were.
void TCanvas::SetHandle(HDC DC) {
  if (FHandle == DC) return;
  if (FHandle) {
    if (FHandle->Pen() == &FPenObj) FHandle->Select(GetStockObject(BLACK_PEN));
    if (FHandle->Brush() == &FBrushObj) FHandle->Select(GetStockObject(WHITE_BRUSH));
    if (FHandle->Font() == &FFontObj) FHandle->Select(GetStockObject(SYSTEM_FONT));
  }
  FHandle = DC;
}

// Brings the context in line with the pen, brush and font. Code that touches FHandle directly must
// call this first, since FHandle may still be null.
void TCanvas::RequiredState() {
  if (!FHandle) CreateHandle();
  // CreateHandle does nothing in this class, so a plain canvas without a context ends here.
  if (!FHandle) throw EInvalidOperation("Canvas does not allow drawing");
  FPenObj.Style = static_cast<uint32_t>(FPen->Style());
  // Widths of 0 and 1 stay without the flag; from 2 up the pen is geometric.
  if (FPen->Width() > 1) FPenObj.Style |= PS_GEOMETRIC;
  FPenObj.Width = FPen->Width();
  FPenObj.Color = FPen->Color();
  FBrushObj.Color = FBrush->Color();
  const TBrushStyle bs = FBrush->Style();
  if (bs == TBrushStyle::bsSolid) FBrushObj.Style = BS_SOLID;
  else if (bs == TBrushStyle::bsClear) FBrushObj.Style = BS_NULL;
  else {
    FBrushObj.Style = BS_HATCHED;
    // Hatch numbers count from bsHorizontal: that style gives 0 and the one declared after it
    // gives 1. The enum's order therefore matters.
    FBrushObj.Hatch = static_cast<int32_t>(bs) - static_cast<int32_t>(TBrushStyle::bsHorizontal);
  }
  FFontObj.LogFont = FFont->LogFont();
  // The objects above are updated in place, so a context that already holds them needs no new
  // selection.
  if (FHandle->Pen() != &FPenObj) FHandle->Select(&FPenObj);
  if (FHandle->Brush() != &FBrushObj) FHandle->Select(&FBrushObj);
  if (FHandle->Font() != &FFontObj) FHandle->Select(&FFontObj);
  FHandle->Rop2 = PenModeToRop2(FPen->Mode());
  FHandle->BkColor = FBrush->Color();
  FHandle->BkMode = bs == TBrushStyle::bsSolid ? OPAQUE : TRANSPARENT;
  FHandle->TextColor = FFont->Color();
}

TPoint TCanvas::PenPos() {
  RequiredState();
  return FHandle->Pos;
}

void TCanvas::SetPenPos(const TPoint& P) { MoveTo(P.X, P.Y); }

TRect TCanvas::ClipRect() {
  TRect r;
  GetClipBox(Handle(), &r);
  return r;
}

void TCanvas::Lock() {
  FLock.Enter();
  ++FLockCount;
}
void TCanvas::Unlock() {
  // The count changes only while the lock is held, so it is lowered before leaving; the other way
  // round, another thread could enter and change it at the same time.
  --FLockCount;
  FLock.Leave();
}
bool TCanvas::TryLock() {
  if (!FLock.TryEnter()) return false;
  ++FLockCount;
  return true;
}

void TCanvas::Changing() {
  if (OnChanging.Assigned()) OnChanging(this);
}
void TCanvas::Changed() {
  if (OnChange.Assigned()) OnChange(this);
}

TColor TCanvas::Pixels(int32_t x, int32_t y) {
  const COLORREF c = GetPixel(Handle(), x, y);
  return static_cast<TColor>(c);
}

void TCanvas::SetPixels(int32_t x, int32_t y, TColor Color) {
  Changing();
  SetPixelV(Handle(), x, y, Color);
  Changed();
}

// Changes only the stored position, so no change notification is sent.
void TCanvas::MoveTo(int32_t x, int32_t y) {
  RequiredState();
  FHandle->Pos = TPoint{x, y};
}

void TCanvas::FillRect(const TRect& R) {
  Changing();
  // Fetched after Changing, so a brush altered by an OnChanging handler is already realised, and
  // dc->Brush() is our own FBrushObj.
  HDC dc = Handle();
  // The qualifier is needed: unqualified, the name would find the method and not the free
  // function.
  platform::FillRect(dc, R, dc->Brush());
  Changed();
}

void TCanvas::FrameRect(const TRect& R) {
  Changing();
  HDC dc = Handle();
  platform::FrameRect(dc, R, dc->Brush());
  Changed();
}

void TCanvas::LineTo(int32_t x, int32_t y) {
  Changing();
  platform::LineTo(Handle(), x, y);
  Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  Changing();
  platform::Polyline(Handle(), Points.data(), static_cast<int32_t>(Points.size()));
  Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  Changing();
  platform::Polygon(Handle(), Points.data(), static_cast<int32_t>(Points.size()));
  Changed();
}

void TCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Changing();
  platform::Rectangle(Handle(), x1, y1, x2, y2);
  Changed();
}

void TCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Changing();
  platform::Ellipse(Handle(), x1, y1, x2, y2);
  Changed();
}

void TCanvas::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  Changing();
  platform::RoundRect(Handle(), x1, y1, x2, y2, x3, y3);
  Changed();
}

void TCanvas::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  Changing();
  platform::Arc(Handle(), x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

void TCanvas::Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  Changing();
  platform::Pie(Handle(), x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

void TCanvas::Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  Changing();
  platform::Chord(Handle(), x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

// Both contexts are realised before the blit. Raster operations that involve a pattern use the
// destination's brush, which Handle has just selected.
void TCanvas::CopyRect(const TRect& Dest, TCanvas& Source, const TRect& Src) {
  Changing();
  HDC src = Source.Handle();
  HDC dst = Handle();
  StretchBlt(dst, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), src, Src.Left, Src.Top, Src.Width(), Src.Height(),
             static_cast<uint32_t>(CopyMode));
  Changed();
}

void TCanvas::Draw(int32_t x, int32_t y, TGraphic* Graphic) {
  // A null or empty graphic draws nothing, and listeners are not told of a change.
  if (!Graphic || Graphic->Empty()) return;
  Changing();
  Graphic->Draw(*this, Bounds(x, y, Graphic->Width(), Graphic->Height()));
  Changed();
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  Changing();
  Graphic->Draw(*this, R);
  Changed();
}

void TCanvas::TextOut(int32_t x, int32_t y, const std::string& Text) {
  Changing();
  HDC dc = Handle();
  ExtTextOut(dc, x, y, static_cast<uint32_t>(TextFlags), nullptr, Text, nullptr);
  // A line placed near the edge of the coordinate range leaves the pen at that edge.
  const int64_t penX = int64_t(x) + TextWidth(Text);
  // With x at 2147483640 and a width of 20, the 64-bit sum 2147483660 is stored as 2147483647. The
  // pen moves before Changed, so listeners see its new position.
  MoveTo(static_cast<int32_t>(std::clamp<int64_t>(penX, INT32_MIN, INT32_MAX)), y);
  Changed();
}

void TCanvas::TextRect(const TRect& R, int32_t x, int32_t y, const std::string& Text) {
  Changing();
  uint32_t options = static_cast<uint32_t>(TextFlags) | ETO_CLIPPED;
  // Hatched brushes get the fill too, although RequiredState gives them a transparent BkMode.
  // Unlike TextOut, this method leaves the pen position alone.
  if (FBrush->Style() != TBrushStyle::bsClear) options |= ETO_OPAQUE;
  ExtTextOut(Handle(), x, y, options, &R, Text, nullptr);
  Changed();
}

// Measures with the current font, which Handle selects first. Even measuring therefore needs a
// context, and raises EInvalidOperation when there is none.
TSize TCanvas::TextExtent(const std::string& Text) {
  TSize s;
  GetTextExtentPoint32(Handle(), Text, &s);
  return s;
}

}  // namespace platform
