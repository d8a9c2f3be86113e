/*
 * Places a source picture over a 256 x 256 preview, darkens it by the model's depth and lets the
 * user drag the placement by a frame. The full-size picture stays in the caller's Image bitmap,
 * and a repaint resamples a copy of it into Preview. DrawPreview then works out facing, depth
 * cells and ComposedPreview in that order and stretches the result into the control under the
 * frame. Placement is in preview pixels; the zoom and scroll in the settings turn it into control
 * pixels.
 */
#include "app/source_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/imaging_adapter.h"
#include "app/settings.h"
#include "app/shading_bake.h"
#include "imaging/core/ie_bitmap.h"
#include "platform/graphics/colors.h"
#include "platform/rtl/numbers.h"
#include "toolkit/module_use_count.h"

namespace app {

namespace {
toolkit::TModuleUseCount SourceUnitUseCount;
}  // namespace

void InitSourceUnit() { SourceUnitUseCount.Enter(); }
void FinalizeSourceUnit() { SourceUnitUseCount.Leave(); }

using platform::TBitmap;

namespace {

int32_t RoundI(double V) {
  return static_cast<int32_t>(std::clamp<int64_t>(platform::SafeRound(V), INT32_MIN / 2, INT32_MAX / 2));
}

// Fills with the pen and brush the canvas already holds, so ResetSource, which makes both solid
// white, has to run on the bitmap first.
void WhitePreview(TBitmap& Preview) {
  platform::TCanvas& C = *Preview.Canvas();
  C.Rectangle(0, 0, PreviewSide, PreviewSide);
}

// Draws Picture onto Preview at (x, y), clipped.
void PutPicture(TBitmap& Preview, TBitmap& Picture, int32_t x, int32_t y) {
  for (int32_t r = 0; r < Picture.Height(); ++r) {
    const int32_t py = y + r;
    if (py < 0 || py >= Preview.Height()) continue;
    const uint8_t* s = Picture.ScanLine(r);
    uint8_t* d = Preview.ScanLine(py);
    for (int32_t c = 0; c < Picture.Width(); ++c) {
      const int32_t px = x + c;
      if (px < 0 || px >= Preview.Width()) continue;
      d[px * 4] = s[c * 4], d[px * 4 + 1] = s[c * 4 + 1], d[px * 4 + 2] = s[c * 4 + 2];
    }
  }
}

// The picture resampled to the placement size at the placement offset. A placement
// without area shows no picture.
void PaintPlaced(TBitmap& Preview, imaging::TIEBitmap& Picture, const TSourcePlacement& Pl) {
  const int32_t W = RoundI(Pl.SrcWidth), H = RoundI(Pl.SrcHeight);
  if (W < 1 || H < 1) return;
  ResampleImageLanczos3(Picture, W, H);
  TBitmap Placed;
  ImageToBitmap32(Picture, Placed);
  PutPicture(Preview, Placed, RoundI(Pl.SrcOffsetX), RoundI(Pl.SrcOffsetY));
}

}  // namespace

uint8_t ClampToByte(double Value) {
  // The negated test also catches a value that is not a number. Under the default rounding mode
  // ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
  if (!(Value >= 0)) return 0;
  if (Value > 255) return 255;
  return static_cast<uint8_t>(std::nearbyint(Value));
}

TSourcePreview::TSourcePreview() : FDepth(static_cast<size_t>(PreviewSide) * PreviewSide) {
  ComposedPreview.SetPixelFormat(platform::TPixelFormat::pf32bit);
  ComposedPreview.SetSize(PreviewSide, PreviewSide);
}

void CreateSourcePair(TBitmapPtr& Preview, TBitmapPtr& Image, TSourcePreview& State) {
  Preview = std::make_unique<TBitmap>();
  Preview->SetPixelFormat(platform::TPixelFormat::pf32bit);
  Preview->SetSize(PreviewSide, PreviewSide);
  Image = std::make_unique<TBitmap>();
  // Image is left without a size: ResetSource makes it 0 x 0, which RedrawSourcePreview and
  // TransformSource take to mean that no picture is loaded.
  Image->SetPixelFormat(platform::TPixelFormat::pf32bit);
  State.ResetSource(*Preview, *Image);
}

void TSourcePreview::ResetSource(TBitmap& Preview, TBitmap& Image) {
  platform::TCanvas& C = *Preview.Canvas();
  C.Pen()->SetColor(platform::clWhite);
  C.Pen()->SetStyle(platform::TPenStyle::psSolid);
  C.Brush()->SetColor(C.Pen()->Color());
  C.Brush()->SetStyle(platform::TBrushStyle::bsSolid);
  WhitePreview(Preview);
  Image.SetSize(0, 0);
  ResetSourcePlacement();
}

void TSourcePreview::LoadSource(const std::string& FileName, TBitmap& Preview, TBitmap& Image) {
  ResetSourcePlacement();
  imaging::TIEBitmap Picture;
  LoadImageFile(FileName, Picture, nullptr);
  // Has to come before PaintPlaced, which resamples Picture in place; otherwise Image would keep
  // the resampled picture and later repaints would lose detail.
  ImageToBitmap32(Picture, Image);
  PaintPlaced(Preview, Picture, Placement);
}

void TSourcePreview::RedrawSourcePreview(TBitmap& Preview, TBitmap& Image) {
  if (Image.Width() < 1) return;
  WhitePreview(Preview);
  imaging::TIEBitmap Picture;
  BitmapToImage24(Image, Picture);
  PaintPlaced(Preview, Picture, Placement);
}

void TSourcePreview::TransformSource(int32_t Kind, TBitmap& Preview, TBitmap& Image) {
  if (Image.Width() < 1) return;
  imaging::TIEBitmap Picture;
  BitmapToImage24(Image, Picture);
  if (Kind == 0)
    RotateImage(Picture, 90, false, platform::clWhite);
  else
    FlipImage(Picture, Kind == 1 ? 0 : 1);
  // The result replaces the picture in Image, so successive calls add up. The placement stays, so
  // a wide picture turned upright is squeezed into the same frame.
  ImageToBitmap32(Picture, Image);
  // Repainted as every other repaint is: at the placement, over white.
  RedrawSourcePreview(Preview, Image);
}

std::string TSourcePreview::SaveSource(const std::string& FileName) {
  return SaveTexture(FileName, ComposedPreview, nullptr);
}

void TSourcePreview::ComputeSourceFacing(const TOBJState& Model, int32_t SourceDirection) {
  ComputeFaceDots(Model, ProjectionDirection(SourceDirTable[SourceDirection]), SrcFaceFacing);
}

// Reads one facing value per face, so ComputeSourceFacing must have run for the same model and
// direction. Faces with a positive value are left out.
void TSourcePreview::BuildPreviewDepth(const TOBJState& Model, int32_t SourceDirection) {
  std::fill(FDepth.begin(), FDepth.end(), TDepthCell{});
  const TSourceDirEntry& E = SourceDirTable[SourceDirection];
  for (int32_t f = 0; f < Model.Count; ++f) {
    if (SrcFaceFacing[f] > 0) continue;
    const TObjFace& F = Model.Faces[f];
    const TPicturePoint Q0 = PicturePoint(E, F.V[0]), Q1 = PicturePoint(E, F.V[1]), Q2 = PicturePoint(E, F.V[2]);
    int32_t lx, ux, ly, uy;
    TriangleBox(Q0.px, Q1.px, Q2.px, 0, PreviewSide - 1, lx, ux);
    TriangleBox(Q0.py, Q1.py, Q2.py, 0, PreviewSide - 1, ly, uy);
    const TBarycentric Bc(Q0.px, Q0.py, Q1.px, Q1.py, Q2.px, Q2.py);
    if (Bc.Det == 0) continue;
    for (int32_t x = lx; x <= ux; ++x)
      for (int32_t y = ly; y <= uy; ++y) {
        double a, b;
        if (!Bc.Inside(x, y, a, b)) continue;
        // a and b weigh corners 1 and 2, and corner 0 takes the rest: depths 100, 200 and 140 with
        // a = 0.5 and b = 0.25 give 100 + 50 + 10 = 160. The larger depth wins; on a tie the
        // earlier face keeps the cell.
        const double z = Q0.depth + a * (Q1.depth - Q0.depth) + b * (Q2.depth - Q0.depth);
        TDepthCell& Cell = DepthAt(x, y);
        if (z > Cell.Depth) Cell = {z, f};
      }
  }
}

void TSourcePreview::DrawPreview(TBitmap& Image1, const TOBJState& Model, TBitmap& Preview, TSettings& S) {
  RequireTexture(Preview, PreviewSide);
  const int32_t W = Image1.Width(), H = Image1.Height();
  // The zoom is at least the one that fits the preview into the control. For 512 x 384 that is
  // min(2, 1.5) = 1.5, so R = 384; R - W is then negative and the outer max makes the horizontal
  // scroll 0. FrameRect reads the corrected values from the settings.
  S.PreviewScale = std::max(S.PreviewScale, std::min(W / 256.0, H / 256.0));
  const int32_t R = RoundI(256 * S.PreviewScale);
  S.PreviewScrollX = std::max(std::min(S.PreviewScrollX, R - W), 0);
  S.PreviewScrollY = std::max(std::min(S.PreviewScrollY, R - H), 0);
  platform::TCanvas& C = *Image1.Canvas();
  C.Pen()->SetColor(platform::clWhite);
  C.Pen()->SetStyle(platform::TPenStyle::psSolid);
  C.Pen()->SetMode(platform::TPenMode::pmCopy);
  C.Brush()->SetColor(platform::clWhite);
  C.Brush()->SetStyle(platform::TBrushStyle::bsSolid);
  C.Rectangle(0, 0, W, H);
  ComputeSourceFacing(Model, S.SourceDirection);
  BuildPreviewDepth(Model, S.SourceDirection);
  for (int32_t y = 0; y < PreviewSide; ++y) {
    const uint8_t* s = Preview.ScanLine(y);
    uint8_t* d = ComposedPreview.ScanLine(y);
    for (int32_t x = 0; x < PreviewSide; ++x) {
      // A channel of 200 at depth 128 becomes 200 * 128 / 255 * 0.9 = 90.35, stored as 90. Cells
      // still at EmptyDepth keep the picture's own colour.
      const TDepthCell& Cell = DepthAt(x, y);
      for (int32_t c = 0; c < 3; ++c)
        d[x * 4 + c] = Cell.Depth != EmptyDepth ? ClampToByte(s[x * 4 + c] * Cell.Depth / 255 * 0.9) : s[x * 4 + c];
    }
  }
  // The whole preview is stretched to R x R and shifted by the scroll: at zoom 2 and scroll 100,
  // preview column 50 lands on control column 0.
  C.CopyRect({-S.PreviewScrollX, -S.PreviewScrollY, R - S.PreviewScrollX, R - S.PreviewScrollY},
             *ComposedPreview.Canvas(), {0, 0, PreviewSide, PreviewSide});
  DrawSourceFrame(C, S);
}

TSourcePreview::TFrameRect TSourcePreview::FrameRect(const TSettings& S) const {
  const double k = S.PreviewScale;
  return {RoundI(Placement.SrcOffsetX * k) - S.PreviewScrollX, RoundI(Placement.SrcOffsetY * k) - S.PreviewScrollY,
          RoundI((Placement.SrcOffsetX + Placement.SrcWidth) * k) - S.PreviewScrollX,
          RoundI((Placement.SrcOffsetY + Placement.SrcHeight) * k) - S.PreviewScrollY};
}

void TSourcePreview::DrawSourceFrame(platform::TCanvas& C, const TSettings& S) {
  const TFrameRect F = FrameRect(S);
  C.Pen()->SetMode(platform::TPenMode::pmXor);
  C.Pen()->SetColor(platform::clWhite);
  C.Pen()->SetWidth(1);
  // The clear brush spares the picture inside the outline; the handles then need a solid one. Copy
  // mode returns at the end so that later drawing does not XOR.
  C.Brush()->SetStyle(platform::TBrushStyle::bsClear);
  C.Rectangle(F.l, F.t, F.r, F.b);
  C.Brush()->SetColor(platform::clWhite);
  C.Brush()->SetStyle(platform::TBrushStyle::bsSolid);
  for (const auto& [cx, cy] : {std::pair{F.l, F.t}, {F.r, F.t}, {F.l, F.b}, {F.r, F.b}})
    C.Rectangle(cx - 3, cy - 3, cx + 3, cy + 3);
  C.Pen()->SetMode(platform::TPenMode::pmCopy);
}

int32_t TSourcePreview::HitSourceFrame(int32_t x, int32_t y, const TSettings& S) const {
  const TFrameRect F = FrameRect(S);
  // Handles are tested before the inside, so a corner wins where they overlap. A frame dragged to
  // a negative width or height has no inside, but its corners can still be caught.
  auto Near = [&](int32_t cx, int32_t cy) { return std::abs(x - cx) <= 3 && std::abs(y - cy) <= 3; };
  if (Near(F.l, F.t)) return 0;
  if (Near(F.r, F.t)) return 1;
  if (Near(F.l, F.b)) return 2;
  if (Near(F.r, F.b)) return 3;
  if (F.l <= x && x <= F.r && F.t <= y && y <= F.b) return 4;
  return -1;
}

void TSourcePreview::BeginSourceDrag(int32_t x, int32_t y, const TSettings& S) {
  SrcDragMode = HitSourceFrame(x, y, S);
  FDragX = x, FDragY = y;
  // Each move starts again from this copy and the press position, so rounding errors do not pile
  // up over a drag.
  FDragStart = Placement;
}

TFrameCursor TSourcePreview::DragSourceFrame(int32_t x, int32_t y, platform::TCanvas& C, const TSettings& S) {
  if (SrcDragMode == -1) {
    switch (HitSourceFrame(x, y, S)) {
      case 0:
      case 3:
        return TFrameCursor::SizeNWSE;
      case 1:
      case 2:
        return TFrameCursor::SizeNESW;
      case 4:
        return TFrameCursor::SizeAll;
      default:
        return TFrameCursor::Default;
    }
  }
  // Erases the frame at the old placement. Zoom, scroll and Placement must still be those it was
  // drawn with, or a second frame stays behind.
  DrawSourceFrame(C, S);
  // Control pixels become preview pixels. At zoom 2, pulling the top left handle 10 to the right
  // adds 5 to the offset and takes 5 from the width, so the right edge stays put.
  const double dx = (x - FDragX) / S.PreviewScale, dy = (y - FDragY) / S.PreviewScale;
  const TSourcePlacement& o = FDragStart;
  TSourcePlacement& p = Placement;
  switch (SrcDragMode) {
    case 0:
      p.SrcOffsetX = o.SrcOffsetX + dx, p.SrcWidth = o.SrcWidth - dx;
      p.SrcOffsetY = o.SrcOffsetY + dy, p.SrcHeight = o.SrcHeight - dy;
      break;
    case 1:
      p.SrcWidth = o.SrcWidth + dx, p.SrcOffsetY = o.SrcOffsetY + dy, p.SrcHeight = o.SrcHeight - dy;
      break;
    case 2:
      p.SrcOffsetX = o.SrcOffsetX + dx, p.SrcWidth = o.SrcWidth - dx, p.SrcHeight = o.SrcHeight + dy;
      break;
    case 3:
      p.SrcWidth = o.SrcWidth + dx, p.SrcHeight = o.SrcHeight + dy;
      break;
    case 4:
      p.SrcOffsetX = o.SrcOffsetX + dx, p.SrcOffsetY = o.SrcOffsetY + dy;
      break;
  }
  DrawSourceFrame(C, S);
  return TFrameCursor::Default;
}

void TSourcePreview::Nudge(int32_t Which, int32_t Tag) {
  double* Values[] = {&Placement.SrcOffsetX, &Placement.SrcOffsetY, &Placement.SrcWidth, &Placement.SrcHeight};
  // Tag counts preview pixels whatever the zoom; other values of Which change nothing.
  if (Which >= 0 && Which < 4) *Values[Which] += Tag;
}

}  // namespace app
