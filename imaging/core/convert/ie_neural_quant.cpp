/*
 * Builds a palette by training a line of neurons, each one a colour, on samples of the image.
 * Creation sets up a grey ramp, learns from the samples, scales the neurons back to bytes, copies
 * them to the palette and only then sorts them by green for searching. Since sorting moves them,
 * each neuron carries its palette index as a fourth value. Lookups start at the neuron suggested
 * by the green value and search outward in both directions. They rely on the sorted network and
 * its index, so they need a finished state.
 */
#include "imaging/core/convert/ie_neural_quant.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/core/ie_bitmap.h"

namespace imaging {

namespace {

// During learning colours are held times 16, which leaves four fraction bits for small moves.
constexpr int32_t NetBiasShift = 4;
constexpr int32_t IntBiasShift = 16;
// The fixed-point 1.0 of Freq and Bias.
constexpr int32_t IntBias = 1 << IntBiasShift;
constexpr int32_t BetaShift = 10;
constexpr int32_t BetaGamma = IntBias << (10 - BetaShift);  // 64 << 10
constexpr int32_t InitAlpha = 1024;
constexpr int32_t RadiusBiasShift = 6;
constexpr int32_t RadiusDec = 30;
// InitAlpha times the 256 used in BuildRadPower, so dividing by it removes both scales.
constexpr int32_t AlphaRadBias = 262144;
// Samples fetched from the image at once.
constexpr int64_t SampleBatch = int64_t(1) << 20;

// Fills the pull on a neighbour k places away, falling off as 1 - (k/rad)². With rad 4, alpha 1024
// and k 2 it is 192 * 1024 = 196608, or 0.75 of AlphaRadBias. With rad 0 the loop does not run, so
// nothing divides by zero.
void BuildRadPower(TIENeuQuant& q, int32_t rad, int32_t alpha) {
  const int32_t rad2 = rad * rad;
  for (int32_t k = 0; k < rad && k < int32_t(q.RadPower.size()); ++k)
    q.RadPower[size_t(k)] = ((rad2 - k * k) * 256 / rad2) * alpha;
}

// Finds two winners. The plainly nearest neuron has its frequency raised and its bias lowered; the
// one returned for training is nearest after the bias is taken off. Neurons that win often are
// thus held back and neglected ones get their turn.
int32_t Contest(TIENeuQuant& q, int32_t b, int32_t g, int32_t r) {
  int32_t bestd = INT_MAX, bestbiasd = INT_MAX, bestpos = -1, bestbiaspos = -1;
  for (int32_t i = 0; i < q.NetSize; ++i) {
    const int32_t* n = &q.Network[size_t(i) * 4];
    const int32_t dist = std::abs(n[0] - b) + std::abs(n[1] - g) + std::abs(n[2] - r);
    if (dist < bestd) {
      bestd = dist;
      bestpos = i;
    }
    // Arithmetic shift: the bias may be negative.
    const int32_t biasdist = dist - (q.Bias[size_t(i)] >> (IntBiasShift - NetBiasShift));
    if (biasdist < bestbiasd) {
      bestbiasd = biasdist;
      bestbiaspos = i;
    }
    // Each neuron loses 1/1024 of its frequency and gains bias in proportion. The shift truncates,
    // so a frequency below 1024 does not decay.
    const int32_t betafreq = q.Freq[size_t(i)] >> BetaShift;
    q.Freq[size_t(i)] -= betafreq;
    q.Bias[size_t(i)] += betafreq << BetaShift;
  }
  q.Freq[size_t(bestpos)] += BetaGamma >> 10;  // 64
  q.Bias[size_t(bestpos)] -= IntBias;
  return bestbiaspos;
}

// Moves the winner towards the sample by alpha/1024 of the distance: with alpha 512, a value of
// 160 and a sample of 80 give 120. At the full 1024 it lands on the sample.
void AlterSingle(TIENeuQuant& q, int32_t alpha, int32_t i, int32_t b, int32_t g, int32_t r) {
  int32_t* n = &q.Network[size_t(i) * 4];
  n[0] -= (n[0] - b) * alpha / InitAlpha;
  n[1] -= (n[1] - g) * alpha / InitAlpha;
  n[2] -= (n[2] - r) * alpha / InitAlpha;
}

// Pulls the neurons on both sides of the winner, up to rad - 1 places away. Both limits are
// exclusive and cut off at the ends of the network. m starts at 1 because distance 0 is the
// winner, already moved by AlterSingle.
void AlterNeighbours(TIENeuQuant& q, int32_t rad, int32_t i, int32_t b, int32_t g, int32_t r) {
  const int32_t lo = std::max(i - rad, -1), hi = std::min(i + rad, q.NetSize);
  int32_t j = i + 1, k = i - 1, m = 1;
  while (j < hi || k > lo) {
    const int64_t a = q.RadPower[size_t(m++)];
    if (j < hi) {
      int32_t* p = &q.Network[size_t(j++) * 4];
      p[0] -= int32_t(int64_t(p[0] - b) * a / AlphaRadBias);
      p[1] -= int32_t(int64_t(p[1] - g) * a / AlphaRadBias);
      p[2] -= int32_t(int64_t(p[2] - r) * a / AlphaRadBias);
    }
    if (k > lo) {
      int32_t* p = &q.Network[size_t(k--) * 4];
      p[0] -= int32_t(int64_t(p[0] - b) * a / AlphaRadBias);
      p[1] -= int32_t(int64_t(p[1] - g) * a / AlphaRadBias);
      p[2] -= int32_t(int64_t(p[2] - r) * a / AlphaRadBias);
    }
  }
}

void Learn(TIENeuQuant& q, TIEBitmap& Image) {
  // The more pixels are skipped, the slower alpha falls: the divisor runs from 30 at factor 1 to
  // 39 at factor 30.
  q.AlphaDec = 30 + (q.SampleFac - 1) / 3;
  const int64_t pixels = q.LengthCount / 3;
  const int64_t samplePixels = q.LengthCount / (3 * int64_t(q.SampleFac));
  // Alpha and radius shrink about a hundred times over the run. Small images need at least 1 here,
  // as delta is a divisor below.
  int64_t delta = samplePixels / 100;
  if (delta == 0) delta = 1;
  int32_t alpha = InitAlpha;
  int32_t radius = q.InitRadius;
  int32_t rad = radius >> RadiusBiasShift;
  // A radius of 1 would reach only the winner itself, so the neighbour step is switched off.
  if (rad <= 1) rad = 0;
  BuildRadPower(q, rad, alpha);
  int64_t step;
  // A prime stride that does not divide the pixel count visits every pixel before repeating one. A
  // 499 x 100 image fails the first test and gets 491.
  if (q.LengthCount % 499 != 0)
    step = 499;
  else if (q.LengthCount % 491 != 0)
    step = 491;
  else if (q.LengthCount % 487 != 0)
    step = 487;
  else
    step = 503;
  // The samples stride through the image out of row order. They are fetched a batch at a
  // time in row order (an image kept in a file maps a whole row for each reach), then learnt
  // from in their own order.
  const int64_t batch = std::min<int64_t>(samplePixels, SampleBatch);
  // Pairs of pixel number and place in the learning order; the second lets the colours return to
  // that order after sorting.
  std::vector<std::pair<int64_t, int32_t>> at(size_t(std::max<int64_t>(batch, 0)));
  std::vector<uint8_t> colours(at.size() * 3);
  int64_t p = 0;
  for (int64_t first = 1; first <= samplePixels; first += batch) {
    const int32_t n = int32_t(std::min<int64_t>(batch, samplePixels - first + 1));
    for (int32_t i = 0; i < n; ++i) {
      at[size_t(i)] = {p, i};
      p += step;
      while (p >= pixels) p -= pixels;
    }
    std::sort(at.begin(), at.begin() + n);
    int32_t mapped = -1;
    const uint8_t* row = nullptr;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t y = int32_t(at[size_t(i)].first / q.Width), x = int32_t(at[size_t(i)].first % q.Width);
      if (y != mapped) row = static_cast<const uint8_t*>(Image.ScanLine(mapped = y));
      std::memcpy(&colours[size_t(at[size_t(i)].second) * 3], row + 3 * int64_t(x), 3);
    }
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* px = &colours[size_t(i) * 3];
      const int32_t b = px[0] << NetBiasShift, g = px[1] << NetBiasShift, r = px[2] << NetBiasShift;
      const int32_t j = Contest(q, b, g, r);
      AlterSingle(q, alpha, j, b, g, r);
      if (rad != 0) AlterNeighbours(q, rad, j, b, g, r);
      // first + i is the sample's number in the whole run, starting at 1, so the batch size does
      // not affect the schedule.
      if ((first + i) % delta == 0) {
        alpha -= alpha / q.AlphaDec;
        radius -= radius / RadiusDec;
        rad = radius >> RadiusBiasShift;
        if (rad <= 1) rad = 0;
        BuildRadPower(q, rad, alpha);
      }
    }
  }
}

// Selection sort by green, which also records for each green value where a search should start:
// the middle of the neurons with that green, or the next higher one if there is none. Greens 10,
// 10, 20 give position 1 for green 10 and position 2 for 11 to 255. Greens must already be within
// 0..255, as they index NetIndex.
void BuildIndex(TIENeuQuant& q) {
  const int32_t n = q.NetSize;
  int32_t previous = 0, start = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t smallpos = i;
    int32_t smallval = q.Network[size_t(i) * 4 + 1];
    for (int32_t j = i + 1; j < n; ++j)
      if (q.Network[size_t(j) * 4 + 1] < smallval) {
        smallpos = j;
        smallval = q.Network[size_t(j) * 4 + 1];
      }
    if (i != smallpos)
      for (int32_t c = 0; c < 4; ++c) std::swap(q.Network[size_t(i) * 4 + c], q.Network[size_t(smallpos) * 4 + c]);
    if (smallval != previous) {
      q.NetIndex[previous] = (start + i) >> 1;
      for (int32_t j = previous + 1; j < smallval; ++j) q.NetIndex[j] = i;
      previous = smallval;
      start = i;
    }
  }
  q.NetIndex[previous] = (start + q.MaxNetPos) >> 1;
  for (int32_t j = previous + 1; j < 256; ++j) q.NetIndex[j] = q.MaxNetPos;
}

}  // namespace

// Larger images are sampled more thinly: below 2000 pixels all are used, 150000 pixels give 13 + 2
// = 15, and the factor stops at 30.
int32_t IENeuQuantSampleFactor(int64_t Pixels) {
  if (Pixels < 2000) return 1;
  const int64_t f = int64_t(std::nearbyint(double(Pixels - 2000) * 13 / 148000 + 2));
  return int32_t(f < 1 ? 1 : (f > 30 ? 30 : f));
}

// Palette must have room for NetSize entries after clamping. A Quality of -1 picks the sampling
// from the image size; otherwise 100 uses every pixel, 50 gives factor 15 and 0 gives 30. Without
// pixels the grey ramp itself becomes the palette.
std::unique_ptr<TIENeuQuant> IENeuQuantCreate(TIEBitmap& Image, TRGB* Palette, int32_t NetSize, int32_t Quality) {
  auto q = std::make_unique<TIENeuQuant>();
  const int32_t n = std::clamp(NetSize, 1, IENeuQuantMaxNetSize);
  q->NetSize = n;
  q->MaxNetPos = n - 1;
  // Below 16 neurons the starting radius is at most 1, so only winners are ever moved.
  q->InitRad = n >> 3;
  q->InitRadius = q->InitRad << RadiusBiasShift;
  // An image given a size while it had no pixels has none to learn from.
  const bool rows = !Image.IsEmpty();
  q->Width = rows ? Image.Width() : 0;
  q->Height = rows ? Image.Height() : 0;
  q->LengthCount = int64_t(q->Width) * q->Height * 3;
  if (Quality == -1)
    q->SampleFac = IENeuQuantSampleFactor(int64_t(q->Width) * q->Height);
  else
    q->SampleFac = int32_t(std::trunc((100 - Quality) / 100.0 * 29)) + 1;
  if (q->SampleFac < 1) q->SampleFac = 1;
  q->Network.assign(size_t(n) * 4, 0);
  q->Bias.assign(size_t(n), 0);
  q->Freq.assign(size_t(n), IntBias / n);
  q->RadPower.assign(size_t(q->InitRad) + 1, 0);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = int32_t(int64_t(i) * 4096 / n);
    q->Network[size_t(i) * 4] = q->Network[size_t(i) * 4 + 1] = q->Network[size_t(i) * 4 + 2] = v;
  }
  if (q->LengthCount > 0) Learn(*q, Image);
  for (int32_t i = 0; i < n; ++i) {
    int32_t* p = &q->Network[size_t(i) * 4];
    for (int32_t c = 0; c < 3; ++c) {
      // Adds half a unit before dropping the fraction bits. A value of 4088 or more would round to
      // 256, hence the cap.
      p[c] = (p[c] + 8) >> NetBiasShift;
      if (p[c] > 255) p[c] = 255;
    }
    p[3] = i;
    Palette[i] = TRGB{uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])};
  }
  BuildIndex(*q);
  return q;
}

// Returns the palette index of the neuron with the smallest summed channel difference. The start
// value 1000 exceeds the largest possible sum, 765, so the first neuron examined is accepted.
int32_t IENeuQuantIndex(const TIENeuQuant& q, uint32_t Packed) {
  const int32_t b = Packed & 0xFF, g = (Packed >> 8) & 0xFF, r = (Packed >> 16) & 0xFF;
  int32_t bestd = 1000, best = -1;
  int32_t i = q.NetIndex[g], k = i - 1;
  while (i < q.NetSize || k >= 0) {
    if (i < q.NetSize) {
      const int32_t* p = &q.Network[size_t(i) * 4];
      int32_t d = p[1] - g;
      // Green alone is already as far away as the best match, and further neurons in this
      // direction are no closer in green, so this side is finished.
      if (d >= bestd) {
        i = q.NetSize;
      } else {
        ++i;
        d = std::abs(d) + std::abs(p[0] - b);
        if (d < bestd) {
          d += std::abs(p[2] - r);
          if (d < bestd) {
            bestd = d;
            best = p[3];
          }
        }
      }
    }
    if (k >= 0) {
      const int32_t* p = &q.Network[size_t(k) * 4];
      int32_t d = g - p[1];
      if (d >= bestd) {
        k = -1;
      } else {
        --k;
        d = std::abs(d) + std::abs(p[0] - b);
        if (d < bestd) {
          d += std::abs(p[2] - r);
          if (d < bestd) {
            bestd = d;
            best = p[3];
          }
        }
      }
    }
  }
  return best;
}

}  // namespace imaging
