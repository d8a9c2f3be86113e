/*
 * Fills, frames and inverts rectangles and regions, and draws edges and gradients. Each function
 * prepares a paint from a brush, a colour or just a raster operation, then passes it on:
 * rectangles go row by row through FillRectPaint to raster::FillSpan, regions to
 * raster::FillRegion. Most replace the paint's Rop2 with their own, so the context's drawing mode
 * does not decide the result.
 */
#include "platform/graphics/fill.h"

#include <algorithm>

#include "platform/graphics/raster.h"

namespace platform {

using raster::TPaint;

namespace {

bool FillRectPaint(HDC DC, const TRect& R, const TPaint& P) {
  if (!DC || !DC->Surface()) return false;
  const int32_t h = DC->Surface()->Height();
  // Only the rows are cut to the surface here; Left and Right go to FillSpan as given.
  for (int32_t y = std::max(R.Top, 0); y < std::min(R.Bottom, h); ++y) raster::FillSpan(*DC, y, R.Left, R.Right, P);
  return true;
}

}  // namespace

bool FillRect(HDC DC, const TRect& R, HBRUSH Brush) {
  TPaint p;
  // The brush is checked before the rectangle, so one that yields no paint is reported even when R
  // is empty.
  if (!DC || !raster::BrushPaint(*DC, Brush, p)) return false;
  p.Rop2 = R2_COPYPEN;
  if (R.IsEmpty()) return true;
  return FillRectPaint(DC, R, p);
}

bool FrameRect(HDC DC, const TRect& R, HBRUSH Brush) {
  TPaint p;
  if (!DC || !raster::BrushPaint(*DC, Brush, p)) return false;
  p.Rop2 = R2_COPYPEN;
  if (R.IsEmpty()) return true;
  FillRectPaint(DC, TRect{R.Left, R.Top, R.Right, R.Top + 1}, p);
  if (R.Height() > 1) FillRectPaint(DC, TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, p);
  // The sides leave out the rows already drawn: at height 5 they cover the middle 3, at height 2
  // there are none. A width of 1 needs just the left side.
  if (R.Height() > 2) {
    FillRectPaint(DC, TRect{R.Left, R.Top + 1, R.Left + 1, R.Bottom - 1}, p);
    if (R.Width() > 1) FillRectPaint(DC, TRect{R.Right - 1, R.Top + 1, R.Right, R.Bottom - 1}, p);
  }
  return true;
}

bool InvertRect(HDC DC, const TRect& R) {
  if (!DC) return false;
  TPaint p;
  // R2_NOT inverts what is there and uses no source colour, so none is set.
  p.Rop2 = R2_NOT;
  if (R.IsEmpty()) return true;
  return FillRectPaint(DC, R, p);
}

bool PatBlt(HDC DC, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t Rop) {
  if (!DC || !DC->Surface()) return false;
  TRect r = NormalizeRect(TRect{x, y, x + w, y + h});
  TPaint p;
  switch (Rop) {
    case BLACKNESS: p.Rop2 = R2_BLACK; break;
    case WHITENESS: p.Rop2 = R2_WHITE; break;
    case DSTINVERT: p.Rop2 = R2_NOT; break;
    case PATCOPY:
    case PATINVERT: {
      if (!raster::BrushPaint(*DC, DC->Brush(), p)) return true;  // a null brush paints nothing
      p.Rop2 = Rop == PATCOPY ? R2_COPYPEN : R2_XORPEN;
      break;
    }
    default: return false;
  }
  if (p.Rop2 == R2_BLACK || p.Rop2 == R2_WHITE) {
    // Black and white are the darkest and lightest colours, not index 0 and all ones.
    p.Fore = DC->Surface()->ColorToPixel(p.Rop2 == R2_BLACK ? clBlack : clWhite);
    p.Rop2 = R2_COPYPEN;
  }
  return FillRectPaint(DC, r, p);
}

bool FillRgn(HDC DC, HRGN Rgn, HBRUSH Brush) {
  TPaint p;
  if (!DC || !Rgn || !raster::BrushPaint(*DC, Brush, p)) return false;
  p.Rop2 = R2_COPYPEN;
  raster::FillRegion(*DC, *Rgn, p);
  return true;
}

bool PaintRgn(HDC DC, HRGN Rgn) {
  TPaint p;
  if (!DC || !Rgn) return false;
  // Rop2 stays as BrushPaint left it, unlike in FillRgn. A brush that yields no paint counts as
  // success here.
  if (!raster::BrushPaint(*DC, DC->Brush(), p)) return true;
  raster::FillRegion(*DC, *Rgn, p);
  return true;
}

bool InvertRgn(HDC DC, HRGN Rgn) {
  if (!DC || !Rgn) return false;
  TPaint p;
  p.Rop2 = R2_NOT;
  raster::FillRegion(*DC, *Rgn, p);
  return true;
}

// Shifts the region both ways along each axis and keeps what all copies share. For a 10 x 10
// square at the origin with w = 2 and h = 1, inner is x 2 to 7 and y 1 to 8, leaving a frame 2
// wide at the sides and 1 high at top and bottom. Diagonal neighbours are not tested, so a pixel
// that meets the outside only diagonally is not framed.
bool FrameRgn(HDC DC, HRGN Rgn, HBRUSH Brush, int32_t w, int32_t h) {
  if (!DC || !Rgn || w <= 0 || h <= 0) return false;
  // Inside = pixels whose neighbours w across and h up/down are all in the region.
  TRegion inner = *Rgn;
  for (int32_t dx : {-w, w}) {
    TRegion s = *Rgn;
    s.Offset(dx, 0);
    inner = TRegion::Combine(inner, s, RGN_AND);
  }
  for (int32_t dy : {-h, h}) {
    TRegion s = *Rgn;
    s.Offset(0, dy);
    inner = TRegion::Combine(inner, s, RGN_AND);
  }
  TRegion frame = TRegion::Combine(*Rgn, inner, RGN_DIFF);
  return FillRgn(DC, &frame, Brush);
}

namespace {

void EdgeLines(HDC DC, const TRect& R, uint32_t Flags, TColor TopLeft, TColor BottomRight) {
  TPaint tl = raster::PenPaint(*DC, TopLeft), br = raster::PenPaint(*DC, BottomRight);
  tl.Rop2 = br.Rop2 = R2_COPYPEN;
  // Bottom/right first so the top-left colour wins at the two shared corners' neighbours.
  if (Flags & BF_BOTTOM) FillRectPaint(DC, TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, br);
  if (Flags & BF_RIGHT) FillRectPaint(DC, TRect{R.Right - 1, R.Top, R.Right, R.Bottom}, br);
  // The top line stops short of a drawn right side, and the left line short of a drawn bottom. On
  // a 10 x 10 rectangle with all four sides, pixels (9, 0) and (0, 9) therefore keep the
  // BottomRight colour.
  if (Flags & BF_TOP) FillRectPaint(DC, TRect{R.Left, R.Top, R.Right - ((Flags & BF_RIGHT) ? 1 : 0), R.Top + 1}, tl);
  if (Flags & BF_LEFT) FillRectPaint(DC, TRect{R.Left, R.Top, R.Left + 1, R.Bottom - ((Flags & BF_BOTTOM) ? 1 : 0)}, tl);
}

// Only sides that were drawn move in, so the next ring or the middle reaches the rectangle's edge
// where a side is missing.
void Shrink(TRect& R, uint32_t Flags) {
  if (Flags & BF_LEFT) ++R.Left;
  if (Flags & BF_TOP) ++R.Top;
  if (Flags & BF_RIGHT) --R.Right;
  if (Flags & BF_BOTTOM) --R.Bottom;
}

}  // namespace

bool DrawEdge(HDC DC, TRect& R, uint32_t Edge, uint32_t Flags) {
  if (!DC || !DC->Surface()) return false;
  TRect r = R;
  const uint32_t outer = Edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
  const uint32_t inner = Edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  if (outer) {
    // The sunken flag is tested first and wins if both are given. A dark top left with a light
    // bottom right makes the edge look pressed in.
    if (outer & BDR_SUNKENOUTER) EdgeLines(DC, r, Flags, clBtnShadow, clBtnHighlight);
    else EdgeLines(DC, r, Flags, cl3DLight, cl3DDkShadow);
    Shrink(r, Flags);
  }
  if (inner) {
    if (inner & BDR_SUNKENINNER) EdgeLines(DC, r, Flags, cl3DDkShadow, cl3DLight);
    else EdgeLines(DC, r, Flags, clBtnHighlight, clBtnShadow);
    Shrink(r, Flags);
  }
  if (Flags & BF_MIDDLE) {
    TPaint p = raster::PenPaint(*DC, clBtnFace);
    p.Rop2 = R2_COPYPEN;
    if (!r.IsEmpty()) FillRectPaint(DC, r, p);
  }
  // The caller's rectangle changes only on request. With both rings on all four sides, 100 x 30
  // becomes 96 x 26.
  if (Flags & BF_ADJUST) R = r;
  return true;
}

bool GradientFill(HDC DC, const TTriVertex* V, uint32_t NumVertex, const TGradientRect* Rects, uint32_t NumRects,
                  uint32_t Mode) {
  if (!DC || !DC->Surface() || !V || !Rects || Mode > GRADIENT_FILL_RECT_V) return false;
  TDIBSurface& s = *DC->Surface();
  for (uint32_t k = 0; k < NumRects; ++k) {
    // Indices are checked as each rectangle is reached, so those before a bad one are already
    // drawn when false is returned.
    if (Rects[k].UpperLeft >= NumVertex || Rects[k].LowerRight >= NumVertex) return false;
    TTriVertex a = V[Rects[k].UpperLeft], b = V[Rects[k].LowerRight];
    // The colours follow the vertices even when given right-to-left or bottom-to-top.
    if ((Mode == GRADIENT_FILL_RECT_H && a.x > b.x) || (Mode == GRADIENT_FILL_RECT_V && a.y > b.y)) std::swap(a, b);
    const TRect r = NormalizeRect(TRect{a.x, a.y, b.x, b.y});
    // Empty rectangles must be skipped before n is used, as channel divides by it.
    if (r.IsEmpty()) continue;
    const int64_t n = Mode == GRADIENT_FILL_RECT_H ? int64_t(r.Right) - r.Left : int64_t(r.Bottom) - r.Top;
    auto channel = [n](uint16_t c0, uint16_t c1, int64_t i) {
      // Channels hold 16 bits and the upper 8 are kept. From 0 to 0xFF00 over n = 4 the steps are
      // 0, 63, 127 and 191: the second vertex lies on the excluded edge, so its colour is
      // approached but not reached.
      return static_cast<uint8_t>((c0 + (int64_t(c1) - c0) * i / n) >> 8);
    };
    auto colorAt = [&](int64_t i) {
      return RGB(channel(a.Red, b.Red, i), channel(a.Green, b.Green, i), channel(a.Blue, b.Blue, i));
    };
    TPaint p;
    if (Mode == GRADIENT_FILL_RECT_V) {
      for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, s.Height()); ++y) {
        // The step counts from r.Top, not from the first visible row, so a rectangle that starts
        // above the surface keeps its colours in place.
        p.Fore = s.ColorToPixel(colorAt(int64_t(y) - r.Top));
        raster::FillSpan(*DC, y, r.Left, r.Right, p);
      }
    } else {
      for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, s.Width()); ++x) {
        p.Fore = s.ColorToPixel(colorAt(int64_t(x) - r.Left));
        // Colour changes with each column here, so every pixel is a span of its own.
        for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, s.Height()); ++y) raster::FillSpan(*DC, y, x, x + 1, p);
      }
    }
  }
  return true;
}

}  // namespace platform
