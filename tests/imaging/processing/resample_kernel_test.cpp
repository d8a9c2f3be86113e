// The kernel resampler and the dispatch of IEResampleBitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "imaging/core/dib/ie_dib_bitmap.h"
#include "imaging/processing/resample/ie_resample.h"
#include "imaging/processing/resample/ie_resample_kernel.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

// Takes only the bytes that hold pixels, so padding at the end of a row stays out of the
// comparisons. A 1-bit row packs eight pixels in a byte and is rounded up: 9 pixels take (9 + 7) /
// 8 = 2 bytes.
std::vector<uint8_t> RowBytes(TIEBitmap& b, int32_t y) {
  const uint8_t* p = static_cast<const uint8_t*>(b.ScanLine(y));
  const int32_t n = b.PixelFormat() == ie1g ? (b.Width() + 7) / 8 : b.Width() * PixelSize(b.PixelFormat());
  return std::vector<uint8_t>(p, p + n);
}

std::vector<uint8_t> AllBytes(TIEBitmap& b) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const auto r = RowBytes(b, y);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// Smooth gradients with noise and hard edges: what a photograph offers a resampler.
void FillPhotoLike(TIEBitmap& b, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < b.Width(); ++x) {
      const int32_t noise = int32_t(rng() % 24) - 12;
      const bool edge = ((x / 97) + (y / 61)) % 2 == 0;
      // The noise runs from -12 to 11 and carries the ramps past the ends of a byte: at x = 0 the
      // sum can be -12, which has to be clamped to 0 rather than wrap to 244.
      p[3 * x + 0] = uint8_t(IEClampToByte(x * 255 / b.Width() + noise));
      p[3 * x + 1] = uint8_t(IEClampToByte(y * 255 / b.Height() - noise));
      p[3 * x + 2] = uint8_t(edge ? 250 : 5);
    }
  }
}

// From 3 to 5 columns the scale is (5 - 1) / (3 - 1) = 2, so target column i reads at i / 2.
// Columns 0, 2 and 4 fall on source columns 0, 1 and 2 and must equal them; columns 1 and 3 fall
// halfway between two.
TEST(ResampleKernel, TriangleThreeToFiveColumnsHitsSourceColumnsAndAverages) {
  auto src = NewImage(Storage::Memory, 3, 2, ie24RGB);
  const uint8_t cols[3] = {10, 101, 250};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) SetBytes(*src, x, y, {cols[x], uint8_t(cols[x] / 2), uint8_t(255 - cols[x])});
  auto dst = NewImage(Storage::Memory, 5, 2, ie24RGB);
  IEResampleBitmap(src.get(), dst.get(), rfTriangle, nullptr, TIEProgressEvent());
  for (int32_t y = 0; y < 2; ++y) {
    EXPECT_EQ(GetBytes(*dst, 0, y), GetBytes(*src, 0, y));
    EXPECT_EQ(GetBytes(*dst, 2, y), GetBytes(*src, 1, y));
    EXPECT_EQ(GetBytes(*dst, 4, y), GetBytes(*src, 2, y));
    for (int32_t t : {1, 3}) {
      const auto a = GetBytes(*src, t / 2, y), b = GetBytes(*src, t / 2 + 1, y), d = GetBytes(*dst, t, y);
      // The integer division drops the fraction just as the kernel does: 10 and 101 give (128 x 10
      // + 128 x 101) / 256 = 55.5, stored as 55.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(d[size_t(k)], (a[size_t(k)] + b[size_t(k)]) / 2) << t << "," << k;
    }
  }
  const auto lists = IEBuildContributors(3, 5, IEResampleFilters[rfTriangle]);
  ASSERT_EQ(lists[1].Count(), 2);
  EXPECT_EQ(lists[1].Items[0].Weight, 128);
  EXPECT_EQ(lists[1].Items[1].Weight, 128);
  ASSERT_EQ(lists[2].Count(), 1);
  EXPECT_EQ(lists[2].Items[0].Pixel, 1);
  EXPECT_EQ(lists[2].Items[0].Weight, 256);
}

TEST(ResampleKernel, EdgesMirrorIntoTheImage) {
  // Shrinking 6 columns to 1: the window reaches far left and right of the centre 0.
  const auto lists = IEBuildContributors(6, 1, IEResampleFilters[rfTriangle]);
  // The two sides mirror differently. Left of the image j reads -j, so column 0 is not repeated;
  // right of it j reads 2N - 1 - j, so the last column is. With N = 6, j = -5 reads column 5 and j
  // = 6 would read 5 too.
  for (const TIEContributor& c : lists[0].Items) {
    EXPECT_GE(c.Pixel, 0);
    EXPECT_LT(c.Pixel, 6);
  }
  // Enlarging with Lanczos3: column 0's window holds -1 and -2, which read columns 1 and 2.
  const auto big = IEBuildContributors(10, 19, IEResampleFilters[rfLanczos3]);
  // The scale is 18 / 9 = 2, so target column 1 is centred at 0.5 and column 17 at 8.5. Lanczos3
  // reaches 3 columns to each side, and the items stand in the order of j, so front and back are
  // the outermost ones.
  std::vector<int32_t> pixels;
  for (const TIEContributor& c : big[1].Items) pixels.push_back(c.Pixel);
  EXPECT_EQ(pixels.front(), 2);  // j = -2 (the weight at j = -3 is 0 and not stored)
  const auto& last = big[17];             // centre 8.5: j runs to 11
  EXPECT_EQ(last.Items.back().Pixel, 8);  // j = 11 reads 2W - 1 - 11 = 8
}

// At equal size the picture must come back byte for byte with each of these filters. The B-spline
// shows that this is no ordinary run of the kernel: its value at 0 is 2/3, so filtering at scale 1
// would blur.
TEST(ResampleKernel, SameSizeIsAnExactCopyWithAlpha) {
  auto src = NewImage(Storage::Memory, 9, 7, ie24RGB);
  FillPattern(*src, 3);
  TIEBitmap* a = src->GetAlphaChannel();
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 9; ++x) a->SetPixel8(x, y, uint8_t(x * 20 + y));
  for (TResampleFilter f : {rfBSpline, rfLanczos3, rfNone, rfBilinear, rfFastLinear}) {
    auto dst = NewImage(Storage::Memory, 9, 7, ie24RGB);
    IEResampleBitmap(src.get(), dst.get(), f, nullptr, TIEProgressEvent());
    EXPECT_EQ(AllBytes(*dst), AllBytes(*src)) << int(f);
    ASSERT_TRUE(dst->HasAlphaChannel());
    EXPECT_EQ(AllBytes(*dst->GetAlphaChannel()), AllBytes(*a)) << int(f);
  }
}

// With a source of one pixel the target keeps what it held. It is filled with a pattern first, so
// that a write of the source colour would be seen.
TEST(ResampleKernel, OnePixelSourceLeavesTargetUntouched) {
  auto src = NewImage(Storage::Memory, 1, 1, ie24RGB);
  SetBytes(*src, 0, 0, {1, 2, 3});
  for (TResampleFilter f : {rfTriangle, rfLanczos3, rfFastLinear, rfBilinear, rfBicubic, rfProjectBW}) {
    auto dst = NewImage(Storage::Memory, 4, 3, ie24RGB);
    FillPattern(*dst, 9);
    const auto before = AllBytes(*dst);
    IEResampleBitmap(src.get(), dst.get(), f, nullptr, TIEProgressEvent());
    EXPECT_EQ(AllBytes(*dst), before) << int(f);
  }
}

// The bytes must not depend on how the rows are shared out or where the pictures are held. A run
// with one band is the reference for the other band counts and for files at both ends.
TEST(ResampleKernel, LanczosIsIdenticalForEveryBandCountAndStorage) {
  auto src = NewImage(Storage::Memory, 1200, 900, ie24RGB);
  FillPhotoLike(*src, 7);
  struct Case {
    int32_t W, H;
  };
  for (Case c : {Case{500, 377}, Case{1611, 1203}}) {
    auto ref = NewImage(Storage::Memory, c.W, c.H, ie24RGB);
    IEResampleKernel24(src.get(), ref.get(), rfLanczos3, nullptr, TIEProgressEvent(), 1);
    const auto expected = AllBytes(*ref);
    for (int32_t bands : {2, 8, 0}) {
      auto dst = NewImage(Storage::Memory, c.W, c.H, ie24RGB);
      IEResampleKernel24(src.get(), dst.get(), rfLanczos3, nullptr, TIEProgressEvent(), bands);
      EXPECT_TRUE(AllBytes(*dst) == expected) << bands << " bands, " << c.W;
    }
    auto fileSrc = NewImage(Storage::File, 1200, 900, ie24RGB);
    ASSERT_EQ(fileSrc->Location(), ieFile);
    EXPECT_TRUE(fileSrc->Assign(src.get()));
    // The location is asked again after Assign, so that the run below is known to read from a file
    // and not from memory.
    ASSERT_EQ(fileSrc->Location(), ieFile);
    auto fileDst = NewImage(Storage::File, c.W, c.H, ie24RGB);
    IEResampleBitmap(fileSrc.get(), fileDst.get(), rfLanczos3, nullptr, TIEProgressEvent());
    EXPECT_TRUE(AllBytes(*fileDst) == expected) << "file source, " << c.W;
  }
}

// Lanczos weights go negative away from the centre, so next to the step sums can leave the range
// of a byte and have to be clamped. The corners lie farther than 3 source columns from the step:
// there white gives 255 x T / T = 255 exactly, whatever the weights' sum T is.
TEST(ResampleKernel, LanczosOvershootIsClampedAndBlackStaysBlack) {
  auto src = NewImage(Storage::Memory, 20, 4, ie24RGB);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 20; ++x) SetBytes(*src, x, y, x < 10 ? std::vector<uint8_t>{0, 0, 0} : std::vector<uint8_t>{255, 255, 255});
  auto dst = NewImage(Storage::Memory, 57, 4, ie24RGB);
  IEResampleBitmap(src.get(), dst.get(), rfLanczos3, nullptr, TIEProgressEvent());
  EXPECT_EQ(GetBytes(*dst, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(GetBytes(*dst, 56, 3), (std::vector<uint8_t>{255, 255, 255}));
}

// Progress counts the rows of both passes, 30 source rows and then 25 target rows, over 55.5. The
// extra half keeps the last value below 100: 100 x 55 / 55.5 = 99.1 gives 99.
TEST(ResampleKernel, ProgressFromBandZeroThenVerticalPass) {
  auto src = NewImage(Storage::Memory, 40, 30, ie24RGB);
  FillPattern(*src);
  auto dst = NewImage(Storage::Memory, 20, 25, ie24RGB);
  std::mutex m;
  std::vector<int32_t> seen;
  std::vector<std::thread::id> threads;
  TIEProgressEvent ev = [&](platform::TObject*, int32_t p) {
    // The lock keeps both lists whole even if a worker thread should call the event; the ids
    // recorded here are what shows that none did.
    std::lock_guard<std::mutex> lock(m);
    seen.push_back(p);
    threads.push_back(std::this_thread::get_id());
  };
  IEResampleKernel24(src.get(), dst.get(), rfTriangle, nullptr, ev, 3);
  ASSERT_FALSE(seen.empty());
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
  EXPECT_EQ(seen.back(), int32_t(100.0 * 55 / 55.5));
  // Band 0's values too come on the calling thread, once the workers let go of the rows.
  for (const std::thread::id& t : threads) EXPECT_EQ(t, std::this_thread::get_id());
  // Eight bands over 5 rows: bands 0 .. 6 are empty, so only the vertical pass reports.
  auto small = NewImage(Storage::Memory, 8, 5, ie24RGB);
  auto out = NewImage(Storage::Memory, 4, 3, ie24RGB);
  seen.clear();
  // The total is 5 + 3 rows, over 8.5, and the vertical pass starts after the 5 source rows. Its
  // rows give 6, 7 and 8 x 100 / 8.5, that is 70, 82 and 94.
  IEResampleKernel24(small.get(), out.get(), rfTriangle, nullptr, ev, 8);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], int32_t(6 * 100.0 / 8.5));
}

// Alpha has to go through the same filter as the colours, so it is compared with the channel
// resampled alone. A target of 13 x 41 shrinks the width and enlarges the height in one run.
TEST(ResampleKernel, AlphaUsesTheSingleChannelFormWithTheSameFilter) {
  auto src = NewImage(Storage::Memory, 30, 20, ie24RGB);
  FillPattern(*src);
  TIEBitmap* a = src->GetAlphaChannel();
  FillPattern(*a, 5);
  auto dst = NewImage(Storage::Memory, 13, 41, ie24RGB);
  IEResampleBitmap(src.get(), dst.get(), rfLanczos3, nullptr, TIEProgressEvent());
  auto alone = NewImage(Storage::Memory, 13, 41, ie8g);
  IEResampleGray8(a, alone.get(), rfLanczos3);
  ASSERT_TRUE(dst->HasAlphaChannel());
  EXPECT_EQ(AllBytes(*dst->GetAlphaChannel()), AllBytes(*alone));
  // The grey form and the three-channel form agree on a grey picture.
  auto gray24 = NewImage(Storage::Memory, 30, 20, ie24RGB);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) {
      const uint8_t v = a->GetPixel8(x, y);
      SetBytes(*gray24, x, y, {v, v, v});
    }
  auto out24 = NewImage(Storage::Memory, 13, 41, ie24RGB);
  IEResampleKernel24(gray24.get(), out24.get(), rfLanczos3, nullptr, TIEProgressEvent(), 1);
  for (int32_t y = 0; y < 41; ++y)
    for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(GetBytes(*out24, x, y)[0], alone->GetPixel8(x, y)) << x << "," << y;
}

// A set bit counts as 255 and a clear one as 0. Filtering needs the values in between, so a target
// made as 1-bit comes back as 24-bit; with rfProjectWB it stays 1-bit.
TEST(ResampleKernel, OneBitSourceGivesGrey) {
  auto src = NewImage(Storage::Memory, 16, 16, ie1g);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) SetBytes(*src, x, y, {uint8_t(x < 8 ? 1 : 0)});
  auto dst = NewImage(Storage::Memory, 31, 9, ie1g);
  IEResampleBitmap(src.get(), dst.get(), rfMitchell, nullptr, TIEProgressEvent());
  ASSERT_EQ(dst->PixelFormat(), ie24RGB);
  EXPECT_EQ(GetBytes(*dst, 0, 4), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(GetBytes(*dst, 30, 4), (std::vector<uint8_t>{0, 0, 0}));
  auto bw = NewImage(Storage::Memory, 8, 8, ie1g);
  IEResampleBitmap(src.get(), bw.get(), rfProjectWB, nullptr, TIEProgressEvent());
  EXPECT_EQ(bw->PixelFormat(), ie1g);
}

// Shrinking by more than 512:1 along a side rounds every weight of the stretched kernel to 0:
// such a target column or row takes the sample at its window's centre, so a flat picture stays
// flat (it came out black) in every form, with every kernel and either way the rows are held.
TEST(ResampleKernel, ShrinkingPast512ToOneKeepsAFlatPicture) {
  struct TSize {
    int32_t W, H, W2, H2;
  };
  // Going from 600 to 2 samples steps 599 source samples at a time, so a kernel value of 1 weighs
  // 256 / 599 = 0.43, which rounds to 0. The sizes put this on the height, on the width, on a
  // picture one column wide, beside a mild 3:1 shrink and beside an enlargement from 3 to 7
  // columns.
  const TSize sizes[] = {{2, 600, 2, 2}, {3000, 10, 2, 10}, {1, 20000, 1, 2}, {20000, 3, 2, 1}, {3, 1100, 7, 2}};
  const TResampleFilter filters[] = {rfTriangle, rfHermite, rfBell,   rfBSpline,
                                     rfLanczos3, rfMitchell, rfNearest, rfLinear};
  for (const TSize& z : sizes)
    for (TResampleFilter f : filters)
      for (TIEPixelFormat pf : {ie24RGB, ie8g, ie1g})
        for (TIEResampleWork work : {TIEResampleWork::Whole, TIEResampleWork::Rows}) {
          SCOPED_TRACE(std::to_string(z.W) + "x" + std::to_string(z.H) + " to " + std::to_string(z.W2) + "x" +
                       std::to_string(z.H2) + ", filter " + std::to_string(int(f)) + ", " + IEPixelFormatName(pf) +
                       (work == TIEResampleWork::Rows ? ", in rows" : ""));
          auto src = NewImage(Storage::Memory, z.W, z.H, pf);
          const std::vector<uint8_t> flat = pf == ie24RGB ? std::vector<uint8_t>{30, 140, 250}
                                            : pf == ie8g  ? std::vector<uint8_t>{140}
                                                          : std::vector<uint8_t>{1};
          for (int32_t y = 0; y < z.H; ++y)
            for (int32_t x = 0; x < z.W; ++x) SetBytes(*src, x, y, flat);
          const TIEPixelFormat out = pf == ie1g ? ie24RGB : pf;
          auto dst = NewImage(Storage::Memory, z.W2, z.H2, out);
          if (pf == ie24RGB)
            IEResampleKernel24(src.get(), dst.get(), f, nullptr, TIEProgressEvent(), 1, work);
          else if (pf == ie8g)
            IEResampleGray8(src.get(), dst.get(), f, work);
          else
            IEResample1Bit(src.get(), dst.get(), f, work);
          const std::vector<uint8_t> want = pf == ie1g ? std::vector<uint8_t>{255, 255, 255} : flat;
          for (int32_t y = 0; y < z.H2; ++y)
            for (int32_t x = 0; x < z.W2; ++x) ASSERT_EQ(GetBytes(*dst, x, y), want) << x << "," << y;
        }
}

// Where a weight is left, the lists are as they were: the centre sample is taken only by a
// window that would otherwise be empty.
TEST(ResampleKernel, CentreSampleOnlyWhereEveryWeightRoundsToZero) {
  const auto lanczos = IEResampleFilters[rfLanczos3];
  // 400:1 keeps the central weights (256 / 400 x k(t) rounds to 1 near the centre).
  for (const TIEContributorList& l : IEBuildContributors(801, 3, lanczos)) {
    // The step is 800 / 2 = 400, so a weight is 0.64 x k(t). It rounds to 1 where k(t) is above
    // about 0.78 and to 0 elsewhere, the shallow negative lobes included, so 1 is the one weight
    // that can be stored.
    ASSERT_FALSE(l.Items.empty());
    for (const TIEContributor& c : l.Items) EXPECT_EQ(c.Weight, 1);
  }
  // 1000:1 keeps none: the centres are columns 0, 1000 and 2000.
  const std::vector<TIEContributorList> far = IEBuildContributors(2001, 3, lanczos);
  const int32_t centres[] = {0, 1000, 2000};
  for (size_t i = 0; i < far.size(); ++i) {
    ASSERT_EQ(far[i].Items.size(), 1u);
    EXPECT_EQ(far[i].Items[0].Pixel, centres[i]);
    // 256 is the full unit, so dividing by the weight sum returns the sample unchanged: 140 x 256
    // / 256 = 140.
    EXPECT_EQ(far[i].Items[0].Weight, 256);
  }
}

TEST(ResampleKernel, KernelValues) {
  EXPECT_EQ(IESinc(0), 1.0L);
  EXPECT_NEAR(double(IEKernelLanczos3(1.0)), 0.0, 1e-15);
  // The box includes +0.5 and leaves out -0.5. A position midway between two samples, such as 2.5,
  // is at +0.5 from sample 2 and at -0.5 from sample 3, so one of them gets a weight and not both.
  EXPECT_EQ(IEKernelBox(0.5), 1.0L);
  EXPECT_EQ(IEKernelBox(-0.5), 0.0L);
  EXPECT_EQ(IEKernelLinear(-1), 0.0L);
  EXPECT_NEAR(double(IEKernelMitchell(0)), 8.0 / 9.0, 1e-15);
  EXPECT_NEAR(double(IEKernelBSpline(0)), 2.0 / 3.0, 1e-15);
  EXPECT_EQ(IEKernelBell(1.5), 0.0L);
  EXPECT_GE(IEGetCoreCount(), 1);
}

}  // namespace

namespace {

// The two passes written plainly from their definition, as the reference of the fast paths.
std::vector<uint8_t> ReferenceKernel24(TIEBitmap& src, int32_t W2, int32_t H2, TResampleFilter f) {
  const int32_t W = src.Width(), H = src.Height();
  const auto hl = IEBuildContributors(W, W2, IEResampleFilters[f]);
  const auto vl = IEBuildContributors(H, H2, IEResampleFilters[f]);
  // The picture between the passes is W2 wide but still H high. It is kept in bytes, so the first
  // pass is clamped and truncated before the second reads it; more precision here would give other
  // results.
  std::vector<uint8_t> work(size_t(W2) * 3 * size_t(H)), out(size_t(W2) * 3 * size_t(H2));
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(src.ScanLine(y));
    for (int32_t x = 0; x < W2; ++x) {
      int32_t sum[3] = {0, 0, 0}, T = 0;
      for (const TIEContributor& c : hl[size_t(x)].Items) {
        for (int k = 0; k < 3; ++k) sum[k] += c.Weight * s[3 * c.Pixel + k];
        T += c.Weight;
      }
      // Weights that cancel out are divided by 256 here, while the vertical pass below treats a
      // sum of 0 another way, so the two cases cannot be merged.
      if (T == 0) T = 256;
      for (int k = 0; k < 3; ++k) work[(size_t(y) * W2 + x) * 3 + k] = uint8_t(IEClampToByte(sum[k] / T));
    }
  }
  for (int32_t y = 0; y < H2; ++y)
    for (int32_t x = 0; x < W2 * 3; ++x) {
      int32_t sum = 0, T = 0;
      for (const TIEContributor& c : vl[size_t(y)].Items) {
        sum += c.Weight * work[size_t(IEClamp(c.Pixel, 0, H - 1)) * W2 * 3 + x];
        T += c.Weight;
      }
      // With a weight sum of 0 the sum is shifted as an unsigned number, so a negative one ends at
      // 255: -100 becomes 4294967196, and shifted by 8 that is 16777215. In the horizontal pass
      // -100 / 256 gives 0.
      out[size_t(y) * W2 * 3 + x] =
          T != 0 ? uint8_t(IEClampToByte(sum / T)) : uint8_t(std::min<uint32_t>(uint32_t(sum) >> 8, 255));
    }
  return out;
}

TEST(ResampleKernel, FastPathsMatchThePlainDefinition) {
  auto src = NewImage(Storage::Memory, 61, 47, ie24RGB);
  std::mt19937 rng(3);
  for (int32_t y = 0; y < 47; ++y) {
    auto* p = static_cast<uint8_t*>(src->ScanLine(y));
    // About a quarter of the bytes are forced to 0 or 255. Such extremes side by side drive
    // filters with negative weights past the ends of a byte, so the clamping is compared as well.
    for (int32_t x = 0; x < 61 * 3; ++x) p[x] = uint8_t(rng() % 4 == 0 ? (rng() & 1) * 255 : rng() % 256);
  }
  struct Case {
    int32_t W2, H2;
  };
  for (TResampleFilter f : {rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell, rfNearest, rfLinear})
    for (Case c : {Case{1, 9}, Case{17, 1}, Case{200, 131}, Case{30, 20}, Case{5, 300}}) {
      auto dst = NewImage(Storage::Memory, c.W2, c.H2, ie24RGB);
      IEResampleKernel24(src.get(), dst.get(), f, nullptr, TIEProgressEvent(), 3);
      EXPECT_TRUE(AllBytes(*dst) == ReferenceKernel24(*src, c.W2, c.H2, f)) << int(f) << " " << c.W2 << "x" << c.H2;
    }
}

}  // namespace

namespace {

TEST(ResampleKernel, OtherFormatsComeBackAs24Bit) {
  auto ref24 = NewImage(Storage::Memory, 12, 9, ie24RGB);
  FillPattern(*ref24);
  auto expected = NewImage(Storage::Memory, 7, 5, ie24RGB);
  IEResampleBitmap(ref24.get(), expected.get(), rfTriangle, nullptr, TIEProgressEvent());
  auto src = NewImage(Storage::Memory, 12, 9, ie32RGB);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      const auto p = GetBytes(*ref24, x, y);
      SetBytes(*src, x, y, {p[0], p[1], p[2], 0});
    }
  for (TResampleFilter f : {rfTriangle, rfBilinear}) {  // bilinear falls back to the triangle kernel
    auto dst = NewImage(Storage::Memory, 7, 5, ie32RGB);
    IEResampleBitmap(src.get(), dst.get(), f, nullptr, TIEProgressEvent());
    // The format is settled before the bytes are compared, as AllBytes takes its row length from
    // it: 7 x 3 = 21 bytes, not 28.
    ASSERT_EQ(dst->PixelFormat(), ie24RGB) << int(f);
    EXPECT_EQ(AllBytes(*dst), AllBytes(*expected)) << int(f);
  }
}

}  // namespace

namespace {

// Rows are copied and compared one at a time through ScanLine, over 50 x 3 = 150 and 21 x 3 = 63
// bytes, so the test does not depend on the row order or padding of either class.
TEST(ResampleKernel, DIBSectionsServeAsSourceAndTarget) {
  auto src = NewImage(Storage::Memory, 50, 30, ie24RGB);
  FillPattern(*src);
  auto expected = NewImage(Storage::Memory, 21, 44, ie24RGB);
  IEResampleFiltered(src.get(), expected.get(), rfMitchell, nullptr, TIEProgressEvent());
  TIEDibbitmap dibSrc, dibDst;
  ASSERT_TRUE(dibSrc.Allocate(50, 30, ie24RGB));
  ASSERT_TRUE(dibDst.Allocate(21, 44, ie24RGB));
  for (int32_t y = 0; y < 30; ++y) std::memcpy(dibSrc.ScanLine(y), src->ScanLine(y), 150);
  IEResampleFiltered(&dibSrc, &dibDst, rfMitchell, nullptr, TIEProgressEvent());
  for (int32_t y = 0; y < 44; ++y)
    ASSERT_EQ(std::memcmp(dibDst.ScanLine(y), expected->ScanLine(y), 63), 0) << y;
}

}  // namespace

namespace {

TEST(ResampleKernel, PoolGivesTheSameBytesAndProgressAsOneThread) {
  auto src = NewImage(Storage::Memory, 300, 211, ie24RGB);
  FillPhotoLike(*src, 11);
  struct Case {
    int32_t W, H;
  };
  for (const Case c : {Case{97, 64}, Case{701, 453}}) {
    std::vector<int32_t> serial, pooled;  // percent values passed
    // The recorder appends without a lock, which relies on the event coming on the calling thread,
    // as ProgressFromBandZeroThenVerticalPass checks. It holds a reference, so the vector must
    // outlive the event.
    auto record = [](std::vector<int32_t>& into) {
      return TIEProgressEvent([&into](platform::TObject*, int32_t p) { into.push_back(p); });
    };
    auto ref = NewImage(Storage::Memory, c.W, c.H, ie24RGB);
    IEResampleKernel24(src.get(), ref.get(), rfLanczos3, nullptr, record(serial), 1);
    // A file-backed target is written by the calling thread alone; a memory one by the pool.
    for (Storage s : {Storage::Memory, Storage::File}) {
      auto dst = NewImage(s, c.W, c.H, ie24RGB);
      ASSERT_EQ(dst->Location(), LocationOf(s));
      pooled.clear();
      IEResampleKernel24(src.get(), dst.get(), rfLanczos3, nullptr, record(pooled), 8);
      EXPECT_TRUE(AllBytes(*dst) == AllBytes(*ref)) << StorageName(s) << " " << c.W;
      // The vertical pass reports each of its values once, in order, however it is shared.
      std::vector<int32_t> vertical;
      for (int32_t y = 0; y < c.H; ++y) {
        // The count goes on from the 211 source rows. For 64 target rows the first value is 212 x
        // 100 / 275.5 = 76.9, so 76, and the last is 275 x 100 / 275.5 = 99.8, so 99.
        const auto p = int32_t((211 + y + 1) * (100.0 / (211 + c.H + 0.5)));
        if (vertical.empty() || vertical.back() != p) vertical.push_back(p);
      }
      // Band 0 of eight (rows 0 .. 25) reports first, each value once and in order.
      std::vector<int32_t> bandZero;
      for (int32_t y = 0; y < 211 / 8; ++y) {
        // Each row of band 0 counts as eight, standing for the other bands too. For 64 target rows
        // its last value is 201 x 100 / 275.5 = 72.9, below the 76 at which the vertical pass
        // starts.
        const auto p = int32_t((8 * y + 1) * (100.0 / (211 + c.H + 0.5)));
        if (bandZero.empty() || bandZero.back() != p) bandZero.push_back(p);
      }
      ASSERT_GE(pooled.size(), bandZero.size());
      EXPECT_TRUE(std::equal(bandZero.begin(), bandZero.end(), pooled.begin())) << StorageName(s) << " " << c.W;
      // Just the tail is compared, because the horizontal part differs: one band advances the
      // count by one per row, eight bands by eight.
      for (const auto* seen : {&serial, &pooled}) {
        ASSERT_GE(seen->size(), vertical.size());
        EXPECT_TRUE(std::equal(vertical.begin(), vertical.end(), seen->end() - int64_t(vertical.size())))
            << StorageName(s) << " " << c.W;
      }
    }
  }
}

}  // namespace
