#include "platform/graphics/coverage_raster.h"

#include <algorithm>
#include <cmath>

namespace platform::coverage {

namespace {

// Coverage 0..255 of a pixel whose winding number integrates to V over its area.
inline uint32_t Level(double V, TFillRule Rule) {
  double a = std::fabs(V);
  if (a > 1) {
    if (Rule == TFillRule::NonZero) return 255;
    a = std::fmod(a, 2.0);
    if (a > 1) a = 2 - a;
  }
  return uint32_t(a * 255 + 0.5);
}

// The floor of V, which must lie within int range: a truncation and a step down, cheaper
// than std::floor where the processor has no rounding instruction to call on.
inline double FloorIn(double V) {
  const double t = double(int32_t(V));
  return t > V ? t - 1 : t;
}

// Sorts by K; a row's cells mostly come in one run already sorted either way.
template <class T, class Key>
void SortRow(T* First, T* Last, Key K) {
  bool up = true, down = true;
  for (T* i = First + 1; i < Last && (up || down); ++i) {
    up = up && !(K(*i) < K(*(i - 1)));
    down = down && !(K(*(i - 1)) < K(*i));
  }
  if (up) return;
  if (down) {
    std::reverse(First, Last);
    return;
  }
  if (Last - First > 16) {
    std::sort(First, Last, [&](const T& A, const T& B) { return K(A) < K(B); });
    return;
  }
  for (T* i = First + 1; i < Last; ++i) {
    const T v = *i;
    T* j = i;
    for (; j > First && K(v) < K(*(j - 1)); --j) *j = *(j - 1);
    *j = v;
  }
}

// Orders Items by row into Sorted (stable), RowStart[r - MinRow] giving where row r starts.
template <class T>
void BucketByRow(const std::vector<T>& Items, int32_t MinRow, int32_t MaxRow, std::vector<T>& Sorted,
                 std::vector<uint32_t>& RowStart) {
  const size_t rows = size_t(MaxRow - MinRow) + 1;
  RowStart.assign(rows + 1, 0);
  for (const T& c : Items) ++RowStart[size_t(c.Row - MinRow) + 1];
  for (size_t r = 1; r <= rows; ++r) RowStart[r] += RowStart[r - 1];
  Sorted.resize(Items.size());
  std::vector<uint32_t>& next = RowStart;  // advanced while placing, then moved back
  for (const T& c : Items) Sorted[next[size_t(c.Row - MinRow)]++] = c;
  for (size_t r = rows; r > 0; --r) next[r] = next[r - 1];
  next[0] = 0;
}

}  // namespace

void TScanlineRaster::Reset(const TRect& Clip, bool Antialias) {
  // The last shape's row counts back to zero, then room for a count per row of the clip.
  if (FMinRow <= FMaxRow) {
    const int64_t from = std::max<int64_t>(int64_t(FMinRow) - FCountTop, 0);
    const int64_t to = std::min<int64_t>(int64_t(FMaxRow) - FCountTop + 1, int64_t(FRowCount.size()));
    if (from < to) std::fill(FRowCount.begin() + from, FRowCount.begin() + to, 0u);
  }
  FClip = Clip;
  FCountTop = Clip.Top;
  FRowCount.resize(size_t(std::max(int64_t(Clip.Bottom) - Clip.Top, int64_t(FRowCount.size()))), 0u);
  FAntialias = Antialias;
  FInvalid = false;
  FMinRow = INT32_MAX;
  FMaxRow = INT32_MIN;
  FCellCount = 0;
  FCrossings.clear();
}

void TScanlineRaster::AddFigures(const std::vector<TPointD>& Points, const std::vector<uint32_t>& Starts) {
  for (size_t f = 0; f < Starts.size(); ++f) {
    const size_t first = Starts[f], end = f + 1 < Starts.size() ? Starts[f + 1] : Points.size();
    if (end <= first) continue;
    for (size_t i = first + 1; i < end; ++i) AddLine(Points[i - 1], Points[i]);
    AddLine(Points[end - 1], Points[first]);
  }
}

void TScanlineRaster::AddLine(TPointD A, TPointD B) {
  if (!std::isfinite(A.X) || !std::isfinite(A.Y) || !std::isfinite(B.X) || !std::isfinite(B.Y)) {
    FInvalid = true;
    return;
  }
  if (A.Y == B.Y || FClip.Left >= FClip.Right || FClip.Top >= FClip.Bottom) return;
  const double top = FClip.Top, bottom = FClip.Bottom;
  // Most segments of a flattened curve lie within one row, inside the clip.
  if (FAntialias && A.Y >= top && A.Y < bottom && B.Y >= top && B.Y < bottom) {
    const double row = FloorIn(A.Y);
    if (row == FloorIn(B.Y) && A.X >= FClip.Left && A.X <= FClip.Right && B.X >= FClip.Left &&
        B.X <= FClip.Right) {
      RowPiece(int32_t(row), A.X, B.X, B.Y - A.Y);
      return;
    }
  }
  if ((A.Y <= top && B.Y <= top) || (A.Y >= bottom && B.Y >= bottom)) return;
  if (A.Y >= top && A.Y <= bottom && B.Y >= top && B.Y <= bottom) {
    AddClipped(A.X, A.Y, B.X, B.Y);
    return;
  }
  // Only the part within the clip's rows counts.
  const double dxdy = (B.X - A.X) / (B.Y - A.Y);
  auto cutY = [&](TPointD& P, double Y) {
    P.X = A.X + (Y - A.Y) * dxdy;
    P.Y = Y;
  };
  TPointD a = A, b = B;
  if (a.Y < top) cutY(a, top);
  if (a.Y > bottom) cutY(a, bottom);
  if (b.Y < top) cutY(b, top);
  if (b.Y > bottom) cutY(b, bottom);
  AddClipped(a.X, a.Y, b.X, b.Y);
}

// Within the clip's rows; cut where the segment leaves the clip's columns. A part left of
// the clip moves onto its left edge, where it still adds to every pixel right of it; a part
// right of it moves onto its right edge, where it adds to nothing inside.
void TScanlineRaster::AddClipped(double X0, double Y0, double X1, double Y1) {
  const double left = FClip.Left, right = FClip.Right;
  if (X0 >= left && X0 <= right && X1 >= left && X1 <= right) {
    AddInside(X0, Y0, X1, Y1);
    return;
  }
  double t[4] = {0, 1, 1, 1};
  int32_t n = 1;
  const double dx = X1 - X0;
  for (double edge : {left, right}) {
    const double s = dx != 0 ? (edge - X0) / dx : -1;
    if (s > 0 && s < 1) t[n++] = s;
  }
  if (n == 3 && t[2] < t[1]) std::swap(t[1], t[2]);
  t[n] = 1;
  double px = X0, py = Y0;
  for (int32_t i = 1; i <= n; ++i) {
    const double qx = i == n ? X1 : X0 + dx * t[i], qy = i == n ? Y1 : Y0 + (Y1 - Y0) * t[i];
    AddInside(std::clamp(px, left, right), py, std::clamp(qx, left, right), qy);
    px = qx;
    py = qy;
  }
}

void TScanlineRaster::AddInside(double X0, double Y0, double X1, double Y1) {
  if (Y0 == Y1) return;
  if (!FAntialias) {
    Sample(X0, Y0, X1, Y1);
    return;
  }
  // Walk downwards; a segment going up leaves the same cells with the opposite sign.
  double sign = 1;
  if (Y0 > Y1) {
    std::swap(X0, X1);
    std::swap(Y0, Y1);
    sign = -1;
  }
  const double dxdy = (X1 - X0) / (Y1 - Y0);
  int32_t row = int32_t(FloorIn(Y0));  // within the clip's rows
  double y = Y0, x = X0;
  while (y < Y1) {
    const double ynext = std::min(double(row) + 1, Y1);
    const double xnext = ynext == Y1 ? X1 : X0 + (ynext - Y0) * dxdy;
    RowPiece(row, x, xnext, (ynext - y) * sign);
    y = ynext;
    x = xnext;
    ++row;
  }
}

// Room for N more cells at the end of the list.
inline TScanlineRaster::TCell* TScanlineRaster::Room(size_t N) {
  if (FCellCount + N > FCells.size()) FCells.resize(std::max(FCells.size() * 2, FCellCount + N + 256));
  return FCells.data() + FCellCount;
}

// N new cells in Row.
inline void TScanlineRaster::Counted(int32_t Row, uint32_t N) {
  FCellCount += N;
  FRowCount[size_t(Row - FCountTop)] += N;
  FMinRow = std::min(FMinRow, Row);
  FMaxRow = std::max(FMaxRow, Row);
}

// The part of a segment within one row, from x = XA to XB, Dy high (signed). Each pixel it
// crosses gets the height of its own part and, as area, that height times twice the mean
// distance of the part from the pixel's left side: the pixel itself is then covered by
// Cover - Area / 2, every pixel right of it by Cover.
void TScanlineRaster::RowPiece(int32_t Row, double XA, double XB, double Dy) {
  // Cells are left in the order the segment runs, so that the cells of a row are mostly in
  // runs already sorted one way or the other.
  const bool leftwards = XA > XB;
  if (leftwards) std::swap(XA, XB);
  // Rounding in the walk must not carry a part outside the columns it was cut to.
  XA = std::max(XA, double(FClip.Left));
  XB = std::max(std::min(XB, double(FClip.Right)), XA);
  // Both now lie within the clip's columns.
  const double ca = FloorIn(XA);
  // A part ending exactly on a pixel's left side ends in the pixel before it.
  double cb = FloorIn(XB);
  if (XB == cb && cb > ca) cb -= 1;
  // The first cell the piece leaves joins the last one left when both are the same pixel
  // (the segment before ended in it); every later one is a new column.
  auto firstCell = [&](int32_t X, float Cover, float Area) {
    if (FCellCount) {
      TCell& last = FCells[FCellCount - 1];
      if (last.X == X && last.Row == Row) {
        last.Cover += Cover;
        last.Area += Area;
        return false;
      }
    }
    return true;
  };
  if (ca == cb) {
    const int32_t x = int32_t(ca);
    if (x >= FClip.Right) return;  // adds only to pixels beyond the clip
    const float cover = float(Dy), area = float(Dy * ((XA - ca) + (XB - ca)));
    if (!firstCell(x, cover, area)) return;
    *Room(1) = TCell{x, Row, cover, area};
    Counted(Row, 1);
    return;
  }
  // Here both ends are left of the clip's right edge (the part was cut to it, and a part
  // ending on it ends in the column before).
  const double dydx = Dy / (XB - XA);
  const int32_t first = int32_t(ca), last = int32_t(cb);
  const double d0 = (ca + 1 - XA) * dydx, d1 = (XB - cb) * dydx;
  const TCell head{first, Row, float(d0), float(d0 * ((XA - ca) + 1))};
  const TCell tail{last, Row, float(d1), float(d1 * (XB - cb))};
  const TCell& start = leftwards ? tail : head;
  const TCell& end = leftwards ? head : tail;
  const uint32_t cells = uint32_t(last - first + 1);
  TCell* p = Room(cells);
  uint32_t made = cells;
  if (firstCell(start.X, start.Cover, start.Area))
    *p++ = start;
  else
    --made;
  const float inner = float(dydx);
  if (leftwards)
    for (int32_t c = last - 1; c > first; --c) *p++ = TCell{c, Row, inner, inner};
  else
    for (int32_t c = first + 1; c < last; ++c) *p++ = TCell{c, Row, inner, inner};
  *p = end;
  Counted(Row, made);
}

// Aliased: where the segment crosses the centre line of each row it spans (a row whose
// centre lies on its top end counts, one on its bottom end does not).
void TScanlineRaster::Sample(double X0, double Y0, double X1, double Y1) {
  int32_t dir = 1;
  if (Y0 > Y1) {
    std::swap(X0, X1);
    std::swap(Y0, Y1);
    dir = -1;
  }
  const double dxdy = (X1 - X0) / (Y1 - Y0);
  const int32_t first = int32_t(std::ceil(Y0 - 0.5)), end = int32_t(std::ceil(Y1 - 0.5));
  for (int32_t row = first; row < end; ++row) {
    const double x = X0 + (row + 0.5 - Y0) * dxdy;
    FCrossings.push_back(TCrossing{x, row, dir});
  }
  if (first < end) {
    FMinRow = std::min(FMinRow, first);
    FMaxRow = std::max(FMaxRow, end - 1);
  }
}

void TScanlineRaster::Sweep(TFillRule Rule, TSpanSink& Sink) {
  if (FInvalid || FMinRow > FMaxRow) return;
  if (FAntialias)
    SweepArea(Rule, Sink);
  else
    SweepSamples(Rule, Sink);
}

// Adds [X0, X1) to the row's spans, joined to the last one when it continues it.
inline void TScanlineRaster::Emit(int32_t X0, int32_t X1, uint32_t Coverage) {
  if (!FSpans.empty()) {
    TSpan& last = FSpans.back();
    if (last.X1 == X0 && last.Coverage == Coverage) {
      last.X1 = X1;
      return;
    }
  }
  FSpans.push_back(TSpan{X0, X1, Coverage});
}

void TScanlineRaster::SweepArea(TFillRule Rule, TSpanSink& Sink) {
  // The cells in order of rows (each row's in the order they were left), from the counts
  // kept while they were made.
  const size_t rows = size_t(FMaxRow - FMinRow) + 1;
  // Both only ever grow: a vector grown again after shrinking clears what it grows by.
  if (FRowStart.size() < rows + 1) FRowStart.resize(rows + 1);
  if (FSorted.size() < FCellCount) FSorted.resize(FCellCount);
  FRowStart[0] = 0;
  const uint32_t* count = FRowCount.data() + (FMinRow - FCountTop);
  for (size_t r = 0; r < rows; ++r) FRowStart[r + 1] = FRowStart[r] + count[r];
  {
    uint32_t* next = FRowStart.data();  // advanced while placing, then moved back
    TCell* sorted = FSorted.data();
    const TCell* cells = FCells.data();
    const int32_t minRow = FMinRow;
    for (size_t i = 0; i < FCellCount; ++i) sorted[next[cells[i].Row - minRow]++] = cells[i];
    for (size_t r = rows; r > 0; --r) next[r] = next[r - 1];
    next[0] = 0;
  }
  const int32_t right = FClip.Right;
  for (int32_t row = FMinRow; row <= FMaxRow; ++row) {
    TCell* first = FSorted.data() + FRowStart[size_t(row - FMinRow)];
    TCell* end = FSorted.data() + FRowStart[size_t(row - FMinRow) + 1];
    if (first == end) continue;
    SortRow(first, end, [](const TCell& C) { return C.X; });
    // Each cell leaves at most two spans: its own pixel and the run up to the next cell. They
    // go in through a local pointer, which the compiler can keep in a register.
    const size_t most = 2 * size_t(end - first);
    if (FRowSpans.size() < most) FRowSpans.resize(std::max(most, 2 * FRowSpans.size()));
    TSpan* const spans = FRowSpans.data();
    TSpan* out = spans;
    auto emit = [&](int32_t X0, int32_t X1, uint32_t Coverage) {
      if (out != spans && out[-1].X1 == X0 && out[-1].Coverage == Coverage)
        out[-1].X1 = X1;
      else
        *out++ = TSpan{X0, X1, Coverage};
    };
    double sum = 0;  // what the cells left of the current one add to it
    for (TCell* c = first; c < end;) {
      const int32_t x = c->X;
      double cover = 0, area = 0;
      for (; c < end && c->X == x; ++c) {
        cover += c->Cover;
        area += c->Area;
      }
      if (const uint32_t v = Level(sum + cover - area / 2, Rule)) emit(x, x + 1, v);
      sum += cover;
      const int32_t next = c < end ? c->X : right;
      if (x + 1 < next)
        if (const uint32_t v = Level(sum, Rule)) emit(x + 1, next, v);
    }
    if (out != spans) Sink.Row(row, spans, size_t(out - spans));
  }
}

void TScanlineRaster::SweepSamples(TFillRule Rule, TSpanSink& Sink) {
  BucketByRow(FCrossings, FMinRow, FMaxRow, FSortedCrossings, FRowStart);
  const int32_t left = FClip.Left, right = FClip.Right;
  for (int32_t row = FMinRow; row <= FMaxRow; ++row) {
    TCrossing* first = FSortedCrossings.data() + FRowStart[size_t(row - FMinRow)];
    TCrossing* end = FSortedCrossings.data() + FRowStart[size_t(row - FMinRow) + 1];
    if (first == end) continue;
    SortRow(first, end, [](const TCrossing& C) { return C.X; });
    FSpans.clear();
    int32_t winding = 0;
    for (TCrossing* c = first; c + 1 < end; ++c) {
      winding += c->Dir;
      const bool inside = Rule == TFillRule::NonZero ? winding != 0 : (winding & 1) != 0;
      if (!inside) continue;
      // Pixels whose centre x + 0.5 lies in [c->X, next X).
      const int32_t a = std::max(int32_t(std::ceil(c->X - 0.5)), left);
      const int32_t b = std::min(int32_t(std::ceil((c + 1)->X - 0.5)), right);
      if (a < b) Emit(a, b, 255);
    }
    if (!FSpans.empty()) Sink.Row(row, FSpans.data(), FSpans.size());
  }
}

void SweepRectangle(double X0, double Y0, double X1, double Y1, const TRect& Clip, TSpanSink& Sink) {
  if (!(X0 < X1 && Y0 < Y1)) return;  // empty, or not numbers
  // Cut to the clip first, so that the columns and rows below are within int range.
  X0 = std::max(X0, double(Clip.Left));
  X1 = std::min(X1, double(Clip.Right));
  Y0 = std::max(Y0, double(Clip.Top));
  Y1 = std::min(Y1, double(Clip.Bottom));
  if (!(X0 < X1 && Y0 < Y1)) return;
  const int32_t left = int32_t(std::floor(X0)), right = int32_t(std::ceil(X1)) - 1;  // first and last column
  const int32_t top = int32_t(std::floor(Y0)), bottom = int32_t(std::ceil(Y1)) - 1;
  // How much of the first and last column the rectangle covers (one column: both at once).
  const double fl = left == right ? X1 - X0 : left + 1 - X0, fr = left == right ? 0 : X1 - right;
  TSpan spans[3];
  for (int32_t y = top; y <= bottom; ++y) {
    const double fy = std::min(Y1, y + 1.0) - std::max(Y0, double(y));
    size_t n = 0;
    auto add = [&](int32_t A, int32_t B, double F) {
      const uint32_t v = uint32_t(F * fy * 255 + 0.5);
      if (!v) return;
      if (n && spans[n - 1].X1 == A && spans[n - 1].Coverage == v)
        spans[n - 1].X1 = B;
      else
        spans[n++] = TSpan{A, B, v};
    };
    add(left, left + 1, fl);
    if (right > left + 1) add(left + 1, right, 1);
    if (right > left) add(right, right + 1, fr);
    if (n) Sink.Row(y, spans, n);
  }
}

void SweepRing(const double Outer[4], const double Inner[4], const TRect& Clip, TSpanSink& Sink) {
  if (!(Inner[0] < Inner[2] && Inner[1] < Inner[3])) {
    SweepRectangle(Outer[0], Outer[1], Outer[2], Outer[3], Clip, Sink);
    return;
  }
  double o[4] = {std::max(Outer[0], double(Clip.Left)), std::max(Outer[1], double(Clip.Top)),
                 std::min(Outer[2], double(Clip.Right)), std::min(Outer[3], double(Clip.Bottom))};
  if (!(o[0] < o[2] && o[1] < o[3])) return;
  // The inner rectangle only takes away; cut to the outer one, it stays in int range too.
  const double in[4] = {std::max(Inner[0], o[0]), std::max(Inner[1], o[1]), std::min(Inner[2], o[2]),
                        std::min(Inner[3], o[3])};
  // Each rectangle's coverage is constant between its columns' edges: first column, inside,
  // last column.
  auto columns = [](const double* R, int32_t* C) {
    C[0] = int32_t(std::floor(R[0]));
    C[1] = C[0] + 1;
    C[3] = int32_t(std::ceil(R[2]));
    C[2] = C[3] - 1;
  };
  auto along = [](const double* R, double X0) {  // of the column X0, how much R covers
    return std::max(0.0, std::min(R[2], X0 + 1) - std::max(R[0], X0));
  };
  int32_t cuts[8];
  columns(o, cuts);
  const bool inner = in[0] < in[2] && in[1] < in[3];
  if (inner) columns(in, cuts + 4);
  const int32_t ncuts = inner ? 8 : 4;
  std::sort(cuts, cuts + ncuts);
  const int32_t top = int32_t(std::floor(o[1])), bottom = int32_t(std::ceil(o[3])) - 1;
  thread_local std::vector<TSpan> spans;
  for (int32_t y = top; y <= bottom; ++y) {
    const double fo = std::min(o[3], y + 1.0) - std::max(o[1], double(y));
    const double fi = inner ? std::max(0.0, std::min(in[3], y + 1.0) - std::max(in[1], double(y))) : 0;
    spans.clear();
    for (int32_t k = 0; k + 1 < ncuts; ++k) {
      const int32_t a = cuts[k], b = cuts[k + 1];
      if (a >= b) continue;
      const double c = along(o, a) * fo - (inner ? along(in, a) * fi : 0);
      const uint32_t v = uint32_t(std::max(c, 0.0) * 255 + 0.5);
      if (!v) continue;
      if (!spans.empty() && spans.back().X1 == a && spans.back().Coverage == v)
        spans.back().X1 = b;
      else
        spans.push_back(TSpan{a, b, v});
    }
    if (!spans.empty()) Sink.Row(y, spans.data(), spans.size());
  }
}

// ----------------------------------------------------------------------------
// TCoverageClip

void TCoverageClip::Reset(const TRect& Box) {
  FBox = Box;
  FRowStart.assign(size_t(std::max(Box.Bottom - Box.Top, 0)) + 1, 0);
  FSpans.clear();
  FFilled = 0;
}

void TCoverageClip::Row(int32_t Y, const TSpan* Spans, size_t Count) {
  if (Y < FBox.Top || Y >= FBox.Bottom) return;
  const size_t i = size_t(Y - FBox.Top);
  if (i < FFilled) return;  // rows come once, in order
  for (size_t r = FFilled + 1; r <= i; ++r) FRowStart[r] = uint32_t(FSpans.size());
  for (size_t k = 0; k < Count; ++k) {
    const int32_t a = std::max(Spans[k].X0, FBox.Left), b = std::min(Spans[k].X1, FBox.Right);
    if (a < b) FSpans.push_back(TSpan{a, b, Spans[k].Coverage});
  }
  FRowStart[i + 1] = uint32_t(FSpans.size());
  FFilled = i + 1;
}

void TCoverageClip::Apply(int32_t Y, const TSpan* Spans, size_t Count, TSpanSink& Sink) {
  if (Y < FBox.Top || Y >= FBox.Bottom) return;
  const size_t i = size_t(Y - FBox.Top);
  if (i >= FFilled) return;
  const TSpan* c = FSpans.data() + FRowStart[i];
  const TSpan* cend = FSpans.data() + FRowStart[i + 1];
  FOut.clear();
  // Both lists are sorted and their spans disjoint: walk them together.
  for (size_t k = 0; k < Count && c < cend;) {
    const TSpan& s = Spans[k];
    const int32_t a = std::max(s.X0, c->X0), b = std::min(s.X1, c->X1);
    if (a < b) {
      const uint32_t v = (s.Coverage * c->Coverage + 127) / 255;
      if (v) {
        if (!FOut.empty() && FOut.back().X1 == a && FOut.back().Coverage == v)
          FOut.back().X1 = b;
        else
          FOut.push_back(TSpan{a, b, v});
      }
    }
    if (s.X1 <= c->X1)
      ++k;
    else
      ++c;
  }
  if (!FOut.empty()) Sink.Row(Y, FOut.data(), FOut.size());
}

}  // namespace platform::coverage
