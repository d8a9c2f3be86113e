// Composition of TVoradIrView: background, layers (placed, stretched, rotated, masked,
// magnified, blended) and decorations into a 24-bit image, and the merging of layers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "imaging/processing/ie_geometry_ops.h"
#include "imaging/processing/ie_work_image.h"
#include "imaging/processing/resample/ie_resample.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/dc.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {
int32_t Trunc(double V) { return std::isfinite(V) ? int32_t(std::trunc(V)) : 0; }
int32_t Round(double V) { return std::isfinite(V) ? int32_t(std::nearbyint(V)) : 0; }

// What the mask step changed on a layer's image, to be put back after drawing it.
struct TMaskState {
  bool Applied = false;
  TIEBitmap* SavedAlpha = nullptr;
  TIEBitmap* Combined = nullptr;
};
}  // namespace

// --- background --------------------------------------------------------------------------------

void TVoradIrView::PaintLayerBackground(TIEBitmap* Dest, const int32_t* ClipRect) {
  const int32_t dw = Dest->Width(), dh = Dest->Height();
  const platform::TRect all = platform::Rect(0, 0, dw, dh);
  platform::TGraphic* wall = FWallPaper->Graphic();
  if (FBackgroundStyle == iebsSolid && (!wall || wall->Empty()) && !OnDrawBackground.Assigned()) {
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
  platform::TCanvas* canvas = Dest->GetCanvas();
  if (!canvas) return;
  if (ClipRect) platform::IntersectClipRect(canvas->Handle(), ClipRect[0], ClipRect[1], ClipRect[2] + 1, ClipRect[3] + 1);
  bool handled = false;
  OnDrawBackground(this, canvas, all, handled);
  if (!handled)
    IEPaintBackground(false, canvas, Dest->GetTBitmap(), FBackgroundStyle, Background(), 0, 0, dw, dh, ImageOffsetX,
                      ImageOffsetY, ImageOffsetX + VisibleScreenWidth, ImageOffsetY + VisibleScreenHeight,
                      ChessboardSize, ChessboardBrushStyle, GradientEndColor, FWallPaper.get(), FWallPaperStyle);
  if (ClipRect) platform::SelectClipRgn(canvas->Handle(), nullptr);
}

// --- masks ---------------------------------------------------------------------------------------

namespace {

// Installs the layer's combined alpha (the mask's grey levels capped by the layer's own
// alpha, and in outside mode 1 the outside value beyond layer 0) as the image's alpha.
TMaskState ApplyMask(TIELayer& L, TIELayer& M, uint8_t OutsideMode, int32_t OutsideValue, int32_t Layer0Width,
                     int32_t Layer0Height) {
  TMaskState st;
  TIEBitmap* S = L.Bitmap;
  st.Applied = true;
  if (L.AlphaCache) {
    st.SavedAlpha = S->HasAlphaChannel() ? S->GetAlphaChannel() : nullptr;
    st.Combined = L.AlphaCache;
    S->SetAlphaChannelRef(L.AlphaCache);
    return st;
  }
  TIEBitmap* mb = M.Bitmap;
  if (mb->PixelFormat() != ie8g) {
    mb->RemoveAlphaChannel();
    IEConvertWorkImage(*mb, ie8g);
  }
  TIEBitmap* own = S->GetAlphaChannel();
  auto combined = std::make_unique<TIEBitmap>();
  IEAllocateWorkImage(*combined, own->Width(), own->Height(), ie8g);
  st.SavedAlpha = own;
  auto* n = combined.release();
  st.Combined = n;
  const int32_t sw = S->Width(), sh = S->Height(), mw = mb->Width(), mh = mb->Height();
  if (sw > 0 && sh > 0 && mw > 0 && mh > 0) {
    const double kL = double(L.GetWidth()) / sw, kM = double(M.GetWidth()) / mw;
    const double kLy = double(L.GetHeight()) / sh, kMy = double(M.GetHeight()) / mh;
    const bool mode1 = OutsideMode == 1;
    std::vector<int32_t> cols(static_cast<size_t>(sw));
    std::vector<uint8_t> inside(static_cast<size_t>(sw));
    for (int32_t j = 0; j < sw; ++j) {
      cols[size_t(j)] = Round((j * kL + L.PosX - M.PosX) / kM);
      const int32_t x = Round(cols[size_t(j)] * kM) + L.PosX;
      inside[size_t(j)] = !mode1 || (x >= 0 && x <= Layer0Width);
    }
    const uint8_t outside = uint8_t(std::clamp(OutsideValue, 0, 255));
    for (int32_t r = 0; r < std::min(sh, n->Height()); ++r) {
      const int32_t q = Round((r * kLy + L.PosY - M.PosY) / kMy);
      auto* dst = static_cast<uint8_t*>(n->ScanLine(r));
      const int32_t rowY = Round(q * kMy) + L.PosY;
      if (mode1 && (rowY < 0 || rowY > Layer0Height)) {
        std::memset(dst, outside, size_t(n->Width()));
        continue;
      }
      // What the mask does not cover is hidden: rows and columns outside it take 0.
      const bool rowIn = q >= 0 && q < mh;
      const auto* mrow = static_cast<const uint8_t*>(mb->ScanLine(std::clamp(q, 0, mh - 1)));
      const auto* arow = static_cast<const uint8_t*>(own->ScanLine(r));
      for (int32_t j = 0; j < std::min(sw, n->Width()); ++j) {
        const int32_t c = cols[size_t(j)];
        const uint8_t v = !inside[size_t(j)] ? outside : (rowIn && c >= 0 && c < mw) ? mrow[c] : 0;
        dst[j] = std::min(v, arow[j]);
      }
    }
  }
  S->SetAlphaChannelRef(n);
  return st;
}

// Gives the image its own alpha back and keeps the combined one as the layer's cache.
void UndoMask(TIELayer& L, TMaskState& St) {
  if (!St.Applied) return;
  L.Bitmap->SetAlphaChannelRef(St.SavedAlpha);
  if (L.AlphaCache != St.Combined) {
    delete L.AlphaCache;
    L.AlphaCache = St.Combined;
  }
}

}  // namespace

// --- magnifier -----------------------------------------------------------------------------------

// The magnifier's image takes its shown size, held to what the destination can show (more
// pixels would only be stretched down again) and to the memory budget: a shown size from a
// layers file may be anything up to 2^24 a side. The area it enlarges goes by the shown size.
void TVoradIrView::Magnify(TIEBitmap* Dest, TIELayer& L, TResampleFilter Filter) {
  TIEBitmap* S = L.Bitmap;
  if (LayerGrip == 0 && L.Width > 0 && L.Height > 0) {
    int32_t tw = std::min(L.Width, std::max(Dest->Width(), 1)), th = std::min(L.Height, std::max(Dest->Height(), 1));
    const int64_t budget = IELoadBudgetPixels(std::max(S->BitCount(), 1));
    if (int64_t(tw) * th > budget) {
      const double k = std::sqrt(double(budget) / (double(tw) * th));
      tw = std::max(1, Trunc(tw * k));
      th = std::max(1, Trunc(th * k));
    }
    // A size that cannot be made leaves the image as it was.
    if ((S->Width() != tw && !S->SetWidth(tw)) || (S->Height() != th && !S->SetHeight(th))) return;
  }
  const int32_t w = S->Width(), h = S->Height();
  if (w <= 0 || h <= 0) return;
  const int32_t W = L.Width > 0 ? L.Width : w, H = L.Height > 0 ? L.Height : h;
  const double rate = L.Magnifier.Rate;
  const int32_t sw = Trunc(W / (rate / ZoomXFactor)), sh = Trunc(H / (rate / ZoomYFactor));
  const int32_t cx = BitmapToScreenX(L.PosX) + Trunc(W * ZoomXFactor / 2);
  const int32_t cy = BitmapToScreenY(L.PosY) + Trunc(H * ZoomYFactor / 2);
  const platform::TRect area = platform::Rect(cx - sw / 2, cy - sh / 2, cx + sw - sw / 2, cy + sh - sh / 2);
  // The enlarged picture is written as 24-bit rows: an image that cannot take them (8-bit grey
  // in a GUI bitmap, as a mask layer's is made) is not magnified.
  if (S->PixelFormat() != ie24RGB && (!S->SetPixelFormat(ie24RGB) || S->PixelFormat() != ie24RGB)) return;
  if (L.Magnifier.Source == 1) {
    // What is composed so far under the layer, stretched onto the whole image.
    const int32_t aw = area.Width(), ah = area.Height();
    for (int32_t y = 0; y < h; ++y) {
      auto* d = static_cast<uint8_t*>(S->ScanLine(y));
      const int32_t sy = area.Top + (ah > 0 ? int32_t(int64_t(y) * ah / h) : 0);
      const bool rowIn = sy >= 0 && sy < Dest->Height();
      const auto* s = rowIn ? static_cast<const uint8_t*>(Dest->ScanLine(sy)) : nullptr;
      for (int32_t x = 0; x < w; ++x) {
        const int32_t sx = area.Left + (aw > 0 ? int32_t(int64_t(x) * aw / w) : 0);
        if (s && sx >= 0 && sx < Dest->Width())
          std::memcpy(d + 3 * size_t(x), s + 3 * size_t(sx), 3);
        else
          std::memset(d + 3 * size_t(x), 0, 3);
      }
    }
  } else {
    const int32_t x0 = ScreenToBitmapX(area.Left), y0 = ScreenToBitmapY(area.Top);
    const int32_t x1 = ScreenToBitmapX(area.Right), y1 = ScreenToBitmapY(area.Bottom);
    const int32_t bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    TIEBitmap* base = FLayers[0]->Bitmap;
    // A source area that crosses layer 0's edge keeps the previous content.
    if (x0 >= 0 && y0 >= 0 && x0 + bw < base->Width() && y0 + bh < base->Height()) {
      S->Fill(0);
      base->StretchTo(S, 0, 0, w, h, x0, y0, bw, bh, 255, Filter, 0);
    }
  }
  TIEBitmap* a = S->GetAlphaChannel();
  if (L.Magnifier.Shape == 0) {
    a->Fill(255);
  } else {
    a->Fill(0);
    a->Full = false;
    // The ellipse inscribed in (0, 0, w - 1, h - 1), right and bottom edges left out.
    const double rx = (w - 1) / 2.0, ry = (h - 1) / 2.0;
    for (int32_t y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(a->ScanLine(y));
      for (int32_t x = 0; x < w; ++x) {
        const double dx = rx > 0 ? (x + 0.5 - rx) / rx : 0, dy = ry > 0 ? (y + 0.5 - ry) / ry : 0;
        if (dx * dx + dy * dy <= 1) row[x] = 255;
      }
    }
  }
}

// --- one layer --------------------------------------------------------------------------------

void TVoradIrView::DrawLayer(TIEBitmap* Dest, int32_t i, bool First, const int32_t* ClipRect) {
  TIELayer& L = *FLayers[size_t(i)];
  TIEBitmap* S = L.Bitmap;
  const int32_t count = GetLayerCount();
  TResampleFilter filter = L.UseResampleFilter ? L.ResampleFilter : FZoomFilter;
  if (DelayZoomCountdown > 0 || (L.Width == 0 && L.Height == 0 && ZoomX == 100 && ZoomY == 100)) filter = rfNone;
  const bool reuse = First && FBackgroundStyle == iebsSolid;
  const int32_t opacity = L.Opacity;

  if (LayersFitToLargest || (count == 1 && L.Width == 0 && L.Height == 0 && L.PosX == 0 && L.PosY == 0)) {
    // The view's own slices are the index tables; at 100 % they are the identity, and without
    // them the rows are copied whole.
    const bool identity = ZoomX == 100 && ZoomY == 100;
    FColumnSlice.clear();
    FRowSlice.clear();
    if (!identity && int32_t(FS2BX.size()) == VisibleScreenWidth && int32_t(FS2BY.size()) == VisibleScreenHeight &&
        !FS2BX.empty() && !FS2BY.empty()) {
      FColumnSlice = FS2BX;
      FRowSlice = FS2BY;
    }
    S->StretchRectTo(Dest, nullptr, &FColumnSlice, &FRowSlice, ClipRect, ImageOffsetX, ImageOffsetY,
                     VisibleScreenWidth, VisibleScreenHeight, VisibleBitmapLeft, VisibleBitmapTop, VisibleBitmapWidth,
                     VisibleBitmapHeight, FEnableAlphaChannel, reuse, opacity, filter, true, L.BlendOperation);
    L.ScreenRect = platform::Rect(ImageOffsetX, ImageOffsetY, ImageOffsetX + VisibleScreenWidth,
                                  ImageOffsetY + VisibleScreenHeight);
    const int32_t drawn[8] = {ImageOffsetX,      ImageOffsetY,     VisibleScreenWidth, VisibleScreenHeight,
                              VisibleBitmapLeft, VisibleBitmapTop, VisibleBitmapWidth, VisibleBitmapHeight};
    std::copy(drawn, drawn + 8, L.DrawnRect);
  } else {
    // A rotated layer is drawn from a turned copy of its shown size; its placement for this
    // pass is the turned copy's, and is put back afterwards. As the magnifier's image, the
    // copy is held to what the destination shows (the zoom, the destination's size) and to
    // the memory budget, scaled alike on both axes so that the turn keeps its angles: a shown
    // size of thousands of pixels would otherwise be turned in full on every paint.
    std::unique_ptr<TIEBitmap> turned;
    const int32_t savedW = L.Width, savedH = L.Height, savedX = L.PosX, savedY = L.PosY;
    if (L.Rotation() != 0) {
      const int32_t w = L.GetWidth(), h = L.GetHeight();
      double k = std::min({1.0, ZoomXFactor, ZoomYFactor, double(std::max(Dest->Width(), 1)) / std::max(w, 1),
                           double(std::max(Dest->Height(), 1)) / std::max(h, 1)});
      const int64_t budget = IELoadBudgetPixels(std::max(S->BitCount(), 24));
      if (double(w) * k * (double(h) * k) > double(budget))
        k *= std::sqrt(double(budget) / (double(w) * k * (double(h) * k)));
      const int32_t rw = k < 1 ? std::max(1, Trunc(w * k)) : std::max(w, 1);
      const int32_t rh = k < 1 ? std::max(1, Trunc(h * k)) : std::max(h, 1);
      TIEBitmap r;
      IEAllocateWorkImage(r, rw, rh, S->PixelFormat());
      IEResampleBitmap(S, &r, rfNone, nullptr, {});
      r.GetAlphaChannel();
      turned = std::make_unique<TIEBitmap>();
      IERotateTo(&r, turned.get(), Background(), nullptr, {}, L.Rotation());
      IERotateTo(r.GetAlphaChannel(), turned->GetAlphaChannel(), 0, nullptr, {}, L.Rotation());
      turned->GetAlphaChannel()->Full = false;
      S = turned.get();
      // The turned copy's size in image pixels, whatever the copy was made at.
      L.Width = k < 1 ? Round(S->Width() * double(w) / rw) : S->Width();
      L.Height = k < 1 ? Round(S->Height() * double(h) / rh) : S->Height();
      platform::TPoint c[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
      IERotatePoints(c, 3, Trunc(w * L.RotationCenterX), Trunc(h * L.RotationCenterY), L.Rotation());
      int32_t minX = c[0].X, minY = c[0].Y;
      for (int k = 0; k < 4; ++k) {
        minX = std::min(minX, c[k].X);
        minY = std::min(minY, c[k].Y);
        L.DrawnCorners[k] = platform::TPoint{Trunc((c[k].X + savedX) * ZoomXFactor) + ImageOffsetX - ViewX,
                                             Trunc((c[k].Y + savedY) * ZoomYFactor) + ImageOffsetY - ViewY};
      }
      L.PosX = savedX + minX;
      L.PosY = savedY + minY;
    }
    if (i > 0 && L.Magnifier.Enabled && L.Magnifier.Rate >= 1) Magnify(Dest, L, filter);

    // The layer's corners through the conversions, nudged onto its own pixels. Zoomed far in,
    // a corner may lie past the 32-bit range, where the conversions saturate: the nudge and the
    // sizes stay inside it.
    auto edgeX = [&](int32_t B) {
      int32_t x = BitmapToScreenX(B);
      if (ScreenToBitmapX(x) < B && x < INT32_MAX) ++x;
      else if (ScreenToBitmapX(x) > B && x > INT32_MIN) --x;
      return x;
    };
    auto edgeY = [&](int32_t B) {
      int32_t y = BitmapToScreenY(B);
      if (ScreenToBitmapY(y) < B && y < INT32_MAX) ++y;
      else if (ScreenToBitmapY(y) > B && y > INT32_MIN) --y;
      return y;
    };
    const int32_t W = L.Width != 0 ? L.Width : S->Width(), H = L.Height != 0 ? L.Height : S->Height();
    int32_t x0 = edgeX(L.PosX), y0 = edgeY(L.PosY);
    int32_t sw = platform::Sat32(int64_t(edgeX(platform::Sat32(int64_t(L.PosX) + W))) - x0);
    int32_t sh = platform::Sat32(int64_t(edgeY(platform::Sat32(int64_t(L.PosY) + H))) - y0);
    int32_t srcX = 0, srcY = 0, srcW = S->Width(), srcH = S->Height();
    L.ScreenRect = platform::Rect(x0, y0, x0 + sw, y0 + sh);
    if (L.ClipToBackground && W > 0 && H > 0) {
      const int32_t w0 = FLayers[0]->Bitmap->Width(), h0 = FLayers[0]->Bitmap->Height();
      const auto span = [](int32_t To, int32_t From) { return platform::Sat32(int64_t(To) - From); };
      const int64_t shownW = int64_t(L.ScreenRect.Right) - L.ScreenRect.Left;
      const int64_t shownH = int64_t(L.ScreenRect.Bottom) - L.ScreenRect.Top;
      if (ScreenToBitmapX(x0) < 0) {
        srcX = -Trunc(double(S->Width()) / W * L.PosX);
        srcW = S->Width() - srcX;
        x0 = BitmapToScreenX(0);
        sw = span(BitmapToScreenX(L.PosX + W), x0);
      }
      if (ScreenToBitmapY(y0) < 0) {
        srcY = -Trunc(double(S->Height()) / H * L.PosY);
        srcH = S->Height() - srcY;
        y0 = BitmapToScreenY(0);
        sh = span(BitmapToScreenY(L.PosY + H), y0);
      }
      if (w0 < ScreenToBitmapX(platform::Sat32(int64_t(x0) + sw)) && shownW != 0) {
        sw = span(BitmapToScreenX(w0), x0);
        srcW = platform::TruncSat32(double(S->Width()) / double(shownW) * sw);
      }
      if (h0 < ScreenToBitmapY(platform::Sat32(int64_t(y0) + sh)) && shownH != 0) {
        sh = span(BitmapToScreenY(h0), y0);
        srcH = platform::TruncSat32(double(S->Height()) / double(shownH) * sh);
      }
    }
    FLayerColumns.clear();
    FLayerRows.clear();
    S->StretchRectTo(Dest, nullptr, &FLayerColumns, &FLayerRows, ClipRect, x0, y0, sw, sh, srcX, srcY, srcW, srcH,
                     FEnableAlphaChannel, reuse, opacity, filter, true, L.BlendOperation);
    const int32_t drawn[8] = {x0, y0, sw, sh, srcX, srcY, srcW, srcH};
    std::copy(drawn, drawn + 8, L.DrawnRect);
    if (turned) {
      L.Width = savedW;
      L.Height = savedH;
      L.PosX = savedX;
      L.PosY = savedY;
    }
  }

}

bool TVoradIrView::DrawLayerDecorations(TIEBitmap* Dest, int32_t i) {
  // The box and grip events may remove layers: nothing of layer i is read after that.
  const uint64_t removals = FLayersRemovals;
  auto held = [&] { return removals == FLayersRemovals; };
  platform::TBitmap* bmp = Dest->GetTBitmap();
  if (FLayers[size_t(i)]->ShowBox) {
    if (i == FLayersCurrent) {
      if (MouseInteract & (miMoveLayers | miResizeLayers)) DrawLayerBox(bmp, i);
      if (!held()) return false;
      if ((MouseInteract & miResizeLayers) && !FLayers[size_t(i)]->Locked) DrawLayerGrips(bmp, i);
      if (!held()) return false;
      if (MouseInteract & miRotateLayers) DrawLayerRotationCenter(bmp, i);
    } else if (ShowAllLayerBoxes) {
      DrawLayerBox(bmp, i);
      if (!held()) return false;
    }
  }
  if (FLayers[size_t(i)]->ShadeOutside && i == FLayersCurrent) ShadeOutsideLayer(bmp, i);
  return true;
}

// --- the whole picture ----------------------------------------------------------------------------

void TVoradIrView::PaintOutsideLayer0(TIEBitmap* Dest) {
  if (LayersOutsideMode != 2 && LayersOutsideMode != 3) return;
  const int32_t* d = FLayers[0]->DrawnRect;
  const int32_t l = d[0], t = d[1], r = d[0] + d[2], b = d[1] + d[3];
  const int32_t add = LayersOutsideValue;
  for (int32_t y = 0; y < Dest->Height(); ++y) {
    auto* row = static_cast<uint8_t*>(Dest->ScanLine(y));
    for (int32_t x = 0; x < Dest->Width(); ++x) {
      uint8_t* p = row + 3 * size_t(x);
      if (LayersOutsideMode == 2) {
        if ((x < l || x > r || y < t || y > b) && (x + y) % 2 == 0) p[0] = p[1] = p[2] = 128;
      } else if (x < l || x >= r || y < t || y >= b) {
        for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::clamp(p[k] + add, 0, 255));
      }
    }
  }
}

void TVoradIrView::PaintToBackBuffer(TIEBitmap* Dest, bool DrawDecorations, bool DrawBackground,
                                     const int32_t* ClipRect) {
  SyncLayers();
  GetVisibleBitmapRect();
  BuildZoomTables();
  if (Designing() || FIEBitmap->Width() == 0 || FIEBitmap->Height() == 0) return;
  if (FIEBitmap->HasAlphaChannel()) {
    TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
    if (alpha->Width() != FIEBitmap->Width() || alpha->Height() != FIEBitmap->Height()) return;
  }
  // Every step below writes 24-bit pixels.
  if (Dest->PixelFormat() != ie24RGB && (!Dest->ConvertToPixelFormat(ie24RGB) || Dest->PixelFormat() != ie24RGB))
    return;
  const int32_t dw = Dest->Width(), dh = Dest->Height();
  const int32_t count = GetLayerCount();
  // A draw event that removes layers ends this paint; the removal asks for another.
  const uint64_t removals = FLayersRemovals;
  bool first = true;
  for (int32_t i = 0; i < count; ++i) {
    TIELayer& L = *FLayers[size_t(i)];
    TIEBitmap* S = L.Bitmap;
    if (!L.Visible || VisibleScreenWidth == 0 || VisibleScreenHeight == 0) continue;
    if (S->Width() < LayersMinDrawSize && S->Height() < LayersMinDrawSize) continue;

    TIELayer* mask = nullptr;
    std::unique_ptr<TIELayer> outsideMask;
    if (i + 1 < count && FLayers[size_t(i) + 1]->IsMask && !L.IsMask && L.Rotation() == 0) {
      mask = FLayers[size_t(i) + 1].get();
    } else if (i > 0 && LayersOutsideMode == 1) {
      outsideMask = std::make_unique<TIELayer>(nullptr, nullptr, false);
      IEAllocateWorkImage(*outsideMask->Bitmap, S->Width(), S->Height(), ie8g);
      outsideMask->Bitmap->Fill(255);
      outsideMask->PosX = L.PosX;
      outsideMask->PosY = L.PosY;
      outsideMask->Width = L.Width;
      outsideMask->Height = L.Height;
      mask = outsideMask.get();
    }
    const int32_t layer0W = FLayers[0]->Bitmap->Width(), layer0H = FLayers[0]->Bitmap->Height();
    {
      // The mask is on the layer for the length of its drawing, and comes off however that ends.
      TMaskState maskState;
      const platform::TScopeExit unmask([&] { UndoMask(L, maskState); });
      if (mask) maskState = ApplyMask(L, *mask, LayersOutsideMode, LayersOutsideValue, layer0W, layer0H);
      if (first && DrawBackground) {
        // Nothing to paint when the first layer covers the whole buffer opaquely.
        const bool opaque = !FEnableAlphaChannel || !S->HasAlphaChannel() || S->GetAlphaChannel()->Full;
        if (ImageOffsetX >= 1 || ImageOffsetY >= 1 || VisibleScreenWidth < dw || VisibleScreenHeight < dh ||
            L.Opacity <= 254 || !opaque) {
          // The background event may remove layers, this one or its mask too: the mask comes
          // off first (kept in the layer's cache) and goes back on only while both remain.
          UndoMask(L, maskState);
          maskState = TMaskState();
          PaintLayerBackground(Dest, ClipRect);
          if (removals != FLayersRemovals) return;
          if (mask) maskState = ApplyMask(L, *mask, LayersOutsideMode, LayersOutsideValue, layer0W, layer0H);
        }
      }
      DrawLayer(Dest, i, first, ClipRect);
    }
    first = false;
    if (DrawDecorations && !DrawLayerDecorations(Dest, i)) return;
  }
  PaintOutsideLayer0(Dest);
  if (first && DrawBackground) PaintLayerBackground(Dest, ClipRect);
  if (DrawDecorations) {
    DrawSelectionShading(Dest->GetTBitmap());
    DrawPixelGrid(Dest->GetTBitmap());
  }
}

// --- merging ------------------------------------------------------------------------------------------

bool TVoradIrView::RenderLayersTo(TIEBitmap* Dest) {
  SyncLayers();
  TIELayer& base = *FLayers[0];
  // Summed wide: positions and sizes read from a file may be anything.
  int64_t right = int64_t(base.PosX) + base.GetWidth(), bottom = int64_t(base.PosY) + base.GetHeight();
  int64_t ox = 0, oy = 0;
  for (const auto& l : FLayers) {
    if (!l->ClipToBackground) {
      right = std::max(right, int64_t(l->PosX) + l->GetWidth());
      bottom = std::max(bottom, int64_t(l->PosY) + l->GetHeight());
    }
    ox = std::max(ox, -int64_t(l->PosX));
    oy = std::max(oy, -int64_t(l->PosY));
  }
  const int64_t width = right + ox, height = bottom + oy;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
  const int32_t w = int32_t(width), h = int32_t(height);
  if (Dest->PixelFormat() == ieNull || Dest->Width() <= 0 || Dest->Height() <= 0) {
    if (!Dest->Allocate(w, h, ie24RGB)) return false;
    Dest->Fill(double(platform::ColorToRGB(Background())));
  } else if (!Dest->ResizeCanvas(w, h, double(platform::ColorToRGB(Background())), 255, 0, 0)) {
    return false;
  }
  if (Dest->Width() != w || Dest->Height() != h) return false;
  if (Dest->PixelFormat() != ie24RGB && !Dest->SetPixelFormat(ie24RGB)) return false;

  std::exception_ptr raised;
  {
    // The composition (and its handlers) sees the identity geometry; the view's own comes back
    // however it ends. The composition's own refresh of the visible region must not undo it:
    // it is computed from these values.
    const double zx = ZoomX, zy = ZoomY;
    const int32_t vx = ViewX, vy = ViewY, bw = BitmapWidth, bh = BitmapHeight;
    const int32_t iox = ImageOffsetX, ioy = ImageOffsetY, dspw = DisplayWidth, dsph = DisplayHeight;
    const int32_t zw = ZoomedWidth, zh = ZoomedHeight;
    const platform::TScopeExit restore([&] {
      BitmapWidth = bw;
      BitmapHeight = bh;
      ViewX = vx;
      ViewY = vy;
      ZoomX = zx;
      ZoomY = zy;
      FixScrollFactors();
      ImageOffsetX = iox;
      ImageOffsetY = ioy;
      DisplayWidth = dspw;
      DisplayHeight = dsph;
      ZoomedWidth = zw;
      ZoomedHeight = zh;
    });
    ZoomX = ZoomY = 100;
    FixScrollFactors();
    ViewX = ViewY = 0;
    ImageOffsetX = int32_t(ox);
    ImageOffsetY = int32_t(oy);
    DisplayWidth = ZoomedWidth = base.Bitmap->Width();
    DisplayHeight = ZoomedHeight = base.Bitmap->Height();
    try {
      PaintToBackBuffer(Dest, false, false, nullptr);
    } catch (...) {
      raised = std::current_exception();
    }
  }
  // The view is brought back to its own geometry either way; a raise is passed on after.
  {
    const platform::TRollback<bool> quiet(InvalidateOnUpdate, false);
    Update();
  }
  if (raised) std::rethrow_exception(raised);
  return true;
}

bool TVoradIrView::FlattenLayers() {
  SyncLayers();
  TIEBitmap merged;
  if (!merged.Allocate(FIEBitmap->Width(), FIEBitmap->Height(), ie24RGB)) return false;
  merged.Fill(double(platform::ColorToRGB(Background())));
  if (!RenderLayersTo(&merged)) return false;
  RemoveExtraLayers();
  // The merge's storage is handed over, not copied, where the image's rows are laid out alike.
  if (!FIEBitmap->TakeImage(merged)) return false;
  Update();
  return true;
}

}  // namespace imaging
