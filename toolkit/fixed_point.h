// 16.16 fixed-point numbers: signed 32-bit values whose low 16 bits are the fraction.
#pragma once

#include <cstdint>

namespace toolkit {

using TFixed = int32_t;

constexpr TFixed FixedOne = 0x10000;

// The additions wrap in 32 bits as the processor's would; the shifts are arithmetic.
constexpr int32_t FixedToIntFloor(TFixed X) { return X >> 16; }
constexpr int32_t FixedToIntCeil(TFixed X) { return static_cast<int32_t>(static_cast<uint32_t>(X) + 0xFFFFu) >> 16; }
// A fraction of exactly one half rounds down.
constexpr int32_t FixedToIntRound(TFixed X) { return static_cast<int32_t>(static_cast<uint32_t>(X) + 0x7FFFu) >> 16; }
constexpr TFixed FixedMultiply(TFixed A, TFixed B) {
  return static_cast<TFixed>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(A) * B >> 16)));
}
// B must not be 0 and the quotient must fit 32 bits.
constexpr TFixed FixedDivide(TFixed A, TFixed B) {
  return static_cast<TFixed>((static_cast<int64_t>(A) * 65536) / B);
}
constexpr TFixed IntToFixedValue(int32_t X) { return static_cast<TFixed>(static_cast<uint32_t>(X) << 16); }

}  // namespace toolkit
