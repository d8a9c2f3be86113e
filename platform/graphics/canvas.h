// TCanvas: the class library's drawing surface over a device context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/dc.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/system/sync.h"

namespace platform {

class TGraphic;

// CopyMode values are the three-operand raster operations (SRCCOPY...).
using TCopyMode = int32_t;
constexpr TCopyMode cmBlackness = 0x00000042, cmDstInvert = 0x00550009, cmMergeCopy = 0x00C000CA,
                    cmMergePaint = 0x00BB0226, cmNotSrcCopy = 0x00330008, cmNotSrcErase = 0x001100A6,
                    cmPatCopy = 0x00F00021, cmPatInvert = 0x005A0049, cmPatPaint = 0x00FB0A09,
                    cmSrcAnd = 0x008800C6, cmSrcCopy = 0x00CC0020, cmSrcErase = 0x00440328,
                    cmSrcInvert = 0x00660046, cmSrcPaint = 0x00EE0086, cmWhiteness = 0x00FF0062;

// Pen, brush and font are realised into the device context before every drawing call
// and whenever Handle is read, so code that draws through Handle uses them too. A solid
// brush gives an opaque background in its colour; any other brush a transparent one.
class TCanvas : public TPersistent {
  PLATFORM_CLASS(TCanvas, TPersistent)
public:
  TCanvas();
  ~TCanvas() override;

  // The device context with this canvas's pen, brush and font selected.
  HDC Handle();
  // Draws into a device context owned by someone else (the window layer); null detaches.
  void SetHandle(HDC DC);
  bool HandleAllocated() const { return FHandle != nullptr; }

  TPen* Pen() const { return FPen.get(); }
  TBrush* Brush() const { return FBrush.get(); }
  TFont* Font() const { return FFont.get(); }
  void SetPen(const TPen* V) { FPen->Assign(V); }
  void SetBrush(const TBrush* V) { FBrush->Assign(V); }
  void SetFont(const TFont* V) { FFont->Assign(V); }

  TPoint PenPos();
  void SetPenPos(const TPoint& P);
  TCopyMode CopyMode = cmSrcCopy;
  // Options of TextOut and TextRect (ETO_* flags such as ETO_RTLREADING).
  int32_t TextFlags = 0;
  // The bounding box of the visible area.
  TRect ClipRect();

  void Lock();
  void Unlock();
  bool TryLock();
  int32_t LockCount() const { return FLockCount; }

  TColor Pixels(int32_t x, int32_t y);
  void SetPixels(int32_t x, int32_t y, TColor Color);

  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  void Polyline(const std::vector<TPoint>& Points);
  void Polygon(const std::vector<TPoint>& Points);
  void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
  void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
  void Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
  void Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
  void FillRect(const TRect& R);
  void FrameRect(const TRect& R);

  // Blits with CopyMode; StretchDraw and Draw hand the work to the graphic.
  void CopyRect(const TRect& Dest, TCanvas& Source, const TRect& Src);
  void Draw(int32_t x, int32_t y, TGraphic* Graphic);
  void StretchDraw(const TRect& R, TGraphic* Graphic);

  void TextOut(int32_t x, int32_t y, const std::string& Text);
  // Text clipped to R; the background of R is filled first when the brush is not clear.
  void TextRect(const TRect& R, int32_t x, int32_t y, const std::string& Text);
  TSize TextExtent(const std::string& Text);
  int32_t TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
  int32_t TextHeight(const std::string& Text) { return TextExtent(Text).cy; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  void Changing();
  void Changed();

protected:
  // Gives a canvas that owns its context (the bitmap's) a chance to make it.
  virtual void CreateHandle() {}
  void RequiredState();

  HDC FHandle = nullptr;

private:
  void ToolChanged(TObject* Sender);

  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TFont> FFont;
  TPenObject FPenObj{PS_SOLID, 1, clBlack};
  TBrushObject FBrushObj{BS_SOLID, clWhite, 0};
  TFontObject FFontObj{TLogFont{}};
  TCriticalSection FLock;
  int32_t FLockCount = 0;
};

}  // namespace platform
