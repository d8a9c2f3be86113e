/*
 * Converts long double to and from ten bytes by arithmetic on the value instead of copying its
 * memory, so the host's own layout does not matter.
 */
#include "platform/rtl/binary_io.h"

#include <cmath>
#include <limits>

namespace platform {

void PutExtended80(uint8_t* p, long double v) {
  uint16_t signExp = 0;
  uint64_t mant = 0;
  // signbit also catches negative zero, which a comparison with 0 would miss.
  if (std::signbit(v)) signExp = 0x8000;
  const long double a = std::fabs(v);
  if (std::isnan(a)) {
    signExp |= 0x7FFF;
    mant = 0xC000000000000000ull;
  } else if (std::isinf(a)) {
    signExp |= 0x7FFF;
    mant = 0x8000000000000000ull;
  } else if (a != 0) {
    int e = 0;
    std::frexp(a, &e);  // a = f * 2^e, f in [0.5, 1)
    // For 1.0 frexp gives e = 1, so biased is 16383 and the mantissa becomes 2^63, just the
    // integer bit.
    const int biased = e - 1 + 16383;
    if (biased <= 0) {
      // The exponent field stays 0.
      mant = static_cast<uint64_t>(std::ldexp(a, 16382 + 63));  // denormal
    } else {
      mant = static_cast<uint64_t>(std::ldexp(a, 63 - (e - 1)));
      signExp |= static_cast<uint16_t>(biased);
    }
  }
  PutLE64(p, mant);
  PutLE16(p + 8, signExp);
}

long double GetExtended80(const uint8_t* p) {
  const uint64_t mant = GetLE64(p);
  const uint16_t signExp = GetLE16(p + 8);
  const int exp = signExp & 0x7FFF;
  long double r;
  if (exp == 0x7FFF)
    r = (mant << 1) == 0 ? std::numeric_limits<long double>::infinity() : std::numeric_limits<long double>::quiet_NaN();
  else if (exp == 0)
    r = std::ldexp(static_cast<long double>(mant), 1 - 16383 - 63);
  else
    r = std::ldexp(static_cast<long double>(mant), exp - 16383 - 63);
  return (signExp & 0x8000) ? -r : r;
}

}  // namespace platform
