// A canvas that draws on a window surface: a memory device context whose bitmap
// borrows the surface's pixels.
#pragma once

#include "platform/graphics/canvas.h"
#include "platform/graphics/dc.h"
#include "platform/graphics/surface.h"
#include "platform/gui/window_surface.h"

namespace platform {

struct TSurfaceCanvas {
  TSurfaceCanvas() = default;
  TSurfaceCanvas(const TSurfaceCanvas&) = delete;
  TSurfaceCanvas& operator=(const TSurfaceCanvas&) = delete;
  ~TSurfaceCanvas();
  // Points the canvas at the surface's current pixels (again after a resize).
  TCanvas* Bind(TWindowSurface& S);

  TCanvas Canvas;

private:
  TDIBSurface FDib;
  HDC FDC = nullptr;
  HGDIOBJ FOriginal = nullptr;
  const uint8_t* FBits = nullptr;
  int32_t FWidth = -1, FHeight = -1;
};

}  // namespace platform
