/*
 * Builds, combines and queries sets of pixels, and wraps them in functions that work on HRGN
 * handles. A shape builder works out the spans of one row or slab at a time and hands them, top to
 * bottom, to AppendBand, which drops empty ones and joins equal neighbours. The bands therefore
 * end up in one standard form, and Equals, Complexity and the binary search in RowSpans depend on
 * it. Combine and ExtCreateRegion cut the height at band or rectangle edges instead of going row
 * by row, so their cost follows the number of edges, not pixels.
 */
#include "platform/graphics/region.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Combines two span lists with a boolean operation on "inside A" and "inside B".
std::vector<int32_t> CombineSpans(const std::vector<int32_t>* A, const std::vector<int32_t>* B, int32_t Mode) {
  // Sweeps the edges of both lists from left to right, and writes an edge only where the combined
  // result flips. With A = {0, 10}, B = {4, 6} and RGN_DIFF the result turns on at 0, off at 4, on
  // at 6 and off at 10, giving {0, 4, 6, 10}.
  std::vector<int32_t> out;
  // Stands in for a null list, which is how RowSpans reports a row without pixels.
  static const std::vector<int32_t> kNone;
  const std::vector<int32_t>& a = A ? *A : kNone;
  const std::vector<int32_t>& b = B ? *B : kNone;
  size_t ia = 0, ib = 0;
  bool inA = false, inB = false, inOut = false;
  while (ia < a.size() || ib < b.size()) {
    int32_t x;
    if (ib >= b.size() || (ia < a.size() && a[ia] <= b[ib])) x = a[ia];
    else x = b[ib];
    // Edges at x are used up in both lists before the result is tested. With RGN_OR, {0, 5} and
    // {5, 9} thus give {0, 9}, with no edge left at 5.
    while (ia < a.size() && a[ia] == x) { inA = !inA; ++ia; }
    while (ib < b.size() && b[ib] == x) { inB = !inB; ++ib; }
    bool now = false;
    switch (Mode) {
      case RGN_AND: now = inA && inB; break;
      case RGN_OR: now = inA || inB; break;
      case RGN_XOR: now = inA != inB; break;
      case RGN_DIFF: now = inA && !inB; break;
      default: now = inA; break;
    }
    if (now != inOut) {
      if (!now && !out.empty() && out.back() == x) out.pop_back();  // zero-width span
      else out.push_back(x);
      inOut = now;
    }
  }
  return out;
}

// Merges possibly overlapping intervals into sorted disjoint spans.
std::vector<int32_t> Normalize(std::vector<std::pair<int32_t, int32_t>>& iv) {
  std::vector<int32_t> out;
  // Ordering by left edge means that an interval can only extend the last span written or start a
  // new one.
  std::sort(iv.begin(), iv.end());
  for (auto& p : iv) {
    if (p.second <= p.first) continue;
    // Touching intervals join as well as overlapping ones, since TBand::X must not hold touching
    // spans. The max matters for nested input: {0, 9} followed by {2, 4} has to stay {0, 9}.
    if (!out.empty() && p.first <= out.back()) out.back() = std::max(out.back(), p.second);
    else { out.push_back(p.first); out.push_back(p.second); }
  }
  return out;
}

// A double holds 53 bits, so for large v the library root can land beside the true one; the two
// loops step it back to the exact floor.
int64_t ISqrtFloor(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// Rounds down for negative a too, where plain division rounds towards zero: FloorDiv(-3, 2) is -2,
// not -1. b must be positive.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

TRegion::TRegion() : TGdiObject(TKind::Region) {}
TRegion::TRegion(const TRect& R) : TGdiObject(TKind::Region) { SetRect(R); }
TRegion::TRegion(const TRegion& Other) : TGdiObject(TKind::Region), FBands(Other.FBands) {}
TRegion& TRegion::operator=(const TRegion& Other) {
  // Only the bands are copied; the TGdiObject part of the target stays as it was.
  FBands = Other.FBands;
  return *this;
}

void TRegion::SetRect(const TRect& R) {
  FBands.clear();
  const TRect n = NormalizeRect(R);
  // An empty rectangle leaves no band at all, because IsEmpty and Box take any band to hold
  // pixels.
  if (!n.IsEmpty()) FBands.push_back(TBand{n.Top, n.Bottom, {n.Left, n.Right}});
}

// Nothing is sorted here, so calls must come in order from top to bottom without overlap, or the
// binary search in RowSpans fails.
void TRegion::AppendBand(int32_t Top, int32_t Bottom, std::vector<int32_t>&& X) {
  if (X.empty() || Bottom <= Top) return;
  // Joining needs both a shared edge and identical spans: rows 0 and 1 with {3, 8} become one band
  // 0..2. A row left out above breaks the contact, so gaps stay gaps.
  if (!FBands.empty() && FBands.back().Bottom == Top && FBands.back().X == X) {
    FBands.back().Bottom = Bottom;
    return;
  }
  FBands.push_back(TBand{Top, Bottom, std::move(X)});
}

void TRegion::SetRows(int32_t Top, const std::vector<std::vector<int32_t>>& Rows) {
  FBands.clear();
  for (size_t i = 0; i < Rows.size(); ++i) {
    // Rows is const and AppendBand takes over its argument, so the list is copied first.
    std::vector<int32_t> x = Rows[i];
    const int32_t y = Top + static_cast<int32_t>(i);
    AppendBand(y, y + 1, std::move(x));
  }
}

TRect TRegion::Box() const {
  if (FBands.empty()) return TRect{};
  TRect r{FBands.front().X.front(), FBands.front().Top, FBands.front().X.back(), FBands.back().Bottom};
  // Top and Bottom come straight from the first and last band, but any band may reach furthest
  // left or right.
  for (const TBand& b : FBands) {
    r.Left = std::min(r.Left, b.X.front());
    r.Right = std::max(r.Right, b.X.back());
  }
  return r;
}

int32_t TRegion::Complexity() const {
  if (FBands.empty()) return NULLREGION;
  // One band with one span is enough as a test for a rectangle, because a rectangle built row by
  // row has been joined into a single band by AppendBand.
  if (FBands.size() == 1 && FBands[0].X.size() == 2) return SIMPLEREGION;
  return COMPLEXREGION;
}

// The pointer leads into FBands, so it must not be kept across a change to the region.
const std::vector<int32_t>* TRegion::RowSpans(int32_t y) const {
  // Finds the first band that ends below y. With bands 0..5 and 8..10, y = 5 finds the second one,
  // and the check against its Top then reports the gap as null.
  auto it = std::upper_bound(FBands.begin(), FBands.end(), y, [](int32_t v, const TBand& b) { return v < b.Bottom; });
  if (it == FBands.end() || y < it->Top) return nullptr;
  return &it->X;
}

bool TRegion::Contains(int32_t x, int32_t y) const {
  const std::vector<int32_t>* s = RowSpans(y);
  if (!s) return false;
  for (size_t i = 0; i + 1 < s->size(); i += 2)
    if (x >= (*s)[i] && x < (*s)[i + 1]) return true;
  return false;
}

// Moving all edges by the same amount keeps their order and gaps, so the bands need no rebuilding.
// The sums must fit in int32_t.
void TRegion::Offset(int32_t dx, int32_t dy) {
  for (TBand& b : FBands) {
    b.Top += dy;
    b.Bottom += dy;
    for (int32_t& x : b.X) x += dx;
  }
}

// Comparing band by band is enough because equal pixel sets are stored as equal bands.
bool TRegion::Equals(const TRegion& Other) const {
  if (FBands.size() != Other.FBands.size()) return false;
  for (size_t i = 0; i < FBands.size(); ++i)
    if (FBands[i].Top != Other.FBands[i].Top || FBands[i].Bottom != Other.FBands[i].Bottom ||
        FBands[i].X != Other.FBands[i].X)
      return false;
  return true;
}

TRegion TRegion::Combine(const TRegion& A, const TRegion& B, int32_t Mode) {
  TRegion out;
  if (Mode == RGN_COPY) {
    out = A;
    return out;
  }
  // Cuts the height at the top and bottom of the bands of both operands. Between two neighbouring
  // cuts neither operand changes, so row y0 speaks for the whole slab. Bands 0..10 and 5..15 give
  // the slabs 0..5, 5..10 and 10..15.
  std::vector<int32_t> ys;
  for (const TBand& b : A.FBands) { ys.push_back(b.Top); ys.push_back(b.Bottom); }
  for (const TBand& b : B.FBands) { ys.push_back(b.Top); ys.push_back(b.Bottom); }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const int32_t y0 = ys[i], y1 = ys[i + 1];
    // Slabs that come out with the same spans are joined again by AppendBand.
    out.AppendBand(y0, y1, CombineSpans(A.RowSpans(y0), B.RowSpans(y0), Mode));
  }
  return out;
}

TRegion TRegion::FromRoundRect(int32_t L, int32_t T, int32_t R, int32_t B, int64_t EW, int64_t EH, const TRect& Limit) {
  TRegion out;
  const TRect n = NormalizeRect(TRect{L, T, R, B});
  if (n.IsEmpty()) return out;
  // Corner ellipse diameters; doubled coordinates keep every test in integers (products
  // stay below 2^126 only in long double, so huge figures use it for the bound).
  const int64_t ew = std::clamp<int64_t>(EW < 0 ? -EW : EW, 0, int64_t(n.Right) - n.Left);
  const int64_t eh = std::clamp<int64_t>(EH < 0 ? -EH : EH, 0, int64_t(n.Bottom) - n.Top);
  // The corner centres in doubled coordinates: a box from 0 to 10 with ew = 4 gives cl = 4 and cr
  // = 16, meaning x = 2 and x = 8. With ew as wide as the box both meet in the middle and the
  // shape is a full ellipse.
  const int64_t cl = 2 * int64_t(n.Left) + ew, cr = 2 * int64_t(n.Right) - ew;
  const int64_t ct = 2 * int64_t(n.Top) + eh, cb = 2 * int64_t(n.Bottom) - eh;
  const int32_t y0 = std::max(n.Top, Limit.Top), y1 = std::min(n.Bottom, Limit.Bottom);
  for (int32_t y = y0; y < y1; ++y) {
    const int64_t py = 2 * int64_t(y) + 1;
    // Distance of the row's centre from the straight middle part, doubled. It is 0 between the
    // corner centres, where the row keeps its full width.
    const int64_t dy = std::max<int64_t>({0, ct - py, py - cb});
    int64_t x0 = n.Left, x1 = n.Right;
    if (dy > 0 && ew > 0 && eh > 0) {
      // Largest d with d^2 * eh^2 <= ew^2 * (eh^2 - dy^2).
      if (dy > eh) continue;
      // Half the extra width of the row, doubled. For a 4 x 4 ellipse at the origin, row 0 has py
      // = 1 and dy = 3, so rhs = 16 * (16 - 9) = 112, 112 / 16 = 7 and d = 2. Centres from 2 to 6
      // admit 3 and 5, which gives the span [1, 3).
      int64_t d;
      if (ew < (int64_t(1) << 20) && eh < (int64_t(1) << 20)) {
        // Products reach 2^80: worked out in 128 bits.
        using wide = __int128;
        const wide e2 = wide(eh) * eh;
        const wide rhs = wide(ew) * ew * (e2 - wide(dy) * dy);
        // The division drops a fraction, so this is a first estimate that the loops below settle
        // against the exact products.
        d = ISqrtFloor(int64_t(rhs / e2));
        while (wide(d + 1) * (d + 1) * e2 <= rhs) ++d;
        while (d > 0 && wide(d) * d * e2 > rhs) --d;
      } else {
        const long double q = 1.0L - (static_cast<long double>(dy) / eh) * (static_cast<long double>(dy) / eh);
        d = static_cast<int64_t>(std::floor(ew * std::sqrt(std::max(0.0L, q))));
      }
      // Centre 2x+1 within [cl - d, cr + d].
      x0 = std::max<int64_t>(x0, -FloorDiv(-(cl - d - 1), 2));
      x1 = std::min<int64_t>(x1, FloorDiv(cr + d - 1, 2) + 1);
    }
    // Clipping comes after the curve is worked out, so the limit cuts the shape without bending
    // its edge.
    x0 = std::max<int64_t>(x0, Limit.Left);
    x1 = std::min<int64_t>(x1, Limit.Right);
    if (x1 > x0) out.AppendBand(y, y + 1, {static_cast<int32_t>(x0), static_cast<int32_t>(x1)});
  }
  return out;
}

TRegion TRegion::FromPolyPolygon(const TPoint* Points, const int32_t* Counts, int32_t Polygons, int32_t FillMode,
                                 const TRect& Limit) {
  TRegion out;
  struct Edge {
    // y0 is less than y1 whatever way the side was drawn; dir keeps the drawn direction for the
    // winding count.
    int64_t x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  const TPoint* p = Points;
  for (int32_t k = 0; k < Polygons; ++k) {
    const int32_t n = Counts[k];
    if (n <= 0) continue;
    for (int32_t i = 0; i < n; ++i) {
      // The modulo joins the last point to the first, so callers need not repeat it.
      const TPoint a = p[i], b = p[(i + 1) % n];
      top = std::min(top, a.Y);
      bottom = std::max(bottom, a.Y);
      // A level side never crosses a row's centre line, and would divide by zero further down.
      if (a.Y == b.Y) continue;
      if (a.Y < b.Y) edges.push_back(Edge{a.X, a.Y, b.X, b.Y, 1});
      else edges.push_back(Edge{b.X, b.Y, a.X, a.Y, -1});
    }
    p += n;
  }
  if (edges.empty()) return out;
  std::vector<std::pair<double, int>> xs;
  top = std::max(top, Limit.Top);
  bottom = std::min(bottom, Limit.Bottom);
  // Gives the first pixel whose centre is at or right of v: 2.5 gives 2 and 2.6 gives 3. Both ends
  // of an interval use it, so shapes sharing a side neither overlap nor leave a gap. Clamping
  // comes before the cast because the value must fit in int32_t.
  const auto toPixel = [&Limit](double v) {
    return static_cast<int32_t>(std::clamp(std::ceil(v - 0.5), double(Limit.Left), double(Limit.Right)));
  };
  for (int32_t y = top; y < bottom; ++y) {
    const double yc = y + 0.5;
    xs.clear();
    for (const Edge& e : edges) {
      // Vertices are whole numbers and yc ends in .5, so the line never runs through a vertex and
      // no crossing is counted twice.
      if (yc < e.y0 || yc >= e.y1) continue;
      const double x = e.x0 + (yc - e.y0) * double(e.x1 - e.x0) / double(e.y1 - e.y0);
      xs.emplace_back(x, e.dir);
    }
    std::sort(xs.begin(), xs.end());
    std::vector<std::pair<int32_t, int32_t>> iv;
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].second;
      // Two nested squares drawn in the same direction give running sums 1, 2, 1, so WINDING fills
      // the middle; otherwise gaps 0 and 2 count and gap 1 stays open.
      const bool inside = FillMode == WINDING ? wind != 0 : (i % 2) == 0;
      if (!inside) continue;
      // Pixels whose centre lies in [xa, xb).
      const int32_t a = toPixel(xs[i].first);
      const int32_t b = toPixel(xs[i + 1].first);
      iv.emplace_back(a, b);
    }
    // Neighbouring gaps that are both inside touch at the crossing between them, and Normalize
    // joins them.
    out.AppendBand(y, y + 1, Normalize(iv));
  }
  return out;
}

TRegion TRegion::FromPolygon(const TPoint* Points, int32_t Count, int32_t FillMode, const TRect& Limit) {
  if (Count < 3) return TRegion();
  return FromPolyPolygon(Points, &Count, 1, FillMode, Limit);
}

// These creation functions return a new TRegion that the caller owns. An empty shape still gives a
// valid handle to an empty region, not null.
HRGN CreateRectRgn(int32_t L, int32_t T, int32_t R, int32_t B) { return new TRegion(TRect{L, T, R, B}); }
HRGN CreateRectRgnIndirect(const TRect& R) { return new TRegion(R); }
HRGN CreateRoundRectRgn(int32_t L, int32_t T, int32_t R, int32_t B, int32_t W, int32_t H) {
  return new TRegion(TRegion::FromRoundRect(L, T, R, B, W, H));
}
HRGN CreateEllipticRgn(int32_t L, int32_t T, int32_t R, int32_t B) {
  return new TRegion(TRegion::FromEllipse(L, T, R, B));
}
HRGN CreateEllipticRgnIndirect(const TRect& R) { return CreateEllipticRgn(R.Left, R.Top, R.Right, R.Bottom); }
HRGN CreatePolygonRgn(const TPoint* Points, int32_t Count, int32_t FillMode) {
  return new TRegion(TRegion::FromPolygon(Points, Count, FillMode));
}
HRGN CreatePolyPolygonRgn(const TPoint* Points, const int32_t* Counts, int32_t Polygons, int32_t FillMode) {
  return new TRegion(TRegion::FromPolyPolygon(Points, Counts, Polygons, FillMode));
}

// Reading byte by byte works at any alignment and on any host byte order.
static int32_t GetLE32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}
static void PutLE32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = uint8_t(u); p[1] = uint8_t(u >> 8); p[2] = uint8_t(u >> 16); p[3] = uint8_t(u >> 24);
}

HRGN ExtCreateRegion(const void* XForm, uint32_t ByteCount, const uint8_t* Data) {
  if (XForm != nullptr || Data == nullptr || ByteCount < 32) return nullptr;
  const uint32_t size = static_cast<uint32_t>(GetLE32(Data));
  const uint32_t type = static_cast<uint32_t>(GetLE32(Data + 4));
  const uint32_t count = static_cast<uint32_t>(GetLE32(Data + 8));
  if (size != 32 || type != 1) return nullptr;
  // Dividing the space left avoids the overflow that multiplying a huge count by 16 could cause;
  // 64 bytes leave room for (64 - 32) / 16 = 2 rectangles. The earlier test for 32 bytes keeps the
  // subtraction from wrapping.
  if (count > (ByteCount - 32) / 16) return nullptr;
  // Collect the rows each rectangle touches, then merge per row.
  std::vector<int32_t> ys;
  std::vector<TRect> rects;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = Data + 32 + 16 * size_t(i);
    const TRect rc{GetLE32(r), GetLE32(r + 4), GetLE32(r + 8), GetLE32(r + 12)};
    if (rc.IsEmpty()) continue;  // empty and inverted rectangles add nothing
    rects.push_back(rc);
    ys.push_back(rc.Top);
    ys.push_back(rc.Bottom);
  }
  auto* rgn = new TRegion();
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // With cuts at the top and bottom of all kept rectangles, each one covers a slab fully or not at
  // all.
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    std::vector<std::pair<int32_t, int32_t>> iv;
    for (const TRect& rc : rects)
      if (rc.Top <= ys[i] && rc.Bottom >= ys[i + 1]) iv.emplace_back(rc.Left, rc.Right);
    rgn->AppendBand(ys[i], ys[i + 1], Normalize(iv));
  }
  return rgn;
}

uint32_t GetRegionData(HRGN Rgn, uint32_t ByteCount, uint8_t* Data) {
  if (!Rgn) return 0;
  uint32_t n = 0;
  // One rectangle is written for each span of each band, so bands with one and two spans need 32 +
  // 16 * 3 = 80 bytes.
  for (const TRegion::TBand& b : Rgn->Bands()) n += static_cast<uint32_t>(b.X.size() / 2);
  const uint32_t need = 32 + 16 * n;
  if (!Data) return need;
  // A short buffer is refused before the first byte is written.
  if (ByteCount < need) return 0;
  const TRect box = Rgn->Box();
  PutLE32(Data, 32);
  PutLE32(Data + 4, 1);
  PutLE32(Data + 8, static_cast<int32_t>(n));
  PutLE32(Data + 12, static_cast<int32_t>(16 * n));
  PutLE32(Data + 16, box.Left);
  PutLE32(Data + 20, box.Top);
  PutLE32(Data + 24, box.Right);
  PutLE32(Data + 28, box.Bottom);
  uint8_t* p = Data + 32;
  for (const TRegion::TBand& b : Rgn->Bands())
    for (size_t k = 0; k + 1 < b.X.size(); k += 2) {
      PutLE32(p, b.X[k]);
      PutLE32(p + 4, b.Top);
      PutLE32(p + 8, b.X[k + 1]);
      PutLE32(p + 12, b.Bottom);
      p += 16;
    }
  return need;
}

int32_t CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int32_t Mode) {
  // Src2 may be null only for RGN_COPY. Dest may be one of the sources, because Combine builds its
  // result apart before it is assigned.
  if (!Dest || !Src1 || Mode < RGN_AND || Mode > RGN_COPY) return RGN_ERROR;
  if (Mode != RGN_COPY && !Src2) return RGN_ERROR;
  *Dest = TRegion::Combine(*Src1, Mode == RGN_COPY ? *Src1 : *Src2, Mode);
  return Dest->Complexity();
}

int32_t GetRgnBox(HRGN Rgn, TRect* R) {
  if (!Rgn || !R) return RGN_ERROR;
  *R = Rgn->Box();
  return Rgn->Complexity();
}

int32_t OffsetRgn(HRGN Rgn, int32_t dx, int32_t dy) {
  if (!Rgn) return RGN_ERROR;
  Rgn->Offset(dx, dy);
  return Rgn->Complexity();
}

bool PtInRegion(HRGN Rgn, int32_t x, int32_t y) { return Rgn && Rgn->Contains(x, y); }
// A null handle equals nothing, not even another null.
bool EqualRgn(HRGN A, HRGN B) { return A && B && A->Equals(*B); }
bool SetRectRgn(HRGN Rgn, int32_t L, int32_t T, int32_t R, int32_t B) {
  if (!Rgn) return false;
  Rgn->SetRect(TRect{L, T, R, B});
  return true;
}

}  // namespace platform
