// Lines with the GDI pixel rules.
//
// A one-pixel line from (x0, y0) to (x1, y1) steps along its major axis and leaves the end
// point out; the minor coordinate at step i is the start plus floor((2 i |d| + D) / 2D)
// (D the major, d the minor extent), so half-way points round away from the start.
// Cosmetic dash styles repeat fixed runs of pixels: PS_DASH 18 on 6 off, PS_DOT 3/3,
// PS_DASHDOT 9/6/3/6, PS_DASHDOTDOT 9/3/3/3/3/3. The pattern restarts at every LineTo and
// runs on along the segments of one Polyline; gaps take the background colour in OPAQUE
// mode and stay untouched in TRANSPARENT mode. Pens wider than one pixel are geometric,
// solid, with round caps and joins: pixel (x, y) is covered when its sample point lies
// within Width / 2 of the path, the sample point being (x, y) for odd widths and
// (x + 0.5, y + 0.5) for even widths; each covered pixel is painted once per call.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/graphics/dc.h"

namespace platform {

bool MoveToEx(HDC DC, int32_t x, int32_t y, TPoint* Old);
bool LineTo(HDC DC, int32_t x, int32_t y);
bool Polyline(HDC DC, const TPoint* Points, int32_t Count);
// Moves from the current position through the points; the last becomes the position.
bool PolylineTo(HDC DC, const TPoint* Points, int32_t Count);
bool GetCurrentPositionEx(HDC DC, TPoint* P);

// Calls Fn for exactly the pixels LineTo draws from (x1, y1) to (x2, y2).
using TLineDDAProc = std::function<void(int32_t x, int32_t y)>;
bool LineDDA(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TLineDDAProc& Fn);

namespace pen {
// Strokes a path with the selected pen (dashes run on along it); Closed adds the closing
// segment. Used by the shapes for their outlines.
void StrokePath(TDeviceContext& DC, const TPoint* Points, int32_t Count, bool Closed);
// Pixel rows covered by a wide pen of width W along the path, as region spans (only the
// part inside Limit).
TRegion WidePath(const TPoint* Points, int32_t Count, bool Closed, int32_t W, const TRect& Limit = TRegion::kNoLimit);
// The part of the plane worth computing for a drawing on DC: its surface grown by Margin.
TRect DrawLimit(const TDeviceContext& DC, int32_t Margin);
}  // namespace pen

}  // namespace platform
