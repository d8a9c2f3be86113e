/*
 * Computes a triangle model's normals, fits its size and makes rotated copies, with the vector
 * work done in long double and rounded when stored. Smoothing runs in a fixed order: face normals
 * first, then an index of corners by position, then corner normals summed from the faces that meet
 * there, and last the replacements for collapsed faces, which read the smoothed normals. Rotation
 * reads one model and writes another, so repeated changes of angle do not pile up rounding errors.
 */
#include "app/face_model.h"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <cmath>
#include <numbers>

#include "app/progress_pump.h"
#include "app/settings.h"

namespace app {

namespace {

using Ext = long double;

bool HasNaN(const TDbl3D& P) { return std::isnan(P.x) || std::isnan(P.y) || std::isnan(P.z); }

}  // namespace



// The inputs are read into locals first, so C may be the same object as A or B.
void CrossDbl3D(const TDbl3D& A, const TDbl3D& B, TDbl3D& C) {
  const Ext ax = A.x, ay = A.y, az = A.z, bx = B.x, by = B.y, bz = B.z;
  C.x = static_cast<double>(ay * bz - az * by);
  C.y = static_cast<double>(az * bx - ax * bz);
  C.z = static_cast<double>(ax * by - ay * bx);
}


// Not transitive: on one axis 0 matches 0.0008 and 0.0008 matches 0.0016, but 0 does not match
// 0.0016. A point with a NaN or infinite coordinate does not even match itself.
bool SamePoint3D(const TDbl3D& A, const TDbl3D& B) {
  return std::fabs(static_cast<Ext>(A.x) - B.x) <= 0.001L && std::fabs(static_cast<Ext>(A.y) - B.y) <= 0.001L &&
         std::fabs(static_cast<Ext>(A.z) - B.z) <= 0.001L;
}

// Over the fitted range -1 .. 128/127 this gives 0 .. 255 and the function below gives 255 .. 0;
// for the same value the two results add up to 255.
double CoordToPixelAsc(double Value) { return 127.0 * Value + 127.0; }
double CoordToPixelDesc(double Value) { return 128.0 - 127.0 * Value; }

namespace {

TDbl3D Sub(const TDbl3D& A, const TDbl3D& B) {
  return {static_cast<double>(static_cast<Ext>(A.x) - B.x), static_cast<double>(static_cast<Ext>(A.y) - B.y),
          static_cast<double>(static_cast<Ext>(A.z) - B.z)};
}

TDbl3D Half(const TDbl3D& A, const TDbl3D& B) {
  return {static_cast<double>((static_cast<Ext>(A.x) + B.x) / 2), static_cast<double>((static_cast<Ext>(A.y) + B.y) / 2),
          static_cast<double>((static_cast<Ext>(A.z) + B.z) / 2)};
}

// Corners hashed into cubes a little larger than the matching distance, so that the
// corners within 0.001 of a point are found in the 27 cubes around it instead of by
// comparing every corner with every corner. The sums are still taken in face order, so the
// result is that of the full comparison.
struct TCornerIndex {
  // Must stay above the 0.001 of SamePoint3D. The margin absorbs the rounding of v / Cell, so two
  // matching points are at most one cube apart on an axis.
  static constexpr double Cell = 0.0011;

  struct TCellKey {
    int64_t x, y, z;
    bool operator==(const TCellKey&) const = default;
  };
  struct TCellHash {
    size_t operator()(const TCellKey& k) const {
      // Unsigned products: far-out cells wrap instead of overflowing.
      return std::hash<uint64_t>()(uint64_t(k.x) * 73856093u ^ uint64_t(k.y) * 19349663u ^ uint64_t(k.z) * 83492791u);
    }
  };

  std::unordered_map<TCellKey, std::vector<int32_t>, TCellHash> Cells;
  // Corners too far out for the cube arithmetic to be exact; compared one by one with
  // points that are far out too (readers hand over fitted models, so this stays empty).
  std::vector<int32_t> Far;

  static constexpr double FarLimit = 1e9;
  static bool IsFar(const TDbl3D& P, double Limit) {
    // The negated "less than" makes an infinity count as far, which keeps it away from the integer
    // cast in CellOf.
    return !(std::fabs(P.x) < Limit && std::fabs(P.y) < Limit && std::fabs(P.z) < Limit);
  }
  static int64_t CellOf(double v) { return static_cast<int64_t>(std::floor(v / Cell)); }
  static TCellKey KeyFor(const TDbl3D& P) { return {CellOf(P.x), CellOf(P.y), CellOf(P.z)}; }

  explicit TCornerIndex(const TOBJState& Model) {
    // A corner is stored as face * 3 + corner, so corner 2 of face 5 is 17, and 17 / 3 and 17 % 3
    // give the 5 and the 2 back.
    for (int32_t f = 0; f < Model.Count; ++f)
      for (int32_t k = 0; k < 3; ++k) {
        const TDbl3D& V = Model.Faces[f].V[k];
        if (HasNaN(V)) continue;
        if (IsFar(V, FarLimit))
          Far.push_back(f * 3 + k);
        else
          Cells[KeyFor(V)].push_back(f * 3 + k);
      }
  }

  // Out is emptied and refilled, so the caller can reuse one vector. A corner sits either in one
  // cube or in Far, hence no corner is listed twice.
  void Matches(const TOBJState& Model, const TDbl3D& P, std::vector<int32_t>& Out) const {
    Out.clear();
    if (HasNaN(P)) return;
    if (!IsFar(P, FarLimit + 1)) {
      const TCellKey K = KeyFor(P);
      for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dz = -1; dz <= 1; ++dz) {
            const auto It = Cells.find({K.x + dx, K.y + dy, K.z + dz});
            if (It == Cells.end()) continue;
            for (const int32_t c : It->second)
              if (SamePoint3D(P, Model.Faces[c / 3].V[c % 3])) Out.push_back(c);
          }
    }
    // The two limits overlap by one unit on either side of FarLimit, because matching points can
    // lie on opposite sides of it: a corner at 1e9 is in Far, while a point at 999999999.9995
    // passes the cube test above and still has to be compared with it.
    if (IsFar(P, FarLimit - 1))
      for (const int32_t c : Far)
        if (SamePoint3D(P, Model.Faces[c / 3].V[c % 3])) Out.push_back(c);
    std::sort(Out.begin(), Out.end());
  }
};

// Compares bit patterns, not distances: tolerance matching is not transitive and could not serve
// as a key. 0.0 and -0.0 become two keys, which costs a second calculation but gives the same
// normal.
struct TPositionKey {
  uint64_t x, y, z;
  bool operator==(const TPositionKey&) const = default;
};

struct TPositionKeyHash {
  size_t operator()(const TPositionKey& k) const {
    return std::hash<uint64_t>()(k.x * 0x9E3779B97F4A7C15ull ^ (k.y + 0x632BE59BD9B4E019ull) * 31 ^ k.z);
  }
};

TPositionKey KeyOf(const TDbl3D& P) {
  return {std::bit_cast<uint64_t>(P.x), std::bit_cast<uint64_t>(P.y), std::bit_cast<uint64_t>(P.z)};
}

}  // namespace

void ComputeModelNormals(TOBJState& Model, TProgressPump& Pump) {
  TBusyScope Busy(Pump);
  Pump.SetMax(Model.Count);
  Pump.SetPosition(0);
  Pump.ProcessMessages();

  for (int32_t f = 0; f < Model.Count; ++f) {
    TObjFace& F = Model.Faces[f];
    TDbl3D a, b, c;
    NormalizeDbl3D(Sub(F.V[1], F.V[0]), a);
    NormalizeDbl3D(Sub(F.V[2], F.V[0]), b);
    // The second edge comes first in the product, so corners running counter-clockwise to the
    // viewer give a normal pointing away: (0,0,0), (1,0,0), (0,1,0) yields (0,0,-1).
    CrossDbl3D(b, a, c);
    NormalizeDbl3D(c, F.FaceN);
  }

  const TCornerIndex Index(Model);
  std::vector<int32_t> Found;
  // Corners at the very same position have the same neighbours: their normal is worked
  // out once (a model collapsed into few points stays fast).
  std::unordered_map<TPositionKey, TDbl3D, TPositionKeyHash> Done;
  for (int32_t f = 0; f < Model.Count; ++f) {
    Pump.SetPosition(f);
    Pump.ProcessMessages();
    TObjFace& F = Model.Faces[f];
    for (int32_t j = 0; j < 3; ++j) {
      const TPositionKey Key = KeyOf(F.V[j]);
      if (const auto It = Done.find(Key); It != Done.end()) {
        F.N[j] = It->second;
        continue;
      }
      Index.Matches(Model, F.V[j], Found);
      Ext sx = 0, sy = 0, sz = 0;
      // Unit normals are added, so a face's area carries no weight, but a face with two corners
      // within the tolerance counts twice.
      for (const int32_t c : Found) {
        const TDbl3D& G = Model.Faces[c / 3].FaceN;
        sx += G.x;
        sy += G.y;
        sz += G.z;
      }
      const Ext Len = std::sqrt(sx * sx + sy * sy + sz * sz);
      // Opposite normals can cancel to zero, and a corner that matched nothing has no sum; both
      // get the zero vector instead of a division by zero.
      if (Len > 0)
        F.N[j] = {static_cast<double>(sx / Len), static_cast<double>(sy / Len), static_cast<double>(sz / Len)};
      else
        F.N[j] = TDbl3D{};
      Done.emplace(Key, F.N[j]);
    }
  }

  // Runs last because it needs the smoothed corner normals, and so that the sums above never see a
  // replaced face normal. Half does not renormalise: (1,0,0) and (0,1,0) give (0.5,0.5,0).
  for (int32_t f = 0; f < Model.Count; ++f) {
    TObjFace& F = Model.Faces[f];
    const bool e01 = SamePoint3D(F.V[0], F.V[1]);
    const bool e12 = SamePoint3D(F.V[1], F.V[2]);
    const bool e20 = SamePoint3D(F.V[2], F.V[0]);
    if (e01 && e12)
      F.FaceN = F.N[0];
    else if (e01 || e12)
      F.FaceN = Half(F.N[0], F.N[2]);
    else if (e20)
      F.FaceN = Half(F.N[0], F.N[1]);
  }
}

void NormalizeModelExtent(TOBJState& Model) {
  if (Model.Count <= 0) return;
  TDbl3D Lo = Model.Faces[0].V[0], Hi = Lo;
  for (int32_t f = 0; f < Model.Count; ++f)
    for (const TDbl3D& P : Model.Faces[f].V) {
      Lo.x = std::min(Lo.x, P.x), Hi.x = std::max(Hi.x, P.x);
      Lo.y = std::min(Lo.y, P.y), Hi.y = std::max(Hi.y, P.y);
      Lo.z = std::min(Lo.z, P.z), Hi.z = std::max(Hi.z, P.z);
    }
  const Ext Ex = static_cast<Ext>(Hi.x) - Lo.x, Ey = static_cast<Ext>(Hi.y) - Lo.y, Ez = static_cast<Ext>(Hi.z) - Lo.z;
  // std::max can pass over a NaN in the second or third place, so the test below checks the three
  // extents as well as S.
  const Ext S = std::max({Ex, Ey, Ez});
  // No extent, or an extent that is not a finite number: nothing sensible to fit.
  if (!(S > 0) || !std::isfinite(S) || !std::isfinite(Ex) || !std::isfinite(Ey) || !std::isfinite(Ez)) return;
  // K is the length of -1 .. 128/127. On the longest axis r is 1, giving exactly that range; an
  // axis half as long has r = 0.5 and runs from -0.5 to 64/127. One common divisor S keeps the
  // proportions.
  const Ext K = 255.0L / 127.0L;
  const Ext rx = Ex / S, ry = Ey / S, rz = Ez / S;
  for (int32_t f = 0; f < Model.Count; ++f)
    for (TDbl3D& P : Model.Faces[f].V) {
      P.x = static_cast<double>((P.x - static_cast<Ext>(Lo.x)) * K / S - rx);
      P.y = static_cast<double>((P.y - static_cast<Ext>(Lo.y)) * K / S - ry);
      P.z = static_cast<double>((P.z - static_cast<Ext>(Lo.z)) * K / S - rz);
    }
}

void CopyModelShape(const TOBJState& Source, TOBJState& Dest) {
  Dest.Count = Source.Count;
  Dest.Faces.resize(static_cast<size_t>(std::max(Source.Count, 0)));
}

namespace {

void RotatePair(double& a, double& b, Ext c, Ext s) {
  const Ext A = a, B = b;
  a = static_cast<double>(c * A - s * B);
  b = static_cast<double>(s * A + c * B);
}

// Normals can go through the same function as positions because a pure rotation keeps lengths and
// angles, so they need no recalculation.
template <class Fn>
void ForEachVector(TOBJState& Model, Fn F) {
  for (int32_t f = 0; f < Model.Count; ++f) {
    TObjFace& Face = Model.Faces[f];
    for (int32_t k = 0; k < 3; ++k) {
      F(Face.V[k]);
      F(Face.N[k]);
    }
    F(Face.FaceN);
  }
}

}  // namespace

void RotateModelCopy(const TOBJState& Source, TOBJState& Dest, const TSettings& Settings) {
  // A copy whose shape no longer matches (its source was emptied by a failed load) is
  // re-made first rather than read or written past its end.
  if (Dest.Count != Source.Count || static_cast<int32_t>(Dest.Faces.size()) < Dest.Count) CopyModelShape(Source, Dest);
  for (int32_t f = 0; f < Dest.Count; ++f) Dest.Faces[f] = Source.Faces[f];
  const Ext DegToRad = std::numbers::pi_v<long double> / 180.0L;
  {
    const Ext t = Settings.ObjRotX * DegToRad, c = std::cos(t), s = std::sin(t);
    ForEachVector(Dest, [&](TDbl3D& v) { RotatePair(v.y, v.z, c, s); });
  }
  {
    const Ext t = Settings.ObjRotY * DegToRad, c = std::cos(t), s = std::sin(t);
    // A positive angle turns x towards z here, the opposite sense to a right-handed turn about y.
    ForEachVector(Dest, [&](TDbl3D& v) { RotatePair(v.x, v.z, c, s); });
  }
  {
    const Ext t = Settings.ObjRotZ * DegToRad, c = std::cos(t), s = std::sin(t);
    ForEachVector(Dest, [&](TDbl3D& v) { RotatePair(v.x, v.y, c, s); });
  }
}

}  // namespace app
