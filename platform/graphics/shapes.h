// Closed figures: rectangles, ellipses, rounded rectangles, arcs, pies, chords, polygons.
//
// Every figure covers [l, r) x [t, b) of its box (corners in any order). The brush fills
// the inside and a one-pixel pen draws the outermost ring of the figure's pixels (those
// with a 4-neighbour outside); with no pen the brush fills the whole figure. Ellipse and
// rounded-corner membership is the region rule (pixel centres, see region.h). A wider pen
// draws a ring Width pixels thick: centred on the one-pixel outline, or inside the box
// with PS_INSIDEFRAME. Arc, Pie and Chord keep the outline pixels whose centre lies
// counter-clockwise (as seen on the screen) from the ray through pixel (x3, y3) to the ray
// through pixel (x4, y4), both from the box centre and through pixel centres; equal rays give the whole ellipse. Pie adds
// the two radii, Chord the chord; both fill the inside with the brush. Curved outlines
// are drawn solid whatever the dash style.
#pragma once

#include <cstdint>

#include "platform/graphics/dc.h"

namespace platform {

bool Rectangle(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b);
bool Ellipse(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b);
bool RoundRect(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h);
bool Arc(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
bool Pie(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
bool Chord(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
// Fills with the brush by the context's fill mode (ALTERNATE: even-odd), then outlines the
// closed path with the pen.
bool Polygon(HDC DC, const TPoint* Points, int32_t Count);
bool PolyPolygon(HDC DC, const TPoint* Points, const int32_t* Counts, int32_t Polygons);

}  // namespace platform
