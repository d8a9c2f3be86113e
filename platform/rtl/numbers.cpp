/*
 * Converts between floating point, integers and text, with two ways of treating values that do not
 * fit. Round and Trunc make the value whole first and then hand it to CheckedToInt, which raises;
 * SafeRound and SafeTrunc saturate instead, and the 32-bit forms narrow their results once more.
 * For parsing, the Try functions do the work and report failure as false, and the StrTo functions
 * wrap them with a raise or a default.
 */
#include "platform/rtl/numbers.h"

#include <cerrno>
#include <charconv>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/rtl/float_format.h"
#include "platform/rtl/sysutils.h"

namespace platform {

namespace {

template <class F>
int64_t CheckedToInt(F X) {
  // NaN compares false with everything, so the range test below would let it through to a cast
  // that has no defined result.
  if (std::isnan(X) || std::isinf(X)) throw EInvalidOp("Invalid floating point operation");
  // Both limits are powers of two and so exact in either type: 2^63 is refused, while -2^63 is the
  // lowest int64_t and passes.
  if (X >= static_cast<F>(9223372036854775808.0L) || X < static_cast<F>(-9223372036854775808.0L))
    throw EIntOverflow("Integer overflow");
  return static_cast<int64_t>(X);
}

template <class F>
F RoundHalfEven(F X) {
  // nearbyint honours the current rounding mode, which the program leaves at "to nearest".
  return std::nearbyint(X);
}

}  // namespace

int64_t Round(double X) { return CheckedToInt(RoundHalfEven(X)); }
int64_t Round(long double X) { return CheckedToInt(RoundHalfEven(X)); }
int64_t Trunc(double X) { return CheckedToInt(std::trunc(X)); }
int64_t Trunc(long double X) { return CheckedToInt(std::trunc(X)); }

int64_t SafeRound(double X, int64_t Fallback) {
  if (std::isnan(X)) return Fallback;
  X = RoundHalfEven(X);
  // As a double this literal becomes 2^63, the first value too large to cast; the next double
  // below it is 2^63 - 1024.
  if (X >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (X <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(X);
}

int64_t SafeTrunc(double X, int64_t Fallback) {
  if (std::isnan(X)) return Fallback;
  X = std::trunc(X);
  if (X >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (X <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(X);
}

// Narrows in two steps: 3e9 passes SafeRound unchanged and is then held to INT32_MAX, 1e300 is
// already saturated to 64 bits, and NaN gives 0.
int32_t RoundSat32(double X) {
  const int64_t v = SafeRound(X, 0);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t TruncSat32(double X) {
  const int64_t v = SafeTrunc(X, 0);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

std::string IntToStr(int64_t V) { return std::to_string(V); }

std::string IntToHex(uint64_t V, int Digits) {
  char buf[32];
  // Digits is a minimum width: 255 with 4 gives "00FF", while 4096 with 2 still gives "1000".
  std::snprintf(buf, sizeof buf, "%0*llX", Digits, static_cast<unsigned long long>(V));
  return buf;
}

std::string FloatToStr(double V) {
  // General format, 15 significant digits, exponents as "1E15" and "1E-5".
  return FloatToStrF(V, TFloatFormat::ffGeneral, 15, 0, InvariantFormatSettings());
}

std::string FloatToStrF(double V, int Decimals) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::fixed, Decimals);
  // A result longer than the buffer falls back to the general format.
  if (r.ec != std::errc()) return FloatToStr(V);
  return std::string(buf, r.ptr);
}

bool TryStrToFloat(const std::string& S, double& V) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  if (b == e) return false;
  const char* first = S.data() + b;
  const char* last = S.data() + e;
  // from_chars accepts a leading minus but not a plus.
  if (*first == '+') ++first;
  if (first == last) return false;
  double v = 0;
  auto r = std::from_chars(first, last, v, std::chars_format::general);
  // Text left over ("1.5x") and values out of range ("1E999") both fail, and V keeps its old
  // value.
  if (r.ec != std::errc() || r.ptr != last) return false;
  V = v;
  return true;
}

double StrToFloat(const std::string& S) {
  double v;
  if (!TryStrToFloat(S, v)) throw EConvertError("'" + S + "' is not a valid floating point value");
  return v;
}

bool TryStrToInt(const std::string& S, int64_t& V) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  if (b == e) return false;
  std::string t = S.substr(b, e - b);
  bool neg = false;
  size_t i = 0;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  uint64_t u = 0;
  // The sign and prefix are already stripped because from_chars knows no "0x"; parsing as unsigned
  // also rejects a second minus.
  auto r = std::from_chars(t.data() + i, t.data() + t.size(), u, base);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  if (neg) {
    // The negative side reaches one further, to 2^63; subtracting in unsigned arithmetic yields
    // INT64_MIN without signed overflow.
    if (u > uint64_t(INT64_MAX) + 1) return false;
    V = static_cast<int64_t>(0 - u);
  } else {
    // Hexadecimal may use all 64 bits, so "$FFFFFFFFFFFFFFFF" gives -1; decimal stops at
    // INT64_MAX.
    if (base == 10 && u > uint64_t(INT64_MAX)) return false;
    V = static_cast<int64_t>(u);
  }
  return true;
}

int64_t StrToInt(const std::string& S) {
  int64_t v;
  if (!TryStrToInt(S, v)) throw EConvertError("'" + S + "' is not a valid integer value");
  return v;
}

int64_t StrToIntDef(const std::string& S, int64_t Default) {
  int64_t v;
  return TryStrToInt(S, v) ? v : Default;
}

int32_t MulDiv(int32_t Number, int32_t Numerator, int32_t Denominator) {
  if (Denominator == 0) return -1;
  const int64_t p = static_cast<int64_t>(Number) * Numerator;
  // Halves round away from zero.
  const int64_t d = Denominator;
  int64_t q = p / d;
  const int64_t r = p % d;
  // Division truncates, so a remainder of at least half the divisor moves q one step away from
  // zero: 7 * 1 / 2 has q 3 and r 1, giving 4, and -7 gives -4.
  if (2 * (r < 0 ? -r : r) >= (d < 0 ? -d : d)) q += ((p < 0) != (d < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}

}  // namespace platform
