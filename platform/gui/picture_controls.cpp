/*
 * Paints an image control and a push button that can latch within a group. Both own their picture
 * and hook its OnChange, so editing the picture repaints the control. For the button, mouse
 * handlers track a temporary pressed state, while SetDown governs the lasting down state, releases
 * siblings under the same parent and keeps a linked action's checked state in step. Paint draws
 * both states alike.
 */
#include "platform/gui/picture_controls.h"

#include <algorithm>

#include "platform/gui/actions.h"
#include "platform/gui/bevel.h"

namespace platform {

PLATFORM_CLASS_INFO(TImage, TGraphicControl, {})
PLATFORM_CLASS_INFO(TSpeedButton, TGraphicControl, {
  b.Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex);
  b.Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
})

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
  UpdateBoundsRaw(0, 0, 105, 105);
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

void TImage::Paint() {
  TCanvas* c = Canvas();
  if (!Transparent) {
    c->Brush()->SetColor(FColor);
    c->FillRect(Rect(0, 0, FWidth, FHeight));
  }
  TGraphic* g = FPicture->Graphic();
  // An absent or empty picture still leaves the background filled, unless Transparent.
  if (!g || g->Empty()) return;
  // Stretching wins over centring, as the graphic then covers the whole control.
  if (FStretch) {
    c->StretchDraw(Rect(0, 0, FWidth, FHeight), g);
  } else {
    // A graphic larger than the control gets a negative offset and shows its middle: 205 wide in
    // 105 gives x = -50.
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

void TSpeedButton::SetDown(bool V) {
  // A button outside any group cannot stay down.
  if (FGroupIndex == 0) V = false;
  if (V == FDown) return;
  // Without AllowAllUp a down button refuses to be raised; it goes up when another in its group
  // goes down.
  if (FDown && !V && !AllowAllUp) return;
  FDown = V;
  if (V && FParent)
    for (int i = 0; i < FParent->ControlCount(); ++i)
      if (auto* b = dynamic_cast<TSpeedButton*>(FParent->Controls(i)))
        if (b != this && b->FGroupIndex == FGroupIndex && b->FDown) {
          // Written directly, because SetDown(false) on the sibling would be refused when its
          // AllowAllUp is off.
          b->FDown = false;
          b->Invalidate();
        }
  // If this leads back into ActionChanged, SetDown finds FDown already equal and returns, which
  // ends the round trip.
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
  // Releasing outside the button cancels: it neither toggles nor clicks.
  const bool doClick = wasPressed && Button == TMouseButton::mbLeft && Rect(0, 0, FWidth, FHeight).Contains(X, Y);
  // Toggled before Click, so the click handler sees the new down state.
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
  // Glyph and caption side by side, the pair centred; pressed, both shift by a pixel.
  const int32_t shift = (FDown || FPressed) ? 1 : 0;
  // The glyph bitmap is a row of NumGlyphs equal images, of which the first is drawn: 32 pixels
  // with two glyphs gives 16. The max avoids dividing by zero.
  const int32_t gw = FGlyph->Empty() ? 0 : FGlyph->Width() / std::max(NumGlyphs, 1);
  const int32_t gh = FGlyph->Empty() ? 0 : FGlyph->Height();
  TCanvas* c = Canvas();
  int32_t tw = 0, th = 0;
  if (!FCaption.empty()) {
    // Starting from the control's own font at each paint keeps the grey of a disabled button from
    // lasting after it is enabled.
    c->Font()->Assign(Font());
    tw = c->TextWidth(FCaption);
    th = c->TextHeight(FCaption);
  }
  const int32_t spacing = (gw > 0 && tw > 0) ? 4 : 0;
  // In a width of 100, a 16-pixel glyph, gap of 4 and 40-pixel caption start at 20, with the text
  // at 40; pressed, at 21 and 41.
  const int32_t x0 = (s.Width() - (gw + spacing + tw)) / 2 + shift;
  if (gw > 0) c->CopyRect(Bounds(x0, (s.Height() - gh) / 2 + shift, gw, gh), *FGlyph->Canvas(), Bounds(0, 0, gw, gh));
  if (tw > 0) {
    if (!FEnabled) c->Font()->SetColor(clGrayText);
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    c->TextOut(x0 + gw + spacing, (s.Height() - th) / 2 + shift, FCaption);
  }
}

}  // namespace platform
