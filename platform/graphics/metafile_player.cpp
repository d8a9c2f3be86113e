// The player's state: mapping, objects, saved states and clipping. Drawing is in
// metafile_draw.cpp.
#include "platform/graphics/metafile_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/lines.h"
#include "platform/graphics/metafile_records.h"
#include "platform/graphics/metafile_state.h"

namespace platform::metafile {

// Holds the state a metafile changes while it plays and turns its logical coordinates into
// destination pixels. The mapping setters store only values the divisions and products can bear,
// and the transform is computed from them at each use: world, then page, then frame. The
// constructor records the context's modes and clip and the destructor puts them back, so the
// player must not outlive the context. The current state is changed in place, copied by SaveDC and
// assigned back by RestoreDC. Clip calls convert to destination pixels at once, so later mapping
// changes do not move the clip; ApplyClip then installs it in the context.
TXForm TXForm::Then(const TXForm& B) const {
  TXForm r;
  r.M11 = M11 * B.M11 + M12 * B.M21;
  r.M12 = M11 * B.M12 + M12 * B.M22;
  r.M21 = M21 * B.M11 + M22 * B.M21;
  r.M22 = M21 * B.M12 + M22 * B.M22;
  r.Dx = Dx * B.M11 + Dy * B.M21 + B.Dx;
  r.Dy = Dx * B.M12 + Dy * B.M22 + B.Dy;
  return r;
}

// SetWorldTransform needs this besides its determinant test: a NaN determinant compares unequal to
// zero and would pass.
bool TXForm::Finite() const {
  return std::isfinite(M11) && std::isfinite(M12) && std::isfinite(M21) && std::isfinite(M22) && std::isfinite(Dx) &&
         std::isfinite(Dy);
}

// FState is a reference into *FStatePtr, so FStatePtr must stay declared before it in the class;
// members are initialised in that order.
TPlayer::TPlayer(TDeviceContext& DC, const TRect& Clip, const TXForm& Frame, size_t Objects)
    : FDC(DC), FClipLimit(Clip), FFrame(Frame), FStatePtr(std::make_unique<TState>()), FState(*FStatePtr) {
  // The table keeps this size for the player's life, so pointers returned by Object are not moved
  // by a reallocation.
  FObjects.resize(Objects);
  FSavedDC = std::make_unique<TSavedDC>();
  FSavedDC->Rop2 = DC.Rop2;
  FSavedDC->BkMode = DC.BkMode;
  FSavedDC->BkColor = DC.BkColor;
  FSavedDC->TextColor = DC.TextColor;
  FSavedDC->StretchMode = DC.StretchMode;
  FSavedDC->PolyFillMode = DC.PolyFillMode;
  FSavedDC->TextAlign = DC.TextAlign;
  FSavedDC->Pos = DC.Pos;
  FSavedDC->BrushOrg = DC.BrushOrg;
  // Copied before ApplyClip replaces the context's region. A null copy records that the context
  // had no clip, and the destructor hands that null back.
  if (DC.ClipRegion()) FOriginalClip = std::make_unique<TRegion>(*DC.ClipRegion());
  FHadClip = FOriginalClip != nullptr;
  ApplyClip();
}

TPlayer::~TPlayer() {
  // Comes first, while the device pen, brush and font are still alive: they are members, destroyed
  // after this body ends.
  Unrealize();
  FDC.Rop2 = FSavedDC->Rop2;
  FDC.BkMode = FSavedDC->BkMode;
  FDC.BkColor = FSavedDC->BkColor;
  FDC.TextColor = FSavedDC->TextColor;
  FDC.StretchMode = FSavedDC->StretchMode;
  FDC.PolyFillMode = FSavedDC->PolyFillMode;
  FDC.TextAlign = FSavedDC->TextAlign;
  FDC.Pos = FSavedDC->Pos;
  FDC.BrushOrg = FSavedDC->BrushOrg;
  FDC.SetClipRegion(std::move(FOriginalClip));
}

// --- mapping ---------------------------------------------------------------------------

void TPlayer::SetReferenceDevice(double PixelsPerMMX, double PixelsPerMMY) {
  // Both values are taken or neither. A zero or negative density would collapse or mirror the
  // fixed mapping modes, so the earlier values stay.
  if (std::isfinite(PixelsPerMMX) && std::isfinite(PixelsPerMMY) && PixelsPerMMX > 0 && PixelsPerMMY > 0) {
    FPxPerMMX = PixelsPerMMX;
    FPxPerMMY = PixelsPerMMY;
  }
}

void TPlayer::SetMapMode(int32_t Mode) {
  // Relies on the modes being numbered consecutively, 1 to 8. An unknown mode leaves the current
  // one in force.
  if (Mode < MM_TEXT || Mode > MM_ANISOTROPIC) return;
  FState.MapMode = Mode;
}

namespace {
// The bound keeps later sums and products far from double overflow; NaN and infinity fail the
// first test.
bool Usable(double v) { return std::isfinite(v) && std::fabs(v) < 1e12; }
}  // namespace

void TPlayer::SetWindowOrg(double x, double y) {
  if (Usable(x) && Usable(y)) FState.WinOrg = {x, y};
}
void TPlayer::SetWindowExt(double x, double y) {
  // A zero extent would divide by zero: refused, as the platform refuses it.
  if (Usable(x) && Usable(y) && x != 0 && y != 0) FState.WinExt = {x, y};
}
void TPlayer::SetViewportOrg(double x, double y) {
  if (Usable(x) && Usable(y)) FState.VpOrg = {x, y};
}
void TPlayer::SetViewportExt(double x, double y) {
  if (Usable(x) && Usable(y) && x != 0 && y != 0) FState.VpExt = {x, y};
}
// Going through the setter checks the sum too: if either coordinate becomes unusable, the origin
// stays as it was on both axes.
void TPlayer::OffsetWindowOrg(double dx, double dy) { SetWindowOrg(FState.WinOrg.X + dx, FState.WinOrg.Y + dy); }
void TPlayer::OffsetViewportOrg(double dx, double dy) { SetViewportOrg(FState.VpOrg.X + dx, FState.VpOrg.Y + dy); }
void TPlayer::ScaleWindowExt(double xn, double xd, double yn, double yd) {
  // A zero denominator on either axis leaves both unchanged. A zero numerator yields a zero
  // extent, which the setter refuses. An extent of 100 scaled by 3/2 becomes 150.
  if (xd != 0 && yd != 0) SetWindowExt(FState.WinExt.X * xn / xd, FState.WinExt.Y * yn / yd);
}
void TPlayer::ScaleViewportExt(double xn, double xd, double yn, double yd) {
  if (xd != 0 && yd != 0) SetViewportExt(FState.VpExt.X * xn / xd, FState.VpExt.Y * yn / yd);
}

void TPlayer::SetWorldTransform(const TXForm& X) {
  // A zero determinant would flatten the plane to a line or a point, so such a matrix is dropped
  // and the previous one stays.
  if (X.Finite() && X.M11 * X.M22 - X.M12 * X.M21 != 0) FState.World = X;
}

// Left multiplication applies X before the present transform, right multiplication after it. With
// a world that doubles and an X that shifts by 10, x = 1 becomes (1 + 10) * 2 = 22 on the left and
// 1 * 2 + 10 = 12 on the right.
void TPlayer::ModifyWorldTransform(const TXForm& X, int32_t Mode) {
  switch (Mode) {
    case MWT_IDENTITY: FState.World = TXForm{}; break;
    case MWT_LEFTMULTIPLY: SetWorldTransform(X.Then(FState.World)); break;
    case MWT_RIGHTMULTIPLY: SetWorldTransform(FState.World.Then(X)); break;
    case MWT_SET: SetWorldTransform(X); break;
    default: break;
  }
}

void TPlayer::SetWindowToFrame(const TRect& Frame) {
  // The flag and rectangle belong to the player, not to TState, so SaveDC and RestoreDC do not
  // affect them.
  FWindowToFrame = true;
  FFrameRect = Frame;
}

// Finds a scale and a target origin per axis, then an offset that puts the window origin on that
// target. With window origin 100, extent 200, viewport origin 10 and extent 400 in MM_ANISOTROPIC,
// the scale is 2 and Dx is 10 - 200 = -190, so x = 150 lands on 110.
TXForm TPlayer::PageTransform() const {
  const TState& s = FState;
  double sx = 1, sy = 1, ox = s.VpOrg.X, oy = s.VpOrg.Y;
  if (FWindowToFrame) {
    sx = FFrameRect.Width() / s.WinExt.X;
    sy = FFrameRect.Height() / s.WinExt.Y;
    // The frame's corner replaces the viewport origin here, so viewport calls have no effect in
    // this mode.
    ox = FFrameRect.Left;
    oy = FFrameRect.Top;
  } else {
    switch (s.MapMode) {
      // The fixed modes have y growing upwards while device rows grow downwards, hence the
      // negative sy. At the default 96 pixels per inch, 254 units of 0.1 mm span 96 pixels.
      case MM_LOMETRIC: sx = 0.1 * FPxPerMMX, sy = -0.1 * FPxPerMMY; break;
      case MM_HIMETRIC: sx = 0.01 * FPxPerMMX, sy = -0.01 * FPxPerMMY; break;
      case MM_LOENGLISH: sx = 0.254 * FPxPerMMX, sy = -0.254 * FPxPerMMY; break;
      case MM_HIENGLISH: sx = 0.0254 * FPxPerMMX, sy = -0.0254 * FPxPerMMY; break;
      case MM_TWIPS: sx = 25.4 / 1440 * FPxPerMMX, sy = -25.4 / 1440 * FPxPerMMY; break;
      case MM_ISOTROPIC:
      case MM_ANISOTROPIC:
        sx = s.VpExt.X / s.WinExt.X;
        sy = s.VpExt.Y / s.WinExt.Y;
        if (s.MapMode == MM_ISOTROPIC) {
          // Both axes take the smaller magnitude so that shapes keep their proportions, while
          // copysign keeps each axis's direction: scales 2 and -0.5 become 0.5 and -0.5.
          const double m = std::min(std::fabs(sx), std::fabs(sy));
          sx = std::copysign(m, sx);
          sy = std::copysign(m, sy);
        }
        break;
      // MM_TEXT ends here with a scale of 1: the extents are ignored but both origins still count.
      default: break;
    }
  }
  TXForm p;
  p.M11 = sx;
  p.M22 = sy;
  p.Dx = ox - s.WinOrg.X * sx;
  p.Dy = oy - s.WinOrg.Y * sy;
  return p;
}

// The order matters, as Then is not commutative. Nothing is cached, so a changed origin or extent
// takes effect at the next call.
TXForm TPlayer::Transform() const { return FState.World.Then(PageTransform()).Then(FFrame); }

TPointF TPlayer::ToDevice(const TPointF& P) const { return Transform().Apply(P); }

TPoint TPlayer::Round(const TPointF& P) const {
  // Clamping comes before the cast because converting an out-of-range double to int32_t is
  // undefined. NaN and infinities become 0, not the limit. Under the default rounding mode halves
  // go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  auto r = [](double v) {
    constexpr double kLimit = double(1 << 27);
    if (!std::isfinite(v)) return 0;
    return int32_t(std::nearbyint(std::clamp(v, -kLimit, kLimit)));
  };
  return TPoint{r(P.X), r(P.Y)};
}

std::vector<TPoint> TPlayer::RoundAll(const std::vector<TPointF>& Device) const {
  std::vector<TPoint> out;
  out.reserve(Device.size());
  for (const TPointF& p : Device) out.push_back(Round(p));
  return out;
}

int32_t TPlayer::MapMode() const { return FState.MapMode; }

// --- plain state -----------------------------------------------------------------------

void TPlayer::SetBkMode(int32_t Mode) {
  if (Mode == TRANSPARENT || Mode == OPAQUE) FState.BkMode = Mode;
}
void TPlayer::SetBkColor(TColor C) { FState.BkColor = C; }
void TPlayer::SetTextColor(TColor C) { FState.TextColor = C; }
void TPlayer::SetRop2(int32_t Rop) {
  if (Rop >= R2_BLACK && Rop <= R2_WHITE) FState.Rop2 = Rop;
}
// Unlike the setters that ignore unknown values, this one turns anything but WINDING into
// ALTERNATE.
void TPlayer::SetPolyFillMode(int32_t Mode) { FState.PolyFillMode = Mode == WINDING ? WINDING : ALTERNATE; }
void TPlayer::SetStretchMode(int32_t Mode) {
  if (Mode >= BLACKONWHITE && Mode <= HALFTONE) FState.StretchMode = Mode;
}
void TPlayer::SetTextAlign(uint32_t Align) { FState.TextAlign = Align; }
void TPlayer::SetArcDirection(int32_t Dir) { FState.ArcClockwise = Dir == AD_CLOCKWISE; }
void TPlayer::SetBrushOrg(int32_t x, int32_t y) { FState.BrushOrg = Point(x, y); }

// --- objects ---------------------------------------------------------------------------

bool TPlayer::SetObject(size_t Index, TMetaObject Object) {
  if (Index >= FObjects.size()) return false;
  FObjects[Index] = std::move(Object);
  return true;
}

// Slots emptied by DeleteObject are reused first: with 0, 1 and 2 taken and 1 deleted, the next
// result is 1.
int64_t TPlayer::FreeSlot() const {
  for (size_t i = 0; i < FObjects.size(); ++i)
    if (FObjects[i].Kind == TMetaObject::TKind::None) return int64_t(i);
  return -1;
}

const TMetaObject* TPlayer::Object(size_t Index) const {
  if (Index >= FObjects.size() || FObjects[Index].Kind == TMetaObject::TKind::None) return nullptr;
  return &FObjects[Index];
}

// Pens, brushes and fonts are copied into the state, so deleting or replacing the table entry
// later does not alter the selection. A region is not kept as a selection: it becomes the clip at
// once, under the transform of this moment.
void TPlayer::SelectObject(size_t Index) {
  const TMetaObject* o = Object(Index);
  if (!o) return;
  switch (o->Kind) {
    case TMetaObject::TKind::Pen: FState.Pen = o->Pen; break;
    case TMetaObject::TKind::Brush: FState.Brush = o->Brush; break;
    case TMetaObject::TKind::Font: FState.Font = o->Font; break;
    case TMetaObject::TKind::Region: SelectLogicalClip(o->Region.get()); break;
    default: break;
  }
}

void TPlayer::SelectStockObject(int32_t Stock) {
  auto brush = [&](uint32_t style, TColor c) { FState.Brush = TMetaBrush{style, c, 0}; };
  switch (Stock) {
    case WHITE_BRUSH: brush(BS_SOLID, clWhite); break;
    case LTGRAY_BRUSH: brush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: brush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: brush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: brush(BS_SOLID, clBlack); break;
    case NULL_BRUSH: brush(BS_NULL, clBlack); break;
    // Stock pens are cosmetic, so they stay one pixel wide whatever the mapping.
    case WHITE_PEN: FState.Pen = TMetaPen{PS_SOLID, 0, clWhite, true}; break;
    case BLACK_PEN: FState.Pen = TMetaPen{PS_SOLID, 0, clBlack, true}; break;
    case NULL_PEN: FState.Pen = TMetaPen{PS_NULL, 0, clBlack, true}; break;
    // These indexes are the stock fonts, and all of them give the same default font. Index 15 is
    // left out because it is the stock palette.
    case 10: case 11: case 12: case 13: case 14: case 16: case 17: FState.Font = TState::DefaultFont(); break;
    default: break;
  }
}

void TPlayer::DeleteObject(size_t Index) {
  if (Index < FObjects.size()) FObjects[Index] = TMetaObject{};
}

// --- saved states ----------------------------------------------------------------------

void TPlayer::SaveDC() {
  if (FSaved.size() >= size_t(kMaxSaveDepth)) {
    // Refused saves are counted so that the relative restores paired with them can be absorbed and
    // do not pop levels that belong to outer saves.
    ++FRefusedSaves;
    return;
  }
  // The copy shares the clip region with the current state. That works because clip calls put a
  // new region in place and never edit the shared one.
  FSaved.push_back(std::make_unique<TState>(FState));
}

bool TPlayer::RestoreDC(int32_t Level) {
  if (Level < 0 && FRefusedSaves > 0) {
    // Levels past the limit were never kept: restoring them changes nothing.
    const int64_t take = std::min<int64_t>(FRefusedSaves, -int64_t(Level));
    // With 2 refused saves, RestoreDC(-3) uses up both and goes on as -1, popping one kept level;
    // RestoreDC(-1) uses up one and ends with the state untouched.
    FRefusedSaves -= int32_t(take);
    Level += int32_t(take);
    if (Level == 0) return true;
  }
  size_t keep;
  if (Level < 0) {
    // Negated in 64 bits, since the lowest int32_t has no positive counterpart in 32 bits.
    if (int64_t(-int64_t(Level)) > int64_t(FSaved.size())) return false;
    // With 5 saved states, -2 gives keep = 3: the fourth state is restored, and it and the fifth
    // are dropped.
    keep = FSaved.size() - size_t(-int64_t(Level));
  } else {
    if (Level == 0 || size_t(Level) > FSaved.size()) return false;
    // Absolute levels count from 1, the oldest save, so level 1 restores FSaved[0] and empties the
    // stack.
    keep = size_t(Level) - 1;
  }
  // The copy must precede the resize, which destroys the saved state. Assigning through the
  // reference keeps FState bound to the same object.
  FState = *FSaved[keep];
  FSaved.resize(keep);
  // The context still carries the clip of the state just left.
  ApplyClip();
  return true;
}

// --- clipping --------------------------------------------------------------------------

void TPlayer::ApplyClip() {
  // Rebuilt from the limit every time, because a new clip may be larger than the last and
  // intersecting with the installed region could only shrink it. A null FState.Clip adds no
  // restriction, whereas an empty region stops all drawing.
  TRegion r(FClipLimit);
  if (FOriginalClip) r = TRegion::Combine(r, *FOriginalClip, RGN_AND);
  if (FState.Clip) r = TRegion::Combine(r, *FState.Clip, RGN_AND);
  FDC.SetClipRegion(std::make_unique<TRegion>(std::move(r)));
}

// Packs the rectangles as a Windows RGNDATA block: a 32-byte header with its size, type, count and
// data size, then 16 bytes per rectangle. The header's bounding box stays zero. Two rectangles
// take 64 bytes.
std::unique_ptr<TRegion> RegionFromRects(const std::vector<TRect>& Rects) {
  std::vector<uint8_t> data(32 + 16 * Rects.size(), 0);
  // Writes the bytes lowest first by shifting, so the layout does not depend on the host's byte
  // order or alignment.
  auto put = [&](size_t at, int32_t v) {
    const uint32_t u = uint32_t(v);
    data[at] = uint8_t(u);
    data[at + 1] = uint8_t(u >> 8);
    data[at + 2] = uint8_t(u >> 16);
    data[at + 3] = uint8_t(u >> 24);
  };
  put(0, 32);
  put(4, 1);
  put(8, int32_t(Rects.size()));
  put(12, int32_t(16 * Rects.size()));
  for (size_t i = 0; i < Rects.size(); ++i) {
    put(32 + 16 * i, Rects[i].Left);
    put(36 + 16 * i, Rects[i].Top);
    put(40 + 16 * i, Rects[i].Right);
    put(44 + 16 * i, Rects[i].Bottom);
  }
  std::unique_ptr<TRegion> r(ExtCreateRegion(nullptr, uint32_t(data.size()), data.data()));
  // Failure yields an empty region instead of null, so callers can dereference the result.
  return r ? std::move(r) : std::make_unique<TRegion>();
}

namespace {
// Each band's X holds left and right edges in pairs: {0, 10, 20, 30} gives two rectangles, 0 to 10
// and 20 to 30, with the band's top and bottom.
std::vector<TRect> RegionRects(const TRegion& R) {
  std::vector<TRect> out;
  for (const TRegion::TBand& b : R.Bands())
    for (size_t i = 0; i + 1 < b.X.size(); i += 2) out.push_back(TRect{b.X[i], b.Top, b.X[i + 1], b.Bottom});
  return out;
}
}  // namespace

// Only the frame applies, as the region is already in recording-device pixels. Edges are rounded
// instead of widths, so rectangles that touch in the source still touch after scaling.
std::unique_ptr<TRegion> TPlayer::DeviceRegionToDest(const TRegion& R) const {
  std::vector<TRect> rects;
  for (const TRect& r : RegionRects(R)) {
    const TPoint a = Round(FFrame.Apply({double(r.Left), double(r.Top)}));
    const TPoint b = Round(FFrame.Apply({double(r.Right), double(r.Bottom)}));
    rects.push_back(NormalizeRect(TRect{a.X, a.Y, b.X, b.Y}));
  }
  return RegionFromRects(rects);
}

// Goes through the whole transform, world and page included, as the region is in logical units.
std::unique_ptr<TRegion> TPlayer::LogicalRegionToDevice(const TRegion& R) const {
  const TXForm t = Transform();
  std::vector<TRect> rects;
  for (const TRect& r : RegionRects(R)) {
    const TPoint a = Round(t.Apply({double(r.Left), double(r.Top)}));
    const TPoint b = Round(t.Apply({double(r.Right), double(r.Bottom)}));
    // A negative scale, as in the metric modes, swaps top and bottom, so the corners are put back
    // in order.
    rects.push_back(NormalizeRect(TRect{a.X, a.Y, b.X, b.Y}));
  }
  return RegionFromRects(rects);
}

void TPlayer::CombineClip(const TRegion& R, int32_t Mode) {
  // With no clip set, the limit stands in for the whole surface, so that RGN_DIFF has something to
  // cut from.
  TRegion base = FState.Clip ? TRegion(*FState.Clip) : TRegion(FClipLimit);
  TRegion out;
  switch (Mode) {
    case RGN_AND: out = TRegion::Combine(base, R, RGN_AND); break;
    case RGN_OR: out = TRegion::Combine(base, R, RGN_OR); break;
    case RGN_XOR: out = TRegion::Combine(base, R, RGN_XOR); break;
    case RGN_DIFF: out = TRegion::Combine(base, R, RGN_DIFF); break;
    // The copy may reach beyond the limit; ApplyClip still cuts it when installing.
    case RGN_COPY: out = R; break;
    // An unknown mode leaves both the state and the context's clip as they were.
    default: return;
  }
  FState.Clip = std::make_shared<const TRegion>(std::move(out));
  ApplyClip();
}

// Two opposite corners are enough while the axes stay aligned. Under rotation or shear the box
// becomes a parallelogram, so all four corners are mapped, in order around the outline, and filled
// as a polygon.
std::unique_ptr<TRegion> TPlayer::LogicalRectRegion(double l, double t, double r, double b) const {
  const TXForm x = Transform();
  if (x.AxisAligned()) {
    const TPoint a = Round(x.Apply({l, t})), c = Round(x.Apply({r, b}));
    return std::make_unique<TRegion>(NormalizeRect(TRect{a.X, a.Y, c.X, c.Y}));
  }
  const std::vector<TPoint> p = RoundAll({x.Apply({l, t}), x.Apply({r, t}), x.Apply({r, b}), x.Apply({l, b})});
  return std::make_unique<TRegion>(TRegion::FromPolygon(p.data(), 4, ALTERNATE, pen::DrawLimit(FDC, 2)));
}

void TPlayer::IntersectClipRect(double l, double t, double r, double b) {
  CombineClip(*LogicalRectRegion(l, t, r, b), RGN_AND);
}

void TPlayer::ExcludeClipRect(double l, double t, double r, double b) {
  CombineClip(*LogicalRectRegion(l, t, r, b), RGN_DIFF);
}

void TPlayer::OffsetClip(double dx, double dy) {
  if (!FState.Clip) return;
  const TXForm x = Transform();
  // Uses the matrix without Dx and Dy, because an offset is a distance and not a position: with
  // scale 2 and a shift of 100, dx = 10 moves the clip by 20, not 120.
  const TPoint o = Round({dx * x.M11 + dy * x.M21, dx * x.M12 + dy * x.M22});
  TRegion r(*FState.Clip);
  r.Offset(o.X, o.Y);
  FState.Clip = std::make_shared<const TRegion>(std::move(r));
  ApplyClip();
}

void TPlayer::SelectDeviceClip(const TRegion* Region, int32_t Mode) {
  if (!Region) {
    // A null region has no meaning for the combining modes, so they leave the clip alone.
    if (Mode == RGN_COPY) {
      FState.Clip.reset();
      ApplyClip();
    }
    return;
  }
  CombineClip(*DeviceRegionToDest(*Region), Mode);
}

void TPlayer::SelectLogicalClip(const TRegion* Region) {
  if (!Region) {
    FState.Clip.reset();
    ApplyClip();
    return;
  }
  // Selecting a region replaces the previous clip and does not intersect with it.
  CombineClip(*LogicalRegionToDevice(*Region), RGN_COPY);
}

void TPlayer::SelectClipPath(int32_t Mode) {
  // Needs a finished path; while none is, the call changes nothing.
  if (!FPathDone) return;
  // The region is built before the path is discarded. The path is used up even if CombineClip then
  // rejects Mode, so a second call does nothing until another path is finished.
  std::unique_ptr<TRegion> r = PathRegion();
  FPath.clear();
  FPathDone = FPathWidened = false;
  CombineClip(*r, Mode);
}

}  // namespace platform::metafile
