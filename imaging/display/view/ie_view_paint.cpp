// Painting of TVoradIrView: the coordinate tables, the composition of background and layers
// into the back buffer, and the copy of the back buffer onto the window.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/graphics_objects.h"

namespace imaging {

namespace {
int32_t Trunc(double V) { return int32_t(std::trunc(V)); }

// One axis of the coordinate tables: screen offset (in the zoomed image) to bitmap index and
// bitmap index to screen offset. Both loops run downwards, so the smallest index wins where
// several map to one entry.
void BuildAxisTables(double Zoom, double Factor, double Inverse, int32_t Zoomed, int32_t VisibleScreen,
                     int32_t BitmapSize, std::vector<int32_t>& S2B, std::vector<int32_t>& B2S) {
  const int32_t n = Zoomed + VisibleScreen + 1;
  const int32_t in = Trunc(n * Inverse) + 1;
  S2B.assign(size_t(n) + 1, 0);
  B2S.assign(size_t(in) + 1, 0);
  const int32_t last = std::max(BitmapSize - 1, 0);
  if (Zoom > 100) {
    for (int32_t s = n - 1; s >= 0; --s) {
      const int32_t b = Trunc(s * Inverse);
      B2S[size_t(b)] = s;
      S2B[size_t(s)] = std::min(b, last);
    }
  } else {
    for (int32_t s = in - 1; s >= 0; --s) {
      const int32_t b = Trunc(s * Factor);
      B2S[size_t(s)] = b;
      S2B[size_t(b)] = std::min(s, last);
    }
  }
}

platform::TBrushStyle BrushOf(TIEBackgroundStyle Style) {
  using platform::TBrushStyle;
  switch (Style) {
    case iebsHorizontal: return TBrushStyle::bsHorizontal;
    case iebsVertical: return TBrushStyle::bsVertical;
    case iebsFDiagonal: return TBrushStyle::bsFDiagonal;
    case iebsBDiagonal: return TBrushStyle::bsBDiagonal;
    case iebsCross: return TBrushStyle::bsCross;
    case iebsDiagCross: return TBrushStyle::bsDiagCross;
    default: return TBrushStyle::bsSolid;
  }
}
}  // namespace

// The plain and hatched styles; the framing, chessboard, gradient and wallpaper styles are
// painted solid in the background colour until they are drawn.
void IEPaintBackground(bool, platform::TCanvas* Canvas, platform::TBitmap*, TIEBackgroundStyle Style, TColor Color,
                       int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t, int32_t, int32_t, int32_t) {
  Canvas->Brush()->SetColor(Color);
  Canvas->Brush()->SetStyle(BrushOf(Style));
  Canvas->FillRect(platform::Rect(Left, Top, Left + Width, Top + Height));
  Canvas->Brush()->SetStyle(platform::TBrushStyle::bsSolid);
}

// --- coordinate tables ------------------------------------------------------------------------

void TVoradIrView::BuildZoomTables() {
  const int32_t bw = FIEBitmap->Width(), bh = FIEBitmap->Height();
  if (!(ZoomX == FTablesZoomX && ZoomY == FTablesZoomY && VisibleScreenWidth == FTablesVisibleW &&
        VisibleScreenHeight == FTablesVisibleH && BitmapWidth == FTablesBitmapW && BitmapHeight == FTablesBitmapH)) {
    FS2BX.clear();
    FS2BY.clear();
    FB2SX.clear();
    FB2SY.clear();
    FS2BSliceX = FS2BSliceY = FB2SSliceX = FB2SSliceY = 0;
    FS2BSliceLenX = FS2BSliceLenY = FB2SSliceLenX = FB2SSliceLenY = 0;
    if (VisibleScreenWidth == 0 || VisibleScreenHeight == 0 || bw == 0 || bh == 0) return;
    BuildAxisTables(ZoomX, ZoomXFactor, ZoomXInverse, ZoomedWidth, VisibleScreenWidth, BitmapWidth, FS2BX, FB2SX);
    BuildAxisTables(ZoomY, ZoomYFactor, ZoomYInverse, ZoomedHeight, VisibleScreenHeight, BitmapHeight, FS2BY, FB2SY);
    FS2BSliceLenX = VisibleScreenWidth;
    FS2BSliceLenY = VisibleScreenHeight;
    FB2SSliceLenX = Trunc(VisibleScreenWidth * ZoomXInverse);
    FB2SSliceLenY = Trunc(VisibleScreenHeight * ZoomYInverse);
    FTablesZoomX = ZoomX;
    FTablesZoomY = ZoomY;
    FTablesVisibleW = VisibleScreenWidth;
    FTablesVisibleH = VisibleScreenHeight;
    FTablesBitmapW = BitmapWidth;
    FTablesBitmapH = BitmapHeight;
  }
  if (FS2BSliceLenX > 0 && FS2BSliceLenY > 0) {
    // The slices start at the scroll position; they are clamped so that every entry read
    // lies inside its table.
    const int32_t a = std::min(SnapViewX(ViewX), int32_t(FS2BX.size()) - FS2BSliceLenX);
    const int32_t b = std::min(SnapViewY(ViewY), int32_t(FS2BY.size()) - FS2BSliceLenY);
    FS2BSliceX = std::max(a, 0);
    FS2BSliceY = std::max(b, 0);
    FB2SSliceX = std::clamp(FS2BX[size_t(FS2BSliceX)] - VisibleBitmapLeft, 0,
                            std::max(int32_t(FB2SX.size()) - FB2SSliceLenX, 0));
    FB2SSliceY = std::clamp(FS2BY[size_t(FS2BSliceY)] - VisibleBitmapTop, 0,
                            std::max(int32_t(FB2SY.size()) - FB2SSliceLenY, 0));
    FB2SSliceLenX = std::min(FB2SSliceLenX, int32_t(FB2SX.size()));
    FB2SSliceLenY = std::min(FB2SSliceLenY, int32_t(FB2SY.size()));
  }
}

namespace {
// The first client offset that shows the same image index as Offset.
int32_t SnapOffset(int32_t Offset, int32_t Zoomed, int32_t SliceLen, const std::vector<int32_t>& S2B,
                   const std::vector<int32_t>& B2S) {
  Offset = std::max(Offset, 0);
  if (Offset < Zoomed && !B2S.empty() && SliceLen > 0 && Offset < int32_t(S2B.size())) {
    const int32_t b = S2B[size_t(Offset)];
    if (b < int32_t(B2S.size())) return B2S[size_t(b)];
  }
  return Offset;
}
}  // namespace

int32_t TVoradIrView::SnapViewX(int32_t Offset) { return SnapOffset(Offset, ZoomedWidth, FS2BSliceLenX, FS2BX, FB2SX); }
int32_t TVoradIrView::SnapViewY(int32_t Offset) {
  return SnapOffset(Offset, ZoomedHeight, FS2BSliceLenY, FS2BY, FB2SY);
}

// --- composition --------------------------------------------------------------------------------

void TVoradIrView::PaintToBackBuffer(TIEBitmap* Dest, bool, bool DrawBackground, const int32_t* ClipRect) {
  SyncLayers();
  GetVisibleBitmapRect();
  BuildZoomTables();
  if (Designing() || FIEBitmap->Width() == 0 || FIEBitmap->Height() == 0) return;
  if (FIEBitmap->HasAlphaChannel()) {
    TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
    if (alpha->Width() != FIEBitmap->Width() || alpha->Height() != FIEBitmap->Height()) return;
  }
  const int32_t dw = Dest->Width(), dh = Dest->Height();
  auto paintBackground = [&] {
    bool handled = false;
    const platform::TRect all = platform::Rect(0, 0, dw, dh);
    if (OnDrawBackground.Assigned()) OnDrawBackground(this, Dest->GetCanvas(), all, handled);
    if (handled) return;
    if (FBackgroundStyle == iebsSolid) {
      // A plain fill needs no canvas: write the rows.
      const uint32_t rgb = platform::ColorToRGB(Background());
      const uint8_t px[3] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
      const int32_t x1 = ClipRect ? std::max(ClipRect[0], 0) : 0, y1 = ClipRect ? std::max(ClipRect[1], 0) : 0;
      const int32_t x2 = ClipRect ? std::min(ClipRect[2], dw - 1) : dw - 1;
      const int32_t y2 = ClipRect ? std::min(ClipRect[3], dh - 1) : dh - 1;
      for (int32_t y = y1; y <= y2; ++y) {
        auto* row = static_cast<uint8_t*>(Dest->ScanLine(y));
        for (int32_t x = x1; x <= x2; ++x) std::memcpy(row + 3 * size_t(x), px, 3);
      }
      return;
    }
    IEPaintBackground(false, Dest->GetCanvas(), Dest->Location() == ieTBitmap ? Dest->GetTBitmap() : nullptr,
                      FBackgroundStyle, Background(), 0, 0, dw, dh, ImageOffsetX, ImageOffsetY,
                      ImageOffsetX + VisibleScreenWidth, ImageOffsetY + VisibleScreenHeight);
  };

  bool first = true;
  for (size_t i = 0; i < FLayers.size(); ++i) {
    TIELayer& L = *FLayers[i];
    TIEBitmap* S = L.Bitmap;
    if (!L.Visible || VisibleScreenWidth == 0 || VisibleScreenHeight == 0) continue;
    if (S->Width() < LayersMinDrawSize && S->Height() < LayersMinDrawSize) continue;
    if (first && DrawBackground) {
      // Nothing to paint when the first layer covers the whole buffer opaquely.
      const bool opaque = !FEnableAlphaChannel || !S->HasAlphaChannel() || S->GetAlphaChannel()->Full;
      if (ImageOffsetX >= 1 || ImageOffsetY >= 1 || VisibleScreenWidth < dw || VisibleScreenHeight < dh ||
          L.Opacity <= 254 || !opaque)
        paintBackground();
    }
    TResampleFilter filter = L.UseResampleFilter ? L.ResampleFilter : FZoomFilter;
    if (DelayZoomCountdown > 0 || (L.Width == 0 && L.Height == 0 && ZoomX == 100 && ZoomY == 100)) filter = rfNone;
    const bool reuse = first && FBackgroundStyle == iebsSolid;
    if (FLayers.size() == 1 && L.Width == 0 && L.Height == 0 && L.PosX == 0 && L.PosY == 0) {
      // The view's own slices are the index tables; at 100 % they are the identity, and without
      // them the rows are copied whole.
      const bool identity = ZoomX == 100 && ZoomY == 100;
      FColumnSlice.clear();
      FRowSlice.clear();
      if (!identity) {
        FColumnSlice.assign(FS2BX.begin() + FS2BSliceX, FS2BX.begin() + FS2BSliceX + VisibleScreenWidth);
        FRowSlice.assign(FS2BY.begin() + FS2BSliceY, FS2BY.begin() + FS2BSliceY + VisibleScreenHeight);
      }
      S->StretchRectTo(Dest, nullptr, &FColumnSlice, &FRowSlice, ClipRect, ImageOffsetX, ImageOffsetY,
                       VisibleScreenWidth, VisibleScreenHeight, VisibleBitmapLeft, VisibleBitmapTop,
                       VisibleBitmapWidth, VisibleBitmapHeight, FEnableAlphaChannel, reuse, L.Opacity, filter, true,
                       L.BlendOperation);
      L.ScreenRect = platform::Rect(ImageOffsetX, ImageOffsetY, ImageOffsetX + VisibleScreenWidth,
                                    ImageOffsetY + VisibleScreenHeight);
      const int32_t drawn[8] = {ImageOffsetX,      ImageOffsetY,     VisibleScreenWidth, VisibleScreenHeight,
                                VisibleBitmapLeft, VisibleBitmapTop, VisibleBitmapWidth, VisibleBitmapHeight};
      std::copy(drawn, drawn + 8, L.DrawnRect);
    } else {
      // A placed layer: its corners through the conversions, nudged onto its own pixels.
      auto edgeX = [&](int32_t B) {
        int32_t x = BitmapToScreenX(B);
        if (ScreenToBitmapX(x) < B) ++x;
        else if (ScreenToBitmapX(x) > B) --x;
        return x;
      };
      auto edgeY = [&](int32_t B) {
        int32_t y = BitmapToScreenY(B);
        if (ScreenToBitmapY(y) < B) ++y;
        else if (ScreenToBitmapY(y) > B) --y;
        return y;
      };
      const int32_t x0 = edgeX(L.PosX), y0 = edgeY(L.PosY);
      const int32_t sw = edgeX(L.PosX + L.GetWidth()) - x0, sh = edgeY(L.PosY + L.GetHeight()) - y0;
      L.ScreenRect = platform::Rect(x0, y0, x0 + sw, y0 + sh);
      S->StretchRectTo(Dest, nullptr, nullptr, nullptr, ClipRect, x0, y0, sw, sh, 0, 0, S->Width(), S->Height(),
                       FEnableAlphaChannel, reuse, L.Opacity, filter, true, L.BlendOperation);
      const int32_t drawn[8] = {x0, y0, sw, sh, 0, 0, S->Width(), S->Height()};
      std::copy(drawn, drawn + 8, L.DrawnRect);
    }
    first = false;
  }
  if (first && DrawBackground) paintBackground();
}

// --- painting ------------------------------------------------------------------------------------------

void TVoradIrView::CopyBackBufferToSurface(const platform::TRect& R) {
  platform::TWindowSurface& surface = Surface();
  const int32_t w = std::min({R.Width(), ExtentX(), surface.Width() - R.Left, FBackBuffer->Width() - R.Left});
  const int32_t h = std::min({R.Height(), ExtentY(), surface.Height() - R.Top, FBackBuffer->Height() - R.Top});
  if (w <= 0 || h <= 0 || R.Left < 0 || R.Top < 0) return;
  for (int32_t y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(FBackBuffer->ScanLine(R.Top + y)) + 3 * size_t(R.Left);
    uint32_t* d = surface.Scanline(R.Top + y) + R.Left;
    for (int32_t x = 0; x < w; ++x, s += 3)
      d[x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | uint32_t(s[0]);
  }
}

void TVoradIrView::BlitBackBuffer(const platform::TRect& R) {
  if (!HasParentWindow() && !PaintOffscreen) return;
  const int32_t ex = ExtentX(), ey = ExtentY();
  if (FBackBuffer->Width() != ex || FBackBuffer->Height() != ey) {
    FBackBuffer->Allocate(ex, ey, ie24RGB);
    BackBufferDirty = true;
  }
  if (BackBufferDirty) {
    const int32_t clip[4] = {R.Left, R.Top, R.Right - 1, R.Bottom - 1};
    PaintToBackBuffer(FBackBuffer.get(), true, true, FullRepaint ? nullptr : clip);
    if (OnDrawBackBuffer.Assigned()) OnDrawBackBuffer(this);
    BackBufferDirty = false;
  }
  // True-colour screens take the plain block copy.
  CopyBackBufferToSurface(platform::Rect(R.Left, R.Top, R.Left + std::min(R.Width(), ex),
                                         R.Top + std::min(R.Height(), ey)));
}

void TVoradIrView::Paint() {
  if (!HandleAllocated() || ((!HasParentWindow() || ExtentX() == 0 || ExtentY() == 0) && !PaintOffscreen)) return;
  platform::TCanvas* canvas = Canvas();  // sizes the surface to the client area
  try {
    if (Designing()) {
      IEPaintBackground(true, canvas, nullptr, FBackgroundStyle, Background(), 0, 0, Width(), Height(), 0, 0, 0, 0);
    } else {
      if (PaintLockCount == 0 && FBackBuffer) {
        platform::TRect r = platform::Rect(0, 0, ExtentX(), ExtentY());
        if (!FullRepaint) {
          r = canvas->ClipRect();
          if (r.Right == 0) r.Right = ExtentX();
          if (r.Bottom == 0) r.Bottom = ExtentY();
        }
        BlitBackBuffer(r);
        if (OnDrawCanvas.Assigned()) OnDrawCanvas(this, canvas, platform::Rect(0, 0, ExtentX(), ExtentY()));
      }
      FullRepaint = false;
      if (OnPaint.Assigned()) OnPaint(this);
    }
  } catch (const std::exception&) {
    // A failed composition leaves the window as it was; the rest of the paint goes on.
  }
  // Painted outside the paint message: the desktop shows the new surface at its next
  // refresh, without painting it again.
  if (!FInPaintMessage) {
    Invalidate();
    FPaintPending = false;
  }
}

void TVoradIrView::InvalidateArea(const platform::TRect&) {
  BackBufferDirty = true;
  Invalidate();
}

}  // namespace imaging
