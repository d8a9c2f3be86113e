// Device contexts over memory surfaces: selected objects, drawing state and clipping.
// Drawing functions live in lines.h, shapes.h, fill.h, blit.h and text.h.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/colors.h"
#include "platform/graphics/font_record.h"
#include "platform/graphics/gdi_types.h"
#include "platform/graphics/region.h"
#include "platform/graphics/surface.h"

namespace platform {

// Binary raster operations (pen and brush modes).
enum : int32_t {
  R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5, R2_NOT = 6,
  R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12,
  R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16
};
enum : int32_t { TRANSPARENT = 1, OPAQUE = 2 };
// Pen styles; the low nibble is the dash style.
enum : uint32_t {
  PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5, PS_INSIDEFRAME = 6,
  PS_STYLE_MASK = 0xF, PS_ENDCAP_ROUND = 0, PS_JOIN_ROUND = 0, PS_COSMETIC = 0, PS_GEOMETRIC = 0x10000
};
enum : uint32_t { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2 };
enum : int32_t { HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
                 HS_DIAGCROSS = 5 };
enum : int32_t { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
enum : int32_t { WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
                 NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
                 SYSTEM_FONT = 13, DEFAULT_GUI_FONT = 17 };
// Objects GetCurrentObject asks for.
enum : int32_t { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 6, OBJ_BITMAP = 7 };

class TPenObject : public TGdiObject {
public:
  TPenObject(uint32_t Style, int32_t Width, TColor Color) : TGdiObject(TKind::Pen), Style(Style), Width(Width), Color(Color) {}
  uint32_t Style;  // PS_* dash style, PS_GEOMETRIC flag
  int32_t Width;   // 0 and 1 draw one-pixel lines
  TColor Color;
  uint32_t DashStyle() const { return Style & PS_STYLE_MASK; }
};
using HPEN = TPenObject*;

class TBrushObject : public TGdiObject {
public:
  TBrushObject(uint32_t Style, TColor Color, int32_t Hatch)
      : TGdiObject(TKind::Brush), Style(Style), Color(Color), Hatch(Hatch) {}
  uint32_t Style;  // BS_SOLID, BS_NULL, BS_HATCHED
  TColor Color;
  int32_t Hatch;   // HS_* for hatched brushes
};
using HBRUSH = TBrushObject*;

// The 8x8 hatch patterns, one byte per row, bit 7 = column 0; anchored at the surface
// origin (pixel (x, y) uses row y & 7, column x & 7).
const uint8_t* HatchPattern(int32_t Hatch);

class TDeviceContext {
public:
  TDeviceContext();
  ~TDeviceContext();
  TDeviceContext(const TDeviceContext&) = delete;
  TDeviceContext& operator=(const TDeviceContext&) = delete;

  TDIBSurface* Surface() const { return FSurface; }
  TPenObject* Pen() const { return FPen; }
  TBrushObject* Brush() const { return FBrush; }
  TFontObject* Font() const { return FFont; }
  // Null when nothing limits drawing beyond the surface.
  const TRegion* ClipRegion() const { return FClip.get(); }
  void SetClipRegion(std::unique_ptr<TRegion> R) { FClip = std::move(R); }

  // Returns the previously selected object of the same kind (regions: complexity via SelectClipRgn).
  TGdiObject* Select(TGdiObject* Obj);

  int32_t Rop2 = R2_COPYPEN;
  int32_t BkMode = OPAQUE;
  TColor BkColor = clWhite;
  TColor TextColor = clBlack;
  int32_t StretchMode = BLACKONWHITE;
  int32_t PolyFillMode = ALTERNATE;
  uint32_t TextAlign = 0;
  TPoint Pos;
  TPoint BrushOrg;

private:
  TDIBSurface* FSurface;
  TPenObject* FPen;
  TBrushObject* FBrush;
  TFontObject* FFont;
  std::unique_ptr<TRegion> FClip;
};
using HDC = TDeviceContext*;

// A memory device context with the stock objects and a 1 x 1 monochrome surface selected.
HDC CreateCompatibleDC(HDC Like);
bool DeleteDC(HDC DC);
HGDIOBJ SelectObject(HDC DC, HGDIOBJ Obj);
// Frees an object; stock objects and objects selected in a device context are refused.
bool DeleteObject(HGDIOBJ Obj);
HGDIOBJ GetStockObject(int32_t Index);
HGDIOBJ GetCurrentObject(HDC DC, int32_t Type);

HPEN CreatePen(uint32_t Style, int32_t Width, TColor Color);
HBRUSH CreateSolidBrush(TColor Color);
HBRUSH CreateHatchBrush(int32_t Hatch, TColor Color);
HBRUSH CreateBrush(uint32_t Style, TColor Color, int32_t Hatch);

int32_t SetROP2(HDC DC, int32_t Rop2);
int32_t GetROP2(HDC DC);
int32_t SetBkMode(HDC DC, int32_t Mode);
TColor SetBkColor(HDC DC, TColor Color);
TColor SetTextColor(HDC DC, TColor Color);
int32_t SetStretchBltMode(HDC DC, int32_t Mode);
int32_t GetStretchBltMode(HDC DC);
int32_t SetPolyFillMode(HDC DC, int32_t Mode);
bool SetBrushOrgEx(HDC DC, int32_t x, int32_t y, TPoint* Old);

// Clipping in surface coordinates. A null region removes the clip. Results are region
// complexities (RGN_ERROR on failure).
int32_t SelectClipRgn(HDC DC, HRGN Rgn);
int32_t ExtSelectClipRgn(HDC DC, HRGN Rgn, int32_t Mode);
int32_t IntersectClipRect(HDC DC, int32_t L, int32_t T, int32_t R, int32_t B);
int32_t ExcludeClipRect(HDC DC, int32_t L, int32_t T, int32_t R, int32_t B);
// Bounding box of what can be drawn (clip and surface); NULLREGION with an empty
// rectangle when nothing is visible.
int32_t GetClipBox(HDC DC, TRect* R);
// 1 and a copy of the clip in Rgn, or 0 when there is none.
int32_t GetClipRgn(HDC DC, HRGN Rgn);
bool PtVisible(HDC DC, int32_t x, int32_t y);

// Colour of a pixel (0x00BBGGRR), or CLR_INVALID outside the clip or surface.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF GetPixel(HDC DC, int32_t x, int32_t y);
// Sets a pixel to the nearest colour the surface holds and returns that colour.
COLORREF SetPixel(HDC DC, int32_t x, int32_t y, TColor Color);
bool SetPixelV(HDC DC, int32_t x, int32_t y, TColor Color);

}  // namespace platform
