// TIECanvas: anti-aliased, alpha-blended drawing over a GUI-library canvas through the
// anti-aliasing graphics library when it is loaded (ie_gdiplus.h), through the canvas
// itself otherwise. TIEPen and TIEBrush mirror the canvas's pen and brush and keep the
// library's pen and brush in step with them. Canvases are short-lived: a painter makes
// one, draws and frees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/ie_types.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/gdiplus.h"
#include "platform/graphics/graphics_objects.h"

namespace imaging {

class TIEPen {
public:
  explicit TIEPen(platform::TPen* APen);
  ~TIEPen();
  TIEPen(const TIEPen&) = delete;
  TIEPen& operator=(const TIEPen&) = delete;

  // The library's colour: the pen colour with Alpha, or alpha 0 for psClear.
  platform::ARGB GetARGB() const;
  // Makes the library's pen anew from the fields; raises when the library refuses.
  void Recreate();

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int32_t Alpha() const { return FAlpha; }
  // Opacity 0..255 for the library's path; plain drawing ignores it.
  void SetTransparency(int32_t Value);
  float Width() const { return FWidth; }
  void SetWidth(float Value);
  platform::TPenStyle Style() const { return FStyle; }
  void SetStyle(platform::TPenStyle Value);
  platform::TPenMode Mode() const { return FMode; }
  // The canvas's pen only: the library has no raster modes.
  void SetMode(platform::TPenMode Value);
  uint8_t LineJoin() const { return FLineJoin; }
  void SetLineJoin(uint8_t Value);

  platform::GpPen* Handle() const { return FHandle; }
  platform::TPen* Pen() const { return FPen; }

private:
  platform::GpPen* FHandle = nullptr;
  platform::TPen* FPen;
  TColor FColor;
  int32_t FAlpha = 255;
  float FWidth;
  platform::TPenStyle FStyle;
  platform::TPenMode FMode;
  uint8_t FLineJoin = platform::LineJoinRound;
};

class TIEBrush {
public:
  explicit TIEBrush(platform::TBrush* ABrush);
  ~TIEBrush();
  TIEBrush(const TIEBrush&) = delete;
  TIEBrush& operator=(const TIEBrush&) = delete;

  // The brush colour with Alpha, or alpha 0 for bsClear.
  platform::ARGB GetARGB() const;
  // Solid (and clear) brushes become solid fills, the six hatch styles hatch brushes over
  // HatchBackColor at HatchBackAlpha; raises when the library refuses.
  void Recreate();

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int32_t Alpha() const { return FAlpha; }
  void SetTransparency(int32_t Value);
  platform::TBrushStyle Style() const { return FStyle; }
  void SetStyle(platform::TBrushStyle Value);

  platform::GpBrush* Handle() const { return FHandle; }
  platform::TBrush* Brush() const { return FBrush; }
  TColor HatchBackColor = 0;
  int32_t HatchBackAlpha = 0;

private:
  platform::GpBrush* FHandle = nullptr;
  platform::TBrush* FBrush;
  TColor FColor;
  int32_t FAlpha = 255;
  platform::TBrushStyle FStyle;
};

class TIECanvas {
public:
  // UseGDIPlus takes effect only while the library is available. Raises "Cannot create
  // TIECanvas. GdipCreateFromHDC failed." when the library gives no graphics object.
  TIECanvas(platform::TCanvas& ACanvas, bool AntiAlias = true, bool UseGDIPlus = true);
  ~TIECanvas();
  TIECanvas(const TIECanvas&) = delete;
  TIECanvas& operator=(const TIECanvas&) = delete;

  platform::HDC GetHandle();
  platform::TCanvas& Canvas() { return FCanvas; }
  // 5 anti-aliased, 2 aliased (the library's mode is one less); plain drawing ignores it.
  void SetSmoothingMode(uint8_t Mode);

  void SetPenPos(const platform::TPoint& P);
  void MoveTo(int32_t X, int32_t Y);
  void LineTo(int32_t X, int32_t Y);
  // A line that leaves the pen position alone.
  void DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  void FillRect(const platform::TRect& R);
  void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  void Rectangle(const platform::TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  void Ellipse(const platform::TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  // High + 1 points; nothing for a High below 0.
  void Polygon(const platform::TPoint* Points, int32_t High);
  void Polyline(const platform::TPoint* Points, int32_t High);
  // Counter-clockwise from the direction of (X3, Y3) to that of (X4, Y4) around the box's centre.
  void Arc(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4);
  void RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t W, int32_t H);

  // Text always goes through the wrapped canvas.
  int32_t TextWidth(const std::string& Text);
  int32_t TextHeight(const std::string& Text);
  void TextOut(int32_t X, int32_t Y, const std::string& Text);
  void TextRect(const platform::TRect& R, int32_t X, int32_t Y, const std::string& Text);
  // Straight to the device context with the canvas's text flags, clipped to R.
  void TextRectDirect(const platform::TRect& R, int32_t X, int32_t Y, const std::string& Text);
  platform::TFont* GetFont();

  platform::GpGraphics* Graphics = nullptr;
  std::unique_ptr<TIEPen> Pen;
  int32_t PenX = 0;
  int32_t PenY = 0;
  std::unique_ptr<TIEBrush> Brush;
  // The library asked for and available at construction.
  bool UseGDIPlus = false;

private:
  platform::TCanvas& FCanvas;
};

}  // namespace imaging
