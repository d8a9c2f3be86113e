/*
 * Keeps a selection outline as one flat point list in which break markers separate the parts,
 * together with a bounding box. Appending extends list and box together, while moving limits the
 * offset by the box first and then applies it to both. The removing methods change only the list.
 */
#include "imaging/display/selection/ie_polygon_record.h"

#include <algorithm>

namespace imaging {

bool TIEPolygonRecord::IsRectangle() const {
  if (Points.size() != 4) return false;
  const auto& p = Points;
  const bool xFirst = p[0].X == p[1].X && p[1].Y == p[2].Y && p[2].X == p[3].X && p[3].Y == p[0].Y;
  const bool yFirst = p[0].Y == p[1].Y && p[1].X == p[2].X && p[2].Y == p[3].Y && p[3].X == p[0].X;
  return xFirst || yFirst;
}

void TIEPolygonRecord::Clear() {
  Points.clear();
  Points.shrink_to_fit();
}

void TIEPolygonRecord::AppendPoint(int32_t X, int32_t Y) {
  Points.push_back({X, Y});
  // A lone first point leaves the box as it was, and Clear does not reset it either.
  if (Points.size() == 2) {
    X1 = std::min(Points[0].X, X);
    Y1 = std::min(Points[0].Y, Y);
    X2 = std::max(Points[0].X, X);
    Y2 = std::max(Points[0].Y, Y);
  } else if (Points.size() > 2) {
    X1 = std::min(X1, X);
    Y1 = std::min(Y1, Y);
    X2 = std::max(X2, X);
    Y2 = std::max(Y2, Y);
  }
}

void TIEPolygonRecord::AppendBreak() {
  if (Points.empty() || IsBreak(Points.back())) return;
  Points.push_back(IESelectionBreak);
}

void TIEPolygonRecord::RemoveLastPoint() {
  if (!Points.empty()) Points.pop_back();
  while (!Points.empty() && IsBreak(Points.back())) Points.pop_back();
}

void TIEPolygonRecord::DiscardLastPart() {
  for (size_t i = Points.size(); i-- > 0;) {
    if (IsBreak(Points[i])) {
      Points.resize(i);
      // A marker at index 0 leaves no points, so Clear runs and releases the storage as well.
      if (i > 0) return;
      break;
    }
  }
  Clear();
}

void TIEPolygonRecord::Offset(int32_t DX, int32_t DY, bool CutBorders, int32_t H, int32_t W) {
  if (DX == 0 && DY == 0) return;
  const auto limitX = [&] {
    // With X1 = 10 a DX of -30 becomes -10, so the box stops at the border with its width kept.
    if (X1 + DX < 0) DX = -X1;
    if (X2 + DX > W) DX = W - X2;
  };
  const auto limitY = [&] {
    if (Y1 + DY < 0) DY = -Y1;
    if (Y2 + DY > H) DY = H - Y2;
  };
  if (!CutBorders) {
    limitX();
    limitY();
  } else {
    if (X1 + DX >= W || X2 + DX <= 0) limitX();
    if (Y1 + DY >= H || Y2 + DY <= 0) limitY();
  }
  X1 = std::clamp(X1 + DX, 0, W);
  X2 = std::clamp(X2 + DX, 0, W);
  Y1 = std::clamp(Y1 + DY, 0, H);
  Y2 = std::clamp(Y2 + DY, 0, H);
  for (auto& p : Points) {
    // Clamping a marker would turn it into an ordinary point and join two parts.
    if (IsBreak(p)) continue;
    p.X = std::clamp(p.X + DX, 0, W);
    p.Y = std::clamp(p.Y + DY, 0, H);
  }
}

std::vector<TIEMaskPoint> TIEPolygonRecord::MaskPoints() const {
  std::vector<TIEMaskPoint> r(Points.size());
  for (size_t i = 0; i < Points.size(); ++i) r[i] = {Points[i].X, Points[i].Y};
  return r;
}

}  // namespace imaging
