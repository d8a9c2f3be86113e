/*
 * Implements the pen, brush and font as value objects that announce their changes. A setter stores
 * a new value and then calls Changed, and it returns early when nothing would differ, so repeated
 * settings raise no event. Assign and SetLogFont write the fields directly and announce once at
 * the end, so a listener sees the finished object and not a half-copied one. The font also
 * converts to and from a logical font record, and pen modes are translated to raster operation
 * codes.
 */
#include "platform/graphics/graphics_objects.h"

#include "platform/graphics/dc.h"
#include "platform/rtl/numbers.h"

namespace platform {

int32_t PenModeToRop2(TPenMode Mode) {
  // Indexed by the enumerator's value, so the order must follow TPenMode exactly: pmXor is 14 and
  // picks R2_XORPEN.
  static constexpr int32_t kRop2[16] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN,
                                        R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN,
                                        R2_MERGEPEN, R2_NOTMERGEPEN, R2_MASKPEN, R2_NOTMASKPEN, R2_XORPEN,
                                        R2_NOTXORPEN};
  const int i = static_cast<int>(Mode);
  // A value cast from outside the enumeration falls back to plain copying instead of reading past
  // the table.
  return (i >= 0 && i < 16) ? kRop2[i] : R2_COPYPEN;
}

PLATFORM_CLASS_INFO(TGraphicsObject, TPersistent)

PLATFORM_CLASS_INFO(TPen, TGraphicsObject, {
  b.Property("Color", &TPen::Color, &TPen::SetColor);
  b.Property("Mode", &TPen::Mode, &TPen::SetMode);
  b.Property("Style", &TPen::Style, &TPen::SetStyle);
  b.Property("Width", &TPen::Width, &TPen::SetWidth);
})

void TPen::Assign(const TPersistent* Source) {
  // The type test must come before the cast; a null or unrelated source is left to the base class.
  if (Source && Source->Is<TPen>()) {
    const auto* s = static_cast<const TPen*>(Source);
    FColor = s->FColor;
    FWidth = s->FWidth;
    FStyle = s->FStyle;
    FMode = s->FMode;
    // Fires even if the source was equal. OnChange itself is not copied, so the target keeps its
    // own listener.
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TPen::SetColor(TColor V) {
  if (V == FColor) return;
  FColor = V;
  Changed();
}
void TPen::SetWidth(int32_t V) {
  // Negative widths are ignored without an error, while 0 is accepted and stored.
  if (V < 0 || V == FWidth) return;
  FWidth = V;
  Changed();
}
void TPen::SetStyle(TPenStyle V) {
  if (V == FStyle) return;
  FStyle = V;
  Changed();
}
void TPen::SetMode(TPenMode V) {
  if (V == FMode) return;
  FMode = V;
  Changed();
}

PLATFORM_CLASS_INFO(TBrush, TGraphicsObject, {
  b.Property("Color", &TBrush::Color, &TBrush::SetColor);
  b.Property("Style", &TBrush::Style, &TBrush::SetStyle);
})

void TBrush::Assign(const TPersistent* Source) {
  if (Source && Source->Is<TBrush>()) {
    const auto* s = static_cast<const TBrush*>(Source);
    FColor = s->FColor;
    // Copied directly rather than through SetColor, which would turn a clear source solid.
    FStyle = s->FStyle;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TBrush::SetColor(TColor V) {
  // The same colour still counts as a change on a clear brush: setting white on a clear white
  // brush makes it solid and fires the event.
  if (V == FColor && FStyle != TBrushStyle::bsClear) return;
  FColor = V;
  if (FStyle == TBrushStyle::bsClear) FStyle = TBrushStyle::bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle V) {
  if (V == FStyle) return;
  FStyle = V;
  Changed();
}

PLATFORM_CLASS_INFO(TFont, TGraphicsObject, {
  b.Property("Charset", &TFont::Charset, &TFont::SetCharset);
  b.Property("Color", &TFont::Color, &TFont::SetColor);
  b.Property("Height", &TFont::Height, &TFont::SetHeight);
  b.Property("Name", &TFont::Name, &TFont::SetName);
  b.Property("Orientation", &TFont::Orientation, &TFont::SetOrientation);
  b.Property("Pitch", &TFont::Pitch, &TFont::SetPitch);
  b.Property("Size", &TFont::Size, &TFont::SetSize);
  b.Property("Style", &TFont::Style, &TFont::SetStyle);
})

TFont::TFont() = default;

void TFont::Assign(const TPersistent* Source) {
  if (Source && Source->Is<TFont>()) {
    const auto* s = static_cast<const TFont*>(Source);
    FName = s->FName;
    FHeight = s->FHeight;
    FStyle = s->FStyle;
    FColor = s->FColor;
    FCharset = s->FCharset;
    FPitch = s->FPitch;
    FOrientation = s->FOrientation;
    // Copied along with the height so that Size gives the same points on both fonts.
    PixelsPerInch = s->PixelsPerInch;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TFont::SetName(const std::string& V) {
  // An empty name is ignored, so the font keeps its previous face.
  if (V.empty() || V == FName) return;
  FName = V;
  Changed();
}
void TFont::SetHeight(int32_t V) {
  if (V == FHeight) return;
  FHeight = V;
  Changed();
}
// The sign flips because a negative height means character height: -13 at 96 pixels per inch gives
// 9.75, rounded to 10 points. A positive cell height therefore reads as a negative size.
int32_t TFont::Size() const { return -MulDiv(FHeight, 72, PixelsPerInch); }
// Only whole pixels are stored, so 10 points at 96 becomes 13.33, rounded to a height of -13.
void TFont::SetSize(int32_t V) { SetHeight(-MulDiv(V, PixelsPerInch, 72)); }
void TFont::SetStyle(TFontStyles V) {
  if (V == FStyle) return;
  FStyle = V;
  Changed();
}
void TFont::SetColor(TColor V) {
  if (V == FColor) return;
  FColor = V;
  Changed();
}
void TFont::SetCharset(TFontCharset V) {
  if (V == FCharset) return;
  FCharset = V;
  Changed();
}
void TFont::SetPitch(TFontPitch V) {
  if (V == FPitch) return;
  FPitch = V;
  Changed();
}
void TFont::SetOrientation(int32_t V) {
  if (V == FOrientation) return;
  FOrientation = V;
  Changed();
}

TLogFont TFont::LogFont() const {
  TLogFont lf;
  lf.lfHeight = FHeight;
  lf.lfWidth = 0;
  // Both angles get the same value, so the characters turn together with their baseline.
  lf.lfEscapement = FOrientation;
  lf.lfOrientation = FOrientation;
  // Weight is reduced to two steps, so a record of weight 800 read by SetLogFont comes back from
  // here as FW_BOLD, 700.
  lf.lfWeight = FStyle.Contains(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = FStyle.Contains(TFontStyle::fsItalic) ? 1 : 0;
  lf.lfUnderline = FStyle.Contains(TFontStyle::fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = FStyle.Contains(TFontStyle::fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = FCharset;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = FPitch == TFontPitch::fpFixed ? FIXED_PITCH
                        : FPitch == TFontPitch::fpVariable ? VARIABLE_PITCH
                                                           : DEFAULT_PITCH;
  lf.SetFaceName(FName);
  return lf;
}

// Colour and PixelsPerInch have no place in the record and stay as they were; the record's width,
// separate character orientation and quality are not kept.
void TFont::SetLogFont(const TLogFont& LF) {
  FHeight = LF.lfHeight;
  FOrientation = LF.lfEscapement;
  TFontStyles s;
  if (LF.lfWeight >= FW_BOLD) s.Include(TFontStyle::fsBold);
  if (LF.lfItalic) s.Include(TFontStyle::fsItalic);
  if (LF.lfUnderline) s.Include(TFontStyle::fsUnderline);
  if (LF.lfStrikeOut) s.Include(TFontStyle::fsStrikeOut);
  FStyle = s;
  FCharset = LF.lfCharSet;
  // The pitch sits in the low two bits and the font family above them: 0x31 masks to 1, which is
  // FIXED_PITCH.
  const uint8_t pitch = LF.lfPitchAndFamily & 3;
  FPitch = pitch == FIXED_PITCH ? TFontPitch::fpFixed
           : pitch == VARIABLE_PITCH ? TFontPitch::fpVariable
                                     : TFontPitch::fpDefault;
  if (!LF.FaceName().empty()) FName = LF.FaceName();
  Changed();
}

}  // namespace platform
