// Stretch and resample transfers: copy a rectangle of one 32-bit bitmap into a
// rectangle of another at a different size, combining each produced colour with the
// destination by a transfer operation.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/color32.h"
#include "toolkit/rects.h"
#include "toolkit/samplers.h"

namespace toolkit {

class TBT32Bitmap;
class TCustomKernel;

// True: pixel centres map onto pixel centres (scale = source / destination size).
// False: the first and last destination pixels map onto the first and last source
// pixels (scale = (source - 1) / (destination - 1)).
extern bool PixelCenterMapping;

struct TPointRec {
  int32_t Pos = 0;
  int32_t Weight = 0;  // 1/256 units, within +-MaxKernelWeight
};
// A kernel's weights are held to +-2^20 (a kernel value of +-4096): far beyond any filter's, and
// small enough that no sum of weights overflows.
constexpr int32_t MaxKernelWeight = 1 << 20;
// The weight of a kernel value V times Scale (in 1/256 units), rounded to nearest; NaN gives 0.
int32_t KernelWeight(double V);
using TCluster = std::vector<TPointRec>;
using TMappingTable = std::vector<TCluster>;

// Channel sums, wider than the weights allow to overflow.
struct TBufferEntry {
  int64_t B = 0, G = 0, R = 0, A = 0;
};

// Box average of a block of W x H pixels whose rows are Pitch bytes apart: each channel's
// sum times 2^24 / (W * H), shifted down by 24; blocks of more than 2^24 pixels, where that
// reciprocal is 0, take the plain average. An empty block gives 0.
using TAverageBlockProc = TColor32 (*)(int32_t W, int32_t H, const TColor32* Src, intptr_t Pitch);
extern TAverageBlockProc AverageBlock;
TColor32 AverageBlockPortable(int32_t W, int32_t H, const TColor32* Src, intptr_t Pitch);
// Row sums in 16-bit lanes; rows wider than AverageBlockLaneLimit take the portable
// path, whose sums cannot overflow.
TColor32 AverageBlockMMX(int32_t W, int32_t H, const TColor32* Src, intptr_t Pitch);
TColor32 AverageBlockPrefetch(int32_t W, int32_t H, const TColor32* Src, intptr_t Pitch);
constexpr int32_t AverageBlockLaneLimit = 257;

// The lane form of the bilinear inner routine: weights used as given (256 selects the
// first colour exactly).
TColor32 InterpolateQuadMMX(uint32_t WX, uint32_t WY, const TColor32* Upper, const TColor32* Lower);

// Unscaled copy of DstRect's size from (SrcX, SrcY) of Src to DstRect of Dst.
void TransferBlock(TBT32Bitmap* Dst, const TRect& DstRect, TBT32Bitmap* Src, int32_t SrcX, int32_t SrcY,
                   TTransferOp CombineOp, const TTransferCallback& CombineCallBack);

// The scaled transfers write only inside DstClip intersected with DstRect and the
// destination's bounds. A source rectangle outside the source bitmap raises Exception
// "Invalid SrcRect".
void TransferNearest(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                     const TRect& SrcRect, TTransferOp CombineOp, const TTransferCallback& CombineCallBack);
// Needs a source rectangle of at least 2 x 2 pixels.
void TransferBilinear(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                      const TRect& SrcRect, TTransferOp CombineOp, const TTransferCallback& CombineCallBack);
void TransferKernel(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                    const TRect& SrcRect, TCustomKernel* Kernel, TTransferOp CombineOp,
                    const TTransferCallback& CombineCallBack);
void TransferDraft(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                   const TRect& SrcRect, TCustomKernel* Kernel, TTransferOp CombineOp,
                   const TTransferCallback& CombineCallBack);

// One cluster of taps per clip position of one axis.
TMappingTable BuildKernelMapping(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                 int32_t SrcHi, const TCustomKernel* Kernel);

}  // namespace toolkit
