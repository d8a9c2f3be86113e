// The separable kernel transfer and its per-axis weight tables.
#include <algorithm>
#include <cmath>

#include "platform/rtl/sysutils.h"
#include "toolkit/blend.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/kernels.h"
#include "toolkit/transfer_store.h"
#include "toolkit/transfers.h"

namespace toolkit {

using namespace transfer_detail;

TMappingTable BuildKernelMapping(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                 int32_t SrcHi, const TCustomKernel* Kernel) {
  const int32_t srcW = SrcHi - SrcLo, dstW = DstHi - DstLo, clipW = ClipHi - ClipLo;
  TMappingTable result;
  if (srcW <= 0) return result;
  if (clipW > 0) result.resize(static_cast<size_t>(clipW));
  if (srcW == 1) {
    for (auto& c : result) c.push_back({SrcLo, 256});
    return result;
  }
  if (clipW <= 0) return result;

  const float scale = PixelCenterMapping ? static_cast<float>(dstW) / static_cast<float>(srcW)
                                         : static_cast<float>(dstW - 1) / static_cast<float>(srcW - 1);
  float fw = UsableKernelWidth(*Kernel);
  if (scale == 0) {
    for (auto& c : result) c.push_back({(SrcLo + SrcHi) / 2, 256});
    return result;
  }
  const float s = 1.0f / scale;
  const bool reduce = scale < 1;
  if (reduce) fw = fw * s;
  for (int32_t i = 0; i < clipW; ++i) {
    const long double d = static_cast<long double>(i - DstLo + ClipLo);
    const float m = PixelCenterMapping ? static_cast<float>((d + 0.5L) * s + (SrcLo - 0.5L))
                                       : static_cast<float>(d * s + SrcLo);
    TCluster& cluster = result[i];
    const int32_t first = static_cast<int32_t>(std::floor(static_cast<double>(m) - fw));
    const int32_t last = static_cast<int32_t>(std::ceil(static_cast<double>(m) + fw));
    for (int32_t j = first; j <= last; ++j) {
      int32_t w;
      if (reduce) {
        const float arg = static_cast<float>((static_cast<double>(m) - j) * scale);
        w = static_cast<int32_t>(std::nearbyint(static_cast<double>(Kernel->Evaluate(arg)) * 256.0 * scale));
      } else {
        const float arg = static_cast<float>(static_cast<double>(m) - j);
        w = static_cast<int32_t>(std::nearbyint(static_cast<double>(Kernel->Evaluate(arg)) * 256.0));
      }
      if (w != 0) cluster.push_back({std::clamp(j, SrcLo, SrcHi - 1), w});
    }
    if (cluster.empty()) {
      // Kept inside the source like every other tap.
      cluster.push_back({std::clamp(static_cast<int32_t>(std::floor(m)), SrcLo, SrcHi - 1), 256});
      continue;
    }
    int32_t sum = 0;
    for (const TPointRec& t : cluster) sum += t.Weight;
    if (sum != 256) cluster[(cluster.size() - 1) / 2].Weight -= sum - 256;
  }
  return result;
}

namespace {

inline uint32_t ChannelOf(int32_t Total, bool Clamp) {
  if (Clamp) return static_cast<uint32_t>(std::clamp(Total >> 16, 0, 255));
  return (static_cast<uint32_t>(Total) >> 16) & 0xFF;
}

}  // namespace

void TransferKernel(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                    const TRect& SrcRect, TCustomKernel* Kernel, TTransferOp CombineOp,
                    const TTransferCallback& CombineCallBack) {
  TEndMMXGuard endMMX;
  TRect clip;
  if (!ClipDestination(clip, Dst, DstRect, DstClip)) return;
  if (!SourceRectValid(Src, SrcRect)) throw platform::Exception("Invalid SrcRect");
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
  std::vector<TBufferEntry> buffer(static_cast<size_t>(maxX - minX + 1));

  const bool clamp = Kernel->NeedsClamping();
  const int32_t clipW = clip.Right - clip.Left, clipH = clip.Bottom - clip.Top;
  const int32_t srcPitch = Src->Width();
  const TColor32* bits = Src->Bits();
  for (int32_t j = 0; j < clipH; ++j) {
    const TCluster& rowTaps = mapY[j];
    for (int32_t x = minX; x <= maxX; ++x) {
      TBufferEntry e;
      for (const TPointRec& t : rowTaps) {
        const TColor32 c = bits[x + static_cast<intptr_t>(t.Pos) * srcPitch];
        e.B += t.Weight * static_cast<int32_t>(c & 0xFF);
        e.G += t.Weight * static_cast<int32_t>((c >> 8) & 0xFF);
        e.R += t.Weight * static_cast<int32_t>((c >> 16) & 0xFF);
        e.A += t.Weight * static_cast<int32_t>(c >> 24);
      }
      buffer[x - minX] = e;
    }
    TColor32* d = BT32BitmapPixelPtr(Dst, clip.Left, clip.Top + j);
    for (int32_t i = 0; i < clipW; ++i) {
      int32_t b = 0, g = 0, r = 0, a = 0;
      for (const TPointRec& t : mapX[i]) {
        const TBufferEntry& e = buffer[t.Pos - minX];
        b += e.B * t.Weight;
        g += e.G * t.Weight;
        r += e.R * t.Weight;
        a += e.A * t.Weight;
      }
      const TColor32 k = (ChannelOf(a, clamp) << 24) | (ChannelOf(r, clamp) << 16) | (ChannelOf(g, clamp) << 8) |
                         ChannelOf(b, clamp);
      StoreByOp(k, d[i], Src, CombineOp, CombineCallBack);
    }
  }
}

}  // namespace toolkit
