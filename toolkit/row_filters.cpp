/*
 * Applies a 32-bit mask to runs of words with AND, OR or XOR, either in place or while copying.
 * Callers go through six function pointers, which are null until BT32FiltersStartup has bound them
 * through a function registry. Small operation structs supply the bit operation to shared loop
 * templates, and thin named functions give each combination an address the registry can take.
 * Variants that need CPU features exist only for the copying forms.
 */
#include "toolkit/row_filters.h"

#include "toolkit/function_registry.h"
#include "toolkit/module_use_count.h"

namespace toolkit {

TLogicalOp AndRow = nullptr;
TLogicalOp OrRow = nullptr;
TLogicalOp XorRow = nullptr;
TLogicalOpTo AndRowTo = nullptr;
TLogicalOpTo OrRowTo = nullptr;
TLogicalOpTo XorRowTo = nullptr;
TFunctionRegistry* FilterRegistry = nullptr;

namespace {

TModuleUseCount FiltersUseCount;

// The operation is a type with a static function, not a function pointer, so the loop templates
// can inline it instead of making a call for every word.
struct OpAnd {
  static uint32_t Do(uint32_t A, uint32_t M) { return A & M; }
};
struct OpOr {
  static uint32_t Do(uint32_t A, uint32_t M) { return A | M; }
};
struct OpXor {
  static uint32_t Do(uint32_t A, uint32_t M) { return A ^ M; }
};

// A zero or negative Count leaves Dst untouched.
template <class Op>
void InPlacePlain(uint32_t* Dst, uint32_t Mask, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) Dst[i] = Op::Do(Dst[i], Mask);
}

template <class Op>
void InPlaceUnrolled(uint32_t* Dst, uint32_t Mask, int32_t Count) {
  if (Count <= 0) return;
  int32_t i = 0;
  // Clearing the low four bits rounds Count down to whole blocks: 37 gives 32, so two blocks of 16
  // run and the last loop handles the remaining 5 words. The fixed inner count of 16 lets the
  // compiler unroll it.
  for (const int32_t blocks = Count & ~15; i < blocks; i += 16)
    for (int32_t k = 0; k < 16; ++k) Dst[i + k] = Op::Do(Dst[i + k], Mask);
  for (; i < Count; ++i) Dst[i] = Op::Do(Dst[i], Mask);
}

// Src may equal Dst, because each word is read before the same index is written. If Dst started a
// little after Src, the loop would read words it had already changed.
template <class Op>
void CopyPlain(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  for (int32_t i = 0; i < Count; ++i) Dst[i] = Op::Do(Src[i], Mask);
}

}  // namespace

void AndRowPlain(uint32_t* Dst, uint32_t Mask, int32_t Count) { InPlacePlain<OpAnd>(Dst, Mask, Count); }
void OrRowPlain(uint32_t* Dst, uint32_t Mask, int32_t Count) { InPlacePlain<OpOr>(Dst, Mask, Count); }
void XorRowPlain(uint32_t* Dst, uint32_t Mask, int32_t Count) { InPlacePlain<OpXor>(Dst, Mask, Count); }
// The copying forms take Count before Mask and the in-place forms take Mask before Count. Both are
// integers that convert silently, so swapped arguments would still compile.
void AndRowToPlain(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyPlain<OpAnd>(Src, Dst, Count, Mask);
}
void OrRowToPlain(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyPlain<OpOr>(Src, Dst, Count, Mask);
}
void XorRowToPlain(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyPlain<OpXor>(Src, Dst, Count, Mask);
}
void AndRowInt(uint32_t* Dst, uint32_t Mask, int32_t Count) { InPlaceUnrolled<OpAnd>(Dst, Mask, Count); }
void OrRowInt(uint32_t* Dst, uint32_t Mask, int32_t Count) { InPlaceUnrolled<OpOr>(Dst, Mask, Count); }
void XorRowInt(uint32_t* Dst, uint32_t Mask, int32_t Count) { InPlaceUnrolled<OpXor>(Dst, Mask, Count); }
// The copying integer variants run the same one-word loop as the plain ones; only the in-place
// variants are unrolled.
void AndRowToInt(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyPlain<OpAnd>(Src, Dst, Count, Mask);
}
void OrRowToInt(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyPlain<OpOr>(Src, Dst, Count, Mask);
}
void XorRowToInt(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyPlain<OpXor>(Src, Dst, Count, Mask);
}

void BT32FiltersStartup() {
  if (!FiltersUseCount.Enter()) return;
  TFunctionRegistry& r = *(FilterRegistry = CreateFunctionRegistry("BT32_Filters bindings"));
  // Ids 0 to 2 are the in-place forms and 3 to 5 the copying ones, each in the order AND, OR, XOR.
  // The AddVariant calls must use the same numbers, because the two groups have different
  // signatures.
  r.Bind(0, &AndRow);
  r.Bind(1, &OrRow);
  r.Bind(2, &XorRow);
  r.Bind(3, &AndRowTo);
  r.Bind(4, &OrRowTo);
  r.Bind(5, &XorRowTo);
  r.AddVariant(0, &AndRowPlain);
  r.AddVariant(1, &OrRowPlain);
  r.AddVariant(2, &XorRowPlain);
  r.AddVariant(3, &AndRowToPlain);
  r.AddVariant(4, &OrRowToPlain);
  r.AddVariant(5, &XorRowToPlain);
  r.AddVariant(0, &AndRowInt);
  r.AddVariant(1, &OrRowInt);
  r.AddVariant(2, &XorRowInt);
  r.AddVariant(3, &AndRowToInt);
  r.AddVariant(4, &OrRowToInt);
  r.AddVariant(5, &XorRowToInt);
  r.AddVariant(3, &AndRowToMMX, {TCPUFeature::cfMMX});
  r.AddVariant(4, &OrRowToMMX, {TCPUFeature::cfMMX});
  r.AddVariant(5, &XorRowToMMX, {TCPUFeature::cfMMX});
  r.AddVariant(3, &AndRowToExtMMX, {TCPUFeature::cfExtMMX});
  r.AddVariant(4, &OrRowToExtMMX, {TCPUFeature::cfExtMMX});
  r.AddVariant(5, &XorRowToExtMMX, {TCPUFeature::cfExtMMX});
  // Has to follow all Bind and AddVariant calls, so that the choice is made from the full list.
  r.Rebind();
}

void BT32FiltersShutdown() { FiltersUseCount.Leave(); }

}  // namespace toolkit
