// The separable kernel transfer and its per-axis weight tables.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "platform/rtl/sysutils.h"
#include "toolkit/blend.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/kernels.h"
#include "toolkit/transfer_store.h"
#include "toolkit/transfers.h"

namespace toolkit {

using namespace transfer_detail;

// Converts a kernel value to an integer weight where 256 stands for 1.0, so 0.5 becomes 128. NaN
// counts as 0, and the clamp comes before the cast so that huge values cannot overflow it.
int32_t KernelWeight(double V) {
  if (!(V == V)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp<double>(V * 256.0, -MaxKernelWeight, MaxKernelWeight)));
}

TMappingTable BuildKernelMapping(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                 int32_t SrcHi, const TCustomKernel* Kernel) {
  // The destination may span the whole 32-bit range.
  const int64_t srcW = int64_t(SrcHi) - SrcLo, dstW = int64_t(DstHi) - DstLo, clipW = int64_t(ClipHi) - ClipLo;
  TMappingTable result;
  if (srcW <= 0) return result;
  if (clipW > 0) result.resize(static_cast<size_t>(clipW));
  // A single source pixel supplies everything; leaving here also avoids dividing by srcW - 1 = 0
  // below.
  if (srcW == 1) {
    for (auto& c : result) c.push_back({SrcLo, 256});
    return result;
  }
  if (clipW <= 0) return result;

  const float scale = PixelCenterMapping ? static_cast<float>(dstW) / static_cast<float>(srcW)
                                         : static_cast<float>(dstW - 1) / static_cast<float>(srcW - 1);
  float fw = UsableKernelWidth(*Kernel);
  // Happens when one destination pixel is mapped without pixel centres, as dstW - 1 is 0. It takes
  // the middle source pixel, 2 for the range 0..4, and avoids the division 1 / 0.
  if (scale == 0) {
    for (auto& c : result) c.push_back({(SrcLo + SrcHi) / 2, 256});
    return result;
  }
  const float s = 1.0f / scale;
  const bool reduce = scale < 1;
  // When shrinking, the kernel is stretched over the source: at scale 0.25 a width of 1 reaches 4
  // source pixels to each side.
  if (reduce) fw = fw * s;
  for (int32_t i = 0; i < clipW; ++i) {
    const long double d = static_cast<long double>(int64_t(i) - DstLo + ClipLo);
    // Going from 4 source pixels to 8 with pixel centres and both ranges starting at 0, pixel 0
    // maps to 0.5 * 0.5 - 0.5 = -0.25.
    const float m = PixelCenterMapping ? static_cast<float>((d + 0.5L) * s + (SrcLo - 0.5L))
                                       : static_cast<float>(d * s + SrcLo);
    TCluster& cluster = result[i];
    const int64_t first = static_cast<int64_t>(std::floor(static_cast<double>(m) - fw));
    const int64_t last = static_cast<int64_t>(std::ceil(static_cast<double>(m) + fw));
    for (int64_t j = first; j <= last; ++j) {
      int32_t w;
      if (reduce) {
        const float arg = static_cast<float>((static_cast<double>(m) - j) * scale);
        // Multiplying by scale makes up for the larger number of taps: at 0.25 a kernel value of 1
        // weighs 64, and four such taps make 256.
        w = KernelWeight(static_cast<double>(Kernel->Evaluate(arg)) * scale);
      } else {
        const float arg = static_cast<float>(static_cast<double>(m) - j);
        w = KernelWeight(Kernel->Evaluate(arg));
      }
      // Taps beyond the source are moved to its edge pixel, so a position may occur several times
      // in a cluster and its weights add up. With m = -0.25, taps -1 and 0 both read SrcLo.
      if (w != 0) cluster.push_back({static_cast<int32_t>(std::clamp<int64_t>(j, SrcLo, SrcHi - 1)), w});
    }
    if (cluster.empty()) {
      // Kept inside the source like every other tap.
      cluster.push_back({static_cast<int32_t>(std::clamp<double>(std::floor(m), SrcLo, SrcHi - 1)), 256});
      continue;
    }
    int64_t sum = 0;
    for (const TPointRec& t : cluster) sum += t.Weight;
    // Rounding leaves the sum a little off 256; the middle tap takes the difference so that flat
    // areas keep their colour. A sum of 254 adds 2 to it; of four taps it is index 1.
    int32_t& middle = cluster[(cluster.size() - 1) / 2].Weight;
    if (sum != 256) middle = static_cast<int32_t>(std::clamp<int64_t>(middle - (sum - 256), -MaxKernelWeight, MaxKernelWeight));
  }
  return result;
}

namespace {

inline uint32_t ChannelOf(int64_t Total, bool Clamp) {
  if (Clamp) return static_cast<uint32_t>(std::clamp<int64_t>(Total >> 16, 0, 255));
  return static_cast<uint32_t>(Total >> 16) & 0xFF;
}

}  // namespace

namespace {

inline uint32_t ChannelOfTotal(long double Total, bool Clamp) {
  // Floor matches the arithmetic right shift of the integer version for negative totals.
  const long double v = std::floor(Total / 65536);
  if (Clamp) return static_cast<uint32_t>(std::clamp<long double>(v, 0, 255));
  // fmod keeps the sign, so 256 is added before masking: -3 becomes 253, as the low byte of an
  // integer would.
  return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(v, 256.0L) + 256) & 0xFF);
}

// The vertical pass into a row buffer of the columns minX..maxX, then the horizontal pass,
// with sums of type T.
template <class T>
void KernelPasses(TBT32Bitmap* Dst, const TRect& Clip, TBT32Bitmap* Src, const TMappingTable& MapX,
                  const TMappingTable& MapY, int32_t MinX, int32_t MaxX, bool Clamp, TTransferOp CombineOp,
                  TCombineScope& Scope) {
  struct TEntry {
    T B = 0, G = 0, R = 0, A = 0;
  };
  // Holds the vertical sums of one destination row and is overwritten for the next. They are kept
  // unrounded at scale 256, so the only rounding happens after the horizontal pass.
  std::vector<TEntry> buffer(static_cast<size_t>(MaxX - MinX + 1));
  const int32_t clipW = Clip.Right - Clip.Left, clipH = Clip.Bottom - Clip.Top;
  const int32_t srcPitch = Src->Width();
  const TColor32* bits = Src->Bits();
  for (int32_t j = 0; j < clipH; ++j) {
    const TCluster& rowTaps = MapY[j];
    for (int32_t x = MinX; x <= MaxX; ++x) {
      TEntry e;
      for (const TPointRec& t : rowTaps) {
        // Positions are absolute bitmap coordinates; widening before the multiplication keeps the
        // offset of a large bitmap from overflowing 32 bits.
        const TColor32 c = bits[x + static_cast<intptr_t>(t.Pos) * srcPitch];
        e.B += T(t.Weight) * static_cast<int32_t>(c & 0xFF);
        e.G += T(t.Weight) * static_cast<int32_t>((c >> 8) & 0xFF);
        e.R += T(t.Weight) * static_cast<int32_t>((c >> 16) & 0xFF);
        e.A += T(t.Weight) * static_cast<int32_t>(c >> 24);
      }
      buffer[x - MinX] = e;
    }
    TColor32* d = BT32BitmapPixelPtr(Dst, Clip.Left, Clip.Top + j);
    for (int32_t i = 0; i < clipW; ++i) {
      T b = 0, g = 0, r = 0, a = 0;
      for (const TPointRec& t : MapX[i]) {
        // The buffer starts at column MinX, so each tap of MapX must lie in MinX..MaxX.
        const TEntry& e = buffer[t.Pos - MinX];
        b += e.B * t.Weight;
        g += e.G * t.Weight;
        r += e.R * t.Weight;
        a += e.A * t.Weight;
      }
      TColor32 k;
      if constexpr (std::is_same_v<T, int64_t>)
        k = (ChannelOf(a, Clamp) << 24) | (ChannelOf(r, Clamp) << 16) | (ChannelOf(g, Clamp) << 8) | ChannelOf(b, Clamp);
      else
        k = (ChannelOfTotal(a, Clamp) << 24) | (ChannelOfTotal(r, Clamp) << 16) | (ChannelOfTotal(g, Clamp) << 8) |
            ChannelOfTotal(b, Clamp);
      // A false result ends the whole transfer, not just this row; pixels already stored stay.
      if (!StoreByOp(k, d[i], Src, CombineOp, Scope)) return;
    }
  }
}

}  // namespace

void TransferKernel(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                    const TRect& SrcRect, TCustomKernel* Kernel, TTransferOp CombineOp,
                    const TTransferCallback& CombineCallBack) {
  TEndMMXGuard endMMX;
  TRect clip;
  if (!ClipDestination(clip, Dst, DstRect, DstClip)) return;
  // Comes after clipping, so a bad source rectangle raises nothing when ClipDestination has
  // already ended the call.
  if (!SourceRectValid(Src, SrcRect)) throw platform::Exception("Invalid SrcRect");
  // A custom operation without a callback falls back to a plain opaque copy.
  if (CombineOp == TTransferOp::toCustom && !CombineCallBack.Assigned()) CombineOp = TTransferOp::toOpaque;
  if (CombineOp == TTransferOp::toBlend && Src->MasterAlpha == 0) return;

  const TMappingTable mapX =
      BuildKernelMapping(DstRect.Left, DstRect.Right, clip.Left, clip.Right, SrcRect.Left, SrcRect.Right, Kernel);
  const TMappingTable mapY =
      BuildKernelMapping(DstRect.Top, DstRect.Bottom, clip.Top, clip.Bottom, SrcRect.Top, SrcRect.Bottom, Kernel);
  if (mapX.empty() || mapY.empty()) return;

  // The buffer spans every column any tap reads, whatever the order of the taps.
  int32_t minX = INT32_MAX, maxX = INT32_MIN;
  for (const TCluster& c : mapX)
    for (const TPointRec& t : c) {
      minX = std::min(minX, t.Pos);
      maxX = std::max(maxX, t.Pos);
    }
  if (minX > maxX) return;

  // Nothing of the kernel is used past here: it may go with the source's resampler in a callback.
  const bool clamp = Kernel->NeedsClamping();
  // The sums stay in 64 bits unless a kernel's weights are wild (a kernel of huge values
  // reaching over a large reduction): then they are worked out in extended precision.
  auto weightSum = [](const TMappingTable& Map) {
    // Finds the largest sum of absolute weights in any cluster; absolute values are needed because
    // negative weights could hide how large partial sums become.
    long double most = 0;
    for (const TCluster& c : Map) {
      long double s = 0;
      for (const TPointRec& t : c) s += std::abs(t.Weight);
      most = std::max(most, s);
    }
    return most;
  };
  TCombineScope scope(Dst, Src, CombineOp, CombineCallBack);
  // The product bounds the size of any channel total, and staying below 2^62 leaves room in a
  // signed 64-bit sum. Ordinary non-negative weights give 256 * 256 * 255 = 16711680, far below
  // the limit.
  if (weightSum(mapX) * weightSum(mapY) * 255 < 0x1p62L)
    KernelPasses<int64_t>(Dst, clip, Src, mapX, mapY, minX, maxX, clamp, CombineOp, scope);
  else
    KernelPasses<long double>(Dst, clip, Src, mapX, mapY, minX, maxX, clamp, CombineOp, scope);
}

}  // namespace toolkit
