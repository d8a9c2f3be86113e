/*
 * Reduces a 24-bit image to a palette by cutting the colour cube into boxes. Pixels are counted
 * per cell, then the box with the largest variance is split again and again until enough boxes
 * exist or none can be split. Each box's mean becomes a palette entry, and a map from cell to box
 * number is filled so that later lookups are a single array read. The boxes never overlap, and
 * each carries per-channel histograms that must agree with its bounds and count.
 */
#include "imaging/core/convert/ie_median_cut.h"

#include <cmath>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"

namespace imaging {

namespace {

// Packs three 5-bit values into one index, so (31, 31, 31) is 32767, the last cell.
inline int32_t Cell(int32_t r, int32_t g, int32_t b) { return (r << 10) + (g << 5) + b; }

// Sums the squared deviations of the three channels and divides by the pixels of the whole image,
// so crowded boxes weigh more. Two pixels at cells 10 and 20 give s1 30, s2 500, mean 15 and a sum
// of 500 - 225 * 2 = 50. An empty box gets variance 0 and no division.
void Statistics(TIEMedianCutBox& Box, int32_t PixelCount) {
  Box.Variance = 0;
  if (Box.Count == 0) return;
  for (int32_t c = 0; c < 3; ++c) {
    double s1 = 0, s2 = 0;
    for (int32_t j = Box.Lo[c]; j < Box.Hi[c] && j < 32; ++j) {
      s1 += double(j) * Box.Hist[c][j];
      s2 += double(j) * j * Box.Hist[c][j];
    }
    Box.Mean[c] = s1 / Box.Count;
    Box.Variance += s2 - Box.Mean[c] * Box.Mean[c] * Box.Count;
  }
  Box.Variance /= PixelCount;
}

// Pulls the bounds in to the occupied cells. A channel without any gets Lo 32 and Hi 1, an empty
// range for every loop here.
void ShrinkBounds(TIEMedianCutBox& Box) {
  for (int32_t c = 0; c < 3; ++c) {
    int32_t lo = 32, hi = 1;
    for (int32_t j = 0; j < 32; ++j)
      if (Box.Hist[c][j] != 0) {
        if (lo == 32) lo = j;
        hi = j + 1;
      }
    Box.Lo[c] = lo;
    Box.Hi[c] = hi;
  }
}

// Looks for the best cut across one channel and builds both halves in A and B. It returns false
// when the channel is one cell thick or one side would be empty; P itself is not changed.
bool SplitChannel(const TIEMedianCut& S, const TIEMedianCutBox& P, int32_t c, TIEMedianCutBox& A, TIEMedianCutBox& B) {
  const int32_t* h = P.Hist[c];
  const int32_t n = P.Count, lo = P.Lo[c], hi = P.Hi[c];
  const double m = P.Mean[c];
  if (lo + 1 == hi) return false;
  // Cuts are tried only from halfway between lo and the mean to halfway between the mean and hi:
  // bounds 0 and 32 with mean 10 give 5 to 21.
  const int32_t first = int32_t(std::nearbyint((lo + m) / 2));
  const int32_t last = int32_t(std::nearbyint((m + hi) / 2));
  int64_t nA = 0;
  for (int32_t j = lo; j < first && j < 32; ++j) nA += h[j];
  double T = 0, best = -1;
  int32_t cut = first;
  int64_t countA = n;
  for (int32_t j = first; j <= last && j < 32; ++j) {
    nA += h[j];
    // With all pixels below the cut the next division would be by zero. If this happens on the
    // first try, countA is still n and the split is refused below.
    if (nA == n) break;
    T += double(h[j]) * j / n;
    const double score = double(nA) / double(n - nA) * (m - T) * (m - T);
    if (score > best) {
      best = score;
      cut = j;
      countA = nA;
    }
  }
  // The chosen cell belongs to A, so the bound shared by A's Hi and B's Lo is one past it.
  ++cut;
  A = P;
  B = P;
  A.Count = int32_t(countA);
  A.Hi[c] = cut;
  B.Count = n - int32_t(countA);
  B.Lo[c] = cut;
  if (A.Count == 0 || B.Count == 0) return false;
  // A cut changes the histograms of all three channels, so A's are recounted from the cube. B
  // starts as a copy of the parent and loses what A gains, which saves visiting its cells.
  for (auto& ch : A.Hist)
    for (int32_t& v : ch) v = 0;
  for (int32_t i = A.Lo[0]; i < A.Hi[0] && i < 32; ++i)
    for (int32_t j = A.Lo[1]; j < A.Hi[1] && j < 32; ++j)
      for (int32_t k = A.Lo[2]; k < A.Hi[2] && k < 32; ++k) {
        const int32_t v = S.Histogram[size_t(Cell(i, j, k))];
        if (v == 0) continue;
        A.Hist[0][i] += v;
        A.Hist[1][j] += v;
        A.Hist[2][k] += v;
        B.Hist[0][i] -= v;
        B.Hist[1][j] -= v;
        B.Hist[2][k] -= v;
      }
  // Bounds come before statistics, which sum only from Lo to Hi.
  ShrinkBounds(A);
  ShrinkBounds(B);
  Statistics(A, S.PixelCount);
  Statistics(B, S.PixelCount);
  return true;
}

// Tries all three channels and keeps the cut with the smallest summed variance. The lower half
// replaces the box and the upper half goes into slot BoxCount, which the caller then counts. A box
// that cannot be split gets variance 0, so the main loop does not pick it again and is sure to
// end.
bool SplitBox(TIEMedianCut& S, int32_t Index) {
  TIEMedianCutBox& P = S.Boxes[size_t(Index)];
  if (P.Variance == 0 || P.Count == 0) {
    P.Variance = 0;
    return false;
  }
  TIEMedianCutBox bestA, bestB, a, b;
  double bestScore = 0;
  bool found = false;
  for (int32_t c = 0; c < 3; ++c) {
    if (!SplitChannel(S, P, c, a, b)) continue;
    const double score = a.Variance + b.Variance;
    if (!found || score < bestScore) {
      found = true;
      bestScore = score;
      bestA = a;
      bestB = b;
    }
  }
  if (!found) {
    P.Variance = 0;
    return false;
  }
  P = bestA;
  S.Boxes[size_t(S.BoxCount)] = bestB;
  return true;
}

}  // namespace

std::unique_ptr<TIEMedianCut> IEMedianCutCreate(TIEBitmap& Image, TRGB* Palette, int32_t Wanted) {
  auto s = std::make_unique<TIEMedianCut>();
  s->Histogram = std::make_unique<int32_t[]>(32768);
  s->Boxes = std::make_unique<TIEMedianCutBox[]>(256);
  s->Map = std::make_unique<uint8_t[]>(32768);
  // An image given a size while it had no pixels has none to count.
  const bool rows = !Image.IsEmpty();
  const int32_t w = rows ? Image.Width() : 0, h = rows ? Image.Height() : 0;
  s->PixelCount = w * h;
  // The box array has 256 places and the map holds bytes, so more entries would not fit.
  s->Wanted = Wanted < 1 ? 1 : (Wanted > 256 ? 256 : Wanted);
  TIEMedianCutBox& box0 = s->Boxes[0];
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(Image.ScanLine(y));
    for (int32_t x = 0; x < w; ++x, row += 3) {
      // Pixels are stored blue, green, red; the shift keeps the top five bits of each.
      const int32_t r = row[2] >> 3, g = row[1] >> 3, b = row[0] >> 3;
      ++box0.Hist[0][r];
      ++box0.Hist[1][g];
      ++box0.Hist[2][b];
      ++s->Histogram[size_t(Cell(r, g, b))];
    }
  }
  for (int32_t c = 0; c < 3; ++c) {
    box0.Lo[c] = 0;
    box0.Hi[c] = 32;
  }
  box0.Count = s->PixelCount;
  Statistics(box0, s->PixelCount);
  s->BoxCount = 1;
  while (s->BoxCount < s->Wanted) {
    int32_t pick = -1;
    for (int32_t i = 0; i < s->BoxCount; ++i)
      if (s->Boxes[size_t(i)].Variance > 0 && (pick < 0 || s->Boxes[size_t(i)].Variance > s->Boxes[size_t(pick)].Variance))
        pick = i;
    // No box has any variance left, so the palette ends up shorter than Wanted. An image without
    // pixels stops here with one black entry.
    if (pick < 0) break;
    if (SplitBox(*s, pick)) ++s->BoxCount;
  }
  for (int32_t i = 0; i < s->BoxCount; ++i) {
    const TIEMedianCutBox& b = s->Boxes[size_t(i)];
    // A cell is eight levels wide, so a mean of 31 becomes 248, the brightest value a channel can
    // reach.
    Palette[i] = IECreateRGB(uint8_t(int32_t(std::nearbyint(b.Mean[0])) * 8), uint8_t(int32_t(std::nearbyint(b.Mean[1])) * 8),
                             uint8_t(int32_t(std::nearbyint(b.Mean[2])) * 8));
  }
  // Cells outside every shrunken box keep the map's initial 0, so a colour absent from the image
  // may get entry 0.
  for (int32_t n = 0; n < s->BoxCount; ++n) {
    const TIEMedianCutBox& b = s->Boxes[size_t(n)];
    for (int32_t i = b.Lo[0]; i < b.Hi[0] && i < 32; ++i)
      for (int32_t j = b.Lo[1]; j < b.Hi[1] && j < 32; ++j)
        for (int32_t k = b.Lo[2]; k < b.Hi[2] && k < 32; ++k) s->Map[size_t(Cell(i, j, k))] = uint8_t(n);
  }
  return s;
}

// Packed holds blue in the low byte, then green, then red. 0xFF8040 gives cells 31, 16, 8 and so
// map position 32264.
int32_t IEMedianCutIndex(const TIEMedianCut& State, uint32_t Packed) {
  const int32_t r = (Packed >> 19) & 31, g = (Packed >> 11) & 31, b = (Packed >> 3) & 31;
  return State.Map[size_t(Cell(r, g, b))];
}

}  // namespace imaging
