// The variants behind the blend routine variables. Callers use the variables of
// blend.h; the variants are visible for registration, tests and benchmarks.
#pragma once

#include <cstdint>

#include "toolkit/color32.h"

namespace toolkit {

// Portable: byte by byte through MulTable and DivTable.
void EndMMXPlain();
TColor32 MergeValuePlain(TColor32 F, TColor32 B);
void MergeIntoPlain(TColor32 F, TColor32& B);
void MergeRowPlain(const TColor32* Src, TColor32* Dst, int32_t Count);
TColor32 MergeValueScaledPlain(TColor32 F, TColor32 B, uint32_t M);
void MergeIntoScaledPlain(TColor32 F, TColor32& B, uint32_t M);
void MergeRowScaledPlain(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t M);
TColor32 MixValuePlain(TColor32 X, TColor32 Y, uint32_t W);
void MixIntoPlain(TColor32 X, TColor32& Y, uint32_t W);
void MixRowPlain(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t W);
TColor32 BlendValuePlain(TColor32 F, TColor32 B);
void BlendIntoPlain(TColor32 F, TColor32& B);
void BlendRowPlain(const TColor32* Src, TColor32* Dst, int32_t Count);
TColor32 BlendValueScaledPlain(TColor32 F, TColor32 B, uint32_t M);
void BlendIntoScaledPlain(TColor32 F, TColor32& B, uint32_t M);
void BlendRowScaledPlain(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t M);
TColor32 ChannelMaxPlain(TColor32 C1, TColor32 C2);
TColor32 ChannelMinPlain(TColor32 C1, TColor32 C2);
TColor32 ChannelAveragePlain(TColor32 C1, TColor32 C2);
TColor32 ChannelAddPlain(TColor32 C1, TColor32 C2);
TColor32 ChannelSubPlain(TColor32 C1, TColor32 C2);
TColor32 ChannelDividePlain(TColor32 C1, TColor32 C2);
TColor32 ChannelModulatePlain(TColor32 C1, TColor32 C2);
TColor32 ChannelDifferencePlain(TColor32 C1, TColor32 C2);
TColor32 ChannelExclusionPlain(TColor32 C1, TColor32 C2);
TColor32 ChannelScalePlain(TColor32 C, int32_t W);

// The composite of two translucent colours shared by both merge variants.
TColor32 MergeComposite(TColor32 F, TColor32 B);

// Packed: two channels at a time in a 32-bit integer register.
TColor32 MergeValuePacked(TColor32 F, TColor32 B);
TColor32 MixValuePacked(TColor32 X, TColor32 Y, uint32_t W);
void MixIntoPacked(TColor32 X, TColor32& Y, uint32_t W);
TColor32 BlendValuePacked(TColor32 F, TColor32 B);
void BlendIntoPacked(TColor32 F, TColor32& B);
void BlendRowPacked(const TColor32* Src, TColor32* Dst, int32_t Count);
TColor32 BlendValueScaledPacked(TColor32 F, TColor32 B, uint32_t M);
void BlendIntoScaledPacked(TColor32 F, TColor32& B, uint32_t M);

// Lanes ("MMX", needs cfMMX): four channels in 16-bit lanes of an SSE2 register.
void EndMMXMMX();
TColor32 MixValueMMX(TColor32 X, TColor32 Y, uint32_t W);
void MixIntoMMX(TColor32 X, TColor32& Y, uint32_t W);
void MixRowMMX(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t W);
TColor32 BlendValueMMX(TColor32 F, TColor32 B);
void BlendIntoMMX(TColor32 F, TColor32& B);
void BlendRowMMX(const TColor32* Src, TColor32* Dst, int32_t Count);
TColor32 BlendValueScaledMMX(TColor32 F, TColor32 B, uint32_t M);
void BlendIntoScaledMMX(TColor32 F, TColor32& B, uint32_t M);
void BlendRowScaledMMX(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t M);
TColor32 ChannelAddMMX(TColor32 C1, TColor32 C2);
TColor32 ChannelSubMMX(TColor32 C1, TColor32 C2);
TColor32 ChannelModulateMMX(TColor32 C1, TColor32 C2);
TColor32 ChannelDifferenceMMX(TColor32 C1, TColor32 C2);
TColor32 ChannelExclusionMMX(TColor32 C1, TColor32 C2);
// W comes from AlphaWordTable, so it must be 0..255 and the table must exist.
TColor32 ChannelScaleMMX(TColor32 C, int32_t W);

// Extended MMX (needs cfExtMMX): the byte maximum and minimum.
TColor32 ChannelMaxExtMMX(TColor32 C1, TColor32 C2);
TColor32 ChannelMinExtMMX(TColor32 C1, TColor32 C2);

}  // namespace toolkit
