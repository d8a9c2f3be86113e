/*
 * Keeps the selected objects and drawing state of device contexts and works out which part of a
 * surface may be drawn on. A context starts with shared stock objects and holds plain pointers to
 * them; Select swaps a pointer and moves one count from the old object to the new, and
 * DeleteObject reads that count before freeing. The clip is a region the context owns, and Visible
 * and PtVisible limit it to the surface bounds when asked. The pixel functions go through
 * PtVisible first, which also covers a null context or surface.
 */
#include "platform/graphics/dc.h"

#include <array>

namespace platform {

namespace {

// One byte per row, bit 7 = column 0.
constexpr uint8_t kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL: top-left to bottom-right
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL: bottom-left to top-right
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};

// Owns the stock objects by index. There are 18 slots because the highest index, DEFAULT_GUI_FONT,
// is 17; the slots nothing fills (9 to 12 and 14 to 16) stay null, and GetStockObject hands that
// null on.
struct StockObjects {
  std::array<std::unique_ptr<TGdiObject>, 18> Items;
  TDIBSurface DefaultSurface;
  StockObjects() {
    auto mark = [](TGdiObject* o) { o->Stock = true; return o; };
    Items[WHITE_BRUSH].reset(mark(new TBrushObject(BS_SOLID, clWhite, 0)));
    Items[LTGRAY_BRUSH].reset(mark(new TBrushObject(BS_SOLID, RGB(192, 192, 192), 0)));
    Items[GRAY_BRUSH].reset(mark(new TBrushObject(BS_SOLID, RGB(128, 128, 128), 0)));
    Items[DKGRAY_BRUSH].reset(mark(new TBrushObject(BS_SOLID, RGB(64, 64, 64), 0)));
    Items[BLACK_BRUSH].reset(mark(new TBrushObject(BS_SOLID, clBlack, 0)));
    Items[NULL_BRUSH].reset(mark(new TBrushObject(BS_NULL, clBlack, 0)));
    Items[WHITE_PEN].reset(mark(new TPenObject(PS_SOLID, 0, clWhite)));
    Items[BLACK_PEN].reset(mark(new TPenObject(PS_SOLID, 0, clBlack)));
    Items[NULL_PEN].reset(mark(new TPenObject(PS_NULL, 0, clBlack)));
    TLogFont lf;
    lf.lfHeight = -11;
    lf.SetFaceName("MS Sans Serif");
    Items[SYSTEM_FONT].reset(mark(new TFontObject(lf)));
    Items[DEFAULT_GUI_FONT].reset(mark(new TFontObject(lf)));
    DefaultSurface.Reallocate(1, 1, 1);
    // The surface is a member, not a heap object of its own, so this mark is what keeps
    // DeleteObject from calling delete on it.
    DefaultSurface.Stock = true;
  }
};

// Built on first use, so a context created while other statics are still being set up finds its
// stock objects ready.
StockObjects& Stock() {
  static StockObjects s;
  return s;
}

// Selections are counted per object, since one pen or brush may be selected in several contexts at
// once. The count frees nothing by itself.
void Retain(TGdiObject* o) {
  if (o) ++o->SelectCount;
}
void Release(TGdiObject* o) {
  if (o) --o->SelectCount;
}

}  // namespace

// An index outside the table becomes HS_HORIZONTAL, so a brush created with an odd Hatch still
// gets a pattern. The result points to eight bytes of static data.
const uint8_t* HatchPattern(int32_t Hatch) {
  if (Hatch < HS_HORIZONTAL || Hatch > HS_DIAGCROSS) Hatch = HS_HORIZONTAL;
  return kHatches[Hatch];
}

// Stock objects are counted like any others, so Select and the destructor can release them without
// a special case.
TDeviceContext::TDeviceContext()
    : FSurface(&Stock().DefaultSurface),
      FPen(static_cast<TPenObject*>(GetStockObject(BLACK_PEN))),
      FBrush(static_cast<TBrushObject*>(GetStockObject(WHITE_BRUSH))),
      FFont(static_cast<TFontObject*>(GetStockObject(SYSTEM_FONT))) {
  Retain(FSurface);
  Retain(FPen);
  Retain(FBrush);
  Retain(FFont);
}

TDeviceContext::~TDeviceContext() {
  Release(FSurface);
  Release(FPen);
  Release(FBrush);
  Release(FFont);
}

TGdiObject* TDeviceContext::Select(TGdiObject* Obj) {
  if (!Obj) return nullptr;
  TGdiObject* old = nullptr;
  switch (Obj->Kind()) {
    case TGdiObject::TKind::Bitmap:
      old = FSurface;
      FSurface = static_cast<TDIBSurface*>(Obj);
      break;
    case TGdiObject::TKind::Pen:
      old = FPen;
      FPen = static_cast<TPenObject*>(Obj);
      break;
    case TGdiObject::TKind::Brush:
      old = FBrush;
      FBrush = static_cast<TBrushObject*>(Obj);
      break;
    case TGdiObject::TKind::Font:
      old = FFont;
      FFont = static_cast<TFontObject*>(Obj);
      break;
    default:
      return nullptr;
  }
  // Retaining first means that selecting the object already selected never drops its count to 0;
  // it ends where it began.
  Retain(Obj);
  Release(old);
  return old;
}

// The argument is ignored: the new context has the 1 x 1 stock surface, so a bitmap must be
// selected before drawing anything larger.
HDC CreateCompatibleDC(HDC) { return new TDeviceContext(); }

// Whatever is still selected is released but not freed; objects the caller created remain the
// caller's to delete.
bool DeleteDC(HDC DC) {
  delete DC;
  return DC != nullptr;
}

HGDIOBJ SelectObject(HDC DC, HGDIOBJ Obj) {
  if (!DC || !Obj) return nullptr;
  // The clip takes a copy of the region, so no count changes and the caller still owns Obj. Null
  // comes back here although the clip was set.
  if (Obj->Kind() == TGdiObject::TKind::Region) {
    SelectClipRgn(DC, static_cast<TRegion*>(Obj));
    return nullptr;
  }
  return DC->Select(Obj);
}

bool DeleteObject(HGDIOBJ Obj) {
  if (!Obj) return false;
  // Stock objects report success but stay alive. Other objects are refused while selected, since a
  // context would be left holding a dangling pointer.
  if (Obj->Stock) return true;
  if (Obj->SelectCount > 0) return false;
  delete Obj;
  return true;
}

HGDIOBJ GetStockObject(int32_t Index) {
  if (Index < 0 || Index >= static_cast<int32_t>(Stock().Items.size())) return nullptr;
  return Stock().Items[static_cast<size_t>(Index)].get();
}

HGDIOBJ GetCurrentObject(HDC DC, int32_t Type) {
  if (!DC) return nullptr;
  switch (Type) {
    case OBJ_PEN: return DC->Pen();
    case OBJ_BRUSH: return DC->Brush();
    case OBJ_FONT: return DC->Font();
    case OBJ_BITMAP: return DC->Surface();
    default: return nullptr;
  }
}

HPEN CreatePen(uint32_t Style, int32_t Width, TColor Color) { return new TPenObject(Style, Width < 0 ? 0 : Width, Color); }
HBRUSH CreateSolidBrush(TColor Color) { return new TBrushObject(BS_SOLID, Color, 0); }
HBRUSH CreateHatchBrush(int32_t Hatch, TColor Color) { return new TBrushObject(BS_HATCHED, Color, Hatch); }
HBRUSH CreateBrush(uint32_t Style, TColor Color, int32_t Hatch) { return new TBrushObject(Style, Color, Hatch); }

int32_t SetROP2(HDC DC, int32_t Rop2) {
  // Modes run from 1 to 16, so a returned 0 cannot be mistaken for an old mode. A refused value
  // leaves the context unchanged.
  if (!DC || Rop2 < R2_BLACK || Rop2 > R2_WHITE) return 0;
  const int32_t old = DC->Rop2;
  DC->Rop2 = Rop2;
  return old;
}
int32_t GetROP2(HDC DC) { return DC ? DC->Rop2 : 0; }
int32_t SetBkMode(HDC DC, int32_t Mode) {
  if (!DC || (Mode != OPAQUE && Mode != TRANSPARENT)) return 0;
  const int32_t old = DC->BkMode;
  DC->BkMode = Mode;
  return old;
}
TColor SetBkColor(HDC DC, TColor Color) {
  if (!DC) return static_cast<TColor>(CLR_INVALID);
  const TColor old = DC->BkColor;
  DC->BkColor = Color;
  return old;
}
TColor SetTextColor(HDC DC, TColor Color) {
  if (!DC) return static_cast<TColor>(CLR_INVALID);
  const TColor old = DC->TextColor;
  DC->TextColor = Color;
  return old;
}
int32_t SetStretchBltMode(HDC DC, int32_t Mode) {
  if (!DC || Mode < BLACKONWHITE || Mode > HALFTONE) return 0;
  const int32_t old = DC->StretchMode;
  DC->StretchMode = Mode;
  return old;
}
int32_t GetStretchBltMode(HDC DC) { return DC ? DC->StretchMode : 0; }
int32_t SetPolyFillMode(HDC DC, int32_t Mode) {
  if (!DC || (Mode != ALTERNATE && Mode != WINDING)) return 0;
  const int32_t old = DC->PolyFillMode;
  DC->PolyFillMode = Mode;
  return old;
}
bool SetBrushOrgEx(HDC DC, int32_t x, int32_t y, TPoint* Old) {
  if (!DC) return false;
  if (Old) *Old = DC->BrushOrg;
  DC->BrushOrg = TPoint{x, y};
  return true;
}

// ---------------------------------------------------------------------------
// Clipping

namespace {
// The region that is drawable now: the clip, or the whole surface.
TRegion Visible(const TDeviceContext& DC) {
  // The bounds are read on each call, so selecting another bitmap takes effect at once. Without a
  // surface the rectangle is empty and nothing is visible.
  const TRegion surface(DC.Surface() ? DC.Surface()->BoundsRect() : TRect{});
  if (!DC.ClipRegion()) return surface;
  return TRegion::Combine(*DC.ClipRegion(), surface, RGN_AND);
}
}  // namespace

int32_t ExtSelectClipRgn(HDC DC, HRGN Rgn, int32_t Mode) {
  if (!DC) return RGN_ERROR;
  if (!Rgn) {
    if (Mode != RGN_COPY) return RGN_ERROR;
    DC->SetClipRegion(nullptr);
    return SIMPLEREGION;
  }
  std::unique_ptr<TRegion> r;
  if (Mode == RGN_COPY || !DC->ClipRegion()) {
    // Without a clip, combining with the whole surface is the same as combining with the region.
    const TRegion base = DC->ClipRegion() ? *DC->ClipRegion() : Visible(*DC);
    // On a 100 x 50 surface without a clip, RGN_DIFF with the rectangle (0, 0, 10, 10) stores the
    // surface less that corner. The surface bounds thereby become part of the clip and stay in it
    // when another bitmap is selected.
    r = std::make_unique<TRegion>(Mode == RGN_COPY ? *Rgn : TRegion::Combine(base, *Rgn, Mode));
  } else {
    if (Mode < RGN_AND || Mode > RGN_COPY) return RGN_ERROR;
    r = std::make_unique<TRegion>(TRegion::Combine(*DC->ClipRegion(), *Rgn, Mode));
  }
  // The new region is complete before it replaces the old one, which Combine may have read and
  // which is freed here.
  DC->SetClipRegion(std::move(r));
  return Visible(*DC).Complexity();
}

int32_t SelectClipRgn(HDC DC, HRGN Rgn) { return ExtSelectClipRgn(DC, Rgn, RGN_COPY); }

int32_t IntersectClipRect(HDC DC, int32_t L, int32_t T, int32_t R, int32_t B) {
  TRegion r(TRect{L, T, R, B});
  return ExtSelectClipRgn(DC, &r, RGN_AND);
}

int32_t ExcludeClipRect(HDC DC, int32_t L, int32_t T, int32_t R, int32_t B) {
  TRegion r(TRect{L, T, R, B});
  return ExtSelectClipRgn(DC, &r, RGN_DIFF);
}

int32_t GetClipBox(HDC DC, TRect* R) {
  if (!DC || !R) return RGN_ERROR;
  const TRegion v = Visible(*DC);
  *R = v.Box();
  return v.Complexity();
}

int32_t GetClipRgn(HDC DC, HRGN Rgn) {
  if (!DC || !Rgn) return -1;
  if (!DC->ClipRegion()) return 0;
  *Rgn = *DC->ClipRegion();
  return 1;
}

bool PtVisible(HDC DC, int32_t x, int32_t y) {
  // A clip set with RGN_COPY may reach past the surface, so the bounds are tested as well.
  if (!DC || !DC->Surface() || !DC->Surface()->BoundsRect().Contains(x, y)) return false;
  return !DC->ClipRegion() || DC->ClipRegion()->Contains(x, y);
}

COLORREF GetPixel(HDC DC, int32_t x, int32_t y) {
  if (!PtVisible(DC, x, y)) return CLR_INVALID;
  const TDIBSurface* s = DC->Surface();
  return s->PixelToColor(s->GetPixelValue(x, y));
}

bool SetPixelV(HDC DC, int32_t x, int32_t y, TColor Color) {
  if (!PtVisible(DC, x, y)) return false;
  TDIBSurface* s = DC->Surface();
  const uint32_t mask = s->ValueMask();
  const uint32_t d = s->GetPixelValue(x, y);
  // Bits outside ValueMask keep what they held. The colour is written directly; Rop2 plays no
  // part.
  s->SetPixelValue(x, y, (s->ColorToPixel(Color) & mask) | (d & ~mask));
  return true;
}

COLORREF SetPixel(HDC DC, int32_t x, int32_t y, TColor Color) {
  if (!SetPixelV(DC, x, y, Color)) return CLR_INVALID;
  // Reading back gives the colour after conversion to the surface's format, which may differ from
  // Color.
  const TDIBSurface* s = DC->Surface();
  return s->PixelToColor(s->GetPixelValue(x, y));
}

}  // namespace platform
