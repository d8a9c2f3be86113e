// Number helpers with the class library's rounding rules and locale-independent text.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace platform {

// Round to nearest, ties to even (banker's rounding), as the runtime's Round.
// Raises EInvalidOp for NaN and infinities and EIntOverflow when out of range.
int64_t Round(double X);
int64_t Round(long double X);
// Truncation toward zero, same checks.
int64_t Trunc(double X);
int64_t Trunc(long double X);
// Checked conversion to 32-bit: ERangeError-free, the value saturates instead.
int32_t RoundSat32(double X);
int32_t TruncSat32(double X);
// Conversions that never raise: NaN gives Fallback, out-of-range values saturate.
int64_t SafeRound(double X, int64_t Fallback = 0);
int64_t SafeTrunc(double X, int64_t Fallback = 0);

// A 64-bit result held to the 32-bit range (sums and products of 32-bit values computed in
// 64 bits, then saturated).
inline int32_t Sat32(int64_t X) { return X > INT32_MAX ? INT32_MAX : X < INT32_MIN ? INT32_MIN : int32_t(X); }

inline double Frac(double X) { return X - std::trunc(X); }
inline double Int(double X) { return std::trunc(X); }

std::string IntToStr(int64_t V);
std::string IntToHex(uint64_t V, int Digits);
// General format with 15 significant digits and "." whatever the locale, as the
// runtime's FloatToStr ("0.1", "1E15", "1E-5"); the other formats are in float_format.h.
std::string FloatToStr(double V);
// Fixed number of decimals, "." as separator.
std::string FloatToStrF(double V, int Decimals);
// Parse with "." as decimal separator; EConvertError "'<s>' is not a valid floating point value".
double StrToFloat(const std::string& S);
bool TryStrToFloat(const std::string& S, double& V);
// EConvertError "'<s>' is not a valid integer value".
int64_t StrToInt(const std::string& S);
bool TryStrToInt(const std::string& S, int64_t& V);
int64_t StrToIntDef(const std::string& S, int64_t Default);

// MulDiv of the platform: 64-bit product, rounded half away from zero; -1 on overflow
// or division by zero.
int32_t MulDiv(int32_t Number, int32_t Numerator, int32_t Denominator);

}  // namespace platform
