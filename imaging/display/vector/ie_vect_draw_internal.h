// What the object painters of TVoradIrVect share while one object is drawn: the mapping from
// object coordinates to Target's pixels, the zoom, the canvas and the drawn-rectangle
// bookkeeping. Only the ie_vect_draw*.cpp files include it.
#pragma once

#include <cstdint>

#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/rtl/numbers.h"

namespace imaging::vectdraw {

struct TDrawContext {
  TVoradIrVect& View;
  TIEVObjectRec& Obj;
  int32_t Handle;
  platform::TBitmap* Target;
  TIEBitmap* AlphaBitmap;
  TIECanvas& Canvas;
  bool UseView;
  int32_t Scale;
  bool DrawingAlpha;
  double zx, zy;
  platform::TPoint P1, P2;
  int32_t PenWidth;
  bool Antialias;

  // Times the supersampling scale in 64 bits, held to the 32-bit range.
  int32_t MapX(int32_t v) const { return platform::Sat32(int64_t(UseView ? View.BitmapToScreenX(v) : v) * Scale); }
  int32_t MapY(int32_t v) const { return platform::Sat32(int64_t(UseView ? View.BitmapToScreenY(v) : v) * Scale); }
  void Extend(int32_t x, int32_t y) { IEExtendRect(Obj.DrawnRect, x, y); }
  void Extend(const platform::TPoint& p) { IEExtendRect(Obj.DrawnRect, p.X, p.Y); }
};

inline int32_t Tr(double v) { return platform::TruncSat32(v); }
// A screen coordinate moved by D, in 64 bits and held to the 32-bit range: objects mapped far
// out saturate at its ends, and what is drawn about them must not wrap round to the other end.
inline int32_t Add(int64_t V, int64_t D) { return platform::Sat32(V + D); }
// The distance from A to B as a double (their difference may not fit an int32).
inline double Span(int32_t A, int32_t B) { return double(B) - double(A); }

// The object's font record with its quality from the quality table and its height times
// ZoomY (truncated); a missing record gives the default font.
platform::TLogFont ObjectFont(const TIEVObjectRec& Obj, double ZoomY);
// Selects LF (colour Color) as the canvas font.
void SelectFont(TIECanvas& Canvas, const platform::TLogFont& LF, TColor Color);

void DrawLineObject(TDrawContext& C);
void DrawLineShape(TDrawContext& C, uint8_t Shape, const platform::TPoint& E, const platform::TPoint& O, int32_t w,
                   int32_t h);
void DrawBoxObject(TDrawContext& C);
void DrawEllipseObject(TDrawContext& C);
void DrawArcObject(TDrawContext& C);
void DrawBitmapObject(TDrawContext& C, const platform::TPoint& P1, const platform::TPoint& P2);
void DrawPolylineObject(TDrawContext& C);
void DrawTextObject(TDrawContext& C);
void DrawLabel(TDrawContext& C);
void DrawMemoObject(TDrawContext& C);

}  // namespace imaging::vectdraw
