/*
 * Implements three framing controls: a bevelled panel, a splitter that resizes its neighbour, and
 * a bar of text panels. The panel's bevel and border settings feed both its painting and the
 * rectangle its children are laid out in, so each setter realigns as well as repaints. The
 * splitter works as a drag: MouseDown picks the neighbour and records the start, MouseMove only
 * computes a size, and MouseUp applies it and reports. The status bar stores panel widths and
 * derives positions from them on request.
 */
#include "platform/gui/panels.h"

#include <algorithm>

#include "platform/gui/bevel.h"

namespace platform {

PLATFORM_CLASS_INFO(TPanel, TCustomControl, {})
PLATFORM_CLASS_INFO(TSplitter, TGraphicControl, { b.Field("MinSize", &TSplitter::MinSize); })
PLATFORM_CLASS_INFO(TStatusBar, TWinControl, {})

// ---------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) { UpdateBoundsRaw(0, 0, 185, 41); }

void TPanel::SetBevelOuter(TBevelCut V) {
  FBevelOuter = V;
  Realign();
  Invalidate();
}
void TPanel::SetBevelInner(TBevelCut V) {
  FBevelInner = V;
  Realign();
  Invalidate();
}
void TPanel::SetBevelWidth(int32_t V) {
  // At least 1, so a bevel that is switched on always takes up room.
  FBevelWidth = std::max(V, 1);
  Realign();
  Invalidate();
}
void TPanel::SetBorderWidth(int32_t V) {
  FBorderWidth = std::max(V, 0);
  Realign();
  Invalidate();
}

// Any style but bvNone takes up the bevel width, bvSpace included. With border 2, bevel width 1
// and both bevels on, the inset is 4 on every side.
void TPanel::AdjustClientRect(TRect& R) const {
  int32_t inset = FBorderWidth;
  if (FBevelOuter != TBevelCut::bvNone) inset += FBevelWidth;
  if (FBevelInner != TBevelCut::bvNone) inset += FBevelWidth;
  R.Left += inset;
  R.Top += inset;
  R.Right -= inset;
  R.Bottom -= inset;
}


void TPanel::Paint() {
  TWindowSurface& s = Surface();
  s.FillRect(0, 0, s.Width(), s.Height(), ColorToPixel(FColor));
  TRect r = Rect(0, 0, s.Width(), s.Height());
  Bevel(s, r, FBevelOuter, FBevelWidth);
  // The border lies between the two bevels, so the rectangle shrinks by it before the inner bevel
  // is drawn.
  r.Left += FBorderWidth;
  r.Top += FBorderWidth;
  r.Right -= FBorderWidth;
  r.Bottom -= FBorderWidth;
  Bevel(s, r, FBevelInner, FBevelWidth);
}

// ---------------------------------------------------------------------------
// TSplitter

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
  FAlign = TAlign::alLeft;
  UpdateBoundsRaw(0, 0, 3, 100);
  FCursor = crHSplit;
  ControlStyle.Exclude(TControlStyleItem::csClickEvents);
}

// Finds the neighbour by touching edges among visible controls of the same alignment. A
// left-aligned splitter at FLeft 120 matches a control with Left 0 and Width 120. Null when
// nothing touches exactly or the splitter has another alignment, and then no drag starts.
TControl* TSplitter::FindControl() const {
  if (!FParent) return nullptr;
  for (int i = 0; i < FParent->ControlCount(); ++i) {
    TControl* c = FParent->Controls(i);
    if (c == this || !c->Visible() || c->Align() != FAlign) continue;
    switch (FAlign) {
      case TAlign::alLeft: if (c->Left() + c->Width() == FLeft) return c; break;
      case TAlign::alRight: if (c->Left() == FLeft + FWidth) return c; break;
      case TAlign::alTop: if (c->Top() + c->Height() == FTop) return c; break;
      case TAlign::alBottom: if (c->Top() == FTop + FHeight) return c; break;
      default: break;
    }
  }
  return nullptr;
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft) return;
  FControl = FindControl();
  if (!FControl) return;
  FDragging = true;
  const bool horz = FAlign == TAlign::alLeft || FAlign == TAlign::alRight;
  FDownPos = horz ? X : Y;
  FStartSize = horz ? FControl->Width() : FControl->Height();
  // A click without movement thus applies the old size unchanged.
  FNewSize = FStartSize;
}

void TSplitter::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging || !FControl || !FParent) return;
  const bool horz = FAlign == TAlign::alLeft || FAlign == TAlign::alRight;
  int32_t delta = (horz ? X : Y) - FDownPos;
  // Right and bottom neighbours grow as the mouse moves towards smaller coordinates.
  if (FAlign == TAlign::alRight || FAlign == TAlign::alBottom) delta = -delta;
  // What the other aligned controls leave, less the minimum the client side keeps.
  const int32_t extent = horz ? FParent->ClientWidth() : FParent->ClientHeight();
  int32_t others = 0;
  for (int i = 0; i < FParent->ControlCount(); ++i) {
    TControl* c = FParent->Controls(i);
    // The splitter itself is not skipped, so its own thickness counts among the others.
    if (c == FControl || !c->Visible()) continue;
    if (horz && (c->Align() == TAlign::alLeft || c->Align() == TAlign::alRight)) others += c->Width();
    if (!horz && (c->Align() == TAlign::alTop || c->Align() == TAlign::alBottom)) others += c->Height();
  }
  // With a client width of 600, others of 103 and MinSize 30 the limit is 467, so a start of 150
  // dragged by 400 stops there. The outer max keeps the upper bound from falling below MinSize,
  // which std::clamp requires.
  const int32_t maxSize = std::max(extent - others - MinSize, MinSize);
  FNewSize = std::clamp(FStartSize + delta, MinSize, maxSize);
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging || Button != TMouseButton::mbLeft) return;
  FDragging = false;
  if (!FControl) return;
  const bool horz = FAlign == TAlign::alLeft || FAlign == TAlign::alRight;
  if (horz)
    FControl->SetWidth(FNewSize);
  else
    FControl->SetHeight(FNewSize);
  // Cleared before OnMoved, so the handler runs with the drag fully over.
  FControl = nullptr;
  OnMoved(this);
}

void TSplitter::Paint() { Surface().FillRect(0, 0, FWidth, FHeight, ColorToPixel(FColor)); }

// ---------------------------------------------------------------------------
// TStatusBar

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner) {
  FAlign = TAlign::alBottom;
  UpdateBoundsRaw(0, 0, 185, 19);
  ControlStyle.Include(TControlStyleItem::csAcceptsControls);
}

// The reference points into a vector, so the next AddPanel may invalidate it; use it at once and
// do not keep it.
TStatusPanel& TStatusBar::AddPanel(int32_t Width, const std::string& Text) {
  FPanels.push_back(TStatusPanel{Text, Width, TAlignment::taLeftJustify});
  Invalidate();
  return FPanels.back();
}

void TStatusBar::SetPanelText(int Index, const std::string& Text) {
  TStatusPanel& p = Panels(Index);
  if (p.Text == Text) return;
  p.Text = Text;
  Invalidate();
}

// Sums the widths before Index. For widths 50, 80 and 50 in a client width of 300, the last panel
// starts at 130 and stretches to 170; in a width of 150 it keeps its own 50 and runs past the
// edge. A bad index throws from at().
TRect TStatusBar::PanelRect(int Index) const {
  int32_t x = 0;
  for (int i = 0; i < Index; ++i) x += FPanels.at(static_cast<size_t>(i)).Width;
  const bool last = Index == static_cast<int>(FPanels.size()) - 1;
  const int32_t w = last ? std::max(ClientWidth() - x, FPanels.at(static_cast<size_t>(Index)).Width)
                         : FPanels.at(static_cast<size_t>(Index)).Width;
  return Bounds(x, 0, w, ClientHeight());
}

}  // namespace platform
