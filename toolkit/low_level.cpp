/*
 * Holds small integer helpers for pixel code and a fill routine reached through a pointer.
 * SelectEdgeProc picks the function that brings a coordinate into a range, using masks when the
 * length is a power of two and division otherwise. FillWords32 starts out null;
 * BT32LowLevelStartup registers its three variants and rebinds, so startup must come before the
 * first fill through the pointer.
 */
#include "toolkit/low_level.h"

#include <emmintrin.h>

#include "toolkit/function_registry.h"
#include "toolkit/module_use_count.h"

namespace toolkit {

TFillWordsProc FillWords32 = nullptr;
TFunctionRegistry* LowLevelRegistry = nullptr;

namespace {
TModuleUseCount LowLevelUseCount;
}

void MoveWords32(const uint32_t* Src, uint32_t* Dst, int32_t Count) {
  if (Src == Dst) return;
  for (int32_t i = 0; i < Count; ++i) Dst[i] = Src[i];
}

void SwapInts(int32_t& A, int32_t& B) {
  const int32_t t = A;
  A = B;
  B = t;
}

void OrderInts(int32_t& A, int32_t& B) {
  if (A > B) SwapInts(A, B);
}

int32_t ClampToMax(int32_t Value, int32_t Max) {
  if (Value > Max) return Max;
  if (Value < 0) return 0;
  return Value;
}

// Division rounds toward zero and the remainder takes the dividend's sign: -7 by 3 gives -2 and
// -1. Divisor must not be 0.
int32_t DivideWithRemainder(int32_t Dividend, int32_t Divisor, int32_t& Remainder) {
  Remainder = Dividend % Divisor;
  return Dividend / Divisor;
}

int32_t ClampRange(int32_t Value, int32_t Min, int32_t Max) {
  if (Value < Min) Value = Min;
  if (Value > Max) Value = Max;
  return Value;
}

// The folders work in 64 bits so that far-away coordinates cannot overflow.
// An empty range (Max below Min) gives Max: callers check the range before reading there.
int32_t WrapRange(int32_t Value, int32_t Min, int32_t Max) {
  const int64_t n = int64_t(Max) - Min + 1;
  if (n <= 0) return Max;
  // Below the range the offset is taken from Max, because % then yields 0 or a negative number.
  // For 0..4, -1 gives 4 + (-5 % 5) = 4 and -2 gives 3.
  if (Value < Min) return static_cast<int32_t>(Max + (int64_t(Value) - Max) % n);
  return static_cast<int32_t>(Min + (int64_t(Value) - Min) % n);
}

int32_t MirrorRange(int32_t Value, int32_t Min, int32_t Max) {
  const int64_t n = int64_t(Max) - Min + 1;
  if (n <= 0) return Max;
  int64_t q, r;
  if (Value < Min) {
    q = (int64_t(Value) - Max) / n;
    r = (int64_t(Value) - Max) % n + Max;
  } else {
    q = (int64_t(Value) - Min) / n;
    r = (int64_t(Value) - Min) % n + Min;
  }
  // q counts the whole ranges passed, and an odd count means a reflected copy. For 0..4, 6 gives q
  // = 1 and r = 1, so 3; the edge pixel is repeated, since 5 gives 4.
  if (q & 1) r = int64_t(Min) + Max - r;
  return static_cast<int32_t>(r);
}

int32_t WrapRangePow2(int32_t Value, int32_t Min, int32_t Max) {
  // Max - Min serves as a bit mask, and unsigned wrap-around handles values below Min: for 0..7,
  // -1 gives 7.
  return static_cast<int32_t>(uint32_t(Min) + ((uint32_t(Value) - uint32_t(Min)) & (uint32_t(Max) - uint32_t(Min))));
}

int32_t MirrorRangePow2(int32_t Value, int32_t Min, int32_t Max) {
  const uint32_t d = uint32_t(Value) - uint32_t(Min);
  const uint32_t m = uint32_t(Max) - uint32_t(Min);
  // The bit just above the mask tells odd copies from even ones. For 0..7, 9 has bit 8 set and
  // gives 7 - 1 = 6.
  if ((d & (m + 1)) == 0) return static_cast<int32_t>(uint32_t(Min) + (d & m));
  return static_cast<int32_t>(uint32_t(Max) - (d & m));
}

// The result holds only for this Min and Max: select again when the range changes, as the masks
// fit just this kind of length.
TEdgeProc SelectEdgeProc(TEdgeMode Mode, int32_t Min, int32_t Max) {
  const int64_t n = int64_t(Max) - Min + 1;
  // n & (n - 1) is 0 for powers of two but also for n = 0, which Min <= Max excludes.
  const bool pow2 = 0 <= Min && Min <= Max && (n & (n - 1)) == 0;
  switch (Mode) {
    case TEdgeMode::emRepeat:
      return pow2 ? WrapRangePow2 : WrapRange;
    case TEdgeMode::emMirror:
      return pow2 ? MirrorRangePow2 : MirrorRange;
    default:
      return ClampRange;
  }
}

void FillWords32Loop(uint32_t* Dst, int32_t Count, uint32_t Value) {
  for (int32_t i = Count - 1; i >= 0; --i) Dst[i] = Value;
}

void FillWords32Rep(uint32_t* Dst, int32_t Count, uint32_t Value) {
  // A negative count would turn into a huge unsigned one below.
  if (Count <= 0) return;
  uint64_t n = static_cast<uint32_t>(Count);
  asm volatile("rep stosl" : "+D"(Dst), "+c"(n) : "a"(Value) : "memory");
}

// The 64-bit stores go through an SSE2 register, never an MMX one.
void FillWords32MMX(uint32_t* Dst, int32_t Count, uint32_t Value) {
  if (Count <= 0) return;
  // An odd count writes one word first, leaving pairs: 7 words are one single store and three
  // double ones.
  if (Count & 1) *Dst++ = Value;
  const __m128i v = _mm_set1_epi32(static_cast<int32_t>(Value));
  for (int32_t i = Count >> 1; i > 0; --i, Dst += 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(Dst), v);
}

void BT32LowLevelStartup() {
  if (!LowLevelUseCount.Enter()) return;
  LowLevelRegistry = CreateFunctionRegistry("BT32_LowLevel bindings");
  LowLevelRegistry->Bind(0, &FillWords32);
  LowLevelRegistry->AddVariant(0, &FillWords32Loop);
  LowLevelRegistry->AddVariant(0, &FillWords32Rep);
  LowLevelRegistry->AddVariant(0, &FillWords32MMX, {TCPUFeature::cfMMX});
  LowLevelRegistry->Rebind();
}

void BT32LowLevelShutdown() { LowLevelUseCount.Leave(); }

}  // namespace toolkit
