// Playback of metafile records through this layer's primitives. The player holds what a
// device context holds while a metafile plays and the primitives here lack: the mapping
// (mapping mode, window and viewport origin and extent, world transform), the metafile's
// object table, the saved states of SaveDC, paths and the clip in logical terms. Drawing
// calls take logical coordinates, map them to device pixels and draw with the exact
// primitives; figures that a rotating or shearing transform turns are drawn as polygons.
//
// Bounds against hostile records: coordinates are mapped in double precision and held to
// +-2^27 pixels, saved states are at most kMaxSaveDepth deep, curves are flattened into at
// most kMaxCurveSegments segments each, and a path holds at most kMaxPathPoints points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/dc.h"
#include "platform/graphics/fill.h"
#include "platform/graphics/font_record.h"

namespace platform::metafile {

// Mapping modes.
enum : int32_t { MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6,
                 MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8 };
enum : int32_t { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4 };
enum : int32_t { AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2 };

constexpr int32_t kMaxSaveDepth = 256;
constexpr int32_t kMaxCurveSegments = 256;
constexpr size_t kMaxPathPoints = size_t(1) << 20;

struct TPointF {
  double X = 0;
  double Y = 0;
};

// x' = x M11 + y M21 + Dx, y' = x M12 + y M22 + Dy.
struct TXForm {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
  TPointF Apply(const TPointF& P) const { return {P.X * M11 + P.Y * M21 + Dx, P.X * M12 + P.Y * M22 + Dy}; }
  // This transform followed by B.
  TXForm Then(const TXForm& B) const;
  bool Finite() const;
  // Neither rotation nor shear: boxes stay boxes.
  bool AxisAligned() const { return M12 == 0 && M21 == 0; }
};

// A logical pen: Width in logical units (0: one pixel), Cosmetic pens always one pixel.
struct TMetaPen {
  uint32_t Style = PS_SOLID;
  double Width = 0;
  TColor Color = clBlack;
  bool Cosmetic = false;
};

struct TMetaBrush {
  uint32_t Style = BS_SOLID;
  TColor Color = clWhite;
  int32_t Hatch = 0;
};

struct TMetaObject {
  enum class TKind { None, Pen, Brush, Font, Region, Other };
  TKind Kind = TKind::None;
  TMetaPen Pen;
  TMetaBrush Brush;
  TLogFont Font;
  std::shared_ptr<const TRegion> Region;  // logical units (Windows metafiles)
};

class TPlayer {
public:
  // Plays onto DC; drawing stays inside Clip (device pixels) and the context's own clip.
  // Frame maps the recording device's pixels onto the destination. Objects is the size of
  // the metafile's object table.
  TPlayer(TDeviceContext& DC, const TRect& Clip, const TXForm& Frame, size_t Objects);
  ~TPlayer();
  TPlayer(const TPlayer&) = delete;
  TPlayer& operator=(const TPlayer&) = delete;

  // --- mapping ---------------------------------------------------------------------
  // Device pixels per millimetre of the recording device (the fixed mapping modes).
  void SetReferenceDevice(double PixelsPerMMX, double PixelsPerMMY);
  void SetMapMode(int32_t Mode);
  int32_t MapMode() const;
  void SetWindowOrg(double x, double y);
  void SetWindowExt(double x, double y);
  void SetViewportOrg(double x, double y);
  void SetViewportExt(double x, double y);
  void OffsetWindowOrg(double dx, double dy);
  void OffsetViewportOrg(double dx, double dy);
  void ScaleWindowExt(double xn, double xd, double yn, double yd);
  void ScaleViewportExt(double xn, double xd, double yn, double yd);
  void SetWorldTransform(const TXForm& X);
  void ModifyWorldTransform(const TXForm& X, int32_t Mode);
  // Windows metafiles: the window maps onto the frame's rectangle whatever the mapping mode
  // and viewport say (a player given no window keeps the frame's own scale).
  void SetWindowToFrame(const TRect& Frame);
  // Logical point to device pixels (double precision).
  TPointF ToDevice(const TPointF& P) const;
  // Logical to device transform.
  TXForm Transform() const;

  // --- objects ---------------------------------------------------------------------
  // Index checked against the table; false when out of range.
  bool SetObject(size_t Index, TMetaObject Object);
  // The lowest free slot (Windows metafiles number their objects that way), or -1.
  int64_t FreeSlot() const;
  void SelectObject(size_t Index);
  // Stock objects by their index (WHITE_BRUSH .. DEFAULT_GUI_FONT).
  void SelectStockObject(int32_t Stock);
  void DeleteObject(size_t Index);
  const TMetaObject* Object(size_t Index) const;

  // --- plain state -------------------------------------------------------------------
  void SetBkMode(int32_t Mode);
  void SetBkColor(TColor C);
  void SetTextColor(TColor C);
  void SetRop2(int32_t Rop);
  void SetPolyFillMode(int32_t Mode);
  void SetStretchMode(int32_t Mode);
  void SetTextAlign(uint32_t Align);
  void SetArcDirection(int32_t Dir);
  void SetMiterLimit(double) {}
  void SetBrushOrg(int32_t x, int32_t y);

  // --- saved states ------------------------------------------------------------------
  void SaveDC();
  // Relative (negative) or absolute (positive) level; false when there is no such level.
  bool RestoreDC(int32_t Level);

  // --- clipping ----------------------------------------------------------------------
  void IntersectClipRect(double l, double t, double r, double b);
  void ExcludeClipRect(double l, double t, double r, double b);
  void OffsetClip(double dx, double dy);
  // A region in recording-device pixels (enhanced metafiles) combined by RGN_* Mode; a
  // null region with RGN_COPY removes the clip.
  void SelectDeviceClip(const TRegion* Region, int32_t Mode);
  // A region in logical units (Windows metafiles); null removes the clip.
  void SelectLogicalClip(const TRegion* Region);

  // --- drawing -----------------------------------------------------------------------
  void MoveTo(const TPointF& P);
  void LineTo(const TPointF& P);
  void Polyline(const std::vector<TPointF>& P);
  void PolylineTo(const std::vector<TPointF>& P);
  void PolyBezier(const std::vector<TPointF>& P);
  void PolyBezierTo(const std::vector<TPointF>& P);
  // Types: PT_MOVETO, PT_LINETO, PT_BEZIERTO, with PT_CLOSEFIGURE.
  void PolyDraw(const std::vector<TPointF>& P, const std::vector<uint8_t>& Types);
  void Polygon(const std::vector<TPointF>& P);
  void PolyPolygon(const std::vector<std::vector<TPointF>>& Polys);
  void PolyPolyline(const std::vector<std::vector<TPointF>>& Lines);
  void Rectangle(double l, double t, double r, double b);
  void RoundRect(double l, double t, double r, double b, double w, double h);
  void Ellipse(double l, double t, double r, double b);
  enum class TArcKind { Arc, ArcTo, Chord, Pie };
  void ArcShape(TArcKind Kind, double l, double t, double r, double b, const TPointF& Start, const TPointF& End);
  void AngleArc(const TPointF& Centre, double Radius, double StartDeg, double SweepDeg);
  void SetPixel(const TPointF& P, TColor C);
  // Pattern fill of a logical rectangle with the selected brush (PATCOPY and friends).
  void PatBlt(double x, double y, double w, double h, uint32_t Rop);
  // A packed DIB (Info checked with CheckPackedDib) stretched over the logical rectangle;
  // the source rectangle is counted from the DIB's top row.
  void StretchDib(double x, double y, double w, double h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                  const std::vector<uint8_t>& Info, const uint8_t* Bits, uint32_t Rop);
  // Text at a logical reference point; Dx holds logical advances (one per character or
  // empty); Rect (logical) is used by ETO_OPAQUE and ETO_CLIPPED.
  void TextOut(const TPointF& P, const std::u16string& Text, uint32_t Options, const TRect* Rect,
               const std::vector<int32_t>& Dx);
  // Regions in recording-device pixels (enhanced) or logical units (Windows metafiles).
  void FillRegion(const TRegion& Region, const TMetaBrush* Brush, bool Logical);
  void InvertRegion(const TRegion& Region, bool Logical);
  void FrameRegion(const TRegion& Region, const TMetaBrush& Brush, int32_t w, int32_t h, bool Logical);
  // Rectangle gradients; the vertices' positions are logical.
  void GradientFillRects(const std::vector<TTriVertex>& Vertices, const std::vector<TGradientRect>& Rects,
                         bool Vertical);

  // --- paths -------------------------------------------------------------------------
  void BeginPath();
  void EndPath();
  void AbortPath();
  void CloseFigure();
  void FillPath();
  void StrokePath();
  void StrokeAndFillPath();
  void SelectClipPath(int32_t Mode);
  void FlattenPath() {}
  // Widening turns the path into the area its pen covers: the outline is then filled.
  void WidenPath() { FPathWidened = FPathDone; }

private:
  struct TState;
  struct TSavedDC;
  struct TFigure {
    std::vector<TPointF> Points;  // device pixels
    bool Closed = false;
  };

  TXForm PageTransform() const;
  TPoint Round(const TPointF& P) const;
  std::vector<TPoint> RoundAll(const std::vector<TPointF>& Device) const;
  // Device-space outline of an ellipse inscribed in a logical box, as a closed polygon.
  std::vector<TPointF> EllipsePoints(double l, double t, double r, double b) const;
  // Appends the curve's points after P0; P0 is a copy, as it often is Out's last point.
  void Flatten(TPointF P0, TPointF P1, TPointF P2, TPointF P3, std::vector<TPointF>& Out) const;
  // Selects device objects made from the current logical ones (the null pen or brush where
  // Pen or Brush is false) and the state's modes; Unrealize selects the previous objects again.
  void Realize(bool Pen, bool Brush);
  void Unrealize();
  bool InPath() const { return FPathOpen; }
  // Device points as a new figure of the open path (StartNew), or continuing its last one.
  void PathAdd(std::vector<TPointF> Device, bool Closed, bool StartNew);
  // Device figures added to the open path, or drawn (closed: filled and outlined).
  void DrawClosed(const std::vector<std::vector<TPointF>>& Device);
  void DrawOpen(const std::vector<TPointF>& Device);
  void ApplyClip();
  void CombineClip(const TRegion& R, int32_t Mode);
  std::unique_ptr<TRegion> LogicalRectRegion(double l, double t, double r, double b) const;
  std::unique_ptr<TRegion> LogicalRegionToDevice(const TRegion& R) const;
  std::unique_ptr<TRegion> DeviceRegionToDest(const TRegion& R) const;
  std::unique_ptr<TRegion> PathRegion() const;
  double PenWidth() const;

  TDeviceContext& FDC;
  TRect FClipLimit;
  TXForm FFrame;
  std::unique_ptr<TState> FStatePtr;
  TState& FState;
  std::vector<std::unique_ptr<TState>> FSaved;
  int32_t FRefusedSaves = 0;
  std::unique_ptr<TSavedDC> FSavedDC;
  std::vector<TMetaObject> FObjects;
  std::unique_ptr<TRegion> FOriginalClip;
  bool FHadClip = false;
  // Device objects selected while a call draws.
  std::unique_ptr<TPenObject> FDevPen;
  std::unique_ptr<TBrushObject> FDevBrush;
  std::unique_ptr<TFontObject> FDevFont;
  HGDIOBJ FOldPen = nullptr, FOldBrush = nullptr, FOldFont = nullptr;
  // Path state.
  bool FPathOpen = false;
  bool FPathDone = false;
  bool FPathWidened = false;
  std::vector<TFigure> FPath;
  size_t FPathPoints = 0;
  bool FWindowToFrame = false;
  TRect FFrameRect;
  double FPxPerMMX = 96.0 / 25.4, FPxPerMMY = 96.0 / 25.4;
};

}  // namespace platform::metafile
