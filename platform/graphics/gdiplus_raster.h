// Internal to the anti-aliasing graphics library (gdiplus.cpp): the geometry of one drawing
// call and the coverage rasteriser that turns it into pixels. The rasteriser is Qt's
// raster painter (gdiplus_qt.cpp, the only file of the library that sees Qt); it paints
// coverage only, and gdiplus.cpp applies colours and composites onto the surface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/gdi_types.h"

namespace platform::gdip {

// A line to (X, Y), or an arc of the ellipse inscribed in (X, Y, W, H) from Start sweeping
// Sweep degrees clockwise; an element after the first is joined to the figure's last point.
struct TPathElement {
  bool IsArc = false;
  float X = 0, Y = 0, W = 0, H = 0, Start = 0, Sweep = 0;
};

struct TFigure {
  std::vector<TPathElement> Elements;
  bool Closed = false;
};

struct TGeometry {
  std::vector<TFigure> Figures;
  int32_t FillMode = 0;  // 0 even-odd, 1 winding
};

// Affine map (x, y) -> (x M11 + y M21 + DX, x M12 + y M22 + DY).
struct TMatrix {
  float M11 = 1, M12 = 0, M21 = 0, M22 = 1, DX = 0, DY = 0;
  bool IsIdentity() const { return M11 == 1 && M12 == 0 && M21 == 0 && M22 == 1 && DX == 0 && DY == 0; }
};

struct TStroke {
  float Width = 1;
  int32_t Join = 2;               // GpLineJoin
  std::vector<float> Dashes;      // empty: solid; else on/off lengths in widths
};

// The columns [X0, X1) of each row from Top that a call may have painted; X0 >= X1 for a row
// left alone.
struct TRowExtents {
  int32_t Top = 0;
  std::vector<int32_t> X0, X1;
  int32_t Rows() const { return int32_t(X0.size()); }
  // Every column of every row of Box.
  void Whole(const TRect& Box) {
    Top = Box.Top;
    X0.assign(size_t(std::max(Box.Bottom - Box.Top, 0)), Box.Left);
    X1.assign(X0.size(), Box.Right);
  }
};

// Coverage of one call lands in the low byte of each 32-bit pixel of a buffer as large as
// the surface (rows top-down, Width pixels apart); the rest of the buffer stays 0. Only
// pixels inside Clip are touched. A stroke may narrow Touched (which covers Clip when it is
// called) to the columns of each row its outline can reach.
class TCoverageRaster {
public:
  virtual ~TCoverageRaster() = default;
  virtual uint32_t* Bits() = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual void Fill(const TGeometry& G, const TMatrix& M, bool Antialias, const TRect& Clip) = 0;
  virtual void Stroke(const TGeometry& G, const TStroke& S, const TMatrix& M, bool Antialias, const TRect& Clip,
                      TRowExtents& Touched) = 0;
};

// Null when the buffer cannot be had.
std::unique_ptr<TCoverageRaster> CreateCoverageRaster(int32_t Width, int32_t Height);

}  // namespace platform::gdip
