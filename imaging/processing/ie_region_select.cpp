#include "imaging/processing/ie_region_select.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_memory.h"

namespace imaging {

namespace {

bool Similar(const TRGB& a, const TRGB& b, int32_t Tolerance) {
  return std::abs(int32_t(a.r) - int32_t(b.r)) <= Tolerance && std::abs(int32_t(a.g) - int32_t(b.g)) <= Tolerance &&
         std::abs(int32_t(a.b) - int32_t(b.b)) <= Tolerance;
}

// One bit per pixel, bit 7 of a byte the leftmost of its eight pixels.
class TBitPlane {
 public:
  TBitPlane(int32_t AWidth, int32_t AHeight)
      : FRowLen(AWidth / 8 + 1), FBits(size_t(FRowLen) * size_t(std::max(AHeight, 0)), 0) {}
  bool Get(int32_t x, int32_t y) const { return (FBits[size_t(y) * FRowLen + (x >> 3)] & (0x80 >> (x & 7))) != 0; }
  void Set(int32_t x, int32_t y) { FBits[size_t(y) * FRowLen + (x >> 3)] |= uint8_t(0x80 >> (x & 7)); }

 private:
  int32_t FRowLen;
  std::vector<uint8_t> FBits;
};

struct TSegment {
  int32_t row, left, right, direction;
};

// Scan-line seed fill; the result is the visited set and its bounding box.
struct TRegion {
  TRegion(int32_t W, int32_t H) : Visited(W, H) {}
  TBitPlane Visited;
  int32_t Left = INT_MAX, Top = INT_MAX, Right = 0, Bottom = 0;
  void Extend(int32_t x, int32_t y) {
    Left = std::min(Left, x);
    Top = std::min(Top, y);
    Right = std::max(Right, x);
    Bottom = std::max(Bottom, y);
  }
  bool Empty() const { return Left == INT_MAX; }
};

void ScanLineFill(TIEBitmap& Bitmap, int32_t sx, int32_t sy, int32_t Tolerance, TRegion& R) {
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  TRGB seed;
  Bitmap.GetPixelRGB(sx, sy, seed);
  auto candidate = [&](int32_t x, int32_t r) {
    if (R.Visited.Get(x, r)) return false;
    TRGB c;
    Bitmap.GetPixelRGB(x, r, c);
    return Similar(c, seed, Tolerance);
  };
  auto mark = [&](int32_t x, int32_t r) {
    R.Visited.Set(x, r);
    R.Extend(x, r);
  };
  std::vector<TSegment> stack;
  // Room for two segments a column, as far as that is small: a row of 10^9 pixels would ask for
  // gigabytes before the first pixel is looked at.
  stack.reserve(size_t(std::min(W, 65536)) * 2);
  stack.push_back({sy, sx, sx, 1});
  stack.push_back({sy + 1, sx, sx, -1});
  while (!stack.empty()) {
    const TSegment s = stack.back();
    stack.pop_back();
    const int32_t r = s.row + s.direction;
    if (r < 0 || r >= H) continue;
    int32_t x = s.left;
    while (x >= 0 && candidate(x, r)) {
      mark(x, r);
      --x;
    }
    int32_t l;
    bool run;
    if (x < s.left) {
      l = x + 1;
      if (l < s.left) stack.push_back({r, l, s.left - 1, -s.direction});
      x = s.left + 1;
      run = true;
    } else {
      x = s.left;
      l = x;
      run = false;
    }
    for (;;) {
      if (run) {
        while (x < W && candidate(x, r)) {
          mark(x, r);
          ++x;
        }
        stack.push_back({r, l, x - 1, s.direction});
        if (x > s.right + 1) stack.push_back({r, s.right + 1, x - 1, -s.direction});
      }
      ++x;
      const int32_t last = std::min(s.right, W - 1);
      while (x <= last && !candidate(x, r)) ++x;
      l = x;
      if (x > s.right) break;
      run = true;
    }
  }
}

// Every set pixel also sets its eight neighbours, clipped to [x0..x1] x [y0..y1].
TBitPlane Grown(const TRegion& R, int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  TBitPlane g(W, H);
  for (int32_t y = R.Top; y <= R.Bottom; ++y)
    for (int32_t x = R.Left; x <= R.Right; ++x)
      if (R.Visited.Get(x, y))
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = x + dx, ny = y + dy;
            if (nx >= x0 && nx <= x1 && ny >= y0 && ny <= y1) g.Set(nx, ny);
          }
  return g;
}

// An image given a size while it had no pixels has no pixel to start from.
bool Inside(TIEBitmap& Bitmap, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < Bitmap.Width() && y < Bitmap.Height() && !Bitmap.IsEmpty();
}

struct TDirection {
  int32_t dx, dy, code;
};
constexpr TDirection Directions[8] = {{1, 0, 0},   {0, -1, 2}, {-1, 0, 4}, {0, 1, 6},
                                      {1, -1, 1},  {-1, -1, 3}, {-1, 1, 5}, {1, 1, 7}};

}  // namespace

void IEMagicWandFill(TIEBitmap& Bitmap, int32_t x, int32_t y, int32_t MaskValue, TIEMask& Mask,
                     int32_t Tolerance, bool Grow) {
  if (!Inside(Bitmap, x, y)) return;
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  TRegion R(W, H);
  ScanLineFill(Bitmap, x, y, Tolerance, R);
  if (R.Empty()) return;
  if (Grow) {
    R.Visited = Grown(R, W, H, 0, 0, W - 1, H - 1);
    R.Left = std::max(R.Left - 1, 0);
    R.Top = std::max(R.Top - 1, 0);
    R.Right = std::min(R.Right + 1, W - 1);
    R.Bottom = std::min(R.Bottom + 1, H - 1);
  }
  for (int32_t j = R.Top; j <= R.Bottom; ++j)
    for (int32_t i = R.Left; i <= R.Right; ++i)
      if (R.Visited.Get(i, j)) Mask.SetPixel(i, j, MaskValue);
}

void IEMagicWandColorRange(TIEBitmap& Bitmap, int32_t x, int32_t y, int32_t MaskValue, TIEMask& Mask,
                           int32_t Tolerance) {
  if (!Inside(Bitmap, x, y)) return;
  TRGB seed, c;
  Bitmap.GetPixelRGB(x, y, seed);
  for (int32_t j = 0; j < Bitmap.Height(); ++j)
    for (int32_t i = 0; i < Bitmap.Width(); ++i) {
      Bitmap.GetPixelRGB(i, j, c);
      if (Similar(c, seed, Tolerance)) Mask.SetPixel(i, j, MaskValue);
    }
}

std::vector<TIEMaskPoint> IEMagicWandContour(TIEBitmap& Bitmap, int32_t x, int32_t y, int32_t Tolerance,
                                             bool Grow) {
  std::vector<TIEMaskPoint> result;
  if (!Inside(Bitmap, x, y)) return result;
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  TRegion R(W, H);
  ScanLineFill(Bitmap, x, y, Tolerance, R);
  if (R.Empty()) return result;
  // Growing stays inside the box, so the outer edge of the outline does not move.
  if (Grow) R.Visited = Grown(R, W, H, R.Left, R.Top, R.Right, R.Bottom);

  // Each pixel of the box becomes a 4x4 block of cells, with a two-cell border. The grid's
  // sides are worked out in 64 bits (four times a side of 2^29 pixels wrapped), and a grid the
  // image allocator would refuse traces nothing.
  const int32_t bw = R.Right - R.Left + 1, bh = R.Bottom - R.Top + 1;
  const int64_t gw64 = 4 * int64_t(bw) + 4, gh64 = 4 * int64_t(bh) + 4;
  if (gw64 > INT32_MAX || gh64 > INT32_MAX || !IEAllocationAllowed(gw64 * gh64)) return result;
  const int32_t gw = int32_t(gw64), gh = int32_t(gh64);
  std::vector<uint8_t> grid;
  try {
    grid.assign(size_t(gw64 * gh64), 0);
  } catch (const std::bad_alloc&) {
    return result;
  }
  auto cell = [&](int32_t c, int32_t r) -> uint8_t& { return grid[size_t(r) * gw + c]; };
  for (int32_t py = 0; py < bh; ++py)
    for (int32_t px = 0; px < bw; ++px)
      if (R.Visited.Get(R.Left + px, R.Top + py))
        for (int32_t r = 4 * py + 2; r <= 4 * py + 5; ++r)
          for (int32_t c = 4 * px + 2; c <= 4 * px + 5; ++c) cell(c, r) = 1;

  // Boundary cells: the outside neighbour of the first inside cell of each run, in four sweeps.
  for (int32_t r = 0; r < gh; ++r) {
    bool in = false;
    for (int32_t c = 1; c < gw; ++c) {
      if (cell(c, r) != 1) {
        in = false;
      } else if (!in) {
        cell(c - 1, r) = 3;
        in = true;
      }
    }
    in = false;
    for (int32_t c = gw - 2; c >= 0; --c) {
      if (cell(c, r) != 1) {
        in = false;
      } else if (!in) {
        cell(c + 1, r) = 3;
        in = true;
      }
    }
  }
  for (int32_t c = 0; c < gw; ++c) {
    bool in = false;
    for (int32_t r = 1; r < gh; ++r) {
      if (cell(c, r) != 1) {
        in = false;
      } else if (!in) {
        cell(c, r - 1) = 3;
        in = true;
      }
    }
    in = false;
    for (int32_t r = gh - 2; r >= 0; --r) {
      if (cell(c, r) != 1) {
        in = false;
      } else if (!in) {
        cell(c, r + 1) = 3;
        in = true;
      }
    }
  }

  // Start: the boundary cell nearest the top-left corner of the boundary's box.
  int32_t minc = INT_MAX, minr = INT_MAX;
  for (int32_t r = 0; r < gh; ++r)
    for (int32_t c = 1; c < gw; ++c)
      if (cell(c, r) == 3) {
        minc = std::min(minc, c);
        minr = std::min(minr, r);
      }
  if (minc == INT_MAX) return result;
  int32_t sc = -1, sr = -1;
  int64_t best = INT64_MAX;
  for (int32_t r = 0; r < gh; ++r)
    for (int32_t c = 1; c < gw; ++c)
      if (cell(c, r) == 3) {
        const int64_t d = int64_t(c - minc) * (c - minc) + int64_t(r - minr) * (r - minr);
        if (d < best) {
          best = d;
          sc = c;
          sr = r;
        }
      }
  cell(sc, sr) = 2;

  auto at = [&](int32_t c, int32_t r) -> int32_t {
    return c >= 0 && r >= 0 && c < gw && r < gh ? cell(c, r) : 0;
  };
  std::vector<uint8_t> chain;
  chain.reserve(8192);
  int32_t cc = sc, cr = sr, lastDir = 4;
  for (;;) {
    const TDirection& ld = Directions[lastDir];
    if (at(cc + ld.dx, cr + ld.dy) == 3) {
      cc += ld.dx;
      cr += ld.dy;
      cell(cc, cr) = 2;
      chain.push_back(uint8_t(ld.code));
    }
    bool moved = false;
    for (int32_t d = 0; d < 8; ++d) {
      const TDirection& dir = Directions[d];
      if (at(cc + dir.dx, cr + dir.dy) == 3) {
        cc += dir.dx;
        cr += dir.dy;
        cell(cc, cr) = 2;
        chain.push_back(uint8_t(dir.code));
        lastDir = d;
        moved = true;
        break;
      }
    }
    if (!moved) break;
  }
  for (const TDirection& dir : Directions)
    if (cc + dir.dx == sc && cr + dir.dy == sr) {
      chain.push_back(uint8_t(dir.code));
      break;
    }

  // Cell coordinates are four times the image's: a box far from the origin takes them past 32
  // bits (an image 2^29 pixels wide). They are walked in 64 bits; a quarter of each is a pixel
  // edge of the image, which fits.
  int64_t px = sc + 4 * int64_t(R.Left) - 1, py = sr + 4 * int64_t(R.Top) - 1;
  std::vector<TIEMaskPoint> poly;
  auto vertex = [&] { poly.push_back({int32_t(px >> 2), int32_t(py >> 2)}); };
  vertex();
  int32_t prev = -1;
  for (uint8_t code : chain) {
    if (code != prev) vertex();
    prev = code;
    if (code == 0 || code == 1 || code == 7) ++px;
    if (code == 3 || code == 4 || code == 5) --px;
    if (code == 1 || code == 2 || code == 3) --py;
    if (code == 5 || code == 6 || code == 7) ++py;
  }
  return poly;
}

}  // namespace imaging
