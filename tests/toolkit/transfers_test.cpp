// The stretch and resample transfers and their inner routines.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "test_bitmaps.h"
#include "common/test_paths.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/class_list.h"
#include "toolkit/cpu_features.h"
#include "toolkit/interpolate_quad.h"
#include "toolkit/kernels.h"
#include "toolkit/resamplers.h"
#include "toolkit/transfers.h"
#include "toolkit_startup.h"

namespace {

using namespace toolkit;
using namespace toolkit_test;

// An empty callback for the operations that call none. With toCustom it makes the transfer store
// the pixel, as a kernel test below checks.
const TTransferCallback NoCallback;

// A file that cannot be opened gives an empty vector, which the size check in LoadRGBA then
// reports.
std::vector<uint8_t> ReadBytes(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Raw RGBA bytes as ImageMagick writes them.
void LoadRGBA(TBT32Bitmap& B, const std::vector<uint8_t>& Bytes) {
  // Four bytes per pixel. A failed ASSERT returns from this helper only, so the calling test goes
  // on with the bitmap as it was.
  ASSERT_EQ(Bytes.size(), static_cast<size_t>(B.Width() * B.Height() * 4));
  for (int32_t i = 0; i < B.Width() * B.Height(); ++i)
    B.Bits()[i] = Color32(Bytes[4 * i], Bytes[4 * i + 1], Bytes[4 * i + 2], Bytes[4 * i + 3]);
}

// The class list holds class references, so a kernel is made through Create and cast down to its
// base. The returned pointer owns it; a class that is no kernel would give null.
std::unique_ptr<TCustomKernel> NewKernel(platform::TClass C) {
  return std::unique_ptr<TCustomKernel>(dynamic_cast<TCustomKernel*>(C->Create(nullptr)));
}

TEST(TransferNearest, TripleSizeEqualsImageMagickPointSampling) {
  TBT32Bitmap src(7, 5), want(21, 15), dst(21, 15);
  LoadRGBA(src, ReadBytes(testing_support::FixturePath("toolkit/nearest_src_7x5.rgba")));
  LoadRGBA(want, ReadBytes(testing_support::FixturePath("toolkit/nearest_x3_21x15.rgba")));
  // 7 x 3 = 21 and 5 x 3 = 15, so each source pixel must fill a block of 3 x 3.
  TransferNearest(&dst, MakeRect(0, 0, 21, 15), MakeRect(0, 0, 21, 15), &src, MakeRect(0, 0, 7, 5),
                  TTransferOp::toOpaque, NoCallback);
  EXPECT_EQ(DiffInside(dst, want, MakeRect(0, 0, 21, 15)), "");
}

TEST(TransferNearest, EqualSizesCopyTheClippedBlockAndBadSourceRaises) {
  std::mt19937 rng(1);
  TBT32Bitmap src(8, 8), dst(8, 8);
  FillRandom(src, rng);
  // Destination and source rectangles are both 6 x 6, which makes this a plain copy. The clip
  // reaches above and below the destination rectangle, so rows 0 and 7 must stay untouched as
  // well.
  TransferNearest(&dst, MakeRect(2, 1, 8, 7), MakeRect(3, 0, 6, 8), &src, MakeRect(0, 2, 6, 8),
                  TTransferOp::toOpaque, NoCallback);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      // Source column = x - 2 + 0 and source row = y - 1 + 2, so destination (3, 1) shows source
      // (1, 2). Pixels outside keep the 0 of a new bitmap.
      const bool inside = x >= 3 && x < 6 && y >= 1 && y < 7;
      EXPECT_EQ(BT32BitmapPixel(&dst, x, y), inside ? BT32BitmapPixel(&src, x - 2, y + 1) : 0u) << x << "," << y;
    }
  try {
    // The right edge 9 lies outside the source, which is 8 wide. Such a rectangle raises, whereas
    // a reversed or empty one inside the source transfers nothing.
    TransferNearest(&dst, MakeRect(0, 0, 4, 4), MakeRect(0, 0, 4, 4), &src, MakeRect(0, 0, 9, 4),
                    TTransferOp::toOpaque, NoCallback);
    FAIL() << "no exception";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid SrcRect");
  }
}

TEST(TransferNearest, OnePixelWideDestinationTakesTheMiddleColumn) {
  std::mt19937 rng(2);
  TBT32Bitmap src(9, 3), dst(1, 6);
  FillRandom(src, rng);
  // The source columns are 2 to 7. With one destination column the middle is (2 + 8 - 1) / 2 = 4,
  // and each of the three rows is shown twice.
  TransferNearest(&dst, MakeRect(0, 0, 1, 6), MakeRect(0, 0, 1, 6), &src, MakeRect(2, 0, 8, 3),
                  TTransferOp::toOpaque, NoCallback);
  for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(BT32BitmapPixel(&dst, 0, y), BT32BitmapPixel(&src, 4, y / 2)) << y;
}

TEST(TransferBilinear, TwoColumnsToFourWithPixelCentres) {
  // The exact values below belong to the variant bound when SSE is present.
  if (!CurrentCPUFeatures().Contains(TCPUFeature::cfSSE)) GTEST_SKIP() << "the lane variant is not bound";
  const TColor32 l = Color32(200, 200, 200), r = Color32(40, 40, 40);
  TBT32Bitmap src(2, 2), dst(4, 4);
  for (int32_t y = 0; y < 2; ++y) {
    *BT32BitmapPixelPtr(&src, 0, y) = l;
    *BT32BitmapPixelPtr(&src, 1, y) = r;
  }
  // Column 1 has its centre at 1.5 x 2 / 4 = 0.75 in the source, a quarter of the way from the
  // left centre at 0.5 to the right one at 1.5. That gives 200 x 192 / 256 + 40 x 64 / 256 = 160.
  // Column 0 falls left of the first centre and takes that pixel whole.
  TransferBilinear(&dst, MakeRect(0, 0, 4, 4), MakeRect(0, 0, 4, 4), &src, MakeRect(0, 0, 2, 2),
                   TTransferOp::toOpaque, NoCallback);
  // Weights 256, 192, 64 and 0 for the left pixel; 256 and 0 select a pixel exactly.
  const TColor32 want[4] = {l, Color32(160, 160, 160), Color32(80, 80, 80), r};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(BT32BitmapPixel(&dst, x, y), want[x]) << x << "," << y;
}

TEST(InterpolateQuad, LaneVariantUsesWeightsUnclamped) {
  const TColor32 up[2] = {0xFF10E080, 0x0020F000}, lo[2] = {0x80808080, 0x40404040};
  // The first weight belongs to the left pixel and the second to the upper row. 256 is the full
  // weight, so this picks the upper left pixel and 0, 0 picks the lower right one.
  EXPECT_EQ(InterpolateQuadMMX(256, 256, up, lo), up[0]);
  EXPECT_EQ(InterpolateQuadMMX(0, 0, up, lo), lo[1]);
  // Per channel: top = (l*wx + r*(256-wx)) >> 8, then the same vertically.
  const TColor32 k = InterpolateQuadMMX(128, 256, up, lo);
  // With 256 vertically only the upper row counts. Red becomes (0x10 x 128 + 0x20 x 128) >> 8 =
  // 0x18, and alpha 255 x 128 >> 8 = 127, rounded down.
  EXPECT_EQ(k, Color32((0x10 + 0x20) / 2, (0xE0 + 0xF0) / 2, (0x80 + 0x00) / 2, (0xFF + 0x00) / 2));
}

TEST(BuildKernelMapping, BoxAtEqualSizesAndOnePixelSource) {
  TBoxKernel box;
  // The first two pairs are the destination's range and the clip, the third is the source's range.
  // Five pixels from five need one tap each, starting at source position 3.
  const TMappingTable same = BuildKernelMapping(0, 5, 0, 5, 3, 8, &box);
  ASSERT_EQ(same.size(), 5u);
  for (int32_t i = 0; i < 5; ++i) {
    ASSERT_EQ(same[i].size(), 1u) << i;
    EXPECT_EQ(same[i][0].Pos, 3 + i);
    EXPECT_EQ(same[i][0].Weight, 256);
  }
  // The table has an entry for each pixel of the clip 2 to 6, not of the whole destination, so
  // four clusters come back for seven pixels. All of them can only read source pixel 4.
  const TMappingTable one = BuildKernelMapping(0, 7, 2, 6, 4, 5, &box);
  ASSERT_EQ(one.size(), 4u);
  for (const TCluster& c : one) {
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].Pos, 4);
    EXPECT_EQ(c[0].Weight, 256);
  }
  // A source range without pixels gives an empty table rather than clusters without taps.
  EXPECT_TRUE(BuildKernelMapping(0, 7, 0, 7, 4, 4, &box).empty());
}

TEST(BuildKernelMapping, EveryClusterSumsTo256InsideTheSource) {
  for (int32_t k = 0; k < KernelClassList->Count(); ++k) {
    auto kernel = NewKernel(KernelClassList->Items(k));
    // Enlarging, strong reduction and two nearly equal sizes, since the number of taps and the
    // rounding of their weights differ between them.
    for (auto [src, dst] : {std::pair{20, 60}, std::pair{60, 7}, std::pair{3, 4}, std::pair{50, 49}}) {
      const TMappingTable t = BuildKernelMapping(0, dst, 0, dst, 5, 5 + src, kernel.get());
      ASSERT_EQ(t.size(), static_cast<size_t>(dst));
      for (const TCluster& c : t) {
        int32_t sum = 0;
        for (const TPointRec& p : c) {
          sum += p.Weight;
          // Near the edges a kernel reaches past the source range, yet no tap may lie outside it,
          // or the transfer would read pixels beyond the source rectangle.
          EXPECT_GE(p.Pos, 5);
          EXPECT_LT(p.Pos, 5 + src);
        }
        // 256 stands for a weight of one. A cluster with another sum would brighten or darken even
        // a flat area.
        EXPECT_EQ(sum, 256) << kernel->ClassName() << " " << src << "->" << dst;
      }
    }
  }
}

TEST(TransferKernel, ClippedLanczosMatchesTheUnclippedResult) {
  // The taps of the first clipped column lie left of those of later columns: the row
  // buffer must start at the leftmost tap of all.
  std::mt19937 rng(3);
  TBT32Bitmap src(40, 12), full(60, 30), clipped(60, 30);
  FillRandom(src, rng);
  TLanczosKernel lanczos;
  // The source rectangle is columns 10 to 30 of a bitmap 40 wide. Both calls map the same
  // rectangles and differ only in the clip, so columns 4 to 60 must agree pixel for pixel.
  TransferKernel(&full, MakeRect(0, 0, 60, 30), MakeRect(0, 0, 60, 30), &src, MakeRect(10, 0, 30, 12), &lanczos,
                 TTransferOp::toOpaque, NoCallback);
  TransferKernel(&clipped, MakeRect(0, 0, 60, 30), MakeRect(4, 0, 60, 30), &src, MakeRect(10, 0, 30, 12), &lanczos,
                 TTransferOp::toOpaque, NoCallback);
  EXPECT_EQ(DiffInside(full, clipped, MakeRect(4, 0, 60, 30)), "");
  // Column 3 lies just left of the clip and must keep the 0 of a new bitmap.
  EXPECT_EQ(BT32BitmapPixel(&clipped, 3, 5), 0u);
}

TEST(TransferKernel, BlendWithMasterAlphaZeroLeavesTheDestination) {
  std::mt19937 rng(4);
  TBT32Bitmap src(6, 6), dst(9, 9), before(9, 9);
  FillRandom(src, rng);
  FillRandom(dst, rng);
  // 81 is the 9 x 9 pixels of the destination, kept for the comparison after the transfer.
  std::copy(dst.Bits(), dst.Bits() + 81, before.Bits());
  src.MasterAlpha = 0;
  TMitchellKernel k;
  TransferKernel(&dst, MakeRect(0, 0, 9, 9), MakeRect(0, 0, 9, 9), &src, MakeRect(0, 0, 6, 6), &k,
                 TTransferOp::toBlend, NoCallback);
  EXPECT_EQ(DiffInside(dst, before, MakeRect(0, 0, 9, 9)), "");
}

TEST(TransferKernel, CustomWithoutCallbackStoresAndCallbackSeesEveryPixel) {
  TBT32Bitmap src(3, 3), dst(5, 5);
  FillConstant(src, 0xFF336699);
  src.MasterAlpha = 77;
  TBoxKernel box;
  TransferKernel(&dst, MakeRect(0, 0, 5, 5), MakeRect(0, 0, 5, 5), &src, MakeRect(0, 0, 3, 3), &box,
                 TTransferOp::toCustom, NoCallback);
  // The colour is stored as it is: the master alpha of 77 is not applied to it, only handed to a
  // callback.
  EXPECT_EQ(BT32BitmapPixel(&dst, 4, 4), 0xFF336699u);
  int32_t calls = 0;
  TTransferCallback cb([&](TColor32 F, TColor32& B, uint32_t M) {
    ++calls;
    EXPECT_EQ(M, 77u);
    B = F ^ 0xFFFFFFFF;
  });
  // The clip leaves 4 x 4 pixels, hence 16 calls. The callback writes through B, and 0xFF336699
  // with all bits flipped is 0x00CC9966.
  TransferKernel(&dst, MakeRect(0, 0, 5, 5), MakeRect(1, 1, 5, 5), &src, MakeRect(0, 0, 3, 3), &box,
                 TTransferOp::toCustom, cb);
  EXPECT_EQ(calls, 16);
  EXPECT_EQ(BT32BitmapPixel(&dst, 2, 2), 0x00CC9966u);
}

TEST(TransferDraft, HalvingAveragesEachTwoByTwoBlockDownwards) {
  std::mt19937 rng(5);
  TBT32Bitmap src(16, 12), dst(8, 6);
  FillRandom(src, rng);
  TLinearKernel k;
  TransferDraft(&dst, MakeRect(0, 0, 8, 6), MakeRect(0, 0, 8, 6), &src, MakeRect(0, 0, 16, 12), &k,
                TTransferOp::toOpaque, NoCallback);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      TColor32 want = 0;
      // Each channel is averaged by itself, and the division drops the fraction: a sum of 7 over
      // four pixels gives 1.
      for (int s = 0; s < 32; s += 8) {
        uint32_t sum = 0;
        for (int32_t dy = 0; dy < 2; ++dy)
          for (int32_t dx = 0; dx < 2; ++dx) sum += (BT32BitmapPixel(&src, 2 * x + dx, 2 * y + dy) >> s) & 0xFF;
        want |= (sum / 4) << s;
      }
      EXPECT_EQ(BT32BitmapPixel(&dst, x, y), want) << x << "," << y;
    }
}

TEST(TransferDraft, ThreeToTwoAveragesBlocksOfOneAndTwo) {
  TBT32Bitmap src(3, 1), dst(2, 1);
  src.Bits()[0] = Color32(10, 10, 10, 10);
  src.Bits()[1] = Color32(100, 100, 100, 100);
  src.Bits()[2] = Color32(201, 201, 201, 201);
  TLinearKernel k;
  // The step is 1.5 source pixels, so the boundary falls between pixels 0 and 1: the first block
  // holds pixel 0 alone, the second holds pixels 1 and 2. (100 + 201) / 2 = 150.5 becomes 150.
  TransferDraft(&dst, MakeRect(0, 0, 2, 1), MakeRect(0, 0, 2, 1), &src, MakeRect(0, 0, 3, 1), &k,
                TTransferOp::toOpaque, NoCallback);
  EXPECT_EQ(dst.Bits()[0], Color32(10, 10, 10, 10));
  EXPECT_EQ(dst.Bits()[1], Color32(150, 150, 150, 150));
}

TEST(TransferDraft, OnePixelDestinationSideWithoutPixelCentresUsesTheKernel) {
  // Enlarging vertically while the destination is one pixel wide: the bilinear
  // mapping would divide by zero without pixel-centre mapping.
  std::mt19937 rng(6);
  TBT32Bitmap src(4, 2), draft(1, 4), kernel(1, 4);
  FillRandom(src, rng);
  TLinearKernel k;
  // The setting is global and shared with the other tests, so it is put back before the
  // comparison.
  PixelCenterMapping = false;
  TransferDraft(&draft, MakeRect(0, 0, 1, 4), MakeRect(0, 0, 1, 4), &src, MakeRect(0, 0, 4, 2), &k,
                TTransferOp::toOpaque, NoCallback);
  // The kernel transfer with the same arguments is the reference that the draft transfer has to
  // equal here.
  TransferKernel(&kernel, MakeRect(0, 0, 1, 4), MakeRect(0, 0, 1, 4), &src, MakeRect(0, 0, 4, 2), &k,
                 TTransferOp::toOpaque, NoCallback);
  PixelCenterMapping = true;
  EXPECT_EQ(DiffInside(draft, kernel, MakeRect(0, 0, 1, 4)), "");
}

TEST(AverageBlock, VariantsAgreeAlsoBeyondTheLaneLimit) {
  std::mt19937 rng(7);
  const TAverageBlockProc variants[] = {AverageBlockPortable, AverageBlockMMX, AverageBlockPrefetch};
  // The widths lie on both sides of 256 and also far above it, with three rows each. White pixels
  // drive the channel sums to their maximum, random ones show errors in single channels.
  for (int32_t w : {1, 2, 3, 256, 257, 258, 300, 1000}) {
    for (bool white : {true, false}) {
      std::vector<TColor32> px(static_cast<size_t>(w) * 3);
      for (auto& p : px) p = white ? 0xFFFFFFFF : static_cast<uint32_t>(rng());
      // The last argument is the distance between rows in bytes, so w * 4 means rows stored
      // without a gap.
      const TColor32 want = AverageBlockPortable(w, 3, px.data(), w * 4);
      for (TAverageBlockProc v : variants) EXPECT_EQ(v(w, 3, px.data(), w * 4), want) << w;
    }
  }
  const TColor32 two[2] = {0x000000FF, 0x00000000};
  // 255 / 2 = 127.5 is cut to 0x7F, not rounded up.
  EXPECT_EQ(AverageBlockPortable(2, 1, two, 8), 0x7Fu);
  const TColor32 one = 0x12345678;
  for (TAverageBlockProc v : variants) EXPECT_EQ(v(1, 1, &one, 4), one);
}

TEST(TransferKernel, ConstantImageStaysConstantUnderEveryKernel) {
  const TColor32 c = 0x80C04020;
  TBT32Bitmap src(11, 9);
  FillConstant(src, c);
  for (int32_t k = 0; k < KernelClassList->Count(); ++k) {
    auto kernel = NewKernel(KernelClassList->Items(k));
    for (auto [dw, dh] : {std::pair{31, 20}, std::pair{4, 3}, std::pair{1, 1}, std::pair{11, 40}}) {
      TBT32Bitmap dst(dw, dh);
      // A flat image must come back exactly, because the weights of each cluster sum to 256. This
      // also covers kernels with negative weights, whose partial sums could leave the range of a
      // channel. The source rectangle begins at (1, 1), away from the bitmap's corner.
      TransferKernel(&dst, MakeRect(0, 0, dw, dh), MakeRect(0, 0, dw, dh), &src, MakeRect(1, 1, 10, 9),
                     kernel.get(), TTransferOp::toOpaque, NoCallback);
      for (int32_t i = 0; i < dw * dh; ++i) {
        ASSERT_EQ(dst.Bits()[i], c) << kernel->ClassName() << " " << dw;
      }
    }
  }
}

// Random rectangles and clips: nothing is written outside the clip, and clipping does
// not change what is written inside it. Run under AddressSanitizer this also checks
// every read stays inside the source.
TEST(Transfers, RandomRectanglesAndClips) {
  // The fixed seed gives the same sequence of cases at each run, so a reported iteration can be
  // repeated.
  std::mt19937 rng(8);
  auto uni = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  std::vector<std::unique_ptr<TCustomKernel>> kernels;
  for (int32_t k = 0; k < KernelClassList->Count(); ++k) kernels.push_back(NewKernel(KernelClassList->Items(k)));
  for (int32_t iter = 0; iter < 400; ++iter) {
    TBT32Bitmap src(uni(1, 40), uni(1, 40));
    FillRandom(src, rng);
    const int32_t sl = uni(0, src.Width() - 1), st = uni(0, src.Height() - 1);
    // Right and bottom are at least one beyond left and top and at most the bitmap's size, so the
    // source rectangle is valid and has at least one pixel.
    const TRect sr = MakeRect(sl, st, uni(sl + 1, src.Width()), uni(st + 1, src.Height()));
    const int32_t dw = uni(1, 50), dh = uni(1, 50);
    // The destination rectangle may begin up to 10 pixels outside the bitmap, end beyond it, or
    // miss it altogether when it starts at dw or dh.
    const int32_t dl = uni(-10, dw), dt = uni(-10, dh);
    const TRect dr = MakeRect(dl, dt, dl + uni(1, 70), dt + uni(1, 70));
    const int32_t cl = uni(-5, dw), ct = uni(-5, dh);
    // A width or height of 0 is allowed, so some clips are empty and must leave the bitmap
    // untouched.
    const TRect clip = MakeRect(cl, ct, cl + uni(0, 60), ct + uni(0, 60));
    TRect inside;
    // The writable area is what the clip, the bitmap and the destination rectangle have in common;
    // both checks below rest on it.
    IntersectRects(inside, clip, MakeRect(0, 0, dw, dh));
    IntersectRects(inside, inside, dr);
    TCustomKernel* kernel = kernels[iter % kernels.size()].get();
    PixelCenterMapping = iter % 3 != 0;
    // The bilinear transfer needs two neighbouring pixels in each direction, so it is left out for
    // sources one pixel wide or high.
    const bool bilinearOk = sr.Right - sr.Left > 1 && sr.Bottom - sr.Top > 1;
    for (int routine = 0; routine < 4; ++routine) {
      if (routine == 1 && !bilinearOk) continue;
      TBT32Bitmap whole(dw, dh), part(dw, dh);
      auto run = [&](TBT32Bitmap& d, const TRect& c) {
        switch (routine) {
          case 0: TransferNearest(&d, dr, c, &src, sr, TTransferOp::toOpaque, NoCallback); break;
          case 1: TransferBilinear(&d, dr, c, &src, sr, TTransferOp::toOpaque, NoCallback); break;
          case 2: TransferKernel(&d, dr, c, &src, sr, kernel, TTransferOp::toOpaque, NoCallback); break;
          case 3: TransferDraft(&d, dr, c, &src, sr, kernel, TTransferOp::toOpaque, NoCallback); break;
        }
      };
      // The bitmap is at most 50 x 50, so this clip cuts nothing off and gives the reference for
      // the clipped run.
      run(whole, MakeRect(-100, -100, 200, 200));
      run(part, clip);
      // The other operations go through the same clipping; here only their reads and
      // writes are of interest.
      const TTransferOp ops[] = {TTransferOp::toBlend, TTransferOp::toTransparent, TTransferOp::toCustom};
      const TTransferOp op = ops[iter % 3];
      TTransferCallback cb([](TColor32 F, TColor32& B, uint32_t) { B ^= F; });
      TBT32Bitmap other(dw, dh);
      switch (routine) {
        case 0: TransferNearest(&other, dr, clip, &src, sr, op, cb); break;
        case 1: TransferBilinear(&other, dr, clip, &src, sr, op, cb); break;
        case 2: TransferKernel(&other, dr, clip, &src, sr, kernel, op, cb); break;
        case 3: TransferDraft(&other, dr, clip, &src, sr, kernel, op, cb); break;
      }
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) {
          const bool in = x >= inside.Left && x < inside.Right && y >= inside.Top && y < inside.Bottom;
          // Both bitmaps start as zeros, so another value out here is a stray write.
          if (!in) {
            ASSERT_EQ(BT32BitmapPixel(&part, x, y), 0u) << "routine " << routine << " iter " << iter;
          }
        }
      // Box averages depend on where the clip starts; the other routines do not.
      if (routine != 3 && !RectIsEmpty(inside)) {
        ASSERT_EQ(DiffInside(whole, part, inside), "") << "routine " << routine << " iter " << iter;
      }
    }
  }
  PixelCenterMapping = true;
}

}  // namespace

namespace {

// A reversed or empty source rectangle inside the source bitmap transfers nothing (the box
// average took (5, 0, 4, 10) for a reduction and divided by a block of no pixels; a right or
// bottom edge at -2^31 made a width that overflowed to a huge one).
TEST(Transfers, ReversedAndEmptySourceRectanglesTransferNothing) {
  std::mt19937 rng(31);
  TBT32Bitmap src(10, 10);
  FillRandom(src, rng);
  TLinearKernel k;
  // Reversed and empty in either direction, empty in both, and with an edge at the lowest 32-bit
  // value, where right minus left does not fit 32 bits.
  for (const TRect& sr : {MakeRect(5, 0, 4, 10), MakeRect(0, 5, 10, 4), MakeRect(5, 5, 5, 5), MakeRect(3, 0, 3, 10),
                          MakeRect(5, 0, INT32_MIN, 10), MakeRect(0, 5, 10, INT32_MIN)})
    for (int routine = 0; routine < 4; ++routine) {
      SCOPED_TRACE("routine " + std::to_string(routine) + " from " + std::to_string(sr.Left) + "," +
                   std::to_string(sr.Top) + "," + std::to_string(sr.Right) + "," + std::to_string(sr.Bottom));
      TBT32Bitmap dst(2, 2);
      // A pattern other than 0 tells an untouched destination from one that was cleared.
      FillConstant(dst, 0x01020304);
      const TRect d = MakeRect(0, 0, 2, 2);
      switch (routine) {
        case 0: TransferNearest(&dst, d, d, &src, sr, TTransferOp::toOpaque, NoCallback); break;
        case 1: TransferBilinear(&dst, d, d, &src, sr, TTransferOp::toOpaque, NoCallback); break;
        case 2: TransferKernel(&dst, d, d, &src, sr, &k, TTransferOp::toOpaque, NoCallback); break;
        case 3: TransferDraft(&dst, d, d, &src, sr, &k, TTransferOp::toOpaque, NoCallback); break;
      }
      for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(dst.Bits()[i], 0x01020304u) << i;
    }
}

// Box averages of very wide reductions and very large blocks: the 16.16 step of a reduction
// by 65536 no longer fits 32 bits, and above 2^24 pixels a block's reciprocal is 0 and its
// sums pass 2^32 (both gave black).
TEST(TransferDraft, HugeReductionsAndBlocksAverageTheirPixels) {
  TBT32Bitmap src(131072, 1), dst(2, 1);
  FillConstant(src, 0xFF204060);
  TLinearKernel k;
  // Each of the two pixels averages 65536 columns. In 16.16 form that step is 65536 x 65536 =
  // 2^32.
  TransferDraft(&dst, MakeRect(0, 0, 2, 1), MakeRect(0, 0, 2, 1), &src, MakeRect(0, 0, 131072, 1), &k,
                TTransferOp::toOpaque, NoCallback);
  EXPECT_EQ(dst.Bits()[0], 0xFF204060u);
  EXPECT_EQ(dst.Bits()[1], 0xFF204060u);
  // One row read again and again (a pitch of 0) stands for a block of 4097 x 4097 pixels.
  std::vector<TColor32> row(4097, 0xFF808040);
  // One black, fully transparent pixel in each row keeps the block from being flat, so a routine
  // that merely returned a pixel of it would fail.
  row[0] = 0x00000000;
  // Every channel's sum over 4097 rows of 4096 pixels of c and one of 0, divided plainly.
  const uint64_t n = 4097ull * 4097ull;
  // For 255 this gives 255 x 4096 / 4097, about 254.94 and thus 254; 0x80 becomes 127 and 0x40
  // becomes 63.
  auto avg = [&](uint64_t c) { return (c * 4096ull * 4097ull) / n; };
  const TColor32 want = TColor32((avg(0xFF) << 24) | (avg(0x80) << 16) | (avg(0x80) << 8) | avg(0x40));
  for (TAverageBlockProc v : {AverageBlockPortable, AverageBlockMMX, AverageBlockPrefetch})
    EXPECT_EQ(v(4097, 4097, row.data(), 0), want);
  const TColor32 one = 0xFF808040;
  for (TAverageBlockProc v : {AverageBlockPortable, AverageBlockMMX, AverageBlockPrefetch}) {
    // 2^25 rows of one pixel: an alpha of 255 alone sums to more than 2^32, yet the average must
    // be the pixel itself. The block of width 0 below it returns 0 and divides by nothing.
    EXPECT_EQ(v(1, 1 << 25, &one, 0), one);
    EXPECT_EQ(v(0, 5, &one, 4), 0u);
  }
}

// What each transfer stores for each operation: toBlend blends what toOpaque would store
// into the destination with the source's master alpha, in the form of the source's combine
// kind (the unscaled and nearest transfers blend whole rows, without the master alpha when it
// is 255 or more; a master alpha above 255 is opaque, where it read past the blend tables);
// toTransparent stores what differs from the source's outer colour.
TEST(Transfers, OperationsCombineWhatTheOpaqueTransferStores) {
  std::mt19937 rng(32);
  TBT32Bitmap src(8, 6);
  FillRandom(src, rng);
  src.OuterColor = 0x80112233;
  // The left half has the outer colour, so toTransparent finds pixels to leave out at each of the
  // sizes tested. The check on kept further down makes sure of it.
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 4; ++x) *BT32BitmapPixelPtr(&src, x, y) = src.OuterColor;
  TLinearKernel k;
  struct TRoutine {
    const char* Name;
    int32_t W, H;
    bool WholeRows;  // unscaled or nearest: rows blended without the master alpha at 255
  };
  // The sizes choose the path. 8 x 6 equals the source, so TransferNearest copies the block
  // unscaled, while 13 x 9 makes the same function scale.
  const TRoutine routines[] = {{"block", 8, 6, true}, {"nearest", 13, 9, true}, {"bilinear", 16, 12, false},
                               {"kernel", 5, 4, false}, {"draft", 4, 3, false}};
  for (int32_t ri = 0; ri < 5; ++ri) {
    const TRoutine& rt = routines[ri];
    const TRect d = MakeRect(0, 0, rt.W, rt.H), s = MakeRect(0, 0, 8, 6);
    auto run = [&](TBT32Bitmap& Dst, TTransferOp Op) {
      switch (ri) {
        case 0: case 1: TransferNearest(&Dst, d, d, &src, s, Op, NoCallback); break;
        case 2: TransferBilinear(&Dst, d, d, &src, s, Op, NoCallback); break;
        case 3: TransferKernel(&Dst, d, d, &src, s, &k, Op, NoCallback); break;
        case 4: TransferDraft(&Dst, d, d, &src, s, &k, Op, NoCallback); break;
      }
    };
    TBT32Bitmap produced(rt.W, rt.H), before(rt.W, rt.H);
    // The opaque result is the reference: the expected pixels of the other operations are worked
    // out from it and from the former destination.
    run(produced, TTransferOp::toOpaque);
    FillRandom(before, rng);
    for (const TCombineKind kind : {TCombineKind::ckBlend, TCombineKind::ckMerge})
      for (const uint32_t alpha : {255u, 300u, 100u, 1u}) {
        src.CombineKind = kind;
        src.MasterAlpha = alpha;
        TBT32Bitmap got(rt.W, rt.H);
        std::copy(before.Bits(), before.Bits() + rt.W * rt.H, got.Bits());
        run(got, TTransferOp::toBlend);
        for (int32_t i = 0; i < rt.W * rt.H; ++i) {
          TColor32 want = before.Bits()[i];
          const TColor32 f = produced.Bits()[i];
          const int kindIndex = static_cast<int>(kind);
          // The tables are indexed by the combine kind, and the row routines run with a count of 1
          // so that each pixel is checked alone. An alpha of 300 takes this branch, and for the
          // other routines it is held to 255.
          if (rt.WholeRows && alpha >= 255)
            (*RowByKind[kindIndex])(&f, &want, 1);
          else if (rt.WholeRows)
            (*RowScaledByKind[kindIndex])(&f, &want, 1, alpha);
          else
            (*IntoScaledByKind[kindIndex])(f, want, std::min(alpha, 255u));
          ASSERT_EQ(got.Bits()[i], want) << rt.Name << " kind " << int(kind) << " alpha " << alpha << " pixel " << i;
        }
      }
    // The loops end with ckMerge and an alpha of 1, so both are set back before the transparent
    // run.
    src.CombineKind = TCombineKind::ckBlend;
    src.MasterAlpha = 255;
    TBT32Bitmap got(rt.W, rt.H);
    std::copy(before.Bits(), before.Bits() + rt.W * rt.H, got.Bits());
    run(got, TTransferOp::toTransparent);
    int32_t kept = 0;
    for (int32_t i = 0; i < rt.W * rt.H; ++i) {
      // Decided on the transferred pixel, not on the source: a scaled pixel that mixes the outer
      // colour with another one no longer equals it and is stored.
      const bool outer = produced.Bits()[i] == src.OuterColor;
      kept += outer;
      ASSERT_EQ(got.Bits()[i], outer ? before.Bits()[i] : produced.Bits()[i]) << rt.Name << " pixel " << i;
    }
    EXPECT_GT(kept, 0) << rt.Name;
  }
}

}  // namespace

namespace {

// A destination rectangle may span the whole 32-bit range: its width and the clip's offset
// into it are worked out in 64 bits (they overflowed, and the nearest transfer took the middle
// column for a negative width). Only its last 10 x 10 pixels lie in the destination bitmap, and
// they show the source's last pixel.
TEST(Transfers, DestinationRectanglesSpanningTheRangeMapAsTheirSizeSays) {
  TBT32Bitmap src(8, 8);
  // Each pixel carries its own position in red and green, at most 7 x 30 = 210, so a wrong row or
  // column shows in the value.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) *BT32BitmapPixelPtr(&src, x, y) = Color32(uint8_t(x * 30), uint8_t(y * 30), 9, 255);
  TBoxKernel box;
  // The width is 10 - (INT32_MIN + 10) = 2^31, one more than a signed 32-bit number holds. The
  // clip starts at offset 2^31 - 10, which maps to just below 8 in the source and so to pixel 7.
  const TRect d = MakeRect(INT32_MIN + 10, INT32_MIN + 10, 10, 10), clip = MakeRect(0, 0, 4, 4);
  for (int routine = 0; routine < 5; ++routine) {
    TBT32Bitmap dst(4, 4);
    switch (routine) {
      case 0: TransferNearest(&dst, d, clip, &src, MakeRect(0, 0, 8, 8), TTransferOp::toOpaque, NoCallback); break;
      case 1: TransferBilinear(&dst, d, clip, &src, MakeRect(0, 0, 8, 8), TTransferOp::toOpaque, NoCallback); break;
      case 2: TransferKernel(&dst, d, clip, &src, MakeRect(0, 0, 8, 8), &box, TTransferOp::toOpaque, NoCallback); break;
      case 3: TransferDraft(&dst, d, clip, &src, MakeRect(0, 0, 8, 8), &box, TTransferOp::toOpaque, NoCallback); break;
      case 4: {
        // The resampler takes the same rectangles through its own entry point, so its size
        // arithmetic is tested too.
        auto* r = MakeResampler<TLinearResampler>(&src);
        r->Resample(&dst, d, clip, &src, MakeRect(0, 0, 8, 8), TTransferOp::toOpaque, NoCallback);
        break;
      }
    }
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(dst.Bits()[i], BT32BitmapPixel(&src, 7, 7)) << "routine " << routine;
  }
}

// A kernel of wild values: NaN weighs nothing (so the centre tap takes all the weight), and
// infinite or huge values are held to the weights' range, where they were converted to
// integers out of range and their sums overflowed.
class TValueKernel : public TCustomKernel {
public:
  // Returns V at any distance, so all taps of a cluster carry the same wild weight.
  explicit TValueKernel(float V) : FV(V) {}
  bool NeedsClamping() const override { return true; }
  float Evaluate(float) const override { return FV; }
  float KernelWidth() const override { return 3; }

private:
  float FV;
};

// Takes the results that have no expected value. Those calls are made to exercise the arithmetic,
// for instance under a sanitizer that reports overflow.
uint32_t Sink = 0;

TEST(Transfers, KernelsOfWildValuesKeepTheirSumsInRange) {
  std::mt19937 rng(33);
  TBT32Bitmap src(12, 9);
  FillRandom(src, rng);
  TValueKernel nan(NAN);
  TBT32Bitmap same(12, 9);
  // At equal sizes the centre tap is the pixel itself, so a kernel of nothing but NaN must
  // reproduce the source.
  TransferKernel(&same, MakeRect(0, 0, 12, 9), MakeRect(0, 0, 12, 9), &src, MakeRect(0, 0, 12, 9), &nan,
                 TTransferOp::toOpaque, NoCallback);
  EXPECT_EQ(DiffInside(same, src, MakeRect(0, 0, 12, 9)), "");
  auto* r = MakeResampler<TKernelResampler>(&src);
  // 1e30 and -3e9 lie outside the range of a 32-bit integer, while 7e5 lies inside it and grows
  // large only through scaling and summing.
  for (const float v : {NAN, INFINITY, -INFINITY, 1e30f, -3e9f, 7e5f})
    for (TKernelMode km : {TKernelMode::kmDynamic, TKernelMode::kmTableNearest, TKernelMode::kmTableLinear}) {
      r->SetKernel(new TValueKernel(v));
      r->SetKernelMode(km);
      // Sampling is prepared after the kernel and the mode are set and finalized before the next
      // round replaces them.
      r->PrepareSampling();
      // Only NaN has a predictable answer at a whole position, namely the pixel there. For the
      // other values the test asks just that the sums stay in range.
      if (std::isnan(v)) {
        EXPECT_EQ(r->GetSampleFloat(5, 4), BT32BitmapPixel(&src, 5, 4)) << int(km);
      }
      // x runs from -4 to beyond the source's width of 12 and y from -2 up, so samples inside,
      // outside and across the edges are taken.
      for (float x = -4; x < 16; x += 1.37f) Sink ^= r->GetSampleFloat(x, x * 0.5f);
      r->FinalizeSampling();
      TValueKernel k(v);
      // A reduction, an enlargement and a single pixel, whose clusters differ in how many wild
      // weights they add up.
      for (const auto& [w, h] : {std::pair{3, 2}, std::pair{40, 30}, std::pair{1, 1}}) {
        TBT32Bitmap dst(w, h);
        TransferKernel(&dst, MakeRect(0, 0, w, h), MakeRect(0, 0, w, h), &src, MakeRect(0, 0, 12, 9), &k,
                       TTransferOp::toOpaque, NoCallback);
        Sink ^= dst.Bits()[0];
      }
    }
}

}  // namespace
