// TIEMask: the selection mask of an image, a 1-bit or 8-bit plane with the bounding box of
// its selected pixels and a Full flag. Rows are stored bottom-up in one zeroed block, like a
// device-independent bitmap; 1-bit rows have the most significant bit leftmost.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/graphics/gdi_types.h"
#include "platform/rtl/classes.h"

namespace platform {
class TBitmap;
class TCanvas;
}  // namespace platform

namespace imaging {

class TIEBitmap;

struct TIEMaskPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// x of the point that separates polygons in AddPolygons.
constexpr int32_t IEPolygonSeparator = 0xFFFFF;

class TIEMask : public platform::TObject {
public:
  TIEMask();
  ~TIEMask() override;

  void AllocateBits(int32_t AWidth, int32_t AHeight, int32_t ABitsPerPixel);
  void FreeBits();
  // New zeroed bits of the same depth; the overlapping rows (top aligned) are kept.
  void Resize(int32_t AWidth, int32_t AHeight);
  uint8_t* ScanLine(int32_t y);

  // Outside the mask: ignored / 0. GetPixel of a 1-bit mask is the masked byte (not 0/1).
  void SetPixel(int32_t x, int32_t y, int32_t Value);
  int32_t GetPixel(int32_t x, int32_t y);
  bool IsPixelSet(int32_t x, int32_t y) { return GetPixel(x, y) != 0; }

  // Every byte becomes Value (8 pixels per byte for 1 bit); the box is kept.
  void Fill(int32_t Value);
  void Empty();
  bool IsEmpty() const { return x1 == INT_MAX; }
  void SyncBoundingBox();
  void SyncFull();

  // Row y from X1 to X2 (clamped); 1 bit: set for Value 1, cleared otherwise. Box kept.
  void FillSpan(int32_t Value, int32_t X1, int32_t Y, int32_t X2);
  // Even-odd scan-line fill of one closed polygon; the box grows by its vertices.
  void FillPolygon(int32_t Value, const TIEMaskPoint* Points, int32_t Count);
  // Polygons separated by points whose x is IEPolygonSeparator.
  void AddPolygons(int32_t Value, const TIEMaskPoint* Points, int32_t Count);
  // Moves the selection by any displacement (worked out in 64 bits); with Crop what leaves
  // the mask is dropped, without it dx and dy are reduced so that the whole box stays inside.
  void Translate(int32_t& dx, int32_t& dy, bool Crop);

  // Copies the pixels of Source under the mask's box into Dest (blended by an 8-bit mask).
  void CopyThroughMask(TIEBitmap& Source, TIEBitmap& Dest, bool CopyAlpha, bool Clip, bool Offset);
  void CopyAlphaThroughMask(TIEBitmap& Source, TIEBitmap& Dest, bool Clip, bool Offset);

  // Painting at a displayed size: the source rectangle of the mask (SrcX, SrcY, SrcWidth,
  // SrcHeight) scaled to DisplayWidth x DisplayHeight at (DestX, DestY).
  // Exclusive-or of a 1-bit mask's bits onto the canvas.
  void DrawInverted(platform::TCanvas& Canvas, const platform::TRect& Dest, const platform::TRect& Source);
  // The border of the selection as a dash pattern of period 8 in two colours that moves with
  // Phase; OutRect (when given) receives the displayed box shrunk by one pixel.
  void DrawOutline(platform::TCanvas& Canvas, int32_t DestX, int32_t DestY, platform::TRect* OutRect, TColor Color1,
                   TColor Color2, int32_t Phase, int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight,
                   int32_t DisplayWidth, int32_t DisplayHeight);
  // Darkens the unselected pixels of a 24-bit bitmap: Intensity -1 paints one pixel in four
  // gray (97, 97, 97), 0..255 blends Color in by Intensity / 255.
  void ShadeUnselected(platform::TBitmap& Bitmap, int32_t DestX, int32_t DestY, TColor Color, int32_t Intensity,
                       int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t DisplayWidth,
                       int32_t DisplayHeight);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t BitsPerPixel() const { return FBitsPerPixel; }
  int32_t RowLen() const { return FRowLen; }
  uint8_t* Bits() { return FBits.empty() ? nullptr : FBits.data(); }

  // Bounding box of the selected pixels, inclusive; empty is (MaxInt, MaxInt, 0, 0).
  int32_t x1 = INT_MAX, y1 = INT_MAX, x2 = 0, y2 = 0;
  bool Full = false;

private:
  void GrowBox(int32_t x, int32_t y);
  void ClampBox();
  void EmptyBox() {
    x1 = y1 = INT_MAX;
    x2 = y2 = 0;
  }
  // Keeps Full as a write of Value leaves it.
  void UpdateFull(int32_t Value);

  // Scales the visible part (buffer columns I0 .. I0 + VisW - 1, rows J0 .. J0 + VisH - 1) of
  // the W x H display into the buffer; False (nothing to paint) when it cannot be had.
  bool ScaleToBuffer(int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight, int32_t W, int32_t H,
                     int32_t I0, int32_t J0, int32_t VisW, int32_t VisH);
  // Pixel (i, j) of the display, inside the part scaled last.
  bool BufferPixel(int32_t i, int32_t j) const;

  int32_t FWidth = 0, FHeight = 0, FBitsPerPixel = 0, FRowLen = 0;
  std::vector<uint8_t> FBits;
  std::vector<uint8_t> FScaled;
  int32_t FScaledLeft = 0, FScaledTop = 0, FScaledWidth = 0, FScaledHeight = 0, FScaledRowLen = 0;
};

// Scales the mask's source rectangle (only its bounding box) into Buffer: W x H pixels of
// Depth bits, rows 32-bit aligned and bottom-up, zero outside the box. Buffer is left empty
// for a size whose block the image allocator would refuse.
void IEScaleMaskRect(int32_t Depth, std::vector<uint8_t>& Buffer, int32_t W, int32_t H, int32_t SrcX, int32_t SrcY,
                     int32_t SrcWidth, int32_t SrcHeight, TIEMask& Mask);

}  // namespace imaging
