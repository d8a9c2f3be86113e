// Small routines shared by the view, the editors and the writers: rectangle and point
// tests, hit-testing distances, angles, polygons, fitting a size, the shadows and frames
// drawn around the image, two pattern generators and applying an EXIF orientation.
// Coordinates are pixels with y growing downwards; angles are radians.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/colors.h"
#include "platform/graphics/gdi_types.h"
#include "platform/gui/gui_types.h"

namespace platform {
class TBitmap;
class TCanvas;
class TComponent;
}  // namespace platform

namespace imaging {

class TIEBitmap;
class TIECanvas;

// --- rectangles and points -------------------------------------------------------------
// Left, Top, Right and Bottom are all taken as inclusive bounds here.
platform::TRect IEExtendRect(platform::TRect& Rect, int32_t x, int32_t y);
bool IEPointInRect(int32_t x, int32_t y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
bool IEPointInRectAnyOrder(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The first rectangle by two corners in any order; touching edges overlap.
bool IERectsOverlap(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Left, int32_t Top, int32_t Right,
                    int32_t Bottom);
// Scales width x height to fit the box keeping the aspect, each side at least 1; a zero
// width or height leaves the outputs untouched.
void IEFitSize(int32_t Width, int32_t Height, int32_t BoxWidth, int32_t BoxHeight, int32_t& NewWidth,
               int32_t& NewHeight);
void IEPointAdd(const platform::TPoint& a, const platform::TPoint& b, platform::TPoint& Result);
void IEPointSub(const platform::TPoint& a, const platform::TPoint& b, platform::TPoint& Result);
// The handle of the component or of the first owner that is a windowed control; 0 when
// there is none or its handle is not allocated.
platform::HWND IEFindWindowHandle(platform::TComponent* Component);

// --- distances (hit-testing) -------------------------------------------------------------
constexpr double IEFarAway = 1000000;
double IEDistance(double x1, double y1, double x2, double y2);
double IEPointLineDistance(double x, double y, double x1, double y1, double x2, double y2);
double IEPointSegmentDistance(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Points are mapped to (p - offset) * scale + addition, rounded; 1000000 without points.
double IEPointPolylineDistance(int32_t x, int32_t y, const platform::TPoint* Points, int32_t Count, bool Closed,
                               int32_t PenWidth, double xScale, double yScale, int32_t xOffset, int32_t yOffset,
                               int32_t xAdd, int32_t yAdd);
double IEPointRectDistance(int32_t x, int32_t y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                           bool Filled, int32_t PenWidth);
double IEPointEllipseDistance(int32_t x, int32_t y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                              bool Filled, int32_t PenWidth);

// --- angles --------------------------------------------------------------------------------
double IEArcTan2(double y, double x);
// 0 (not pi) at exactly -1 and 1.
double IEArcCos(double x);
double IEAngleBetweenSegments(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
// 0 <= angle < 2 pi, 0 pointing right and pi/2 up (towards smaller y).
double IELineAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t IECounterClockwise(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
double IEVertexAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
// Snaps the end of a line from (x0, y0) to horizontal, vertical or 45 degrees.
void IESnapLineAngle(int32_t x0, int32_t y0, int32_t& x, int32_t& y);

// --- polygons ------------------------------------------------------------------------------
// Rotates Points[0..LastIndex] in place; positive degrees turn counter-clockwise on screen.
void IERotatePoints(platform::TPoint* Points, int32_t LastIndex, int32_t cx, int32_t cy, double Degrees);
// Even-odd test; left and top edges are inside, right and bottom edges outside.
bool IEPointInPolygon(int32_t x, int32_t y, const platform::TPoint* Points, int32_t LastIndex);
bool IEPointInScaledPolygon(int32_t x, int32_t y, const platform::TPoint* Points, double xScale, double yScale,
                            int32_t xAdd, int32_t yAdd, int32_t xOffset, int32_t yOffset, int32_t Count);

// --- drawing -------------------------------------------------------------------------------
void IEDraw3DFrame(platform::TCanvas* Canvas, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                   platform::TColor Color1, platform::TColor Color2);
void IEDraw3DFrameIE(TIECanvas* Canvas, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                     platform::TColor Color1, platform::TColor Color2);
// Darkens (black at opacity 150 of 255) the four bands of the outer rectangle around the
// inner one; nothing when the inner rectangle is empty.
void IEShadeOutsideRect(platform::TCanvas* Canvas, int32_t x, int32_t y, int32_t Width, int32_t Height, int32_t Left,
                        int32_t Top, int32_t Right, int32_t Bottom);
// Shadow strips; Style 1 fills with the canvas brush, 2 darkens softly, 3 draws a grey
// gradient; other styles draw nothing. Bitmap (24-bit) or nullptr: pixels inside it are
// used directly, the others through the canvas.
constexpr int32_t IEShadowFill = 1;
constexpr int32_t IEShadowSoft = 2;
constexpr int32_t IEShadowGradient = 3;
void IEDrawRightShadow(platform::TCanvas* Canvas, platform::TBitmap* Bitmap, int32_t Left, int32_t Top,
                       int32_t Right, int32_t Bottom, int32_t Style);
void IEDrawBottomShadow(platform::TCanvas* Canvas, platform::TBitmap* Bitmap, int32_t Left, int32_t Top,
                        int32_t Right, int32_t Bottom, int32_t Style);
// Darkens a blurred 5-pixel band around the rectangle of a 24-bit bitmap.
void IEDrawSoftShadow(platform::TBitmap* Bitmap, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
void IEFillStripePattern(platform::TBitmap* Bitmap, int32_t Width, int32_t Height);
void IEFillGrayNoiseTexture(platform::TBitmap* Bitmap, int32_t Width, int32_t Height);
// A bell of n values between Low and High.
void IEBellCurve(int32_t n, double Low, double High, std::vector<double>& Values, double s);

// --- other ---------------------------------------------------------------------------------
// Turns and mirrors the bitmap so that an image stored with the EXIF orientation
// (2..8) shows upright; other values leave it unchanged. Works on every pixel format.
void IEApplyEXIFOrientation(TIEBitmap* Bitmap, int32_t Orientation);

}  // namespace imaging
