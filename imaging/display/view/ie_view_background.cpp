// The background painter of the display controls: plain and hatched fills, the chessboard,
// diagonals, the framing styles, the gradient, the photo-like frame and the wallpaper.
#include <algorithm>

#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/fill.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/screen.h"

namespace imaging {

namespace {

using platform::TBrushStyle;

// Only the default branch of IEPaintBackground asks for this, so styles with a case of their own
// there do not arrive here; iebsSolid takes the default.
TBrushStyle BrushOf(TIEBackgroundStyle Style) {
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

// The colour's complement: every bit of its RGB value inverted.
TColor Inverted(TColor Color) { return TColor(~platform::ColorToRGB(Color) & 0xFFFFFF); }

// The canvas's brush is left solid in this colour and not restored, so whatever paints next has to
// set its own.
void FillSolid(platform::TCanvas* Canvas, TColor Color, int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  Canvas->Brush()->SetColor(Color);
  Canvas->Brush()->SetStyle(TBrushStyle::bsSolid);
  Canvas->FillRect(platform::Rect(Left, Top, Left + Width, Top + Height));
}

// Cells counted pixel by pixel on the bitmap's rows: a counter from 0 switches the colour
// after the pixel at which it equals N, so the first cell of a row (and the first row of
// cells) is N + 1 pixels and the others N.
void PixelChessboard(platform::TBitmap* Bitmap, TColor Color, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                     int32_t N) {
  const uint32_t a = platform::ColorToRGB(Color), b = platform::ColorToRGB(Inverted(Color));
  // ColorToRGB has red in its low byte while the 24-bit rows store blue first, hence the bytes are
  // taken from the top down.
  const uint8_t pa[3] = {uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
  const uint8_t pb[3] = {uint8_t(b >> 16), uint8_t(b >> 8), uint8_t(b)};
  const int32_t bw = Bitmap->Width(), bh = Bitmap->Height();
  bool rowFirst = true;
  int32_t rc = 0;
  for (int32_t y = Top; y < Top + Height; ++y) {
    // Rows and columns outside the bitmap are not written but are still counted, so an area
    // starting at a negative Left or Top keeps its pattern in step.
    if (y >= 0 && y < bh) {
      uint8_t* row = Bitmap->ScanLine(y);
      bool first = rowFirst;
      int32_t c = 0;
      for (int32_t x = Left; x < Left + Width; ++x) {
        if (x >= 0 && x < bw) std::copy(first ? pa : pb, (first ? pa : pb) + 3, row + 3 * size_t(x));
        // With N = 2, columns 0 to 2 take the first colour, 3 and 4 the second, 5 and 6 the first
        // again: the reset to 0 is followed at once by the increment, so later cells start from 1.
        if (c == N) {
          first = !first;
          c = 0;
        }
        ++c;
      }
    }
    if (rc == N) {
      rowFirst = !rowFirst;
      rc = 0;
    }
    ++rc;
  }
}

// Cells of N x N filled through the brush, the top-left one in the inverted colour.
void BrushChessboard(platform::TCanvas* Canvas, TColor Color, TBrushStyle Style, int32_t Left, int32_t Top,
                     int32_t Width, int32_t Height, int32_t N) {
  const TColor inverted = Inverted(Color);
  Canvas->Brush()->SetStyle(Style);
  bool rowInverted = true;
  for (int32_t y = Top; y < Top + Height; y += N) {
    bool inv = rowInverted;
    for (int32_t x = Left; x < Left + Width; x += N) {
      Canvas->Brush()->SetColor(inv ? inverted : Color);
      // The last cell of a row or column is cut at the area's edge: for a width of 10 and N = 4
      // the cells are 4, 4 and 2 wide.
      Canvas->FillRect(platform::Rect(x, y, std::min(x + N, Left + Width), std::min(y + N, Top + Height)));
      inv = !inv;
    }
    rowInverted = !rowInverted;
  }
}

void Chessboard(platform::TCanvas* Canvas, platform::TBitmap* Bitmap, TColor Color, int32_t Left, int32_t Top,
                int32_t Width, int32_t Height, int32_t N, TBrushStyle Style) {
  // A step of 0 would keep the loops of BrushChessboard from ever advancing.
  if (N <= 0) N = 1;
  // Writing pixels directly needs a bitmap with three bytes per pixel and a plain fill; hatched
  // cells or other formats go through the brush. The two paths differ in phase: the pixel one
  // starts with Color, the brush one with its complement.
  if (Bitmap && Style == TBrushStyle::bsSolid && Bitmap->PixelFormat() == platform::TPixelFormat::pf24bit)
    PixelChessboard(Bitmap, Color, Left, Top, Width, Height, N);
  else
    BrushChessboard(Canvas, Color, Style, Left, Top, Width, Height, N);
}

void DrawWallPaper(platform::TCanvas* Canvas, platform::TPicture* WallPaper, TIEWallPaperStyle Style, int32_t Width,
                   int32_t Height) {
  platform::TGraphic* g = WallPaper ? WallPaper->Graphic() : nullptr;
  if (!g || g->Empty()) return;
  switch (Style) {
    case iewoNormal: Canvas->Draw(0, 0, g); break;
    case iewoStretch: Canvas->StretchDraw(platform::Rect(0, 0, Width, Height), g); break;
    case iewoTile:
      // A graphic of no width or height (a metafile frame that rounds to 0 pixels) covers
      // nothing, and would never step across the area.
      if (g->Width() <= 0 || g->Height() <= 0) break;
      // Tiles start at the canvas origin and the last ones may run past the area: a graphic 40
      // wide on a width of 100 is drawn at 0, 40 and 80.
      for (int32_t y = 0; y < Height; y += g->Height())
        for (int32_t x = 0; x < Width; x += g->Width()) Canvas->Draw(x, y, g);
      break;
  }
}

}  // namespace

// The two vertices are opposite corners of R, Color1 at the top left and Color2 at the bottom
// right; Vertical picks the axis along which the colours blend. Vertex channels are 16 bits wide,
// so each 8-bit value moves to the high byte, 0xFF becoming 0xFF00.
bool IEGradientFill(const platform::TRect& R, platform::HDC DC, TColor Color1, bool Vertical, TColor Color2) {
  const uint32_t c1 = platform::ColorToRGB(Color1), c2 = platform::ColorToRGB(Color2);
  platform::TTriVertex v[2];
  v[0].x = R.Left;
  v[0].y = R.Top;
  v[0].Red = uint16_t((c1 & 0xFF) << 8);
  v[0].Green = uint16_t(((c1 >> 8) & 0xFF) << 8);
  v[0].Blue = uint16_t(((c1 >> 16) & 0xFF) << 8);
  v[1].x = R.Right;
  v[1].y = R.Bottom;
  v[1].Red = uint16_t((c2 & 0xFF) << 8);
  v[1].Green = uint16_t(((c2 >> 8) & 0xFF) << 8);
  v[1].Blue = uint16_t(((c2 >> 16) & 0xFF) << 8);
  platform::TGradientRect rect;
  return platform::GradientFill(DC, v, 2, &rect, 1,
                                Vertical ? platform::GRADIENT_FILL_RECT_V : platform::GRADIENT_FILL_RECT_H);
}

// Paints the area by style, then lays the wallpaper over it. The wallpaper is placed from the
// canvas origin, not from Left and Top; PaintLayerBackground passes 0 for both, so there the two
// agree. The image rectangle matters only to the styles that frame or shadow the image.
void IEPaintBackground(bool Designing, platform::TCanvas* Canvas, platform::TBitmap* Bitmap, TIEBackgroundStyle Style,
                       TColor Color, int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t ImageLeft,
                       int32_t ImageTop, int32_t ImageRight, int32_t ImageBottom, int32_t ChessSize,
                       TBrushStyle ChessBrushStyle, TColor GradientEnd, platform::TPicture* WallPaper,
                       TIEWallPaperStyle WallPaperStyle) {
  const int32_t iw = ImageRight - ImageLeft, ih = ImageBottom - ImageTop;
  // An image under 2 pixels on either side gets no edge or shadow.
  const bool framed = iw >= 2 && ih >= 2;
  switch (Style) {
    case iebsChessboard:
      Chessboard(Canvas, Bitmap, Color, Left, Top, Width, Height, ChessSize, ChessBrushStyle);
      break;
    case iebsDiagonals:
      FillSolid(Canvas, Color, Left, Top, Width, Height);
      Canvas->Pen()->SetStyle(platform::TPenStyle::psSolid);
      Canvas->Pen()->SetColor(Inverted(Color));
      Canvas->MoveTo(Left, Top);
      Canvas->LineTo(Left + Width, Top + Height);
      Canvas->MoveTo(Left + Width, Top);
      Canvas->LineTo(Left, Top + Height);
      break;
    case iebsCropped:
      if (Designing) {
        FillSolid(Canvas, Color, Left, Top, Width, Height);
        break;
      }
      FillSolid(Canvas, platform::clBtnFace, Left, Top, Width, Height);
      if (framed) {
        const int32_t ex = platform::GetSystemMetrics(platform::SM_CXEDGE);
        const int32_t ey = platform::GetSystemMetrics(platform::SM_CYEDGE);
        // Grown by the system's edge thickness so that the sunken edge lies around the image
        // instead of on its border pixels: with an edge of 2, an image from 10 to 110 gives a
        // rectangle from 8 to 112.
        platform::TRect r = platform::Rect(ImageLeft - ex, ImageTop - ey, ImageRight + ex, ImageBottom + ey);
        platform::DrawEdge(Canvas->Handle(), r, platform::EDGE_SUNKEN, platform::BF_RECT);
      }
      break;
    case iebsCropShadow:
      FillSolid(Canvas, Color, Left, Top, Width, Height);
      if (!Designing && framed) {
        // For an image from (0, 0) to (100, 50) the right strip is given as (100, 0) to (105, 53)
        // and the bottom one as (0, 50) to (104, 55), so both start where the image ends.
        IEDrawRightShadow(Canvas, Bitmap, ImageRight, ImageTop, ImageRight + 5, ImageBottom + 3, IEShadowSoft);
        IEDrawBottomShadow(Canvas, Bitmap, ImageLeft, ImageBottom, ImageRight + 4, ImageBottom + 5, IEShadowSoft);
      }
      break;
    case iebsGradient:
      IEGradientFill(platform::Rect(Left, Top, Left + Width, Top + Height), Canvas->Handle(), Color, true,
                     GradientEnd);
      break;
    case iebsSoftShadow:
      if (Designing) {
        FillSolid(Canvas, Color, Left, Top, Width, Height);
      } else if (Bitmap) {
        // The fill has to come first, since the shadow is drawn into the same bitmap and would be
        // painted over.
        FillSolid(Canvas, Color, Left, Top, Width, Height);
        if (framed) IEDrawSoftShadow(Bitmap, ImageLeft, ImageTop, ImageRight, ImageBottom);
      }
      break;
    case iebsPhotoLike:
      // The nested solid fill also draws the wallpaper, which the frame and chessboard cover.
      IEPaintBackground(Designing, Canvas, Bitmap, iebsSolid, 0xB0B0B0, Left, Top, Width, Height, ImageLeft, ImageTop,
                        ImageRight, ImageBottom, ChessSize, ChessBrushStyle, GradientEnd, WallPaper, WallPaperStyle);
      Canvas->Pen()->SetStyle(platform::TPenStyle::psSolid);
      Canvas->Pen()->SetColor(platform::clBlack);
      Canvas->Pen()->SetWidth(1);
      // With a clear brush Rectangle draws its outline alone and keeps the fill inside. Its right
      // and bottom bounds are exclusive, so an image from 10 to 110 gets lines at columns 9 and
      // 110, just outside its own pixels.
      Canvas->Brush()->SetStyle(TBrushStyle::bsClear);
      Canvas->Rectangle(ImageLeft - 1, ImageTop - 1, ImageRight + 1, ImageBottom + 1);
      // Here the chessboard covers only the image's rectangle, not the whole area, so the grey
      // surround stays visible.
      Chessboard(Canvas, Bitmap, Color, ImageLeft, ImageTop, iw, ih, ChessSize, ChessBrushStyle);
      // Returns instead of breaking because the nested call has already drawn the wallpaper; a
      // second pass below would cover the frame and the chessboard.
      return;
    default:
      Canvas->Brush()->SetColor(Color);
      Canvas->Brush()->SetStyle(BrushOf(Style));
      Canvas->FillRect(platform::Rect(Left, Top, Left + Width, Top + Height));
      break;
  }
  // Drawn last, so a stretched or tiled opaque wallpaper hides the style's own painting, edges and
  // shadows included.
  DrawWallPaper(Canvas, WallPaper, WallPaperStyle, Width, Height);
}

}  // namespace imaging
