// Bit-mask row filters: AND, OR or XOR a 32-bit mask into a run of words, in place or
// from a source run, bound through "BT32_Filters bindings".
#pragma once

#include <cstdint>

namespace toolkit {

using TLogicalOp = void (*)(uint32_t* Dst, uint32_t Mask, int32_t Count);
using TLogicalOpTo = void (*)(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);

extern TLogicalOp AndRow;
extern TLogicalOp OrRow;
extern TLogicalOp XorRow;
extern TLogicalOpTo AndRowTo;
extern TLogicalOpTo OrRowTo;
extern TLogicalOpTo XorRowTo;

// Plain: one word per step.
void AndRowPlain(uint32_t* Dst, uint32_t Mask, int32_t Count);
void OrRowPlain(uint32_t* Dst, uint32_t Mask, int32_t Count);
void XorRowPlain(uint32_t* Dst, uint32_t Mask, int32_t Count);
void AndRowToPlain(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);
void OrRowToPlain(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);
void XorRowToPlain(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);
// Integer-register: the in-place forms unrolled in blocks of 16 words.
void AndRowInt(uint32_t* Dst, uint32_t Mask, int32_t Count);
void OrRowInt(uint32_t* Dst, uint32_t Mask, int32_t Count);
void XorRowInt(uint32_t* Dst, uint32_t Mask, int32_t Count);
void AndRowToInt(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);
void OrRowToInt(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);
void XorRowToInt(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);
// "MMX" (cfMMX): blocks of 16 words as eight 64-bit loads, operations and stores.
void AndRowToMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);
void OrRowToMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);
void XorRowToMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);
// "Extended MMX" (cfExtMMX): as MMX with stores that bypass the cache.
void AndRowToExtMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);
void OrRowToExtMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);
void XorRowToExtMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask);

class TFunctionRegistry;
extern TFunctionRegistry* FilterRegistry;
void BT32FiltersStartup();
void BT32FiltersShutdown();

}  // namespace toolkit
