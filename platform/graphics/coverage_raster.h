// The anti-aliasing library's scanline rasteriser: straight segments in, coverage out as
// spans per row. Each segment leaves, in every pixel it crosses, the signed area it adds to
// the pixel and the signed height it adds to every pixel right of it; a running sum along
// the row then gives each pixel the exact area of the shape inside it (its winding number
// integrated over the pixel), which the fill rule turns into coverage. Rows are only ever
// visited where segments left something, so the inside of a shape comes out as one span
// without being scanned.
//
// Coordinates here are raster coordinates: pixel (x, y) is the square [x, x + 1) x
// [y, y + 1). Segments outside the clip box are cut at its edges; what lies left of it still
// counts for the rows it crosses, as it must.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/gdi_types.h"

namespace platform::coverage {

struct TPointD {
  double X = 0, Y = 0;
};

enum class TFillRule { EvenOdd, NonZero };

// A run [X0, X1) of one coverage value, 1..255.
struct TSpan {
  int32_t X0, X1;
  uint32_t Coverage;
};

// Receives the spans of one row at a time, rows in increasing order, spans left to right
// and not overlapping.
class TSpanSink {
public:
  virtual ~TSpanSink() = default;
  virtual void Row(int32_t Y, const TSpan* Spans, size_t Count) = 0;
};

class TScanlineRaster {
public:
  // Starts a new shape within Clip (pixel coordinates, half-open). Antialias false samples
  // each pixel at its centre instead: a centre on a left or top edge is inside, one on a
  // right or bottom edge outside.
  void Reset(const TRect& Clip, bool Antialias);
  void AddLine(TPointD A, TPointD B);
  // Every figure of Points (figure k runs from Starts[k] to the next start) closed by a
  // segment back to its first point, as a fill takes them.
  void AddFigures(const std::vector<TPointD>& Points, const std::vector<uint32_t>& Starts);
  // Hands the rows over to Sink; the shape is left as it was, so it can be swept again.
  void Sweep(TFillRule Rule, TSpanSink& Sink);
  // A point that was not a finite number makes the whole shape draw nothing.
  bool Invalid() const { return FInvalid; }

private:
  struct TCell {
    int32_t X, Row;
    float Cover, Area;
  };
  struct TCrossing {
    double X;
    int32_t Row, Dir;
  };
  void AddClipped(double X0, double Y0, double X1, double Y1);
  void AddInside(double X0, double Y0, double X1, double Y1);
  void RowPiece(int32_t Row, double XA, double XB, double Dy);
  TCell* Room(size_t N);
  void Counted(int32_t Row, uint32_t N);
  void Sample(double X0, double Y0, double X1, double Y1);
  void SweepArea(TFillRule Rule, TSpanSink& Sink);
  void SweepSamples(TFillRule Rule, TSpanSink& Sink);
  void Emit(int32_t X0, int32_t X1, uint32_t Coverage);

  TRect FClip{};
  bool FAntialias = true;
  bool FInvalid = false;
  int32_t FMinRow = 0, FMaxRow = -1;
  // The first FCellCount of FCells are the shape's cells; FRowCount counts them per row of
  // the clip, from row FCountTop.
  std::vector<TCell> FCells, FSorted;
  size_t FCellCount = 0;
  std::vector<uint32_t> FRowCount;
  int32_t FCountTop = 0;
  std::vector<TCrossing> FCrossings, FSortedCrossings;
  std::vector<uint32_t> FRowStart;
  std::vector<TSpan> FSpans, FRowSpans;
};

// The spans of the rectangle [X0, X1) x [Y0, Y1) (raster coordinates) within Clip: the same
// coverage a sweep of its outline gives, without the cells.
void SweepRectangle(double X0, double Y0, double X1, double Y1, const TRect& Clip, TSpanSink& Sink);
// The same for the ring between Outer and Inner (x0, y0, x1, y1 each), Inner within Outer:
// a rectangle's outline stroked with mitred corners.
void SweepRing(const double Outer[4], const double Inner[4], const TRect& Clip, TSpanSink& Sink);

// Coverage that a later shape is limited to: the spans of a shape swept into it. A span of
// the later shape keeps the product of both coverages.
class TCoverageClip : public TSpanSink {
public:
  // Empty: everything outside Box is clipped away, and so is everything inside until rows
  // are swept into it.
  void Reset(const TRect& Box);
  void Row(int32_t Y, const TSpan* Spans, size_t Count) override;
  // Passes the part of Spans (row Y) that lies within the clip on to Sink.
  void Apply(int32_t Y, const TSpan* Spans, size_t Count, TSpanSink& Sink);

private:
  TRect FBox{};
  std::vector<uint32_t> FRowStart;  // per row of the box, into FSpans; one more at the end
  size_t FFilled = 0;               // rows of the box received so far (and skipped before them)
  std::vector<TSpan> FSpans;
  std::vector<TSpan> FOut;
};

// A sink that passes what it receives through a clip on to another sink.
class TClippedSink : public TSpanSink {
public:
  TClippedSink(TCoverageClip& Clip, TSpanSink& Target) : FClip(Clip), FTarget(Target) {}
  void Row(int32_t Y, const TSpan* Spans, size_t Count) override { FClip.Apply(Y, Spans, Count, FTarget); }

private:
  TCoverageClip& FClip;
  TSpanSink& FTarget;
};

}  // namespace platform::coverage
