/*
 * Keeps a selection as a block of mask bits with a cached bounding box and Full flag, changes it
 * by pixel, span, polygon or displacement, and copies image pixels and alpha through it.
 * AddPolygons hands each polygon to FillPolygon, which breaks it into FillSpan calls on single
 * rows found through ScanLine. Pixel and span writes can lower Full but not raise it, and clearing
 * pixels does not shrink the box; SyncFull and SyncBoundingBox rescan the bits for exact values.
 * The copy methods visit the box alone, so after Fill, which leaves the box as it is,
 * SyncBoundingBox must run before a copy can see the new selection.
 */
#include "imaging/core/ie_mask.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"

namespace imaging {

namespace {
// Bytes of a row of Width pixels, 0 when the row or the block of Height rows does not fit: the
// 32-bit product of width and depth wraps from 2^29 pixels on (a width of 536870913 gave rows
// of 4 bytes).
int32_t MaskRowLen(int32_t Width, int32_t Height, int32_t Bits) {
  // Rows are padded to whole 32-bit words: 33 pixels of 1 bit give (33 + 31) / 32 * 4 = 8 bytes.
  const int64_t row = (int64_t(Width) * Bits + 31) / 32 * 4;
  // The row is tested first, so that row * Height stays below 2^62 and cannot wrap in 64 bits.
  if (row > INT32_MAX || !IEAllocationAllowed(row * Height)) return 0;
  return int32_t(row);
}

// A zeroed block, or false when it cannot be had.
bool ZeroedBlock(std::vector<uint8_t>& Block, int64_t Size) {
  try {
    Block.assign(size_t(Size), 0);
  } catch (const std::bad_alloc&) {
    Block.clear();
    return false;
  }
  return true;
}
}  // namespace

TIEMask::TIEMask() = default;
TIEMask::~TIEMask() { FreeBits(); }

// The old bits go before anything is checked, so a refused size or depth leaves an unallocated
// mask with zero dimensions, not the previous one. The dimensions are set only once the block
// exists, which lets the other methods take FBits.empty() as the sign that there is nothing to
// work on.
void TIEMask::AllocateBits(int32_t AWidth, int32_t AHeight, int32_t ABitsPerPixel) {
  FreeBits();
  EmptyBox();
  Full = false;
  if (AWidth <= 0 || AHeight <= 0 || (ABitsPerPixel != 1 && ABitsPerPixel != 8)) return;
  const int32_t rowLen = MaskRowLen(AWidth, AHeight, ABitsPerPixel);
  if (rowLen == 0 || !ZeroedBlock(FBits, int64_t(rowLen) * AHeight)) return;
  FWidth = AWidth;
  FHeight = AHeight;
  FBitsPerPixel = ABitsPerPixel;
  FRowLen = rowLen;
}

// The box and Full are not reset here; AllocateBits does that itself. The scaled buffer goes too,
// as it was made from these bits.
void TIEMask::FreeBits() {
  FBits.clear();
  FBits.shrink_to_fit();
  FScaled.clear();
  FScaled.shrink_to_fit();
  FScaledWidth = FScaledHeight = FScaledRowLen = 0;
  FWidth = FHeight = FBitsPerPixel = FRowLen = 0;
}

void TIEMask::Resize(int32_t AWidth, int32_t AHeight) {
  if (AWidth <= 0 || AHeight <= 0 || FBitsPerPixel == 0) return;
  const int32_t rowLen = MaskRowLen(AWidth, AHeight, FBitsPerPixel);
  std::vector<uint8_t> bits;
  if (rowLen == 0 || !ZeroedBlock(bits, int64_t(rowLen) * AHeight)) return;  // the mask stays as it was
  // The old height and row length are needed to find rows in the old block, because ScanLine works
  // with the new geometry from here on. Row y sits at oldH - 1 - y in the old block and at FHeight
  // - 1 - y in the new one.
  const int32_t oldH = FHeight, oldLen = FRowLen;
  std::vector<uint8_t> old = std::move(FBits);
  FBits = std::move(bits);
  FWidth = AWidth;
  FHeight = AHeight;
  FRowLen = rowLen;
  const int32_t len = std::min(oldLen, FRowLen);
  for (int32_t y = 0; y < std::min(oldH, FHeight); ++y)
    std::memcpy(ScanLine(y), old.data() + size_t(oldLen) * size_t(oldH - 1 - y), size_t(len));
  // Pixels that a padded row has room for, not the mask's width: a 1-bit mask 10 wide has 4-byte
  // rows, so 32.
  const int64_t rowPixels = int64_t(FRowLen) * 8 / FBitsPerPixel;
  // The copy moves whole bytes and can bring along pixels past the new width. Going from 20 to 10
  // pixels at 1 bit, both rows are 4 bytes long, so old pixels 10 to 19 arrive in the padding and
  // are cleared here; otherwise a later widening would bring them back.
  if (FWidth < std::min(int64_t(oldLen) * 8 / FBitsPerPixel, rowPixels)) {
    // Pixels beyond the new width stay clear.
    for (int32_t y = 0; y < FHeight; ++y)
      for (int64_t x = FWidth; x < rowPixels; ++x) {
        uint8_t* row = ScanLine(y);
        if (FBitsPerPixel == 1)
          row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        else
          row[x] = 0;
      }
  }
  // The box is cut, not recomputed. If the selection lay wholly in the part removed, x1 ends above
  // x2 while IsEmpty stays false; CopyRect and Translate test for that.
  if (!IsEmpty()) ClampBox();
}

// Row 0 is the last one in the block: with 3 rows it starts at 2 * FRowLen. y is not checked, so
// callers must keep it within 0 .. FHeight - 1 and have bits allocated.
uint8_t* TIEMask::ScanLine(int32_t y) { return FBits.data() + size_t(FRowLen) * size_t(FHeight - 1 - y); }

// Works from the empty box as well: INT_MAX and 0 both give way to the first pixel, so (5, 7)
// yields the box 5, 7, 5, 7.
void TIEMask::GrowBox(int32_t x, int32_t y) {
  if (x < x1) x1 = x;
  if (x > x2) x2 = x;
  if (y < y1) y1 = y;
  if (y > y2) y2 = y;
}

void TIEMask::ClampBox() {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, FWidth - 1);
  y2 = std::min(y2, FHeight - 1);
}

// Full can only go from true to false here. A write that selects the last missing pixel leaves it
// false until SyncFull scans the mask, which spares a scan on each write.
void TIEMask::UpdateFull(int32_t Value) {
  if (FBitsPerPixel == 1) {
    // Clearing a pixel of a full 1-bit mask makes it not full.
    if (Value == 0) Full = false;
  } else {
    Full = Full && (Value & 0xFF) == 255;
  }
}

void TIEMask::SetPixel(int32_t x, int32_t y, int32_t Value) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight || FBits.empty()) return;
  // Only a nonzero value touches the box. Clearing a pixel on its border leaves the box larger
  // than the selection until SyncBoundingBox runs.
  if (Value != 0) {
    GrowBox(x, y);
    ClampBox();
  }
  uint8_t* row = ScanLine(y);
  if (FBitsPerPixel == 1) {
    UpdateFull(Value != 0 ? 1 : 0);
    if (Value != 0)
      row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    else
      row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
  } else if (FBitsPerPixel == 8) {
    UpdateFull(Value);
    row[x] = uint8_t(Value);
  }
}

int32_t TIEMask::GetPixel(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight || FBits.empty()) return 0;
  const uint8_t* row = ScanLine(y);
  // Pixel 10 lies in byte 1 under 0x80 >> 2, so it reads as 32 when set.
  if (FBitsPerPixel == 1) return row[x >> 3] & (0x80 >> (x & 7));
  if (FBitsPerPixel == 8) return row[x];
  return 0;
}

void TIEMask::Fill(int32_t Value) {
  std::fill(FBits.begin(), FBits.end(), uint8_t(Value));
  // Full only when every pixel really is selected: an emptied mask is never full.
  Full = !FBits.empty() && (Value & 0xFF) == 255;
  // A 1-bit mask can be full without its bytes being 255: with a width of 4, the byte 0xF0 selects
  // all four pixels. Such patterns need the scan.
  if (FBitsPerPixel == 1 && (Value & 0xFF) != 0 && (Value & 0xFF) != 255) SyncFull();
}

void TIEMask::Empty() {
  Fill(0);
  EmptyBox();
}

// Reads every pixel, so it also shrinks a box that has grown too large. On an unallocated mask the
// height is 0 and the box simply ends up empty.
void TIEMask::SyncBoundingBox() {
  EmptyBox();
  for (int32_t y = 0; y < FHeight; ++y) {
    const uint8_t* row = ScanLine(y);
    for (int32_t x = 0; x < FWidth; ++x) {
      const bool set = FBitsPerPixel == 1 ? (row[x >> 3] & (0x80 >> (x & 7))) != 0 : row[x] != 0;
      if (set) GrowBox(x, y);
    }
  }
  if (!IsEmpty()) ClampBox();
}

// Stops at the first pixel that is not fully selected; at 8 bits a value of 254 is enough to make
// the mask not full.
void TIEMask::SyncFull() {
  Full = false;
  if (FBits.empty()) return;
  for (int32_t y = 0; y < FHeight; ++y) {
    const uint8_t* row = ScanLine(y);
    if (FBitsPerPixel == 8) {
      for (int32_t x = 0; x < FWidth; ++x)
        if (row[x] != 255) return;
    } else {
      // Whole bytes are compared first and the remaining pixels one by one, so that padding bits
      // do not count. For a width of 20 that is bytes 0 and 1, then pixels 16 to 19.
      for (int32_t i = 0; i < FWidth / 8; ++i)
        if (row[i] != 0xFF) return;
      for (int32_t x = FWidth / 8 * 8; x < FWidth; ++x)
        if (!(row[x >> 3] & (0x80 >> (x & 7)))) return;
    }
  }
  Full = true;
}

// The two axes treat outside positions differently: a span wholly to the left or right writes
// nothing, while a row above or below is moved to the nearest edge row. FillPolygon therefore cuts
// its rows to the mask before calling.
void TIEMask::FillSpan(int32_t Value, int32_t X1, int32_t Y, int32_t X2) {
  if (FBits.empty()) return;
  X1 = std::max(X1, 0);
  X2 = std::min(X2, FWidth - 1);
  Y = std::clamp(Y, 0, FHeight - 1);
  if (X2 < X1) return;
  uint8_t* row = ScanLine(Y);
  if (FBitsPerPixel == 1) {
    UpdateFull(Value == 1 ? 1 : 0);
    for (int32_t x = X1; x <= X2; ++x) {
      if (Value == 1)
        row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      else
        row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    }
  } else if (FBitsPerPixel == 8) {
    UpdateFull(Value);
    std::memset(row + X1, uint8_t(Value), size_t(X2 - X1 + 1));
  }
}

void TIEMask::FillPolygon(int32_t Value, const TIEMaskPoint* Points, int32_t Count) {
  if (Count < 3 || FBits.empty()) return;
  // Kept because the vertices enlarge the box before it is known whether any pixel will be filled.
  const int32_t bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  if (Value != 0) {
    for (int32_t i = 0; i < Count; ++i) {
      if (Points[i].x < x1) x1 = Points[i].x;
      // Right and bottom vertices are exclusive, as the spans are: a square from 2 to 6 fills
      // columns 2 to 5, and the box ends at 5.
      if (Points[i].x > x2) x2 = Points[i].x - 1;
      if (Points[i].y < y1) y1 = Points[i].y;
      if (Points[i].y > y2) y2 = Points[i].y - 1;
    }
    ClampBox();
  }
  struct Edge {
    int64_t x0, y0, yEnd, dx, dy;
    int32_t XAt(int64_t y) const {
      // Nearest pixel, halves rounded up, in integers: y - y0 and dx each reach 2^32, so the
      // product is taken in 128 bits; the quotient lies between the edge's ends.
      const __int128 num = __int128(2) * (y - y0) * dx + dy;
      // The quotient is the floor of the offset plus one half. dy is above zero for every stored
      // edge, so there is no division by zero.
      const __int128 den = __int128(2) * dy;
      __int128 q = num / den;
      // Integer division truncates toward zero, so a negative quotient with a remainder is lowered
      // to the floor. With dx = -3, dy = 4, one row down, num is -2 and den is 8: the quotient 0
      // becomes -1, the pixel nearest to -0.75.
      if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
      return int32_t(x0 + int64_t(q));
    }
  };
  std::vector<Edge> edges;
  int64_t minY = INT64_MAX, maxY = INT64_MIN;
  for (int32_t i = 0; i < Count; ++i) {
    const TIEMaskPoint& a = Points[i];
    const TIEMaskPoint& b = Points[(i + 1) % Count];
    minY = std::min<int64_t>(minY, a.y);
    maxY = std::max<int64_t>(maxY, a.y);
    // A horizontal edge is left out: it would make dy zero, and its neighbours already supply the
    // crossings.
    if (a.y == b.y) continue;
    const TIEMaskPoint& up = a.y < b.y ? a : b;
    const TIEMaskPoint& lo = a.y < b.y ? b : a;
    edges.push_back(Edge{up.x, up.y, lo.y, int64_t(lo.x) - up.x, int64_t(lo.y) - up.y});
  }
  // Only rows inside the mask can receive pixels.
  const int64_t yStart = std::max<int64_t>(minY, 0), yStop = std::min<int64_t>(maxY, FHeight - 1);
  bool filled = false;
  std::vector<int32_t> xs;
  for (int64_t y = yStart; y <= yStop; ++y) {
    xs.clear();
    // An edge covers its upper row but not its lower one, so a vertex where one edge ends and the
    // next goes on counts once. This keeps the number of crossings even and the pairs below
    // matched.
    for (const Edge& e : edges)
      if (y >= e.y0 && y < e.yEnd) xs.push_back(e.XAt(y));
    std::sort(xs.begin(), xs.end());
    // Sorted crossings are taken in pairs, inside from the first to the second: 2, 5, 9, 12 fills
    // columns 2 to 4 and 9 to 11.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // The span ends before its right edge, which may be the first coordinate: in 64 bits.
      const int64_t a = std::max(xs[i], 0), b = std::min<int64_t>(int64_t(xs[i + 1]) - 1, FWidth - 1);
      if (b < a) continue;
      FillSpan(Value, int32_t(a), int32_t(y), int32_t(b));
      filled = true;
    }
  }
  if (!filled) {
    // Nothing selected by this polygon: the box stays what it was before.
    x1 = bx1;
    y1 = by1;
    x2 = bx2;
    y2 = by2;
  }
}

// Each polygon is filled separately, so the even-odd rule does not cut holes where two of them
// overlap.
void TIEMask::AddPolygons(int32_t Value, const TIEMaskPoint* Points, int32_t Count) {
  int32_t start = 0;
  for (int32_t i = 0; i <= Count; ++i) {
    // The loop runs one step past the last point to fill the final polygon, which needs no
    // separator after it. The test for Count comes first so that Points[Count] is not read. With 8
    // points and a separator at index 4, the calls get points 0 to 3 and 5 to 7.
    if (i == Count || Points[i].x == IEPolygonSeparator) {
      if (i - start > 0) FillPolygon(Value, Points + start, i - start);
      start = i + 1;
    }
  }
  // FillSpan can only lower Full, so a mask completed by these polygons is recognised by this
  // scan.
  SyncFull();
}

void TIEMask::Translate(int32_t& dx, int32_t& dy, bool Crop) {
  if (FBits.empty()) return;
  // The box can be empty while bits are set, for instance after Fill, so the bits are scanned
  // before giving up.
  if (IsEmpty()) SyncBoundingBox();
  if (IsEmpty()) return;
  // In 64 bits: the box plus a displacement anywhere in the 32-bit range must not wrap (it
  // read far before the bits, or moved the selection the other way). The box is public, so
  // it is cut to the mask before any pixel is read through it.
  int64_t bx1 = std::max(x1, 0), by1 = std::max(y1, 0), bx2 = std::min(x2, FWidth - 1),
          by2 = std::min(y2, FHeight - 1);
  if (bx2 < bx1 || by2 < by1) {
    SyncBoundingBox();
    if (IsEmpty()) return;
    bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  }
  int64_t mx = dx, my = dy;
  if (Crop) {
    // Cropping trims the source box and keeps the displacement: with bx1 = 2 and mx = -5, bx1
    // becomes 5, which lands on column 0.
    if (bx1 + mx < 0) bx1 = -mx;
    if (bx2 + mx >= FWidth) bx2 = FWidth - 1 - mx;
    if (by1 + my < 0) by1 = -my;
    if (by2 + my >= FHeight) by2 = FHeight - 1 - my;
  } else {
    // Without cropping the displacement gives way instead: with bx1 = 2, mx = -5 becomes -2, and
    // the caller gets it back in dx. The box fits the mask, so correcting one side cannot push out
    // the other.
    if (bx1 + mx < 0) mx = -bx1;
    if (bx2 + mx >= FWidth) mx = FWidth - 1 - bx2;
    if (by1 + my < 0) my = -by1;
    if (by2 + my >= FHeight) my = FHeight - 1 - by2;
    dx = int32_t(mx);
    dy = int32_t(my);
  }
  if (mx == 0 && my == 0) return;
  // Reached only with Crop, when the whole box has left the mask.
  if (bx2 < bx1 || by2 < by1) {
    Empty();
    return;
  }
  // Every pixel of the box now lands inside the mask.
  const std::vector<uint8_t> old = FBits;
  // Source and target areas may overlap, so pixels are read from the copy. Starting from zero also
  // lets the 1-bit branch below just set bits.
  std::fill(FBits.begin(), FBits.end(), 0);
  for (int64_t y = by1; y <= by2; ++y) {
    const uint8_t* src = old.data() + size_t(FRowLen) * size_t(FHeight - 1 - y);
    uint8_t* dst = ScanLine(int32_t(y + my));
    for (int64_t x = bx1; x <= bx2; ++x) {
      const int64_t tx = x + mx;
      if (FBitsPerPixel == 1) {
        if (src[x >> 3] & (0x80 >> (x & 7))) dst[tx >> 3] |= uint8_t(0x80 >> (tx & 7));
      } else {
        dst[tx] = src[x];
      }
    }
  }
  x1 = int32_t(bx1 + mx);
  x2 = int32_t(bx2 + mx);
  y1 = int32_t(by1 + my);
  y2 = int32_t(by2 + my);
  ClampBox();
  SyncFull();
}

namespace {

// 0 stands for a format that is not copied by whole bytes; CopyThroughMask handles ie1g by bits
// and refuses the others.
int32_t PixelBytes(TIEPixelFormat pf) {
  switch (pf) {
    case ie8p:
    case ie8g: return 1;
    case ie16g: return 2;
    case ie24RGB:
    case ieCIELab: return 3;
    case ie32f:
    case ieCMYK: return 4;
    case ieRGB48: return 6;
    default: return 0;
  }
}

// The rectangle CopyThroughMask works on, after the clip rule, held to the mask's pixels. The
// box's fields are public: worked out in 64 bits, the loops never run past the mask.
bool CopyRect(TIEMask& m, TIEBitmap& Src, TIEBitmap& Dst, bool Clip, int32_t& X1, int32_t& Y1, int32_t& X2,
              int32_t& Y2) {
  // The depth is tested as well because FreeBits leaves the box in place.
  if (m.IsEmpty() || m.BitsPerPixel() == 0) return false;
  // An image given a size while it had no pixels has none to copy or to take a copy.
  if (Src.IsEmpty() || Dst.IsEmpty()) return false;
  int64_t x2 = m.x2, y2 = m.y2;
  if (Clip) {
    // With Clip the box's corner corresponds to the source's pixel 0, so the box may be no larger
    // than either image. A box from 10 to 50 with a source 20 wide and a target 100 wide ends at
    // 10 + min(40, 19, 99) = 29.
    x2 = int64_t(m.x1) + std::min<int64_t>({int64_t(m.x2) - m.x1, Src.Width() - 1, Dst.Width() - 1});
    y2 = int64_t(m.y1) + std::min<int64_t>({int64_t(m.y2) - m.y1, Src.Height() - 1, Dst.Height() - 1});
  }
  X1 = std::max(m.x1, 0);
  Y1 = std::max(m.y1, 0);
  X2 = int32_t(std::min<int64_t>(x2, int64_t(m.Width()) - 1));
  Y2 = int32_t(std::min<int64_t>(y2, int64_t(m.Height()) - 1));
  return X2 >= X1 && Y2 >= Y1;
}

}  // namespace

void TIEMask::CopyThroughMask(TIEBitmap& Source, TIEBitmap& Dest, bool CopyAlpha, bool Clip, bool Offset) {
  int32_t bx1, by1, bx2, by2;
  if (&Source == &Dest || !CopyRect(*this, Source, Dest, Clip, bx1, by1, bx2, by2)) return;
  const TIEPixelFormat sf = Source.PixelFormat(), df = Dest.PixelFormat();
  const int32_t sw = Source.Width(), sh = Source.Height(), dw = Dest.Width(), dh = Dest.Height();
  const bool one = FBitsPerPixel == 1;
  bool supported = sf == df && (sf == ie1g || PixelBytes(sf) > 0);
  // An 8-bit mask blends byte by byte and is held to fewer formats than a 1-bit mask, which copies
  // whole pixels.
  if (!one) supported = sf == df && (sf == ie24RGB || sf == ie8g || sf == ie8p || sf == ie1g);
  if (supported) {
    const int32_t n = PixelBytes(sf);
    const uint8_t sAccess = Source.Access, dAccess = Dest.Access;
    Source.Access = ieaRead;
    for (int32_t y = by1; y <= by2; ++y) {
      // Clip shifts the reading position and Offset the writing position, each by the box's
      // corner. With y1 = 10, mask row 12 reads source row 2 under Clip and writes target row 2
      // under Offset; without them both stay at 12.
      const int64_t sy = Clip ? int64_t(y) - y1 : y, ty = Offset ? int64_t(y) - y1 : y;
      // Without Clip the images may be smaller than the box, so rows and columns that fall outside
      // them are skipped.
      if (y < 0 || y >= FHeight || sy < 0 || sy >= sh || ty < 0 || ty >= dh) continue;
      const uint8_t* mrow = ScanLine(y);
      const uint8_t* srow = static_cast<const uint8_t*>(Source.ScanLine(sy));
      uint8_t* drow = static_cast<uint8_t*>(Dest.ScanLine(ty));
      for (int32_t x = bx1; x <= bx2; ++x) {
        const int64_t sx = Clip ? int64_t(x) - x1 : x, tx = Offset ? int64_t(x) - x1 : x;
        if (x < 0 || x >= FWidth || sx < 0 || sx >= sw || tx < 0 || tx >= dw) continue;
        const int32_t m = one ? ((mrow[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : mrow[x];
        if (m == 0) continue;
        // Single bits cannot be blended, so any nonzero mask value copies the bit whole.
        if (sf == ie1g) {
          const uint8_t bit = uint8_t(0x80 >> (tx & 7));
          if (srow[sx >> 3] & (0x80 >> (sx & 7)))
            drow[tx >> 3] |= bit;
          else
            drow[tx >> 3] &= uint8_t(~bit);
        } else if (one) {
          std::memcpy(drow + int64_t(tx) * n, srow + int64_t(sx) * n, size_t(n));
        } else {
          for (int32_t c = 0; c < n; ++c) {
            const int32_t s = srow[int64_t(sx) * n + c];
            uint8_t& d = drow[int64_t(tx) * n + c];
            const int32_t diff = (s - d) * m;
            // The step is rounded down for both signs. At mask value 255, going from 0 toward 255
            // gives 65025 / 256 = 254, while going from 255 toward 0 gives -255 and reaches 0.
            d = uint8_t(d + (diff >= 0 ? diff / 256 : -((-diff + 255) / 256)));
          }
        }
      }
    }
    Source.Access = sAccess;
    Dest.Access = dAccess;
    Source.FlushMappedRows();
    Dest.FlushMappedRows();
    if (sf != ie1g && sf != ie8g && sf != ie8p && sf != ie24RGB) Dest.Full = false;
  }
  // Alpha is handled even when the pixel formats did not allow a colour copy.
  if (CopyAlpha) CopyAlphaThroughMask(Source, Dest, Clip, Offset);
}

void TIEMask::CopyAlphaThroughMask(TIEBitmap& Source, TIEBitmap& Dest, bool Clip, bool Offset) {
  int32_t bx1, by1, bx2, by2;
  if (&Source == &Dest || !CopyRect(*this, Source, Dest, Clip, bx1, by1, bx2, by2)) return;
  TIEBitmap* dalpha = Dest.GetAlphaChannel();
  TIEBitmap* salpha = Source.HasAlphaChannel() ? Source.GetAlphaChannel() : nullptr;
  if (!dalpha) return;
  const int32_t sw = Source.Width(), sh = Source.Height(), dw = dalpha->Width(), dh = dalpha->Height();
  for (int32_t y = by1; y <= by2; ++y) {
    const int64_t sy = Clip ? int64_t(y) - y1 : y, ty = Offset ? int64_t(y) - y1 : y;
    if (y < 0 || y >= FHeight || sy < 0 || sy >= sh || ty < 0 || ty >= dh) continue;
    const uint8_t* mrow = ScanLine(y);
    // Source pixels count as opaque unless an alpha channel supplies a value, including columns
    // beyond that channel's width.
    std::vector<uint8_t> arow(static_cast<size_t>(sw), 255);
    if (salpha) std::memcpy(arow.data(), salpha->ScanLine(sy), size_t(std::min(sw, salpha->Width())));
    uint8_t* drow = static_cast<uint8_t*>(dalpha->ScanLine(ty));
    for (int32_t x = bx1; x <= bx2; ++x) {
      const int64_t sx = Clip ? int64_t(x) - x1 : x, tx = Offset ? int64_t(x) - x1 : x;
      if (x < 0 || x >= FWidth || sx < 0 || sx >= sw || tx < 0 || tx >= dw) continue;
      const int32_t m = FBitsPerPixel == 1 ? ((mrow[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : mrow[x];
      // Unlike the colour copy, unselected pixels inside the box are written too, with alpha 0.
      // Elsewhere the smaller value wins: source alpha 200 under mask value 128 gives 128, under a
      // set 1-bit pixel 200.
      drow[tx] = uint8_t(m == 0 ? 0 : std::min<int32_t>(arow[size_t(sx)], m));
    }
  }
  dalpha->FlushMappedRows();
  dalpha->Full = false;
}

}  // namespace imaging
