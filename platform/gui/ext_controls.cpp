/*
 * Implements panels, splitters, images, speed buttons, track and progress bars, status bars,
 * up-down buttons and tabbed pages. Setters bring values into range, store them and ask for a
 * repaint or a new layout, while mouse and key handlers mostly go through the same setters, so
 * user input obeys the same limits as code. Drags span three calls: MouseDown records the start,
 * MouseMove works out the new value and MouseUp finishes. Tab sheets and their page control point
 * at each other, and both sides must be updated together when a page moves or either one is
 * destroyed.
 */
#include "platform/gui/ext_controls.h"

#include <algorithm>

#include "platform/gui/actions.h"
#include "platform/gui/forms.h"
#include "platform/gui/input.h"

namespace platform {

PLATFORM_CLASS_INFO(TPanel, TCustomControl, {})
PLATFORM_CLASS_INFO(TSplitter, TGraphicControl, { b.Field("MinSize", &TSplitter::MinSize); })
PLATFORM_CLASS_INFO(TImage, TGraphicControl, {})
PLATFORM_CLASS_INFO(TSpeedButton, TGraphicControl, {
  b.Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex);
  b.Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
})
PLATFORM_CLASS_INFO(TTrackBar, TWinControl, {
  b.Property("Min", &TTrackBar::Min, &TTrackBar::SetMin);
  b.Property("Max", &TTrackBar::Max, &TTrackBar::SetMax);
  b.Property("Position", &TTrackBar::Position, &TTrackBar::SetPosition);
  b.Field("LineSize", &TTrackBar::LineSize);
  b.Field("PageSize", &TTrackBar::PageSize);
  b.Field("Frequency", &TTrackBar::Frequency);
})
PLATFORM_CLASS_INFO(TProgressBar, TWinControl, {
  b.Property("Max", &TProgressBar::Max, &TProgressBar::SetMax);
  b.Property("Position", &TProgressBar::Position, &TProgressBar::SetPosition);
})
PLATFORM_CLASS_INFO(TStatusBar, TWinControl, {})
PLATFORM_CLASS_INFO(TUpDown, TWinControl, {})
PLATFORM_CLASS_INFO(TTabSheet, TWinControl, {})
PLATFORM_CLASS_INFO(TPageControl, TWinControl, {})

// ---------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) { UpdateBoundsRaw(0, 0, 185, 41); }

// The bevels and the border determine the inset in AdjustClientRect, so a change to them has to
// realign the children as well as repaint.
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
  // At least one pixel; a bevel is removed by setting its cut to bvNone, not by a zero width.
  FBevelWidth = std::max(V, 1);
  Realign();
  Invalidate();
}
void TPanel::SetBorderWidth(int32_t V) {
  FBorderWidth = std::max(V, 0);
  Realign();
  Invalidate();
}

// Has to reserve the same room that Paint fills, or aligned children would cover the frame. With a
// raised outer bevel of width 1, no inner bevel and a border of 2, each side loses 3 pixels.
void TPanel::AdjustClientRect(TRect& R) const {
  int32_t inset = FBorderWidth;
  if (FBevelOuter != TBevelCut::bvNone) inset += FBevelWidth;
  if (FBevelInner != TBevelCut::bvNone) inset += FBevelWidth;
  R.Left += inset;
  R.Top += inset;
  R.Right -= inset;
  R.Bottom -= inset;
}

namespace {

// Draws Width nested rings, each one pixel thick, and shrinks R after each. The caller gets R back
// as the area inside the frame, which lets TPanel::Paint nest a second bevel.
void Frame3D(TWindowSurface& S, TRect& R, uint32_t TopLeft, uint32_t BottomRight, int32_t Width) {
  for (int32_t i = 0; i < Width; ++i) {
    S.FillRect(R.Left, R.Top, R.Right, R.Top + 1, TopLeft);
    S.FillRect(R.Left, R.Top, R.Left + 1, R.Bottom, TopLeft);
    // Drawn after the top and left edges, so the shared top-right and bottom-left corners take the
    // BottomRight colour.
    S.FillRect(R.Left, R.Bottom - 1, R.Right, R.Bottom, BottomRight);
    S.FillRect(R.Right - 1, R.Top, R.Right, R.Bottom, BottomRight);
    R.Left++;
    R.Top++;
    R.Right--;
    R.Bottom--;
  }
}

void Bevel(TWindowSurface& S, TRect& R, TBevelCut Cut, int32_t Width) {
  const uint32_t hi = 0xFFFFFFFF, sh = 0xFFA0A0A0;
  if (Cut == TBevelCut::bvRaised) Frame3D(S, R, hi, sh, Width);
  if (Cut == TBevelCut::bvLowered) Frame3D(S, R, sh, hi, Width);
  // Both edges get the same colour, so no relief shows, but R still shrinks as for the other cuts.
  // bvNone matches no case and leaves R untouched.
  if (Cut == TBevelCut::bvSpace) Frame3D(S, R, ColorToPixel(static_cast<int32_t>(0x8000000F)), ColorToPixel(static_cast<int32_t>(0x8000000F)), Width);
}

}  // namespace

void TPanel::Paint() {
  TWindowSurface& s = Surface();
  s.FillRect(0, 0, s.Width(), s.Height(), ColorToPixel(FColor));
  TRect r = Rect(0, 0, s.Width(), s.Height());
  // Works from the outside in: the outer bevel shrinks r, the border takes its share, and the
  // inner bevel starts from what remains.
  Bevel(s, r, FBevelOuter, FBevelWidth);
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

// Finds the control this splitter resizes: a visible sibling with the same alignment whose edge
// touches the splitter exactly. For alLeft, a control at 0 with width 120 matches a splitter at
// 120. A gap of even one pixel means no match, and MouseDown then starts no drag.
TControl* TSplitter::FindControl() const {
  if (!FParent) return nullptr;
  const bool horz = FAlign == TAlign::alLeft || FAlign == TAlign::alRight;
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
  (void)horz;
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
  // Starting from the current size means that a release without any movement leaves the size
  // unchanged.
  FNewSize = FStartSize;
}

// Only computes FNewSize; the control is resized in MouseUp. The splitter therefore isn't shifted
// by its own drag, and X and Y keep the same origin as FDownPos.
void TSplitter::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging || !FControl || !FParent) return;
  const bool horz = FAlign == TAlign::alLeft || FAlign == TAlign::alRight;
  int32_t delta = (horz ? X : Y) - FDownPos;
  // A right or bottom control grows as the pointer moves towards the left or top, so the sign
  // flips.
  if (FAlign == TAlign::alRight || FAlign == TAlign::alBottom) delta = -delta;
  // What the other aligned controls leave, less the minimum the client side keeps.
  const int32_t extent = horz ? FParent->ClientWidth() : FParent->ClientHeight();
  // Sums the siblings aligned along the same axis. The splitter has the same alignment as its
  // control, so its own thickness is counted too.
  int32_t others = 0;
  for (int i = 0; i < FParent->ControlCount(); ++i) {
    TControl* c = FParent->Controls(i);
    if (c == FControl || !c->Visible()) continue;
    if (horz && (c->Align() == TAlign::alLeft || c->Align() == TAlign::alRight)) others += c->Width();
    if (!horz && (c->Align() == TAlign::alTop || c->Align() == TAlign::alBottom)) others += c->Height();
  }
  // With an extent of 400, others at 3 and MinSize 30, the limit is 367. The outer max keeps the
  // upper bound from falling below MinSize in a small parent, since std::clamp requires ordered
  // bounds.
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
  // The target is looked up afresh at the next press. OnMoved comes last, so its handler sees the
  // new size.
  FControl = nullptr;
  OnMoved(this);
}

void TSplitter::Paint() { Surface().FillRect(0, 0, FWidth, FHeight, ColorToPixel(FColor)); }

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
  UpdateBoundsRaw(0, 0, 105, 105);
  // Changes made directly to the picture also repaint the image. Capturing this works because the
  // image owns the picture.
  FPicture->OnChange = [this](TObject*) { Invalidate(); };
}

TImage::~TImage() = default;

void TImage::SetStretch(bool V) {
  FStretch = V;
  Invalidate();
}

void TImage::SetCenter(bool V) {
  FCenter = V;
  Invalidate();
}

// Stretching takes precedence over centring. The background is filled before the check for an
// empty graphic, so an image without a picture still shows its colour unless Transparent is set.
void TImage::Paint() {
  TCanvas* c = Canvas();
  if (!Transparent) {
    c->Brush()->SetColor(FColor);
    c->FillRect(Rect(0, 0, FWidth, FHeight));
  }
  TGraphic* g = FPicture->Graphic();
  if (!g || g->Empty()) return;
  if (FStretch) {
    c->StretchDraw(Rect(0, 0, FWidth, FHeight), g);
  } else {
    // A graphic larger than the control gets a negative offset: 205 pixels in a width of 105 start
    // at -50, which cuts both sides equally.
    const int32_t x = FCenter ? (FWidth - g->Width()) / 2 : 0, y = FCenter ? (FHeight - g->Height()) / 2 : 0;
    c->Draw(x, y, g);
  }
}

// ---------------------------------------------------------------------------
// TSpeedButton

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  UpdateBoundsRaw(0, 0, 23, 22);
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
  // The click comes from MouseUp, after the down state is settled.
  ControlStyle.Exclude(TControlStyleItem::csClickEvents);
}

void TSpeedButton::SetGroupIndex(int32_t V) {
  FGroupIndex = V;
  if (FDown && FParent) SetDown(true);
}

// Keeps at most one button of a group down among siblings of the same parent. In group 0 a request
// to go down is turned into up, so such a button only acts as a push button.
void TSpeedButton::SetDown(bool V) {
  if (FGroupIndex == 0) V = false;
  if (V == FDown) return;
  // Without AllowAllUp the button that is down refuses to come up by itself; pressing another one
  // in the group releases it.
  if (FDown && !V && !AllowAllUp) return;
  FDown = V;
  if (V && FParent)
    for (int i = 0; i < FParent->ControlCount(); ++i)
      if (auto* b = dynamic_cast<TSpeedButton*>(FParent->Controls(i)))
        if (b != this && b->FGroupIndex == FGroupIndex && b->FDown) {
          // The field is written directly because SetDown(false) would be refused here when
          // AllowAllUp is off.
          b->FDown = false;
          b->Invalidate();
        }
  // FDown already holds the new value, so if the action reports back through ActionChanged, the
  // nested SetDown finds nothing to change and returns.
  if (FAction && FGroupIndex != 0) FAction->SetChecked(FDown);
  Invalidate();
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button == TMouseButton::mbLeft && FEnabled) {
    FPressed = true;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  const bool wasPressed = FPressed;
  FPressed = false;
  // A click needs both press and release on the button; letting go outside cancels it.
  const bool doClick = wasPressed && Button == TMouseButton::mbLeft && Rect(0, 0, FWidth, FHeight).Contains(X, Y);
  // Toggles before Click, so a click handler reads the new Down state. For a button already down,
  // SetDown decides whether it may come up.
  if (doClick && FGroupIndex != 0) SetDown(!FDown);
  Invalidate();
  if (doClick) Click();
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TSpeedButton::ActionChanged() {
  TGraphicControl::ActionChanged();
  if (FAction && FGroupIndex != 0) SetDown(FAction->Checked());
}

void TSpeedButton::Paint() {
  TWindowSurface& s = Surface();
  s.FillRect(0, 0, s.Width(), s.Height(), ColorToPixel(FColor));
  TRect r = Rect(0, 0, s.Width(), s.Height());
  if (!Flat || FDown || FPressed)
    Bevel(s, r, (FDown || FPressed) ? TBevelCut::bvLowered : TBevelCut::bvRaised, 1);
  if (!FGlyph->Empty()) {
    // The glyph bitmap holds NumGlyphs images side by side, and the first one is drawn. A 32 pixel
    // bitmap with two glyphs gives 16 pixel images. The max guards against division by zero.
    const int32_t gw = FGlyph->Width() / std::max(NumGlyphs, 1), gh = FGlyph->Height();
    // While down or pressed, the glyph shifts one pixel right and down, following the lowered
    // bevel.
    const int32_t ox = (s.Width() - gw) / 2 + (FDown || FPressed ? 1 : 0), oy = (s.Height() - gh) / 2 + (FDown || FPressed ? 1 : 0);
    Canvas()->CopyRect(Bounds(ox, oy, gw, gh), *FGlyph->Canvas(), Bounds(0, 0, gw, gh));
  }
}

// ---------------------------------------------------------------------------
// TTrackBar

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
  UpdateBoundsRaw(0, 0, 150, 45);
  TabStop = true;
  ControlStyle.Exclude(TControlStyleItem::csClickEvents);
}

void TTrackBar::SetPosition(int32_t V) {
  V = std::clamp(V, FMin, std::max(FMin, FMax));
  // An unchanged value ends here, so OnChange fires only on a real change, even when a drag
  // reports the same value many times.
  if (V == FPosition) return;
  FPosition = V;
  Changed();
  OnChange(this);
}

void TTrackBar::SetMin(int32_t V) { SetRange(V, FMax); }
void TTrackBar::SetMax(int32_t V) { SetRange(FMin, V); }

// A maximum below the minimum is raised to it, so FMin <= FMax holds afterwards. The limits are
// stored before SetPosition runs because it clamps against them; OnChange fires only if the
// position had to move.
void TTrackBar::SetRange(int32_t AMin, int32_t AMax) {
  FMin = AMin;
  FMax = std::max(AMin, AMax);
  // Needed separately, since SetPosition returns early when the position still fits, though the
  // thumb's place in the new range may differ.
  Changed();
  SetPosition(FPosition);
}

namespace {
constexpr int32_t TrackMargin = 13;  // channel ends, where the thumb's centre stops
}

int32_t TTrackBar::ValueToPixel(int32_t V) const {
  const int32_t len = (Orientation == TTrackBarOrientation::trHorizontal ? ClientWidth() : ClientHeight()) - 2 * TrackMargin;
  // Avoids dividing by an empty range, and covers a control too short to hold a channel.
  if (FMax == FMin || len <= 0) return TrackMargin;
  // With a client width of 150 the channel is 124 long, so 5 in a range of 0 to 10 lands at 13 +
  // 62 = 75. The product is taken in 64 bits to avoid overflow.
  return TrackMargin + static_cast<int32_t>(int64_t(V - FMin) * len / (FMax - FMin));
}

int32_t TTrackBar::PixelToValue(int32_t P) const {
  const int32_t len = (Orientation == TTrackBarOrientation::trHorizontal ? ClientWidth() : ClientHeight()) - 2 * TrackMargin;
  if (FMax == FMin || len <= 0) return FMin;
  // Points beyond the channel ends count as the ends. In the same 150 pixel example, pixel 82
  // gives rel 69, and (69 * 10 * 2 + 124) / 248 rounds to 6.
  const int64_t rel = std::clamp<int64_t>(P - TrackMargin, 0, len);
  // Nearest value: half a step rounds up.
  return FMin + static_cast<int32_t>((rel * (FMax - FMin) * 2 + len) / (2 * int64_t(len)));
}

// Keys that move the thumb are set to 0 to mark them as handled, even when the position is already
// at its limit. Other keys return through the default case unchanged.
void TTrackBar::KeyDown(uint16_t& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  switch (Key) {
    case VK_RIGHT: case VK_DOWN: SetPosition(FPosition + LineSize); break;
    case VK_LEFT: case VK_UP: SetPosition(FPosition - LineSize); break;
    case VK_NEXT: SetPosition(FPosition + PageSize); break;
    case VK_PRIOR: SetPosition(FPosition - PageSize); break;
    case VK_HOME: SetPosition(FMin); break;
    case VK_END: SetPosition(FMax); break;
    default: return;
  }
  Key = 0;
}

void TTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TWinControl::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft) return;
  const int32_t p = Orientation == TTrackBarOrientation::trHorizontal ? X : Y;
  const int32_t thumb = ValueToPixel(FPosition);
  // Within 5 pixels of the thumb's centre the press grabs it. From then on the value follows the
  // pointer itself, without keeping the offset from the press.
  if (std::abs(p - thumb) <= 5) {
    FDragging = true;
  } else {
    // A click on the channel moves by a page towards the click.
    SetPosition(FPosition + (p < thumb ? -PageSize : PageSize));
  }
}

void TTrackBar::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TWinControl::MouseMove(Shift, X, Y);
  if (FDragging) SetPosition(PixelToValue(Orientation == TTrackBarOrientation::trHorizontal ? X : Y));
}

void TTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (FDragging && Button == TMouseButton::mbLeft) {
    // Settles the final position before the base class handles the release.
    SetPosition(PixelToValue(Orientation == TTrackBarOrientation::trHorizontal ? X : Y));
    FDragging = false;
  }
  TWinControl::MouseUp(Button, Shift, X, Y);
}

void TTrackBar::DefaultWndProc(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    // Tells dialog keyboard handling to leave the arrow keys to this control, so that they reach
    // KeyDown instead of moving the focus.
    Message.Result = DLGC_WANTARROWS;
    return;
  }
  TWinControl::DefaultWndProc(Message);
}

// ---------------------------------------------------------------------------
// TProgressBar

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) { UpdateBoundsRaw(0, 0, 150, 16); }

void TProgressBar::SetMin(int32_t V) {
  FMin = V;
  FPosition = std::max(FPosition, FMin);
  Changed();
}
void TProgressBar::SetMax(int32_t V) {
  FMax = V;
  // The inner max stops a maximum below FMin from pulling the position under the minimum.
  FPosition = std::min(FPosition, std::max(FMin, FMax));
  Changed();
}
void TProgressBar::SetPosition(int32_t V) {
  V = std::clamp(V, FMin, std::max(FMin, FMax));
  if (V == FPosition) return;
  FPosition = V;
  Changed();
}

// ---------------------------------------------------------------------------
// TStatusBar

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner) {
  FAlign = TAlign::alBottom;
  UpdateBoundsRaw(0, 0, 185, 19);
  ControlStyle.Include(TControlStyleItem::csAcceptsControls);
}

TStatusPanel& TStatusBar::AddPanel(int32_t Width, const std::string& Text) {
  FPanels.push_back(TStatusPanel{Text, Width, TAlignment::taLeftJustify});
  Invalidate();
  return FPanels.back();
}

void TStatusBar::SetPanelText(int Index, const std::string& Text) {
  TStatusPanel& p = Panels(Index);
  // Skips the repaint when the text is the same, which matters for panels updated often.
  if (p.Text == Text) return;
  p.Text = Text;
  Invalidate();
}

// Panels lie side by side from the left, and the last one stretches to the right edge. With widths
// 50 and 80 in a client width of 185, the second starts at 50 and gets 135. It never shrinks below
// its own width. An invalid index throws from at().
TRect TStatusBar::PanelRect(int Index) const {
  int32_t x = 0;
  for (int i = 0; i < Index; ++i) x += FPanels.at(static_cast<size_t>(i)).Width;
  const bool last = Index == static_cast<int>(FPanels.size()) - 1;
  const int32_t w = last ? std::max(ClientWidth() - x, FPanels.at(static_cast<size_t>(Index)).Width)
                         : FPanels.at(static_cast<size_t>(Index)).Width;
  return Bounds(x, 0, w, ClientHeight());
}

// ---------------------------------------------------------------------------
// TUpDown

TUpDown::TUpDown(TComponent* AOwner) : TWinControl(AOwner) {
  UpdateBoundsRaw(0, 0, 17, 25);
  ControlStyle.Exclude(TControlStyleItem::csClickEvents);
}

void TUpDown::SetPosition(int32_t V) {
  // Ordering the limits here gives std::clamp valid bounds even if Min is greater than Max.
  V = std::clamp(V, std::min(Min, Max), std::max(Min, Max));
  FPosition = V;
  // Written even when the position is unchanged, so a step at the limit puts the number back over
  // whatever text the associate held.
  if (FAssociate) FAssociate->SetText(std::to_string(FPosition));
  Invalidate();
}

void TUpDown::SetAssociate(TWinControl* V) {
  if (FAssociate) FAssociate->RemoveFreeNotification(this);
  FAssociate = V;
  if (FAssociate) {
    // Asks to be told when the associate is destroyed; Notification then clears the pointer, so
    // SetPosition can't write to a dead control.
    FAssociate->FreeNotification(this);
    FAssociate->SetText(std::to_string(FPosition));
  }
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FAssociate) FAssociate = nullptr;
}

void TUpDown::Step(TUDBtnType Button) {
  int32_t p = FPosition + (Button == TUDBtnType::btNext ? Increment : -Increment);
  // With limits 0 and 10 and an increment of 3, a step up from 9 gives 12, which wraps to 0.
  // Without Wrap, SetPosition stops it at 10.
  if (Wrap) {
    if (p > Max) p = Min;
    if (p < Min) p = Max;
  }
  SetPosition(p);
  OnClick(this, Button);
}

void TUpDown::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TWinControl::MouseDown(Button, Shift, X, Y);
  // The upper half steps up and the lower half steps down.
  if (Button == TMouseButton::mbLeft) Step(Y < ClientHeight() / 2 ? TUDBtnType::btNext : TUDBtnType::btPrev);
}

// ---------------------------------------------------------------------------
// TTabSheet, TPageControl

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  FAlign = TAlign::alClient;
  // Pages start hidden; SetActivePage shows the one that becomes active.
  FVisible = false;
  ControlStyle.Include(TControlStyleItem::csAcceptsControls);
}

// Leaves the page control first, so that its page list holds no pointer to a destroyed sheet.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* V) {
  if (V == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  // Must be set before InsertPage, which may activate the page: SetActivePage ignores a page whose
  // PageControl is a different one.
  FPageControl = V;
  if (V) V->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  for (int i = 0; i < FPageControl->PageCount(); ++i)
    if (FPageControl->Pages(i) == this) return i;
  return -1;
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
  UpdateBoundsRaw(0, 0, 289, 193);
  TabStop = true;
}

TPageControl::~TPageControl() {
  // Cuts the back pointers, so a sheet destroyed later returns early from SetPageControl and
  // doesn't call RemovePage on a control that is gone.
  for (TTabSheet* p : std::vector<TTabSheet*>(FPages)) p->FPageControl = nullptr;
  FPages.clear();
}

void TPageControl::InsertPage(TTabSheet* P) {
  FPages.push_back(P);
  P->SetParent(this);
  if (!FActivePage) SetActivePage(P);
}

void TPageControl::RemovePage(TTabSheet* P) {
  auto it = std::find(FPages.begin(), FPages.end(), P);
  if (it == FPages.end()) return;
  const size_t idx = static_cast<size_t>(it - FPages.begin());
  FPages.erase(it);
  if (FActivePage == P) {
    FActivePage = nullptr;
    // Picks the page that slid into the freed position, or the last one. Removing B from A, B, C
    // activates C; removing C activates B.
    if (!FPages.empty()) SetActivePage(FPages[std::min(idx, FPages.size() - 1)]);
  }
  // A page that has meanwhile been given another parent keeps it.
  if (P->Parent() == this) P->SetParent(nullptr);
}

// Switches pages without raising OnChanging or OnChange; those belong to SelectTab. Null is
// allowed and leaves no page active.
void TPageControl::SetActivePage(TTabSheet* V) {
  if (V && V->PageControl() != this) return;
  if (V == FActivePage) return;
  if (FActivePage) FActivePage->SetVisible(false);
  FActivePage = V;
  if (V) {
    V->SetVisible(true);
    V->BringToFront();
  }
  Invalidate();
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int V) {
  // An index out of range clears the active page instead of being ignored.
  SetActivePage(V >= 0 && V < PageCount() ? FPages[static_cast<size_t>(V)] : nullptr);
}

void TPageControl::SelectTab(int Index) {
  if (Index < 0 || Index >= PageCount() || FPages[static_cast<size_t>(Index)] == FActivePage) return;
  bool allow = true;
  // The handler can veto the switch by clearing allow, in which case neither the page nor OnChange
  // is touched.
  OnChanging(this, allow);
  if (!allow) return;
  SetActivePageIndex(Index);
  OnChange(this);
}

void TPageControl::AdjustClientRect(TRect& R) const {
  // Keeps the tab strip free at the top; MouseDown treats the same TabHeight as the clickable
  // area.
  R.Top += TabHeight;
  R.Left += 4;
  R.Right -= 4;
  R.Bottom -= 4;
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TWinControl::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft || Y >= TabHeight) return;
  // Tabs are 80 pixels wide, visible ones only.
  int32_t x = 2;
  for (int i = 0; i < PageCount(); ++i) {
    // Hidden tabs take up no width, but i still counts them. With page 1 of three hidden, a click
    // at X = 100 falls in the second slot, 82 to 161, and selects page 2.
    if (!FPages[static_cast<size_t>(i)]->TabVisible) continue;
    if (X >= x && X < x + 80) {
      SelectTab(i);
      return;
    }
    x += 80;
  }
}

}  // namespace platform
