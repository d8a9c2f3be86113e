// The class library's drawing tools: TPen, TBrush and TFont.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/colors.h"
#include "platform/graphics/font_record.h"
#include "platform/rtl/classes.h"

namespace platform {

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// The order is relied on by PenModeToRop2, which uses the value as a table index; a new mode needs
// an entry at the same position there and in the name list below.
enum class TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen, pmMaskNotPen,
  pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
// bsClear is more than a pattern: it is the one style that SetColor replaces, so to end with a
// clear brush of a given colour, set the colour first and the style second.
enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
// The values do not match the record's pitch codes, where fixed is 1 and variable is 2, so TFont
// converts by comparison and a plain cast would swap the two.
enum class TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;

// R2_* code of a pen mode.
int32_t PenModeToRop2(TPenMode Mode);

// Base of the three tools: a change event fired by every setter.
class TGraphicsObject : public TPersistent {
  PLATFORM_CLASS(TGraphicsObject, TPersistent)
public:
  // Called after the new value is stored, so the handler can read the object's current state.
  TNotifyEvent OnChange;

protected:
  // Passes the object itself as sender and does nothing without a handler. A handler may call
  // setters on the same object: each real change calls it again, and the nesting ends once a
  // setter finds its value unchanged.
  void Changed() {
    if (OnChange.Assigned()) OnChange(this);
  }
};

class TPen : public TGraphicsObject {
  PLATFORM_CLASS(TPen, TGraphicsObject)
public:
  TPen() = default;
  void Assign(const TPersistent* Source) override;

  TColor Color() const { return FColor; }
  void SetColor(TColor V);
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t V);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle V);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode V);

private:
  TColor FColor = clBlack;
  int32_t FWidth = 1;
  TPenStyle FStyle = TPenStyle::psSolid;
  TPenMode FMode = TPenMode::pmCopy;
};

class TBrush : public TGraphicsObject {
  PLATFORM_CLASS(TBrush, TGraphicsObject)
public:
  TBrush() = default;
  void Assign(const TPersistent* Source) override;

  TColor Color() const { return FColor; }
  // Setting a colour turns a clear brush solid, as the class library does.
  void SetColor(TColor V);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle V);

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = TBrushStyle::bsSolid;
};

class TFont : public TGraphicsObject {
  PLATFORM_CLASS(TFont, TGraphicsObject)
public:
  TFont();
  void Assign(const TPersistent* Source) override;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& V);
  // Negative: character height in pixels; positive: cell height.
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t V);
  // Points: -MulDiv(Height, 72, PixelsPerInch), and back.
  int32_t Size() const;
  void SetSize(int32_t V);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles V);
  TColor Color() const { return FColor; }
  void SetColor(TColor V);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset V);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch V);
  // Escapement in tenths of a degree.
  int32_t Orientation() const { return FOrientation; }
  void SetOrientation(int32_t V);
  // A plain field: changing it fires no event and leaves the stored height alone, so only the
  // meaning of Size shifts. A height of -11 reads as 8 points at 96 but as 4 at 192. Set it before
  // SetSize, which converts with the value held at that moment.
  int32_t PixelsPerInch = 96;

  // The logical font record of this font, and the font described by a record.
  TLogFont LogFont() const;
  void SetLogFont(const TLogFont& LF);

private:
  std::string FName = "MS Sans Serif";
  // Eight points at the default 96 pixels per inch: 11 * 72 / 96 is 8.25, which rounds to 8.
  int32_t FHeight = -11;
  TFontStyles FStyle;
  TColor FColor = clWindowText;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = TFontPitch::fpDefault;
  int32_t FOrientation = 0;
};

}  // namespace platform

// The names are tied to the enumerators by position alone, so each list has to keep the order and
// length of its enumeration.
PLATFORM_ENUM_INFO(platform::TPenStyle, "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear",
                   "psInsideFrame")
PLATFORM_ENUM_INFO(platform::TPenMode, "pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy",
                   "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge",
                   "pmMask", "pmNotMask", "pmXor", "pmNotXor")
PLATFORM_ENUM_INFO(platform::TBrushStyle, "bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal",
                   "bsBDiagonal", "bsCross", "bsDiagCross")
PLATFORM_ENUM_INFO(platform::TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut")
PLATFORM_ENUM_INFO(platform::TFontPitch, "fpDefault", "fpVariable", "fpFixed")
