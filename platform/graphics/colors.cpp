/*
 * Colour values are resolved to plain RGB and converted to and from text. A value whose top byte
 * is 0xFF refers to a system colour, its low byte being an index into a fixed table; other values
 * carry the colour itself in their low 24 bits, blue highest and red lowest. One name table serves
 * both text directions, with a number as the fallback for colours that have no name.
 */
#include "platform/graphics/colors.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"

namespace platform {

namespace {

// The classic grey desktop scheme; one table, fixed, so that pictures drawn with system
// colours are the same on every machine.
constexpr std::array<COLORREF, COLOR_SYSCOUNT> kSysColors = {
    0xC8C8C8,  // COLOR_SCROLLBAR
    0x000000,  // COLOR_BACKGROUND
    0x800000,  // COLOR_ACTIVECAPTION (navy)
    0x808080,  // COLOR_INACTIVECAPTION
    0xC0C0C0,  // COLOR_MENU
    0xFFFFFF,  // COLOR_WINDOW
    0x000000,  // COLOR_WINDOWFRAME
    0x000000,  // COLOR_MENUTEXT
    0x000000,  // COLOR_WINDOWTEXT
    0xFFFFFF,  // COLOR_CAPTIONTEXT
    0xC0C0C0,  // COLOR_ACTIVEBORDER
    0xC0C0C0,  // COLOR_INACTIVEBORDER
    0x808080,  // COLOR_APPWORKSPACE
    0x800000,  // COLOR_HIGHLIGHT
    0xFFFFFF,  // COLOR_HIGHLIGHTTEXT
    0xC0C0C0,  // COLOR_BTNFACE
    0x808080,  // COLOR_BTNSHADOW
    0x808080,  // COLOR_GRAYTEXT
    0x000000,  // COLOR_BTNTEXT
    0xC0C0C0,  // COLOR_INACTIVECAPTIONTEXT
    0xFFFFFF,  // COLOR_BTNHIGHLIGHT
    0x000000,  // COLOR_3DDKSHADOW
    0xC0C0C0,  // COLOR_3DLIGHT
    0x000000,  // COLOR_INFOTEXT
    0xE1FFFF,  // COLOR_INFOBK
    0xC0C0C0,  // 25: unused slot
    0x800000,  // COLOR_HOTLIGHT
    0xD08410,  // COLOR_GRADIENTACTIVECAPTION
    0xB5B5B5,  // COLOR_GRADIENTINACTIVECAPTION
    0x800000,  // COLOR_MENUHILIGHT
    0xC0C0C0,  // COLOR_MENUBAR
};

// Name views a string literal, which lasts for the whole run, so the view cannot dangle.
struct ColorName {
  TColor Value;
  std::string_view Name;
};

// Searched from the top in both directions. Should two entries share a value, ColorToString writes
// the earlier name, while StringToColor accepts either.
constexpr ColorName kColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"}, {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"}, {clMenu, "clMenu"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"}, {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"}, {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"}, {clInfoBk, "clInfoBk"}, {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"}, {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"}, {clMenuBar, "clMenuBar"}, {clNone, "clNone"}, {clDefault, "clDefault"},
};

// Compares without regard to case for the letters A to Z only; other bytes must match exactly, and
// the locale plays no part. The length check up front also keeps B[i] in range.
bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    char a = A[i], b = B[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// An index outside the table gives 0, which is black, and not an error.
COLORREF GetSysColor(int32_t Index) {
  if (Index < 0 || Index >= COLOR_SYSCOUNT) return 0;
  return kSysColors[static_cast<size_t>(Index)];
}

COLORREF ColorToRGB(TColor Color) {
  const uint32_t c = static_cast<uint32_t>(Color);
  // 0xFF00000F has index 15 and gives 0xC0C0C0, the button face. The two middle bytes are ignored,
  // and an index past the table, as in 0xFF0000FF, comes out black.
  if ((c & 0xFF000000u) == 0xFF000000u) return GetSysColor(static_cast<int32_t>(c & 0xFF));
  // Any other top byte is dropped: 0x02FF0000 gives 0xFF0000, pure blue.
  return c & 0x00FFFFFFu;
}

// Compares the value as it stands, without ColorToRGB, so a system colour keeps its symbolic name
// and not the RGB it currently stands for. An unnamed 0x00123456 becomes "$00123456".
std::string ColorToString(TColor Color) {
  for (const ColorName& n : kColorNames)
    if (n.Value == Color) return std::string(n.Name);
  return "$" + IntToHex(static_cast<uint32_t>(Color), 8);
}

TColor StringToColor(const std::string& S) {
  for (const ColorName& n : kColorNames)
    if (SameText(n.Name, S)) return n.Value;
  int64_t v = 0;
  // Reached only when no name matched, so a misspelt name is reported as an invalid integer.
  if (!TryStrToInt(S, v)) throw EConvertError("'" + S + "' is not a valid integer value");
  // Going through uint32_t keeps the low 32 bits as they are: 4278190095 becomes the bit pattern
  // 0xFF00000F, a system colour, although it exceeds the signed 32-bit range.
  return static_cast<TColor>(static_cast<uint32_t>(v));
}

}  // namespace platform
