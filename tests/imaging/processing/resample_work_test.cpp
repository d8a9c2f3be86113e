// The two-pass resamplers hold the image between their passes whole (target width x source
// height) or as the target rows under way. Both give the same bytes, for every form, filter,
// thread count and storage; and a resize that widens and shortens at once no longer holds
// the whole (2 x 6000 to 6000 x 2 held 108 MB for 36 KB in and out).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/child_test.h"
#include "common/test_paths.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/resample/ie_resample_kernel.h"
#include "imaging/processing/resample/ie_resample_nearest.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

// Noise over gradients and hard edges, every byte of every row.
std::unique_ptr<TIEBitmap> Noise(Storage S, int32_t W, int32_t H, TIEPixelFormat Format, uint32_t Seed) {
  auto b = NewImage(S, W, H, Format);
  std::mt19937 rng(Seed);
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t i = 0; i < b->RowLen(); ++i)
      row[i] = ((i / 7 + y / 5) % 3 == 0) ? uint8_t(rng() % 256) : uint8_t((i * 255) / (b->RowLen() + 1) + (y & 15));
  }
  b->FlushMappedRows();
  return b;
}

std::vector<uint8_t> Bytes(TIEBitmap& B) {
  std::vector<uint8_t> out;
  const int32_t n = B.PixelFormat() == ie1g ? (B.Width() + 7) / 8 : B.Width() * PixelSize(B.PixelFormat());
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
    out.insert(out.end(), row, row + n);
  }
  return out;
}

struct TSize {
  int32_t W, H, W2, H2;
  std::string Name() const {
    return std::to_string(W) + "x" + std::to_string(H) + " to " + std::to_string(W2) + "x" + std::to_string(H2);
  }
};

// Widened and shortened (what Auto holds in rows), and the other shapes forced into rows:
// single rows and columns, the edges' mirrored rows, enlarging and shrinking each way.
const TSize KSizes[] = {{2, 300, 301, 2},  {37, 91, 64, 13},  {5, 40, 300, 1},  {300, 7, 500, 3}, {16, 16, 40, 40},
                        {50, 60, 20, 70},  {3, 500, 4, 499}, {64, 48, 30, 20}, {9, 2, 12, 1},    {40, 2, 9, 3}};

TEST(ResampleWork, KernelFormsGiveTheWholeImagesBytes) {
  for (const TSize& s : KSizes)
    for (int32_t f = rfTriangle; f <= rfLinear; ++f) {
      const auto filter = TResampleFilter(f);
      const std::string what = s.Name() + ", filter " + std::to_string(f);
      // Three channels, on one thread and on eight, into memory and into a file.
      auto src = Noise(Storage::Memory, s.W, s.H, ie24RGB, uint32_t(f));
      auto whole = NewImage(Storage::Memory, s.W2, s.H2, ie24RGB);
      IEResampleKernel24(src.get(), whole.get(), filter, nullptr, TIEProgressEvent(), 1, TIEResampleWork::Whole);
      for (int32_t bands : {1, 8})
        for (Storage target : {Storage::Memory, Storage::File}) {
          auto rows = NewImage(target, s.W2, s.H2, ie24RGB);
          IEResampleKernel24(src.get(), rows.get(), filter, nullptr, TIEProgressEvent(), bands, TIEResampleWork::Rows);
          EXPECT_TRUE(Bytes(*rows) == Bytes(*whole)) << what << ", " << bands << " bands, " << StorageName(target);
        }
      auto fileSrc = Noise(Storage::File, s.W, s.H, ie24RGB, uint32_t(f));
      auto fromFile = NewImage(Storage::Memory, s.W2, s.H2, ie24RGB);
      IEResampleKernel24(fileSrc.get(), fromFile.get(), filter, nullptr, TIEProgressEvent(), 8, TIEResampleWork::Rows);
      EXPECT_TRUE(Bytes(*fromFile) == Bytes(*whole)) << what << ", file source";
      // One channel, and 1-bit sources to grey.
      for (TIEPixelFormat pf : {ie8g, ie1g}) {
        auto one = Noise(Storage::Memory, s.W, s.H, pf, uint32_t(f + 9));
        const TIEPixelFormat out = pf == ie1g ? ie24RGB : ie8g;
        auto a = NewImage(Storage::Memory, s.W2, s.H2, out), b = NewImage(Storage::Memory, s.W2, s.H2, out);
        if (pf == ie1g) {
          IEResample1Bit(one.get(), a.get(), filter, TIEResampleWork::Whole);
          IEResample1Bit(one.get(), b.get(), filter, TIEResampleWork::Rows);
        } else {
          IEResampleGray8(one.get(), a.get(), filter, TIEResampleWork::Whole);
          IEResampleGray8(one.get(), b.get(), filter, TIEResampleWork::Rows);
        }
        EXPECT_TRUE(Bytes(*a) == Bytes(*b)) << what << ", format " << int(pf);
      }
    }
}

TEST(ResampleWork, FastLinearFormsGiveTheWholeImagesBytes) {
  for (const TSize& s : KSizes) {
    struct TForm {
      const char* Name;
      TIEPixelFormat In, Out;
      void (*Run)(TIEBitmap*, TIEBitmap*, platform::TObject*, const TIEProgressEvent&, TIEResampleWork);
    };
    const TForm forms[] = {{"24-bit", ie24RGB, ie24RGB, IEResampleFastLinear24},
                           {"8-bit", ie8g, ie8g, IEResampleFastLinear8},
                           {"1-bit to grey", ie1g, ie24RGB, IEResample1BitToGray24}};
    for (const TForm& form : forms) {
      auto src = Noise(Storage::Memory, s.W, s.H, form.In, 5);
      auto a = NewImage(Storage::Memory, s.W2, s.H2, form.Out), b = NewImage(Storage::File, s.W2, s.H2, form.Out);
      std::vector<int32_t> wholeProgress, rowsProgress;
      auto record = [](std::vector<int32_t>& Into) {
        return TIEProgressEvent([&Into](platform::TObject*, int32_t P) { Into.push_back(P); });
      };
      form.Run(src.get(), a.get(), nullptr, record(wholeProgress), TIEResampleWork::Whole);
      form.Run(src.get(), b.get(), nullptr, record(rowsProgress), TIEResampleWork::Rows);
      EXPECT_TRUE(Bytes(*a) == Bytes(*b)) << s.Name() << ", " << form.Name;
      // Progress rises to the same last value, however the rows are taken.
      if (wholeProgress.empty()) continue;
      ASSERT_FALSE(rowsProgress.empty()) << s.Name() << ", " << form.Name;
      EXPECT_TRUE(std::is_sorted(rowsProgress.begin(), rowsProgress.end())) << s.Name() << ", " << form.Name;
      EXPECT_EQ(rowsProgress.back(), wholeProgress.back()) << s.Name() << ", " << form.Name;
    }
  }
}

// What the resample of the component (rfTriangle, fast linear, bilinear) and the kernel
// resampler with Lanczos3 on every core do when they widen and shorten at once, and Auto's
// choice: the same bytes as the whole intermediate image, with its progress rising to the same
// last value.
TEST(ResampleWork, AutoHoldsRowsWhenWideningAndShortening) {
  auto src = Noise(Storage::Memory, 3, 900, ie24RGB, 3);
  for (int32_t bands : {1, 0}) {
    std::vector<int32_t> whole, rows;
    auto a = NewImage(Storage::Memory, 700, 4, ie24RGB), b = NewImage(Storage::Memory, 700, 4, ie24RGB);
    IEResampleKernel24(src.get(), a.get(), rfLanczos3, nullptr,
                       TIEProgressEvent([&](platform::TObject*, int32_t P) { whole.push_back(P); }), bands,
                       TIEResampleWork::Whole);
    IEResampleKernel24(src.get(), b.get(), rfLanczos3, nullptr,
                       TIEProgressEvent([&](platform::TObject*, int32_t P) { rows.push_back(P); }), bands);
    EXPECT_TRUE(Bytes(*a) == Bytes(*b)) << bands;
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_EQ(rows.back(), whole.back());
  }
  EXPECT_TRUE(IEResampleInRows(TIEResampleWork::Auto, 3, 900, 700, 4));
  EXPECT_FALSE(IEResampleInRows(TIEResampleWork::Auto, 3, 900, 700, 900));
  EXPECT_FALSE(IEResampleInRows(TIEResampleWork::Auto, 3, 900, 3, 4));
  EXPECT_FALSE(IEResampleInRows(TIEResampleWork::Auto, 900, 3, 4, 700));
}

constexpr const char* kChildFilter = "RAVELT_RESAMPLE_WORK_CHILD";
constexpr const char* kChildOut = "RAVELT_RESAMPLE_WORK_CHILD_OUT";

// How far the peak resident memory grows while the component resamples a 2 x 6000 picture to
// 6000 x 2 with Filter, measured in a process of its own; -1 when it did not come back.
int64_t PeakGrowthKB(TResampleFilter Filter) {
  testing_support::TempDir dir;
  const std::string out = dir.File("result");
  if (!testing_support::RunTestInChild(
          "ResampleWork.DISABLED_ResampleInAProcessOfItsOwn",
          {std::string(kChildFilter) + "=" + std::to_string(int(Filter)), std::string(kChildOut) + "=" + out}))
    return -1;
  std::ifstream in(out);
  int64_t kb = -1;
  in >> kb;
  return kb;
}

TEST(ResampleWork, DISABLED_ResampleInAProcessOfItsOwn) {
  const char* filter = getenv(kChildFilter);
  const char* out = getenv(kChildOut);
  if (!filter || !out) GTEST_SKIP() << "run by the test that measures a resample's memory";
  auto image = Noise(Storage::Memory, 2, 6000, ie24RGB, 1);
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(image.get());
  ASSERT_TRUE(testing_support::ResetPeakMemory());
  const int64_t before = testing_support::ProcessStatusKB("VmRSS");
  proc.Resample(6000, 2, TResampleFilter(std::stoi(filter)));
  const int64_t growth = testing_support::ProcessStatusKB("VmHWM") - before;
  ASSERT_EQ(image->Width(), 6000);
  std::ofstream f(out);
  f << growth << '\n';
  f.close();
  ASSERT_FALSE(f.fail());
}

TEST(ResampleWork, WideningAndShorteningHoldsLittleMoreThanTheImages) {
  if (!testing_support::PeakMemoryResettable()) GTEST_SKIP() << "the peak memory cannot be reset here";
  for (TResampleFilter filter : {rfTriangle, rfLanczos3, rfFastLinear}) {
    const int64_t kb = PeakGrowthKB(filter);
    ASSERT_GE(kb, 0) << "filter " << int(filter) << ": the resample did not come back";
    // The whole intermediate image is 6000 x 6000 x 3 bytes, 105 MB.
    EXPECT_LT(kb, 24 * 1024) << "filter " << int(filter);
  }
}

}  // namespace
