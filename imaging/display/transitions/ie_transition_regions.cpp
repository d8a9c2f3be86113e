/*
 * Turns transition progress values into extents, rotated points and platform regions. The bars,
 * shred and speckle builders each collect rectangles in a local TComplexRegion, which grows its
 * block as they arrive and writes the header only when the region is made. When both directions
 * are active, their rectangles go into the same collection, so the result is the union of the two
 * patterns. Polygons, triangles and pies bypass that collector and pass their points straight to
 * the platform. Shred and speckle draw random numbers on each call, so equal arguments can give
 * different edges.
 */
#include "imaging/display/transitions/ie_transition_regions.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/canvas.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/random.h"

namespace imaging {

using platform::HRGN;
using platform::TPoint;
using platform::TRect;

namespace {

constexpr int32_t kHeaderInts = 8;
constexpr int32_t kGrowBy = 500;

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int32_t RoundEven(double V) { return static_cast<int32_t>(std::nearbyint(V)); }

}  // namespace

// ---- TComplexRegion -------------------------------------------------------------------

void TComplexRegion::Clear() {
  // Data and capacity must be reset together: zero capacity makes the next AddRect size the block
  // again, and empty data makes CreateRegion return null.
  FData.clear();
  FData.shrink_to_fit();
  FCount = 0;
  FCapacity = 0;
  // The bounds start inverted so that the first rectangle sets all four edges through min and max.
  FBounds = TRect{INT32_MAX, INT32_MAX, -INT32_MAX, -INT32_MAX};
}

void TComplexRegion::AddRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  if (FCount == FCapacity) {
    FCapacity += kGrowBy;
    // 16 bytes a rectangle plus the 32-byte header and the 4 spare bytes the platform size counts.
    FData.resize(size_t(kHeaderInts) + 4 * size_t(FCapacity) + 1, 0);
  }
  // Taken only after the resize, which may move the block.
  int32_t* r = FData.data() + kHeaderInts + 4 * size_t(FCount);
  r[0] = Left;
  r[1] = Top;
  r[2] = Right;
  r[3] = Bottom;
  ++FCount;
  FBounds.Left = std::min(FBounds.Left, Left);
  FBounds.Top = std::min(FBounds.Top, Top);
  FBounds.Right = std::max(FBounds.Right, Right);
  FBounds.Bottom = std::max(FBounds.Bottom, Bottom);
}

HRGN TComplexRegion::CreateRegion() {
  if (FData.empty()) return nullptr;
  // Rebuilt from the current count and bounds on each call, so rectangles may still be added
  // afterwards and another region made.
  const int32_t header[kHeaderInts] = {32, 1, FCount, 16, FBounds.Left, FBounds.Top, FBounds.Right, FBounds.Bottom};
  std::copy(header, header + kHeaderInts, FData.begin());
  // The block is read as little-endian 32-bit values, which is how this machine stores them.
  const uint32_t bytes = 16 * uint32_t(FCount) + 36;
  // With 500 rectangles the size is 8036 bytes, exactly the 2009 values AddRect allocated, so its
  // one extra value is needed.
  return platform::ExtCreateRegion(nullptr, bytes, reinterpret_cast<const uint8_t*>(FData.data()));
}

// ---- geometry ---------------------------------------------------------------------------

void IEProgressExtent(const TRect& Rect, int32_t Percent, int32_t& W, int32_t& H, int32_t& cx, int32_t& cy) {
  W = Rect.Width();
  H = Rect.Height();
  // The longer side is scaled first and the other follows from it: 400 x 200 at 50 percent gives
  // cx 200, then cy 200 * 200 / 400 = 100. The zero test keeps an empty rectangle from dividing by
  // W.
  if (W >= H) {
    cx = platform::MulDiv(W, Percent, 100);
    cy = W != 0 ? platform::MulDiv(cx, H, W) : 0;
  } else {
    cy = platform::MulDiv(H, Percent, 100);
    cx = platform::MulDiv(cy, W, H);
  }
}

void IEStretchMirrored(platform::TCanvas* Canvas, const TRect& Dest, platform::TBitmap* Bitmap, const TRect& Source,
                       bool MirrorX, bool MirrorY) {
  TRect src;
  // Only the source is clipped; what remains of it is still stretched over the whole of Dest.
  platform::IntersectRect(src, Source, TRect{0, 0, Bitmap->Width(), Bitmap->Height()});
  TRect dst = Dest;
  // A negative width makes StretchBlt flip the picture: edges 10 and 110 become 111 and 9, a width
  // of -102.
  if (MirrorX) {
    dst.Left = Dest.Right + 1;
    dst.Right = Dest.Left - 1;
  }
  if (MirrorY) {
    dst.Top = Dest.Bottom + 1;
    dst.Bottom = Dest.Top - 1;
  }
  platform::HDC dc = Canvas->Handle();
  platform::SetStretchBltMode(dc, platform::HALFTONE);
  platform::StretchBlt(dc, dst.Left, dst.Top, dst.Right - dst.Left, dst.Bottom - dst.Top, Bitmap->Canvas()->Handle(),
                       src.Left, src.Top, src.Width(), src.Height(), platform::SRCCOPY);
}

void IETurnPoints(TPoint* Points, int32_t Last, int32_t CX, int32_t CY, double Angle) {
  const double c = std::cos(Angle), s = std::sin(Angle);
  for (int32_t i = 0; i <= Last; ++i) {
    // Both offsets are read before either coordinate is overwritten. A quarter turn takes (10, 0)
    // about the origin to (0, 10).
    const double dx = Points[i].X - CX, dy = Points[i].Y - CY;
    Points[i].X = CX + RoundEven(c * dx - s * dy);
    Points[i].Y = CY + RoundEven(s * dx + c * dy);
  }
}

HRGN IEPolygonRegion(const std::vector<int32_t>& XY) {
  // An odd count rounds up: five values make three points, the last with Y 0.
  std::vector<TPoint> pts((XY.size() + 1) / 2);
  for (size_t i = 0; i < pts.size(); ++i) {
    pts[i].X = XY[2 * i];
    pts[i].Y = 2 * i + 1 < XY.size() ? XY[2 * i + 1] : 0;
  }
  return platform::CreatePolygonRgn(pts.data(), int32_t(pts.size()), platform::WINDING);
}

HRGN IETriangleRegion(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3) {
  const TPoint pts[3] = {{X1, Y1}, {X2, Y2}, {X3, Y3}};
  return platform::CreatePolygonRgn(pts, 3, platform::WINDING);
}

HRGN IEPieRegion(int32_t CX, int32_t CY, int32_t Radius, double StartAngle, double EndAngle, int32_t N) {
  std::vector<TPoint> pts;
  pts.reserve(size_t(std::max(N, 0)) + 1);
  pts.push_back({CX, CY});
  for (int32_t k = 0; k < N; ++k) {
    // From 0 to 90 degrees with N = 3 the points lie at 0, 30 and 60 degrees.
    const double t = StartAngle + k * (EndAngle - StartAngle) / N;
    pts.push_back({CX + RoundEven(Radius * std::cos(t)), CY + RoundEven(Radius * std::sin(t))});
  }
  return platform::CreatePolygonRgn(pts.data(), int32_t(pts.size()), platform::WINDING);
}

// ---- rectangle-pattern regions -----------------------------------------------------------

HRGN IEBarsRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t KX, int32_t KY) {
  TComplexRegion reg;
  const int32_t t = std::min(W, H) / 50 + 1;
  if (KX != 0) {
    // X runs up to W for the first set of bars and on past it for the bars between them. With W
    // 400, X 500 and KX 1, the second set covers 300 to 400.
    const bool second = X > W;
    // The limit is H + t because the second pass adds the bar above y: with H 300 and t 7, the bar
    // at 294 is added only when y reaches 301.
    for (int32_t y = second ? t : 0; y < H + t; y += 2 * t) {
      const int32_t y1 = y + t, y2 = y + 2 * t;
      if (!second) {
        if (KX == 1 || KX == 5) reg.AddRect(W - X, y, W, y1);
        else if (KX == 2 || KX == 4) reg.AddRect(0, y, X, y1);
        else if (KX == 3) {
          reg.AddRect(0, y1, X, y2);
          reg.AddRect(W - X, y, W, y1);
        }
      } else {
        if (KX == 1 || KX == 4) reg.AddRect(2 * W - X, y, W, y1);
        else if (KX == 2 || KX == 5) reg.AddRect(0, y, X - W, y1);
        // The first set stays fully covered while the second grows.
        reg.AddRect(0, y - t, W, y);
      }
    }
  }
  if (KY != 0) {
    const bool second = Y > H;
    for (int32_t x = second ? t : 0; x < W + t; x += 2 * t) {
      const int32_t x1 = x + t, x2 = x + 2 * t;
      if (!second) {
        if (KY == 1 || KY == 5) reg.AddRect(x, H - Y, x1, H);
        else if (KY == 2 || KY == 4) reg.AddRect(x, 0, x1, Y);
        else if (KY == 3) {
          reg.AddRect(x, H - Y, x1, H);
          reg.AddRect(x1, 0, x2, Y);
        }
      } else {
        if (KY == 1 || KY == 4) reg.AddRect(x, 2 * H - Y, x1, H);
        else if (KY == 2 || KY == 5) reg.AddRect(x, 0, x1, Y - H);
        reg.AddRect(x - t, 0, x, H);
      }
    }
  }
  return reg.CreateRegion();
}

HRGN IEShredRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t KX, int32_t KY) {
  TComplexRegion reg;
  const int32_t t = std::min(W, H) / 200 + 1;
  const int32_t ey = H % t, ex = W % t, hw = W / 2, hh = H / 2;
  if (KX != 0) {
    const int32_t a = X < W ? W / 10 : 0;
    for (int32_t y = 0; y < H; y += t) {
      // The torn edge varies around X: for W 400 and X 100, a is 40 and r falls in 60 to 139. Once
      // X reaches W the spread is zero, leaving a straight edge.
      int32_t r = platform::Random(2 * a) + X - a;
      const int32_t y2 = y + t + ey;
      switch (KX) {
        case 1: reg.AddRect(W - r, y, W, y2); break;
        case 2: reg.AddRect(0, y, r, y2); break;
        case 3:
          // Halved because two pieces grow outwards from the middle.
          r /= 2;
          reg.AddRect(hw - r, y, hw, y2);
          reg.AddRect(hw, y, hw + r, y2);
          break;
        default:
          r /= 2;
          reg.AddRect(W - r, y, W, y2);
          reg.AddRect(0, y, r, y2);
      }
    }
  }
  if (KY != 0) {
    const int32_t a = Y < H ? H / 10 : 0;
    for (int32_t x = 0; x < W; x += t) {
      int32_t r = platform::Random(2 * a) + Y - a;
      const int32_t x2 = x + t + ex;
      switch (KY) {
        case 1: reg.AddRect(x, H - r, x2, H); break;
        case 2: reg.AddRect(x, 0, x2, r); break;
        case 3:
          r /= 2;
          reg.AddRect(x, hh - r, x2, hh);
          reg.AddRect(x, hh, x2, hh + r);
          break;
        default:
          r /= 2;
          reg.AddRect(x, H - r, x2, H);
          reg.AddRect(x, 0, x2, r);
      }
    }
  }
  return reg.CreateRegion();
}

namespace {

// One axis of the speckle wipe: Extent is the side the progress runs along, Across the
// other one. Emit(lo, hi, a0, a1) adds a rectangle spanning lo..hi along the progress
// and a0..a1 across it.
template <class Emit>
void SpeckleAxis(int32_t P, int32_t Extent, int32_t Across, bool FromFar, Emit&& Add) {
  // At full progress the fringe is zero, leaving only the solid part.
  const int32_t g = P < Extent ? Extent / 10 : 0;
  // At least 2, so the h / 2 step below cannot be zero and stall the loop.
  const int32_t h = std::max(g / 20, 2);
  const int32_t n = g / h;
  const int32_t l = (3 * g) / (4 * h);
  for (int32_t a = 0; a < Across; a += h / 2) {
    if (FromFar) Add(Extent - P, Extent, a, a + h);
    else Add(0, P, a, a + h);
    for (int32_t i = n; i >= 1; --i) {
      // Speckles thin out with distance: cell i is kept with chance 2 in i up to l, and 1 in i
      // beyond. Extent 800 gives h 4, n 20 and l 15.
      const int32_t v = platform::Random(i);
      if (v > (i <= l ? 1 : 0)) continue;
      // For Extent 800, P 200, h 4 and i 3 this spans 588 to 592; from the near side it is 208 to
      // 212.
      if (FromFar) Add(Extent - P - i * h, Extent - P - i * h + h, a, a + h);
      else Add(P + i * h - h, P + i * h, a, a + h);
    }
  }
}

}  // namespace

HRGN IESpeckleRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t KX, int32_t KY) {
  TComplexRegion reg;
  if (KX != 0)
    SpeckleAxis(X, W, H, KX == 1,
                [&](int32_t lo, int32_t hi, int32_t a0, int32_t a1) { reg.AddRect(lo, a0, hi, a1); });
  if (KY != 0)
    SpeckleAxis(Y, H, W, KY == 1,
                [&](int32_t lo, int32_t hi, int32_t a0, int32_t a1) { reg.AddRect(a0, lo, a1, hi); });
  return reg.CreateRegion();
}

}  // namespace imaging
