// The resamplers' samples, their rectangle operations and the module's registries.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#include <random>

#include "test_bitmaps.h"
#include "platform/rtl/sysutils.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/class_list.h"
#include "toolkit/custom_map.h"
#include "toolkit/kernels.h"
#include "toolkit/resamplers.h"
#include "toolkit/transfers.h"

namespace {

using namespace toolkit;
using namespace toolkit_test;

const TTransferCallback NoCallback;

// Pixel (x, y): distinct and opaque.
TColor32 At(int32_t X, int32_t Y) { return 0xFF000000u | (uint32_t(X) << 16) | (uint32_t(Y) << 8) | 0x40; }

void FillPattern(TBT32Bitmap& B) {
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x) *BT32BitmapPixelPtr(&B, x, y) = At(x, y);
}

// A resampler is owned by its bitmap.
template <class R>
R* Attach(TBT32Bitmap& B, TPixelAccessMode Mode) {
  auto* r = MakeResampler<R>(&B);
  r->SetPixelAccessMode(Mode);
  r->PrepareSampling();
  return r;
}

TEST(NearestResampler, RoundsTiesToEvenInFloatAndHalvesDownInFixed) {
  TBT32Bitmap b(5, 1);
  FillPattern(b);
  auto* r = Attach<TNearestResampler>(b, TPixelAccessMode::pamSafe);
  EXPECT_EQ(r->GetSampleFloat(2.5f, 0), At(2, 0));
  EXPECT_EQ(r->GetSampleFloat(3.5f, 0), At(4, 0));
  EXPECT_EQ(r->GetSampleFixed(0x28000, 0), At(2, 0));
  EXPECT_EQ(r->GetSampleFixed(0x28001, 0), At(3, 0));
  EXPECT_EQ(r->GetSampleInt(4, 0), At(4, 0));
  b.OuterColor = 0x11223344;
  EXPECT_EQ(r->GetSampleInt(5, 0), 0x11223344u);
  EXPECT_EQ(r->GetWidth(), 1.0f);
}

TEST(NearestResampler, TransparentEdgeTakesTheEdgePixelWithoutAlpha) {
  TBT32Bitmap b(6, 6);
  FillPattern(b);
  b.SetClipRect(MakeRect(1, 1, 5, 5));
  auto* r = Attach<TNearestResampler>(b, TPixelAccessMode::pamTransparentEdge);
  EXPECT_EQ(r->GetSampleInt(-3, 2), At(1, 2) & 0x00FFFFFFu);
  EXPECT_EQ(r->GetSampleInt(9, 9), At(4, 4) & 0x00FFFFFFu);
  EXPECT_EQ(r->GetSampleInt(3, 2), At(3, 2));
}

TEST(LinearResampler, TransparentEdgeSampleIsZeroBeyondTheBand) {
  TBT32Bitmap b(8, 8);
  FillPattern(b);
  b.SetClipRect(MakeRect(2, 2, 6, 6));
  auto* r = Attach<TLinearResampler>(b, TPixelAccessMode::pamTransparentEdge);
  const TFixed inside = 3 << 16;
  EXPECT_LE(r->GetSampleFixed((2 - 1) << 16, inside) >> 24, 1u);  // the band: its outer pixel has no alpha
  EXPECT_EQ(r->GetSampleFixed((2 - 2) << 16, inside), 0u);         // integer part below L - 1
  EXPECT_EQ(r->GetSampleFixed(6 << 16, inside), 0u);               // at R
  EXPECT_EQ(r->GetSampleFixed(inside, (2 - 1) * 65536 - 1), 0u);   // below T - 1
  EXPECT_EQ(r->GetSampleFixed(inside, 6 << 16), 0u);               // at B
  EXPECT_EQ(r->GetSampleFixed(inside, inside), BT32BitmapSampleFixed(&b, inside, inside));
}

uint32_t Sink = 0;

TEST(LinearResampler, TransparentEdgeSampleStaysInsideTheBitmap) {
  // Positions just below a whole pixel round up in the bilinear read; near the last
  // row and column that must not reach past the bitmap.
  TBT32Bitmap b(4, 4);
  FillPattern(b);
  auto* r = Attach<TLinearResampler>(b, TPixelAccessMode::pamTransparentEdge);
  for (TFixed y = -0x20000; y <= 0x50000; y += 0x3F)
    for (TFixed x : {-0x10000, 0x10000, 0x2FF80, 0x2FFFF, 0x30000, 0x3FFFF}) {
      Sink ^= r->GetSampleFixed(x, y);
      Sink ^= r->GetSampleFixed(y, x);
    }
  EXPECT_EQ(r->GetSampleFixed(0x10000, 0x10000), At(1, 1));
  EXPECT_EQ(r->GetSampleFixed(0x10000, 0x2FFFF) & 0xFF00FF00u, At(1, 3) & 0xFF00FF00u);
}

TEST(LinearResampler, RectangleOperationChoosesBilinearOnlyForTwoWayEnlargement) {
  std::mt19937 rng(11);
  TBT32Bitmap src(6, 5);
  FillRandom(src, rng);
  auto* r = MakeResampler<TLinearResampler>(&src);
  TLinearKernel linear;
  struct Case {
    int32_t W, H;
    bool Bilinear;
  };
  for (const Case c : {Case{12, 10, true}, Case{12, 5, false}, Case{3, 2, false}}) {
    TBT32Bitmap got(c.W, c.H), want(c.W, c.H);
    const TRect d = MakeRect(0, 0, c.W, c.H);
    r->Resample(&got, d, d, &src, MakeRect(0, 0, 6, 5), TTransferOp::toOpaque, NoCallback);
    if (c.Bilinear)
      TransferBilinear(&want, d, d, &src, MakeRect(0, 0, 6, 5), TTransferOp::toOpaque, NoCallback);
    else
      TransferKernel(&want, d, d, &src, MakeRect(0, 0, 6, 5), &linear, TTransferOp::toOpaque, NoCallback);
    EXPECT_EQ(DiffInside(got, want, d), "") << c.W << "x" << c.H;
  }
}

TEST(KernelResampler, EdgesIntegerPositionsAndTableSize) {
  TBT32Bitmap b(6, 6);
  FillPattern(b);
  b.OuterColor = 0x0A0B0C0D;
  auto* r = Attach<TKernelResampler>(b, TPixelAccessMode::pamSafe);
  EXPECT_EQ(r->KernelClassName(), "TBoxKernel");
  EXPECT_EQ(r->GetSampleFloat(3, 2), At(3, 2));
  EXPECT_EQ(r->GetSampleFloat(-1.5f, 2), 0x0A0B0C0Du);  // ceiling -1 is left of the clip
  EXPECT_EQ(r->GetSampleFloat(2, 6.2f), 0x0A0B0C0Du);   // ceiling 7 is below it
  r->FinalizeSampling();

  r->SetTableSize(0);
  EXPECT_EQ(r->TableSize(), 2);
  r->SetKernelMode(TKernelMode::kmTableNearest);
  r->PrepareSampling();
  ASSERT_NE(r->WeightRows(), nullptr);
  EXPECT_EQ(r->WeightRows()->Height(), 3);
  EXPECT_EQ(r->WeightRows()->Width(), 3);
  r->FinalizeSampling();
  EXPECT_EQ(r->WeightRows(), nullptr);
}

TEST(KernelResampler, KernelClassNameIsExactAndFreshKernelsLoseParameters) {
  TKernelResampler r;
  r.SetKernelClassName("TLanczosKernel");
  ASSERT_EQ(r.KernelClassName(), "TLanczosKernel");
  EXPECT_EQ(r.GetWidth(), 3.0f);
  TCustomKernel* k = r.Kernel();
  r.SetKernelClassName("tlanczoskernel");
  r.SetKernelClassName("TNoSuchKernel");
  r.SetKernelClassName("TLanczosKernel");
  EXPECT_EQ(r.Kernel(), k);

  r.SetKernelClassName("TCubicKernel");
  static_cast<TCubicKernel*>(r.Kernel())->SetCoeff(-1);
  r.SetKernelMode(TKernelMode::kmTableLinear);
  r.SetTableSize(64);
  r.SetPixelAccessMode(TPixelAccessMode::pamWrap);
  TKernelResampler copy;
  copy.Assign(&r);
  EXPECT_EQ(copy.KernelClassName(), "TCubicKernel");
  EXPECT_EQ(static_cast<TCubicKernel*>(copy.Kernel())->Coeff(), -1.0f);
  EXPECT_EQ(copy.KernelMode(), TKernelMode::kmTableLinear);
  EXPECT_EQ(copy.TableSize(), 64);
  EXPECT_EQ(copy.PixelAccessMode(), TPixelAccessMode::pamWrap);
}

TEST(KernelResampler, WideKernelGetsAsManyWeightsAsItsWidth) {
  // A kernel of width 6 has 13 taps per direction.
  TBT32Bitmap b(30, 30);
  FillConstant(b, 0xC0805030);
  auto* r = MakeResampler<TKernelResampler>(&b);
  auto* sinsh = new TSinshKernel();
  sinsh->SetWidth(6);
  r->SetKernel(sinsh);
  for (TPixelAccessMode m : {TPixelAccessMode::pamUnsafe, TPixelAccessMode::pamSafe, TPixelAccessMode::pamWrap}) {
    r->SetPixelAccessMode(m);
    r->PrepareSampling();
    EXPECT_EQ(r->GetSampleFloat(14.3f, 15.7f), 0xC0805030u);
    r->FinalizeSampling();
  }
}

TEST(Resamplers, ConstantImageStaysConstantUnderEveryKernelModeAndAccessMode) {
  const TColor32 c = 0x80C04020;
  TBT32Bitmap b(12, 10);
  FillConstant(b, c);
  b.OuterColor = c;
  b.SetClipRect(MakeRect(1, 1, 11, 9));
  const TPixelAccessMode modes[] = {TPixelAccessMode::pamUnsafe, TPixelAccessMode::pamSafe, TPixelAccessMode::pamWrap,
                                    TPixelAccessMode::pamTransparentEdge};
  auto* r = MakeResampler<TKernelResampler>(&b);
  for (int32_t k = 0; k < KernelClassList->Count(); ++k) {
    r->SetKernelClassName(KernelClassList->Items(k)->Name);
    for (TKernelMode km : {TKernelMode::kmDynamic, TKernelMode::kmTableNearest, TKernelMode::kmTableLinear})
      for (TPixelAccessMode m : modes) {
        r->SetKernelMode(km);
        r->SetPixelAccessMode(m);
        r->PrepareSampling();
        for (float y = -1.5f; y <= 10.5f; y += 0.375f)
          for (float x = -1.5f; x <= 12.5f; x += 0.3125f) {
            // Unchecked reads must keep every tap inside the bitmap.
            if (m == TPixelAccessMode::pamUnsafe && (x < 5 || x > 7 || y < 5 || y > 5.5f)) continue;
            const TColor32 s = r->GetSampleFloat(x, y);
            if (m == TPixelAccessMode::pamTransparentEdge) {
              // Outside taps bring colour but no alpha.
              if (s != 0) {
                ASSERT_EQ(s & 0x00FFFFFFu, c & 0x00FFFFFFu) << r->KernelClassName() << " " << x << "," << y;
              }
            } else {
              ASSERT_EQ(s, c) << r->KernelClassName() << " mode " << int(m) << " km " << int(km) << " " << x << ","
                              << y;
            }
          }
        r->FinalizeSampling();
      }
  }
  // The bitmap owns one resampler at a time: each new one frees the last.
  for (TPixelAccessMode m : modes) {
    auto* n = Attach<TNearestResampler>(b, m);
    for (float y = 1; y <= 7.5f; y += 0.25f)
      for (float x = 1; x <= 9.5f; x += 0.25f) EXPECT_EQ(n->GetSampleFloat(x, y), c);
    auto* l = Attach<TLinearResampler>(b, m);
    for (float y = 1; y <= 7.5f; y += 0.25f)
      for (float x = 1; x <= 9.5f; x += 0.25f) EXPECT_EQ(l->GetSampleFloat(x, y) & 0x00FFFFFFu, c & 0x00FFFFFFu);
  }
}

// Random bitmaps, clip rectangles and positions through every checked access mode:
// under AddressSanitizer this shows any read outside the bitmap.
TEST(Resamplers, RandomSamplesStayInsideTheBitmap) {
  std::mt19937 rng(12);
  auto uni = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  const TPixelAccessMode modes[] = {TPixelAccessMode::pamSafe, TPixelAccessMode::pamWrap,
                                    TPixelAccessMode::pamTransparentEdge};
  const TEdgeMode edges[] = {TEdgeMode::emClamp, TEdgeMode::emRepeat, TEdgeMode::emMirror};
  for (int iter = 0; iter < 150; ++iter) {
    TBT32Bitmap b(uni(1, 20), uni(1, 20));
    FillRandom(b, rng);
    const int32_t l = uni(0, b.Width() - 1), t = uni(0, b.Height() - 1);
    b.SetClipRect(MakeRect(l, t, uni(l + 1, b.Width()), uni(t + 1, b.Height())));
    b.SetWrapMode(edges[iter % 3]);
    const TPixelAccessMode mode = modes[iter % 3];
    for (int kind = 0; kind < 3; ++kind) {
      TCustomResampler* r = kind == 0   ? static_cast<TCustomResampler*>(MakeResampler<TNearestResampler>(&b))
                            : kind == 1 ? static_cast<TCustomResampler*>(MakeResampler<TLinearResampler>(&b))
                                        : static_cast<TCustomResampler*>(MakeResampler<TKernelResampler>(&b));
      if (kind == 2) static_cast<TKernelResampler*>(r)->SetKernelClassName(KernelClassList->Items(iter % 14)->Name);
      r->SetPixelAccessMode(mode);
      r->PrepareSampling();
      for (int i = 0; i < 60; ++i) {
        const float x = std::uniform_real_distribution<float>(-6, b.Width() + 6)(rng);
        const float y = std::uniform_real_distribution<float>(-6, b.Height() + 6)(rng);
        Sink ^= r->GetSampleFloat(x, y);
        Sink ^= r->GetSampleFixed(uni(-0x60000, (b.Width() + 6) << 16), uni(-0x60000, (b.Height() + 6) << 16));
      }
      r->FinalizeSampling();
    }
  }
}

TEST(Resamplers, RegistriesHoldTheClassesInOrder) {
  ASSERT_NE(ResamplerClassList, nullptr);
  ASSERT_NE(KernelClassList, nullptr);
  const char* resamplers[] = {"TNearestResampler", "TLinearResampler", "TDraftResampler", "TKernelResampler"};
  const char* kernels[] = {"TBoxKernel",     "TLinearKernel",  "TCosineKernel",   "TSplineKernel", "TCubicKernel",
                           "TMitchellKernel", "TAlbrechtKernel", "TLanczosKernel", "TGaussianKernel",
                           "TBlackmanKernel", "THannKernel",    "THammingKernel", "TSinshKernel",  "THermiteKernel"};
  ASSERT_EQ(ResamplerClassList->Count(), 4);
  ASSERT_EQ(KernelClassList->Count(), 14);
  for (int32_t i = 0; i < 4; ++i) EXPECT_STREQ(ResamplerClassList->Items(i)->Name, resamplers[i]);
  for (int32_t i = 0; i < 14; ++i) EXPECT_STREQ(KernelClassList->Items(i)->Name, kernels[i]);
  EXPECT_EQ(KernelClassList->Find("TLanczosKernel"), TLanczosKernel::StaticClass());
}

}  // namespace

namespace {

// Empty bitmaps and bitmaps whose clip rectangle is empty hold nothing to sample: every mode
// that folds or clamps a position into the clip rectangle gives the outer colour (wrap, safe)
// or nothing at all (transparent edge), never a pixel from outside the rectangle.
TEST(Resamplers, EmptyBitmapsAndClipRectanglesSampleNothing) {
  struct TCase {
    const char* Name;
    int32_t W, H;
    TRect Clip;
  };
  const TCase cases[] = {{"empty bitmap", 0, 0, MakeRect(0, 0, 0, 0)},
                         {"empty clip at the origin", 4, 4, MakeRect(0, 0, 0, 0)},
                         {"empty clip inside", 4, 4, MakeRect(2, 1, 2, 3)},
                         {"inverted clip", 4, 4, MakeRect(3, 3, 1, 1)}};
  for (const TCase& c : cases) {
    for (const TPixelAccessMode mode : {TPixelAccessMode::pamSafe, TPixelAccessMode::pamWrap,
                                        TPixelAccessMode::pamTransparentEdge}) {
      SCOPED_TRACE(std::string(c.Name) + " mode " + std::to_string(int(mode)));
      TBT32Bitmap b(c.W, c.H);
      FillPattern(b);
      b.SetClipRect(c.Clip);
      b.OuterColor = 0x12345678;
      const TColor32 nothing = mode == TPixelAccessMode::pamTransparentEdge ? 0u : 0x12345678u;
      // The bitmap owns one resampler at a time.
      for (int32_t kind = 0; kind < 3; ++kind) {
        TCustomResampler* r = kind == 0   ? static_cast<TCustomResampler*>(Attach<TNearestResampler>(b, mode))
                              : kind == 1 ? static_cast<TCustomResampler*>(Attach<TLinearResampler>(b, mode))
                                          : static_cast<TCustomResampler*>(Attach<TKernelResampler>(b, mode));
        for (const float p : {-1.5f, 0.0f, 0.25f, 2.0f, 2.5f, 9.0f})
          EXPECT_EQ(r->GetSampleFloat(p, p), nothing) << kind << " at " << p;
      }
    }
  }
}

}  // namespace

namespace {

// A kernel whose support is whatever the test says.
class TAnyWidthKernel : public TCustomKernel {
public:
  explicit TAnyWidthKernel(float W) : FW(W) {}
  float Evaluate(float X) const override { return std::fabs(X) < 1 ? 1 - std::fabs(X) : 0; }
  float KernelWidth() const override { return FW; }

private:
  float FW;
};

// Kernel widths are held to 0..MaxKernelWidth: the sinsh kernel's setter clamps (and ignores
// NaN), the windowed sincs take no negative width, and a kernel reporting a negative or huge
// width is sampled within that range in every mode (a negative one wrote through a missing
// weight row; a huge one asked for gigabytes of weights).
TEST(KernelResampler, KernelWidthsAreHeldToTheSupportedRange) {
  TSinshKernel s;
  for (const auto& [set, want] : std::vector<std::pair<float, float>>{
           {-5, 0}, {3e9f, MaxKernelWidth}, {NAN, MaxKernelWidth}, {2.5f, 2.5f}, {-INFINITY, 0}}) {
    s.SetWidth(set);
    EXPECT_EQ(s.KernelWidth(), want) << set;
  }
  TLanczosKernel l;
  l.SetWidth(-2);
  EXPECT_EQ(l.Width(), 0);

  TBT32Bitmap b(6, 6);
  FillPattern(b);
  for (const float w : {-7.0f, NAN, 1e8f, 3e9f}) {
    for (const TKernelMode mode : {TKernelMode::kmDynamic, TKernelMode::kmTableNearest, TKernelMode::kmTableLinear}) {
      SCOPED_TRACE(std::to_string(w) + " mode " + std::to_string(int(mode)));
      auto* r = MakeResampler<TKernelResampler>(&b);
      r->SetKernel(new TAnyWidthKernel(w));
      r->SetKernelMode(mode);
      r->SetPixelAccessMode(TPixelAccessMode::pamSafe);
      r->PrepareSampling();
      if (mode != TKernelMode::kmDynamic) {
        ASSERT_NE(r->WeightRows(), nullptr);
        EXPECT_LE(r->WeightRows()->Width(), 2 * int32_t(MaxKernelWidth) + 1);
      }
      EXPECT_EQ(r->GetSampleFloat(3, 2), At(3, 2));
      r->FinalizeSampling();
    }
  }
}

}  // namespace

namespace {

// A resampler belongs to one bitmap and samples it: taken from one bitmap and given to a
// second, it samples the second, and the two bitmaps free it once.
TEST(Resamplers, AResamplerGivenToAnotherBitmapLeavesTheFirst) {
  auto first = std::make_unique<TBT32Bitmap>(3, 3);
  auto second = std::make_unique<TBT32Bitmap>(4, 4);
  FillPattern(*first);
  FillConstant(*second, 0xFF102030);
  auto* r = MakeResampler<TNearestResampler>(first.get());
  int32_t changes = 0;
  second->OnChange = [&](platform::TObject*) { ++changes; };
  BT32BitmapSetResampler(second.get(), BT32BitmapReleaseResampler(first.get()));
  EXPECT_EQ(first->Resampler(), nullptr);
  EXPECT_EQ(second->Resampler(), r);
  EXPECT_EQ(changes, 1);
  first.reset();
  r->PrepareSampling();
  EXPECT_EQ(r->GetSampleInt(3, 3), 0xFF102030u);
  second.reset();
}

// A resampler that samples a bitmap it does not belong to forgets it when that bitmap is
// freed, and then samples nothing.
TEST(Resamplers, AResamplerForgetsTheBitmapItSamplesWhenThatIsFreed) {
  auto b = std::make_unique<TBT32Bitmap>(4, 4);
  FillConstant(*b, 0xFF405060);
  TKernelResampler k;
  TNearestResampler n;
  TLinearResampler l;
  for (TCustomResampler* r : std::initializer_list<TCustomResampler*>{&k, &n, &l}) {
    r->Bitmap = b.get();
    r->PrepareSampling();
    EXPECT_EQ(r->GetSampleFloat(1, 1), 0xFF405060u);
    r->FinalizeSampling();
  }
  b.reset();
  for (TCustomResampler* r : std::initializer_list<TCustomResampler*>{&k, &n, &l}) {
    EXPECT_EQ(r->Bitmap.Get(), nullptr);
    r->SetPixelAccessMode(TPixelAccessMode::pamWrap);
    r->PrepareSampling();
    EXPECT_EQ(r->GetSampleFloat(1, 1), 0u);
    EXPECT_EQ(r->GetSampleInt(1, 1), 0u);
    r->FinalizeSampling();
    const TSingleRect bounds = r->GetSampleBounds();
    EXPECT_EQ(bounds.Right - bounds.Left, 0.0f);
  }
}

}  // namespace

namespace {

// A kernel has one owner: a resampler refuses the kernel another one owns (its kernel or a
// linear resampler's fallback), which both would free.
TEST(KernelResampler, AKernelAnotherResamplerOwnsIsRefused) {
  auto a = std::make_unique<TKernelResampler>();
  auto b = std::make_unique<TKernelResampler>();
  auto l = std::make_unique<TLinearResampler>();
  a->SetKernelClassName("TLanczosKernel");
  TCustomKernel* mine = b->Kernel();
  int32_t changes = 0;
  TBT32Bitmap bm(2, 2);
  b->Bitmap = &bm;
  bm.OnChange = [&](platform::TObject*) { ++changes; };
  for (TCustomKernel* other : {a->Kernel(), static_cast<TCustomKernel*>(l->FallbackKernel())}) {
    b->SetKernel(other);
    EXPECT_EQ(b->Kernel(), mine);
  }
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(a->Kernel()->Owner(), a.get());
  auto* fresh = new TCubicKernel();
  b->SetKernel(fresh);
  EXPECT_EQ(b->Kernel(), fresh);
  EXPECT_EQ(changes, 1);
  a.reset();
  l.reset();
  b.reset();
}

// A linear resampler's fallback kernel has one owner too. It was a public field: a kernel put
// there was also taken by a kernel resampler, and both freed it. Now the resampler takes a kernel
// no other resampler owns, the kernel resamplers refuse it, and one its maker frees leaves the
// resampler, which goes on with a new linear kernel.
TEST(LinearResampler, TheFallbackKernelHasOneOwner) {
  auto l = std::make_unique<TDraftResampler>();
  auto k = std::make_unique<TKernelResampler>();
  TLinearKernel* made = l->FallbackKernel();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Owner(), l.get());

  auto* given = new TLinearKernel();
  l->SetFallbackKernel(given);
  EXPECT_EQ(l->FallbackKernel(), given);
  EXPECT_EQ(given->Owner(), l.get());
  k->SetKernel(given);
  EXPECT_NE(k->Kernel(), given);
  l->SetFallbackKernel(nullptr);
  EXPECT_EQ(l->FallbackKernel(), given);

  k->SetKernelClassName("TLinearKernel");
  auto* theirs = static_cast<TLinearKernel*>(k->Kernel());
  l->SetFallbackKernel(theirs);
  EXPECT_EQ(l->FallbackKernel(), given);
  EXPECT_EQ(theirs->Owner(), k.get());

  delete given;
  ASSERT_NE(l->FallbackKernel(), nullptr);
  EXPECT_EQ(l->FallbackKernel()->Owner(), l.get());
  // Still used: an enlargement from one column goes through the kernel transfer.
  TBT32Bitmap src(1, 4), dst(3, 8);
  FillConstant(src, 0xFF405060);
  l->Resample(&dst, MakeRect(0, 0, 3, 8), MakeRect(0, 0, 3, 8), &src, MakeRect(0, 0, 1, 4), TTransferOp::toOpaque,
              TTransferCallback());
  EXPECT_EQ(BT32BitmapPixel(&dst, 2, 7), 0xFF405060u);
  k.reset();
  l.reset();
}

// A kernel its maker frees after giving it to a kernel resampler leaves that resampler (which
// freed it again), and the resampler goes on with a box kernel.
TEST(KernelResampler, AKernelItsMakerFreesLeavesItsResampler) {
  auto b = std::make_unique<TBT32Bitmap>(4, 4);
  FillConstant(*b, 0xFF405060);
  auto* r = MakeResampler<TKernelResampler>(b.get());
  auto* k = new TCubicKernel();
  r->SetKernel(k);
  ASSERT_EQ(r->Kernel(), k);
  delete k;
  ASSERT_NE(r->Kernel(), nullptr);
  EXPECT_EQ(r->KernelClassName(), "TBoxKernel");
  EXPECT_EQ(r->Kernel()->Owner(), r);
  r->PrepareSampling();
  EXPECT_EQ(r->GetSampleFloat(1, 1), 0xFF405060u);
  r->FinalizeSampling();
  b.reset();
}

}  // namespace

namespace {

// The kernel resampler's sample worked out plainly from its definition: per direction the
// weights of offsets -W..W (from the kernel at offset + fraction, or from a table row, or
// interpolated between two rows), corrected at the centre to sum to 256, and the sum over
// all taps of both weights times the tap's pixel. Taps outside the clip rectangle bring the
// edge colour (safe) or the colour of the nearest bitmap pixel without alpha (transparent
// edge); the wrap mode repeats the clip rectangle.
TColor32 PlainKernelSample(TBT32Bitmap& B, const TCustomKernel& K, TKernelMode Km, int32_t TableSize,
                           TPixelAccessMode Mode, float X, float Y) {
  const int32_t w = int32_t(std::ceil(K.KernelWidth()));
  const int32_t cx = int32_t(std::ceil(X)), cy = int32_t(std::ceil(Y));
  const TRect c = B.ClipRect();
  if (Mode == TPixelAccessMode::pamSafe || Mode == TPixelAccessMode::pamTransparentEdge)
    if (cx < c.Left || cx > c.Right || cy < c.Top || cy > c.Bottom)
      return Mode == TPixelAccessMode::pamSafe ? B.OuterColor : 0;
  auto kernelRow = [&](float F) {
    std::vector<int64_t> row;
    int64_t sum = 0;
    for (int32_t j = -w; j <= w; ++j) {
      row.push_back(std::nearbyint(256.0 * K.Evaluate(float(j + F))));
      sum += row.back();
    }
    row[size_t(w)] -= sum - 256;
    return row;
  };
  auto tableRow = [&](int32_t R) { return kernelRow(float(double(R) / (TableSize - 1))); };
  auto weights = [&](int32_t C, float P) {
    const double frac = double(C) - P;
    if (Km == TKernelMode::kmTableNearest) return tableRow(int32_t(std::nearbyint(frac * (TableSize - 1))));
    if (Km == TKernelMode::kmDynamic) return kernelRow(float(frac));
    const int64_t p = std::llrint(frac * (TableSize - 1) * 65536.0);
    const std::vector<int64_t> a = tableRow(int32_t(p >> 16)), b = tableRow(int32_t(p >> 16) + 1);
    std::vector<int64_t> row;
    int64_t sum = 0;
    for (size_t j = 0; j < a.size(); ++j) {
      row.push_back(a[j] + ((b[j] - a[j]) * (p & 0xFFFF) + 0x7FFF) / 65536);
      sum += row.back();
    }
    row[size_t(w)] -= sum - 256;
    return row;
  };
  const std::vector<int64_t> hw = weights(cx, X), vw = weights(cy, Y);
  int64_t total[4] = {};
  for (int32_t i = -w; i <= w; ++i)
    for (int32_t j = -w; j <= w; ++j) {
      int32_t x = cx + j, y = cy + i;
      TColor32 p;
      bool alpha = true;
      if (Mode == TPixelAccessMode::pamWrap) {
        x = c.Left + ((x - c.Left) % (c.Right - c.Left) + (c.Right - c.Left)) % (c.Right - c.Left);
        y = c.Top + ((y - c.Top) % (c.Bottom - c.Top) + (c.Bottom - c.Top)) % (c.Bottom - c.Top);
        p = BT32BitmapPixel(&B, x, y);
      } else if (x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom) {
        p = BT32BitmapPixel(&B, x, y);
      } else if (Mode == TPixelAccessMode::pamSafe) {
        p = B.OuterColor;
      } else {
        p = BT32BitmapPixel(&B, std::clamp(x, 0, B.Width() - 1), std::clamp(y, 0, B.Height() - 1));
        alpha = false;
      }
      const int64_t wt = hw[size_t(j + w)] * vw[size_t(i + w)];
      for (int ch = 0; ch < 4; ++ch)
        if (ch < 3 || alpha) total[ch] += wt * int64_t((p >> (8 * ch)) & 0xFF);
    }
  TColor32 r = 0;
  for (int ch = 0; ch < 4; ++ch) {
    const int64_t v = K.NeedsClamping() ? std::clamp<int64_t>(total[ch] >> 16, 0, 255) : (total[ch] >> 16) & 0xFF;
    r |= TColor32(v) << (8 * ch);
  }
  return r;
}

// Samples of a random picture under every kernel, weight mode and checked access mode, at
// positions across the picture and around its clip rectangle, against the plain sum.
TEST(KernelResampler, SamplesARandomPictureAsItsWeightsSay) {
  std::mt19937 rng(21);
  TBT32Bitmap b(11, 9);
  FillRandom(b, rng);
  b.SetClipRect(MakeRect(1, 1, 10, 8));
  b.OuterColor = 0x80402010;
  b.SetWrapMode(TEdgeMode::emRepeat);
  auto* r = MakeResampler<TKernelResampler>(&b);
  r->SetTableSize(13);
  std::uniform_real_distribution<float> ux(-1.5f, 11.5f), uy(-1.5f, 9.5f);
  for (int32_t k = 0; k < KernelClassList->Count(); ++k) {
    r->SetKernelClassName(KernelClassList->Items(k)->Name);
    for (TKernelMode km : {TKernelMode::kmDynamic, TKernelMode::kmTableNearest, TKernelMode::kmTableLinear})
      for (TPixelAccessMode m :
           {TPixelAccessMode::pamSafe, TPixelAccessMode::pamWrap, TPixelAccessMode::pamTransparentEdge}) {
        r->SetKernelMode(km);
        r->SetPixelAccessMode(m);
        r->PrepareSampling();
        for (int i = 0; i < 40; ++i) {
          const float x = i < 3 ? 4.0f + float(i) : ux(rng), y = i < 3 ? 3.25f : uy(rng);
          ASSERT_EQ(r->GetSampleFloat(x, y), PlainKernelSample(b, *r->Kernel(), km, 13, m, x, y))
              << r->KernelClassName() << " weights " << int(km) << " mode " << int(m) << " at " << x << "," << y;
        }
        r->FinalizeSampling();
      }
  }
}

// TableSize is held to 2..MaxTableSize, where a table row and its 16-bit fraction still fit
// a 16.16 position (INT32_MAX rows crashed the prepare, one less ran out of memory).
TEST(KernelResampler, TableSizeIsHeldToItsRange) {
  TBT32Bitmap b(6, 6);
  FillPattern(b);
  auto* r = MakeResampler<TKernelResampler>(&b);
  for (const auto& [set, want] : std::vector<std::pair<int32_t, int32_t>>{
           {INT32_MIN, 2}, {-1, 2}, {1, 2}, {2, 2}, {500, 500}, {MaxTableSize, MaxTableSize},
           {MaxTableSize + 1, MaxTableSize}, {INT32_MAX - 1, MaxTableSize}, {INT32_MAX, MaxTableSize}}) {
    r->SetTableSize(set);
    EXPECT_EQ(r->TableSize(), want) << set;
  }
  r->SetKernelMode(TKernelMode::kmTableLinear);
  r->PrepareSampling();
  ASSERT_NE(r->WeightRows(), nullptr);
  EXPECT_EQ(r->WeightRows()->Height(), MaxTableSize + 1);
  EXPECT_EQ(r->GetSampleFloat(2.5f, 3), PlainKernelSample(b, *r->Kernel(), TKernelMode::kmTableLinear, MaxTableSize,
                                                         TPixelAccessMode::pamSafe, 2.5f, 3));
  r->FinalizeSampling();
}

}  // namespace

namespace {

// An assignment tells the destination's bitmap of the change once, at its end, and stops when
// a handler frees either resampler: a bitmap whose change handler freed it (and its resampler)
// left the copy writing into the freed resampler.
TEST(Resamplers, AssignmentTellsTheBitmapOnceAndStopsWhenAResamplerGoes) {
  TKernelResampler from;
  from.SetPixelAccessMode(TPixelAccessMode::pamWrap);
  from.SetKernelClassName("TSinshKernel");
  static_cast<TSinshKernel*>(from.Kernel())->SetCoeff(0.75f);
  from.SetKernelMode(TKernelMode::kmTableLinear);
  from.SetTableSize(40);
  int32_t changes = 0;
  auto* b = new TBT32Bitmap(4, 4);
  auto* to = MakeResampler<TKernelResampler>(b);
  b->OnChange = [&](platform::TObject* Sender) {
    ++changes;
    delete static_cast<TBT32Bitmap*>(Sender);
  };
  to->Assign(&from);
  EXPECT_EQ(changes, 1);

  // The destination's kernel tells its listener, a bitmap whose handler frees the bitmap that
  // owns the destination: the copy stops there.
  auto* owner = new TBT32Bitmap(4, 4);
  auto* target = MakeResampler<TKernelResampler>(owner);
  target->SetKernelClassName("TSinshKernel");
  TBT32Bitmap listener(2, 2);
  target->Kernel()->SetListener(&listener);
  TNotifiableRef<TKernelResampler> alive;
  alive = target;
  listener.OnChange = [&](platform::TObject*) { delete owner; };
  target->Assign(&from);
  EXPECT_EQ(alive.Get(), nullptr);
}

}  // namespace

namespace {

// Each resampler class, made on a bitmap.
TCustomResampler* MakeKind(int32_t Kind, TBT32Bitmap* B) {
  switch (Kind) {
    case 0: return MakeResampler<TNearestResampler>(B);
    case 1: return MakeResampler<TLinearResampler>(B);
    case 2: return MakeResampler<TDraftResampler>(B);
    default: return MakeResampler<TKernelResampler>(B);
  }
}
// Each resampler class, made on none.
std::unique_ptr<TCustomResampler> NewKind(int32_t Kind) {
  switch (Kind) {
    case 0: return std::make_unique<TNearestResampler>();
    case 1: return std::make_unique<TLinearResampler>();
    case 2: return std::make_unique<TDraftResampler>();
    default: return std::make_unique<TKernelResampler>();
  }
}
const char* const kResamplerKinds[] = {"nearest", "linear", "draft", "kernel"};

// A resampler belongs to the bitmap it was given to, whatever its public Bitmap field says: taken
// from it and given to a second bitmap, it belongs to the second also when that field was
// pointed elsewhere or cleared, and the two bitmaps free it once.
TEST(Resamplers, AResamplerLeavesItsOwnerWhateverItsBitmapFieldSays) {
  for (bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "field cleared" : "field pointed at a third bitmap");
    auto first = std::make_unique<TBT32Bitmap>(4, 4);
    auto second = std::make_unique<TBT32Bitmap>(4, 4);
    TBT32Bitmap third(2, 2);
    TCustomResampler* r = MakeResampler<TLinearResampler>(first.get());
    r->Bitmap = cleared ? nullptr : &third;
    BT32BitmapSetResampler(second.get(), BT32BitmapReleaseResampler(first.get()));
    EXPECT_EQ(first->Resampler(), nullptr);
    EXPECT_EQ(second->Resampler(), r);
    EXPECT_EQ(r->OwnerBitmap(), second.get());
    EXPECT_EQ(r->Bitmap.Get(), second.get());
    first.reset();
    second.reset();
  }
}

// A bitmap takes a resampler only as an owning pointer, and a resampler is made on a bitmap only
// through MakeResampler: no maker holds, as a local or an owning pointer, a resampler a bitmap
// owns. A maker that held one that its bitmap let go while it was told of it freed it a second
// time.
static_assert(!std::is_constructible_v<TNearestResampler, TBT32Bitmap*>);
static_assert(!std::is_constructible_v<TKernelResampler, TBT32Bitmap*>);
static_assert(!std::is_invocable_v<decltype(&BT32BitmapSetResampler), TBT32Bitmap*, TCustomResampler*>);

// The resampler a maker gives a bitmap is the bitmap's alone: taken back from it, it is the
// maker's again, and a bitmap that lets it go while it is told of it (its handler gives it
// another resampler, or frees it) frees it once.
TEST(Resamplers, AGivenResamplerHasOneOwner) {
  for (int32_t kind = 0; kind < 4; ++kind)
    for (bool bitmapGoes : {false, true}) {
      SCOPED_TRACE(std::string(kResamplerKinds[kind]) + (bitmapGoes ? ", the bitmap freed" : ", another given"));
      auto* b = new TBT32Bitmap(4, 4);
      std::unique_ptr<TCustomResampler> owned = NewKind(kind);
      TNotifiableRef<TCustomResampler> watch;
      watch = owned.get();
      BT32BitmapSetResampler(b, std::move(owned));
      ASSERT_EQ(b->Resampler(), watch.Get());
      owned = BT32BitmapReleaseResampler(b);
      EXPECT_EQ(owned.get(), watch.Get());
      EXPECT_EQ(b->Resampler(), nullptr);
      EXPECT_EQ(owned->OwnerBitmap(), nullptr);
      b->OnChange = [&, once = true](platform::TObject*) mutable {
        if (!std::exchange(once, false)) return;
        if (bitmapGoes) {
          delete b;
          b = nullptr;
        } else {
          BT32BitmapSetResampler(b, std::make_unique<TNearestResampler>());
        }
      };
      BT32BitmapSetResampler(b, std::move(owned));
      EXPECT_EQ(watch.Get(), nullptr) << "freed once the telling ended";
      delete b;
    }
}

// A bitmap hears of a resampler made on it once that resampler is whole, and once (the kernel
// resampler's kernel is part of its making): a change handler that samples it gets the bitmap's
// colour, and one that frees the bitmap frees the new resampler, which nothing owns then.
TEST(Resamplers, ABitmapHearsOfAResamplerMadeOnItOnceItIsWhole) {
  for (int32_t kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kResamplerKinds[kind]);
    auto* b = new TBT32Bitmap(4, 4);
    FillConstant(*b, 0xFF405060);
    int32_t changes = 0;
    TColor32 sampled = 0;
    b->OnChange = [&](platform::TObject*) {
      ++changes;
      if (TCustomResampler* r = b->Resampler()) {
        r->PrepareSampling();
        sampled = r->GetSampleInt(1, 1);
        r->FinalizeSampling();
      }
    };
    TCustomResampler* r = MakeKind(kind, b);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(sampled, 0xFF405060u);
    EXPECT_EQ(b->Resampler(), r);

    // The handler's closure reads what it holds after the bitmap (and its handler) went.
    b->OnChange = [&b, held = std::make_shared<int32_t>(5)](platform::TObject*) {
      delete b;
      b = nullptr;
      EXPECT_EQ(*held, 5);
    };
    EXPECT_EQ(MakeKind(kind, b), nullptr);
    EXPECT_EQ(b, nullptr);

    // A handler that raises: the error reaches the maker, and the bitmap owns (and frees) the
    // new resampler.
    {
      TBT32Bitmap owner(2, 2);
      owner.OnChange = [](platform::TObject*) { throw platform::Exception("refused"); };
      EXPECT_THROW(MakeKind(kind, &owner), platform::Exception);
      ASSERT_NE(owner.Resampler(), nullptr);
      EXPECT_EQ(owner.Resampler()->OwnerBitmap(), &owner);
    }
  }
}

}  // namespace

namespace {

// A change handler that, as the bitmap hears of a resampler made on it, gives the bitmap another
// one: the bitmap frees the new one once it has been told, as it frees any resampler it lets go
// (it was left to a maker that held nothing, and leaked); a handler that raises meanwhile still
// reaches the maker. One the handler takes back and gives again, or gives to another bitmap,
// stays with that bitmap.
TEST(Resamplers, AResamplerReplacedWhileItsBitmapHearsOfItIsFreed) {
  struct TCase {
    const char* Name;
    std::function<void(TBT32Bitmap& B, TBT32Bitmap& Other)> Handle;
    int32_t OwnedBy;  // -1 freed, 0 the bitmap, 1 the other bitmap
  };
  const TCase cases[] = {
      {"gives it another resampler",
       [](TBT32Bitmap& B, TBT32Bitmap&) { BT32BitmapSetResampler(&B, std::make_unique<TNearestResampler>()); }, -1},
      {"makes another resampler on it", [](TBT32Bitmap& B, TBT32Bitmap&) { MakeResampler<TLinearResampler>(&B); }, -1},
      {"gives it another resampler and raises",
       [](TBT32Bitmap& B, TBT32Bitmap&) {
         BT32BitmapSetResampler(&B, std::make_unique<TNearestResampler>());
         throw platform::Exception("refused");
       },
       -1},
      {"takes the new one, gives it another, then the new one back",
       [](TBT32Bitmap& B, TBT32Bitmap&) {
         std::unique_ptr<TCustomResampler> made = BT32BitmapReleaseResampler(&B);
         BT32BitmapSetResampler(&B, std::make_unique<TNearestResampler>());
         BT32BitmapSetResampler(&B, std::move(made));
       },
       0},
      {"gives the new one to another bitmap",
       [](TBT32Bitmap& B, TBT32Bitmap& O) { BT32BitmapSetResampler(&O, BT32BitmapReleaseResampler(&B)); }, 1},
  };
  for (int32_t kind = 0; kind < 4; ++kind)
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(kResamplerKinds[kind]) + ": the handler " + c.Name);
      TBT32Bitmap b(4, 4), other(4, 4);
      TNotifiableRef<TCustomResampler> made;
      bool handled = false;
      b.OnChange = [&](platform::TObject*) {
        if (handled) return;
        handled = true;
        made = b.Resampler();
        c.Handle(b, other);
      };
      try {
        MakeKind(kind, &b);
      } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "refused");
      }
      ASSERT_TRUE(handled);
      if (c.OwnedBy < 0) {
        EXPECT_EQ(made.Get(), nullptr) << "freed";
      } else {
        ASSERT_NE(made.Get(), nullptr);
        EXPECT_EQ(made->OwnerBitmap(), c.OwnedBy == 0 ? &b : &other);
      }
      if (TCustomResampler* r = b.Resampler()) {
        EXPECT_EQ(r->OwnerBitmap(), &b);
      }
    }
}

}  // namespace
