// The anti-aliasing graphics library's flat interface: graphics objects over device
// contexts, pens, brushes, paths and matrices, and the drawing calls the display code
// makes. Callers reach it through the library module (gdiplus_module.h) and resolve the
// entry points by name, as they would on the desktop the program was written for.
//
// Coordinates are floats in pixels with pixel centres on integer coordinates: pixel (x, y)
// is the square [x - 0.5, x + 0.5) x [y - 0.5, y + 0.5), so a one-pixel line along y = 3
// covers row 3 exactly. Drawing composites the pen or brush colour source-over onto the
// device context's surface (any bit count; palette surfaces take the nearest entry) within
// the context's clip; the fourth byte of 32-bit pixels is kept. Smoothing mode 4
// (anti-alias) computes area coverage; the other modes are aliased, and there rectangles,
// integer polygons and one-pixel solid outlines of integer points give the pixels of the
// graphics layer's own primitives (shapes.h, lines.h). Only the GUI thread draws.
#pragma once

#include <cstdint>

#include "platform/graphics/dc.h"
#include "platform/graphics/gdi_types.h"

namespace platform {

enum GpStatus : int32_t {
  Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3, ObjectBusy = 4, InsufficientBuffer = 5,
  NotImplemented = 6, Win32Error = 7, WrongState = 8, GdiplusNotInitialized = 18
};

// 0xAARRGGBB, not premultiplied.
using ARGB = uint32_t;

enum GpUnit : int32_t { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };
enum GpSmoothingMode : int32_t {
  SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2, SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4
};
enum GpFillMode : int32_t { FillModeAlternate = 0, FillModeWinding = 1 };
// Dash lengths in pen widths: dash 3 on 1 off, dot 1/1, dash-dot 3/1/1/1, dash-dot-dot
// 3/1/1/1/1/1; custom uses the pen's dash array. Ends of dashes are flat.
enum GpDashStyle : int32_t {
  DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleDashDot = 3, DashStyleDashDotDot = 4,
  DashStyleCustom = 5
};
// Miter joins beyond the miter limit (10) become bevels; clipped miters are cut at it.
enum GpLineJoin : int32_t { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };
// The 8 x 8 patterns of the graphics layer's hatched brushes (HS_HORIZONTAL...), anchored at
// the surface origin.
enum GpHatchStyle : int32_t {
  HatchStyleHorizontal = 0, HatchStyleVertical = 1, HatchStyleForwardDiagonal = 2, HatchStyleBackwardDiagonal = 3,
  HatchStyleCross = 4, HatchStyleDiagonalCross = 5
};
enum GpFlushIntention : int32_t { FlushIntentionFlush = 0, FlushIntentionSync = 1 };

struct GpGraphics;
struct GpPen;
struct GpBrush;
struct GpPath;
struct GpMatrix;
using GpPoint = TPoint;

struct GdiplusStartupInput {
  uint32_t GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  bool SuppressBackgroundThread = false;
  bool SuppressExternalCodecs = false;
};

// Start-up is counted: drawing calls answer GdiplusNotInitialized until the library is
// started, and the shut-down that brings the count to 0 frees every object still alive
// (later calls with their handles are refused, never followed).
GpStatus GdiplusStartup(uintptr_t* Token, const GdiplusStartupInput* Input, void* Output);
void GdiplusShutdown(uintptr_t Token);

// A graphics object over the surface selected in DC; refused for a null context or one
// without a surface. The smoothing mode starts aliased (1).
GpStatus GdipCreateFromHDC(HDC DC, GpGraphics** Graphics);
GpStatus GdipDeleteGraphics(GpGraphics* Graphics);
GpStatus GdipSetSmoothingMode(GpGraphics* Graphics, int32_t Mode);
GpStatus GdipGetDC(GpGraphics* Graphics, HDC* DC);
GpStatus GdipReleaseDC(GpGraphics* Graphics, HDC DC);
GpStatus GdipFlush(GpGraphics* Graphics, int32_t Intention);

// World transform applied to every coordinate (and to pen widths) before drawing.
GpStatus GdipCreateMatrix(GpMatrix** Matrix);
GpStatus GdipCreateMatrix2(float M11, float M12, float M21, float M22, float DX, float DY, GpMatrix** Matrix);
GpStatus GdipDeleteMatrix(GpMatrix* Matrix);
GpStatus GdipSetWorldTransform(GpGraphics* Graphics, GpMatrix* Matrix);
GpStatus GdipGetWorldTransform(GpGraphics* Graphics, GpMatrix* Matrix);
GpStatus GdipResetWorldTransform(GpGraphics* Graphics);

// Pens: colour, width (widths below 1 draw one pixel), dash style, line join. Ends are flat.
GpStatus GdipCreatePen1(ARGB Color, float Width, int32_t Unit, GpPen** Pen);
GpStatus GdipDeletePen(GpPen* Pen);
GpStatus GdipSetPenWidth(GpPen* Pen, float Width);
GpStatus GdipSetPenColor(GpPen* Pen, ARGB Color);
GpStatus GdipSetPenDashStyle(GpPen* Pen, int32_t Style);
// Lengths in pen widths, on and off in turn; an even count of positive values.
GpStatus GdipSetPenDashArray(GpPen* Pen, const float* Dashes, int32_t Count);
GpStatus GdipSetPenLineJoin(GpPen* Pen, int32_t Join);

GpStatus GdipCreateSolidFill(ARGB Color, GpBrush** Brush);
GpStatus GdipCreateHatchBrush(int32_t Style, ARGB Fore, ARGB Back, GpBrush** Brush);
GpStatus GdipDeleteBrush(GpBrush* Brush);

// Figures of arcs and lines; each new element is joined to the figure's last point.
// Angles are in degrees, clockwise (on the screen) from the +x axis.
GpStatus GdipCreatePath(int32_t FillMode, GpPath** Path);
GpStatus GdipDeletePath(GpPath* Path);
GpStatus GdipAddPathArc(GpPath* Path, float X, float Y, float Width, float Height, float StartAngle,
                        float SweepAngle);
GpStatus GdipAddPathLine(GpPath* Path, float X1, float Y1, float X2, float Y2);

GpStatus GdipDrawLine(GpGraphics* Graphics, GpPen* Pen, float X1, float Y1, float X2, float Y2);
GpStatus GdipDrawLinesI(GpGraphics* Graphics, GpPen* Pen, const GpPoint* Points, int32_t Count);
GpStatus GdipDrawPolygonI(GpGraphics* Graphics, GpPen* Pen, const GpPoint* Points, int32_t Count);
GpStatus GdipFillPolygonI(GpGraphics* Graphics, GpBrush* Brush, const GpPoint* Points, int32_t Count,
                          int32_t FillMode);
// Fills the pixels whose centres lie in [X, X + Width) x [Y, Y + Height).
GpStatus GdipFillRectangle(GpGraphics* Graphics, GpBrush* Brush, float X, float Y, float Width, float Height);
// Outlines the rectangle with corners (X, Y) and (X + Width, Y + Height).
GpStatus GdipDrawRectangle(GpGraphics* Graphics, GpPen* Pen, float X, float Y, float Width, float Height);
GpStatus GdipDrawEllipse(GpGraphics* Graphics, GpPen* Pen, float X, float Y, float Width, float Height);
GpStatus GdipFillEllipse(GpGraphics* Graphics, GpBrush* Brush, float X, float Y, float Width, float Height);
GpStatus GdipDrawArc(GpGraphics* Graphics, GpPen* Pen, float X, float Y, float Width, float Height, float StartAngle,
                     float SweepAngle);
GpStatus GdipDrawPath(GpGraphics* Graphics, GpPen* Pen, GpPath* Path);
GpStatus GdipFillPath(GpGraphics* Graphics, GpBrush* Brush, GpPath* Path);

}  // namespace platform
