// Small integer routines of the pixel code: word runs, clamping and the folding of a
// coordinate into a range (clamp, repeat, mirror).
#pragma once

#include <cstdint>

#include "toolkit/fixed_point.h"

namespace toolkit {

enum class TEdgeMode : uint8_t { emClamp, emRepeat, emMirror };
using TEdgeProc = int32_t (*)(int32_t Value, int32_t Min, int32_t Max);

// Copies Count words ascending; overlapping runs only when Dst lies below Src.
void MoveWords32(const uint32_t* Src, uint32_t* Dst, int32_t Count);
void SwapInts(int32_t& A, int32_t& B);
void OrderInts(int32_t& A, int32_t& B);
int32_t ClampToMax(int32_t Value, int32_t Max);
int32_t DivideWithRemainder(int32_t Dividend, int32_t Divisor, int32_t& Remainder);

// TEdgeProc routines. WrapRange and MirrorRange need Min <= Max; the Pow2 forms need
// a power-of-two range, which SelectEdgeProc guarantees.
int32_t ClampRange(int32_t Value, int32_t Min, int32_t Max);
int32_t WrapRange(int32_t Value, int32_t Min, int32_t Max);
int32_t MirrorRange(int32_t Value, int32_t Min, int32_t Max);
int32_t WrapRangePow2(int32_t Value, int32_t Min, int32_t Max);
int32_t MirrorRangePow2(int32_t Value, int32_t Min, int32_t Max);
TEdgeProc SelectEdgeProc(TEdgeMode Mode, int32_t Min, int32_t Max);

// FillWords32, bound through "BT32_LowLevel bindings".
using TFillWordsProc = void (*)(uint32_t* Dst, int32_t Count, uint32_t Value);
extern TFillWordsProc FillWords32;
void FillWords32Loop(uint32_t* Dst, int32_t Count, uint32_t Value);
void FillWords32Rep(uint32_t* Dst, int32_t Count, uint32_t Value);
void FillWords32MMX(uint32_t* Dst, int32_t Count, uint32_t Value);

class TFunctionRegistry;
extern TFunctionRegistry* LowLevelRegistry;
void BT32LowLevelStartup();
void BT32LowLevelShutdown();

}  // namespace toolkit
