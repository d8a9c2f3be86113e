// The outline of a selection as the user drew it: closed parts of image points separated by
// break markers, with its bounding box and the state of its dashed outline.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_types.h"
#include "platform/graphics/gdi_types.h"

namespace imaging {

// (IEPolygonSeparator, IEPolygonSeparator) ends one closed part; the next point begins another.
constexpr platform::TPoint IESelectionBreak{IEPolygonSeparator, IEPolygonSeparator};

struct TIEPolygonRecord {
  std::vector<platform::TPoint> Points;
  TColor Color1 = 0x000000;
  TColor Color2 = 0xFFFFFF;
  bool Animated = true;
  int32_t AnimationCounter = 0;  // 0..9, advanced by the animation timer
  int32_t DashCounter = 0;       // dash phase while a line is plotted
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // box of the points, X2 and Y2 exclusive
  bool Visible = true;
  bool Sizeable = true;
  // Lines are plotted only for records of a view that sits in a window or has an owner.
  bool CanPlot = false;

  int32_t Count() const { return int32_t(Points.size()); }
  static bool IsBreak(const platform::TPoint& P) { return P == IESelectionBreak; }
  // Exactly 4 points that alternate between equal x and equal y around the loop.
  bool IsRectangle() const;
  void Clear();
  // The box follows the points: set by the second, grown by every later one.
  void AppendPoint(int32_t X, int32_t Y);
  // Never two markers in a row, nor one before the first part.
  void AppendBreak();
  // The last point, then any markers left at the end.
  void RemoveLastPoint();
  // Everything from the last marker on; the whole polygon when no marker precedes it.
  void DiscardLastPart();
  // Moves box and points by (DX, DY), each coordinate kept within 0..W and 0..H. Without
  // CutBorders the offset is limited so that the box stays inside; with it only a box that
  // would leave the image completely is held back.
  void Offset(int32_t DX, int32_t DY, bool CutBorders, int32_t H, int32_t W);
  // The points as the mask's polygon filler takes them.
  std::vector<TIEMaskPoint> MaskPoints() const;
};

}  // namespace imaging
