#include "platform/graphics/coverage_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::coverage {

namespace {

constexpr double kPi = std::numbers::pi;
// Deep enough for any curve a double can describe; bounds the work on absurd ones.
constexpr int32_t kMaxDepth = 64;

TPointD Add(TPointD A, TPointD B) { return {A.X + B.X, A.Y + B.Y}; }
TPointD Sub(TPointD A, TPointD B) { return {A.X - B.X, A.Y - B.Y}; }
TPointD Mul(TPointD A, double S) { return {A.X * S, A.Y * S}; }
TPointD Mid(TPointD A, TPointD B) { return {(A.X + B.X) / 2, (A.Y + B.Y) / 2}; }
double Dot(TPointD A, TPointD B) { return A.X * B.X + A.Y * B.Y; }
double Cross(TPointD A, TPointD B) { return A.X * B.Y - A.Y * B.X; }
// The plain square root where the squares cannot overflow or lose everything to underflow,
// which is far cheaper than std::hypot.
double Length(TPointD A) {
  const double m = std::max(std::fabs(A.X), std::fabs(A.Y));
  return m < 1e150 && m > 1e-150 ? std::sqrt(A.X * A.X + A.Y * A.Y) : std::hypot(A.X, A.Y);
}
bool Same(TPointD A, TPointD B) { return A.X == B.X && A.Y == B.Y; }
TPointD Rotate(TPointD V, double Angle) {
  const double c = std::cos(Angle), s = std::sin(Angle);
  return {V.X * c - V.Y * s, V.X * s + V.Y * c};
}

// Largest step of the angle of a circle of radius R whose chords stay within Tolerance of
// it: R (1 - cos(step / 2)) <= R step^2 / 8.
double ArcStep(double R, double Tolerance) {
  if (!(R > 0)) return kPi / 2;
  return std::min(std::sqrt(8 * Tolerance / R), kPi / 2);
}

TBoxD BoxOf(std::initializer_list<TPointD> Points, double Grow) {
  TBoxD b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const TPointD& p : Points) {
    b.X0 = std::min(b.X0, p.X);
    b.Y0 = std::min(b.Y0, p.Y);
    b.X1 = std::max(b.X1, p.X);
    b.Y1 = std::max(b.Y1, p.Y);
  }
  return TBoxD{b.X0 - Grow, b.Y0 - Grow, b.X1 + Grow, b.Y1 + Grow};
}

bool Inside(TPointD P, const TBoxD& B) { return P.X >= B.X0 && P.X <= B.X1 && P.Y >= B.Y0 && P.Y <= B.Y1; }

// The part [T0, T1] of the segment A + t (B - A), t in [0, 1], that lies in Box; false when
// none does.
bool ClipSegment(TPointD A, TPointD B, const TBoxD& Box, double& T0, double& T1) {
  T0 = 0;
  T1 = 1;
  const double d[2] = {B.X - A.X, B.Y - A.Y}, p[2] = {A.X, A.Y}, lo[2] = {Box.X0, Box.Y0}, hi[2] = {Box.X1, Box.Y1};
  for (int32_t k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (p[k] < lo[k] || p[k] > hi[k]) return false;
      continue;
    }
    double a = (lo[k] - p[k]) / d[k], b = (hi[k] - p[k]) / d[k];
    if (a > b) std::swap(a, b);
    T0 = std::max(T0, a);
    T1 = std::min(T1, b);
  }
  return T0 <= T1;
}

// The part of the segment A B within Box: [From, To] at T0 .. T1 along it; false when none.
// The ends are held to the box, which the parameters alone can miss by far on a segment many
// orders of magnitude longer than the box.
bool VisiblePart(TPointD A, TPointD B, const TBoxD& Box, TPointD& From, TPointD& To, double& T0, double& T1) {
  if (!ClipSegment(A, B, Box, T0, T1)) return false;
  const TPointD d = Sub(B, A);
  auto held = [&](TPointD P) {
    return TPointD{std::clamp(P.X, Box.X0, Box.X1), std::clamp(P.Y, Box.Y0, Box.Y1)};
  };
  From = T0 > 0 ? held(Add(A, Mul(d, T0))) : A;
  To = T1 < 1 ? held(Add(A, Mul(d, T1))) : B;
  return true;
}

}  // namespace

// ----------------------------------------------------------------------------
// TPolylines

void TPolylines::Clear() {
  Points.clear();
  Starts.clear();
  Closed.clear();
  FOpen = false;
}

void TPolylines::MoveTo(TPointD P) {
  Starts.push_back(uint32_t(Points.size()));
  Closed.push_back(0);
  Points.push_back(P);
  FOpen = true;
}

void TPolylines::LineTo(TPointD P) {
  if (!FOpen) {
    MoveTo(P);
    return;
  }
  Points.push_back(P);
}

void TPolylines::Close() {
  if (FOpen) Closed.back() = 1;
  FOpen = false;
}

void TPolylines::ArcTo(double CX, double CY, double RX, double RY, double StartDeg, double SweepDeg,
                       const TFlattening& F) {
  const double sweep = std::clamp(SweepDeg, -360.0, 360.0) * kPi / 180;
  const double a0 = std::fmod(StartDeg, 360.0) * kPi / 180, a1 = a0 + sweep;
  auto at = [&](double T) { return TPointD{CX + RX * std::cos(T), CY + RY * std::sin(T)}; };
  const double r = std::max(std::fabs(RX), std::fabs(RY));
  const double step = ArcStep(r, F.Tolerance);
  // A whole turn has no ends that must lie on the curve: its chords cross it, their ends
  // outside it and their middles inside, just so far out that the figure keeps the ellipse's
  // area (chords of angle a at sqrt(a / sin a) times the radii). Their ends are then a
  // twelfth of r a^2 outside, their middles a twenty-fourth inside, where chords ending on the
  // curve sag an eighth: within the tolerance, chords 1.22 times as long.
  const bool whole = std::fabs(sweep) == 2 * kPi;
  const double chords = std::ceil(std::fabs(sweep) / (whole ? ArcStep(r, 1.5 * F.Tolerance) : step));
  if (chords <= kMaxUniformChords) {
    const int32_t n = std::max(int32_t(chords), 1);
    const double angle = std::fabs(sweep) / n, grow = whole ? std::sqrt(angle / std::sin(angle)) : 1;
    const double rx = RX * grow, ry = RY * grow;
    LineTo(TPointD{CX + rx * std::cos(a0), CY + ry * std::sin(a0)});
    // Turned one step at a time (the rounding this gathers stays far below the tolerance),
    // into the open figure.
    const double cs = std::cos(sweep / n), sn = std::sin(sweep / n);
    double c = std::cos(a0), s = std::sin(a0);
    const size_t from = Points.size();
    Points.resize(from + size_t(n - 1));
    TPointD* q = Points.data() + from;
    for (int32_t i = 1; i < n; ++i) {
      const double t = c * cs - s * sn;
      s = s * cs + c * sn;
      c = t;
      *q++ = TPointD{CX + rx * c, CY + ry * s};
    }
    LineTo(TPointD{CX + rx * std::cos(a1), CY + ry * std::sin(a1)});
    return;
  }
  LineTo(at(a0));
  // A stretch of the arc lies within r (1 - cos(half its angle)) of its chord, and within the
  // ellipse's box however long it is.
  int32_t budget = kMaxAdaptiveChords;
  auto split = [&](auto& Self, double T0, TPointD P0, double T1, TPointD P1, int32_t Depth) -> void {
    const double angle = std::fabs(T1 - T0);
    const TBoxD box = angle <= kPi ? BoxOf({P0, P1}, r * (1 - std::cos(angle / 2)))
                                   : TBoxD{CX - r, CY - r, CX + r, CY + r};
    if (angle <= step || Depth >= kMaxDepth || budget <= 0 || !box.Meets(F.Interest)) {
      LineTo(P1);
      --budget;
      return;
    }
    const double tm = (T0 + T1) / 2;
    const TPointD pm = at(tm);
    Self(Self, T0, P0, tm, pm, Depth + 1);
    Self(Self, tm, pm, T1, P1, Depth + 1);
  };
  split(split, a0, at(a0), a1, at(a1), 0);
}

void TPolylines::CubicTo(TPointD C1, TPointD C2, TPointD End, const TFlattening& F) {
  const TPointD p0 = FOpen ? Points.back() : C1;
  if (!FOpen) MoveTo(p0);
  // Chords of n equal steps of t stay within max|B''| / (8 n^2) of the curve, and |B''| is
  // at most 6 times the larger second difference of the control points.
  auto steps = [&](TPointD A, TPointD B, TPointD C, TPointD D) {
    const double m = std::max(Length(Add(Sub(A, Mul(B, 2)), C)), Length(Add(Sub(B, Mul(C, 2)), D)));
    return std::ceil(std::sqrt(0.75 * m / F.Tolerance));
  };
  auto at = [&](TPointD A, TPointD B, TPointD C, TPointD D, double T) {
    const double u = 1 - T;
    const double a = u * u * u, b = 3 * u * u * T, c = 3 * u * T * T, d = T * T * T;
    return TPointD{a * A.X + b * B.X + c * C.X + d * D.X, a * A.Y + b * B.Y + c * C.Y + d * D.Y};
  };
  const double n = steps(p0, C1, C2, End);
  if (n <= kMaxUniformChords) {
    const int32_t k = std::max(int32_t(n), 1);
    for (int32_t i = 1; i < k; ++i) LineTo(at(p0, C1, C2, End, double(i) / k));
    LineTo(End);
    return;
  }
  int32_t budget = kMaxAdaptiveChords;
  auto split = [&](auto& Self, TPointD A, TPointD B, TPointD C, TPointD D, int32_t Depth) -> void {
    if (steps(A, B, C, D) <= 1 || Depth >= kMaxDepth || budget <= 0 || !BoxOf({A, B, C, D}, 0).Meets(F.Interest)) {
      LineTo(D);
      --budget;
      return;
    }
    const TPointD ab = Mid(A, B), bc = Mid(B, C), cd = Mid(C, D), abc = Mid(ab, bc), bcd = Mid(bc, cd),
                  m = Mid(abc, bcd);
    Self(Self, A, ab, abc, m, Depth + 1);
    Self(Self, m, bcd, cd, D, Depth + 1);
  };
  split(split, p0, C1, C2, End, 0);
}

void TPolylines::Transform(double M11, double M12, double M21, double M22, double DX, double DY) {
  // Without turning or shearing the other coordinate adds nothing (unless it is not finite,
  // which makes the shape draw nothing either way).
  if (M12 == 0 && M21 == 0) {
    for (TPointD& p : Points) p = TPointD{p.X * M11 + DX, p.Y * M22 + DY};
    return;
  }
  for (TPointD& p : Points) p = TPointD{p.X * M11 + p.Y * M21 + DX, p.X * M12 + p.Y * M22 + DY};
}

// ----------------------------------------------------------------------------
// Strokes

namespace {

// Kept from call to call for their memory.
struct TStrokeBuffers {
  std::vector<TPointD> Dir, Left, Right, Figure, Piece, DashPiece;
  std::vector<double> Len, Inner, Lengths;
  std::vector<uint8_t> Meets;
};

class TStroker {
public:
  TStroker(const TStrokeStyle& S, const TFlattening& F, TPolylines& Out, TStrokeBuffers& B)
      : FStyle(S), FHalf(S.Width / 2), FTolerance(F.Tolerance), FRoundStep(ArcStep(S.Width / 2, F.Tolerance)),
        FInterest(F.Interest), FOut(Out), FDir(B.Dir), FLen(B.Len), FInner(B.Inner), FMeets(B.Meets), FLeft(B.Left),
        FRight(B.Right), FPiece(B.Piece) {}

  // A figure without repeated points; Closed joins its last point back to its first.
  void Stroke(const std::vector<TPointD>& P, bool Closed) {
    const size_t k = P.size();
    if (k < 2) return;
    const size_t segments = Closed ? k : k - 1;
    FDir.resize(segments);
    FLen.resize(segments);
    for (size_t i = 0; i < segments; ++i) {
      const TPointD d = Sub(P[(i + 1) % k], P[i]);
      FLen[i] = Length(d);
      FDir[i] = FLen[i] > 0 ? Mul(d, 1 / FLen[i]) : TPointD{1, 0};
    }
    // How far back along each side the two sides meet inside each corner: no further than the
    // segments reach, shared with the corner at a segment's other end when that one turns the
    // same way.
    FInner.assign(k, 0);
    const size_t firstJoin = Closed ? 0 : 1, endJoin = Closed ? k : k - 1;
    for (size_t j = firstJoin; j < endJoin; ++j) {
      const size_t a = (j + segments - 1) % segments, b = j % segments;
      const double cross = Cross(FDir[a], FDir[b]), dot = Dot(FDir[a], FDir[b]);
      FInner[j] = 1 + dot > 0 ? std::copysign(FHalf * std::fabs(cross) / (1 + dot), cross) : INFINITY;
    }
    auto reach = [&](size_t Join) { return Closed || (Join > 0 && Join + 1 < k) ? FInner[Join] : 0.0; };
    FMeets.assign(k, 0);
    for (size_t j = firstJoin; j < endJoin; ++j) {
      const double t = FInner[j];
      if (!std::isfinite(t) || t == 0) continue;
      const size_t a = (j + segments - 1) % segments, b = j % segments;
      const size_t before = (j + k - 1) % k, after = (j + 1) % k;
      const double usedA = std::signbit(reach(before)) == std::signbit(t) ? std::fabs(reach(before)) : 0;
      const double usedB = std::signbit(reach(after)) == std::signbit(t) ? std::fabs(reach(after)) : 0;
      FMeets[j] = std::fabs(t) + usedA <= FLen[a] && std::fabs(t) + usedB <= FLen[b];
    }
    FLeft.clear();
    FRight.clear();
    if (Closed) {
      for (size_t j = 0; j < k; ++j) Join(P[j], (j + k - 1) % k, j, FMeets[j]);
      Emit(FLeft, false);
      Emit(FRight, true);
      return;
    }
    FLeft.push_back(Add(P[0], Mul(Normal(0), FHalf)));
    FRight.push_back(Sub(P[0], Mul(Normal(0), FHalf)));
    for (size_t j = 1; j + 1 < k; ++j) Join(P[j], j - 1, j, FMeets[j]);
    FLeft.push_back(Add(P[k - 1], Mul(Normal(k - 2), FHalf)));
    FRight.push_back(Sub(P[k - 1], Mul(Normal(k - 2), FHalf)));
    // One figure: down the left side and back up the right.
    FLeft.insert(FLeft.end(), FRight.rbegin(), FRight.rend());
    Emit(FLeft, false);
  }

  // A figure, cut to the interest first where it leaves it: what lies outside is further than
  // the stroke reaches from anything that shows, and so are the flat ends made at the cuts.
  void StrokeVisible(std::vector<TPointD>& P, bool Closed) {
    if (std::all_of(P.begin(), P.end(), [&](TPointD Q) { return Inside(Q, FInterest); })) {
      Stroke(P, Closed);
      return;
    }
    if (Closed) {
      // Start outside, so that no piece runs through the figure's first point.
      const size_t out = size_t(std::find_if(P.begin(), P.end(), [&](TPointD Q) { return !Inside(Q, FInterest); }) -
                               P.begin());
      std::rotate(P.begin(), P.begin() + ptrdiff_t(out), P.end());
      P.push_back(P.front());
    }
    std::vector<TPointD>& piece = FPiece;
    piece.clear();
    for (size_t i = 0; i + 1 < P.size(); ++i) {
      double t0, t1;
      if (!ClipSegment(P[i], P[i + 1], FInterest, t0, t1)) continue;
      const TPointD d = Sub(P[i + 1], P[i]);
      if (t0 > 0 || piece.empty()) {
        Flush(piece);
        piece.push_back(Add(P[i], Mul(d, t0)));
      }
      piece.push_back(t1 < 1 ? Add(P[i], Mul(d, t1)) : P[i + 1]);
      if (t1 < 1) Flush(piece);
    }
    Flush(piece);
  }

  void Flush(std::vector<TPointD>& Piece) {
    Dedupe(Piece, false);
    Stroke(Piece, false);
    Piece.clear();
  }

  static void Dedupe(std::vector<TPointD>& P, bool Closed) {
    P.erase(std::unique(P.begin(), P.end(), Same), P.end());
    if (Closed && P.size() > 1 && Same(P.front(), P.back())) P.pop_back();
  }

private:
  TPointD Normal(size_t I) const { return TPointD{-FDir[I].Y, FDir[I].X}; }

  // The corner at P from segment A into segment B, on both sides; Meets: the two sides
  // meet inside the corner within both segments.
  void Join(TPointD P, size_t A, size_t B, bool Meets) {
    const TPointD da = FDir[A], db = FDir[B], na = Normal(A), nb = Normal(B);
    const double cross = Cross(da, db), dot = Dot(da, db);
    // Most corners are a curve's: the same single point on either side (as below), found once.
    if (!(cross == 0 && dot > 0) && dot > 0 && FHalf * cross * cross <= FTolerance * 2 * (1 + dot)) {
      const TPointD m = Mul(Add(na, nb), FHalf / (1 + dot));
      FLeft.push_back(Add(P, m));
      FRight.push_back(Sub(P, m));
      return;
    }
    for (int32_t side : {1, -1}) {
      std::vector<TPointD>& out = side > 0 ? FLeft : FRight;
      const TPointD a = Add(P, Mul(na, side * FHalf)), b = Add(P, Mul(nb, side * FHalf));
      if (cross == 0 && dot > 0) {
        out.push_back(a);
        continue;
      }
      // A turn so slight (a curve's chords) that the corner point of the two sides stays
      // within the tolerance of the join and of the bevel: that point alone, on either side.
      if (dot > 0 && FHalf * cross * cross <= FTolerance * 2 * (1 + dot)) {
        out.push_back(Add(P, Mul(Add(na, nb), side * FHalf / (1 + dot))));
        continue;
      }
      if (side * cross > 0) {
        // Inside the turn: where the two sides meet, or else round the corner point, which
        // the non-zero rule fills over.
        if (Meets) {
          out.push_back(Add(P, Mul(Add(na, nb), side * FHalf / (1 + dot))));
        } else {
          out.push_back(a);
          out.push_back(P);
          out.push_back(b);
        }
        continue;
      }
      OuterJoin(out, P, a, b, da, db, na, nb, side, cross, dot);
    }
  }

  void OuterJoin(std::vector<TPointD>& Out, TPointD P, TPointD A, TPointD B, TPointD DA, TPointD DB, TPointD NA,
                 TPointD NB, int32_t Side, double CrossV, double DotV) {
    const double limit = FStyle.MiterLimit;
    switch (FStyle.Join) {
      case 0:
      case 3: {
        // The tip lies 1 / cos(turn / 2) half widths from the corner.
        if (1 + DotV >= 2 / (limit * limit)) {
          Out.push_back(A);
          Out.push_back(Add(P, Mul(Add(NA, NB), Side * FHalf / (1 + DotV))));
          Out.push_back(B);
          return;
        }
        if (FStyle.Join == 0) break;
        // Cut square to the bisector, MiterLimit half widths out.
        const TPointD sum = Add(NA, NB);
        const double sl = Length(sum);
        const TPointD u = sl > 1e-12 ? Mul(sum, Side / sl) : DA;
        const double reach = limit * FHalf;
        const double ta = (reach - Dot(Sub(A, P), u)) / Dot(DA, u);
        const double tb = (Dot(Sub(B, P), u) - reach) / Dot(DB, u);
        Out.push_back(A);
        Out.push_back(Add(A, Mul(DA, ta)));
        Out.push_back(Sub(B, Mul(DB, tb)));
        Out.push_back(B);
        return;
      }
      case 2: {
        const double turn = CrossV == 0 ? -Side * kPi : std::atan2(CrossV, DotV);
        // Not a number (from directions that are none) takes one chord.
        const double steps = std::ceil(std::fabs(turn) / FRoundStep);
        const int32_t most = int32_t(std::clamp<int64_t>(FJoinBudget, 1, kMaxJoinChords));
        const int32_t n = steps > most ? most : steps > 1 ? int32_t(steps) : 1;
        FJoinBudget -= n;
        const TPointD r = Mul(NA, Side * FHalf);
        Out.push_back(A);
        for (int32_t i = 1; i < n; ++i) Out.push_back(Add(P, Rotate(r, turn * i / n)));
        Out.push_back(B);
        return;
      }
      default: break;
    }
    Out.push_back(A);
    Out.push_back(B);
  }

  void Emit(const std::vector<TPointD>& Points, bool Reversed) {
    if (Points.empty()) return;
    FOut.MoveTo(Reversed ? Points.back() : Points.front());
    if (Reversed)
      FOut.Points.insert(FOut.Points.end(), Points.rbegin() + 1, Points.rend());
    else
      FOut.Points.insert(FOut.Points.end(), Points.begin() + 1, Points.end());
    FOut.Close();
  }

  const TStrokeStyle& FStyle;
  double FHalf, FTolerance, FRoundStep;
  int64_t FJoinBudget = kMaxStrokeJoinChords;
  TBoxD FInterest;
  TPolylines& FOut;
  std::vector<TPointD>& FDir;
  std::vector<double>& FLen;
  std::vector<double>& FInner;   // per corner: how far the sides meet back from it, signed as the turn
  std::vector<uint8_t>& FMeets;  // per corner: they meet within both segments
  std::vector<TPointD>&FLeft, &FRight, &FPiece;
};

// Walks a figure's length through a dash pattern, handing each dash over as an open figure.
class TDasher {
public:
  TDasher(const std::vector<double>& Lengths, double Period, const TBoxD& Interest, TStroker& Stroker,
          std::vector<TPointD>& Piece)
      : FLen(Lengths), FPeriod(Period), FInterest(Interest), FStroker(Stroker), FPiece(Piece) {}

  void Figure(const std::vector<TPointD>& P, bool Closed) {
    FIndex = 0;
    FInto = 0;
    FPiece.clear();
    const size_t k = P.size();
    const size_t segments = Closed ? k : k - 1;
    for (size_t i = 0; i < segments; ++i) Segment(P[i], P[(i + 1) % k]);
    FStroker.Flush(FPiece);
  }

private:
  bool On() const { return FIndex % 2 == 0; }

  // Moves Distance on through the pattern, drawing nothing.
  void Skip(double Distance) {
    FStroker.Flush(FPiece);
    const double rest = FLen[FIndex] - FInto;
    if (Distance < rest) {
      FInto += Distance;
      return;
    }
    Distance = std::fmod(Distance - rest, FPeriod);
    FIndex = (FIndex + 1) % FLen.size();
    while (Distance >= FLen[FIndex]) {
      Distance -= FLen[FIndex];
      FIndex = (FIndex + 1) % FLen.size();
    }
    FInto = Distance;
  }

  void Segment(TPointD A, TPointD B) {
    const TPointD d = Sub(B, A);
    const double len = Length(d);
    if (!(len > 0)) return;
    double t0, t1;
    TPointD from, to;
    if (!VisiblePart(A, B, FInterest, from, to, t0, t1)) {
      Skip(len);
      return;
    }
    // Walked from where the segment enters the interest, in lengths of the part inside it:
    // far along a long segment a dash's length would be lost in the rounding.
    if (t0 > 0) Skip(t0 * len);
    const TPointD part = Sub(to, from);
    const double end = Length(part);
    auto at = [&](double S) { return S >= end ? to : Add(from, Mul(part, S / end)); };
    double pos = 0;
    if (On() && FPiece.empty()) FPiece.push_back(from);
    for (;;) {
      const double rest = FLen[FIndex] - FInto;
      if (pos + rest >= end) {
        FInto += end - pos;
        break;
      }
      pos += rest;
      if (On()) {
        FPiece.push_back(at(pos));
        FStroker.Flush(FPiece);
      }
      FIndex = (FIndex + 1) % FLen.size();
      FInto = 0;
      if (On()) FPiece.push_back(at(pos));
    }
    if (On()) FPiece.push_back(to);
    if (t1 < 1) Skip((1 - t1) * len);
  }

  const std::vector<double>& FLen;
  double FPeriod;
  TBoxD FInterest;
  TStroker& FStroker;
  size_t FIndex = 0;
  double FInto = 0;
  std::vector<TPointD>& FPiece;
};

}  // namespace

void StrokeOutline(const TPolylines& Path, const TStrokeStyle& Style, const TFlattening& F, TPolylines& Out) {
  thread_local TStrokeBuffers buffers;
  TStroker stroker(Style, F, Out, buffers);
  std::vector<double>& lengths = buffers.Lengths;
  lengths.clear();
  double period = 0;
  for (double d : Style.Dashes) {
    lengths.push_back(d * Style.Width);
    period += lengths.back();
  }
  bool dashed = !lengths.empty() && lengths.size() % 2 == 0 && std::isfinite(period) && period > 0 &&
                std::all_of(lengths.begin(), lengths.end(), [](double L) { return L > 0; });
  if (dashed) {
    // The length that can show, against the dashes it would take.
    double visible = 0;
    for (size_t f = 0; f < Path.Starts.size(); ++f) {
      const size_t first = Path.Starts[f], end = f + 1 < Path.Starts.size() ? Path.Starts[f + 1] : Path.Points.size();
      for (size_t i = first; i < end; ++i) {
        const TPointD a = Path.Points[i], b = i + 1 < end ? Path.Points[i + 1] : Path.Points[first];
        double t0, t1;
        TPointD from, to;
        if ((i + 1 < end || Path.Closed[f]) && VisiblePart(a, b, F.Interest, from, to, t0, t1))
          visible += Length(Sub(to, from));
      }
    }
    dashed = visible / period * double(lengths.size()) <= double(kMaxDashes);
  }
  TDasher dasher(lengths, period, F.Interest, stroker, buffers.DashPiece);
  std::vector<TPointD>& figure = buffers.Figure;
  for (size_t f = 0; f < Path.Starts.size(); ++f) {
    const size_t first = Path.Starts[f], end = f + 1 < Path.Starts.size() ? Path.Starts[f + 1] : Path.Points.size();
    figure.assign(Path.Points.begin() + ptrdiff_t(first), Path.Points.begin() + ptrdiff_t(end));
    const bool closed = Path.Closed[f] != 0;
    TStroker::Dedupe(figure, closed);
    if (figure.size() < 2) continue;
    if (dashed)
      dasher.Figure(figure, closed);
    else
      stroker.StrokeVisible(figure, closed);
  }
}

}  // namespace platform::coverage
