// Painting of TVoradIrView: the coordinate tables, the copy of the back buffer onto the
// window and what is drawn over it (the user's drawing, the version text, the hint).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/io/ie_io.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "imaging/processing/ie_imports_drawing.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/graphics_objects.h"

namespace imaging {

namespace {

// The smallest K in [0, Limit) with trunc(K x C) = T, or -1. trunc(K x C) never falls as K
// grows, so the estimate T / C is put right by a step or two either way.
int64_t SmallestWithTrunc(int64_t T, double C, int64_t Limit) {
  if (T < 0 || Limit <= 0 || !(C > 0)) return -1;
  const auto f = [C](int64_t K) { return std::trunc(double(K) * C); };
  const double estimate = std::ceil(double(T) / C);
  int64_t k = estimate >= double(Limit) ? Limit : int64_t(std::max(estimate, 0.0));
  while (k > 0 && f(k - 1) >= double(T)) --k;
  while (k < Limit && f(k) < double(T)) ++k;
  return k < Limit && f(k) == double(T) ? k : -1;
}
}  // namespace

// One axis of the coordinate tables. The whole tables map every screen offset in the zoomed
// image (N = zoomed size + visible size + 1 of them, one entry more) to the first bitmap index
// shown there, and every bitmap index (In + 1 entries) to the first screen offset that shows
// it: both built downwards, so the smallest index wins where several map to one entry. Only
// the slices the view shows are made; an entry is worked out from the same products the whole
// tables were built from, so a slice holds what the whole table held there.
TVoradIrView::TZoomAxis::TZoomAxis(double Zoom, double Factor_, double Inverse_, int32_t Zoomed, int32_t VisibleScreen,
                                   int32_t BitmapSize)
    : Built(true), Up(Zoom > 100), Factor(Factor_), Inverse(Inverse_),
      N(int64_t(Zoomed) + VisibleScreen + 1), Last(std::max(BitmapSize - 1, 0)) {
  In = int64_t(std::trunc(double(N) * Inverse)) + 1;
}

int32_t TVoradIrView::TZoomAxis::ScreenToBitmap(int64_t S) const {
  if (S < 0 || S > N) return 0;
  if (Up) return S < N ? int32_t(std::min<int64_t>(int64_t(std::trunc(double(S) * Inverse)), Last)) : 0;
  const int64_t i = SmallestWithTrunc(S, Factor, In);
  return i < 0 ? 0 : int32_t(std::min<int64_t>(i, Last));
}

int32_t TVoradIrView::TZoomAxis::BitmapToScreen(int64_t B) const {
  if (B < 0 || B > In) return 0;
  if (!Up) return B < In ? int32_t(std::trunc(double(B) * Factor)) : 0;
  const int64_t s = SmallestWithTrunc(B, Inverse, N);
  return s < 0 ? 0 : int32_t(s);
}

// --- coordinate tables ------------------------------------------------------------------------

// The slices are as long as what the view shows (its client size, and the bitmap indexes that
// reach it), whatever the zoomed image's size: the whole tables of a 100,000-pixel-wide image
// at IEMaxZoom took 400 MB, and past 2^31 zoomed pixels could not be made at all.
void TVoradIrView::BuildZoomTables() {
  const int32_t bw = FIEBitmap->Width(), bh = FIEBitmap->Height();
  if (!(ZoomX == FTablesZoomX && ZoomY == FTablesZoomY && VisibleScreenWidth == FTablesVisibleW &&
        VisibleScreenHeight == FTablesVisibleH && BitmapWidth == FTablesBitmapW && BitmapHeight == FTablesBitmapH)) {
    FS2BX.clear();
    FS2BY.clear();
    FB2SX.clear();
    FB2SY.clear();
    FAxisX = TZoomAxis();
    FAxisY = TZoomAxis();
    FS2BSliceX = FS2BSliceY = FB2SSliceX = FB2SSliceY = 0;
    FS2BSliceLenX = FS2BSliceLenY = FB2SSliceLenX = FB2SSliceLenY = 0;
    if (VisibleScreenWidth == 0 || VisibleScreenHeight == 0 || bw == 0 || bh == 0) return;
    FAxisX = TZoomAxis(ZoomX, ZoomXFactor, ZoomXInverse, ZoomedWidth, VisibleScreenWidth, BitmapWidth);
    FAxisY = TZoomAxis(ZoomY, ZoomYFactor, ZoomYInverse, ZoomedHeight, VisibleScreenHeight, BitmapHeight);
    FS2BSliceLenX = VisibleScreenWidth;
    FS2BSliceLenY = VisibleScreenHeight;
    FB2SSliceLenX = int32_t(std::min<double>(std::trunc(VisibleScreenWidth * ZoomXInverse), double(INT32_MAX)));
    FB2SSliceLenY = int32_t(std::min<double>(std::trunc(VisibleScreenHeight * ZoomYInverse), double(INT32_MAX)));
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
    const auto place = [this](const TZoomAxis& A, int32_t View, int32_t VisibleLeft, int32_t S2BLen, int32_t& S2BStart,
                              int32_t& B2SLen, int32_t& B2SStart, std::vector<int32_t>& S2B, std::vector<int32_t>& B2S,
                              bool Vertical) {
      const int64_t s2bSize = A.N + 1, b2sSize = A.In + 1;
      const int64_t a = std::min<int64_t>(Vertical ? SnapViewY(View) : SnapViewX(View), s2bSize - S2BLen);
      const int32_t s2bStart = int32_t(std::max<int64_t>(a, 0));
      const int64_t b2sStart =
          std::clamp<int64_t>(int64_t(A.ScreenToBitmap(s2bStart)) - VisibleLeft, 0, std::max<int64_t>(b2sSize - B2SLen, 0));
      // No more entries than the image has indexes (and its end): a paint between a zoom change
      // and the layout that follows it (a handler the update calls) saw the old client extent
      // times the new inverse zoom, 2^31 entries at 1e-6 %. Indexes past a slice are computed.
      B2SLen = int32_t(std::min<int64_t>({int64_t(B2SLen), b2sSize, int64_t(A.Last) + 2}));
      // Made again only when the view moved: a repaint at the same place reads what is there.
      if (S2B.size() != size_t(S2BLen) || s2bStart != S2BStart) {
        S2B.resize(size_t(std::max(S2BLen, 0)));
        for (int32_t k = 0; k < S2BLen; ++k) S2B[size_t(k)] = A.ScreenToBitmap(int64_t(s2bStart) + k);
      }
      if (B2S.size() != size_t(B2SLen) || b2sStart != B2SStart) {
        B2S.resize(size_t(std::max(B2SLen, 0)));
        for (int32_t k = 0; k < B2SLen; ++k) B2S[size_t(k)] = A.BitmapToScreen(b2sStart + k);
      }
      S2BStart = s2bStart;
      B2SStart = int32_t(b2sStart);
    };
    place(FAxisX, ViewX, VisibleBitmapLeft, FS2BSliceLenX, FS2BSliceX, FB2SSliceLenX, FB2SSliceX, FS2BX, FB2SX, false);
    place(FAxisY, ViewY, VisibleBitmapTop, FS2BSliceLenY, FS2BSliceY, FB2SSliceLenY, FB2SSliceY, FS2BY, FB2SY, true);
  }
}

namespace {
// The first client offset that shows the same image index as Offset, by the tables of the
// last build.
int32_t SnapOffset(int32_t Offset, int32_t Zoomed, int32_t SliceLen, const TVoradIrView::TZoomAxis& A) {
  Offset = std::max(Offset, 0);
  if (Offset < Zoomed && A.Built && SliceLen > 0 && Offset <= A.N) {
    const int32_t b = A.ScreenToBitmap(Offset);
    if (b <= A.In) return A.BitmapToScreen(b);
  }
  return Offset;
}
}  // namespace

int32_t TVoradIrView::SnapViewX(int32_t Offset) { return SnapOffset(Offset, ZoomedWidth, FS2BSliceLenX, FAxisX); }
int32_t TVoradIrView::SnapViewY(int32_t Offset) { return SnapOffset(Offset, ZoomedHeight, FS2BSliceLenY, FAxisY); }

// --- painting ------------------------------------------------------------------------------------------

void TVoradIrView::CopyBackBufferToSurface(const platform::TRect& R) { CopyToSurface(*FBackBuffer, R); }

namespace {
// The pixel at X of a row of the back buffer: 24-bit blue, green, red, or 1 bit (white when
// set, as its two-entry black and white palette says).
uint32_t SurfacePixel(const uint8_t* Row, bool OneBit, int32_t X) {
  if (OneBit) return (Row[X >> 3] & (0x80 >> (X & 7))) ? 0xFFFFFFFFu : 0xFF000000u;
  const uint8_t* p = Row + 3 * size_t(X);
  return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}
}  // namespace

void TVoradIrView::CopyToSurface(TIEBitmap& Source, const platform::TRect& R) {
  platform::TWindowSurface& surface = Surface();
  const int32_t w = std::min({R.Width(), ExtentX(), surface.Width() - R.Left, Source.Width() - R.Left});
  const int32_t h = std::min({R.Height(), ExtentY(), surface.Height() - R.Top, Source.Height() - R.Top});
  if (w <= 0 || h <= 0 || R.Left < 0 || R.Top < 0) return;
  const TIEPixelFormat pf = Source.PixelFormat();
  if (pf != ie24RGB && pf != ie1g) {
    // A buffer some caller gave another format is shown through a 24-bit copy.
    TIEBitmap copy;
    if (!copy.Assign(&Source) || !copy.ConvertToPixelFormat(ie24RGB) || copy.PixelFormat() != ie24RGB) return;
    CopyToSurface(copy, R);
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Source.ScanLine(R.Top + y));
    uint32_t* d = surface.Scanline(R.Top + y) + R.Left;
    for (int32_t x = 0; x < w; ++x) d[x] = SurfacePixel(s, pf == ie1g, R.Left + x);
  }
}

// The navigator darkens what lies outside its rectangle on a 24-bit copy, so that the back
// buffer stays clean for the next partial repaint.
void TVoradIrView::BlitShadedCopy(const platform::TRect& R) {
  const int32_t ex = ExtentX(), ey = ExtentY();
  if (!FShadeBitmap) FShadeBitmap = std::make_unique<TIEBitmap>();
  // Without room for the shaded copy the buffer is shown as it is.
  if ((FShadeBitmap->Width() != ex || FShadeBitmap->Height() != ey || FShadeBitmap->PixelFormat() != ie24RGB) &&
      !FShadeBitmap->Allocate(ex, ey, ie24RGB))
    return CopyToSurface(*FBackBuffer, R);
  const TIEPixelFormat pf = FBackBuffer->PixelFormat();
  if (pf != ie24RGB && pf != ie1g) return;
  const int32_t x0 = std::max(R.Left, 0), y0 = std::max(R.Top, 0);
  const int32_t x1 = std::min({R.Right, ex, FBackBuffer->Width()}), y1 = std::min({R.Bottom, ey, FBackBuffer->Height()});
  for (int32_t y = y0; y < y1 && x1 > x0; ++y) {
    const auto* s = static_cast<const uint8_t*>(FBackBuffer->ScanLine(y));
    auto* d = static_cast<uint8_t*>(FShadeBitmap->ScanLine(y));
    if (pf == ie24RGB) {
      std::memcpy(d + 3 * size_t(x0), s + 3 * size_t(x0), 3 * size_t(x1 - x0));
      continue;
    }
    for (int32_t x = x0; x < x1; ++x) std::memset(d + 3 * size_t(x), (s[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0, 3);
  }
  if (FLayersCurrent >= 0) {
    const int32_t* d = FLayers[size_t(FLayersCurrent)]->DrawnRect;
    const platform::TRect& s = SelectionScreenRect;
    IEShadeOutsideRect(FShadeBitmap->GetTBitmap()->Canvas(), d[0], d[1], d[2], d[3], s.Left, s.Top, s.Right,
                       s.Bottom);
  }
  CopyToSurface(*FShadeBitmap, R);
}

void TVoradIrView::BlitBackBuffer(const platform::TRect& R) {
  if (!HasParentWindow() && !PaintOffscreen) return;
  const int32_t ex = ExtentX(), ey = ExtentY();
  // A buffer that cannot be had has nothing to show: the next paint tries again.
  if (FBackBuffer->Width() != ex || FBackBuffer->Height() != ey) {
    BackBufferDirty = true;
    if (!FBackBuffer->Allocate(ex, ey, ie24RGB)) return;
  } else if (BackBufferDirty && FBackBuffer->PixelFormat() != ie24RGB) {
    // Composed anew, a buffer someone gave another format is 24-bit again.
    if (!FBackBuffer->Allocate(ex, ey, ie24RGB)) return;
  }
  if (BackBufferDirty) {
    const int32_t clip[4] = {R.Left, R.Top, R.Right - 1, R.Bottom - 1};
    const uint64_t removals = FLayersRemovals;
    PaintToBackBuffer(FBackBuffer.get(), true, true, FullRepaint ? nullptr : clip);
    OnDrawBackBuffer(this);
    // A draw handler that removed layers ended the composition early: the next paint makes
    // it again.
    BackBufferDirty = removals != FLayersRemovals;
    if (BackBufferDirty) Invalidate();
  }
  const platform::TRect copy = platform::Rect(R.Left, R.Top, R.Left + std::min(R.Width(), ex),
                                              R.Top + std::min(R.Height(), ey));
  // True-colour screens take the plain block copy.
  if (IsNavigator && (NavigatorOptions & 2) != 0)
    BlitShadedCopy(copy);
  else
    CopyBackBufferToSurface(copy);
  // The copy covered the rubber line of a polygon being drawn; it is drawn again, so that the
  // next move's inverting erase finds it.
  if (PolySelecting) DrawRubberLine();
  // A re-created window takes the video notifications of the own I/O component along.
  const platform::HWND window = Handle();
  if (FLastWindowHandle != 0 && FLastWindowHandle != window && FIO) FIO->SyncDirectShowNotifyWindow();
  FLastWindowHandle = window;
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
        OnDrawCanvas(this, canvas, platform::Rect(0, 0, ExtentX(), ExtentY()));
      }
      FullRepaint = false;
      // A rectangle moved as a polygon gets its outline from the move itself, at its new place.
      if (!MovingRectSelection) DrawSelectionOutline(nullptr, false);
      OnPaint(this);
    }
  } catch (const std::exception&) {
    // A failed composition leaves the window as it was; the rest of the paint goes on.
  }
  if (FDrawVersion) PaintVersion();
  if (!HintText.empty() && EnableInteractionHints) {
    int32_t x = HintX, y = HintY;
    IEDrawTranslucentHintBox(canvas, x, y, HintSample, HintText);
  }
  if (HasOwner() && CursorPending) {
    SetCursor(Cursor());
    CursorPending = false;
  }
  // Painted outside the paint message: the desktop shows the new surface at its next
  // refresh, without painting it again.
  if (!FInPaintMessage) {
    Invalidate();
    FPaintPending = false;
  }
}

void TVoradIrView::PaintVersion() {
  platform::TCanvas* c = Canvas();
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(13);
  c->Font()->SetColor(platform::clBlack);
  c->Brush()->SetStyle(platform::TBrushStyle::bsSolid);
  c->Brush()->SetColor(platform::clWhite);
  const std::string text = "VoradIr Version " + VoradIrVersion() + " - 21/3/2010";
  const platform::TSize size = c->TextExtent(text);
  c->TextOut(ExtentX() - size.cx, ExtentY() - size.cy, text);
}

void TVoradIrView::SetDrawVersion(bool Value) {
  FDrawVersion = Value;
  Paint();
}

void TVoradIrView::InvalidateArea(const platform::TRect&) {
  BackBufferDirty = true;
  Invalidate();
}

}  // namespace imaging
