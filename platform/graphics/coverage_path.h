// Paths for the scanline rasteriser: figures of straight segments, with arcs and cubic
// Beziers flattened into them to a tolerance, and the outlines of strokes (joins, flat ends,
// dashes) made from them. The outline of a stroke is filled with the non-zero rule.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/coverage_raster.h"

namespace platform::coverage {

struct TBoxD {
  double X0, Y0, X1, Y1;
  bool Meets(const TBoxD& B) const { return X0 <= B.X1 && B.X0 <= X1 && Y0 <= B.Y1 && B.Y0 <= Y1; }
};

// How curves are flattened: no point of a curve lies further than Tolerance from its chords.
// Only what can show counts: a stretch of curve that lies wholly outside Interest becomes one
// chord, which leaves the winding inside Interest as it was (a region that a stroke grows by
// its reach must be grown by it beforehand). A curve is flattened that way only when its
// chords would otherwise pass kMaxUniformChords, so everything of ordinary size comes out the
// same whatever the interest.
struct TFlattening {
  double Tolerance = 1.0 / 256;
  TBoxD Interest{-1e300, -1e300, 1e300, 1e300};
};

constexpr int32_t kMaxUniformChords = 1 << 12;
// A curve flattened near the interest only stops being split once it has made this many
// chords: whatever is left of it becomes one chord a piece (an interest as large as the
// curve itself would otherwise split it down to the tolerance everywhere).
constexpr int32_t kMaxAdaptiveChords = 1 << 14;
// A round join takes at most this many chords, enough for pens thousands of pixels wide, and
// the round joins of one stroke together at most kMaxStrokeJoinChords (past that, each takes
// one: a pen far wider than any surface, round many corners).
constexpr int32_t kMaxJoinChords = 1024;
constexpr int64_t kMaxStrokeJoinChords = 1 << 18;

class TPolylines {
public:
  std::vector<TPointD> Points;
  std::vector<uint32_t> Starts;  // where each figure begins in Points
  std::vector<uint8_t> Closed;   // per figure

  void Clear();
  void MoveTo(TPointD P);
  // Starts a figure when none is open.
  void LineTo(TPointD P);
  // Closes the open figure; the next point starts a new one.
  void Close();
  // Leaves the open figure open; the next point starts a new one.
  void EndFigure() { FOpen = false; }
  bool Empty() const { return Points.empty(); }
  // A line to the start of the arc, then the arc, of the ellipse with centre (CX, CY) and
  // radii RX, RY (negative radii mirror it); angles in degrees, from +x towards +y, the sweep
  // held to one turn either way.
  void ArcTo(double CX, double CY, double RX, double RY, double StartDeg, double SweepDeg, const TFlattening& F);
  // A cubic Bezier from the current point (from C1 when no figure is open).
  void CubicTo(TPointD C1, TPointD C2, TPointD End, const TFlattening& F);
  // Applies (x, y) -> (x M11 + y M21 + DX, x M12 + y M22 + DY) to every point.
  void Transform(double M11, double M12, double M21, double M22, double DX, double DY);

private:
  bool FOpen = false;
};

// 0 miter (a bevel where the miter would reach further than MiterLimit half widths from the
// corner), 1 bevel, 2 round, 3 miter cut off MiterLimit half widths from the corner.
struct TStrokeStyle {
  double Width = 1;
  int32_t Join = 0;
  double MiterLimit = 10;
  // On and off lengths in widths, starting with on at the start of each figure; empty: solid.
  std::vector<double> Dashes;
};

// At most this many dashes are made for one stroke; a pattern that would need more within
// the interest (a dense one on a long path) is drawn solid.
constexpr int64_t kMaxDashes = 1 << 16;

// Adds the outline of Path stroked with Style to Out, as closed figures to fill with the
// non-zero rule. Ends are flat; a figure of one point (or none) leaves nothing.
void StrokeOutline(const TPolylines& Path, const TStrokeStyle& Style, const TFlattening& F, TPolylines& Out);

}  // namespace platform::coverage
