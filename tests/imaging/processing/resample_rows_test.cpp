// The kernel resampler's weights and row steps against their definition.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/processing/resample/ie_resample_kernel.h"
#include "imaging/processing/resample/ie_resample_rows.h"

namespace {

using namespace imaging;

// The lists as defined: every weight from the kernel in extended precision.
std::vector<TIEContributorList> DefinedLists(int32_t N, int32_t N2, const TIEResampleFilterEntry& F) {
  // The end columns of both rows meet: 3 to 5 columns gives a scale of 4 / 2 = 2. With a single
  // column on either side that form would divide by 0 or give a scale of 0, so the plain ratio is
  // taken.
  const double scale = (N == 1 || N2 == 1) ? double(N2) / N : double(N2 - 1) / (N - 1);
  const bool shrink = scale < 1;
  const long double w = shrink ? F.Support / scale : F.Support;
  const long double f = shrink ? 1 / scale : 1;
  std::vector<TIEContributorList> lists(static_cast<size_t>(N2));
  for (int32_t i = 0; i < N2; ++i) {
    const long double u = i / scale;
    for (int32_t j = IEFloor(u - w); j <= IECeil(u + w); ++j) {
      // Shrinking stretches the kernel by f and divides its values by f, so that the weights still
      // add up to about 256. From 5 to 1 the scale is 0.2 and f is 5, and the middle weight is 256
      // / 5 = 51.2, stored as 51.
      const long double k = shrink ? F.Filter(double((u - j) / f)) * 256 / f : F.Filter(double(u - j)) * 256;
      const auto weight = int32_t(std::nearbyint(k));
      if (weight == 0) continue;
      const int32_t n = j < 0 ? -j : (j >= N ? 2 * N - 1 - j : j);
      // Beside a very small image the mirrored index can still lie outside: with N = 2, j = -3
      // reads 3, which is clamped to column 1.
      lists[size_t(i)].Items.push_back({IEClamp(n, 0, N - 1), weight});
    }
  }
  return lists;
}

TEST(ResampleWeights, LanczosWeightsAreThoseOfTheExtendedKernel) {
  struct Case {
    int32_t N, N2;
  };
  // The steepest case, 997 to 13, shrinks 83:1. That is far from the 512:1 past which the weights
  // all round to 0, so DefinedLists can do without a centre sample for empty windows.
  std::vector<Case> cases = {{4000, 1000}, {3000, 750}, {1000, 4000}, {750, 3000}, {1200, 1611},
                             {900, 377},   {997, 13},   {5, 1},       {2, 9}};
  for (int32_t n = 2; n <= 40; n += 3)
    for (int32_t n2 = 1; n2 <= 90; n2 += 7) cases.push_back({n, n2});
  for (const Case c : cases) {
    const auto got = IEBuildContributors(c.N, c.N2, IEResampleFilters[rfLanczos3]);
    const auto want = DefinedLists(c.N, c.N2, IEResampleFilters[rfLanczos3]);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].Count(), want[i].Count()) << c.N << " -> " << c.N2 << ", list " << i;
      for (size_t k = 0; k < got[i].Items.size(); ++k) {
        ASSERT_EQ(got[i].Items[k].Pixel, want[i].Items[k].Pixel) << c.N << " -> " << c.N2 << ", list " << i;
        ASSERT_EQ(got[i].Items[k].Weight, want[i].Items[k].Weight) << c.N << " -> " << c.N2 << ", list " << i;
      }
    }
  }
}

// Lists no kernel gives, beside ordinary ones, so that the row steps meet every case of the
// definition: pixels read twice, gaps, weights beyond 16 bits, sums of 0, below 0 and above
// 8192, an empty list, a window of the whole row.
std::vector<TIEContributorList> OddLists(int32_t W) {
  // W must be at least 14, as column 13 is named outright. The weight 40000 does not fit a signed
  // 16-bit number. A negative weight sum still gives an average: -300 and 44 over two samples of
  // 100 make -25600 / -256 = 100.
  std::vector<std::vector<TIEContributor>> l = {
      {{0, 60}, {1, 140}, {2, 60}},
      {{2, -20}, {1, 90}, {0, 120}, {1, 90}, {2, -20}},  // a mirrored edge
      {{3, 100}, {5, 100}, {9, 56}},
      {{4, 40000}, {5, -39744}},
      {{6, 5000}, {7, 5000}},
      {{8, 100}, {9, -100}},
      {{10, -300}, {11, 44}},
      {},
      {{W - 1, 256}},
      {{12, 1}, {13, 1}},
      {{W - 3, -30}, {W - 2, 150}, {W - 1, 170}, {W - 2, -34}},
  };
  std::vector<TIEContributor> whole;
  for (int32_t x = 0; x < W; ++x) whole.push_back({x, 7});
  l.push_back(whole);
  for (int32_t x = 0; x + 4 < W; x += 3) l.push_back({{x, 30}, {x + 1, 98}, {x + 2, 98}, {x + 3, 30}});
  std::vector<TIEContributorList> lists(l.size());
  for (size_t i = 0; i < l.size(); ++i) lists[i].Items = l[i];
  return lists;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng() % 3 == 0 ? (rng() & 1) * 255 : rng() % 256);
  return v;
}

std::vector<uint8_t> DefinedHorizRow24(const uint8_t* s, const std::vector<TIEContributorList>& lists) {
  std::vector<uint8_t> out;
  for (const auto& l : lists) {
    int32_t sum[3] = {0, 0, 0}, T = 0;
    for (const TIEContributor& c : l.Items) {
      for (int k = 0; k < 3; ++k) sum[k] += c.Weight * s[3 * c.Pixel + k];
      T += c.Weight;
    }
    if (T == 0) T = 256;
    for (int k = 0; k < 3; ++k) out.push_back(uint8_t(IEClampToByte(sum[k] / T)));
  }
  return out;
}

TEST(ResampleRows, HorizontalStepGivesTheDefinedBytes) {
  for (const int32_t W : {37, 64, 301}) {
    const auto lists = OddLists(W);
    const TIEHorizPlan plan = IEPlanHorizontal(lists, W);
    TIEHorizScratch scratch(plan);
    const int32_t W2 = int32_t(lists.size());
    const auto a = RandomBytes(size_t(W) * 3, uint32_t(W)), b = RandomBytes(size_t(W) * 3, uint32_t(W) + 1);
    const auto wantA = DefinedHorizRow24(a.data(), lists), wantB = DefinedHorizRow24(b.data(), lists);
    std::vector<uint8_t> one(size_t(W2) * 3), two0(size_t(W2) * 3), two1(size_t(W2) * 3);
    // Both calls share the plan and the scratch, so the second must not depend on what the first
    // left behind. A null second row asks for one row alone, and the pair must give the same bytes
    // as single rows do.
    IEHorizRows24(a.data(), nullptr, one.data(), nullptr, plan, scratch);
    IEHorizRows24(a.data(), b.data(), two0.data(), two1.data(), plan, scratch);
    for (int32_t x = 0; x < W2; ++x)
      for (int k = 0; k < 3; ++k) {
        const size_t i = size_t(3 * x + k);
        EXPECT_EQ(one[i], wantA[i]) << "width " << W << ", column " << x << ", channel " << k;
        EXPECT_EQ(two0[i], wantA[i]) << "width " << W << ", column " << x << ", first of two";
        EXPECT_EQ(two1[i], wantB[i]) << "width " << W << ", column " << x << ", second of two";
      }
  }
}

TEST(ResampleRows, VerticalAndSingleChannelStepsGiveTheDefinedBytes) {
  const int32_t H = 16, W = 53;  // rows of 53 bytes: three 16-byte strips and a tail
  const auto work = RandomBytes(size_t(W) * H, 5);
  auto lists = OddLists(H);
  lists.push_back({{{-2, 128}, {H + 3, 128}}});  // rows outside the work image are clamped
  for (size_t l = 0; l < lists.size(); ++l) {
    std::vector<uint8_t> got(static_cast<size_t>(W));
    IEVertRow(work.data(), W, H, lists[l], got.data(), W);
    for (int32_t x = 0; x < W; ++x) {
      int32_t sum = 0, T = 0;
      for (const TIEContributor& c : lists[l].Items) {
        sum += c.Weight * work[size_t(IEClamp(c.Pixel, 0, H - 1)) * W + size_t(x)];
        T += c.Weight;
      }
      // A weight sum of 0 shifts the sum as an unsigned number. For weights 100 and -100, bytes 60
      // and 10 give 5000 >> 8 = 19, while 10 and 60 give -5000, which wraps to a huge value and
      // ends at 255.
      const uint8_t want =
          T != 0 ? uint8_t(IEClampToByte(sum / T)) : uint8_t(std::min<uint32_t>(uint32_t(sum) >> 8, 255));
      ASSERT_EQ(got[size_t(x)], want) << "list " << l << ", byte " << x;
    }
  }
  // The horizontal step of one channel treats a weight sum of 0 as the vertical one does.
  const auto row = RandomBytes(static_cast<size_t>(W), 6);
  const auto across = OddLists(W);
  std::vector<uint8_t> got(across.size());
  IEHorizRow8(row.data(), got.data(), int32_t(across.size()), across);
  for (size_t x = 0; x < across.size(); ++x) {
    int32_t sum = 0, T = 0;
    for (const TIEContributor& c : across[x].Items) {
      // The column needs no clamp, since OddLists(W) stays within 0 .. W - 1; the list that
      // reaches outside was added for the vertical step alone.
      sum += c.Weight * row[size_t(c.Pixel)];
      T += c.Weight;
    }
    EXPECT_EQ(got[x], T != 0 ? uint8_t(IEClampToByte(sum / T)) : uint8_t(std::min<uint32_t>(uint32_t(sum) >> 8, 255)))
        << x;
  }
}

}  // namespace
