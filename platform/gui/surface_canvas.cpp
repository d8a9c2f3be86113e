#include "platform/gui/surface_canvas.h"

namespace platform {

TSurfaceCanvas::~TSurfaceCanvas() {
  Canvas.SetHandle(nullptr);
  if (FDC) {
    SelectObject(FDC, FOriginal);
    DeleteDC(FDC);
  }
}

TCanvas* TSurfaceCanvas::Bind(TWindowSurface& S) {
  if (FDC && S.Bits() == FBits && S.Width() == FWidth && S.Height() == FHeight) return &Canvas;
  if (!FDC) {
    FDC = CreateCompatibleDC(nullptr);
  } else {
    Canvas.SetHandle(nullptr);
    SelectObject(FDC, FOriginal);
  }
  // The surface is top-down: the bottom row is the last one and rows go up by -stride.
  if (S.Width() > 0 && S.Height() > 0)
    FDib.Borrow(S.Bits() + static_cast<size_t>(S.Height() - 1) * static_cast<size_t>(S.Stride()), S.Width(),
                S.Height(), 32, -S.Stride());
  else
    FDib.Clear();
  HGDIOBJ old = SelectObject(FDC, &FDib);
  if (!FOriginal) FOriginal = old;
  FBits = S.Bits();
  FWidth = S.Width();
  FHeight = S.Height();
  Canvas.SetHandle(FDC);
  return &Canvas;
}

}  // namespace platform
