// The kernel resampler: separable filtering of a sample's neighbourhood with integer
// weights, evaluated per sample or read from a weight table.
#include <algorithm>
#include <cmath>

#include "platform/rtl/numbers.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/class_list.h"
#include "toolkit/custom_map.h"
#include "toolkit/low_level.h"
#include "toolkit/resamplers.h"
#include "toolkit/transfers.h"

namespace toolkit {

PLATFORM_CLASS_INFO(TKernelResampler, TCustomResampler, {
  b.Property("KernelClassName", &TKernelResampler::KernelClassName, &TKernelResampler::SetKernelClassName);
  b.Property("Kernel", &TKernelResampler::Kernel, &TKernelResampler::SetKernel);
  b.Property("KernelMode", &TKernelResampler::KernelMode, &TKernelResampler::SetKernelMode);
  b.Property("TableSize", &TKernelResampler::TableSize, &TKernelResampler::SetTableSize);
})

namespace {

// Ceil into the 32-bit range; NaN gives 0.
inline int32_t CeilSat(double V) {
  // Only NaN differs from itself; std::clamp would let it through and the cast would then be
  // undefined.
  if (!(V == V)) return 0;
  return static_cast<int32_t>(std::clamp(std::ceil(V), -2147483648.0, 2147483647.0));
}

inline int32_t Round256(float KernelValue) { return KernelWeight(KernelValue); }

// The centre weight that makes a direction's weights sum to 256, held to the weights' range so
// that a sample's sums stay within 64 bits whatever the kernel gives.
inline int32_t Centred(int32_t Centre, int64_t Sum) {
  // Weights 60, 130, 60 sum to 250, so the centre becomes 130 - (250 - 256) = 136.
  return static_cast<int32_t>(std::clamp<int64_t>(Centre - (Sum - 256), -MaxKernelWeight, MaxKernelWeight));
}

// A total carries two weights of scale 256, so 16 bits are shifted out: 255 * 256 * 256 gives 255
// again. Without Clamp a result outside 0..255 wraps to its low 8 bits.
inline uint32_t Channel(int64_t Total, bool Clamp) {
  if (Clamp) return static_cast<uint32_t>(std::clamp<int64_t>(Total >> 16, 0, 255));
  return static_cast<uint32_t>(Total >> 16) & 0xFF;
}

}  // namespace

TKernelResampler::TKernelResampler() {
  SetKernel(new TBoxKernel());
  FTableSize = 32;
}

TKernelResampler::~TKernelResampler() { ReplaceKernel(nullptr); }

// Unhooks the old kernel from this owner before reset deletes it. K must not be the kernel already
// held, because reset would then delete the object it goes on to store; SetKernel filters that
// case out.
void TKernelResampler::ReplaceKernel(TCustomKernel* K) {
  if (FKernel) FKernel->FOwner = nullptr;
  if (K) K->FOwner = this;
  FKernel.reset(K);
}

// The kernel is already being destroyed here, so the pointer is released rather than reset, which
// would delete it a second time. A box kernel takes its place so that FKernel is not left null.
void TKernelResampler::KernelFreed(const TCustomKernel* K) {
  if (FKernel.get() != K) return;
  (void)FKernel.release();
  // Told from the kernel's destructor: no change event runs from there.
  ReplaceKernel(new TBoxKernel());
}

void TKernelResampler::SetKernel(TCustomKernel* Value) {
  // Null is ignored because GetWidth and the sampling methods dereference FKernel without a test.
  if (!Value || Value == FKernel.get()) return;
  // A kernel has one owner: another resampler's stays with it instead of being freed twice.
  if (Value->FOwner && Value->FOwner != this) return;
  ReplaceKernel(Value);
  Changed();
}

std::string TKernelResampler::KernelClassName() const { return FKernel ? FKernel->ClassName() : std::string(); }

void TKernelResampler::SetKernelClassName(const std::string& Value) {
  // Naming the current class changes nothing, so the present kernel object and its settings
  // survive.
  if (Value.empty() || Value == KernelClassName() || !KernelClassList) return;
  const platform::TClass c = KernelClassList->Find(Value);
  if (!c || !c->Create) return;
  platform::TObject* obj = c->Create(nullptr);
  // The class list may name a class that is not a kernel; such an object is deleted and the old
  // kernel stays.
  auto* kernel = dynamic_cast<TCustomKernel*>(obj);
  if (!kernel) {
    delete obj;
    return;
  }
  ReplaceKernel(kernel);
  Changed();
}

void TKernelResampler::SetKernelMode(TKernelMode Value) {
  if (FKernelMode == Value) return;
  FKernelMode = Value;
  Changed();
}

void TKernelResampler::SetTableSize(int32_t Value) {
  // At least 2, since table positions are scaled by FTableSize - 1, which is also a divisor in
  // PrepareSampling.
  Value = std::clamp(Value, 2, MaxTableSize);
  if (FTableSize == Value) return;
  FTableSize = Value;
  Changed();
}

float TKernelResampler::GetWidth() { return FKernel->KernelWidth(); }

void TKernelResampler::PrepareSampling() {
  TCustomResampler::PrepareSampling();
  EdgeColor = Bitmap ? Bitmap->OuterColor : 0;
  const int32_t w = CeilSat(UsableKernelWidth(*FKernel));
  // One tap for each offset from -w to w: a width of 2.5 gives w = 3 and 7 taps.
  const size_t taps = static_cast<size_t>(2 * std::max(w, 0) + 1);
  FHorzWeights.assign(taps, 0);
  FVertWeights.assign(taps, 0);
  FColumnMap.assign(taps, 0);
  if (FKernelMode == TKernelMode::kmDynamic) return;
  // Row i holds the weights for the fraction i / (FTableSize - 1). With 32 as the size, row 31 is
  // the fraction 1 and row 32 lies just past it, so that linear mode can read the row after row
  // 31.
  FWeightRows = std::make_unique<TIntegerMap>(2 * w + 1, FTableSize + 1);
  for (int32_t i = 0; i <= FTableSize; ++i) {
    const float f = static_cast<float>(static_cast<double>(i) / (FTableSize - 1));
    int32_t* row = FWeightRows->ValuePtr(0, i);
    int64_t sum = 0;
    for (int32_t j = -w; j <= w; ++j) {
      row[j + w] = Round256(FKernel->Evaluate(static_cast<float>(j + f)));
      sum += row[j + w];
    }
    // Each row is balanced to 256 here, which lets nearest mode copy it unchanged.
    row[w] = Centred(row[w], sum);
  }
}

void TKernelResampler::FinalizeSampling() {
  // With the table gone, GetSampleFloat evaluates the kernel directly, whatever the kernel mode.
  FWeightRows.reset();
  TCustomResampler::FinalizeSampling();
}

// Whole-rectangle transfers build their own weights per axis, so neither the kernel mode nor the
// weight table affects them.
void TKernelResampler::Resample(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                                const TRect& SrcRect, TTransferOp CombineOp, TTransferCallback CombineCallBack) {
  TransferKernel(Dst, DstRect, DstClip, Src, SrcRect, FKernel.get(), CombineOp, CombineCallBack);
}

// Works out weights for each direction, sums each row of taps horizontally, then adds the row sums
// scaled by their vertical weight. The weight buffers are members, so two calls on the same
// resampler must not overlap.
TColor32 TKernelResampler::GetSampleFloat(float X, float Y) {
  if (!Bitmap) return 0;
  const int32_t w = CeilSat(UsableKernelWidth(*FKernel));
  // Kept 64 from the ends of the range, so that no tap's column or row overflows.
  const int32_t cx = std::clamp(CeilSat(X), INT32_MIN + 64, INT32_MAX - 64);
  const int32_t cy = std::clamp(CeilSat(Y), INT32_MIN + 64, INT32_MAX - 64);
  const size_t taps = static_cast<size_t>(2 * w + 1);
  // Covers a kernel that has grown wider since PrepareSampling, or a call made without it. The
  // three buffers share one size, so testing one is enough.
  if (FHorzWeights.size() < taps) {
    FHorzWeights.resize(taps);
    FVertWeights.resize(taps);
    FColumnMap.resize(taps);
  }
  // Offset j of a direction lives at index j + w.
  int32_t* hw = FHorzWeights.data() + w;
  int32_t* vw = FVertWeights.data() + w;
  const TPixelAccessMode mode = PixelAccessMode();
  const TRect& c = ClipRect;

  int32_t loX = -w, hiX = w, loY = -w, hiY = w;
  bool edge = false;
  if (mode != TPixelAccessMode::pamUnsafe && BT32BitmapClipEmpty(Bitmap))
    return mode == TPixelAccessMode::pamTransparentEdge ? 0 : EdgeColor;
  // The other modes keep the full tap range: wrap mode folds positions back inside, while unsafe
  // mode does no bounds check and relies on the caller to keep every tap within the bitmap.
  if (mode == TPixelAccessMode::pamSafe || mode == TPixelAccessMode::pamTransparentEdge) {
    // A centre equal to Right or Bottom is let through because centres are rounded up: X = Right -
    // 0.5 gives cx = Right, and its taps to the left still hit real columns.
    if (cx < c.Left || cx > c.Right || cy < c.Top || cy > c.Bottom)
      return mode == TPixelAccessMode::pamSafe ? EdgeColor : 0;
    // With Left = 0, cx = 1 and w = 3, loX becomes -1; offsets -3 and -2 are left for the edge
    // pass below.
    if (c.Left > cx - w) { loX = c.Left - cx; edge = true; }
    if (c.Right <= cx + w) { hiX = c.Right - cx - 1; edge = true; }
    if (c.Top > cy - w) { loY = c.Top - cy; edge = true; }
    if (c.Bottom <= cy + w) { hiY = c.Bottom - cy - 1; edge = true; }
  }

  const TIntegerMap* table = FWeightRows.get();
  const TKernelMode kmode = table ? FKernelMode : TKernelMode::kmDynamic;
  auto weights = [&](int32_t* out, int32_t centre, float pos) {
    // The centre is the position rounded up, so this normally lies in 0..1. For X = 2.25 the
    // centre is 3 and frac 0.75; offset -1, which is column 2, is evaluated at -0.25.
    const double frac = static_cast<double>(centre) - pos;
    switch (kmode) {
      case TKernelMode::kmDynamic: {
        const float f = static_cast<float>(frac);
        int64_t sum = 0;
        for (int32_t j = -w; j <= w; ++j) sum += out[j] = Round256(FKernel->Evaluate(static_cast<float>(j + f)));
        out[0] = Centred(out[0], sum);
        break;
      }
      case TKernelMode::kmTableNearest: {
        // For size 32 and frac 0.75, 0.75 * 31 = 23.25 picks row 23. The clamp keeps the row
        // inside the table for positions so far out that the centre was limited.
        const int32_t r = std::clamp(platform::RoundSat32(frac * (FTableSize - 1)), 0, FTableSize);
        const int32_t* row = const_cast<TIntegerMap*>(table)->ValuePtr(0, r);
        for (int32_t j = -w; j <= w; ++j) out[j] = row[j + w];
        break;
      }
      case TKernelMode::kmTableLinear: {
        // Table position in 16.16: 23.25 splits into row 23 and q = 0x4000, a quarter of the way
        // to row 24.
        const int32_t p = platform::RoundSat32(frac * (FTableSize - 1) * 65536.0);
        const int32_t r = std::clamp(p >> 16, 0, FTableSize - 1);
        const int32_t q = p & 0xFFFF;
        const int32_t* a = const_cast<TIntegerMap*>(table)->ValuePtr(0, r);
        const int32_t* b = a + table->Width();
        int64_t sum = 0;
        for (int32_t j = -w; j <= w; ++j) {
          // Between weights 100 and 110 at q = 0x4000, d is 163840 + 32767, and the division gives
          // 2, so the weight is 102.
          const int64_t d = (static_cast<int64_t>(b[j + w]) - a[j + w]) * q + 0x7FFF;
          sum += out[j] = a[j + w] + static_cast<int32_t>(d / 65536);
        }
        // Rounding each interpolated weight separately can move the sum off 256, even though both
        // rows were balanced.
        out[0] = Centred(out[0], sum);
        break;
      }
    }
  };
  weights(hw, cx, X);
  weights(vw, cy, Y);

  int64_t tb = 0, tg = 0, tr = 0, ta = 0;
  auto addRow = [&](int32_t vwi, int64_t rb, int64_t rg, int64_t rr, int64_t ra) {
    tb += rb * vwi;
    tg += rg * vwi;
    tr += rr * vwi;
    ta += ra * vwi;
  };
  if (mode == TPixelAccessMode::pamWrap) {
    int32_t* m = FColumnMap.data() + w;
    // Columns are wrapped once per sample and reused for each row. The upper bound is inclusive,
    // hence Right - 1.
    const TEdgeProc h = SelectEdgeProc(Bitmap->WrapMode(), c.Left, c.Right - 1);
    for (int32_t j = -w; j <= w; ++j) m[j] = h(cx + j, c.Left, c.Right - 1);
    for (int32_t i = -w; i <= w; ++i) {
      // A zero weight adds nothing, so the row need not be read.
      if (vw[i] == 0) continue;
      const TColor32* row = BT32BitmapScanLine(Bitmap, WrapRange(cy + i, c.Top, c.Bottom - 1));
      int64_t rb = 0, rg = 0, rr = 0, ra = 0;
      for (int32_t j = -w; j <= w; ++j) {
        const TColor32 p = row[m[j]];
        rb += hw[j] * static_cast<int32_t>(p & 0xFF);
        rg += hw[j] * static_cast<int32_t>((p >> 8) & 0xFF);
        rr += hw[j] * static_cast<int32_t>((p >> 16) & 0xFF);
        ra += hw[j] * static_cast<int32_t>(p >> 24);
      }
      addRow(vw[i], rb, rg, rr, ra);
    }
  } else {
    for (int32_t i = loY; i <= hiY; ++i) {
      if (vw[i] == 0) continue;
      // Biased by cx so that row[j] is column cx + j; only offsets loX..hiX may be read through
      // it.
      const TColor32* row = BT32BitmapScanLine(Bitmap, cy + i) + cx;
      int64_t rb = 0, rg = 0, rr = 0, ra = 0;
      for (int32_t j = loX; j <= hiX; ++j) {
        const TColor32 p = row[j];
        rb += hw[j] * static_cast<int32_t>(p & 0xFF);
        rg += hw[j] * static_cast<int32_t>((p >> 8) & 0xFF);
        rr += hw[j] * static_cast<int32_t>((p >> 16) & 0xFF);
        ra += hw[j] * static_cast<int32_t>(p >> 24);
      }
      addRow(vw[i], rb, rg, rr, ra);
    }
    if (edge) {
      // The taps outside the clip rectangle.
      const int32_t bw = Bitmap->Width(), bh = Bitmap->Height();
      // Runs over the full tap square and skips the part already summed, so each tap counts once.
      // In transparent-edge mode positions are held to the bitmap, not the clip rectangle, so taps
      // outside the clip but inside the bitmap supply their own colour.
      for (int32_t i = -w; i <= w; ++i) {
        if (vw[i] == 0) continue;
        int64_t rb = 0, rg = 0, rr = 0, ra = 0;
        for (int32_t j = -w; j <= w; ++j) {
          if (j >= loX && j <= hiX && i >= loY && i <= hiY) continue;
          if (mode == TPixelAccessMode::pamSafe) {
            rb += hw[j] * static_cast<int32_t>(EdgeColor & 0xFF);
            rg += hw[j] * static_cast<int32_t>((EdgeColor >> 8) & 0xFF);
            rr += hw[j] * static_cast<int32_t>((EdgeColor >> 16) & 0xFF);
            ra += hw[j] * static_cast<int32_t>(EdgeColor >> 24);
          } else {
            // The alpha gets nothing from outside, so it fades towards the edge.
            const TColor32 p = BT32BitmapPixel(Bitmap, std::clamp(cx + j, 0, bw - 1), std::clamp(cy + i, 0, bh - 1));
            rb += hw[j] * static_cast<int32_t>(p & 0xFF);
            rg += hw[j] * static_cast<int32_t>((p >> 8) & 0xFF);
            rr += hw[j] * static_cast<int32_t>((p >> 16) & 0xFF);
          }
        }
        addRow(vw[i], rb, rg, rr, ra);
      }
    }
  }

  // Kernels that can overshoot 0..255 need saturation here; otherwise a slightly negative total
  // would wrap to a bright value.
  const bool clamp = FKernel->NeedsClamping();
  return (Channel(ta, clamp) << 24) | (Channel(tr, clamp) << 16) | (Channel(tg, clamp) << 8) | Channel(tb, clamp);
}

}  // namespace toolkit
