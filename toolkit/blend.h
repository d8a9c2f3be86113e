// Blending, merging, mixing and channel arithmetic of TColor32 values.
//
// Every operation is a routine variable bound through "BT32_Blend bindings". The
// lane variants ("MMX", "extended MMX") work in SSE2 registers on 16-bit lanes and
// never touch the MMX registers; EndMMX still ends a batch of bound calls, as callers
// are written to do before floating-point work.
#pragma once

#include <cstdint>

#include "toolkit/color32.h"

namespace toolkit {

// Weights W and master alphas M are 0..255.
using TBlendReg = TColor32 (*)(TColor32 F, TColor32 B);
using TBlendMem = void (*)(TColor32 F, TColor32& B);
using TBlendLine = void (*)(const TColor32* Src, TColor32* Dst, int32_t Count);
using TBlendRegEx = TColor32 (*)(TColor32 F, TColor32 B, uint32_t M);
using TBlendMemEx = void (*)(TColor32 F, TColor32& B, uint32_t M);
using TBlendLineEx = void (*)(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t M);
using TCombineReg = TColor32 (*)(TColor32 X, TColor32 Y, uint32_t W);
using TCombineMem = void (*)(TColor32 X, TColor32& Y, uint32_t W);
using TCombineLine = void (*)(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t W);
using TChannelOp = TColor32 (*)(TColor32 C1, TColor32 C2);
using TChannelScaleOp = TColor32 (*)(TColor32 C, int32_t W);
using TEndMMXProc = void (*)();

// The routine variables, in function-ID order 0..25. The scaled forms take a master alpha M;
// above 255 it counts as 255 (opaque).
extern TEndMMXProc EndMMX;
extern TBlendReg MergeValue;
extern TBlendMem MergeInto;
extern TBlendLine MergeRow;
extern TBlendRegEx MergeValueScaled;
extern TBlendMemEx MergeIntoScaled;
extern TBlendLineEx MergeRowScaled;
extern TCombineReg MixValue;
extern TCombineMem MixInto;
extern TCombineLine MixRow;
extern TBlendReg BlendValue;
extern TBlendMem BlendInto;
extern TBlendLine BlendRow;
extern TBlendRegEx BlendValueScaled;
extern TBlendMemEx BlendIntoScaled;
extern TBlendLineEx BlendRowScaled;
extern TChannelOp ChannelMax;
extern TChannelOp ChannelMin;
extern TChannelOp ChannelAverage;
extern TChannelOp ChannelAdd;
extern TChannelOp ChannelSub;
extern TChannelOp ChannelDivide;
extern TChannelOp ChannelModulate;
extern TChannelOp ChannelDifference;
extern TChannelOp ChannelExclusion;
extern TChannelScaleOp ChannelScale;

enum class TCombineKind : uint8_t { ckBlend, ckMerge };

// Addresses of the blend and merge forms of an operation, indexed by TCombineKind.
extern TBlendMemEx* const IntoScaledByKind[2];
extern TBlendLine* const RowByKind[2];
extern TBlendLineEx* const RowScaledByKind[2];

class TFunctionRegistry;
extern TFunctionRegistry* BlendRegistry;

void RegisterBlendVariants();
void BT32BlendStartup();
void BT32BlendShutdown();

}  // namespace toolkit
